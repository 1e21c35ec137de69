// Nothing leaves the library as an exception, and a heap that runs out fails
// the call instead of sending a request without its memory.
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "arguments_storage.h"
#include "client_test_support.h"
#include "remosaic_client.h"
#include "remosaic_exception.h"
#include "vendor_records.h"

namespace client_test {
namespace {

using remosaic::ArgumentsStorage;
using remosaic::Singleton;
using remosaic_test::LogCapture;

// Makes the vendor entries throw or chosen allocations fail, then checks that the C functions
// answer -1 and log the cause. Faults come in by two routes: function pointers replaced in the
// live service, and helper switches for the next allocation or for nothrow allocations of one
// size. A switch is set shortly before the call under test and cleared with stopFailing() before a
// call that has to succeed. The captured log and its request numbers show how far a call got.
class BoundaryTest : public ClientTest {};

int throwBadAlloc(remosaic::Run4pixelProcParam*, void*, remosaic::Run4pixelProcOutput*) {
  throw std::bad_alloc();
}
int throwFromInitialize(remosaic::Run4pixelInitInput*, void*, remosaic::Run4pixelInitInOut*) {
  // Only around the processing request does the server catch this type.
  throw RemosaicException("calibration rejected", 9);
}

TEST_F(BoundaryTest, ExceptionsOfTheVendorLibraryEndAtTheCFunction) {
  const FrameFormat format = {128, 64, BAYER_RGGB, UNPACK, 64};
  startCycle(initParam(128, 64));
  // The pointer is good for this cycle only: remosaic_deinit() ends with mInst null, so the second
  // cycle has to fetch the service again before it can replace an entry.
  remosaic::RemosaicWrapperService* service = Singleton<remosaic::RemosaicWrapperService>::mInst;
  ASSERT_NE(nullptr, service);
  std::vector<uint8_t> src = makeFourCellFrame(format);
  std::vector<uint8_t> dst(format.size(), 0);

  service->mLibCaller.mProcessEntry = throwBadAlloc;
  LogCapture log;
  EXPECT_EQ(-1, remosaic_process(src.data(), src.size(), dst.data(), dst.size()));
  EXPECT_TRUE(
      log.has("(RemosaicClient) <remosaic_process:1020> unexpected exception: "
              "std::bad_alloc"));
  EXPECT_TRUE(hasLineStartingWith(log, "(RemosaicClient) <operator():35> remosaic_process : "));
  log.clear();
  // Called directly, the inner function catches the exception itself and the line carries its own
  // name, where the call above was reported by remosaic_process.
  EXPECT_EQ(-1, remosaic_process_impl(src.data(), src.size(), dst.data(), dst.size()));
  EXPECT_TRUE(
      log.has("(RemosaicClient) <remosaic_process_impl:640> unexpected exception: "
              "std::bad_alloc"));

  // A new cycle whose gain-map generation throws.
  remosaic_deinit();
  const s_remosaic_init_param param = initParam(128, 64);
  // Only init runs here, since the throwing entry has to be in place between init and the gain-map
  // call, which startCycle() would already have made.
  ASSERT_EQ(0, remosaic_init(&param));
  service = Singleton<remosaic::RemosaicWrapperService>::mInst;
  service->mLibCaller.mInitializeEntry = throwFromInitialize;
  const std::vector<uint8_t> eeprom = makeEeprom(9490);
  log.clear();
  EXPECT_EQ(-1, remosaic_gainmap_gen(eeprom.data(), eeprom.size()));
  EXPECT_TRUE(
      log.has("(RemosaicClient) <remosaic_gainmap_gen:1160> unexpected exception: "
              "calibration rejected"));
  log.clear();
  // Takes no arguments: it works on the dump that the failed call above left in the client store.
  EXPECT_EQ(-1, remosaic_gainmap_gen_impl());
  EXPECT_TRUE(
      log.has("(RemosaicClient) <remosaic_gainmap_gen_impl:400> unexpected exception: "
              "calibration rejected"));

  // The library stays usable.
  remosaic_deinit();
  EXPECT_EQ(nullptr, Singleton<remosaic::RemosaicWrapperService>::mInst);
  // The replaced entries went away with the old service, so this cycle runs with the regular ones
  // again.
  startCycle(initParam(128, 64));
  EXPECT_EQ(0, remosaic_process(src.data(), src.size(), dst.data(), dst.size()));
  EXPECT_EQ("", checkBayerFrame(format, dst));
}

// A throwing allocation that fails somewhere inside each call (the first
// allocation of each is in a log line, with a server already in place).
TEST_F(BoundaryTest, FailedAllocationsInsideACallAnswerMinusOne) {
  const s_remosaic_init_param param = initParam(128, 64);
  ASSERT_EQ(0, remosaic_init(&param));
  s_remosaic_wb_gain wb = {1024, 1024, 1024, 1024};
  s_remosaic_ad_gain ad = {1.0f, 1.0f, 1.0f};
  struct Case {
    const char* line;
    std::function<int()> call;
  };
  // Built before a failure is armed, because the vector and the function objects may allocate
  // themselves.
  const std::vector<Case> cases = {
      {"(RemosaicClient) <remosaic_init:850> unexpected exception: std::bad_alloc",
       [&] { return remosaic_init(&param); }},
      {"(RemosaicClient) <remosaic_process_param_set:930> unexpected exception: std::bad_alloc",
       [&] { return remosaic_process_param_set(&wb); }},
      {"(RemosaicClient) <remosaic_process_gain_set:990> unexpected exception: std::bad_alloc",
       [&] { return remosaic_process_gain_set(&ad); }},
      {"(RemosaicClient) <remosaic_init_impl:250> unexpected exception: std::bad_alloc",
       [] { return remosaic_init_impl(); }},
      {"(RemosaicClient) <remosaic_process_param_set_impl:440> unexpected exception: "
       "std::bad_alloc",
       [] { return remosaic_process_param_set_impl(); }},
      {"(RemosaicClient) <remosaic_process_gain_set_impl:480> unexpected exception: "
       "std::bad_alloc",
       [] { return remosaic_process_gain_set_impl(); }},
      {"(RemosaicClient) <remosaic_deinit:1060> unexpected exception: std::bad_alloc",
       [] {
         // The lambda supplies the -1 itself, so for the two deinit cases only the log line shows
         // that the failure happened and was caught.
         remosaic_deinit();
         return -1;
       }},
      {"(RemosaicClient) <remosaic_deinit_impl:680> unexpected exception: std::bad_alloc",
       [] {
         remosaic_deinit_impl();
         return -1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    remosaic::client_store.camera_number = 0;
    remosaic::client_store.iWidth = 128;
    remosaic::client_store.iHeight = 64;
    LogCapture log;
    // Armed last, since the trace text and the log capture may allocate and would use up the
    // failure meant for the call.
    failNextAllocation();
    EXPECT_EQ(-1, c.call());
    stopFailing();
    EXPECT_TRUE(log.has(c.line));
  }
}

TEST_F(BoundaryTest, StorageThatCannotBeCreatedFailsTheFrame) {
  // The storage must not exist yet, otherwise the call would not try to allocate it and the
  // failure could not show.
  ASSERT_EQ(nullptr, Singleton<ArgumentsStorage>::mInst);
  std::vector<uint8_t> src(64, 1);
  std::vector<uint8_t> dst(64, 2);
  failNothrowAllocationsOf(sizeof(ArgumentsStorage));
  LogCapture log;
  EXPECT_EQ(-1, remosaic_process(src.data(), src.size(), dst.data(), dst.size()));
  stopFailing();
  EXPECT_TRUE(
      log.has("(RemosaicClient) <remosaic_process_impl:563> arguments storage is not available"));
  EXPECT_TRUE(requestNumbers(log).empty());
}

TEST_F(BoundaryTest, ProxyOrServiceThatCannotBeCreatedFailsTheRequest) {
  const s_remosaic_init_param param = initParam(128, 64);
  failNothrowAllocationsOf(sizeof(remosaic::ServiceProxy));
  LogCapture log;
  EXPECT_EQ(-1, remosaic_init(&param));
  EXPECT_TRUE(log.has("(RemosaicClient) <requestService:156> Failde to get service instance\n"));
  log.clear();
  // Deinit looks for the proxy twice, once to send its request and once to clean up the service,
  // so two lines report it.
  remosaic_deinit();
  EXPECT_TRUE(log.has("(RemosaicClient) <requestService:156> Failde to get service instance\n"));
  EXPECT_TRUE(log.has("(RemosaicClient) <cleanupService:181> Failde to get service instance\n"));
  EXPECT_TRUE(requestNumbers(log).empty());

  // Arming a second size replaces the first: the proxy can now be created and the failure moves on
  // to the service, which is why requestService is expected to log a different message.
  failNothrowAllocationsOf(sizeof(remosaic::RemosaicWrapperService));
  log.clear();
  EXPECT_EQ(-1, remosaic_init(&param));
  stopFailing();
  EXPECT_TRUE(log.has("(RemosaicClient) <requestService:162> check return error : -1"));
  EXPECT_TRUE(requestNumbers(log).empty());
  // Both are tried again at the next request.
  EXPECT_EQ(0, remosaic_init(&param));
}

TEST_F(BoundaryTest, DumpCopyThatCannotBeAllocatedIsAMissingDump) {
  const s_remosaic_init_param param = initParam(128, 64);
  ASSERT_EQ(0, remosaic_init(&param));
  const std::vector<uint8_t> eeprom = makeEeprom(9490);
  // 9490 is the size of the dump, so the failure is aimed at its copy. The inner function then
  // finds a null copy in the store, which is what its message reports.
  failNothrowAllocationsOf(9490);
  LogCapture log;
  EXPECT_EQ(-1, remosaic_gainmap_gen(eeprom.data(), eeprom.size()));
  stopFailing();
  EXPECT_TRUE(
      log.has("(RemosaicClient) <remosaic_gainmap_gen_impl:284> Invalid argument! eep_buf_addr is "
              "nullptr!!\n"));
  EXPECT_EQ(nullptr, remosaic::client_store.eep_copy);
  EXPECT_TRUE(requestNumbers(log).empty());
  EXPECT_EQ(0, remosaic_gainmap_gen(eeprom.data(), eeprom.size()));
}

// A copy that was never sent is replaced by a larger dump only once the new
// copy exists: when it cannot be allocated, the call fails and the copy is
// kept for a later recovery.
TEST_F(BoundaryTest, LargerDumpThatCannotBeCopiedKeepsTheUnsentCopy) {
  remosaic_deinit();
  const std::vector<uint8_t> kept = makeEeprom(8006);
  // No camera set up: the dump is kept but not sent.
  ASSERT_EQ(-1, remosaic_gainmap_gen(kept.data(), kept.size()));
  // Kept to show later that the store still holds the same block, not an equal copy made in its
  // place.
  uint8_t* const copy = remosaic::client_store.eep_copy;
  ASSERT_NE(nullptr, copy);

  std::vector<uint8_t> larger = makeEeprom(9490);
  // Flips every bit of the first byte, so that two dumps that begin alike still differ and an
  // overwritten copy would show at the end.
  larger[0] ^= 0xff;
  failNothrowAllocationsOf(9490);
  LogCapture log;
  EXPECT_EQ(-1, remosaic_gainmap_gen(larger.data(), larger.size()));
  stopFailing();
  EXPECT_TRUE(log.has(
      "(RemosaicClient) <remosaic_gainmap_gen:1137> failed to allocate a copy of 9490 bytes, the "
      "copy of 8006 bytes is kept"));
  EXPECT_TRUE(requestNumbers(log).empty());
  EXPECT_EQ(copy, remosaic::client_store.eep_copy);
  EXPECT_EQ(8006u, remosaic::client_store.eep_size);
  EXPECT_EQ(kept, std::vector<uint8_t>(copy, copy + kept.size()));
}

}  // namespace
}  // namespace client_test
