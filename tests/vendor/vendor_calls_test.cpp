// The records that runGainmapGen and runRemosaic hand to the vendor library,
// checked byte by byte against what the stand-in received.
#include <android/log.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capability.h"
#include "lib_caller.h"
#include "remosaic_enums.h"
#include "remosaic_exception.h"
#include "vendor_alloc.h"
#include "vendor_fixture.h"
#include "vendor_records.h"

namespace remosaic {
namespace {

using remosaic_test::Bytes;
using remosaic_test::differences;
using remosaic_test::fakeAddress;
using remosaic_test::kStandIn;
using remosaic_test::LogCapture;

constexpr int kV3 = CAPABILITY_ITF_V3;

class VendorCallsTest : public remosaic_test::VendorTest {
 protected:
  void SetUp() override {
    VendorTest::SetUp();
    if (HasFatalFailure()) return;
    // Gain maps are fake addresses here: the stand-in must not fill them.
    hooks->set_gainmap_factor(-1);
    // Skipped when the base SetUp failed, since the storage may then be missing.
    fillStorage();
  }

  // Distinct values in every field a record takes.
  void fillStorage() {
    ArgumentsStorage& s = *storage;
    s.eep = {-1, eep, sizeof(eep)};
    // Length 0 with a real address: the pointer is still expected in the record, at offset 0x08.
    s.eep2 = {-1, eep2, 0};
    s.pd_eep = {-1, pdEep, sizeof(pdEep)};
    s.ggc_eep = {-1, ggcEep, sizeof(ggcEep)};
    // Bit 32 is set on purpose. The records hold 32-bit sizes, so just the low part, 16, may
    // arrive.
    s.sensor_eep = {-1, sensorEep, 0x100000000ull + sizeof(sensorEep)};
    s.iWidth = 0x100000000ull + 8;  // only the low 32 bits reach the records
    s.iHeight = 4;
    s.orgWidth = 8160;
    s.orgHeight = 6144;
    // Bits 0, 4 and 9 are set. The records take only the low nine bits, so 0x11 is expected there
    // and bit 9 must not show.
    s.mode = 0x211;
    s.pix_order = 2;
    s.pedestal = 64;
    s.crop_en = 1;
    s.crop_x = -16;
    s.crop_y = 12;
    s.input_pack_type = MIPI_PACK;
    s.output_pack_type = UNPACK;
    s.pad_modulo = 16;
    s.device_key = 7;
    // Heap copies, because these fields are released with free, as PathTokenAndFileNameRules does.
    s.bin_filepath = strdup("/vendor/etc/camera");
    s.bin_filename = strdup("custom_param.bin");
    s.model_token = strdup("Q");
    s.wb_grgain = 1001;
    s.wb_rgain = 1002;
    s.wb_bgain = 1003;
    s.wb_gbgain = 1004;
    s.analog_gain = 1.5f;
    s.digital_gain = 2.25f;
    s.total_gain = 3.375f;
    s.gainmap_result[0] = 11;
    s.gainmap_result[1] = 22;
    s.gainmap_result[2] = 33;
    // Each address has its own number, so a pointer stored in the wrong place of a record is told
    // from the right one. Nothing may follow these pointers.
    s.xtalk_gainmap = {-1, fakeAddress(0), 2};
    s.xtalk_gainmap2 = {-1, fakeAddress(1), 2};
    s.sxtalk_gainmap = {-1, fakeAddress(2), 2};
    s.sxtalk_gainmap2 = {-1, fakeAddress(3), 2};
    s.scluster_gainmap = {-1, fakeAddress(4), 2};
    s.scluster_gainmap2 = {-1, fakeAddress(5), 2};
    s.pdxtalk_gainmap = {-1, fakeAddress(6), 2};
    s.ggc_gainmap = {-1, fakeAddress(7), 2};
    s.pd_side_buffer_a = fakeAddress(8);
    s.pd_side_buffer_b = fakeAddress(9);
    s.port_buffer = portBuffer.data();
    s.src = {-1, src.data(), src.size()};
    s.dst = {-1, dst.data(), dst.size()};
    for (size_t i = 0; i < portBuffer.size(); ++i) portBuffer[i] = static_cast<uint8_t>(i * 7);
  }

