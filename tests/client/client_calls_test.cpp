// Argument checks of the C functions, what they keep in the client store, the
// version line and the scope timer.
#include <android/log.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "build_config.h"
#include "client_test_support.h"
#include "remosaic_client.h"

namespace client_test {
namespace {

using remosaic::client_store;
using remosaic_test::LogCapture;

// Pins down which arguments the C functions accept, what they write to the client store and which
// requests they send. Most tests walk a table whose rows hold an input and the exact log line it
// must cause. Where the store matters, the loop first fills it with known values, as it is global
// and outlives each row, then makes the call under a new LogCapture and compares result, log,
// store and request numbers. An empty request list together with -1 means the call was refused
// before anything was sent.
const std::string kVersionLine = std::string("(RemosaicClient) <printVersion:139> version : ") +
                                 REMOSAIC_BUILD_DATE + "_" + REMOSAIC_BUILD_VARIANT + "_" +
                                 REMOSAIC_REVISION_A + "_" + REMOSAIC_REVISION_B;

class ClientCallsTest : public ClientTest {};

// Compares field by field so that a failure names the field. The gains and the EEPROM copy are
// outside this comparison.
void expectSameStore(const remosaic::ClientStore& expected, const remosaic::ClientStore& actual) {
  EXPECT_EQ(expected.imgWidth, actual.imgWidth);
  EXPECT_EQ(expected.imgHeight, actual.imgHeight);
  EXPECT_EQ(expected.iWidth, actual.iWidth);
  EXPECT_EQ(expected.iHeight, actual.iHeight);
  EXPECT_EQ(expected.bayer_order, actual.bayer_order);
  EXPECT_EQ(expected.pedestal, actual.pedestal);
  EXPECT_EQ(expected.input_pack_type, actual.input_pack_type);
  EXPECT_EQ(expected.output_pack_type, actual.output_pack_type);
  EXPECT_EQ(expected.pad_modulo, actual.pad_modulo);
  EXPECT_EQ(expected.camera_number, actual.camera_number);
}

// One bad value in an otherwise acceptable record: spoil changes a single field, so only the check
// for that field can be the cause of the refusal.
struct InitRefusal {
  const char* name;
  std::function<void(s_remosaic_init_param&)> spoil;
  const char* line;
};

// Copies the bits instead of casting, because converting a number outside the enumeration's range
// can be undefined. The field has to be four bytes wide, the size of raw.
void setRaw(e_remosaic_pack_type& field, uint32_t raw) {
  std::memcpy(&field, &raw, sizeof(raw));
}

// A refused init changes nothing in the store, camera_number included, and
// does not log the version, run the timer or send anything.
TEST_F(ClientCallsTest, RefusedInitLeavesTheStoreAsItWas) {
  const std::vector<InitRefusal> cases = {
      {"input pack", [](s_remosaic_init_param& p) { p.input_pack_type = PACK_MAX; },
       "(RemosaicClient) <remosaic_init:782> Input type is invalid!! (input type:4)\n"},
      {"input pack beyond the enumeration",
       [](s_remosaic_init_param& p) { setRaw(p.input_pack_type, 0x100); },
       "(RemosaicClient) <remosaic_init:782> Input type is invalid!! (input type:256)\n"},
      {"output pack", [](s_remosaic_init_param& p) { p.output_pack_type = PACK_MAX; },
       "(RemosaicClient) <remosaic_init:787> Output type is invalid!! (output type:4)\n"},
      {"pad modulo", [](s_remosaic_init_param& p) { p.pad_modulo = 32; },
       "(RemosaicClient) <remosaic_init:792> Pad modulo is invalid!! (pad module:32)\n"},
  };
  // 0 is a camera that is set up and -1 is none; both must come through a refused init unchanged.
  for (const int32_t camera : {0, -1}) {
    for (const InitRefusal& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", camera " + std::to_string(camera));
      client_store = remosaic::ClientStore{};
      client_store.imgWidth = client_store.iWidth = 128;
      client_store.imgHeight = client_store.iHeight = 64;
      client_store.bayer_order = BAYER_BGGR;
      client_store.pedestal = 16;
      client_store.output_pack_type = MTK_PACK;
      client_store.pad_modulo = 80;
      client_store.camera_number = camera;
      const remosaic::ClientStore before = client_store;
      // Differs from the store filled in above, for example 640 against 128 for the width and 16
      // against 80 for the pad modulo, so a value written before the refusal would show.
      s_remosaic_init_param param = initParam(640, 480, BAYER_GBRG, MIPI_PACK, MIPI_PACK, 16);
      param.pedestal = 42;
      c.spoil(param);

      LogCapture log;
      EXPECT_EQ(-1, remosaic_init(&param));
      EXPECT_TRUE(log.has(c.line));
      EXPECT_FALSE(log.has(kVersionLine));
      EXPECT_FALSE(hasLineStartingWith(log, "(RemosaicClient) <operator():35>"));
      EXPECT_TRUE(requestNumbers(log).empty());
      expectSameStore(before, client_store);
    }
  }
}

TEST_F(ClientCallsTest, NullRecordsAreRefused) {
  LogCapture log;
  EXPECT_EQ(-1, remosaic_init(nullptr));
  // 9490 is a size that is accepted with a real dump, so the null pointer is the only thing wrong.
  EXPECT_EQ(-1, remosaic_gainmap_gen(nullptr, 9490));
  EXPECT_EQ(-1, remosaic_process_param_set(nullptr));
  EXPECT_EQ(-1, remosaic_process_gain_set(nullptr));
  EXPECT_TRUE(log.has(
      "(RemosaicClient) <remosaic_init:758> Invalid argument! parameter addr is nullptr!!\n"));
  EXPECT_TRUE(
      log.has("(RemosaicClient) <remosaic_gainmap_gen:1130> Invalid argument! "
              "eep_buf_addr is nullptr!!\n"));
  EXPECT_TRUE(
      log.has("(RemosaicClient) <remosaic_process_param_set:876> Invalid argument! "
              "parameter addr is nullptr!!\n"));
  EXPECT_TRUE(
      log.has("(RemosaicClient) <remosaic_process_gain_set:950> Invalid argument! AD "
              "gain addr is nullptr!!\n"));
  EXPECT_TRUE(requestNumbers(log).empty());
  EXPECT_EQ(nullptr, client_store.eep_copy);
}

// parameterLine is the text remosaic_init writes once its own checks have passed, errorLine the
// one from remosaic_init_impl that ends the attempt. Having both shows where the refusal happened.
struct SizeRefusal {
  s_remosaic_init_param param;
  const char* parameterLine;
  const char* errorLine;
};

// What passes the C function's own checks but not those of the request: the
// camera is set up, both lines and the timer are written, nothing is sent.
TEST_F(ClientCallsTest, InitAcceptedByItsChecksButRefusedBeforeSending) {
  s_remosaic_init_param order4 = initParam(640, 480);
  order4.bayer_order = BAYER_MAX;
  s_remosaic_init_param order7 = initParam(640, 480);
  // Lies past BAYER_MAX, which is 4. The value 4 still has a name in the log, while 7 prints as
  // empty parentheses, and both are refused.
  const uint32_t seven = 7;
  std::memcpy(&order7.bayer_order, &seven, sizeof(seven));
  s_remosaic_init_param negativePedestal = initParam(640, 480);
  negativePedestal.pedestal = -1;
  const std::vector<SizeRefusal> cases = {
      {initParam(0, 480),
       "img(0x480), out(0x480), bayer_order : 3 (BAYER_RGGB), pedestal : 64, pad_modulo : 64",
       "(RemosaicClient) <remosaic_init_impl:203> img_w = 0, img_h = 480"},
      {order4,
       "img(640x480), out(640x480), bayer_order : 4 (BAYER_MAX), pedestal : 64, pad_modulo : 64",
       "(RemosaicClient) <remosaic_init_impl:223> Invalid argument! bayer order : 4\n"},
      {order7, "img(640x480), out(640x480), bayer_order : 7 (), pedestal : 64, pad_modulo : 64",
       "(RemosaicClient) <remosaic_init_impl:223> Invalid argument! bayer order : 7\n"},
      {negativePedestal,
       "img(640x480), out(640x480), bayer_order : 3 (BAYER_RGGB), pedestal : -1, pad_modulo : 64",
       "(RemosaicClient) <remosaic_init_impl:234> pedestal = -1"},
  };
  for (const SizeRefusal& c : cases) {
    SCOPED_TRACE(c.parameterLine);
    // Starts without a camera, so the 0 checked below proves that init set it even though the call
    // returned -1.
    client_store.camera_number = -1;
    LogCapture log;
    EXPECT_EQ(-1, remosaic_init(&c.param));
    EXPECT_EQ(0, client_store.camera_number);
    EXPECT_TRUE(log.has(kVersionLine));
    EXPECT_TRUE(log.has(std::string("(RemosaicClient) <remosaic_init:802> ") + c.parameterLine));
    EXPECT_TRUE(log.has(c.errorLine));
    EXPECT_TRUE(hasLineStartingWith(log, "(RemosaicClient) <operator():35> remosaic_init : "));
    EXPECT_TRUE(requestNumbers(log).empty());
  }
}

TEST_F(ClientCallsTest, PrintVersionWritesTheBuildIdentifiers) {
  LogCapture log;
  printVersion();
  ASSERT_EQ(1u, log.lines().size());
  EXPECT_EQ(kVersionLine, log.lines()[0].text);
}

TEST_F(ClientCallsTest, ScopeTimerLogsSecondsAtDebugLevel) {
  LogCapture log;
  {
    // Logs when it is destroyed at the closing brace, so the log may only be read after this
    // block.
    remosaic::LogTime<remosaic::Logcat> timer("remosaic_test_scope");
    // 20 * 1000 * 1000 nanoseconds are 0.02 seconds, the lower bound checked below.
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  ASSERT_EQ(1u, log.lines().size());
  EXPECT_EQ(ANDROID_LOG_DEBUG, log.lines()[0].priority);
  double seconds = 0;
  ASSERT_EQ(1, std::sscanf(log.lines()[0].text.c_str(),
                           "(RemosaicClient) <operator():35> remosaic_test_scope : %lf", &seconds));
  EXPECT_GE(seconds, 0.02);
  // Generous enough for a busy machine, yet a time given in milliseconds would read about 20 and
  // fail.
  EXPECT_LT(seconds, 10.0);
  // sscanf stops after the number, so the line end needs a check of its own.
  EXPECT_EQ('\n', log.lines()[0].text.back());

  // Below the debug level the timer writes nothing.
  remosaic_test::setProperty("vendor.remosaic.debug.loglevel", "2");
  log.clear();
  { remosaic::LogTime<remosaic::Logcat> timer("quiet"); }
  EXPECT_TRUE(log.lines().empty());
}

struct WbCase {
  s_remosaic_wb_gain gain;
  bool accepted;
  const char* line;
};

// The record starts with wb_rgain, but the log line is ordered GRBG: {100, 200, 300, 400} prints
// as 200, 100, 400, 300. A single gain below 1 refuses the whole record, and 1 itself is accepted.
TEST_F(ClientCallsTest, WhiteBalanceGainsBelowOneAreRefused) {
  const std::vector<WbCase> cases = {
      {{1, 0, 5, 5},
       false,
       "(RemosaicClient) <remosaic_process_param_set:885> Invalid argument! wb value must be "
       "positive!! WB gain GRBG : 0, 1, 5, 5\n"},
      {{-3, 7, 7, 7},
       false,
       "(RemosaicClient) <remosaic_process_param_set:885> Invalid argument! wb value must be "
       "positive!! WB gain GRBG : 7, -3, 7, 7\n"},
      {{100, 200, 300, 400},
       true,
       "(RemosaicClient) <remosaic_process_param_set:916> WB gain GRBG : 200, 100, 400, 300"},
      {{1, 1, 1, 1},
       true,
       "(RemosaicClient) <remosaic_process_param_set:916> WB gain GRBG : 1, 1, 1, 1"},
  };
  for (const WbCase& c : cases) {
    SCOPED_TRACE(c.line);
    // Nines appear in no row, so they show whether the call wrote the record: a refused one must
    // keep them, an accepted one must replace all four.
    client_store.wb_gain = s_remosaic_wb_gain{9, 9, 9, 9};
    LogCapture log;
    // Without init the server refuses the request; the call still succeeds
    // once its own checks have passed.
    EXPECT_EQ(c.accepted ? 0 : -1, remosaic_process_param_set(&c.gain));
    EXPECT_TRUE(log.has(c.line));
    const s_remosaic_wb_gain stored = c.accepted ? c.gain : s_remosaic_wb_gain{9, 9, 9, 9};
    EXPECT_EQ(0, std::memcmp(&stored, &client_store.wb_gain, sizeof(stored)));
    // An accepted call is expected to send request 4 twice here, and a refused one nothing.
    EXPECT_EQ(c.accepted ? std::vector<uint32_t>({4, 4}) : std::vector<uint32_t>(),
              requestNumbers(log));
  }
}

struct AdCase {
  s_remosaic_ad_gain gain;
  bool accepted;
  const char* line;
};

TEST_F(ClientCallsTest, SensorGainsMustBeGreaterThanZero) {
  // A comparison such as nan <= 0 is false, so a check written that way would let NaN pass; the
  // gain has to be shown to be greater than 0 instead.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each refused row has one bad gain, and the message has to name that one: NaN in second place
  // is reported as aGain. Negative zero equals zero and is refused, keeping its sign in the log,
  // while 1e-6 is accepted and prints as 0.000001.
  const std::vector<AdCase> cases = {
      {{-0.0f, 1.0f, 1.0f},
       false,
       "(RemosaicClient) <remosaic_process_gain_set:955> Invalid argument! gain value must be "
       "positive!! total : -0.000000\n"},
      {{nan, 1.0f, 1.0f},
       false,
       "(RemosaicClient) <remosaic_process_gain_set:955> Invalid argument! gain value must be "
       "positive!! total : nan\n"},
      {{1.0f, nan, 1.0f},
       false,
       "(RemosaicClient) <remosaic_process_gain_set:960> Invalid argument! gain value must be "
       "positive!! aGain : nan\n"},
      {{1.0f, 2.0f, 0.0f},
       false,
       "(RemosaicClient) <remosaic_process_gain_set:965> Invalid argument! gain value must be "
       "positive!! dGain : 0.000000\n"},
      {{1e-6f, 2.0f, 3.5f},
       true,
       "(RemosaicClient) <remosaic_process_gain_set:974> total, analog, digital gain : "
       "0.000001, 2.000000, 3.500000"},
  };
  for (const AdCase& c : cases) {
    SCOPED_TRACE(c.line);
    client_store.ad_gain = s_remosaic_ad_gain{9.0f, 9.0f, 9.0f};
    LogCapture log;
    EXPECT_EQ(c.accepted ? 0 : -1, remosaic_process_gain_set(&c.gain));
    EXPECT_TRUE(log.has(c.line));
    // A refused record must leave the 9.0 set above, so a call that stored the gains before
    // checking them would fail here.
    EXPECT_EQ(c.accepted ? c.gain.total_gain : 9.0f, client_store.ad_gain.total_gain);
    EXPECT_EQ(c.accepted ? c.gain.digital_gain : 9.0f, client_store.ad_gain.digital_gain);
    // The gain set succeeds at the server in any state.
    EXPECT_EQ(c.accepted ? std::vector<uint32_t>({5}) : std::vector<uint32_t>(),
              requestNumbers(log));
  }
}

struct BufferRefusal {
  unsigned char* src;
  unsigned long srcSize;
  unsigned char* dst;
  unsigned long dstSize;
  const char* line;
};

// The buffer checks run inside the timer: both buffer lines, the error and
// the timer line are written, nothing is sent.
TEST_F(ClientCallsTest, ProcessRefusesMissingBuffers) {
  unsigned char a[16];
  unsigned char b[16];
  char expected[160];
  // The addresses are known only at run time, and %p formats them here so that null is spelled the
  // way the platform does it.
  std::snprintf(expected, sizeof(expected),
                "(RemosaicClient) <remosaic_process_impl:556> Invalid buffer addr, src = %p, dst "
                "= %p",
                static_cast<void*>(nullptr), static_cast<void*>(b));
  // A copy of its own, because expected is reused in the loop below while the first row still
  // points to this text.
  const std::string nullSrc = expected;
  const std::vector<BufferRefusal> cases = {
      {nullptr, 16, b, 16, nullSrc.c_str()},
      {a, 0, b, 16,
       "(RemosaicClient) <remosaic_process_impl:560> Invalid buffer size, src = 0, dst = 16"},
      {a, 16, b, 0,
       "(RemosaicClient) <remosaic_process_impl:560> Invalid buffer size, src = 16, dst = 0"},
  };
  for (const BufferRefusal& c : cases) {
    SCOPED_TRACE(c.line);
    LogCapture log;
    EXPECT_EQ(-1, remosaic_process(c.src, c.srcSize, c.dst, c.dstSize));
    std::snprintf(expected, sizeof(expected),
                  "(RemosaicClient) <remosaic_process:1002> src : %p, size : %lu",
                  static_cast<void*>(c.src), c.srcSize);
    // find() gives the position of the line, so 0, 1 and 2 fix the order: source, destination,
    // then the error.
    EXPECT_EQ(0, log.find(expected));
    std::snprintf(expected, sizeof(expected),
                  "(RemosaicClient) <remosaic_process:1003> dst : %p, size : %lu",
                  static_cast<void*>(c.dst), c.dstSize);
    EXPECT_EQ(1, log.find(expected));
    EXPECT_EQ(2, log.find(c.line));
    EXPECT_TRUE(hasLineStartingWith(log, "(RemosaicClient) <operator():35> remosaic_process : "));
    EXPECT_TRUE(requestNumbers(log).empty());
  }
}

TEST_F(ClientCallsTest, DeinitClearsTheStore) {
  // Fills the store with values other than the cleared ones, 80 for the pad modulo and an EEPROM
  // copy for example, so that clearing them is visible below.
  startCycle(initParam(128, 64, BAYER_GRBG, MIPI_PACK, UNPACK, 80));
  ASSERT_NE(nullptr, client_store.eep_copy);

  LogCapture log;
  remosaic_deinit();
  EXPECT_TRUE(hasLineStartingWith(log, "(RemosaicClient) <operator():35> remosaic_deinit : "));
  // One request goes out, number 8, and the store is cleared in the same call.
  EXPECT_EQ(std::vector<uint32_t>({8}), requestNumbers(log));
  EXPECT_EQ(-1, client_store.camera_number);
  EXPECT_EQ(nullptr, client_store.eep_copy);
  EXPECT_EQ(0u, client_store.eep_size);
  EXPECT_EQ(0, client_store.iWidth);
  EXPECT_EQ(0, client_store.iHeight);
  EXPECT_EQ(0, client_store.pedestal);
  EXPECT_EQ(0u, client_store.input_pack_type);
  EXPECT_EQ(0u, client_store.output_pack_type);
  EXPECT_EQ(0, client_store.pad_modulo);
  EXPECT_EQ(0, client_store.wb_gain.wb_rgain);
  EXPECT_EQ(0.0f, client_store.ad_gain.total_gain);
  // The first copies of the geometry and the order stay until the next init.
  EXPECT_EQ(128, client_store.imgWidth);
  EXPECT_EQ(64, client_store.imgHeight);
  EXPECT_EQ(static_cast<uint32_t>(BAYER_GRBG), client_store.bayer_order);

  log.clear();
  // After deinit this call must be silent and must not set up a camera again.
  remosaic_debug();
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(-1, client_store.camera_number);
}

}  // namespace
}  // namespace client_test
