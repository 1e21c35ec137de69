// Shared helpers of the unit tests: Android log capture and property store.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace remosaic_test {

struct LogLine {
  int priority;
  std::string tag;
  std::string text;
};

// Captures every Android log line written while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const;
  std::vector<std::string> texts() const;
  // Whether some captured line has exactly this text.
  bool has(const std::string& text) const;
  // Index of the first line with this text at or after `from`, or -1.
  int find(const std::string& text, size_t from = 0) const;
  void clear();
};

void setProperty(const std::string& name, const std::string& value);
void resetProperties();

// Whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

// A fresh directory under /tmp, removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Resets the property store and turns every log level on (loglevel 3).
class RemosaicTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace remosaic_test
