// Bits of a camera's capability word.
#pragma once

#include <cstdint>

namespace remosaic {

constexpr int32_t CAPABILITY_HVX = 1;
constexpr int32_t CAPABILITY_GPU = 2;
constexpr int32_t CAPABILITY_XTC_GAINMAP_ONLY = 4;
constexpr int32_t CAPABILITY_RUN_4PIXELPROC = 8;
constexpr int32_t CAPABILITY_ITF_V3 = 16;

}  // namespace remosaic
