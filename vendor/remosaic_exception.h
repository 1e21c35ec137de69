// The exception the vendor library's processing entry may throw. Shared by the
// library and the vendor library: its type information is exported (weak,
// default visibility) so that a throw on one side is caught on the other.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class __attribute__((visibility("default"))) RemosaicException : public std::runtime_error {
 public:
  RemosaicException(const std::string& message, int32_t code)
      : std::runtime_error(message), errorCode(code) {}

  int32_t errorCode;
};
