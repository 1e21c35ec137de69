// The stand-in vendor library as the bridge drives it: the remosaic of a 4-cell
// frame, the gain maps it writes, and the exceptions it throws across the
// shared-object boundary.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capability.h"
#include "lib_caller.h"
#include "remosaic_enums.h"
#include "remosaic_exception.h"
#include "vendor_fixture.h"
#include "vendor_records.h"

namespace remosaic {
namespace {

using remosaic_test::fakeAddress;
using remosaic_test::kStandIn;

constexpr int kV3 = CAPABILITY_ITF_V3;
// Fills the row padding of encoded frames, so that a reader using the wrong stride picks up wrong
// pixels.
constexpr uint8_t kPadByte = 0xee;

// Colour letter of (row, col) in the Bayer mosaic of a pix_order.
char bayerColour(int order, uint32_t row, uint32_t col) {
  // The two letters of the even row come first, then those of the odd row. For order 2, row 1 and
  // col 0 give index 2 of BGGR, which is G.
  static const char* const kOrders[] = {"GRBG", "RGGB", "BGGR", "GBRG"};
  return kOrders[order][(row % 2) * 2 + col % 2];
}

size_t rowLengthOf(int pack, uint32_t width) {
  // Packed rows hold four 10-bit pixels in five bytes, unpacked ones two bytes a pixel: 12 pixels
  // take 15 or 24 bytes. The division comes first, so a packed width has to be a multiple of 4.
  return pack == MIPI_PACK ? width / 4 * 5 : width * 2;
}

// Unpacked rows are never padded, packed ones up to a multiple of `pad`.
size_t strideOf(int pack, uint32_t width, int pad) {
  const size_t length = rowLengthOf(pack, width);
  // Rounds up to a multiple of pad: 15 bytes with pad 16 give (15 + 15) / 16 * 16 = 16. A pad of 0
  // would divide by zero for packed rows.
  return pack == UNPACK ? length : (length + pad - 1) / pad * pad;
}

// The bytes a frame spans: the last row has no padding after it. Frames are
// made exactly this long, so that the sanitizer sees any access beyond.
size_t spanOf(int pack, uint32_t width, uint32_t height, int pad) {
  // For 12 x 8 packed pixels with pad 16 this is 7 * 16 + 15 = 127 bytes, one less than eight
  // whole strides.
  return (height - 1) * strideOf(pack, width, pad) + rowLengthOf(pack, width);
}

// Writes 10-bit pixels in the given packing. Decode reverses it, so a frame that passes through
// both comes back unchanged as long as the values stay below 1024.
std::vector<uint8_t> encode(const std::vector<uint16_t>& pixels, int pack, uint32_t width,
                            uint32_t height, int pad) {
  const size_t stride = strideOf(pack, width, pad);
  std::vector<uint8_t> frame(spanOf(pack, width, height, pad), kPadByte);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = &frame[y * stride];
    for (uint32_t x = 0; x < width; ++x) {
      const uint16_t v = pixels[y * width + x];
      if (pack == MIPI_PACK) {
        uint8_t* group = row + x / 4 * 5;
        // The frame starts out filled with the padding byte and the low bits are ORed in below, so
        // the shared fifth byte has to be cleared at the first pixel of each group.
        if (x % 4 == 0) group[4] = 0;
        group[x % 4] = static_cast<uint8_t>(v >> 2);
        // The fifth byte collects the two low bits of all four pixels, the first pixel lowest. The
        // value 402 as second pixel stores 100 in its own byte and 2 << 2 = 8 here.
        group[4] = static_cast<uint8_t>(group[4] | (v & 3) << (2 * (x % 4)));
      } else {
        row[2 * x] = static_cast<uint8_t>(v);
        row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
  }
  return frame;
}

std::vector<uint16_t> decode(const std::vector<uint8_t>& frame, int pack, uint32_t width,
                             uint32_t height, int pad) {
  const size_t stride = strideOf(pack, width, pad);
  std::vector<uint16_t> pixels(width * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = &frame[y * stride];
    for (uint32_t x = 0; x < width; ++x) {
      if (pack == MIPI_PACK) {
        const uint8_t* group = row + x / 4 * 5;
        // Joins the eight high bits with the two low ones from the fifth byte: 100 << 2 | 2 gives
        // 402 again.
        pixels[y * width + x] =
            static_cast<uint16_t>(group[x % 4] << 2 | ((group[4] >> (2 * (x % 4))) & 3));
      } else {
        // The full 16 bits are kept, unmasked, so stray bits above the tenth show up as a wrong
        // pixel.
        pixels[y * width + x] = static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8);
      }
    }
  }
  return pixels;
}

// The error code of the RemosaicException that `call` throws; fails the test
// when it throws nothing or something else.
int32_t thrownCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const RemosaicException& e) {
    return e.errorCode;
  } catch (...) {
    ADD_FAILURE() << "an exception of another type";
    // The failure is already recorded; the value only gives the function something to return.
    return INT32_MIN;
  }
  ADD_FAILURE() << "no exception";
  return INT32_MIN;
}

