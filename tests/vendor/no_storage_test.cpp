// Without an argument storage (its allocation refused) the configuration fails
// and the vendor calls do nothing, instead of dereferencing a null storage.
#include <gtest/gtest.h>

#include <string>

#include "arguments_storage.h"
#include "capability.h"
#include "lib_caller.h"
#include "lib_configurator.h"
#include "singleton.h"
#include "storage_refusal.h"
#include "test_support.h"
#include "vendorlib_test.h"

namespace remosaic {
namespace {

using remosaic_test::LogCapture;

// Runs each test with no argument storage and with every attempt to allocate one refused.
class NoStorageTest : public remosaic_test::RemosaicTest {
 protected:
  void SetUp() override {
    RemosaicTest::SetUp();
    // A storage that already exists needs no allocation, so it has to go before the refusal can
    // have an effect.
    Singleton<ArgumentsStorage>::destroyInstance();
    remosaic_test::failStorageAllocations(remosaic_test::kRefuseEveryStorage);
  }
  void TearDown() override {
    // Ends the refusal first, so that the base teardown and later tests can get a storage again.
    remosaic_test::failStorageAllocations(0);
    RemosaicTest::TearDown();
  }
};

TEST_F(NoStorageTest, ConfigurationFails) {
  LogCapture log;
  EXPECT_FALSE(configure_lib0());
  EXPECT_EQ(nullptr, Singleton<ArgumentsStorage>::mInst);
  // The opening line appears although the configuration fails, so it is logged before the storage
  // is needed.
  EXPECT_EQ(std::vector<std::string>{"(RemosaicLib   ) <configure_zr8mq2:26> zr8mq2 cpu "
                                     "unpacked configure()"},
            log.texts());
}

TEST_F(NoStorageTest, VendorCallsDoNothing) {
  const remosaic_test::VendorlibHooks* hooks = remosaic_test::vendorlibHooks();
  ASSERT_NE(nullptr, hooks);
  hooks->reset();
  LibCaller caller{};
  // Opening and binding work without a storage; only the two calls that fill records from it need
  // one.
  ASSERT_TRUE(caller.init("libremosaiclib_mq2_tqpl.so", CAPABILITY_ITF_V3));

  testing::internal::CaptureStdout();
  caller.runGainmapGen(CAPABILITY_ITF_V3);
  caller.runRemosaic(CAPABILITY_ITF_V3);
  // Not even the debug line with the file name is printed, so the gain-map call gives up before it
  // prepares its record.
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(0, hooks->calls(VENDORLIB_INITIALIZE));
  EXPECT_EQ(0, hooks->calls(VENDORLIB_RUN4PIXELPROC_V2));
  caller.cleanup();
}

}  // namespace
}  // namespace remosaic