  // The 256-byte record as it should look for the current storage. `actual` is needed for the one
  // pointer that cannot be known beforehand.
  Bytes expectedInitInput(bool v3, const std::vector<uint8_t>& actual) const {
    const ArgumentsStorage& s = *storage;
    Bytes b(256);
    b.ptr(0x00, eep);
    b.ptr(0x08, eep2);
    b.u32(0x10, sizeof(eep));
    b.ptr(0x18, pdEep);
    b.u32(0x20, sizeof(pdEep));
    b.ptr(0x28, ggcEep);
    b.u32(0x30, sizeof(ggcEep));
    b.u32(0x34, 8);
    b.u32(0x38, 4);
    // Bits 1, 6, 8 and 2 of the mode go out as separate words, in this order, besides the masked
    // mode that follows them.
    b.u32(0x3c, (s.mode >> 1) & 1);
    b.u32(0x40, (s.mode >> 6) & 1);
    b.u32(0x44, (s.mode >> 8) & 1);
    b.u32(0x48, (s.mode >> 2) & 1);
    b.u32(0x4c, s.mode & 0x1ff);
    b.i32(0x50, 2);
    b.i32(0x54, 64);
    b.i32(0x58, 1);
    b.i32(0x5c, -16);
    b.i32(0x60, 12);
    b.u32(0x64, 8160);
    b.u32(0x68, 6144);
    // Only the v3 layout carries packings and row padding. Without it these three words must keep
    // the value they have in a fresh Bytes.
    if (v3) {
      b.u32(0x6c, MIPI_PACK);
      b.u32(0x70, UNPACK);
      b.i32(0x74, 16);
    }
    b.i32(0x80, 7);
    b.ptr(0x88, s.bin_filepath);
    b.u64(0x90, readU64(actual, 0x90));  // the call's own copy, checked apart
    b.ptr(0x98, s.model_token);
    b.ptr(0xa8, sensorEep);
    b.u32(0xb0, sizeof(sensorEep));
    return b;
  }

  static uint64_t readU64(const std::vector<uint8_t>& bytes, size_t offset) {
    uint64_t value = 0;
    // Puts the value together from its low byte up. The checked access throws when the record is
    // shorter than expected instead of reading past its end.
    for (size_t i = 0; i < 8; ++i) value |= static_cast<uint64_t>(bytes.at(offset + i)) << (8 * i);
    return value;
  }

  Bytes expectedProcParam(bool v3) const {
    Bytes b(368);
    // The source address moves from 0x18 in the older layout to the very start in v3; the other
    // fields up to 0xd8 are shared.
    b.ptr(v3 ? 0x00 : 0x18, src.data());
    b.ptr(0x20, fakeAddress(0));
    b.ptr(0x28, fakeAddress(1));
    b.ptr(0x30, fakeAddress(6));
    b.ptr(0x40, fakeAddress(8));
    b.ptr(0x48, fakeAddress(9));
    // The storage holds this size with bit 32 set; here too only the low part arrives.
    b.u32(0x50, sizeof(sensorEep));
    b.ptr(0x58, fakeAddress(2));
    b.ptr(0x60, fakeAddress(3));
    b.ptr(0x68, fakeAddress(4));
    b.ptr(0x70, fakeAddress(5));
    b.ptr(0x78, fakeAddress(7));
    b.u32(0x80, 11);
    b.u32(0x84, 22);
    b.u32(0x88, 33);
    b.u32(0x8c, 8);
    b.u32(0x90, 4);
    // The gains are stored as gr, r, b, gb, while the log line prints them as r, gr, gb, b. The
    // distinct values reveal a mix-up in either place.
    b.i32(0x9c, 1001);
    b.i32(0xa0, 1002);
    b.i32(0xa4, 1003);
    b.i32(0xa8, 1004);
    b.f32(0xac, 1.5f);
    b.f32(0xb0, 2.25f);
    b.f32(0xb4, 3.375f);
    b.i32(0xb8, 64);
    b.i32(0xbc, 2);
    b.u32(0xc0, 0x11);
    b.i32(0xc8, 1);
    b.i32(0xcc, -16);
    b.i32(0xd0, 12);
    b.u32(0xd4, 8160);
    b.u32(0xd8, 6144);
    if (v3) {
      b.u32(0xdc, MIPI_PACK);
      b.u32(0xe0, UNPACK);
      b.i32(0xe4, 16);
    }
    return b;
  }

