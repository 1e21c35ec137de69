/*
 * Converts the text of Android system properties to bool and int, and writes bool back as text.
 * Both readers fetch the value through readProperty, which treats unset and empty alike, and then
 * give the caller's default. The templates have no general body, so another type needs a
 * specialisation of its own.
 */
#include "remosaic_property.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "sys_properties.h"

namespace remosaic {

namespace {

// Reads into `value` (PROP_VALUE_MAX bytes, cleared first); false when empty.
bool readProperty(const std::string& name, char (&value)[PROP_VALUE_MAX]) {
  std::memset(value, 0, sizeof(value));
  __system_property_get(name.c_str(), value);
  return value[0] != '\0';
}

// Leading signed decimal number after white space; false when there is none
// or it does not fit in 32 bits.
bool parseDecimalPrefix(const char* text, int* out) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  int64_t magnitude = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    // Lets 2147483648 through so that -2147483648 can be read; the check after the loop refuses
    // the positive one. Stopping here also keeps a long run of digits from overflowing int64_t.
    if (magnitude > static_cast<int64_t>(INT32_MAX) + 1) return false;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return false;
  *out = static_cast<int>(value);
  // Text after the digits is ignored: "0x1ff" gives 0.
  return true;
}

}  // namespace

template <>
bool getSystemPropertyAs<bool>(const std::string& name, const bool& defaultValue) {
  char value[PROP_VALUE_MAX];
  if (!readProperty(name, value)) return defaultValue;
  // Other non-empty text, such as "TRUE" or "2", gives false and not the default.
  return std::strcmp(value, "true") == 0 || std::strcmp(value, "1") == 0;
}

template <>
int getSystemPropertyAs<int>(const std::string& name, const int& defaultValue) {
  char value[PROP_VALUE_MAX];
  if (!readProperty(name, value)) return defaultValue;
  int parsed = 0;
  return parseDecimalPrefix(value, &parsed) ? parsed : defaultValue;
}

template <>
int setSystemPropertyAs<bool>(const std::string& name, const bool& value) {
  return __system_property_set(name.c_str(), value ? "1" : "0");
}

}  // namespace remosaic
