/*
 * Checks the life of the argument storage: creation and retry through the singleton, the two
 * resets, deletion, the library name copy and the debug property that is merged into mode.
 * Completeness of a reset is judged on the raw bytes behind the virtual table pointer, so fields
 * need not be listed. The singleton pointer and the properties are shared state; a test that
 * deletes the instance itself must also clear the pointer.
 */
#include "arguments_storage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "storage_test_support.h"

using remosaic::ArgumentsStorage;
using remosaic::Singleton;
using remosaic_test::setProperty;
using storage_test::failStorageAllocations;

namespace {

class ArgumentsStorageTest : public storage_test::StorageTest {};

// Bytes of the storage after its virtual table pointer.
unsigned char* dataBegin(ArgumentsStorage& s) {
  // The virtual table pointer is left out because a test overwrites this range with memset, and
  // virtual calls on the object must still work afterwards.
  return reinterpret_cast<unsigned char*>(&s) + sizeof(void*);
}
size_t dataSize() {
  return sizeof(ArgumentsStorage) - sizeof(void*);
}

bool allDataZero(ArgumentsStorage& s) {
  const unsigned char* p = dataBegin(s);
  // Looking at bytes instead of named fields means that a field added later is covered without a
  // change here.
  for (size_t i = 0; i < dataSize(); ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

TEST_F(ArgumentsStorageTest, FirstFetchCreatesZeroFilledStorageOnce) {
  EXPECT_EQ(nullptr, Singleton<ArgumentsStorage>::mInst);
  ArgumentsStorage* first = Singleton<ArgumentsStorage>::getInstance();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, Singleton<ArgumentsStorage>::mInst);
  EXPECT_TRUE(allDataZero(*first));
  EXPECT_EQ(first, Singleton<ArgumentsStorage>::getInstance());

  Singleton<ArgumentsStorage>::destroyInstance();
  EXPECT_EQ(nullptr, Singleton<ArgumentsStorage>::mInst);
  // The address is not compared with the first one, since the allocator may hand out the same
  // memory again.
  ASSERT_NE(nullptr, Singleton<ArgumentsStorage>::getInstance());
}

TEST_F(ArgumentsStorageTest, FailedAllocationIsStoredAsNullAndRetried) {
  // Refuses one allocation: the first fetch gets null, and the second one tries again and
  // succeeds.
  failStorageAllocations(1);
  EXPECT_EQ(nullptr, Singleton<ArgumentsStorage>::getInstance());
  EXPECT_EQ(nullptr, Singleton<ArgumentsStorage>::mInst);
  ArgumentsStorage* retried = Singleton<ArgumentsStorage>::getInstance();
  ASSERT_NE(nullptr, retried);
  EXPECT_EQ(retried, Singleton<ArgumentsStorage>::mInst);
}

// Both resets release the owned strings (the leak checker of the sanitizer
// build notices a missing release) and clear every field, the last one too.
TEST_F(ArgumentsStorageTest, ResetReleasesStringsAndClearsEveryField) {
  for (void (ArgumentsStorage::*reset)() : {&ArgumentsStorage::init, &ArgumentsStorage::cleanup}) {
    ArgumentsStorage& s = storage();
    // The non-zero fill exposes a field that the reset misses. The strings must be set after it,
    // or the reset would free 0xa5 patterns as pointers.
    std::memset(dataBegin(s), 0xa5, dataSize());
    s.bin_filepath = strdup("0");
    s.bin_filename = strdup("tunable_param.bin");
    s.model_token = strdup("Q");
    (s.*reset)();
    EXPECT_TRUE(allDataZero(s));
    EXPECT_EQ(nullptr, s.bin_filename);
    EXPECT_STREQ("", s.libname);
    EXPECT_FALSE(s.status[remosaic::DEINIT_DONE]);
    EXPECT_EQ(0, s.xtc_type);

    // The storage is usable again: a later generation makes new copies.
    s.bin_filename = strdup("other.bin");
    (s.*reset)();
    EXPECT_EQ(nullptr, s.bin_filename);
  }
}

TEST_F(ArgumentsStorageTest, DeleteReleasesOnlyTheOwnedStrings) {
  static char frame[16];
  ArgumentsStorage& s = storage();
  s.bin_filepath = strdup("0");
  s.bin_filename = strdup("tunable_param.bin");
  s.model_token = strdup("Q");
  // Freeing this static array would be an invalid free, so a wrong release shows up when the
  // storage is deleted.
  s.src = {-1, frame, sizeof(frame)};  // owned by the host: never freed
  s.port_buffer = frame;
  ArgumentsStorage* base = &s;
  delete base;
  // The instance was deleted behind the singleton's back; without this the pointer would dangle
  // and a later fetch would return it.
  Singleton<ArgumentsStorage>::mInst = nullptr;
}

TEST_F(ArgumentsStorageTest, SetLibnameCopiesTextAndCutsAfter63Characters) {
  const std::string s63(63, 'a');
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"libremosaiclib_mq2_tqpl.so", "libremosaiclib_mq2_tqpl.so"},
      {"%s%n%d.so", "%s%n%d.so"},  // never read as a format
      {"", ""},
      {s63, s63},
      {s63 + "b", s63},
      {std::string(200, 'c'), std::string(63, 'c')},
  };
  ArgumentsStorage& s = storage();
  for (const auto& c : cases) {
    // Old text without a terminator makes a copy that forgets its own terminator visible, even for
    // the empty name.
    std::memset(s.libname, 'x', sizeof(s.libname));
    s.setLibname(c.name.c_str());
    EXPECT_EQ(c.expected, std::string(s.libname)) << c.name;
  }
}