class StandInTest : public remosaic_test::VendorTest {
 protected:
  void SetUp() override {
    VendorTest::SetUp();
    // A fatal assertion leaves only the function it stands in, so a failed base SetUp has to be
    // noticed here before the caller is used.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(caller.init(kStandIn, kV3));
  }

  // A frame of `width` x `height` with the given packings in the storage.
  void setFrame(uint32_t width, uint32_t height, int order, int inPack, int outPack, int pad,
                const std::vector<uint16_t>& pixels) {
    storage->iWidth = width;
    storage->iHeight = height;
    storage->pix_order = order;
    storage->input_pack_type = inPack;
    storage->output_pack_type = outPack;
    storage->pad_modulo = pad;
    storage->mode = 0x11;
    // Processing is refused without this map unless crosstalk is bypassed, and mode 0x11 does not
    // bypass it. A made-up non-null address is enough to pass that check.
    storage->xtalk_gainmap = {-1, fakeAddress(0), 2};
    src = encode(pixels, inPack, width, height, pad);
    // A fill byte for the destination, so that bytes the library leaves alone can be recognised
    // afterwards.
    dst.assign(spanOf(outPack, width, height, pad), 0xcd);
    // The storage now points into the two vectors. They must not be resized before the call has
    // run, except by calling setFrame again.
    storage->src = {-1, src.data(), src.size()};
    storage->dst = {-1, dst.data(), dst.size()};
  }

  std::vector<uint8_t> src, dst;
};

