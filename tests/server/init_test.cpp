/*
 * Sends init requests and checks the three steps behind them: storing the frame sizes and running
 * the camera's configuration, opening the configured library, and filling the port buffer. Each
 * step can be made to fail, and the tests then check how far the storage and the server got and
 * whether a later request still works. Camera 0 uses the normal configuration, while camera 1 is
 * supplied here and steered by a global that must be put back after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capability.h"
#include "lib_configurator.h"
#include "remosaic_server.h"
#include "server_fixture.h"
#include "singleton.h"

// This program supplies a configuration for camera 1, as another module of the
// camera stack might; it refuses every frame unless a test asks otherwise.
namespace {
// Refuse fails in the configuration step. MissingLibrary passes it but names a library that cannot
// be opened, so the failure comes one step later.
enum class Camera1 { Refuse, MissingLibrary };
Camera1 gCamera1 = Camera1::Refuse;
}  // namespace

namespace remosaic {
// Has to be in namespace remosaic with external linkage, so that the server's setup finds it as
// the configuration of camera 1.
bool configure_lib1() {
  if (gCamera1 == Camera1::Refuse) return false;
  Singleton<ArgumentsStorage>::getInstance()->setLibname("libremosaiclib_not_installed.so");
  return true;
}
}  // namespace remosaic

namespace remosaic_test {
namespace {

// A refused configuration logs both messages, this one first. A library that cannot be opened logs
// only the second, after a setup message of its own.
const std::string kConfigError = serverLine("setupLibrary", 183, "config lib error!");
const std::string kOpenError = serverLine("doInit", 232, "failed to open library!");

class InitTest : public ServerTest {
 protected:
  void TearDown() override {
    // The global outlives the fixture, so a test that changed it would otherwise alter camera 1
    // for later tests.
    gCamera1 = Camera1::Refuse;
    ServerTest::TearDown();
  }
};

// Copies the bytes instead of casting the pointer, which avoids alignment and aliasing problems.
int32_t wordAt(const uint8_t* bytes, size_t offset) {
  int32_t word = 0;
  std::memcpy(&word, bytes + offset, sizeof(word));
  return word;
}

TEST_F(InitTest, InitialisesTheCycle) {
  EXPECT_EQ(1, send(initRequest(4080, 3072)));

  remosaic::ArgumentsStorage& s = storage();
  EXPECT_TRUE(s.status[remosaic::INIT_DONE]);
  EXPECT_EQ(8160u, s.orgWidth);
  EXPECT_EQ(6144u, s.orgHeight);
  EXPECT_EQ(4080u, s.imgWidth);
  EXPECT_EQ(3072u, s.imgHeight);
  EXPECT_EQ(4080u, s.iWidth);
  EXPECT_EQ(3072u, s.iHeight);
  EXPECT_EQ(64, s.pedestal);
  EXPECT_EQ(1, s.pix_order);
  EXPECT_EQ(UNPACK, s.input_pack_type);
  EXPECT_EQ(16, s.pad_modulo);
  // The configuration ran on these sizes and the library is bound.
  EXPECT_EQ(1, s.crop_en);
  // The centred offset would be (8160 - 4080)/2 = 2040, and 2048 is the next multiple of 16.
  // Vertically (6144 - 3072)/2 = 1536 is already such a multiple.
  EXPECT_EQ(2048, s.crop_x);
  EXPECT_EQ(1536, s.crop_y);
  EXPECT_STREQ("libremosaiclib_mq2_tqpl.so", s.libname);
  EXPECT_NE(nullptr, server->mLibCaller.mLibHandle);
  EXPECT_NE(nullptr, server->mLibCaller.mInitializeEntry);
  EXPECT_NE(nullptr, server->mLibCaller.mProcessEntry);
  EXPECT_NE(nullptr, server->mLibCaller.mDeinitializeEntry);
  EXPECT_EQ(0, server->camera_number);
  EXPECT_TRUE(log.has(serverLine("doInit", 199, "request remosaic_init()")));
  EXPECT_FALSE(log.has(kOpenError));
}

TEST_F(InitTest, PortBufferCarriesTheParameterArrays) {
  reachInitialised();
  const remosaic::ArgumentsStorage& s = storage();
  const uint8_t* port = server->mGainmap.port_buffer;
  ASSERT_NE(nullptr, port);
  EXPECT_EQ(port, s.port_buffer);
  EXPECT_EQ((std::vector<uint64_t>{6144}), allocator.allocations);

  EXPECT_EQ(0, wordAt(port, 0));
  // The arrays lie one after another, 1024 bytes each, with 4-byte words: port0[64] is at 64*4 =
  // 256 and port1[12] at 1024 + 12*4 = 1072. The second half of the buffer stays zero.
  EXPECT_EQ(960, wordAt(port, 256));   // port0[64]
  EXPECT_EQ(508, wordAt(port, 1072));  // port1[12]
  EXPECT_EQ(0, std::memcmp(port, s.port0, 1024));
  EXPECT_EQ(0, std::memcmp(port + 1024, s.port1, 1024));
  EXPECT_EQ(0, std::memcmp(port + 2048, s.port2, 1024));
  for (size_t i = 3072; i < 6144; ++i) ASSERT_EQ(0, port[i]) << i;
}

TEST_F(InitTest, RefusedSetupLeavesTheCycleEmpty) {
  struct Case {
    const char* what;
    uint64_t width, height;
    int32_t camera;
    uint64_t orgWidth;
  };
  // Only the first case reaches the configuration of camera 0, which sets the sensor width before
  // it refuses the frame size. The others leave it at 0.
  const Case cases[] = {
      {"size the configuration refuses", 4000, 3000, 0, 8160},
      {"camera whose configuration refuses", 4080, 3072, 1, 0},
      {"camera without configuration", 4080, 3072, 2, 0},
      {"camera number out of range", 4080, 3072, 7, 0},
      {"negative camera number", 4080, 3072, -1, 0},
  };
  setProperty("vendor.remosaic.debug.info", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    log.clear();
    EXPECT_EQ(-1, send(initRequest(c.width, c.height, c.camera)));
    const int config = log.find(kConfigError);
    ASSERT_GE(config, 0);
    // Compares positions in the log: the configuration error must come before the general one.
    EXPECT_GT(log.find(kOpenError), config);
    EXPECT_TRUE(log.has("(RemosaicServer) <print:51> <caller : doInit>\n"));
    EXPECT_FALSE(initDone());
    // The requested size is stored before setup runs, so it is there even after a refusal, while
    // the camera number stays 0.
    EXPECT_EQ(c.width, storage().iWidth);
    EXPECT_EQ(c.height, storage().iHeight);
    EXPECT_EQ(c.orgWidth, storage().orgWidth);
    EXPECT_EQ(nullptr, storage().port_buffer);
    EXPECT_EQ(nullptr, server->mLibCaller.mLibHandle);
    EXPECT_EQ(0, server->camera_number);
  }
}

TEST_F(InitTest, LibraryThatCannotBeOpenedFailsTheRequest) {
  gCamera1 = Camera1::MissingLibrary;
  EXPECT_EQ(-1, send(initRequest(4080, 3072, 1)));
  const int error = log.find(kOpenError);
  // At least 1, because the entry just before it is read next.
  ASSERT_GE(error, 1);
  const std::string setup = log.texts()[error - 1];
  EXPECT_EQ(0u, setup.find(serverLine("setupLibrary", 190, "init error : ")));
  EXPECT_NE(std::string::npos, setup.find("libremosaiclib_not_installed.so"));
  EXPECT_FALSE(initDone());
  EXPECT_EQ(nullptr, server->mLibCaller.mLibHandle);
  // Setup had accepted the camera; its capability word (0 here) was read.
  EXPECT_EQ(1, server->camera_number);

  log.clear();
  // Deinit succeeds with no library bound; the missing entry point is only logged.
  EXPECT_EQ(1, send(deinitRequest()));
  EXPECT_TRUE(
      log.has("(RemosaicLib   ) <deinitCowork:624> DeInitialize_run4pixel is nullptr "
              "function "));
}

TEST_F(InitTest, SecondInitOfTheCycleChangesNothing) {
  reachInitialised();
  allocator.resetCounts();
  log.clear();
  // Asks for another size than the first init did; the stored width must remain kFrameWidth, which
  // shows that the request was not applied.
  EXPECT_EQ(1, send(initRequest(4080, 3072)));
  EXPECT_TRUE(log.has(serverLine("doInit", 256, "duplicated calling")));
  EXPECT_FALSE(log.has("(RemosaicLib   ) <configure_zr8mq2:26> zr8mq2 cpu unpacked configure()"));
  EXPECT_EQ(kFrameWidth, storage().iWidth);
  EXPECT_TRUE(allocator.allocations.empty());
}

TEST_F(InitTest, CrosstalkOnlyModeMakesNoPortBuffer) {
  remosaic::cam_capability[0] |= remosaic::CAPABILITY_XTC_GAINMAP_ONLY;
  EXPECT_EQ(1, send(initRequest()));
  EXPECT_TRUE(initDone());
  EXPECT_EQ(nullptr, storage().port_buffer);
  EXPECT_EQ(nullptr, server->mGainmap.port_buffer);
  EXPECT_TRUE(allocator.allocations.empty());
}

TEST_F(InitTest, PortBufferThatCannotBeAllocatedFailsTheRequest) {
  allocator.refuse = [](uint64_t numBytes, int) { return numBytes == 6144; };
  EXPECT_EQ(-1, send(initRequest()));
  EXPECT_TRUE(log.has(serverLine("doInit", 241, "failed to alloc port buffer!")));
  EXPECT_FALSE(initDone());
  EXPECT_EQ(nullptr, storage().port_buffer);
  // The library was opened before the port buffer was asked for, so this failure has to release it
  // again. The retry below then starts from an unbound library.
  EXPECT_EQ(nullptr, server->mLibCaller.mLibHandle);

  allocator.refuse = nullptr;
  EXPECT_EQ(1, send(initRequest()));
  EXPECT_NE(nullptr, storage().port_buffer);
}

// A failed init does not reset the storage: the crop of its cropped frame
// must not reach a full-sensor frame set up next.
TEST_F(InitTest, FullSensorInitAfterAFailedCroppedInitHasNoCrop) {
  allocator.refuse = [](uint64_t numBytes, int) { return numBytes == 6144; };
  ASSERT_EQ(-1, send(initRequest(4096, 3072)));
  ASSERT_EQ(1, storage().crop_en);
  // (8160 - 4096)/2 = 2032 is a multiple of 16 and is kept as it is.
  ASSERT_EQ(2032, storage().crop_x);

  allocator.refuse = nullptr;
  // The frame covers the whole sensor, so the configuration has to clear the crop values itself
  // and not merely leave them unset.
  ASSERT_EQ(1, send(initRequest(8160, 6144)));
  EXPECT_EQ(0, storage().crop_en);
  EXPECT_EQ(0, storage().crop_x);
  EXPECT_EQ(0, storage().crop_y);
}

}  // namespace
}  // namespace remosaic_test
