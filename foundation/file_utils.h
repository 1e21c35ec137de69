// Small file-system helpers of the debug dumps; each logs as "RemosaicUtils ".
#pragma once

#include <cstdint>

namespace remosaic {

// Writes `text` and one line feed to `path`; false for a null text or an
// unopenable file.
bool dumpText(const char* path, const char* text);

// Writes `size` bytes of `data` to `path` with one fwrite; false for null data,
// size 0 or an unopenable file. A short write still gives true.
bool dumpBinary(const char* path, const void* data, uint64_t size);

// Whether anything exists at `path`.
bool exist(const char* path);

// Makes the last component of `path` with mode 0700.
bool makeDirectory(const char* path);

}  // namespace remosaic
