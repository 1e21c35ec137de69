// In-process property store with the semantics of the platform's: bounded
// values, write-once "ro." names, checked names. Nothing is persisted.
#include <cstring>
#include <map>
#include <string>

#include "host_properties.h"

// Keeps properties in one in-memory map shared by the C entry points. The setter checks the name,
// the value length and earlier "ro." writes before it touches the map, so a refused write changes
// nothing.
#define HOSTPROP_EXPORT __attribute__((visibility("default")))

namespace {

// Allocated once and never freed, so calls made during static destruction still find a live map.
std::map<std::string, std::string>& store() {
  static auto* props = new std::map<std::string, std::string>();
  return *props;
}

// Names are dot-separated words of letters, digits and "_-@:"; no empty word.
bool legalName(const char* name) {
  const size_t len = std::strlen(name);
  if (len == 0 || name[0] == '.' || name[len - 1] == '.') return false;
  for (size_t i = 0; i < len; ++i) {
    const char c = name[i];
    if (c == '.') {
      // i is at least 1 here, since a leading dot was refused above.
      if (name[i - 1] == '.') return false;
      continue;
    }
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '@' || c == ':';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

extern "C" HOSTPROP_EXPORT int __system_property_get(const char* name, char* value) {
  if (value == nullptr) return 0;
  value[0] = '\0';
  if (name == nullptr) return 0;
  const auto it = store().find(name);
  if (it == store().end()) return 0;
  // The setter limits values to 91 characters, so with the terminator they fit the caller's 92
  // bytes.
  std::memcpy(value, it->second.c_str(), it->second.size() + 1);
  return static_cast<int>(it->second.size());
}

extern "C" HOSTPROP_EXPORT int __system_property_set(const char* name, const char* value) {
  if (name == nullptr || !legalName(name)) return -1;
  if (value == nullptr) value = "";
  if (std::strlen(value) >= PROP_VALUE_MAX) return -1;
  const bool readOnly = std::strncmp(name, "ro.", 3) == 0;
  auto& props = store();
  // The first write of a "ro." name passes, even with an empty value.
  if (readOnly && props.count(name) != 0) return -1;
  props[name] = value;
  return 0;
}

extern "C" HOSTPROP_EXPORT void host_property_reset(void) {
  store().clear();
}
