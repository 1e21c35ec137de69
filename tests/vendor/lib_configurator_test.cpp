/*
 * Checks the configuration that camera 0 writes into the shared ArgumentsStorage, and how
 * LibConfigurator picks a configuration by camera number. Each frame test sets the frame size in
 * the storage, runs configure_lib0 and then reads back the parameter words, mode, library name and
 * crop. The sensor size has to be in the storage before the configuration runs, because the crop
 * offsets are worked out from it. The last two tests cover camera numbers without a configuration,
 * whose functions are weak references that resolve to null.
 */
#include "lib_configurator.h"

#include <android/log.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "arguments_storage.h"
#include "test_support.h"
#include "vendorlib_test.h"

namespace remosaic {
namespace {

using remosaic_test::LogCapture;

class ConfigureTest : public remosaic_test::RemosaicTest {
 protected:
  void SetUp() override {
    RemosaicTest::SetUp();
    storage = Singleton<ArgumentsStorage>::getInstance();
    // A fatal failure in SetUp skips the test body, so the tests may use the storage without
    // checking it.
    ASSERT_NE(nullptr, storage);
    storage->init();
    storage->orgWidth = 8160;
    storage->orgHeight = 6144;
  }
  void TearDown() override {
    // TearDown runs even after SetUp has failed, so the storage can still be null here.
    if (storage != nullptr) storage->cleanup();
    RemosaicTest::TearDown();
  }

  bool configureFrame(uint64_t width, uint64_t height) {
    storage->iWidth = width;
    storage->iHeight = height;
    return configure_lib0();
  }

  ArgumentsStorage* storage = nullptr;
};

TEST_F(ConfigureTest, WritesTheSensorParameterWords) {
  // A marker in the fourth port, read back below to show that the configuration writes only the
  // first three.
  storage->port3[7] = 99;  // not the configuration's to touch
  ASSERT_TRUE(configureFrame(8160, 6144));

  const int32_t* ports[3] = {storage->port0, storage->port1, storage->port2};
  int nonZero = 0;
  int64_t checksum = 0;  // sum of (256 * port + index + 1) * word
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i < kPortWords; ++i) {
      if (ports[p][i] != 0) ++nonZero;
      // The weight depends on port and index, so two unequal words that change places alter the
      // sum, which a plain sum would miss. For example port1[12] = 508 adds (256 + 12 + 1) * 508 =
      // 136652. The weight is widened first so that the product is formed in 64 bits.
      checksum += static_cast<int64_t>(p * 256 + i + 1) * ports[p][i];
    }
  }
  EXPECT_EQ(221, nonZero);
  EXPECT_EQ(80031375, checksum);
  EXPECT_EQ(99, storage->port3[7]);

  // The words that gain-map generation reads one by one.
  const struct {
    const int32_t* port;
    int index;
    int32_t value;
  } kNamed[] = {
      {storage->port0, 129, 48},  {storage->port0, 130, 64}, {storage->port0, 131, 2},
      {storage->port0, 132, 3},   {storage->port0, 133, 20}, {storage->port0, 142, 2},
      {storage->port0, 200, 4},   {storage->port1, 12, 508}, {storage->port1, 13, 382},
      {storage->port1, 14, 4},    {storage->port1, 0, 0},    {storage->port1, 1, 0},
      {storage->port1, 200, 0},   {storage->port1, 210, 0},  {storage->port1, 211, 0},
      {storage->port0, 163, -16}, {storage->port0, 64, 960}, {storage->port2, 27, 37910},
  };
  for (const auto& word : kNamed) {
    EXPECT_EQ(word.value, word.port[word.index]) << "port"
                                                 << (word.port == storage->port0   ? 0
                                                     : word.port == storage->port1 ? 1
                                                                                   : 2)
                                                 << "[" << word.index << "]";
  }
}

TEST_F(ConfigureTest, AssignsLibraryModeAndFactorWhole) {
  // All values start out different from the expected ones. With every low bit set, a mode that was
  // only ORed into would stay 0x1ff instead of becoming 0x11.
  storage->mode = 0x1ff;
  storage->gainmap_factor = 9;
  storage->algorithm_type = 5;
  storage->setLibname("other.so");
  LogCapture log;

  ASSERT_TRUE(configureFrame(8160, 6144));

  EXPECT_STREQ("libremosaiclib_mq2_tqpl.so", storage->libname);
  EXPECT_EQ(0x11, storage->mode);
  EXPECT_EQ(4, storage->gainmap_factor);
  EXPECT_EQ(0, storage->algorithm_type);
  // A frame of the full sensor size logs no crop line, so the opening line is the only one.
  ASSERT_EQ(1u, log.lines().size());
  EXPECT_EQ("(RemosaicLib   ) <configure_zr8mq2:26> zr8mq2 cpu unpacked configure()",
            log.lines()[0].text);
}

