// Per-sensor build settings, one entry per camera_number, filled at load, and
// the name maps of the shared enumerations.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "export.h"
#include "remosaic_enums.h"

extern REMOSAIC_EXPORT std::map<e_remosaic_bayer_order, std::string> e_remosaic_bayer_order_map;
extern REMOSAIC_EXPORT std::map<e_remosaic_pack_type, std::string> e_remosaic_pack_type_map;

namespace remosaic {

constexpr int kCameraCount = 5;

extern int32_t EEPROM_CFA_XTC_SIZE[kCameraCount];  // rewritten by the EEPROM cutting
extern int32_t EEPROM_CFA_XTC2_SIZE[kCameraCount];
extern int32_t EEPROM_SENSOR_XTC_SIZE[kCameraCount];
extern int32_t EEPROM_VRDX_XTC_SIZE[kCameraCount];
extern int32_t EEPROM_GGC_SIZE[kCameraCount];
extern int32_t WIDTH_SIZE[kCameraCount];
extern int32_t HEIGHT_SIZE[kCameraCount];
extern int32_t ENABLE_AD_GAIN[kCameraCount];
extern std::string BIN_FILEPATH[kCameraCount];  // "0": no path
extern std::string BIN_FILENAME[kCameraCount];
extern std::string MODEL_TOKEN[kCameraCount];
extern float TEST_TOTAL_GAIN[kCameraCount];
extern float TEST_A_GAIN[kCameraCount];
extern float TEST_D_GAIN[kCameraCount];
extern const char* NAME[kCameraCount];  // model name with its double quotes

// One-digit text of the device key handed to the vendor library.
extern const char* const kDeviceKeyText;

}  // namespace remosaic
