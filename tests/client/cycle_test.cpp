// Whole init-to-deinit cycles through the C functions against the stand-in
// vendor library, and what remosaic_init answers for the server's refusals.
#include <string>
#include <vector>

#include "arguments_storage.h"
#include "client_test_support.h"
#include "remosaic_client.h"
#include "server_memory.h"
#include "vendorlib_test.h"

namespace client_test {
namespace {

using remosaic::ArgumentsStorage;
using remosaic::client_store;
using remosaic::ServiceProxy;
using remosaic::Singleton;
using remosaic_test::LogCapture;

class CycleTest : public ClientTest {};

// One frame through a fresh cycle; the output must be the Bayer mosaic of the
// caller's order, which also proves the order reached the vendor library as
// the right pixel-order code.
TEST_F(CycleTest, WholeCycleRemosaicsTheFrame) {
  struct Case {
    e_remosaic_bayer_order order;
    e_remosaic_pack_type input;
    e_remosaic_pack_type output;
    int padModulo;
  };
  const std::vector<Case> cases = {
      {BAYER_BGGR, UNPACK, UNPACK, 16},
      {BAYER_GBRG, MIPI_PACK, MIPI_PACK, 64},
      {BAYER_GRBG, UNPACK, MIPI_PACK, 80},
      {BAYER_RGGB, MIPI_PACK, UNPACK, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.order));
    const FrameFormat in = {128, 64, c.order, c.input, c.padModulo};
    const FrameFormat out = {128, 64, c.order, c.output, c.padModulo};
    std::vector<uint8_t> src = makeFourCellFrame(in);
    std::vector<uint8_t> dst(out.size(), 0);

    LogCapture log;
    startCycle(initParam(128, 64, c.order, c.input, c.output, c.padModulo));
    for (int frame = 0; frame < 2; ++frame) {
      std::fill(dst.begin(), dst.end(), 0);
      s_remosaic_wb_gain wb = {1100, 1024, 1024, 1500};
      ASSERT_EQ(0, remosaic_process_param_set(&wb));
      s_remosaic_ad_gain ad = {2.0f, 2.0f, 1.0f};
      ASSERT_EQ(0, remosaic_process_gain_set(&ad));
      ASSERT_EQ(0, remosaic_process(src.data(), src.size(), dst.data(), dst.size()));
      EXPECT_EQ("", checkBayerFrame(out, dst));
    }
    remosaic_deinit();
    EXPECT_EQ(std::vector<uint32_t>({1, 2, 4, 5, 4, 5, 6, 4, 5, 6, 8}), requestNumbers(log));
    EXPECT_FALSE(log.has("(RemosaicClient) <requestService:168> request return error : -1"));

    // Nothing of the cycle is left.
    EXPECT_EQ(-1, client_store.camera_number);
    EXPECT_EQ(nullptr, client_store.eep_copy);
    EXPECT_EQ(nullptr, Singleton<ServiceProxy>::mInst);
    EXPECT_EQ(nullptr, Singleton<remosaic::RemosaicWrapperService>::mInst);
    EXPECT_EQ(nullptr, Singleton<ArgumentsStorage>::mInst);
  }
}

TEST_F(CycleTest, FirstCallCanBeDeinit) {
  LogCapture log;
  remosaic_deinit();
  EXPECT_EQ(std::vector<uint32_t>({8}), requestNumbers(log));
  EXPECT_TRUE(log.has("(RemosaicServer) <receive:176> REQUEST num : 8 X, ret : RET_OK"));
  EXPECT_FALSE(log.has("(RemosaicProxy ) <cleanup:73> service is already nullptr!"));
  EXPECT_EQ(nullptr, Singleton<ServiceProxy>::mInst);
  EXPECT_EQ(nullptr, Singleton<remosaic::RemosaicWrapperService>::mInst);
  EXPECT_EQ(-1, client_store.camera_number);
}

TEST_F(CycleTest, InitFailsWhenTheServerRefusesIt) {
  // Neither dimension is a multiple of 32 nor a size the sensor knows.
  const s_remosaic_init_param param = initParam(4000, 3000);
  LogCapture log;
  EXPECT_EQ(-1, remosaic_init(&param));
  EXPECT_EQ(std::vector<uint32_t>({1}), requestNumbers(log));
  EXPECT_TRUE(log.has("(RemosaicClient) <requestService:168> request return error : -1"));
  EXPECT_TRUE(hasLineStartingWith(log, "(RemosaicClient) <operator():35> remosaic_init : "));
  EXPECT_FALSE(hasLineStartingWith(log, "(RemosaicClient) <remosaic_init:812>"));
  // The init request is not sent again.
  EXPECT_EQ(0, client_store.camera_number);
}

TEST_F(CycleTest, SecondInitMustKeepTheCycleGeometry) {
  const s_remosaic_init_param first = initParam(128, 64);
  ASSERT_EQ(0, remosaic_init(&first));

  // The same arguments again: the server warns, the cycle is the one asked for.
  EXPECT_EQ(0, remosaic_init(&first));

  struct Case {
    const char* name;
    s_remosaic_init_param param;
  };
  s_remosaic_init_param otherPedestal = first;
  otherPedestal.pedestal = 0;
  const std::vector<Case> cases = {
      {"size", initParam(64, 64)},
      {"order", initParam(128, 64, BAYER_BGGR)},
      {"input pack", initParam(128, 64, BAYER_RGGB, MIPI_PACK)},
      {"output pack", initParam(128, 64, BAYER_RGGB, UNPACK, MIPI_PACK)},
      {"pad modulo", initParam(128, 64, BAYER_RGGB, UNPACK, UNPACK, 16)},
      {"pedestal", otherPedestal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_EQ(-1, remosaic_init(&c.param));
    EXPECT_TRUE(log.has("(RemosaicServer) <doInit:256> duplicated calling"));
    EXPECT_TRUE(log.has(
        "(RemosaicClient) <remosaic_init:812> the cycle keeps the geometry and format of an "
        "earlier remosaic_init, remosaic_deinit must be called first"));
    const ArgumentsStorage* storage = Singleton<ArgumentsStorage>::mInst;
    ASSERT_NE(nullptr, storage);
    EXPECT_EQ(128u, storage->iWidth);
    EXPECT_EQ(64u, storage->iHeight);
  }

  // A new cycle takes the new geometry.
  remosaic_deinit();
  const s_remosaic_init_param second = initParam(64, 64);
  EXPECT_EQ(0, remosaic_init(&second));
  EXPECT_EQ(64u, Singleton<ArgumentsStorage>::mInst->iWidth);
}

// A refused remosaic_init while a cycle runs leaves the store with the
// cycle's geometry, so the recovery after a failed frame rebuilds the cycle
// the host's buffers were made for.
TEST_F(CycleTest, RefusedInitDuringACycleKeepsTheStoreForRecovery) {
  const FrameFormat format = {128, 64, BAYER_RGGB, UNPACK, 64};
  std::vector<uint8_t> src = makeFourCellFrame(format);
  std::vector<uint8_t> dst(format.size(), 0);
  s_remosaic_init_param badPad = initParam(256, 128);
  badPad.pad_modulo = 32;
  const s_remosaic_init_param refused[] = {initParam(256, 128), badPad};
  for (const s_remosaic_init_param& param : refused) {
    SCOPED_TRACE(param.pad_modulo);
    startCycle(initParam(128, 64));
    EXPECT_EQ(-1, remosaic_init(&param));
    EXPECT_EQ(128, client_store.iWidth);
    EXPECT_EQ(64, client_store.imgHeight);
    EXPECT_EQ(64, client_store.pad_modulo);

    remosaic_test::vendorlibHooks()->throw_next(1, "vendor failure");
    LogCapture log;
    EXPECT_EQ(0, remosaic_process(src.data(), src.size(), dst.data(), dst.size()));
    EXPECT_EQ(std::vector<uint32_t>({6, 1, 2, 6}), requestNumbers(log));
    EXPECT_EQ(128u, Singleton<ArgumentsStorage>::mInst->iWidth);
    EXPECT_EQ("", checkBayerFrame(format, dst));
    remosaic_deinit();
  }
}

// A frame that the vendor library fails with RemosaicException ends the cycle
// at the server; the client rebuilds it from its store and sends the frame
// again, which then succeeds.
TEST_F(CycleTest, ProcessingExceptionIsRecoveredWithInitAndGainMap) {
  const FrameFormat format = {128, 64, BAYER_RGGB, UNPACK, 64};
  startCycle(initParam(128, 64));
  std::vector<uint8_t> src = makeFourCellFrame(format);
  std::vector<uint8_t> dst(format.size(), 0);
  remosaic_test::vendorlibHooks()->throw_next(-7, "vendor failure");

  LogCapture log;
  EXPECT_EQ(0, remosaic_process(src.data(), src.size(), dst.data(), dst.size()));
  EXPECT_EQ(std::vector<uint32_t>({6, 1, 2, 6}), requestNumbers(log));
  EXPECT_EQ(1, countLines(log, "(RemosaicClient) <requestService:168> request return error : -1"));
  EXPECT_EQ("", checkBayerFrame(format, dst));
}

// Inside the recovery the gain-map request recovers on its own: here the
// crosstalk gain map of the rebuilt cycle cannot be allocated the first time.
TEST_F(CycleTest, GainMapRecoveryRunsInsideTheProcessRecovery) {
  const FrameFormat format = {128, 64, BAYER_RGGB, UNPACK, 64};
  startCycle(initParam(128, 64));
  std::vector<uint8_t> src = makeFourCellFrame(format);
  std::vector<uint8_t> dst(format.size(), 0);
  remosaic_test::vendorlibHooks()->throw_next(3, "vendor failure");

  // 2040 x 1536 samples: the crosstalk gain map of the 8160x6144 sensor.
  static int failures;
  failures = 1;
  static const remosaic::ServerAllocator failingOnce = {[](uint64_t numBytes) -> uint8_t* {
                                                          if (numBytes == 6266880 && failures > 0) {
                                                            --failures;
                                                            return nullptr;
                                                          }
                                                          return new (std::nothrow)
                                                              uint8_t[numBytes];
                                                        },
                                                        [](uint8_t* bytes) { delete[] bytes; }};
  remosaic::setServerAllocator(&failingOnce);

  LogCapture log;
  EXPECT_EQ(0, remosaic_process(src.data(), src.size(), dst.data(), dst.size()));
  EXPECT_EQ(std::vector<uint32_t>({6, 1, 2, 1, 2, 6}), requestNumbers(log));
  EXPECT_TRUE(log.has("(RemosaicServer) <doGainmapGen:329> failed to alloc gainamp heap!"));
  EXPECT_EQ(2, countLines(log, "(RemosaicClient) <requestService:168> request return error : -1"));
  EXPECT_EQ("", checkBayerFrame(format, dst));
  // The gain maps were released by the same allocator; go back to the heap at
  // the end of the cycle only.
  remosaic_deinit();
  remosaic::setServerAllocator(nullptr);
}

}  // namespace
}  // namespace client_test
