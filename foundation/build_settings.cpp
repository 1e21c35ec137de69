/*
 * Turns the text settings of the build configuration into one table per setting, indexed by camera
 * number, and defines two enum-to-name maps. Numbers go through toInt or toFloat, while strings
 * and names keep their text. The conversions and the string and map constructors run at load, so
 * static initialisers in other source files must not count on finding the tables filled.
 */
#include "build_settings.h"

#include <cstdlib>

#include "build_config.h"

// Entry 0 comes from the build configuration; entries 1 to 4 are unconfigured
// and carry their own key text.
#define SENSOR_TEXTS(key) \
  { REMOSAIC_SENSOR0_##key, "SENSOR1_" #key, "SENSOR2_" #key, "SENSOR3_" #key, "SENSOR4_" #key }

namespace remosaic {

namespace {

// atoi gives 0 for text without a leading number, so entries 1 to 4, such as "SENSOR1_WIDTH_SIZE",
// become 0.
int32_t toInt(const char* text) {
  return std::atoi(text);
}
float toFloat(const char* text) {
  return std::strtof(text, nullptr);
}

}  // namespace

// # and ## take key unexpanded, so it must match the suffix of the configuration macro: WIDTH_SIZE
// gives REMOSAIC_SENSOR0_WIDTH_SIZE and "SENSOR1_WIDTH_SIZE".
#define CONVERTED(convert, key)                                                          \
  {                                                                                      \
    convert(REMOSAIC_SENSOR0_##key), convert("SENSOR1_" #key), convert("SENSOR2_" #key), \
        convert("SENSOR3_" #key), convert("SENSOR4_" #key)                               \
  }

int32_t EEPROM_CFA_XTC_SIZE[kCameraCount] = CONVERTED(toInt, EEPROM_CFA_XTC_SIZE);
int32_t EEPROM_CFA_XTC2_SIZE[kCameraCount] = CONVERTED(toInt, EEPROM_CFA_XTC2_SIZE);
int32_t EEPROM_SENSOR_XTC_SIZE[kCameraCount] = CONVERTED(toInt, EEPROM_SENSOR_XTC_SIZE);
int32_t EEPROM_VRDX_XTC_SIZE[kCameraCount] = CONVERTED(toInt, EEPROM_VRDX_XTC_SIZE);
int32_t EEPROM_GGC_SIZE[kCameraCount] = CONVERTED(toInt, EEPROM_GGC_SIZE);
int32_t WIDTH_SIZE[kCameraCount] = CONVERTED(toInt, WIDTH_SIZE);
int32_t HEIGHT_SIZE[kCameraCount] = CONVERTED(toInt, HEIGHT_SIZE);
int32_t ENABLE_AD_GAIN[kCameraCount] = CONVERTED(toInt, ENABLE_AD_GAIN);

std::string BIN_FILEPATH[kCameraCount] = SENSOR_TEXTS(BIN_FILEPATH);
std::string BIN_FILENAME[kCameraCount] = SENSOR_TEXTS(BIN_FILENAME);
std::string MODEL_TOKEN[kCameraCount] = SENSOR_TEXTS(MODEL_TOKEN);

float TEST_TOTAL_GAIN[kCameraCount] = CONVERTED(toFloat, TEST_TOTAL_GAIN);
float TEST_A_GAIN[kCameraCount] = CONVERTED(toFloat, TEST_A_GAIN);
float TEST_D_GAIN[kCameraCount] = CONVERTED(toFloat, TEST_D_GAIN);

const char* NAME[kCameraCount] = SENSOR_TEXTS(NAME);

const char* const kDeviceKeyText = REMOSAIC_DEVICE_KEY_TEXT;

}  // namespace remosaic

// Look values up with find: operator[] on a value outside the five would insert an empty name.
REMOSAIC_EXPORT std::map<e_remosaic_bayer_order, std::string> e_remosaic_bayer_order_map = {
    {BAYER_BGGR, "BAYER_BGGR"}, {BAYER_GBRG, "BAYER_GBRG"}, {BAYER_GRBG, "BAYER_GRBG"},
    {BAYER_RGGB, "BAYER_RGGB"}, {BAYER_MAX, "BAYER_MAX"},
};

REMOSAIC_EXPORT std::map<e_remosaic_pack_type, std::string> e_remosaic_pack_type_map = {
    {UNPACK, "UNPACK"},     {MIPI_PACK, "MIPI_PACK"}, {PACK12_PACK, "PACK12_PACK"},
    {MTK_PACK, "MTK_PACK"}, {PACK_MAX, "PACK_MAX"},
};
