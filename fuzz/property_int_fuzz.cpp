// Reads arbitrary property values as integers and compares with strtol's
// reading of the leading decimal number (a value without one, or outside 32
// bits, gives the default).
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host_properties.h"
#include "remosaic_property.h"

namespace {

constexpr int kDefault = -12345;

int expected(const std::string& value) {
  if (value.empty()) return kDefault;
  const char* start = value.c_str();
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(start, &end, 10);
  if (end == start || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return kDefault;
  return static_cast<int>(parsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string value(reinterpret_cast<const char*>(data), size);
  value = value.substr(0, value.find('\0'));
  if (__system_property_set("fuzz.value", value.c_str()) != 0) return 0;
  const int got = remosaic::getSystemPropertyAs<int>("fuzz.value", kDefault);
  if (got != expected(value)) __builtin_trap();
  host_property_reset();
  return 0;
}
