// Byte layout of the frames that the vendor library reads and writes, and the
// least buffer that holds one.
#pragma once

#include <cstdint>

namespace remosaic {

// A frame of `width` x `height` samples, rows one after the other:
// - row length: the bytes of `width` samples: UNPACK 2 bytes a sample,
//   MIPI_PACK 5 bytes per 4 samples, PACK12_PACK 3 bytes per 2 samples (both
//   per started group), MTK_PACK 10 bits a sample, packed (width x 10 / 8
//   bytes, rounded up);
// - row stride: the row length for UNPACK; for the packed formats the row
//   length rounded up to a multiple of `padModulo` (not rounded when it is 1
//   or less);
// - the least buffer: (height - 1) strides and one row length, as the last
//   row has no padding after it; 0 when width or height is 0.
struct FrameLayout {
  uint64_t rowLength;
  uint64_t stride;
  uint64_t leastBytes;
};

// The layout of a frame in `packType` (an e_remosaic_pack_type value). False
// for an unknown pack type or a frame whose sizes do not fit in 64 bits.
bool frameLayout(uint64_t width, uint64_t height, int32_t packType, int32_t padModulo,
                 FrameLayout* layout);

}  // namespace remosaic
