/*
 * Follows single frames through the server: the per-frame set requests, the process request, the
 * vendor call and the optional dumps. A test brings the server to the state it needs, sends
 * requests, then compares the reply with the stored mode and flags, the log, the files written and
 * the record the vendor library received. White balance and gains are used up by one successful
 * frame, while the gainmap lasts for the cycle. The tests also rely on an order: settings and
 * buffers are checked before the input dump, then the vendor library runs, then the report is
 * written.
 */
#include <android/log.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "capability.h"
#include "dump.h"
#include "remosaic_server.h"
#include "server_fixture.h"

namespace remosaic_test {
namespace {

// These three lines are expected when a frame falls back: for missing white balance, for missing
// gains and for a missing gainmap. Their presence or absence tells which path a frame took.
const std::string kWbDefault =
    serverLine("doProcess", 680, "invalid flow... set wbgain 1024 forcely, set lensPos 0 forcely");
const std::string kGainDefault =
    serverLine("doProcess", 696, "invalid flow... set total analog digital gain 1 forcely");
const std::string kBypassStart =
    serverLine("doProcess", 675, "gainmap is not called, gainmap bypass sequence start");

class FrameTest : public ServerTest {
 protected:
  // Reads back the parameter record the vendor library was given, so a test can check what was
  // handed over and not just what the server stored.
  remosaic::Run4pixelProcParam lastParam() {
    return vendorCopy<remosaic::Run4pixelProcParam>(VENDORLIB_PROC_PARAM);
  }
  bool perFrameFlag(remosaic::StatusFlag flag) { return storage().status[flag]; }
  // Compares 16-bit samples byte by byte, low byte first: for 64, each pair must be 64, 0. The
  // size must be even, since i + 1 is read without its own check, and an empty destination counts
  // as uniform.
  bool destinationIsUniform(uint8_t low) {
    for (size_t i = 0; i < destination.size(); i += 2) {
      if (destination[i] != low || destination[i + 1] != 0) return false;
    }
    return true;
  }
};

// The helper's arguments come in the order r, gr, gb, b, so 100, 200, 300, 400 must land as
// wb_rgain 100, wb_grgain 200, wb_gbgain 300 and wb_bgain 400. Four different values make a
// swapped pair visible.
TEST_F(FrameTest, ParamSetStoresTheWhiteBalanceAndDrawsAFrameId) {
  reachReady();
  ASSERT_EQ(1, send(paramSetRequest(100, 200, 300, 400)));
  remosaic::ArgumentsStorage& s = storage();
  EXPECT_EQ(200, s.wb_grgain);
  EXPECT_EQ(100, s.wb_rgain);
  EXPECT_EQ(400, s.wb_bgain);
  EXPECT_EQ(300, s.wb_gbgain);
  EXPECT_TRUE(s.status[remosaic::PROCESS_PARAM_SET_DONE]);
  // A copy, because s refers to the live storage and the next request overwrites frame_id.
  const int32_t first = s.frame_id;

  ASSERT_EQ(1, send(paramSetRequest(101, 201, 301, 401)));
  EXPECT_EQ(201, s.wb_grgain);
  EXPECT_NE(first, s.frame_id);
}

// The frame id is drawn before the gainmap check, so it changes even on refusal, whereas the gains
// and the done flag stay as they were.
TEST_F(FrameTest, RefusedParamSetStillDrawsAFrameId) {
  reachInitialised();
  const int32_t before = storage().frame_id;
  EXPECT_EQ(-1, send(paramSetRequest()));
  EXPECT_TRUE(log.has(serverLine("doProcessParamSet", 590, "cannot perform without gainmap")));
  EXPECT_NE(before, storage().frame_id);
  EXPECT_FALSE(perFrameFlag(remosaic::PROCESS_PARAM_SET_DONE));
  EXPECT_EQ(0, storage().wb_rgain);
}

TEST_F(FrameTest, FrameInReadyIsRemosaicedWithItsGains) {
  reachReady();
  ASSERT_EQ(1, send(paramSetRequest(100, 200, 300, 400)));
  ASSERT_EQ(1, send(gainSetRequest(2.0f, 1.5f, 1.25f)));
  setProperty("vendor.remosaic.debug.info", "1");
  log.clear();

  ASSERT_EQ(1, send(processRequest()));
  EXPECT_FALSE(log.has(kWbDefault));
  EXPECT_FALSE(log.has(kGainDefault));
  EXPECT_FALSE(log.has(kBypassStart));
  EXPECT_TRUE(log.has("(RemosaicServer) <print:51> <caller : doProcess>\n"));
  EXPECT_EQ(1, vendorCalls(VENDORLIB_RUN4PIXELPROC_V2));

  const auto param = lastParam();
  EXPECT_EQ(source.data(), param.src_v3);
  EXPECT_EQ(server->mGainmap.xtalk_gainmap.addr, param.xtalk_gainmap);
  EXPECT_EQ(200, param.wb_grgain);
  EXPECT_EQ(100, param.wb_rgain);
  EXPECT_EQ(400, param.wb_bgain);
  EXPECT_EQ(300, param.wb_gbgain);
  EXPECT_EQ(2.0f, param.total_gain);
  EXPECT_EQ(1.5f, param.analog_gain);
  EXPECT_EQ(1.25f, param.digital_gain);
  EXPECT_EQ(0x11u, param.Bymode);
  const auto output = vendorCopy<remosaic::Run4pixelProcOutput>(VENDORLIB_PROC_OUTPUT);
  EXPECT_EQ(destination.data(), output.dst_v3);
  EXPECT_TRUE(destinationIsUniform(64));

  const remosaic::ArgumentsStorage& s = storage();
  EXPECT_EQ(-1, s.src.fd);
  EXPECT_EQ(source.data(), s.src.addr);
  EXPECT_EQ(source.size(), s.src.numBytes);
  EXPECT_EQ(destination.data(), s.dst.addr);
  EXPECT_EQ(destination.size(), s.dst.numBytes);
  // A finished frame clears its per-frame flags, so the next frame cannot silently reuse these
  // gains.
  EXPECT_FALSE(s.status[remosaic::PROCESS_PARAM_SET_DONE]);
  EXPECT_FALSE(s.status[remosaic::PROCESS_GAIN_SET_DONE]);
  EXPECT_FALSE(s.status[remosaic::PROCESS_DONE]);
  EXPECT_EQ(0x11, s.mode);
}

TEST_F(FrameTest, FrameWithoutItsSetRequestsGetsDefaults) {
  reachReady();
  ASSERT_EQ(1, send(paramSetRequest()));
  ASSERT_EQ(1, send(gainSetRequest()));
  ASSERT_EQ(1, send(processRequest()));
  log.clear();

  // The next frame comes without new set requests.
  ASSERT_EQ(1, send(processRequest()));
  const int wb = log.find(kWbDefault);
  const int gains = log.find(kGainDefault);
  ASSERT_GE(wb, 0);
  ASSERT_GT(gains, wb);
  EXPECT_EQ(ANDROID_LOG_ERROR, log.lines()[wb].priority);
  EXPECT_EQ(ANDROID_LOG_ERROR, log.lines()[gains].priority);
  const auto param = lastParam();
  EXPECT_EQ(1024, param.wb_grgain);
  EXPECT_EQ(1024, param.wb_rgain);
  EXPECT_EQ(1024, param.wb_bgain);
  EXPECT_EQ(1024, param.wb_gbgain);
  EXPECT_EQ(1.0f, param.total_gain);
  EXPECT_EQ(1.0f, param.analog_gain);
  EXPECT_EQ(1.0f, param.digital_gain);
}

// A gain set is accepted in Empty, and neither init nor gainmap generation clears its flag or
// values, so the first frame uses them instead of 1.0.
TEST_F(FrameTest, GainSetBeforeInitServesTheFirstFrame) {
  ASSERT_EQ(1, send(gainSetRequest(2.0f, 1.5f, 1.25f)));
  EXPECT_TRUE(perFrameFlag(remosaic::PROCESS_GAIN_SET_DONE));
  reachReady();
  ASSERT_EQ(1, send(paramSetRequest()));
  log.clear();
  ASSERT_EQ(1, send(processRequest()));
  EXPECT_FALSE(log.has(kGainDefault));
  const auto param = lastParam();
  EXPECT_EQ(2.0f, param.total_gain);
  EXPECT_EQ(1.5f, param.analog_gain);
  EXPECT_EQ(1.25f, param.digital_gain);
}

// Without a gainmap the frame runs with 0x11 | 0x02 = 0x13 and a null gainmap pointer. The added
// bit belongs to that one frame: mode reads 0x11 again afterwards.
TEST_F(FrameTest, FrameWithoutGainmapBypassesTheCrosstalkForThatFrameOnly) {
  reachInitialised();
  ASSERT_EQ(0x11, storage().mode);
  ASSERT_EQ(1, send(processRequest()));
  const int warning = log.find(kBypassStart);
  ASSERT_GE(warning, 0);
  EXPECT_EQ(ANDROID_LOG_WARN, log.lines()[warning].priority);
  EXPECT_EQ(0x13u, lastParam().Bymode);
  EXPECT_EQ(nullptr, lastParam().xtalk_gainmap);
  EXPECT_EQ(0x11, storage().mode);
  EXPECT_TRUE(destinationIsUniform(64));
}

// Covers failures at different depths: the refused property and the refused input dump stop the
// frame before the vendor call, the report dump fails after it. On each of these exits mode must
// lose the bit 0x02, or later frames would carry it.
TEST_F(FrameTest, BypassBitIsTakenBackWhenTheFrameFails) {
  struct Case {
    const char* what;
    std::function<void(FrameTest&)> breakFrame;
  };
  const Case cases[] = {
      {"bypass property refused",
       [](FrameTest&) { setProperty("vendor.remosaic.debug.bypass", "512"); }},
      {"input dump refused", [](FrameTest&) { setProperty("vendor.remosaic.debug.dump", "17"); }},
      {"report dump refused after the vendor call",
       [](FrameTest& t) {
         setProperty("vendor.remosaic.debug.dump", "2");
         // mDirPath keeps a bare pointer, so the string is changed first and its c_str() taken
         // afterwards; a pointer taken earlier could dangle.
         t.dumpDir = t.tempDir.path() + "/missing/dumps";
         remosaic::Dump::mDirPath = t.dumpDir.c_str();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    resetProperties();
    setProperty("vendor.remosaic.debug.loglevel", "3");
    reachInitialised();
    c.breakFrame(*this);
    EXPECT_EQ(-1, send(processRequest()));
    EXPECT_EQ(0x11, storage().mode);
  }
}

// An accepted value is OR-ed into mode and stays there: 0x11 | 0x40 = 0x51 for 64, and 0x11 |
// 0x1ff = 0x1ff for 511. The accepted range ends at nine bits, so 512 is refused, as is -1, and
// mode keeps 0x11.
TEST_F(FrameTest, DebugBypassProperty) {
  struct Case {
    const char* value;
    int result;
    int32_t modeAfter;
    int vendorCalls;
  };
  const Case cases[] = {
      {"64", 1, 0x51, 1}, {"511", 1, 0x1ff, 1}, {"512", -1, 0x11, 0}, {"-1", -1, 0x11, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    restart();
    hooks->reset();
    std::error_code ignored;
    std::filesystem::remove_all(dumpDir, ignored);
    reachReady();
    setProperty("vendor.remosaic.debug.bypass", c.value);
    setProperty("vendor.remosaic.debug.dump", "1");
    ASSERT_EQ(1, send(paramSetRequest()));

    EXPECT_EQ(c.result, send(processRequest()));
    EXPECT_EQ(c.modeAfter, storage().mode);
    EXPECT_EQ(c.vendorCalls, vendorCalls(VENDORLIB_RUN4PIXELPROC_V2));
    if (c.result == 1) {
      EXPECT_EQ(static_cast<uint32_t>(c.modeAfter), lastParam().Bymode);
    } else {
      // Refused after the buffers were recorded, before any dump.
      EXPECT_EQ(source.data(), storage().src.addr);
      EXPECT_EQ(destination.data(), storage().dst.addr);
      EXPECT_TRUE(dumpFiles().empty());
      EXPECT_TRUE(perFrameFlag(remosaic::PROCESS_PARAM_SET_DONE));
    }
  }
}

// 0x1000 is tried as the source and 0x10000 as the destination, with the other buffer valid.
// Neither address belongs to a test buffer, so the check has to come before anything reads or
// writes through them.
TEST_F(FrameTest, LowBufferAddressIsRefusedWithAnExceptionReport) {
  struct Case {
    uintptr_t src, dst;
    const char* text;
  };
  const Case cases[] = {{0x1000, 0, "src addr : 0x1000, dst addr : "},
                        {0, 0x10000, ", dst addr : 0x10000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    restart();
    hooks->reset();
    std::error_code ignored;
    std::filesystem::remove_all(dumpDir, ignored);
    reachReady();
    setProperty("vendor.remosaic.debug.dump", "1");
    ASSERT_EQ(1, send(paramSetRequest()));
    remosaic::RequestProcessParam request = processRequest();
    if (c.src != 0) request.src_addr = reinterpret_cast<void*>(c.src);
    if (c.dst != 0) request.dst_addr = reinterpret_cast<void*>(c.dst);
    log.clear();

    EXPECT_EQ(-1, send(request));
    char expected[128];
    snprintf(expected, sizeof(expected), "src addr : %p, dst addr : %p", request.src_addr,
             request.dst_addr);
    const int at = log.find(serverLine("doProcess", 712, expected));
    ASSERT_GE(at, 0);
    EXPECT_EQ(ANDROID_LOG_ERROR, log.lines()[at].priority);
    const std::vector<std::string> files = dumpFiles();
    // Mask 1 asks for frame dumps, yet the single file is the exception report, so no input was
    // dumped from the bad address.
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(1, dumpsEndingWith("parameter_exception_64x64.txt"));
    EXPECT_EQ(0, vendorCalls(VENDORLIB_RUN4PIXELPROC_V2));
    EXPECT_TRUE(perFrameFlag(remosaic::PROCESS_PARAM_SET_DONE));
  }
}

// In Initialised, so that the bypass bit added for the frame shows whether
// `mode` is put back on the way out.
TEST_F(FrameTest, BuffersSmallerThanTheFrameAreRefused) {
  // The least sizes follow from the rows: 64 * 128 = 8192 unpacked, 63 * 128 + 80 = 8144 for MIPI
  // padded to 128, and 64 * 80 = 5120 where 80 needs no padding. Sizes one byte short, such as
  // 8191 or 8143, test the exact edge on either buffer.
  struct Case {
    e_remosaic_pack_type input, output;
    int32_t pad;
    uint64_t srcSize, dstSize;
    uint64_t srcLeast, dstLeast;
  };
  // 64x64 frames: unpacked 128-byte rows, never padded; MIPI 80-byte rows,
  // padded to 128 by 64 and not at all by 80; the last row unpadded.
  const Case cases[] = {
      {UNPACK, UNPACK, 16, 8192, 8192, 8192, 8192},
      {UNPACK, UNPACK, 16, 8191, 8192, 8192, 8192},
      {UNPACK, UNPACK, 16, 8192, 8191, 8192, 8192},
      {UNPACK, UNPACK, 16, 64, 256, 8192, 8192},
      {UNPACK, UNPACK, 80, 8192, 8192, 8192, 8192},
      {MIPI_PACK, MIPI_PACK, 64, 8144, 8144, 8144, 8144},
      {MIPI_PACK, MIPI_PACK, 64, 8143, 8144, 8144, 8144},
      {MIPI_PACK, MIPI_PACK, 64, 8144, 8143, 8144, 8144},
      {MIPI_PACK, MIPI_PACK, 80, 5120, 5120, 5120, 5120},
      {MIPI_PACK, UNPACK, 64, 8144, 8192, 8144, 8192},
      {MIPI_PACK, UNPACK, 64, 8144, 8191, 8144, 8192},
      {UNPACK, MIPI_PACK, 64, 8191, 8144, 8192, 8144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.input) + " to " + std::to_string(c.output) + " pad " +
                 std::to_string(c.pad) + ", " + std::to_string(c.srcSize) + " and " +
                 std::to_string(c.dstSize) + " bytes");
    const bool accepted = c.srcSize >= c.srcLeast && c.dstSize >= c.dstLeast;
    restart();
    hooks->reset();
    std::error_code ignored;
    std::filesystem::remove_all(dumpDir, ignored);
    remosaic::RequestInitParam init = initRequest();
    init.input_pack_type = c.input;
    init.output_pack_type = c.output;
    init.pad_modulo = c.pad;
    ASSERT_EQ(1, send(init));
    // Raises a per-frame flag that can be set without a gainmap; its survival is checked after a
    // refusal.
    ASSERT_EQ(1, send(gainSetRequest()));
    setProperty("vendor.remosaic.debug.dump", "1");
    remosaic::RequestProcessParam request = processRequest();
    request.src_numBytes = c.srcSize;
    request.dst_numBytes = c.dstSize;
    log.clear();

    EXPECT_EQ(accepted ? 1 : -1, send(request));
    EXPECT_EQ(0x11, storage().mode);
    EXPECT_EQ(accepted ? 1 : 0, vendorCalls(VENDORLIB_RUN4PIXELPROC_V2));
    if (accepted) continue;
    const std::string line =
        "buffer smaller than the frame, src size : " + std::to_string(c.srcSize) + " (least " +
        std::to_string(c.srcLeast) + "), dst size : " + std::to_string(c.dstSize) + " (least " +
        std::to_string(c.dstLeast) + ")";
    const int at = log.find(serverLine("doProcess", 719, line));
    ASSERT_GE(at, 0);
    EXPECT_EQ(ANDROID_LOG_ERROR, log.lines()[at].priority);
    // Neither the input nor an exception report is dumped.
    EXPECT_TRUE(dumpFiles().empty());
    EXPECT_TRUE(perFrameFlag(remosaic::PROCESS_GAIN_SET_DONE));
  }
}

// The older record carries no pack types: the vendor library reads and writes
// unpacked frames whatever the init said.
TEST_F(FrameTest, OlderRecordLayoutIsSizedAsUnpackedFrames) {
  // Set before init and as the whole word, not OR-ed in, so that the frame goes through
  // VENDORLIB_RUN_4PIXELPROC instead of the V2 entry.
  remosaic::cam_capability[0] = remosaic::CAPABILITY_RUN_4PIXELPROC;
  remosaic::RequestInitParam init = initRequest();
  init.input_pack_type = MIPI_PACK;
  init.output_pack_type = MIPI_PACK;
  init.pad_modulo = 64;
  ASSERT_EQ(1, send(init));
  remosaic::RequestProcessParam request = processRequest();
  // 8144 would do for 64 padded MIPI rows but is 48 short of the 8192 that unpacked rows need.
  request.src_numBytes = 8144;
  request.dst_numBytes = 8144;
  EXPECT_EQ(-1, send(request));
  EXPECT_TRUE(log.has(serverLine("doProcess", 719,
                                 "buffer smaller than the frame, src size : 8144 (least 8192), "
                                 "dst size : 8144 (least 8192)")));
  EXPECT_EQ(0, vendorCalls(VENDORLIB_RUN_4PIXELPROC));
  EXPECT_EQ(1, send(processRequest()));
  EXPECT_EQ(1, vendorCalls(VENDORLIB_RUN_4PIXELPROC));
}

TEST_F(FrameTest, FrameThatCannotBeSizedIsRefused) {
  struct Case {
    const char* what;
    std::function<void(remosaic::ArgumentsStorage&)> change;
    std::string line;
  };
  // With a width of 1 << 63, two bytes a sample make a row of 2^64 bytes, one more than 64 bits
  // can hold.
  const Case cases[] = {
      {"unknown input pack type", [](remosaic::ArgumentsStorage& s) { s.input_pack_type = 4; },
       "frame 64x64 cannot be laid out (pack types 4, 0, pad modulo 16)"},
      {"unknown output pack type", [](remosaic::ArgumentsStorage& s) { s.output_pack_type = -1; },
       "frame 64x64 cannot be laid out (pack types 0, -1, pad modulo 16)"},
      {"frame beyond 64 bits", [](remosaic::ArgumentsStorage& s) { s.iWidth = 1ull << 63; },
       "frame 9223372036854775808x64 cannot be laid out (pack types 0, 0, pad modulo 16)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    hooks->reset();
    reachReady();
    // The values are put straight into the storage once the cycle is Ready, so the frame request
    // itself has to catch them.
    c.change(storage());
    log.clear();
    EXPECT_EQ(-1, send(processRequest()));
    EXPECT_TRUE(log.has(serverLine("doProcess", 716, c.line)));
    EXPECT_EQ(0, vendorCalls(VENDORLIB_RUN4PIXELPROC_V2));
  }
}

TEST_F(FrameTest, DumpMask) {
  struct Case {
    const char* what;
    const char* mask;
    bool missingDirectory;
    int result;
    int vendorCalls;
    int inputs, outputs, reports;
  };
  // Mask 1 dumps input and output, mask 2 the parameter report. The vendor count shows where a row
  // stopped: 17 and -1 are refused and the input dump fails before the call, whereas the report is
  // written after it, so that failing row still has one call.
  const Case cases[] = {
      {"frames", "1", false, 1, 1, 1, 1, 0},
      {"report", "2", false, 1, 1, 0, 0, 1},
      {"out of range", "17", false, -1, 0, 0, 0, 0},
      {"negative", "-1", false, -1, 0, 0, 0, 0},
      {"input cannot be written", "1", true, -1, 0, 0, 0, 0},
      {"report cannot be written", "2", true, -1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    hooks->reset();
    std::error_code ignored;
    std::filesystem::remove_all(tempDir.path() + "/dumps", ignored);
    dumpDir = c.missingDirectory ? tempDir.path() + "/missing/dumps" : tempDir.path() + "/dumps";
    remosaic::Dump::mDirPath = dumpDir.c_str();
    reachReady();
    ASSERT_EQ(1, send(paramSetRequest()));
    setProperty("vendor.remosaic.debug.dump", c.mask);

    EXPECT_EQ(c.result, send(processRequest()));
    EXPECT_EQ(c.vendorCalls, vendorCalls(VENDORLIB_RUN4PIXELPROC_V2));
    EXPECT_EQ(c.inputs, dumpsEndingWith("remosaic_input_64x64.raw"));
    EXPECT_EQ(c.outputs, dumpsEndingWith("remosaic_output_64x64.raw"));
    EXPECT_EQ(c.reports, dumpsEndingWith("parameter_64x64.txt"));
    // A failed frame keeps its per-frame flags (and PROCESS_DONE once the
    // vendor library was called).
    EXPECT_EQ(c.result == -1, perFrameFlag(remosaic::PROCESS_PARAM_SET_DONE));
    EXPECT_EQ(c.result == -1 && c.vendorCalls == 1, perFrameFlag(remosaic::PROCESS_DONE));
    setProperty("vendor.remosaic.debug.dump", "0");
  }
}

// With this capability a parameter set is accepted even in Empty, where it otherwise needs init
// and a gainmap. It marks the gainmap as done and sets mode to BYMODE_XTC without generating one,
// as the null XTCgainMapGen line shows. The outcome, gainmap done without init, lies outside the
// usual three states.
TEST_F(FrameTest, CrosstalkOnlyModeParamSetBypassesTheGainmapFromEmpty) {
  remosaic::cam_capability[0] |= remosaic::CAPABILITY_XTC_GAINMAP_ONLY;
  EXPECT_EQ(1, send(paramSetRequest(100, 200, 300, 400)));
  const int at =
      log.find(serverLine("doProcessParamSet", 597, "invalid usecase... bypass gainmap gen..."));
  ASSERT_GE(at, 0);
  EXPECT_EQ(ANDROID_LOG_ERROR, log.lines()[at].priority);
  EXPECT_TRUE(log.has("(RemosaicLib   ) <runGainmapGen:207> XTCgainMapGen is nullptr function "));
  EXPECT_EQ(remosaic::BYMODE_XTC, storage().mode);
  EXPECT_TRUE(gainmapDone());
  EXPECT_FALSE(initDone());
  EXPECT_EQ(200, storage().wb_grgain);

  // Processing still needs init; init then leads straight to Ready.
  EXPECT_EQ(-1, send(processRequest()));
  // Init keeps the gainmap flag, so the later gainmap request finds it set and succeeds with a
  // mere warning.
  ASSERT_EQ(1, send(initRequest()));
  EXPECT_TRUE(gainmapDone());
  log.clear();
  EXPECT_EQ(1, send(gainmapRequest()));
  EXPECT_TRUE(log.has(serverLine("doGainmapGen", 270, "already init")));
}

// After init the same capability lets the parameter set through without a gainmap and without the
// bypass above: the gainmap flag stays down and mode keeps 0x11. Without the capability the
// request is refused in this state.
TEST_F(FrameTest, CrosstalkOnlyModeParamSetNeedsNoGainmapAfterInit) {
  remosaic::cam_capability[0] |= remosaic::CAPABILITY_XTC_GAINMAP_ONLY;
  reachInitialised();
  log.clear();
  EXPECT_EQ(1, send(paramSetRequest()));
  EXPECT_FALSE(
      log.has(serverLine("doProcessParamSet", 597, "invalid usecase... bypass gainmap gen...")));
  EXPECT_FALSE(gainmapDone());
  EXPECT_EQ(0x11, storage().mode);
  EXPECT_TRUE(perFrameFlag(remosaic::PROCESS_PARAM_SET_DONE));
}

}  // namespace
}  // namespace remosaic_test
