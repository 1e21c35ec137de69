#include "storage_refusal.h"

#include <cstddef>
#include <new>

#include "arguments_storage.h"

namespace {

// Allocations still to refuse; negative refuses every one.
int pendingStorageFailures = 0;

}  // namespace

// The singleton allocates with the non-throwing operator new; this replacement
// can refuse the storage's size on demand and otherwise allocates as usual.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (pendingStorageFailures != 0 && size == sizeof(remosaic::ArgumentsStorage)) {
    if (pendingStorageFailures > 0) --pendingStorageFailures;
    return nullptr;
  }
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace remosaic_test {

void failStorageAllocations(int count) {
  pendingStorageFailures = count;
}

}  // namespace remosaic_test
