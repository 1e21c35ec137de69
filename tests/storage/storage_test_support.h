// Helpers shared by the storage tests.
#pragma once

#include <string>

#include "arguments_storage.h"
#include "test_support.h"

namespace storage_test {

// Makes the next `count` non-throwing allocations of an ArgumentsStorage fail,
// as when the process is out of memory.
void failStorageAllocations(int count);

// Every test starts and ends without a storage, and with all log levels on.
class StorageTest : public remosaic_test::RemosaicTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Fetches (and on first use creates) the process-wide storage.
  static remosaic::ArgumentsStorage& storage();
};

using remosaic_test::TempDir;

}  // namespace storage_test
