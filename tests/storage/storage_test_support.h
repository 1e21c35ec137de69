// Helpers shared by the storage tests.
#pragma once

#include <string>

#include "arguments_storage.h"
#include "storage_refusal.h"
#include "test_support.h"

namespace storage_test {

using remosaic_test::failStorageAllocations;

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