  std::string stdoutOfGainmapGen(int capability) {
    testing::internal::CaptureStdout();
    caller.runGainmapGen(capability);
    return testing::internal::GetCapturedStdout();
  }

  uint8_t eep[48] = {1, 2, 3};
  uint8_t eep2[32] = {4};
  uint8_t pdEep[40] = {5};
  uint8_t ggcEep[24] = {6};
  uint8_t sensorEep[16] = {7};
  std::vector<uint8_t> portBuffer = std::vector<uint8_t>(6144);
  // Eight unpacked pixels take 16 bytes; packed they take 10, padded to 16. So four rows of 16
  // bytes are enough either way.
  std::vector<uint8_t> src = std::vector<uint8_t>(16 * 4, 0x40);  // 8 x 4, either packing
  std::vector<uint8_t> dst = std::vector<uint8_t>(16 * 4, 0);
};

TEST_F(VendorCallsTest, GainmapRecordsInBothLayouts) {
  for (int capability : {kV3, CAPABILITY_RUN_4PIXELPROC, 0}) {
    SCOPED_TRACE(capability);
    // The layout depends on the v3 bit alone. Capability 0 still makes the initialize call, with
    // the older layout.
    const bool v3 = capability == kV3;
    hooks->reset();
    hooks->set_gainmap_factor(-1);
    hooks->set_status(4, 6, 6);  // reported back, but in no logged range
    // The caller has to be closed before each init, or it would stay bound as in the round before.
    caller.cleanup();
    ASSERT_TRUE(caller.init(kStandIn, capability));
    // Clears the values from fillStorage, so that the comparison at the end shows what this call
    // brought back.
    storage->gainmap_result[0] = storage->gainmap_result[1] = storage->gainmap_result[2] = 0;

    const std::string out = stdoutOfGainmapGen(capability);

    ASSERT_EQ(1, hooks->calls(VENDORLIB_INITIALIZE));
    const std::vector<uint8_t> input = copyOf(VENDORLIB_INIT_INPUT);
    ASSERT_EQ(256u, input.size());
    const Bytes expected = expectedInitInput(v3, input);
    EXPECT_EQ("", differences(expected.bytes(), input));
    // The file name is the call's own heap copy of the storage's name.
    EXPECT_NE(0u, readU64(input, 0x90));
    EXPECT_NE(reinterpret_cast<uintptr_t>(storage->bin_filename), readU64(input, 0x90));
    const std::vector<uint8_t> name = copyOf(VENDORLIB_BIN_FILENAME);
    EXPECT_STREQ("custom_param.bin", reinterpret_cast<const char*>(name.data()));
    EXPECT_EQ("[Debug] init_input.bin_filename : custom_param.bin\n", out);

    const std::vector<uint8_t> inout = copyOf(VENDORLIB_INIT_INOUT);
    ASSERT_EQ(176u, inout.size());
    Bytes expectedInout(176);
    // The phase-detection map, the two side buffers and the GGC map follow the first two maps, so
    // the slot numbers do not run in order. The four sensor maps come later, from 0x40.
    const int inoutSlots[] = {0, 1, 6, 8, 9, 7};  // addresses at 0x00..0x28
    for (int i = 0; i < 6; ++i) expectedInout.ptr(8 * i, fakeAddress(inoutSlots[i]));
    expectedInout.i32(0x30, 4);
    expectedInout.i32(0x34, 6);
    expectedInout.i32(0x3c, 6);
    for (int i = 0; i < 4; ++i) expectedInout.ptr(0x40 + 8 * i, fakeAddress(2 + i));
    uint32_t result[3];
    std::memcpy(result, inout.data() + 0x60, sizeof(result));
    for (int i = 0; i < 3; ++i) expectedInout.u32(0x60 + 4 * i, result[i]);
    EXPECT_EQ("", differences(expectedInout.bytes(), inout));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(result[i], storage->gainmap_result[i]);

    EXPECT_EQ(portBuffer, copyOf(VENDORLIB_INIT_PORT));
    EXPECT_EQ(std::vector<uint8_t>(eep, eep + sizeof(eep)), copyOf(VENDORLIB_EEP));
  }
}

TEST_F(VendorCallsTest, ProcessingRecordsInBothLayouts) {
  const struct {
    // The entry and the layout follow different bits: CAPABILITY_RUN_4PIXELPROC picks the entry,
    // the v3 bit the layout. The last case therefore calls the older entry with the v3 layout.
    int capability;
    VendorlibEntry entry;
    bool v3;
  } kCases[] = {
      {kV3, VENDORLIB_RUN4PIXELPROC_V2, true},
      {CAPABILITY_RUN_4PIXELPROC, VENDORLIB_RUN_4PIXELPROC, false},
      {CAPABILITY_RUN_4PIXELPROC | kV3, VENDORLIB_RUN_4PIXELPROC, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.capability);
    // Sets the call counts back, so that each case can expect exactly one call.
    hooks->reset();
    caller.cleanup();
    ASSERT_TRUE(caller.init(kStandIn, c.capability));
    LogCapture log;

    caller.runRemosaic(c.capability);

    EXPECT_EQ(1, hooks->calls(c.entry));
    EXPECT_EQ("", differences(expectedProcParam(c.v3).bytes(), copyOf(VENDORLIB_PROC_PARAM)));
    Bytes output(80);
    // The destination moves in the same way as the source: second pointer in the older layout,
    // first in v3.
    output.ptr(c.v3 ? 0x00 : 0x08, dst.data());
    EXPECT_EQ("", differences(output.bytes(), copyOf(VENDORLIB_PROC_OUTPUT)));
    EXPECT_EQ(portBuffer, copyOf(VENDORLIB_PROC_PORT));

    // The mode is logged in decimal and already masked: 0x211 & 0x1ff = 0x11 = 17.
    std::vector<std::string> expectedLines = {
        "(RemosaicLib   ) <runRemosaic:567> Calling Run4pixelproc(Bymode:(17), image W/H:(8/4), "
        "Order(2:BGGR), Gain(r:1002,gr:1001,gb:1004,b:1003))"};
    if (c.v3) {
      expectedLines.push_back(
          "(RemosaicLib   ) <runRemosaic:589> Itf_v3(input_pack_type(1:MIPI_PACK), "
          "output_pack_type(0:UNPACK), pad_modulo(16))");
    }
    EXPECT_EQ(expectedLines, log.texts());
  }
}

TEST_F(VendorCallsTest, RemosaicWithoutEitherInterfaceBitDoesNothing) {
  // With capability 0 the v2 entry is bound all the same, so the missing call below comes from the
  // capability given to runRemosaic and not from a null entry.
  ASSERT_TRUE(caller.init(kStandIn, 0));
  LogCapture log;
  caller.runRemosaic(0);
  EXPECT_EQ(0, hooks->calls(VENDORLIB_RUN4PIXELPROC_V2));
  EXPECT_TRUE(log.lines().empty());
  // The destination still holds the zeros it was created with.
  EXPECT_EQ(std::vector<uint8_t>(dst.size(), 0), dst);
}

TEST_F(VendorCallsTest, BypassMaskReachesTheLibraryAsFlagWords) {
  // 0x146 has bits 1, 2, 6 and 8 set, which raises all four flags. 0x3ff loses bit 9 and arrives
  // as 0x1ff, 0x200 arrives as 0, and 0x13 raises only xtc through bit 1.
  const struct {
    int32_t mode;
    uint32_t xtc, pdxtc, ggc, bit2, bymode;
  } kCases[] = {
      {0x11, 0, 0, 0, 0, 0x11},   {0x146, 1, 1, 1, 1, 0x146}, {0x200, 0, 0, 0, 0, 0},
      {0x3ff, 1, 1, 1, 1, 0x1ff}, {0x13, 1, 0, 0, 0, 0x13},
  };
  ASSERT_TRUE(caller.init(kStandIn, kV3));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    storage->mode = c.mode;
    LogCapture log;
    stdoutOfGainmapGen(kV3);
    caller.runRemosaic(kV3);

    Run4pixelInitInput input;
    ASSERT_EQ(sizeof(input), hooks->copy(VENDORLIB_INIT_INPUT, &input, sizeof(input)));
    EXPECT_EQ(c.xtc, input.xtc);
    EXPECT_EQ(c.pdxtc, input.pdxtc);
    EXPECT_EQ(c.ggc, input.ggc);
    EXPECT_EQ(c.bit2, input.bypass_bit2);
    EXPECT_EQ(c.bymode, input.Bymode);
    Run4pixelProcParam param;
    ASSERT_EQ(sizeof(param), hooks->copy(VENDORLIB_PROC_PARAM, &param, sizeof(param)));
    // The gain-map call and the processing call must mask the mode in the same way.
    EXPECT_EQ(c.bymode, param.Bymode);
    char line[160];
    std::snprintf(line, sizeof(line),
                  "(RemosaicLib   ) <runGainmapGen:295> Calling "
                  "XTCgainMapGen(Bymode(0x%X),xtc(%u),pdxtc(%u),ggc(%u))",
                  c.bymode, c.xtc, c.pdxtc, c.ggc);
    // The log shows the masked mode in upper-case hex, so 0x3ff appears as 0x1FF.
    EXPECT_TRUE(log.has(line)) << line;
  }
}

TEST_F(VendorCallsTest, PathTokenAndFileNameRules) {
  // A null path or the path "0" holds back both the path and the token, while the file name is
  // still sent. A null or empty file name is replaced by the default one, and a null token does
  // not hold back the path.
  const struct {
    const char* path;
    const char* token;
    const char* filename;
    bool handsPath;
    const char* sentName;
  } kCases[] = {
      {nullptr, "Q", "a.bin", false, "a.bin"},
      {"0", "Q", nullptr, false, "tunable_param.bin"},
      {"/vendor/etc", "Q", "", true, "tunable_param.bin"},
      {"/vendor/etc", nullptr, "b.bin", true, "b.bin"},
  };
  ASSERT_TRUE(caller.init(kStandIn, kV3));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
    // Starts each case from a fresh storage, since the one before left its own strings in it.
    storage->init();
    fillStorage();
    // Releases the strings that fillStorage has just duplicated and sets them to null, so that a
    // null in the table really reaches the call as null.
    for (char** field : {&storage->bin_filepath, &storage->model_token, &storage->bin_filename}) {
      std::free(*field);
      *field = nullptr;
    }
    if (c.path != nullptr) storage->bin_filepath = strdup(c.path);
    if (c.token != nullptr) storage->model_token = strdup(c.token);
    if (c.filename != nullptr) storage->bin_filename = strdup(c.filename);

    const std::string out = stdoutOfGainmapGen(kV3);

    Run4pixelInitInput input;
    ASSERT_EQ(sizeof(input), hooks->copy(VENDORLIB_INIT_INPUT, &input, sizeof(input)));
    // Compares addresses, not text: path and token are handed over as the storage's own pointers,
    // unlike the file name.
    EXPECT_EQ(c.handsPath ? storage->bin_filepath : nullptr, input.bin_filepath);
    EXPECT_EQ(c.handsPath ? storage->model_token : nullptr, input.model_token);
    const std::vector<uint8_t> name = copyOf(VENDORLIB_BIN_FILENAME);
    ASSERT_FALSE(name.empty());
    EXPECT_STREQ(c.sentName, reinterpret_cast<const char*>(name.data()));
    EXPECT_EQ(std::string("[Debug] init_input.bin_filename : ") + c.sentName + "\n", out);
  }
}

