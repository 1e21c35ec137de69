/*
 * Sends requests to the server and checks how it dispatches them, moves between states and tears a
 * cycle down. A test reaches its starting state through earlier requests, clears the log, sends
 * the request under test, then looks at the return value, the status flags in the shared
 * ArgumentsStorage, the log lines with their priorities and the number of vendor library calls.
 * The storage is a singleton tied to the server's lifetime, so building or destroying a server
 * resets or deletes it. The state table is the core; the tests after it cover vendor exceptions,
 * deinit, cleanup and destruction.
 */
#include <android/log.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "capability.h"
#include "remosaic_server.h"
#include "server_fixture.h"
#include "singleton.h"
#include "sys_properties.h"

namespace remosaic_test {
namespace {

using remosaic::ArgumentsStorage;
using remosaic::Singleton;

// An unset name gives an empty string, the same as an empty value.
std::string property(const char* name) {
  char value[PROP_VALUE_MAX] = {};
  __system_property_get(name, value);
  return value;
}

class DispatcherTest : public ServerTest {};

TEST_F(DispatcherTest, ConstructionWorksOutTheCapabilityWordAndStartsAnEmptyCycle) {
  EXPECT_TRUE(log.has(serverLine("RemosaicServer", 82, "remosaic capability0 : 16")));
  EXPECT_EQ(16, remosaic::cam_capability[0]);
  for (int camera = 1; camera < remosaic::kCameraCount; ++camera) {
    EXPECT_EQ(0, remosaic::cam_capability[camera]) << camera;
  }

  // A storage left over from before is reset by the next server.
  storage().status[remosaic::INIT_DONE] = true;
  // A value that no fresh storage holds, so the 0 found after the restart shows a real reset.
  storage().frame_id = 77;
  log.clear();
  restart();
  EXPECT_TRUE(log.has(serverLine("RemosaicServer", 82, "remosaic capability0 : 16")));
  EXPECT_EQ(16, remosaic::cam_capability[0]);
  EXPECT_FALSE(initDone());
  EXPECT_EQ(0, storage().frame_id);
}

TEST_F(DispatcherTest, DestructionDeletesTheStorage) {
  // Without this, the check after the reset would also pass if the storage had never existed.
  ASSERT_NE(nullptr, Singleton<ArgumentsStorage>::mInst);
  server.reset();
  EXPECT_EQ(nullptr, Singleton<ArgumentsStorage>::mInst);
}

TEST_F(DispatcherTest, ConstructionOpensTheDebugGateOnlyOnADebuggableDevice) {
  struct Case {
    const char* roDebuggable;  // null: unset
    const char* expected;
  };
  const Case cases[] = {{nullptr, ""}, {"0", ""}, {"false", ""}, {"1", "1"}, {"true", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roDebuggable != nullptr ? c.roDebuggable : "unset");
    // The constructor reads ro.debuggable, so the old server goes first, then the row's properties
    // are set, and only then is the new server built.
    server.reset();
    resetProperties();
    if (c.roDebuggable != nullptr) setProperty("ro.debuggable", c.roDebuggable);
    server.reset(new remosaic::RemosaicServer());
    EXPECT_EQ(c.expected, property("vendor.remosaic.debuggable"));
  }
}

TEST_F(DispatcherTest, NumbersWithoutAHandlerAreRefused) {
  reachInitialised();
  // The last value is the largest uint32_t; it must appear in the log as 4294967295 and not as -1.
  for (uint32_t number : {0u, 3u, 7u, 9u, 4294967295u}) {
    SCOPED_TRACE(number);
    log.clear();
    remosaic::RequestParamHeader request{number};
    EXPECT_EQ(-1, send(request));
    const std::string n = std::to_string(number);
    // Compares the whole log, so a handler that ran and logged something would fail here.
    EXPECT_EQ((std::vector<std::string>{
                  serverLine("receive", 118, "REQUEST num : " + n + " E"),
                  serverLine("receive", 171, "not support, REQUEST num : " + n),
                  serverLine("receive", 176, "REQUEST num : " + n + " X, ret : RET_NG")}),
              log.texts());
    EXPECT_TRUE(initDone());
    EXPECT_FALSE(gainmapDone());
  }
}

// The states are read off two flags: Empty has neither, Initialised has init done, Ready has both
// init and gainmap done.
enum class State { Empty, Initialised, Ready };
enum class Request { Init, Gainmap, ParamSet, GainSet, Process, Deinit, Unsupported };

const char* name(State state) {
  switch (state) {
    case State::Empty: return "Empty";
    case State::Initialised: return "Initialised";
    case State::Ready: return "Ready";
  }
  return "?";
}

// Runs 3 states by 7 requests, 21 cells. Three results are easy to misjudge: gain set and deinit
// succeed in Empty, and process succeeds in Initialised without moving to Ready.
TEST_F(DispatcherTest, StateMachine) {
  struct Cell {
    State state;
    Request request;
    int result;
    State after;
    // The line that marks the cell (empty: none beyond the request's own),
    // with its priority.
    std::string line;
    // Read only when the line is not empty, hence the 0 in the other rows.
    int priority;
  };
  const int E = ANDROID_LOG_ERROR;
  const int W = ANDROID_LOG_WARN;
  const std::string withoutInit = "cannot perform without init";
  const Cell cells[] = {
      {State::Empty, Request::Init, 1, State::Initialised, "", 0},
      {State::Empty, Request::Gainmap, -1, State::Empty,
       serverLine("doGainmapGen", 275, withoutInit), E},
      {State::Empty, Request::ParamSet, -1, State::Empty,
       serverLine("doProcessParamSet", 585, withoutInit), E},
      {State::Empty, Request::GainSet, 1, State::Empty, "", 0},
      {State::Empty, Request::Process, -1, State::Empty,
       serverLine("doProcess", 671, "remosaic process is not ready to run(init is not called)"), E},
      {State::Empty, Request::Deinit, 1, State::Empty, "", 0},
      {State::Empty, Request::Unsupported, -1, State::Empty,
       serverLine("receive", 171, "not support, REQUEST num : 3"), E},

      {State::Initialised, Request::Init, 1, State::Initialised,
       serverLine("doInit", 256, "duplicated calling"), W},
      {State::Initialised, Request::Gainmap, 1, State::Ready, "", 0},
      {State::Initialised, Request::ParamSet, -1, State::Initialised,
       serverLine("doProcessParamSet", 590, "cannot perform without gainmap"), E},
      {State::Initialised, Request::GainSet, 1, State::Initialised, "", 0},
      {State::Initialised, Request::Process, 1, State::Initialised,
       serverLine("doProcess", 675, "gainmap is not called, gainmap bypass sequence start"), W},
      {State::Initialised, Request::Deinit, 1, State::Empty, "", 0},
      {State::Initialised, Request::Unsupported, -1, State::Initialised,
       serverLine("receive", 171, "not support, REQUEST num : 3"), E},

      {State::Ready, Request::Init, 1, State::Ready,
       serverLine("doInit", 256, "duplicated calling"), W},
      {State::Ready, Request::Gainmap, 1, State::Ready,
       serverLine("doGainmapGen", 270, "already init"), W},
      {State::Ready, Request::ParamSet, 1, State::Ready, "", 0},
      {State::Ready, Request::GainSet, 1, State::Ready, "", 0},
      {State::Ready, Request::Process, 1, State::Ready, "", 0},
      {State::Ready, Request::Deinit, 1, State::Empty, "", 0},
      {State::Ready, Request::Unsupported, -1, State::Ready,
       serverLine("receive", 171, "not support, REQUEST num : 3"), E},
  };

  for (const Cell& cell : cells) {
    SCOPED_TRACE(std::string(name(cell.state)) + " request " +
                 std::to_string(static_cast<int>(cell.request)));
    // Each cell starts from a new server and is brought to its state by real requests, so the
    // cells do not depend on their order.
    restart();
    hooks->reset();
    if (cell.state != State::Empty) reachInitialised();
    if (cell.state == State::Ready) {
      ASSERT_EQ(1, send(gainmapRequest()));
    }
    // Drops the setup's lines; the first and last entries must belong to the request under test.
    log.clear();

    int result = 0;
    switch (cell.request) {
      case Request::Init: result = send(initRequest()); break;
      case Request::Gainmap: result = send(gainmapRequest()); break;
      case Request::ParamSet: result = send(paramSetRequest()); break;
      case Request::GainSet: result = send(gainSetRequest()); break;
      case Request::Process: result = send(processRequest()); break;
      case Request::Deinit: result = send(deinitRequest()); break;
      case Request::Unsupported: result = send(remosaic::RequestParamHeader{3}); break;
    }
    EXPECT_EQ(cell.result, result);
    // Together these two checks pin down the state: gainmap done without init done matches no
    // value of after.
    EXPECT_EQ(cell.after != State::Empty, initDone());
    EXPECT_EQ(cell.after == State::Ready, gainmapDone());
    if (!cell.line.empty()) {
      const int at = log.find(cell.line);
      ASSERT_GE(at, 0) << cell.line;
      EXPECT_EQ(cell.priority, log.lines()[at].priority);
    }
    // Every request is framed by its entry and exit lines.
    EXPECT_EQ(0u, log.texts().front().find("(RemosaicServer) <receive:118> REQUEST num : "));
    EXPECT_NE(std::string::npos,
              log.texts().back().find(cell.result == 1 ? "ret : RET_OK" : "ret : RET_NG"));

    if (cell.request == Request::GainSet) {
      EXPECT_TRUE(storage().status[remosaic::PROCESS_GAIN_SET_DONE]);
    }
    // A refused parameter set must leave the flag down, or the next frame would take its values as
    // delivered.
    if (cell.request == Request::ParamSet) {
      EXPECT_EQ(cell.result == 1, storage().status[remosaic::PROCESS_PARAM_SET_DONE]);
    }
  }
}

TEST_F(DispatcherTest, AVendorExceptionEndsTheCycleWhateverItsCode) {
  // Code 1 equals the success result and 0 often means no error, yet the request must return -1
  // for them too.
  for (int32_t code : {0, 1, -7}) {
    SCOPED_TRACE(code);
    restart();
    hooks->reset();
    reachReady();
    ASSERT_EQ(1, send(paramSetRequest()));
    // Armed after the setup, so that the process request is the one that meets the exception.
    hooks->throw_next(code, "frame lost");
    log.clear();

    EXPECT_EQ(-1, send(processRequest()));
    // The position is kept to show that the teardown's line comes after that of the caught error.
    const int caught = log.find(
        serverLine("receive", 144, "An Error has eccurred during remosaic process: frame lost\n"));
    ASSERT_GE(caught, 0);
    EXPECT_EQ(ANDROID_LOG_ERROR, log.lines()[caught].priority);
    // The whole cycle is torn down as by a deinit request.
    EXPECT_GT(log.find(serverLine("doDeinit", 838, "request remosaic_deinit()")), caught);
    EXPECT_EQ(serverLine("receive", 176, "REQUEST num : 6 X, ret : RET_NG"), log.texts().back());
    EXPECT_EQ(1, vendorCalls(VENDORLIB_DEINITIALIZE));
    EXPECT_EQ(nullptr, server->mLibCaller.mLibHandle);
    EXPECT_TRUE(allocator.live().empty());
    EXPECT_FALSE(initDone());
    EXPECT_FALSE(gainmapDone());
    EXPECT_FALSE(storage().status[remosaic::PROCESS_PARAM_SET_DONE]);

    log.clear();
    // The dispatcher stays usable: the next request gets the ordinary refusal of an empty cycle.
    EXPECT_EQ(-1, send(paramSetRequest()));
    EXPECT_TRUE(log.has(serverLine("doProcessParamSet", 585, "cannot perform without init")));
  }
}

TEST_F(DispatcherTest, DeinitTearsDownACycleAndKeepsTheCamera) {
  reachReady();
  setProperty("vendor.remosaic.debug.info", "1");
  log.clear();

  EXPECT_EQ(1, send(deinitRequest()));
  EXPECT_EQ(1, vendorCalls(VENDORLIB_DEINITIALIZE));
  EXPECT_EQ(nullptr, server->mLibCaller.mLibHandle);
  EXPECT_TRUE(allocator.live().empty());
  EXPECT_EQ('\0', storage().libname[0]);
  EXPECT_EQ(nullptr, storage().xtalk_gainmap.addr);
  EXPECT_EQ(nullptr, storage().bin_filename);
  // The camera number and the configurator's slot are kept, unlike the library handle, buffers and
  // names above.
  EXPECT_EQ(0, server->camera_number);
  EXPECT_NE(nullptr, server->mLibConfigurator.mConfigureSlot);
  EXPECT_TRUE(log.has("(RemosaicServer) <print:51> <caller : doDeinit>\n"));
}

// In Empty the library's deinitialize function pointer is null, so the step logs that and makes no
// vendor call, and the request still returns 1.
TEST_F(DispatcherTest, DeinitWithoutACycleSucceeds) {
  EXPECT_EQ(1, send(deinitRequest()));
  EXPECT_TRUE(
      log.has("(RemosaicLib   ) <deinitCowork:624> DeInitialize_run4pixel is nullptr "
              "function "));
  EXPECT_EQ(0, vendorCalls(VENDORLIB_DEINITIALIZE));
}

// Differs from a deinit request in two ways: nothing is logged and the vendor's deinitialize is
// not called. The handle and the buffers are still given up.
TEST_F(DispatcherTest, CleanupEmptiesTheCycleWithoutTellingTheLibrary) {
  reachReady();
  log.clear();
  server->cleanup();
  EXPECT_TRUE(log.texts().empty());
  EXPECT_EQ(0, vendorCalls(VENDORLIB_DEINITIALIZE));
  EXPECT_EQ(nullptr, server->mLibCaller.mLibHandle);
  EXPECT_TRUE(allocator.live().empty());

  // The refusal at the init check keeps the frame away from the vendor library, whose handle is
  // gone.
  EXPECT_EQ(-1, send(processRequest()));
  EXPECT_TRUE(log.has(
      serverLine("doProcess", 671, "remosaic process is not ready to run(init is not called)")));
  EXPECT_EQ(0, vendorCalls(VENDORLIB_RUN4PIXELPROC_V2));
}

TEST_F(DispatcherTest, DbgPrintReportsUnderTheCallersTag) {
  reachInitialised();
  setProperty("vendor.remosaic.debug.info", "1");
  log.clear();
  server->dbgPrint("host check");
  EXPECT_TRUE(log.has("(RemosaicServer) <print:51> <caller : host check>\n"));
  EXPECT_TRUE(initDone());
}

TEST_F(DispatcherTest, DestructionReleasesEveryBufferOfTheCycleOnce) {
  reachReady();
  // Forgets what was counted during setup, so that the list below holds just the destructor's
  // releases.
  allocator.resetCounts();
  server.reset();
  std::vector<uint64_t> released = allocator.releases;
  // Sorted because the release order is not being checked. The exact list also catches a buffer
  // released twice, which would add an entry, and one left out.
  std::sort(released.begin(), released.end());
  EXPECT_EQ((std::vector<uint64_t>{40, 520, 768, 6144, 737280, 1552448, 6266880}), released);
  EXPECT_TRUE(allocator.live().empty());
}

}  // namespace
}  // namespace remosaic_test