TEST_F(ConfigureTest, CropRulesPlaceTheFrameOnTheSensor) {
  // An offset is half the difference between sensor and frame: (8160 - 4096) / 2 = 2032, and a
  // frame wider than the sensor gives (8160 - 8192) / 2 = -16. Two results go up to the next
  // multiple of 16, 2040 to 2048 for width 4080 and 72 to 80 for height 6000, while height 6120
  // keeps its 12. Height 6000 is accepted with width 8000 but refused with 8160, so width and
  // height are judged together.
  const struct {
    uint64_t width, height;
    bool accepted;
    int32_t en, x, y;  // -1 -1 -1: the preset values stay
    const char* line;  // expected second log line, or null for none
  } kCases[] = {
      // The whole sensor clears a crop that an earlier init left behind.
      {8160, 6144, true, 0, 0, 0, nullptr},
      {4096, 3072, true, 1, 2032, 1536,
       "(RemosaicLib   ) <configure_zr8mq2:68> sensor crop configure (w:4096, h:3072, en:1, "
       "x:2032, y:1536)"},
      {4080, 3072, true, 1, 2048, 1536,
       "(RemosaicLib   ) <configure_zr8mq2:68> sensor crop configure (w:4080, h:3072, en:1, "
       "x:2048, y:1536)"},
      {8000, 6000, true, 1, 80, 80,
       "(RemosaicLib   ) <configure_zr8mq2:68> sensor crop configure (w:8000, h:6000, en:1, "
       "x:80, y:80)"},
      {8160, 6112, true, 1, 0, 16,
       "(RemosaicLib   ) <configure_zr8mq2:68> sensor crop configure (w:8160, h:6112, en:1, "
       "x:0, y:16)"},
      {8160, 6120, true, 1, 0, 12,
       "(RemosaicLib   ) <configure_zr8mq2:68> sensor crop configure (w:8160, h:6120, en:1, "
       "x:0, y:12)"},
      {8192, 6144, true, 1, -16, 0,
       "(RemosaicLib   ) <configure_zr8mq2:68> sensor crop configure (w:8192, h:6144, en:1, "
       "x:-16, y:0)"},
      {8160, 6000, false, -1, -1, -1,
       "(RemosaicLib   ) <configure_zr8mq2:62> unsupported crop resolution!! (w:8160,h:6000)"},
      {4000, 3000, false, -1, -1, -1,
       "(RemosaicLib   ) <configure_zr8mq2:62> unsupported crop resolution!! (w:4000,h:3000)"},
      {3996, 3000, false, -1, -1, -1,
       "(RemosaicLib   ) <configure_zr8mq2:62> unsupported crop resolution!! (w:3996,h:3000)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    storage->init();
    storage->orgWidth = 8160;
    storage->orgHeight = 6144;
    // No case expects 7, 8 or 9, so a crop left alone can be told from one that was written.
    storage->crop_en = 7;
    storage->crop_x = 8;
    storage->crop_y = 9;
    LogCapture log;

    EXPECT_EQ(c.accepted, configureFrame(c.width, c.height));

    // A refused size returns false and must leave the crop fields as they were, not cleared or
    // half written.
    const bool kept = c.en == -1;
    EXPECT_EQ(kept ? 7 : c.en, storage->crop_en);
    EXPECT_EQ(kept ? 8 : c.x, storage->crop_x);
    EXPECT_EQ(kept ? 9 : c.y, storage->crop_y);
    // The rest of the configuration is written before the crop decision.
    EXPECT_EQ(0x11, storage->mode);
    // Checked for refused sizes too: after a false return the storage holds the new parameters
    // next to the old crop.
    EXPECT_EQ(48, storage->port0[129]);
    // An accepted crop and a refused one both add a second line, at different priorities.
    ASSERT_EQ(c.line != nullptr ? 2u : 1u, log.lines().size());
    if (c.line != nullptr) {
      EXPECT_EQ(c.line, log.lines()[1].text);
      EXPECT_EQ(c.accepted ? ANDROID_LOG_INFO : ANDROID_LOG_ERROR, log.lines()[1].priority);
    }
  }
}

TEST_F(ConfigureTest, OnlyCameraZeroHasAConfiguration) {
  storage->iWidth = 8160;
  storage->iHeight = 6144;
  for (int camera : {-1, 0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(camera);
    LibConfigurator configurator{};
    configurator.bind(camera);
    EXPECT_EQ(camera == 0, configurator.configure());
    // Cameras 1 to 4 do get a slot although their configure fails, so a non-null slot does not
    // mean that there is a function behind it.
    EXPECT_EQ(camera >= 0 && camera <= 4, configurator.mConfigureSlot != nullptr);
  }

  LibConfigurator unbound{};
  EXPECT_FALSE(unbound.configure());
  LibConfigurator rebound{};
  rebound.bind(0);
  // Binding a number out of range clears the earlier slot. Otherwise the configurator would go on
  // using camera 0's configuration for camera 5.
  rebound.bind(5);
  EXPECT_EQ(nullptr, rebound.mConfigureSlot);
  EXPECT_FALSE(rebound.configure());
}

TEST_F(ConfigureTest, WeakConfigurationsResolveToNull) {
  // The address of a weak function that nothing defines is null. It has to be tested before a
  // call, since calling it would jump to address zero.
  EXPECT_EQ(nullptr, &configure_lib1);
  EXPECT_EQ(nullptr, &configure_lib2);
  EXPECT_EQ(nullptr, &configure_lib3);
  EXPECT_EQ(nullptr, &configure_lib4);

  // In the shared library too: camera 0's function and the machine name are
  // exported, the others are references that nothing loaded defines.
  void* library = remosaic_test::openFromLibDir("libremosaic.so");
  ASSERT_NE(nullptr, library);
  // dlsym knows only mangled C++ names; this one is remosaic::configure_lib0(). A change of
  // namespace, name or parameters changes the string that has to stand here.
  EXPECT_NE(nullptr, dlsym(library, "_ZN8remosaic14configure_lib0Ev"));
  EXPECT_NE(nullptr, dlsym(library, "_ZN8remosaic11machineNameE"));
  for (const char* name : {"_ZN8remosaic14configure_lib1Ev", "_ZN8remosaic14configure_lib2Ev",
                           "_ZN8remosaic14configure_lib3Ev", "_ZN8remosaic14configure_lib4Ev"}) {
    EXPECT_EQ(nullptr, dlsym(library, name)) << name;
  }
  dlclose(library);
}

}  // namespace
}  // namespace remosaic