TEST_F(StandInTest, RemosaicsA4CellFrameInEveryPacking) {
  constexpr uint32_t kWidth = 12, kHeight = 8;
  constexpr int kPad = 16;  // pads 15-byte packed rows to 16; 24-byte unpacked rows stay
  auto base = [](char colour) -> uint16_t {
    // The low two bits are 1, 2 and 3, so a packed pixel that takes its low bits from the wrong
    // place shows. With the largest tile index, 5, the highest value is 708, well within 10 bits.
    return colour == 'R' ? 101 : colour == 'G' ? 402 : 703;  // distinct low bits
  };
  for (int order = 0; order < 4; ++order) {
    for (int inPack : {UNPACK, MIPI_PACK}) {
      for (int outPack : {UNPACK, MIPI_PACK}) {
        SCOPED_TRACE("order " + std::to_string(order) + " in " + std::to_string(inPack) + " out " +
                     std::to_string(outPack));
        // 4-cell input: each 2x2 block one colour; every 4x4 tile is offset by
        // its own index, so a pixel taken from another tile shows.
        std::vector<uint16_t> input(kWidth * kHeight);
        for (uint32_t y = 0; y < kHeight; ++y) {
          for (uint32_t x = 0; x < kWidth; ++x) {
            const uint16_t tile = static_cast<uint16_t>(y / 4 * (kWidth / 4) + x / 4);
            // Halving both coordinates makes each 2x2 block one colour. For order 1 the pixel at x
            // 1, y 0 is R and holds 101.
            input[y * kWidth + x] = base(bayerColour(order, y / 2, x / 2)) + tile;
          }
        }
        setFrame(kWidth, kHeight, order, inPack, outPack, kPad, input);

        caller.runRemosaic(kV3);

        const std::vector<uint16_t> output = decode(dst, outPack, kWidth, kHeight, kPad);
        for (uint32_t y = 0; y < kHeight; ++y) {
          for (uint32_t x = 0; x < kWidth; ++x) {
            const uint16_t tile = static_cast<uint16_t>(y / 4 * (kWidth / 4) + x / 4);
            // Here the coordinates are not halved, which gives the plain Bayer colour. The pixel
            // at x 1, y 0 of order 1 must now be G, 402, so it has to come from another place in
            // the same tile.
            ASSERT_EQ(base(bayerColour(order, y, x)) + tile, output[y * kWidth + x])
                << "at " << x << "," << y;
          }
        }
        // The row padding of the destination is not written.
        const size_t stride = strideOf(outPack, kWidth, kPad);
        const size_t length = rowLengthOf(outPack, kWidth);
        if (outPack == UNPACK) {
          // Unpacked rows have no padding, so the loop below has nothing to check for them; this
          // makes sure that is really the case.
          ASSERT_EQ(length, stride);
        }
        // Stops before the last row, since the buffer ends with that row's pixels and has no
        // padding after them.
        for (uint32_t y = 0; y + 1 < kHeight; ++y) {
          for (size_t i = length; i < stride; ++i) ASSERT_EQ(0xcd, dst[y * stride + i]);
        }
        // The source is read no further than the frame spans.
        EXPECT_EQ(src, copyOf(VENDORLIB_PROC_SOURCE));
      }
    }
  }
}

// Pixels equal to the pedestal must come out as they went in, in all four pairs of packings. A
// packed row here is 20 bytes long, padded to 64.
TEST_F(StandInTest, UniformFrameKeepsItsPedestal) {
  for (int inPack : {UNPACK, MIPI_PACK}) {
    for (int outPack : {UNPACK, MIPI_PACK}) {
      SCOPED_TRACE(std::to_string(inPack) + " to " + std::to_string(outPack));
      setFrame(16, 8, 1, inPack, outPack, 64, std::vector<uint16_t>(16 * 8, 64));
      storage->pedestal = 64;
      caller.runRemosaic(kV3);
      EXPECT_EQ(std::vector<uint16_t>(16 * 8, 64), decode(dst, outPack, 16, 8, 64));
    }
  }
}

TEST_F(StandInTest, OlderLayoutReadsUnpackedUnpaddedFrames) {
  // SetUp has already bound the v2 entry and a second init would keep it, so the caller is closed
  // first.
  caller.cleanup();
  ASSERT_TRUE(caller.init(kStandIn, CAPABILITY_RUN_4PIXELPROC));
  std::vector<uint16_t> input(8 * 4);
  // The 32 values from 0x300 to 0x31f are all different, so each output pixel can be traced to one
  // input pixel.
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint16_t>(0x300 + i);
  setFrame(8, 4, 0, UNPACK, UNPACK, 1, input);
  storage->pad_modulo = 80;  // not handed over in this layout

  caller.runRemosaic(CAPABILITY_RUN_4PIXELPROC);

  EXPECT_EQ(1, hooks->calls(VENDORLIB_RUN_4PIXELPROC));
  const std::vector<uint16_t> output = decode(dst, UNPACK, 8, 4, 1);
  // Pixels whose 4-cell colour already is the Bayer colour stay in place.
  EXPECT_EQ(input[0], output[0]);
  // With order 0 the first 2x2 block is G, and so is the Bayer colour at row 1, col 1. The same
  // holds at row 3, col 7, where both lookups end at the last letter of GRBG.
  EXPECT_EQ(input[1 * 8 + 1], output[1 * 8 + 1]);
  EXPECT_EQ(input[3 * 8 + 7], output[3 * 8 + 7]);
}

