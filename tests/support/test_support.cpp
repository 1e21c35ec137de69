/*
 * Captures log lines in memory and wraps system properties, file reading and temporary directories
 * for the tests. LogCapture installs captureLogger(), which appends to one static vector that the
 * query methods read. Because that vector is shared, captures must not overlap: creating or
 * destroying one empties it, and destruction also puts the stderr logger back.
 */
#include "test_support.h"

#include <android/log.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host_properties.h"
#include "remosaic_log.h"

namespace remosaic_test {

namespace {

std::vector<LogLine>& captured() {
  static std::vector<LogLine> lines;
  return lines;
}

void captureLogger(const struct __android_logger_data* data, const char* message) {
  // A string cannot be built from a null tag, so it is stored as empty.
  captured().push_back({data->priority, data->tag != nullptr ? data->tag : "", message});
}

}  // namespace

LogCapture::LogCapture() {
  captured().clear();
  __android_log_set_logger(captureLogger);
}

LogCapture::~LogCapture() {
  __android_log_set_logger(__android_log_stderr_logger);
  captured().clear();
}

const std::vector<LogLine>& LogCapture::lines() const {
  return captured();
}

std::vector<std::string> LogCapture::texts() const {
  std::vector<std::string> texts;
  for (const auto& line : captured()) texts.push_back(line.text);
  return texts;
}

bool LogCapture::has(const std::string& text) const {
  return find(text) >= 0;
}

// Matches whole lines, not parts of them. Index 0 is a valid hit, so callers must compare with -1
// or test for >= 0.
int LogCapture::find(const std::string& text, size_t from) const {
  for (size_t i = from; i < captured().size(); ++i) {
    if (captured()[i].text == text) return static_cast<int>(i);
  }
  return -1;
}

void LogCapture::clear() {
  captured().clear();
}

void setProperty(const std::string& name, const std::string& value) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(0, __system_property_set(name.c_str(), value.c_str())) << name << "=" << value;
}

void resetProperties() {
  host_property_reset();
}

std::string readFile(const std::string& path) {
  // A file that cannot be opened yields an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TempDir::TempDir() {
  char pattern[] = "/tmp/remosaic_test_XXXXXX";
  // mkdtemp() writes the final name into the array, so it must be writable.
  if (mkdtemp(pattern) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::system(("rm -rf '" + path_ + "'").c_str());
}

void RemosaicTest::SetUp() {
  resetProperties();
  // Set after the reset, which would otherwise remove it.
  setProperty("vendor.remosaic.debug.loglevel", "3");
}

void RemosaicTest::TearDown() {
  resetProperties();
}

}  // namespace remosaic_test
