/*
 * Works out how many bytes a row, a padded row and a whole frame take in each pack type, so a
 * caller can hold a buffer's size against what the frame needs. frameLayout gets the row length
 * from rowLength, rounds it up to the stride and adds up the rows. Steps that could pass 64 bits
 * are checked, and on failure the caller's layout is left unwritten.
 */
#include "frame_layout.h"

#include "remosaic_enums.h"

namespace remosaic {

namespace {

// Bytes of the started groups of `groupSamples` samples; false on overflow.
bool groupBytes(uint64_t samples, uint64_t groupSamples, uint64_t bytesPerGroup, uint64_t* bytes) {
  // Counting the remainder separately avoids the wrap that samples + groupSamples - 1 could cause;
  // 10 samples in groups of 4 make 3 groups.
  const uint64_t groups = samples / groupSamples + (samples % groupSamples != 0 ? 1 : 0);
  return !__builtin_mul_overflow(groups, bytesPerGroup, bytes);
}

bool rowLength(uint64_t width, int32_t packType, uint64_t* bytes) {
  switch (packType) {
    case UNPACK: return groupBytes(width, 1, 2, bytes);
    case MIPI_PACK: return groupBytes(width, 4, 5, bytes);
    case PACK12_PACK: return groupBytes(width, 2, 3, bytes);
    case MTK_PACK: {
      // ceil(width x 10 / 8) = ceil(width x 5 / 4), without forming width x 5.
      uint64_t whole = 0;
      if (__builtin_mul_overflow(width / 4, uint64_t{5}, &whole)) return false;
      // Width 6 gives 5 bytes for the whole group and (2 x 5 + 3) / 4 = 3 for the rest: 8 bytes
      // for 60 bits.
      return !__builtin_add_overflow(whole, (width % 4 * 5 + 3) / 4, bytes);
    }
    default: return false;
  }
}

}  // namespace

bool frameLayout(uint64_t width, uint64_t height, int32_t packType, int32_t padModulo,
                 FrameLayout* layout) {
  uint64_t length = 0;
  if (!rowLength(width, packType, &length)) return false;
  uint64_t stride = length;
  if (packType != UNPACK && padModulo > 1) {
    const uint64_t modulo = static_cast<uint64_t>(padModulo);
    const uint64_t over = length % modulo;
    // A 15-byte row with modulo 16 has over = 15 and grows by 1 to 16; a row that already fits
    // gets no padding.
    if (over != 0 && __builtin_add_overflow(length, modulo - over, &stride)) return false;
  }
  uint64_t least = 0;
  if (width != 0 && height != 0) {
    if (__builtin_mul_overflow(height - 1, stride, &least)) return false;
    if (__builtin_add_overflow(least, length, &least)) return false;
  }
  *layout = {length, stride, least};
  return true;
}

}  // namespace remosaic
