// Typed access to system properties and to debug properties behind the
// "vendor.remosaic.debuggable" gate. Nothing is cached.
#pragma once

#include <string>

namespace remosaic {

// Reads a property; an unset or empty one gives `defaultValue`.
// bool: true only for "true" or "1". int: leading decimal number of the value;
// a value without one, or outside 32 bits, gives `defaultValue`.
template <typename T>
T getSystemPropertyAs(const std::string& name, const T& defaultValue);

// Writes a property as the decimal text of its integer value; returns the
// platform's result (0 written, -1 refused).
template <typename T>
int setSystemPropertyAs(const std::string& name, const T& value);

template <>
bool getSystemPropertyAs<bool>(const std::string& name, const bool& defaultValue);
template <>
int getSystemPropertyAs<int>(const std::string& name, const int& defaultValue);
template <>
int setSystemPropertyAs<bool>(const std::string& name, const bool& value);

// Reads a debug property while the gate is open (unset, empty, "true" or "1"),
// otherwise gives `defaultValue` without reading it.
template <typename T>
T getDebugProperty(const std::string& name, const T& defaultValue) {
  if (!getSystemPropertyAs<bool>("vendor.remosaic.debuggable", true)) return defaultValue;
  return getSystemPropertyAs<T>(name, defaultValue);
}

}  // namespace remosaic
