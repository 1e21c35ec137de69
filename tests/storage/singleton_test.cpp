#include <stdexcept>

#include "singleton.h"
#include "test_support.h"

namespace {

struct Counted {
  static int constructed;
  static bool failNext;
  Counted() {
    if (failNext) {
      failNext = false;
      throw std::runtime_error("constructor failed");
    }
    ++constructed;
  }
  virtual ~Counted() = default;
  int value;  // zero-filled before construction
};
int Counted::constructed = 0;
bool Counted::failNext = false;

using CountedSingleton = remosaic::Singleton<Counted>;

// A constructor that throws leaves no instance and no memory behind (the
// sanitized build checks for the leak), and the next fetch tries again.
TEST(SingletonTest, ThrowingConstructorLeavesNothingAndIsRetried) {
  Counted::failNext = true;
  EXPECT_THROW(CountedSingleton::getInstance(), std::runtime_error);
  EXPECT_EQ(nullptr, CountedSingleton::mInst);
  Counted* instance = CountedSingleton::getInstance();
  ASSERT_NE(nullptr, instance);
  EXPECT_EQ(0, instance->value);
  EXPECT_EQ(instance, CountedSingleton::getInstance());
  EXPECT_EQ(1, Counted::constructed);
  CountedSingleton::destroyInstance();
  EXPECT_EQ(nullptr, CountedSingleton::mInst);
}

}  // namespace
