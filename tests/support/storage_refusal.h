// Refusal of the argument storage's allocation, as when the process is out of
// memory. Linked only into the programs that test a missing storage.
#pragma once

namespace remosaic_test {

// Refuses every non-throwing allocation of an ArgumentsStorage until the next
// call.
constexpr int kRefuseEveryStorage = -1;

// Makes the next `count` non-throwing allocations of an ArgumentsStorage fail
// (every one for kRefuseEveryStorage); 0 lets them through again.
void failStorageAllocations(int count);

}  // namespace remosaic_test
