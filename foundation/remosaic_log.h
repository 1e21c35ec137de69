// Logging through the Android log with per-module levels.
#pragma once

#include <cstdint>

#include "export.h"

namespace remosaic {

enum remosaic_log_t : int32_t {
  REMOSAIC_MODULE_CLIENT = 0,
  REMOSAIC_MODULE_PROXY = 1,
  REMOSAIC_MODULE_BINDER = 2,
  REMOSAIC_MODULE_SERVER = 3,
  REMOSAIC_MODULE_DAEMON = 4,
  REMOSAIC_MODULE_LIB = 5,
  REMOSAIC_MODULE_UTILS = 6,
};

enum remosaic_log_level_t : int32_t {
  REMOSAIC_LOG_ERROR = 1,
  REMOSAIC_LOG_WARN = 2,
  REMOSAIC_LOG_INFO = 3,
  REMOSAIC_LOG_DEBUG = 4,
};

constexpr int kLogModuleCount = 7;
constexpr int kLogLevelCount = 5;  // column 0 is never enabled

// Module names, blank-padded to 14 characters, indexed by module.
extern REMOSAIC_EXPORT const char* remosaic_module_name[kLogModuleCount];

// Applies the preset selected by "vendor.remosaic.debug.loglevel" when it
// differs from the one applied last.
void remosaic_set_log_level();

// Re-reads the level property, then tells whether the module and level are on.
int remosaic_get_log_level(remosaic_log_t module, remosaic_log_level_t level);

// Writes one line "(module) <func:line> message" under the tag "Remosaic".
// Does not consult the enable table; callers go through REMOSAIC_LOG.
void remosaic_debug_log(remosaic_log_t module, remosaic_log_level_t level, const char* func,
                        int line, const char* format, ...) __attribute__((format(printf, 5, 6)));

}  // namespace remosaic

// The one way to log: ask first, format only when the level is on. The function
// text and line number are part of the log line and are given at each call.
#define REMOSAIC_LOG(module, level, func, line, ...)                                      \
  do {                                                                                    \
    if (::remosaic::remosaic_get_log_level(::remosaic::module, ::remosaic::level) != 0) { \
      ::remosaic::remosaic_debug_log(::remosaic::module, ::remosaic::level, func, line,   \
                                     __VA_ARGS__);                                        \
    }                                                                                     \
  } while (0)
