/*
 * Checks the per-camera setting arrays and the enum name maps from build_settings.h. The arrays
 * share one index: entry 0 holds the built-in sensor's values, while the later entries hold zeros
 * and the text of their own keys. The tests change none of these globals, so they need no fixture
 * and no order.
 */
#include <cstring>

#include "build_settings.h"
#include "test_support.h"

using namespace remosaic;

namespace {

TEST(BuildSettings, EntryZeroIsTheBuiltInSensor) {
  EXPECT_EQ(4096, EEPROM_CFA_XTC_SIZE[0]);
  EXPECT_EQ(0, EEPROM_CFA_XTC2_SIZE[0]);
  EXPECT_EQ(768, EEPROM_SENSOR_XTC_SIZE[0]);
  EXPECT_EQ(4000, EEPROM_VRDX_XTC_SIZE[0]);
  EXPECT_EQ(626, EEPROM_GGC_SIZE[0]);
  // The block sizes add up to 4096 + 0 + 768 + 4000 + 626 = 9490 bytes, so a change to one of them
  // must be matched here.
  EXPECT_EQ(9490, EEPROM_CFA_XTC_SIZE[0] + EEPROM_CFA_XTC2_SIZE[0] + EEPROM_SENSOR_XTC_SIZE[0] +
                      EEPROM_VRDX_XTC_SIZE[0] + EEPROM_GGC_SIZE[0]);
  EXPECT_EQ(8160, WIDTH_SIZE[0]);
  EXPECT_EQ(6144, HEIGHT_SIZE[0]);
  EXPECT_EQ(1, ENABLE_AD_GAIN[0]);
  EXPECT_EQ("0", BIN_FILEPATH[0]);  // one character, not empty
  EXPECT_EQ("tunable_param.bin", BIN_FILENAME[0]);
  EXPECT_EQ(1u, MODEL_TOKEN[0].size());
  EXPECT_EQ(0.0f, TEST_TOTAL_GAIN[0]);
  // The quotation marks belong to the value, which makes it 6 + 2 = 8 characters long.
  EXPECT_STREQ("\"zr8mq2\"", NAME[0]);
  EXPECT_EQ(8u, std::strlen(NAME[0]));
  EXPECT_STRNE("zr8mq2", NAME[0]);
  ASSERT_EQ(1u, std::strlen(kDeviceKeyText));
  EXPECT_TRUE(kDeviceKeyText[0] >= '0' && kDeviceKeyText[0] <= '9');
}

TEST(BuildSettings, UnconfiguredEntriesCarryTheirKeyText) {
  for (int n = 1; n < kCameraCount; ++n) {
    const std::string prefix = "SENSOR" + std::to_string(n) + "_";
    EXPECT_EQ(0, WIDTH_SIZE[n]);
    EXPECT_EQ(0, HEIGHT_SIZE[n]);
    EXPECT_EQ(0, EEPROM_VRDX_XTC_SIZE[n]);
    EXPECT_EQ(0, ENABLE_AD_GAIN[n]);
    EXPECT_EQ(0.0f, TEST_D_GAIN[n]);
    EXPECT_EQ(prefix + "BIN_FILEPATH", BIN_FILEPATH[n]);
    EXPECT_EQ(prefix + "BIN_FILENAME", BIN_FILENAME[n]);
    EXPECT_EQ(prefix + "MODEL_TOKEN", MODEL_TOKEN[n]);
    EXPECT_EQ(prefix + "NAME", NAME[n]);
  }
}

TEST(BuildSettings, NameMapsHoldTheirFivePairs) {
  EXPECT_EQ(5u, e_remosaic_bayer_order_map.size());
  EXPECT_EQ(5u, e_remosaic_pack_type_map.size());
  const char* bayer[] = {"BAYER_BGGR", "BAYER_GBRG", "BAYER_GRBG", "BAYER_RGGB", "BAYER_MAX"};
  const char* pack[] = {"UNPACK", "MIPI_PACK", "PACK12_PACK", "MTK_PACK", "PACK_MAX"};
  int i = 0;
  // The walk must give the keys 0 to 4 in rising order; i moves on only after the key was
  // compared.
  for (const auto& entry : e_remosaic_bayer_order_map) {
    EXPECT_EQ(i, entry.first);
    EXPECT_EQ(bayer[i++], entry.second);
  }
  i = 0;
  for (const auto& entry : e_remosaic_pack_type_map) {
    EXPECT_EQ(i, entry.first);
    EXPECT_EQ(pack[i++], entry.second);
  }
}

TEST(BuildSettings, IndexOperatorInsertsAnEmptyNameForUnknownValues) {
  auto map = e_remosaic_pack_type_map;  // leave the library's map as loaded
  const auto seven = static_cast<e_remosaic_pack_type>(7);
  // Looking up a missing key adds it, so the size grows from 5 to 6; the second lookup finds that
  // entry.
  EXPECT_EQ("", map[seven]);
  EXPECT_EQ(6u, map.size());
  EXPECT_EQ("", map[seven]);
  EXPECT_EQ(6u, map.size());
}

}  // namespace
