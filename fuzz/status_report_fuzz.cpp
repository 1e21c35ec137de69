// Builds the status report of a storage filled with arbitrary values into a
// buffer of arbitrary length: no byte past the buffer is written, and the text
// always ends with its terminating zero.
#include <cstdint>
#include <cstring>
#include <vector>

#include "arguments_storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t length = (data[0] | (data[1] << 8)) % 8193;
  data += 2;
  size -= 2;
  remosaic::ArgumentsStorage* storage =
      remosaic::Singleton<remosaic::ArgumentsStorage>::getInstance();
  if (storage == nullptr) return 0;
  storage->init();
  // Every field after the virtual table pointer is a plain number or pointer;
  // only the three owned strings must stay null.
  uint8_t* fields = reinterpret_cast<uint8_t*>(&storage->orgWidth);
  const size_t available =
      sizeof(*storage) - static_cast<size_t>(fields - reinterpret_cast<uint8_t*>(storage));
  std::memcpy(fields, data, size < available ? size : available);
  storage->bin_filepath = storage->bin_filename = storage->model_token = nullptr;

  std::vector<char> buffer(length);
  storage->toString(buffer.data(), buffer.size(), (size & 1) != 0);
  if (length > 0 && std::memchr(buffer.data(), '\0', length) == nullptr) __builtin_trap();
  storage->init();
  return 0;
}