TEST_F(ArgumentsStorageTest, UpdatePropertyAddsBitsInRangeOnly) {
  const struct {
    const char* value;  // nullptr: property unset
    int32_t modeBefore;
    bool result;
    int32_t modeAfter;
  } cases[] = {
      {nullptr, 0x11, true, 0x11},
      {"", 0x11, true, 0x11},
      {"0", 0x11, true, 0x11},
      {"64", 0x11, true, 0x51},
      {"511", 0x11, true, 0x1ff},
      {"511", INT32_MIN, true, INT32_MIN | 0x1ff},
      {"512", 0x11, false, 0x11},
      {"-1", 0x11, false, 0x11},
      {"-2147483648", 0x11, false, 0x11},
      {"abc", 0x11, true, 0x11},
  };
  for (const auto& c : cases) {
    // Drops the value of the row before, so that an unset property is really unset.
    remosaic_test::resetProperties();
    if (c.value != nullptr) setProperty("vendor.remosaic.debug.bypass", c.value);
    ArgumentsStorage& s = storage();
    s.mode = c.modeBefore;
    EXPECT_EQ(c.result, s.updateProperty()) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(c.modeAfter, s.mode) << (c.value ? c.value : "(unset)");
  }
}

TEST_F(ArgumentsStorageTest, UpdatePropertyNeverClearsBitsAndIsReadEveryCall) {
  ArgumentsStorage& s = storage();
  s.mode = 0x11;
  setProperty("vendor.remosaic.debug.bypass", "64");
  EXPECT_TRUE(s.updateProperty());
  setProperty("vendor.remosaic.debug.bypass", "2");
  EXPECT_TRUE(s.updateProperty());
  setProperty("vendor.remosaic.debug.bypass", "0");
  EXPECT_TRUE(s.updateProperty());
  // 0x11 | 0x40 | 0x02 is 0x53; the final 0 adds nothing and takes nothing away.
  EXPECT_EQ(0x53, s.mode);
}

TEST_F(ArgumentsStorageTest, UpdatePropertyIgnoresPropertyBehindClosedGate) {
  setProperty("vendor.remosaic.debuggable", "0");
  // 512 is refused when the gate is open. Here it succeeds too, so the value is not even judged.
  for (const char* value : {"64", "512"}) {
    setProperty("vendor.remosaic.debug.bypass", value);
    ArgumentsStorage& s = storage();
    s.mode = 0x11;
    EXPECT_TRUE(s.updateProperty()) << value;
    EXPECT_EQ(0x11, s.mode) << value;
  }
}

}  // namespace
