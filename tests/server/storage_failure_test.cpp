// The argument storage cannot be allocated: every request fails with a
// message, and nothing dereferences the missing storage.
#include <gtest/gtest.h>

#include <string>

#include "arguments_storage.h"
#include "remosaic_server.h"
#include "server_fixture.h"
#include "singleton.h"
#include "storage_refusal.h"

namespace remosaic_test {
namespace {

using remosaic::ArgumentsStorage;
using remosaic::Singleton;

// Runs the server with storage allocation refused from its construction on. Tests lift the refusal
// themselves when they need storage to return.
class StorageFailureTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // The base fixture has already made a server with working storage. It is dropped first, and
    // the log cleared, so that the log holds just what construction under refusal writes.
    server.reset();
    failStorageAllocations(kRefuseEveryStorage);
    log.clear();
    server.reset(new remosaic::RemosaicServer());
  }
  void TearDown() override {
    server.reset();
    // Lifted before the base TearDown, so the refusal does not reach into the next test.
    failStorageAllocations(0);
    ServerTest::TearDown();
  }
};

TEST_F(StorageFailureTest, ConstructionGoesOnWithoutStorage) {
  EXPECT_EQ(nullptr, Singleton<ArgumentsStorage>::mInst);
  EXPECT_TRUE(log.has(serverLine("RemosaicServer", 82, "remosaic capability0 : 16")));
  EXPECT_TRUE(log.has(serverLine("RemosaicServer", 84, "arguments storage is not available")));
}

TEST_F(StorageFailureTest, EveryRequestFails) {
  // The request builders return different types, so each row wraps its own build and send in a
  // lambda. The expected line names the function and line, which pins down the check that failed.
  struct Case {
    std::function<int(StorageFailureTest&)> send;
    std::string line;
  };
  const std::string text = "arguments storage is not available";
  const Case cases[] = {
      {[](StorageFailureTest& t) { return t.send(t.initRequest()); },
       serverLine("doInit", 202, text)},
      {[](StorageFailureTest& t) { return t.send(t.gainmapRequest()); },
       serverLine("doGainmapGen", 268, text)},
      {[](StorageFailureTest& t) { return t.send(t.paramSetRequest()); },
       serverLine("doProcessParamSet", 579, text)},
      {[](StorageFailureTest& t) { return t.send(t.gainSetRequest()); },
       serverLine("doProcessGainSet", 651, text)},
      {[](StorageFailureTest& t) { return t.send(t.processRequest()); },
       serverLine("doProcess", 668, text)},
      {[](StorageFailureTest& t) { return t.send(t.deinitRequest()); },
       serverLine("doDeinit", 845, text)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    log.clear();
    EXPECT_EQ(-1, c.send(*this));
    EXPECT_TRUE(log.has(c.line));
  }
  // No vendor call and no library handle: the requests failed before the library was loaded.
  EXPECT_EQ(0, vendorCalls(VENDORLIB_INITIALIZE));
  EXPECT_EQ(nullptr, server->mLibCaller.mLibHandle);
}

TEST_F(StorageFailureTest, SpareOperationsAndDestructionSkipTheStorage) {
  server->dbgPrint("host check");
  EXPECT_TRUE(log.has(serverLine("dbgPrint", 876, "arguments storage is not available")));
  server->cleanup();
  server.reset();
  EXPECT_EQ(nullptr, Singleton<ArgumentsStorage>::mInst);
}

TEST_F(StorageFailureTest, StorageThatComesBackServesTheNextRequest) {
  ASSERT_EQ(-1, send(initRequest()));
  // The server is not restarted, so success here shows that storage is fetched anew for a request
  // and not remembered as missing.
  failStorageAllocations(0);
  EXPECT_EQ(1, send(initRequest()));
  EXPECT_TRUE(Singleton<ArgumentsStorage>::mInst->status[remosaic::INIT_DONE]);
}

TEST_F(StorageFailureTest, StorageLostInTheMiddleOfACycleFailsTheRequest) {
  failStorageAllocations(0);
  ASSERT_EQ(1, send(initRequest()));
  ASSERT_EQ(1, send(gainmapRequest()));
  // Something deleted the storage; its replacement cannot be made.
  failStorageAllocations(kRefuseEveryStorage);
  // With the instance gone, the next fetch has to allocate, and that is refused.
  Singleton<ArgumentsStorage>::destroyInstance();
  EXPECT_EQ(-1, send(processRequest()));
  EXPECT_EQ(0, vendorCalls(VENDORLIB_RUN4PIXELPROC_V2));
  EXPECT_EQ(-1, send(deinitRequest()));
  // Deinit reports failure but still shuts the vendor library down once and gives back the
  // buffers, so neither depends on the storage.
  EXPECT_EQ(1, vendorCalls(VENDORLIB_DEINITIALIZE));
  EXPECT_TRUE(allocator.live().empty());
}

}  // namespace
}  // namespace remosaic_test
