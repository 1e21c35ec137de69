// Allocation behind the per-call copy of the tuning-file name handed to the
// vendor library. std::malloc unless replaced; replaceable so that the path of
// a failed allocation can be exercised.
#pragma once

#include <cstddef>

namespace remosaic {

extern void* (*binFilenameAllocator)(size_t size);

}  // namespace remosaic
