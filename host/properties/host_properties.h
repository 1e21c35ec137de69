// Test hooks of the host property store.
#pragma once

#include "sys_properties.h"

#ifdef __cplusplus
extern "C" {
#endif

// Forgets every property, "ro." ones included.
void host_property_reset(void);

#ifdef __cplusplus
}
#endif
