// Byte arrays of the buffers the request server owns (gain maps, side buffers,
// port buffer). Allocation never throws: a failure gives null.
#pragma once

#include <cstdint>

namespace remosaic {

uint8_t* allocateBytes(uint64_t numBytes);
void releaseBytes(uint8_t* bytes);

// Replacement of the two operations above, for tests that need allocations to
// fail or to hand out particular addresses. Null restores the heap.
struct ServerAllocator {
  uint8_t* (*allocate)(uint64_t numBytes);
  void (*release)(uint8_t* bytes);
};
void setServerAllocator(const ServerAllocator* allocator);

}  // namespace remosaic