TEST_F(VendorCallsTest, FailedFileNameCopyHandsTheDefaultName) {
  ASSERT_TRUE(caller.init(kStandIn, kV3));
  void* (*const original)(size_t) = binFilenameAllocator;
  // Makes the copy of the file name fail, which must not stop the call.
  binFilenameAllocator = [](size_t) -> void* { return nullptr; };
  const std::string out = stdoutOfGainmapGen(kV3);
  // Put back before the checks, because a failing ASSERT would leave the test early and later
  // tests would inherit the broken allocator.
  binFilenameAllocator = original;

  EXPECT_EQ(1, hooks->calls(VENDORLIB_INITIALIZE));
  const std::vector<uint8_t> name = copyOf(VENDORLIB_BIN_FILENAME);
  ASSERT_FALSE(name.empty());
  // The storage does hold custom_param.bin, but without a copy of it the default is sent, and the
  // debug line names what was really sent.
  EXPECT_STREQ("tunable_param.bin", reinterpret_cast<const char*>(name.data()));
  EXPECT_EQ("[Debug] init_input.bin_filename : tunable_param.bin\n", out);
}

TEST_F(VendorCallsTest, LogLinesAndMaskedDeviceKey) {
  ASSERT_TRUE(caller.init(kStandIn, kV3));
  storage->mode = 0x11;
  LogCapture log;
  stdoutOfGainmapGen(kV3);
  // The device key in the storage is 7, but the log must show only an asterisk in its place.
  const std::vector<std::string> expected = {
      "(RemosaicLib   ) <runGainmapGen:268> device key:*",
      "(RemosaicLib   ) <runGainmapGen:295> Calling "
      "XTCgainMapGen(Bymode(0x11),xtc(0),pdxtc(0),ggc(0))",
      "(RemosaicLib   ) <runGainmapGen:300> Itf_v3(input_pack_type(1:MIPI_PACK), pad_modulo(16))",
  };
  EXPECT_EQ(expected, log.texts());

  // A pack type without a name prints an empty one, also one that no
  // e_remosaic_pack_type can hold (the sanitizer sees any conversion).
  for (const int32_t type : {7, 9, -1}) {
    SCOPED_TRACE(type);
    // The number is printed as it is and the name after the colon stays empty, for instance (7:).
    const std::string name = "(" + std::to_string(type) + ":)";
    storage->input_pack_type = type;
    storage->output_pack_type = type;
    log.clear();
    stdoutOfGainmapGen(kV3);
    EXPECT_TRUE(log.has("(RemosaicLib   ) <runGainmapGen:300> Itf_v3(input_pack_type" + name +
                        ", pad_modulo(16))"));
    log.clear();
    // The stand-in refuses to process such a frame.
    EXPECT_THROW(caller.runRemosaic(kV3), RemosaicException);
    // The line is logged before the vendor entry is called, so it is there although the call ended
    // in an exception.
    EXPECT_TRUE(log.has("(RemosaicLib   ) <runRemosaic:589> Itf_v3(input_pack_type" + name +
                        ", output_pack_type" + name + ", pad_modulo(16))"));
  }
  // No Itf_v3 line without v3.
  log.clear();
  stdoutOfGainmapGen(0);
  // What remains is the device key line and the line that announces the call.
  EXPECT_EQ(2u, log.lines().size());
}

