// Mirrors arbitrary frames of arbitrary geometry twice: the second run must
// give the frame back, and neither may touch a byte past its length.
#include <cstdint>
#include <cstring>
#include <vector>

#include "dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const unsigned long width = (data[0] | (data[1] << 8)) % 4096;
  const unsigned long height = data[2] % 64;
  // Exactly the remaining bytes, so that the sanitizer sees any overrun.
  std::vector<uint8_t> frame(data + 3, data + size);
  const std::vector<uint8_t> original = frame;
  void* pixels = frame.empty() ? nullptr : frame.data();
  remosaic::mirrorFrame(pixels, frame.size(), width, height);
  remosaic::mirrorFrame(pixels, frame.size(), width, height);
  if (frame != original) __builtin_trap();
  return 0;
}
