/*
 * Resets the storage singleton around each test, so that neither field values nor a pending
 * allocation refusal reach the next one.
 */
#include "storage_test_support.h"

#include <cstdlib>

namespace storage_test {

void StorageTest::SetUp() {
  RemosaicTest::SetUp();
  failStorageAllocations(0);
  remosaic::Singleton<remosaic::ArgumentsStorage>::destroyInstance();
}

void StorageTest::TearDown() {
  failStorageAllocations(0);
  remosaic::Singleton<remosaic::ArgumentsStorage>::destroyInstance();
  RemosaicTest::TearDown();
}

remosaic::ArgumentsStorage& StorageTest::storage() {
  remosaic::ArgumentsStorage* storage =
      remosaic::Singleton<remosaic::ArgumentsStorage>::getInstance();
  // A reference cannot express a missing storage, so a null result ends the process.
  if (storage == nullptr) std::abort();
  return *storage;
}

}  // namespace storage_test