TEST_F(VendorCallsTest, StatusWordsAreLoggedInTheirRanges) {
  // As the cases show, xtc is reported for 3 and 5 but not for 4, pd for 2, 3 and 5, and ggc for
  // 3, 4 and 5. Zero, negative values and 6 are reported for none of them.
  const struct {
    int32_t xtc, pd, ggc;
    bool logXtc, logPd, logGgc;
  } kCases[] = {
      {3, 2, 3, true, true, true},       {5, 5, 5, true, true, true},
      {4, 1, 2, false, false, false},    {6, 6, 6, false, false, false},
      {-1, -1, -1, false, false, false}, {0, 0, 0, false, false, false},
      {2, 3, 4, false, true, true},
  };
  ASSERT_TRUE(caller.init(kStandIn, kV3));
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.xtc) + "/" + std::to_string(c.pd) + "/" + std::to_string(c.ggc));
    // Status words are good for one call only, so each round sets its own.
    hooks->set_status(c.xtc, c.pd, c.ggc);
    LogCapture log;
    stdoutOfGainmapGen(kV3);
    const std::string xtc = "(RemosaicLib   ) <runGainmapGen:316> xtc_status(" +
                            std::to_string(c.xtc) + "), XTC xtalk EEPROM data is invalid.";
    const std::string pd = "(RemosaicLib   ) <runGainmapGen:330> pd_xtc_status(" +
                           std::to_string(c.pd) + "), VRDX xtalk EEPROM data is invalid.";
    const std::string ggc = "(RemosaicLib   ) <runGainmapGen:340> ggc_status(" +
                            std::to_string(c.ggc) + "), GGC xtalk EEPROM data is invalid.";
    EXPECT_EQ(c.logXtc, log.has(xtc));
    EXPECT_EQ(c.logPd, log.has(pd));
    EXPECT_EQ(c.logGgc, log.has(ggc));
    size_t errors = 0;
    for (const auto& line : log.lines()) errors += line.priority == ANDROID_LOG_ERROR;
    // Comparing the count as well makes sure that no other error line was logged besides the
    // expected ones.
    EXPECT_EQ(size_t{c.logXtc} + c.logPd + c.logGgc, errors);
  }
}

