/*
 * Sends the server's byte buffers through one replaceable pair of functions, by default the heap.
 */
#include "server_memory.h"

#include <cstddef>
#include <limits>
#include <new>

namespace remosaic {

namespace {

uint8_t* heapAllocate(uint64_t numBytes) {
  // With a 32-bit size_t, the cast would turn 0x100000010 into 16.
  if (numBytes > std::numeric_limits<std::size_t>::max()) return nullptr;
  return new (std::nothrow) uint8_t[static_cast<std::size_t>(numBytes)];
}

void heapRelease(uint8_t* bytes) {
  delete[] bytes;
}

const ServerAllocator kHeap = {heapAllocate, heapRelease};
const ServerAllocator* gAllocator = &kHeap;

}  // namespace

uint8_t* allocateBytes(uint64_t numBytes) {
  return gAllocator->allocate(numBytes);
}

void releaseBytes(uint8_t* bytes) {
  if (bytes != nullptr) gAllocator->release(bytes);
}

// The pointer is kept, not the struct, so the allocator must outlive its use. Buffers are released
// through whichever allocator is current.
void setServerAllocator(const ServerAllocator* allocator) {
  gAllocator = allocator != nullptr ? allocator : &kHeap;
}

}  // namespace remosaic
