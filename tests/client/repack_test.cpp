// The 3996x3000 frame: rows of 4000 samples repacked to 3996 for the vendor
// library and back.
#include <cstring>
#include <vector>

#include "arguments_storage.h"
#include "client_test_support.h"
#include "remosaic_client.h"
#include "vendor_records.h"

namespace client_test {
namespace {

using remosaic::ArgumentsStorage;
using remosaic::Singleton;
using remosaic_test::LogCapture;

constexpr size_t kCallerSize = 24000000;  // 3000 rows of 8000 bytes
constexpr size_t kPacked = 23976000;      // 3000 rows of 7992 bytes

class RepackTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    // The sensor refuses 3996x3000, but the storage keeps the geometry of the
    // refused init, which is what selects the repacking.
    const s_remosaic_init_param param = initParam(3996, 3000);
    ASSERT_EQ(-1, remosaic_init(&param));
    ASSERT_EQ(3996u, Singleton<ArgumentsStorage>::mInst->iWidth);
    mSrc.resize(kCallerSize);
    for (size_t i = 0; i < mSrc.size(); ++i) mSrc[i] = static_cast<uint8_t>(i * 7 + i / 8000);
    mDst.assign(kCallerSize, 0xa5);
  }

  std::vector<uint8_t> mSrc;
  std::vector<uint8_t> mDst;
};

TEST_F(RepackTest, CallerBuffersMustHoldEveryRow) {
  LogCapture log;
  EXPECT_EQ(-1, remosaic_process(mSrc.data(), kPacked, mDst.data(), kCallerSize));
  EXPECT_TRUE(log.has(
      "(RemosaicClient) <remosaic_process_impl:560> Invalid buffer size, src = 23976000, dst = "
      "24000000"));
  EXPECT_TRUE(requestNumbers(log).empty());

  // The least size ends with the last packed row.
  log.clear();
  EXPECT_EQ(-1, remosaic_process(mSrc.data(), kCallerSize, mDst.data(), 23999995));
  EXPECT_TRUE(requestNumbers(log).empty());
}

TEST_F(RepackTest, FailedFrameLeavesTheDestinationAlone) {
  LogCapture log;
  EXPECT_EQ(-1, remosaic_process(mSrc.data(), 23999996, mDst.data(), 23999996));
  // The init is re-sent (and refused again); no dump is held.
  EXPECT_EQ(std::vector<uint32_t>({6, 1, 6}), requestNumbers(log));
  EXPECT_EQ(std::vector<uint8_t>(kCallerSize, 0xa5), mDst);
}

TEST_F(RepackTest, TemporaryFramesThatCannotBeAllocatedSendNothing) {
  failNothrowAllocationsOf(kPacked);
  LogCapture log;
  EXPECT_EQ(-1, remosaic_process(mSrc.data(), kCallerSize, mDst.data(), kCallerSize));
  stopFailing();
  EXPECT_TRUE(log.has(
      "(RemosaicClient) <remosaic_process_impl:568> failed to allocate the repacking buffers "
      "(23976000 bytes each)"));
  EXPECT_TRUE(requestNumbers(log).empty());
  EXPECT_EQ(std::vector<uint8_t>(kCallerSize, 0xa5), mDst);
}

// What the processing entry was handed, and a destination it fills from the
// source so that the copy back can be checked.
const void* gSeenSource;
const void* gSeenDestination;
int fakeProcess(remosaic::Run4pixelProcParam* param, void*, remosaic::Run4pixelProcOutput* output) {
  gSeenSource = param->src_v3;
  gSeenDestination = output->dst_v3;
  const uint8_t* in = static_cast<const uint8_t*>(param->src_v3);
  uint8_t* out = static_cast<uint8_t*>(output->dst_v3);
  for (size_t i = 0; i < kPacked; ++i) out[i] = static_cast<uint8_t>(in[i] ^ 0x5a);
  return 0;
}

// The sensor cannot serve this size, so the cycle is set up by hand: a ready
// state and a processing entry of the test's own.
TEST_F(RepackTest, RepackedFrameComesBackIntoTheUsedSamples) {
  ArgumentsStorage* storage = Singleton<ArgumentsStorage>::mInst;
  storage->status[remosaic::INIT_DONE] = true;
  storage->status[remosaic::GAINMAP_GEN_DONE] = true;
  remosaic::RemosaicWrapperService* service = Singleton<remosaic::RemosaicWrapperService>::mInst;
  ASSERT_NE(nullptr, service);
  service->mLibCaller.mProcessEntry = fakeProcess;

  LogCapture log;
  ASSERT_EQ(0, remosaic_process(mSrc.data(), kCallerSize, mDst.data(), kCallerSize));
  EXPECT_EQ(std::vector<uint32_t>({6}), requestNumbers(log));
  EXPECT_NE(static_cast<const void*>(mSrc.data()), gSeenSource);
  EXPECT_NE(static_cast<const void*>(mDst.data()), gSeenDestination);
  EXPECT_EQ(kPacked, storage->src.numBytes);
  EXPECT_EQ(kPacked, storage->dst.numBytes);

  for (size_t row = 0; row < 3000; ++row) {
    const uint8_t* in = mSrc.data() + row * 8000;
    const uint8_t* out = mDst.data() + row * 8000;
    for (size_t i = 0; i < 8000; ++i) {
      const bool used = i >= 4 && i < 7996;
      const uint8_t expected = used ? static_cast<uint8_t>(in[i] ^ 0x5a) : 0xa5;
      if (out[i] != expected) {
        FAIL() << "row " << row << " byte " << i << " is " << int(out[i]) << ", expected "
               << int(expected);
      }
    }
  }
}

}  // namespace
}  // namespace client_test
