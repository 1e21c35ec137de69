#include "storage_test_support.h"

#include <cstdlib>
#include <new>

namespace {

int pendingStorageFailures = 0;

}  // namespace

// The singleton allocates with the non-throwing operator new; this replacement
// can refuse the storage's size on demand and otherwise allocates as usual.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (pendingStorageFailures > 0 && size == sizeof(remosaic::ArgumentsStorage)) {
    --pendingStorageFailures;
    return nullptr;
  }
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace storage_test {

void failStorageAllocations(int count) {
  pendingStorageFailures = count;
}

void StorageTest::SetUp() {
  RemosaicTest::SetUp();
  pendingStorageFailures = 0;
  remosaic::Singleton<remosaic::ArgumentsStorage>::destroyInstance();
}

void StorageTest::TearDown() {
  pendingStorageFailures = 0;
  remosaic::Singleton<remosaic::ArgumentsStorage>::destroyInstance();
  RemosaicTest::TearDown();
}

remosaic::ArgumentsStorage& StorageTest::storage() {
  remosaic::ArgumentsStorage* storage =
      remosaic::Singleton<remosaic::ArgumentsStorage>::getInstance();
  if (storage == nullptr) std::abort();
  return *storage;
}

}  // namespace storage_test
