// Shared set-up of the vendor-bridge tests: a cleared argument storage, a
// zero-filled LibCaller and the stand-in vendor library's hooks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "arguments_storage.h"
#include "lib_caller.h"
#include "test_support.h"
#include "vendorlib_test.h"

namespace remosaic_test {

constexpr const char* kStandIn = "libremosaiclib_mq2_tqpl.so";
constexpr const char* kStandInWithoutV2 = "libremosaiclib_missing_entry.so";

class VendorTest : public RemosaicTest {
 protected:
  void SetUp() override {
    RemosaicTest::SetUp();
    hooks = vendorlibHooks();
    ASSERT_NE(nullptr, hooks) << "stand-in vendor library not found";
    ASSERT_NE(nullptr, openFromLibDir(kStandInWithoutV2));
    hooks->reset();
    storage = remosaic::Singleton<remosaic::ArgumentsStorage>::getInstance();
    ASSERT_NE(nullptr, storage);
    storage->init();
  }

  void TearDown() override {
    caller.cleanup();
    if (storage != nullptr) storage->cleanup();
    if (hooks != nullptr) hooks->reset();
    RemosaicTest::TearDown();
  }

  // The stand-in's copy of `item`, empty when it has none.
  std::vector<uint8_t> copyOf(VendorlibItem item) const {
    std::vector<uint8_t> bytes(hooks->copy(item, nullptr, 0));
    hooks->copy(item, bytes.data(), bytes.size());
    return bytes;
  }

  const VendorlibHooks* hooks = nullptr;
  remosaic::ArgumentsStorage* storage = nullptr;
  remosaic::LibCaller caller{};
};

// A record image built byte by byte, independently of the record structs.
class Bytes {
 public:
  explicit Bytes(size_t size) : mBytes(size, 0) {}

  void u32(size_t offset, uint32_t value) { put(offset, &value, sizeof(value)); }
  void i32(size_t offset, int32_t value) { put(offset, &value, sizeof(value)); }
  void f32(size_t offset, float value) { put(offset, &value, sizeof(value)); }
  void u64(size_t offset, uint64_t value) { put(offset, &value, sizeof(value)); }
  void ptr(size_t offset, const void* value) { u64(offset, reinterpret_cast<uintptr_t>(value)); }

  const std::vector<uint8_t>& bytes() const { return mBytes; }

 private:
  // Little-endian, whatever the host.
  void put(size_t offset, const void* value, size_t size) {
    uint64_t bits = 0;
    std::memcpy(&bits, value, size);
    for (size_t i = 0; i < size; ++i) mBytes.at(offset + i) = static_cast<uint8_t>(bits >> (8 * i));
  }

  std::vector<uint8_t> mBytes;
};

// Empty when equal; else the first differing offsets, for the failure message.
inline std::string differences(const std::vector<uint8_t>& expected,
                               const std::vector<uint8_t>& actual) {
  std::ostringstream out;
  if (expected.size() != actual.size()) {
    out << "size " << actual.size() << " instead of " << expected.size();
    return out.str();
  }
  int shown = 0;
  for (size_t i = 0; i < expected.size() && shown < 8; ++i) {
    if (expected[i] != actual[i]) {
      out << "[0x" << std::hex << i << "] 0x" << int(actual[i]) << " instead of 0x"
          << int(expected[i]) << std::dec << "; ";
      ++shown;
    }
  }
  return out.str();
}

// A fake address for gain maps the stand-in is told not to touch.
inline void* fakeAddress(uintptr_t n) {
  return reinterpret_cast<void*>(0x7f0000000000u + n * 0x1000u);
}

}  // namespace remosaic_test
