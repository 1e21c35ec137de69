#include <android/log.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // On a host the Android log's default minimum is info; tests see every line.
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