TEST_F(StandInTest, RefusesRecordsItCannotServe) {
  const struct {
    const char* what;
    // Changes one thing in an otherwise valid storage, so that the expected code can only come
    // from that change.
    std::function<void(ArgumentsStorage&)> change;
    int32_t code;  // 0: served
  } kCases[] = {
      {"input pack type 2", [](ArgumentsStorage& s) { s.input_pack_type = PACK12_PACK; },
       VENDORLIB_ERROR_PACK_TYPE},
      {"output pack type 3", [](ArgumentsStorage& s) { s.output_pack_type = MTK_PACK; },
       VENDORLIB_ERROR_PACK_TYPE},
      {"width 0", [](ArgumentsStorage& s) { s.iWidth = 0; }, VENDORLIB_ERROR_FRAME_SIZE},
      {"width 6", [](ArgumentsStorage& s) { s.iWidth = 6; }, VENDORLIB_ERROR_FRAME_SIZE},
      {"height 6", [](ArgumentsStorage& s) { s.iHeight = 6; }, VENDORLIB_ERROR_FRAME_SIZE},
      {"pix_order 4", [](ArgumentsStorage& s) { s.pix_order = 4; }, VENDORLIB_ERROR_PIX_ORDER},
      {"pix_order -1", [](ArgumentsStorage& s) { s.pix_order = -1; }, VENDORLIB_ERROR_PIX_ORDER},
      {"no source", [](ArgumentsStorage& s) { s.src.addr = nullptr; }, VENDORLIB_ERROR_NO_BUFFER},
      {"no destination", [](ArgumentsStorage& s) { s.dst.addr = nullptr; },
       VENDORLIB_ERROR_NO_BUFFER},
      {"no crosstalk gain map", [](ArgumentsStorage& s) { s.xtalk_gainmap.addr = nullptr; },
       VENDORLIB_ERROR_NO_XTALK_GAINMAP},
      {"no crosstalk gain map, crosstalk bypassed",
       [](ArgumentsStorage& s) {
         s.xtalk_gainmap.addr = nullptr;
         // Sets the bypass bit on top of the mode; with it the missing gain map is no longer a
         // reason to refuse.
         s.mode |= BYMODE_XTC;
       },
       0},
      {"no phase-detection or GGC gain map",
       [](ArgumentsStorage& s) {
         s.pdxtalk_gainmap.addr = nullptr;
         s.ggc_gainmap.addr = nullptr;
       },
       0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Restores what the previous case broke. It does not touch the phase-detection and GGC maps,
    // which only the last case clears, so a case added after that one would run without them.
    setFrame(8, 8, 0, UNPACK, UNPACK, 16, std::vector<uint16_t>(8 * 8, 64));
    c.change(*storage);
    if (c.code == 0) {
      EXPECT_NO_THROW(caller.runRemosaic(kV3));
    } else {
      // The exception leaves the vendor library and passes through runRemosaic, which neither
      // catches it nor changes its code.
      EXPECT_EQ(c.code, thrownCode([&] { caller.runRemosaic(kV3); }));
    }
  }
}

TEST_F(StandInTest, InjectedFailureIsThrownOnceAndCaughtHere) {
  setFrame(8, 8, 0, UNPACK, UNPACK, 16, std::vector<uint16_t>(8 * 8, 64));
  // Arms a single failure: the next processing call throws it and the one after runs normally.
  hooks->throw_next(-7, "injected failure");
  try {
    caller.runRemosaic(kV3);
    ADD_FAILURE() << "no exception";
  } catch (const RemosaicException& e) {
    EXPECT_EQ(-7, e.errorCode);
    EXPECT_STREQ("injected failure", e.what());
  }
  EXPECT_NO_THROW(caller.runRemosaic(kV3));
  // The call that threw counts as well, so both are seen.
  EXPECT_EQ(2, hooks->calls(VENDORLIB_RUN4PIXELPROC_V2));
}

// A buffer of `size` bytes followed by a guard, to see what was written where.
struct Guarded {
  explicit Guarded(size_t size) : size(size), bytes(size + kGuard, 0x55) {
    // The guard bytes differ from the 0x55 of the payload, so a write that runs over the end is
    // noticed. With size 0 the buffer is all guard and any write at all shows.
    for (size_t i = size; i < bytes.size(); ++i) bytes[i] = 0xaa;
  }
  bool guardIntact() const {
    for (size_t i = size; i < bytes.size(); ++i) {
      if (bytes[i] != 0xaa) return false;
    }
    return true;
  }
  static constexpr size_t kGuard = 64;
  size_t size;
  std::vector<uint8_t> bytes;
};

TEST_F(StandInTest, FillsEachGainmapToTheWrappersSize) {
  // The crosstalk map takes two bytes an element: 28 * 16 * 2 = 896 for factor 4, 32 * 16 * 2 =
  // 1024 for factor 8, and the whole 100 x 60 sensor, 12000 bytes, for factor 0. With port1[200]
  // at 0 only the first sensor map is filled, with 5 * 3 * 2 = 30 bytes. Other values choose which
  // of the four maps are filled and whether the third takes 100 or 60 bytes. A size of 0 means the
  // map must stay untouched.
  const struct {
    int32_t factor;
    int32_t c;      // port1[200]
    int32_t pd200;  // port0[200]
    size_t xtalk, sensor[4], pd;
    uint32_t width, height;  // result words 0 and 1
  } kCases[] = {
      {4, 0, 0, 896, {30, 0, 0, 0}, 96, 28, 16},
      {4, 1, 4, 896, {100, 0, 0, 0}, 144, 28, 16},
      {4, 2, 4, 896, {100, 0, 100, 0}, 144, 28, 16},
      {4, 3, 4, 896, {100, 100, 100, 100}, 144, 28, 16},
      {4, 4, 4, 896, {100, 100, 60, 0}, 144, 28, 16},
      {4, 5, 4, 896, {100, 0, 60, 0}, 144, 28, 16},
      {4, 7, 4, 896, {100, 0, 0, 0}, 144, 28, 16},
      {8, 0, 4, 1024, {30, 0, 0, 0}, 144, 32, 16},
      {0, 0, 4, 12000, {30, 0, 0, 0}, 144, 100, 60},
  };
  // The sections differ in length and their value ranges do not overlap, so a map filled from the
  // wrong section, or wrapped at the wrong length, gives a wrong element.
  std::vector<uint8_t> cfa(10), sensor(30), pd(7), ggc(5);
  for (size_t i = 0; i < cfa.size(); ++i) cfa[i] = static_cast<uint8_t>(3 * i + 1);
  for (size_t i = 0; i < sensor.size(); ++i) sensor[i] = static_cast<uint8_t>(200 + i);
  for (size_t i = 0; i < pd.size(); ++i) pd[i] = static_cast<uint8_t>(50 + i);
  for (size_t i = 0; i < ggc.size(); ++i) ggc[i] = static_cast<uint8_t>(90 + i);

  for (const auto& c : kCases) {
    SCOPED_TRACE("factor " + std::to_string(c.factor) + " c " + std::to_string(c.c));
    hooks->set_gainmap_factor(c.factor);
    // The 6144 bytes of the port buffer as words. The second port starts at word 256, so port[256
    // + 12] is port1[12].
    std::vector<int32_t> port(6144 / 4, 0);
    port[129] = 2;
    port[130] = 3;
    port[131] = 2;
    port[132] = 2;
    port[133] = 3;
    port[142] = 2;
    port[200] = c.pd200;
    port[256 + 12] = 5;
    port[256 + 13] = 3;
    port[256 + 14] = 2;
    port[256 + 200] = c.c;
    port[256 + 210] = 101;  // odd: the map takes the even part
    port[256 + 211] = 60;

    // Made anew for every case, so bytes written in an earlier round cannot satisfy the checks of
    // this one.
    Guarded xtalk(c.xtalk), xtalk2(c.xtalk), pdMap(c.pd), ggcMap(60);
    Guarded s0(c.sensor[0]), s1(c.sensor[1]), s2(c.sensor[2]), s3(c.sensor[3]);
    storage->orgWidth = 100;
    storage->orgHeight = 60;
    storage->port_buffer = port.data();
    storage->eep = {-1, cfa.data(), cfa.size()};
    storage->sensor_eep = {-1, sensor.data(), sensor.size()};
    storage->pd_eep = {-1, pd.data(), pd.size()};
    storage->ggc_eep = {-1, ggc.data(), ggc.size()};
    // Ties each buffer to its storage field, the slot number that goes into its values and the
    // section it is filled from.
    struct Map {
      Guarded* buffer;
      BufferDesc* desc;
      int slot;
      const std::vector<uint8_t>* section;
    } maps[] = {
        {&xtalk, &storage->xtalk_gainmap, 0, &cfa},
        {&xtalk2, &storage->xtalk_gainmap2, 1, &cfa},
        {&s0, &storage->sxtalk_gainmap, 2, &sensor},
        {&s1, &storage->sxtalk_gainmap2, 3, &sensor},
        {&s2, &storage->scluster_gainmap, 4, &sensor},
        {&s3, &storage->scluster_gainmap2, 5, &sensor},
        {&pdMap, &storage->pdxtalk_gainmap, 6, &pd},
        {&ggcMap, &storage->ggc_gainmap, 7, &ggc},
    };
    // Only the payload size is handed over, so the guard lies beyond what the library may write.
    for (const Map& m : maps) *m.desc = {-1, m.buffer->bytes.data(), m.buffer->size};

    // The call prints a debug line to stdout, which is caught and dropped here.
    testing::internal::CaptureStdout();
    caller.runGainmapGen(kV3);
    testing::internal::GetCapturedStdout();

    for (const Map& m : maps) {
      SCOPED_TRACE("slot " + std::to_string(m.slot));
      EXPECT_TRUE(m.buffer->guardIntact());
      for (size_t i = 0; i < m.buffer->size / 2; ++i) {
        // The slot number is part of the value, so maps that were swapped are noticed even when
        // they share a section. Element 12 of slot 1 wraps to byte 2 of its section, which is 7,
        // and has to be 1024 + 1 + 7 = 1032.
        const uint32_t expected = 1024 + m.slot + (*m.section)[i % m.section->size()];
        // Elements are 16 bits wide with the low byte first.
        const uint32_t actual = m.buffer->bytes[2 * i] | m.buffer->bytes[2 * i + 1] << 8;
        ASSERT_EQ(expected, actual) << "element " << i;
      }
    }
    EXPECT_EQ(c.width, storage->gainmap_result[0]);
    EXPECT_EQ(c.height, storage->gainmap_result[1]);
  }
}

TEST_F(StandInTest, StatusWordsAreReportedOnceAsSet) {
  storage->port_buffer = nullptr;
  hooks->set_status(3, 2, 4);
  testing::internal::CaptureStdout();
  caller.runGainmapGen(kV3);
  // The status words were set once, so this second call must no longer report them.
  caller.runGainmapGen(kV3);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(2, hooks->calls(VENDORLIB_INITIALIZE));
  Run4pixelInitInOut inout;
  // The record kept is that of the latest call. The size is checked first, since the fields below
  // are meaningful only when the whole record was copied.
  ASSERT_EQ(sizeof(inout), hooks->copy(VENDORLIB_INIT_INOUT, &inout, sizeof(inout)));
  EXPECT_EQ(0, inout.xtc_status);
  EXPECT_EQ(0, inout.pd_xtc_status);
  EXPECT_EQ(0, inout.ggc_status);
}

}  // namespace
}  // namespace remosaic
