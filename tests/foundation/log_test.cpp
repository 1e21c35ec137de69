/*
 * Checks the two halves of logging: which levels the system properties enable, and how a line
 * looks once it is written. remosaic_get_log_level answers from the loglevel property, behind the
 * debuggable gate. remosaic_debug_log builds the line from module, function, number and message,
 * and REMOSAIC_LOG joins both by asking for the level first. Tests change properties freely and
 * count on the fixture to start them with every level enabled.
 */
#include <android/log.h>

#include <string>

#include "remosaic_log.h"
#include "test_support.h"

using namespace remosaic;
using remosaic_test::LogCapture;
using remosaic_test::setProperty;

namespace {

class LogTest : public remosaic_test::RemosaicTest {};

// Enabled levels (ERROR, WARN, INFO, DEBUG) that each loglevel value gives.
struct PresetCase {
  const char* value;  // nullptr: property unset
  int enabled[4];
};

TEST_F(LogTest, PresetSelectsLevelsForEveryModule) {
  const PresetCase cases[] = {
      {nullptr, {0, 0, 0, 0}}, {"0", {0, 0, 0, 0}}, {"1", {1, 1, 0, 0}},
      {"2", {1, 1, 1, 0}},     {"3", {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    // Removes the value the fixture or the previous case has set, so that the nullptr case really
    // runs with the property unset.
    remosaic_test::resetProperties();
    if (c.value != nullptr) setProperty("vendor.remosaic.debug.loglevel", c.value);
    for (int module = 0; module < kLogModuleCount; ++module) {
      // Level 0 is not a message level and is answered with 0 under every preset.
      EXPECT_EQ(0, remosaic_get_log_level(static_cast<remosaic_log_t>(module),
                                          static_cast<remosaic_log_level_t>(0)));
      for (int level = 1; level <= 4; ++level) {
        // Levels count from 1 and the array from 0: under "2", level 3 (INFO) reads enabled[2] = 1
        // and level 4 (DEBUG) reads enabled[3] = 0.
        EXPECT_EQ(c.enabled[level - 1],
                  remosaic_get_log_level(static_cast<remosaic_log_t>(module),
                                         static_cast<remosaic_log_level_t>(level)))
            << "loglevel " << (c.value ? c.value : "unset") << " module " << module << " level "
            << level;
      }
    }
  }
}

// An answer must not be cached, or a level changed while the process runs would have no effect.
TEST_F(LogTest, PropertyIsReadAgainAtEveryQuery) {
  EXPECT_EQ(1, remosaic_get_log_level(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_DEBUG));
  setProperty("vendor.remosaic.debug.loglevel", "0");
  EXPECT_EQ(0, remosaic_get_log_level(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR));
  setProperty("vendor.remosaic.debug.loglevel", "2");
  EXPECT_EQ(1, remosaic_get_log_level(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_INFO));
  EXPECT_EQ(0, remosaic_get_log_level(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_DEBUG));
}

TEST_F(LogTest, ClosedDebugGateSilencesEverything) {
  // The loglevel property stays as it was, so the gate alone turns ERROR off. The comparison
  // respects case: "TRUE" closes the gate, "true" opens it.
  for (const char* gate : {"0", "false", "TRUE"}) {
    setProperty("vendor.remosaic.debuggable", gate);
    EXPECT_EQ(0, remosaic_get_log_level(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR)) << gate;
  }
  setProperty("vendor.remosaic.debuggable", "true");
  EXPECT_EQ(1, remosaic_get_log_level(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR));
}

TEST_F(LogTest, ValuesOutsideThePresetsStayInTheTable) {
  const struct {
    const char* value;
    // Negative numbers and text act like "0", numbers above 3 like "3"; without this limit they
    // would index outside the presets.
    int error, debug;
  } cases[] = {{"-1", 0, 0}, {"-2147483648", 0, 0}, {"4", 1, 1}, {"99", 1, 1}, {"abc", 0, 0}};
  for (const auto& c : cases) {
    setProperty("vendor.remosaic.debug.loglevel", c.value);
    EXPECT_EQ(c.error, remosaic_get_log_level(REMOSAIC_MODULE_UTILS, REMOSAIC_LOG_ERROR))
        << c.value;
    EXPECT_EQ(c.debug, remosaic_get_log_level(REMOSAIC_MODULE_UTILS, REMOSAIC_LOG_DEBUG))
        << c.value;
  }
}

// The module shows only in the padded name within the text, the level only in the priority; the
// tag is the same for all of them.
TEST_F(LogTest, LineFormatPriorityAndTag) {
  LogCapture log;
  const struct {
    remosaic_log_t module;
    remosaic_log_level_t level;
    int priority;
    const char* text;
  } cases[] = {
      {REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_INFO, ANDROID_LOG_INFO,
       "(RemosaicServer) <doInit:199> request remosaic_init()"},
      {REMOSAIC_MODULE_LIB, REMOSAIC_LOG_ERROR, ANDROID_LOG_ERROR,
       "(RemosaicLib   ) <doInit:199> request remosaic_init()"},
      {REMOSAIC_MODULE_UTILS, REMOSAIC_LOG_WARN, ANDROID_LOG_WARN,
       "(RemosaicUtils ) <doInit:199> request remosaic_init()"},
      {REMOSAIC_MODULE_PROXY, REMOSAIC_LOG_DEBUG, ANDROID_LOG_DEBUG,
       "(RemosaicProxy ) <doInit:199> request remosaic_init()"},
  };
  for (const auto& c : cases) {
    log.clear();
    remosaic_debug_log(c.module, c.level, "doInit", 199, "request remosaic_init()");
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_EQ(c.priority, log.lines()[0].priority);
    EXPECT_EQ("Remosaic", log.lines()[0].tag);
    EXPECT_EQ(c.text, log.lines()[0].text);
  }
}

TEST_F(LogTest, MessageIsFormattedAndKeepsItsLineFeed) {
  LogCapture log;
  remosaic_debug_log(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_DEBUG, "operator()", 35, "%s : %3.4f\n",
                     "remosaic_init", 0.5);
  ASSERT_EQ(1u, log.lines().size());
  // The width 3 in %3.4f is a minimum, so the six characters of 0.5000 are kept whole.
  EXPECT_EQ("(RemosaicClient) <operator():35> remosaic_init : 0.5000\n", log.lines()[0].text);
}

TEST_F(LogTest, LongMessageIsCutAfter1023Characters) {
  LogCapture log;
  const std::string message(2000, 'x');
  remosaic_debug_log(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "f", 1, "%s", message.c_str());
  ASSERT_EQ(1u, log.lines().size());
  // The Android log formats the whole line into 1024 bytes too, so the line
  // ends within the message's first 1023 characters.
  const std::string prefix = "(RemosaicServer) <f:1> ";
  // The prefix takes 23 characters, which leaves 1023 - 23 = 1000 of the 2000 x's; the last of the
  // 1024 bytes is the terminating zero.
  EXPECT_EQ(prefix + std::string(1023 - prefix.size(), 'x'), log.lines()[0].text);
}

TEST_F(LogTest, LevelsOutsideOneToFourWriteNothing) {
  LogCapture log;
  // Covers both neighbours of the valid range 1 to 4 and a negative value, calling the function
  // directly without the macro's level check.
  for (int level : {0, 5, -1}) {
    remosaic_debug_log(REMOSAIC_MODULE_SERVER, static_cast<remosaic_log_level_t>(level), "f", 1,
                       "dropped");
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(LogTest, DisabledMessageIsNeverFormatted) {
  LogCapture log;
  setProperty("vendor.remosaic.debug.loglevel", "1");
  int evaluated = 0;
  // The counter reveals whether the arguments are evaluated. The macro must test the level before
  // touching them, which a plain function could not do.
  REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_INFO, "f", 1, "%d", ++evaluated);
  EXPECT_EQ(0, evaluated);
  REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "f", 2, "%d", ++evaluated);
  EXPECT_EQ(1, evaluated);
  EXPECT_EQ(std::vector<std::string>{"(RemosaicServer) <f:2> 1"}, log.texts());
}

TEST_F(LogTest, ModuleNamesArePaddedToFourteen) {
  // Listed in the order of the module values, which index the table. "RemosaicClient" fills all 14
  // characters, while "RemosaicLib" has 11 and gets three spaces. A new module needs its name here
  // as well.
  const char* expected[] = {"RemosaicClient", "RemosaicProxy ", "RemosaicBinder", "RemosaicServer",
                            "RemosaicDaemon", "RemosaicLib   ", "RemosaicUtils "};
  for (int i = 0; i < kLogModuleCount; ++i) EXPECT_STREQ(expected[i], remosaic_module_name[i]);
}

}  // namespace