TEST_F(VendorCallsTest, UnboundInitializeEntryIsReportedAndSkipped) {
  LogCapture log;
  // No init was made here, so the entries are null. The debug line and the device key still
  // appear, which shows that the record is prepared before the entry is tested.
  const std::string out = stdoutOfGainmapGen(kV3);

  EXPECT_EQ("[Debug] init_input.bin_filename : custom_param.bin\n", out);
  const std::vector<std::string> expected = {
      "(RemosaicLib   ) <runGainmapGen:268> device key:*",
      "(RemosaicLib   ) <runGainmapGen:346> Initialize_run4pixel is nullptr function ",
  };
  EXPECT_EQ(expected, log.texts());
  // Without a vendor call there are no results to bring back, so the words from fillStorage have
  // to survive.
  EXPECT_EQ(11u, storage->gainmap_result[0]);
  EXPECT_EQ(22u, storage->gainmap_result[1]);
  EXPECT_EQ(33u, storage->gainmap_result[2]);

  log.clear();
  caller.runRemosaic(kV3);
  EXPECT_EQ(std::vector<std::string>{"(RemosaicLib   ) <runRemosaic:606> Run4pixelproc is "
                                     "nullptr function "},
            log.texts());
  EXPECT_EQ(0, hooks->calls(VENDORLIB_INITIALIZE) + hooks->calls(VENDORLIB_RUN4PIXELPROC_V2));
}

TEST_F(VendorCallsTest, CrosstalkOnlyModeHasNoGainmapCall) {
  // The library opens in this mode but no entry is bound.
  const int capability = CAPABILITY_XTC_GAINMAP_ONLY | kV3;
  ASSERT_TRUE(caller.init(kStandIn, capability));
  LogCapture log;
  // Unlike in the test above, nothing is printed and no device key is logged: this mode turns back
  // before the record is prepared.
  EXPECT_EQ("", stdoutOfGainmapGen(capability));
  EXPECT_EQ(std::vector<std::string>{"(RemosaicLib   ) <runGainmapGen:207> XTCgainMapGen is "
                                     "nullptr function "},
            log.texts());

  log.clear();
  // The processing call has no exit of its own for this mode; it reaches the ordinary check for a
  // null entry.
  caller.runRemosaic(capability);
  EXPECT_EQ(std::vector<std::string>{"(RemosaicLib   ) <runRemosaic:606> Run4pixelproc is "
                                     "nullptr function "},
            log.texts());
  EXPECT_EQ(11u, storage->gainmap_result[0]);
}

}  // namespace
}  // namespace remosaic
