/*
 * Checks the typed readers and the writer for system properties, and the host store that stands in
 * for the platform's property calls. A test puts a raw string in with setProperty or the typed
 * setter, reads it back through the typed getter or __system_property_get, and compares. The
 * earlier tests cover parsing, defaults, the debug gate and the longest value; the last one
 * exercises the store itself.
 */
#include <cstring>
#include <string>

#include "host_properties.h"
#include "remosaic_property.h"
#include "test_support.h"

using namespace remosaic;
using remosaic_test::setProperty;

namespace {

class PropertyTest : public remosaic_test::RemosaicTest {};

TEST_F(PropertyTest, BoolIsTrueOnlyForTrueAndOne) {
  const struct {
    const char* value;
    bool expected;
  } cases[] = {{"true", true}, {"1", true},   {"TRUE", false}, {"True", false},
               {"yes", false}, {"on", false}, {"0", false},    {"false", false},
               {"2", false},   {"01", false}, {" 1", false},   {"1 ", false}};
  for (const auto& c : cases) {
    setProperty("test.bool", c.value);
    // The default is the opposite of the expected value, so a getter that fell back to it would
    // fail the row instead of passing by luck.
    EXPECT_EQ(c.expected, getSystemPropertyAs<bool>("test.bool", !c.expected)) << c.value;
  }
}

TEST_F(PropertyTest, UnsetOrEmptyGivesTheDefault) {
  EXPECT_TRUE(getSystemPropertyAs<bool>("test.unset", true));
  EXPECT_FALSE(getSystemPropertyAs<bool>("test.unset", false));
  EXPECT_EQ(-5, getSystemPropertyAs<int>("test.unset", -5));
  setProperty("test.empty", "");
  EXPECT_TRUE(getSystemPropertyAs<bool>("test.empty", true));
  EXPECT_EQ(9, getSystemPropertyAs<int>("test.empty", 9));
}

TEST_F(PropertyTest, IntReadsTheLeadingDecimalNumber) {
  const struct {
    const char* value;
    int expected;
  } cases[] = {
      {"42", 42},
      {" 42", 42},
      {"\t-3", -3},
      {"+8", 8},
      {"7abc", 7},
      {"12abc", 12},
      {"0x10", 0},
      {"-2147483648", INT32_MIN},
      {"2147483647", INT32_MAX},
      // No number at the start, or outside 32 bits: the default.
      {"abc", -77},
      {"-", -77},
      {"+", -77},
      {" ", -77},
      {"2147483648", -77},
      {"-2147483649", -77},
      {"99999999999999999999", -77},
  };
  for (const auto& c : cases) {
    setProperty("test.int", c.value);
    // No row that parses expects -77, so that result can only be the default.
    EXPECT_EQ(c.expected, getSystemPropertyAs<int>("test.int", -77)) << c.value;
  }
}

TEST_F(PropertyTest, DebugPropertyHonoursTheGate) {
  const struct {
    const char* gate;  // nullptr: unset
    bool open;
  } cases[] = {{nullptr, true}, {"", true},       {"true", true}, {"1", true},
               {"0", false},    {"false", false}, {"yes", false}};
  for (const auto& c : cases) {
    // Empties the store for the row, so that a gate exists just where the row sets one.
    remosaic_test::resetProperties();
    setProperty("vendor.remosaic.debug.dump", "5");
    setProperty("vendor.remosaic.debug.info", "true");
    if (c.gate != nullptr) setProperty("vendor.remosaic.debuggable", c.gate);
    // The property holds 5 and the default is 3: a closed gate, such as "0", yields 3 although the
    // property is set.
    EXPECT_EQ(c.open ? 5 : 3, getDebugProperty<int>("vendor.remosaic.debug.dump", 3)) << c.gate;
    EXPECT_EQ(c.open, getDebugProperty<bool>("vendor.remosaic.debug.info", false)) << c.gate;
  }
}

TEST_F(PropertyTest, SetBoolWritesOneOrZero) {
  char value[PROP_VALUE_MAX];
  EXPECT_EQ(0, setSystemPropertyAs<bool>("test.flag", true));
  __system_property_get("test.flag", value);
  EXPECT_STREQ("1", value);
  EXPECT_EQ(0, setSystemPropertyAs<bool>("test.flag", false));
  __system_property_get("test.flag", value);
  EXPECT_STREQ("0", value);
  // The platform's refusal comes back unchanged.
  EXPECT_EQ(0, setSystemPropertyAs<bool>("ro.test.flag", true));
  // The write before has already fixed this ro. name, so even a different value gives -1.
  EXPECT_EQ(-1, setSystemPropertyAs<bool>("ro.test.flag", false));
}

TEST_F(PropertyTest, LongestValueIsReadWhole) {
  // 91 characters plus the terminator fill the 92 bytes of PROP_VALUE_MAX.
  const std::string longest(91, '7');
  setProperty("test.long", longest);
  EXPECT_EQ(-1, getSystemPropertyAs<int>("test.long", -1));  // far outside 32 bits
  char value[PROP_VALUE_MAX];
  EXPECT_EQ(91, __system_property_get("test.long", value));
  EXPECT_EQ(longest, value);
  // Again 91 characters, now with a number that fits: the trailing blanks do not stop the parse.
  setProperty("test.long", "1" + std::string(90, ' '));
  EXPECT_EQ(1, getSystemPropertyAs<int>("test.long", -1));
}

// Uses no fixture, so it empties the store itself before and after.
TEST(HostPropertyStore, FollowsThePlatformRules) {
  host_property_reset();
  char value[PROP_VALUE_MAX];
  // Fills the buffer with junk, so that the empty string read next proves the getter wrote a
  // terminator for an unset name.
  std::memset(value, 'x', sizeof(value));
  EXPECT_EQ(0, __system_property_get("never.set", value));
  EXPECT_STREQ("", value);

  EXPECT_EQ(0, __system_property_set("a.b", std::string(91, 'v').c_str()));
  EXPECT_EQ(-1, __system_property_set("a.b", std::string(92, 'v').c_str()));
  // The refused 92-character write has left the earlier value in place.
  EXPECT_EQ(91, __system_property_get("a.b", value));

  EXPECT_EQ(0, __system_property_set("ro.once", "1"));
  EXPECT_EQ(-1, __system_property_set("ro.once", "1"));
  EXPECT_EQ(-1, __system_property_set("ro.once", "2"));
  __system_property_get("ro.once", value);
  EXPECT_STREQ("1", value);
  EXPECT_EQ(0, __system_property_set("vendor.x", "1"));
  EXPECT_EQ(0, __system_property_set("vendor.x", "2"));

  for (const char* bad : {"", ".a", "a.", "a..b", "a b", "a/b", "a$"}) {
    EXPECT_EQ(-1, __system_property_set(bad, "1")) << bad;
  }
  EXPECT_EQ(-1, __system_property_set(nullptr, "1"));

  host_property_reset();
  EXPECT_EQ(0, __system_property_get("ro.once", value));
  EXPECT_EQ(0, __system_property_set("ro.once", "3"));
  host_property_reset();
}

}  // namespace
