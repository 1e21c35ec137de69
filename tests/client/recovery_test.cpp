// The one-shot recovery after a failed request: which requests are sent, in
// which order, and what the exported call answers.
#include <string>
#include <vector>

#include "arguments_storage.h"
#include "client_test_support.h"
#include "remosaic_client.h"

namespace client_test {
namespace {

using remosaic_test::LogCapture;

class RecoveryTest : public ClientTest {};

const char kRequestError[] = "(RemosaicClient) <requestService:168> request return error : -1";
const char kNoDump[] =
    "(RemosaicClient) <remosaic_gainmap_gen_impl:284> Invalid argument! eep_buf_addr is "
    "nullptr!!\n";

TEST_F(RecoveryTest, ProcessBeforeAnyInitIsSentTwiceAndFails) {
  std::vector<uint8_t> src(64, 1);
  std::vector<uint8_t> dst(64, 2);
  LogCapture log;
  EXPECT_EQ(-1, remosaic_process(src.data(), src.size(), dst.data(), dst.size()));
  // The rebuild finds neither a geometry nor a dump and sends nothing.
  EXPECT_EQ(std::vector<uint32_t>({6, 6}), requestNumbers(log));
  EXPECT_TRUE(log.has("(RemosaicClient) <remosaic_init_impl:203> img_w = 0, img_h = 0"));
  EXPECT_TRUE(log.has(kNoDump));
  EXPECT_EQ(2, countLines(log, kRequestError));
  EXPECT_EQ(std::vector<uint8_t>(64, 2), dst);
}

// After deinit no camera is set up until an init passes its checks, and a
// refused one stores nothing: the rebuild sends no init request.
TEST_F(RecoveryTest, NoInitIsRebuiltWhileNoCameraIsSetUp) {
  remosaic_deinit();
  s_remosaic_init_param refused = initParam(128, 64);
  refused.pad_modulo = 32;
  ASSERT_EQ(-1, remosaic_init(&refused));
  ASSERT_EQ(-1, remosaic::client_store.camera_number);

  std::vector<uint8_t> src(64, 1);
  std::vector<uint8_t> dst(64, 2);
  LogCapture log;
  EXPECT_EQ(-1, remosaic_process(src.data(), src.size(), dst.data(), dst.size()));
  EXPECT_EQ(std::vector<uint32_t>({6, 6}), requestNumbers(log));
  EXPECT_TRUE(log.has("(RemosaicClient) <remosaic_init_impl:203> img_w = 0, img_h = 0"));
  EXPECT_TRUE(log.has(kNoDump));

  // Even a geometry in the store is not sent without a camera.
  remosaic::client_store.iWidth = remosaic::client_store.iHeight = 64;
  log.clear();
  EXPECT_EQ(-1, remosaic_init_impl());
  EXPECT_TRUE(log.has(
      "(RemosaicClient) <remosaic_init_impl:238> no camera is set up, remosaic_init must be "
      "called first"));
  EXPECT_TRUE(requestNumbers(log).empty());
}

// An init refused by its own checks never reaches the server through a
// recovery: from load the frame finds no cycle to rebuild.
TEST_F(RecoveryTest, RefusedInitFromLoadIsNotRebuilt) {
  s_remosaic_init_param refused = initParam(64, 64);
  refused.pad_modulo = 32;
  ASSERT_EQ(-1, remosaic_init(&refused));

  std::vector<uint8_t> src(64 * 128, 1);
  std::vector<uint8_t> dst(64 * 128, 2);
  LogCapture log;
  EXPECT_EQ(-1, remosaic_process(src.data(), src.size(), dst.data(), dst.size()));
  EXPECT_EQ(std::vector<uint32_t>({6, 6}), requestNumbers(log));
  EXPECT_TRUE(log.has("(RemosaicClient) <remosaic_init_impl:203> img_w = 0, img_h = 0"));
  EXPECT_EQ(std::vector<uint8_t>(64 * 128, 2), dst);

  // A valid init afterwards starts its cycle.
  const s_remosaic_init_param valid = initParam(64, 64);
  EXPECT_EQ(0, remosaic_init(&valid));
  EXPECT_EQ(64, remosaic::Singleton<remosaic::ArgumentsStorage>::mInst->pad_modulo);
}

// After a cycle that the vendor library tore down, a refused init leaves the
// store with that cycle: the recovery of the next frame rebuilds it for the
// host's buffers, and nothing is written past the destination.
TEST_F(RecoveryTest, RefusedInitAfterATornDownCycleIsNotRebuilt) {
  const FrameFormat format = {64, 64, BAYER_RGGB, UNPACK, 64};
  // The frames lie at the start of larger vectors; the rest are guard bytes.
  const FrameFormat larger = {128, 128, BAYER_RGGB, UNPACK, 64};
  std::vector<uint8_t> src = makeFourCellFrame(format);
  src.resize(larger.size(), 0x77);
  std::vector<uint8_t> dst(larger.size(), 0xee);

  startCycle(initParam(64, 64));
  throwAtEveryAttemptOfTheNextFrame();
  ASSERT_EQ(-1, remosaic_process(src.data(), format.size(), dst.data(), format.size()));
  ASSERT_FALSE(remosaic::Singleton<remosaic::ArgumentsStorage>::mInst->status[remosaic::INIT_DONE]);

  s_remosaic_init_param refused = initParam(128, 128);
  refused.pad_modulo = 32;
  ASSERT_EQ(-1, remosaic_init(&refused));

  LogCapture log;
  EXPECT_EQ(0, remosaic_process(src.data(), format.size(), dst.data(), format.size()));
  EXPECT_EQ(std::vector<uint32_t>({6, 1, 2, 6}), requestNumbers(log));
  const remosaic::ArgumentsStorage* storage =
      remosaic::Singleton<remosaic::ArgumentsStorage>::mInst;
  EXPECT_EQ(64u, storage->iWidth);
  EXPECT_EQ(64u, storage->iHeight);
  EXPECT_EQ(64, storage->pad_modulo);
  std::vector<uint8_t> frame(dst.begin(), dst.begin() + static_cast<long>(format.size()));
  EXPECT_EQ("", checkBayerFrame(format, frame));
  EXPECT_EQ(std::vector<uint8_t>(larger.size() - format.size(), 0xee),
            std::vector<uint8_t>(dst.begin() + static_cast<long>(format.size()), dst.end()));
}

// A gain map after a refused init: init once more, then the same record.
TEST_F(RecoveryTest, FailedGainMapIsRetriedAfterAnotherInit) {
  const s_remosaic_init_param unsupported = initParam(4000, 3000);
  ASSERT_EQ(-1, remosaic_init(&unsupported));
  const std::vector<uint8_t> eeprom = makeEeprom(9490);
  LogCapture log;
  EXPECT_EQ(-1, remosaic_gainmap_gen(eeprom.data(), eeprom.size()));
  EXPECT_EQ(std::vector<uint32_t>({2, 1, 2}), requestNumbers(log));
  EXPECT_EQ(3, countLines(log, kRequestError));
}

// A parameter set without gain map: init and gain map are rebuilt (here the
// init succeeds, the gain map finds no dump), and the call answers 0.
TEST_F(RecoveryTest, ParameterSetRebuildsInitAndGainMap) {
  const s_remosaic_init_param param = initParam(128, 64);
  ASSERT_EQ(0, remosaic_init(&param));
  s_remosaic_wb_gain wb = {1024, 1024, 1024, 1024};
  LogCapture log;
  EXPECT_EQ(0, remosaic_process_param_set(&wb));
  EXPECT_EQ(std::vector<uint32_t>({4, 1, 4}), requestNumbers(log));
  EXPECT_TRUE(log.has(kNoDump));
  EXPECT_EQ(2, countLines(log, kRequestError));
  EXPECT_EQ(-1, remosaic_process_param_set_impl());
}

// With a dump in the store, the parameter set's recovery makes the gain map
// and the second attempt succeeds.
TEST_F(RecoveryTest, ParameterSetSucceedsOnceTheGainMapIsRebuilt) {
  const s_remosaic_init_param param = initParam(128, 64);
  ASSERT_EQ(0, remosaic_init(&param));
  const std::vector<uint8_t> eeprom = makeEeprom(9490);
  ASSERT_EQ(0, remosaic_gainmap_gen(eeprom.data(), eeprom.size()));
  // A new server starts an empty cycle; the store still holds init and dump.
  remosaic::RemosaicWrapperService* service =
      remosaic::Singleton<remosaic::RemosaicWrapperService>::mInst;
  ASSERT_NE(nullptr, service);
  service->cleanup();

  remosaic::client_store.wb_gain = s_remosaic_wb_gain{1100, 1024, 1024, 1500};
  LogCapture log;
  EXPECT_EQ(1, remosaic_process_param_set_impl());
  EXPECT_EQ(std::vector<uint32_t>({4, 1, 2, 4}), requestNumbers(log));
  EXPECT_EQ(1, countLines(log, kRequestError));
  EXPECT_EQ(1100, remosaic::Singleton<remosaic::ArgumentsStorage>::mInst->wb_rgain);
}

}  // namespace
}  // namespace client_test
