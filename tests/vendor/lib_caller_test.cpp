/*
 * Drives LibCaller through opening a vendor library, binding its entry points by a capability
 * word, calling the teardown entry and closing again. The tests look straight at the handle and
 * the three entry pointers, and expect them all null once the caller is closed or an init has
 * failed. A caller that already holds a library keeps it on a further init, so tests that bind
 * again in a loop clean up first. The machine name is a global that init writes, so it outlives
 * each caller and has to be preset where a test depends on it.
 */
#include "lib_caller.h"

#include <android/log.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capability.h"
#include "vendor_fixture.h"

namespace remosaic {
namespace {

using remosaic_test::kStandIn;
using remosaic_test::kStandInWithoutV2;
using remosaic_test::LogCapture;

class LibCallerTest : public remosaic_test::VendorTest {
 protected:
  // Address of `name` in the stand-in, as the loader gives it.
  static void* entry(const char* name) {
    // Opening a library that is already loaded yields the same object, so the addresses found here
    // can be compared with those the caller bound. RTLD_NODELETE keeps it mapped, so the addresses
    // stay valid after the caller closes its own handle.
    void* handle = dlopen(kStandIn, RTLD_NOW | RTLD_NODELETE);
    return handle != nullptr ? dlsym(handle, name) : nullptr;
  }

