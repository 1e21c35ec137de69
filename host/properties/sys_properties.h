// System property calls of the platform C library, for builds off the device.
// On a device these come from bionic; on a host build the library below,
// libhostprops.so, provides them with the same contract.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Longest value, terminator included.
#define PROP_VALUE_MAX 92

// Copies the value of `name` into `value` (at least PROP_VALUE_MAX bytes) and
// returns its length; an unset name gives the empty string and 0.
int __system_property_get(const char* name, char* value);

// Sets `name` to `value`: 0 when written, -1 when refused (invalid name, value
// of PROP_VALUE_MAX characters or more, or a second write of a "ro." name).
int __system_property_set(const char* name, const char* value);

#ifdef __cplusplus
}
#endif
