#include "arguments_storage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "remosaic_property.h"

namespace remosaic {

template <>
ArgumentsStorage* Singleton<ArgumentsStorage>::mInst = nullptr;

namespace {

void releaseStrings(ArgumentsStorage& storage) {
  std::free(storage.bin_filepath);
  std::free(storage.bin_filename);
  std::free(storage.model_token);
  storage.bin_filepath = nullptr;
  storage.bin_filename = nullptr;
  storage.model_token = nullptr;
}

}  // namespace

ArgumentsStorage::~ArgumentsStorage() {
  releaseStrings(*this);
}

void ArgumentsStorage::init() {
  releaseStrings(*this);
  // Back to the state of a fresh storage, which is created zero-filled: every
  // byte after the virtual table pointer, padding included, becomes 0. The data
  // members are plain numbers, pointers and arrays of them.
  unsigned char* const first = reinterpret_cast<unsigned char*>(&orgWidth);
  unsigned char* const end = reinterpret_cast<unsigned char*>(this) + sizeof(*this);
  std::memset(first, 0, static_cast<size_t>(end - first));
}

void ArgumentsStorage::cleanup() {
  init();
}

void ArgumentsStorage::setLibname(const char* name) {
  std::snprintf(libname, sizeof(libname), "%s", name);
}

bool ArgumentsStorage::updateProperty() {
  const int bits = getDebugProperty<int>("vendor.remosaic.debug.bypass", 0);
  // Taken as unsigned, so that a negative value is refused as well.
  if (static_cast<uint32_t>(bits) > static_cast<uint32_t>(kBymodeMask)) return false;
  mode |= bits;
  return true;
}

}  // namespace remosaic