  void expectClosed() {
    EXPECT_EQ(nullptr, caller.mLibHandle);
    EXPECT_EQ(nullptr, caller.mInitializeEntry);
    EXPECT_EQ(nullptr, caller.mProcessEntry);
    EXPECT_EQ(nullptr, caller.mDeinitializeEntry);
  }
};

TEST_F(LibCallerTest, BindsTheEntriesTheCapabilityAsksFor) {
  // CAPABILITY_RUN_4PIXELPROC alone decides the processing entry: with it the older name is bound,
  // even next to CAPABILITY_ITF_V3, and without it, as for word 0, the v2 name.
  const struct {
    int capability;
    const char* process;
  } kCases[] = {
      {CAPABILITY_ITF_V3, "Run4pixelproc_v2"},
      {CAPABILITY_RUN_4PIXELPROC, "Run_4pixelproc"},
      {CAPABILITY_RUN_4PIXELPROC | CAPABILITY_ITF_V3, "Run_4pixelproc"},
      {0, "Run4pixelproc_v2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.capability);
    ASSERT_TRUE(caller.init(kStandIn, c.capability));
    EXPECT_EQ(nullptr, caller.error());
    EXPECT_NE(nullptr, caller.mLibHandle);
    EXPECT_EQ(entry("Initialize_run4pixel"), reinterpret_cast<void*>(caller.mInitializeEntry));
    EXPECT_EQ(entry(c.process), reinterpret_cast<void*>(caller.mProcessEntry));
    EXPECT_EQ(entry("DeInitialize_run4pixel"), reinterpret_cast<void*>(caller.mDeinitializeEntry));
    // Needed in every round: without it the next init would keep this binding and the next case
    // would be checked against the wrong entry.
    caller.cleanup();
    expectClosed();
  }
}

TEST_F(LibCallerTest, MachineNameFollowsTheCapabilityWord) {
  const struct {
    int capability;
    // Word 3 has both low bits set and still gives GPU, so bit 1 wins over bit 0.
    const char* name;
  } kCases[] = {{0, "CPU"}, {CAPABILITY_ITF_V3, "CPU"}, {1, "HVX"}, {2, "GPU"}, {3, "GPU"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.capability);
    // Presets a name that no case expects, so one left by the previous round cannot pass. The copy
    // takes sizeof(machineName) bytes, which the four bytes of the literal, terminator included,
    // have to cover.
    std::memcpy(machineName, "xyz", sizeof(machineName));
    ASSERT_TRUE(caller.init(kStandIn, c.capability));
    EXPECT_STREQ(c.name, machineName);
    caller.cleanup();
  }
}

TEST_F(LibCallerTest, LogsTheLibraryName) {
  LogCapture log;
  ASSERT_TRUE(caller.init(kStandIn, CAPABILITY_ITF_V3));
  ASSERT_EQ(1u, log.lines().size());
  EXPECT_EQ(ANDROID_LOG_DEBUG, log.lines()[0].priority);
  EXPECT_EQ("(RemosaicLib   ) <init:69> libname : libremosaiclib_mq2_tqpl.so", log.lines()[0].text);
}

TEST_F(LibCallerTest, MissingLibraryFailsWithTheLoaderMessage) {
  std::memcpy(machineName, "xyz", sizeof(machineName));
  EXPECT_FALSE(caller.init("libremosaiclib_absent.so", CAPABILITY_ITF_V3));
  expectClosed();
  ASSERT_NE(nullptr, caller.error());
  EXPECT_NE(std::string::npos, std::string(caller.error()).find("libremosaiclib_absent.so"))
      << caller.error();
  EXPECT_STREQ("CPU", machineName);  // written before the library is opened
}

TEST_F(LibCallerTest, MissingEntryClosesTheLibraryAndKeepsItsOwnCopyOfTheMessage) {
  // This variant has no Run4pixelproc_v2, so the library opens and the failure comes while
  // binding. The handle and any entry already found must then be dropped again.
  EXPECT_FALSE(caller.init(kStandInWithoutV2, CAPABILITY_ITF_V3));
  expectClosed();
  ASSERT_NE(nullptr, caller.error());
  const std::string message = caller.error();
  EXPECT_NE(std::string::npos, message.find("Run4pixelproc_v2")) << message;

  // Later loader calls replace the loader's own text; the caller's stays.
  EXPECT_EQ(nullptr, dlopen("libremosaiclib_other_absent.so", RTLD_NOW));
  // Reading dlerror also clears the loader's pending message, so neither the new text nor the
  // cleared state may show through the caller's error.
  EXPECT_NE(nullptr, dlerror());
  EXPECT_EQ(message, caller.error());

  // Nothing partly bound survives: the next init binds afresh. The variant has
  // the other processing entry.
  EXPECT_TRUE(caller.init(kStandInWithoutV2, CAPABILITY_RUN_4PIXELPROC));
  // A successful init also removes the message of the failed one before it.
  EXPECT_EQ(nullptr, caller.error());
  EXPECT_NE(nullptr, caller.mProcessEntry);
}

TEST_F(LibCallerTest, SecondInitKeepsTheFirstBinding) {
  ASSERT_TRUE(caller.init(kStandIn, CAPABILITY_ITF_V3));
  const LibCaller first = caller;
  LogCapture log;

  // The library named here does not exist, yet init succeeds, because a caller that holds a handle
  // returns before it looks at the name or the capability.
  EXPECT_TRUE(caller.init("libremosaiclib_absent.so", CAPABILITY_GPU | CAPABILITY_RUN_4PIXELPROC));

  // The one case here where error is set although init returned true, so a non-null error alone
  // does not mean failure.
  EXPECT_STREQ("mLibHandle already was initialized!", caller.error());
  EXPECT_EQ(first.mLibHandle, caller.mLibHandle);
  EXPECT_EQ(first.mInitializeEntry, caller.mInitializeEntry);
  EXPECT_EQ(first.mProcessEntry, caller.mProcessEntry);
  EXPECT_EQ(first.mDeinitializeEntry, caller.mDeinitializeEntry);
  // The second capability asks for the GPU, but the name stays, so the early return comes before
  // the machine name is written.
  EXPECT_STREQ("CPU", machineName);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(LibCallerTest, CrosstalkOnlyModeOpensButBindsNothing) {
  // The crosstalk-only bit overrides the v3 bit: the library is opened but no entry is looked up.
  const int capability = CAPABILITY_XTC_GAINMAP_ONLY | CAPABILITY_ITF_V3;
  ASSERT_TRUE(caller.init(kStandIn, capability));
  EXPECT_NE(nullptr, caller.mLibHandle);
  EXPECT_EQ(nullptr, caller.mInitializeEntry);
  EXPECT_EQ(nullptr, caller.mProcessEntry);
  EXPECT_EQ(nullptr, caller.mDeinitializeEntry);

  LogCapture log;
  caller.deinitCowork(capability);
  // In this mode a null teardown entry is expected, so it is passed over in silence instead of
  // being logged as an error.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(0, hooks->calls(VENDORLIB_DEINITIALIZE));

  caller.cleanup();
  expectClosed();
}

TEST_F(LibCallerTest, DeinitCoworkCallsTheTeardownEntryWithoutClosing) {
  ASSERT_TRUE(caller.init(kStandIn, CAPABILITY_ITF_V3));
  LogCapture log;
  caller.deinitCowork(CAPABILITY_ITF_V3);
  EXPECT_EQ(1, hooks->calls(VENDORLIB_DEINITIALIZE));
  EXPECT_NE(nullptr, caller.mLibHandle);
  ASSERT_EQ(1u, log.lines().size());
  EXPECT_EQ("(RemosaicLib   ) <deinitCowork:621> Calling DeInitialize_run4pixel",
            log.lines()[0].text);

  // Cleanup sets the teardown entry back to null, so the next deinitCowork logs an error and the
  // call count stays at 1.
  caller.cleanup();
  log.clear();
  caller.deinitCowork(CAPABILITY_ITF_V3);
  EXPECT_EQ(1, hooks->calls(VENDORLIB_DEINITIALIZE));
  ASSERT_EQ(1u, log.lines().size());
  EXPECT_EQ(ANDROID_LOG_ERROR, log.lines()[0].priority);
  EXPECT_EQ("(RemosaicLib   ) <deinitCowork:624> DeInitialize_run4pixel is nullptr function ",
            log.lines()[0].text);
}

TEST_F(LibCallerTest, CleanupWithoutLibraryChangesNothing) {
  caller.cleanup();
  expectClosed();
  EXPECT_FALSE(caller.init("libremosaiclib_absent.so", CAPABILITY_ITF_V3));
  const std::string message = caller.error();
  caller.cleanup();
  caller.cleanup();
  expectClosed();
  // Cleanup leaves the error text alone, so the reason of a failed init can still be read after
  // closing twice.
  EXPECT_EQ(message, caller.error());
}

}  // namespace
}  // namespace remosaic
