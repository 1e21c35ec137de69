#pragma once

// Marks what the library exports; everything else is hidden.
#define REMOSAIC_EXPORT __attribute__((visibility("default")))
