/*
 * Filters log messages by module and level and writes them to the Android log. A query through
 * remosaic_get_log_level first re-reads the level property and, if the preset changed, copies its
 * row into the enable table for all modules, so a new level takes effect without a restart.
 * remosaic_debug_log only formats and writes; the filtering has to come before it.
 */
#include "remosaic_log.h"

#include <android/log.h>

#include <cstdarg>
#include <cstdio>

#include "remosaic_property.h"

namespace remosaic {

REMOSAIC_EXPORT const char* remosaic_module_name[kLogModuleCount] = {
    "RemosaicClient", "RemosaicProxy ", "RemosaicBinder", "RemosaicServer",
    "RemosaicDaemon", "RemosaicLib   ", "RemosaicUtils ",
};

namespace {

constexpr int kPresetCount = 4;

// Row: value of the loglevel property; column: level (0 is never on).
constexpr uint8_t remosaic_log_preset[kPresetCount][kLogLevelCount] = {
    {0, 0, 0, 0, 0},
    {0, 1, 1, 0, 0},
    {0, 1, 1, 1, 0},
    {0, 1, 1, 1, 1},
};

// Errors and warnings until the first query applies a preset.
int32_t remosaic_log_enable[kLogModuleCount][kLogLevelCount] = {
    {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0},
    {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0},
};

// -1 equals none of the clamped values 0 to 3, so the first query does copy a row.
int32_t remosaic_log_current_preset = -1;

constexpr int kMessageSize = 1024;

}  // namespace

void remosaic_set_log_level() {
  // With the property unset or the debug gate closed this is 0, and row 0 switches off errors and
  // warnings too.
  int32_t value = getDebugProperty<int>("vendor.remosaic.debug.loglevel", 0);
  // Values past the table select its nearest row.
  if (value < 0) value = 0;
  if (value >= kPresetCount) value = kPresetCount - 1;
  if (value == remosaic_log_current_preset) return;
  remosaic_log_current_preset = value;
  for (auto& row : remosaic_log_enable) {
    for (int level = REMOSAIC_LOG_ERROR; level <= REMOSAIC_LOG_DEBUG; ++level) {
      row[level] = remosaic_log_preset[value][level];
    }
  }
}

int remosaic_get_log_level(remosaic_log_t module, remosaic_log_level_t level) {
  remosaic_set_log_level();
  if (module < 0 || module >= kLogModuleCount || level < 0 || level >= kLogLevelCount) return 0;
  return remosaic_log_enable[module][level];
}

void remosaic_debug_log(remosaic_log_t module, remosaic_log_level_t level, const char* func,
                        int line, const char* format, ...) {
  char message[kMessageSize];
  message[0] = '\0';
  va_list args;
  va_start(args, format);
  // Longer text is cut to 1023 characters plus the terminator.
  vsnprintf(message, sizeof(message), format, args);
  va_end(args);

  int priority;
  switch (level) {
    case REMOSAIC_LOG_ERROR: priority = ANDROID_LOG_ERROR; break;
    case REMOSAIC_LOG_WARN: priority = ANDROID_LOG_WARN; break;
    case REMOSAIC_LOG_INFO: priority = ANDROID_LOG_INFO; break;
    case REMOSAIC_LOG_DEBUG: priority = ANDROID_LOG_DEBUG; break;
    default: return;
  }
  if (module < 0 || module >= kLogModuleCount) return;
  // The text goes in as a %s argument, so a percent sign left in it is not read as a format again.
  __android_log_print(priority, "Remosaic", "(%s) <%s:%d> %s", remosaic_module_name[module], func,
                      line, message);
}

}  // namespace remosaic
