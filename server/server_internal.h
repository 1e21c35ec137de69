// Helpers shared by the request handlers of the server.
#pragma once

#include "arguments_storage.h"
#include "singleton.h"

namespace remosaic {

// The process-wide argument storage, created on first use; null when it
// cannot be allocated.
inline ArgumentsStorage* fetchStorage() {
  return Singleton<ArgumentsStorage>::getInstance();
}

// Error text of every handler that finds no argument storage.
constexpr const char* kNoStorageText = "arguments storage is not available";

}  // namespace remosaic
