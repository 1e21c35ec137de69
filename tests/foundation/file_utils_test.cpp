/*
 * Runs the file helpers on real files in a temporary directory and checks three things: the
 * result, what is on disk afterwards, and the log lines written. The expected lines contain the
 * function name and number in angle brackets, so changing those in the helpers breaks these tests.
 * LogCapture collects the lines from its creation on, and clear() drops those of the preparing
 * steps.
 */
#include <android/log.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "file_utils.h"
#include "test_support.h"

using namespace remosaic;
using remosaic_test::LogCapture;

namespace {

using remosaic_test::readFile;

class FileUtilsTest : public remosaic_test::RemosaicTest {
 protected:
  // The name may contain a directory, as in "missing/x"; nothing is created here, so opening such
  // a path fails.
  std::string path(const char* name) const { return temp_.path() + "/" + name; }
  remosaic_test::TempDir temp_;
};

TEST_F(FileUtilsTest, DumpTextWritesTextAndLineFeed) {
  LogCapture log;
  const std::string file = path("a.txt");
  EXPECT_TRUE(dumpText(file.c_str(), "100% %s %d"));  // never read as a format
  EXPECT_EQ("100% %s %d\n", readFile(file));
  EXPECT_TRUE(dumpText(file.c_str(), ""));  // replaces the content
  EXPECT_EQ("\n", readFile(file));
  EXPECT_EQ(std::vector<std::string>({"(RemosaicUtils ) <dumpText:42> dump file : " + file,
                                      "(RemosaicUtils ) <dumpText:42> dump file : " + file}),
            log.texts());
}

// The null check has to come before the file is opened for writing, because opening would already
// empty it.
TEST_F(FileUtilsTest, DumpTextNullTextTouchesNothing) {
  LogCapture log;
  const std::string file = path("keep.txt");
  ASSERT_TRUE(dumpText(file.c_str(), "kept"));
  log.clear();
  EXPECT_FALSE(dumpText(file.c_str(), nullptr));
  EXPECT_EQ("kept\n", readFile(file));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(FileUtilsTest, DumpBinaryWritesAllBytes) {
  LogCapture log;
  const std::string file = path("b.raw");
  const char data[] = {1, 0, 2, 0, 3};
  EXPECT_TRUE(dumpBinary(file.c_str(), data, sizeof(data)));
  // The length is passed explicitly, since a string built from the pointer alone would end at the
  // first zero byte, after one character.
  EXPECT_EQ(std::string(data, sizeof(data)), readFile(file));
  EXPECT_EQ(std::vector<std::string>({"(RemosaicUtils ) <dumpBinary:57> wrote 5/5 bytes",
                                      "(RemosaicUtils ) <dumpBinary:59> dump file : " + file}),
            log.texts());
}

TEST_F(FileUtilsTest, DumpBinaryRefusesEmptyInput) {
  LogCapture log;
  const std::string file = path("none.raw");
  const char data[] = {1};
  EXPECT_FALSE(dumpBinary(file.c_str(), data, 0));
  EXPECT_FALSE(dumpBinary(file.c_str(), nullptr, 1));
  // The refusals themselves log nothing: the single line expected below comes from this exist()
  // call.
  EXPECT_FALSE(exist(file.c_str()));
  EXPECT_EQ(
      std::vector<std::string>({"(RemosaicUtils ) <exist:67> error : No such file or directory"}),
      log.texts());
}

TEST_F(FileUtilsTest, UnopenableFileIsAnError) {
  LogCapture log;
  const std::string file = path("missing/x");
  const char data[] = {1};
  EXPECT_FALSE(dumpText(file.c_str(), "x"));
  EXPECT_FALSE(dumpBinary(file.c_str(), data, 1));
  ASSERT_EQ(2u, log.lines().size());
  EXPECT_EQ(ANDROID_LOG_ERROR, log.lines()[0].priority);
  EXPECT_EQ("(RemosaicUtils ) <dumpText:36> failed to open() : " + file, log.lines()[0].text);
  EXPECT_EQ("(RemosaicUtils ) <dumpBinary:52> failed to open() : " + file, log.lines()[1].text);
}

TEST_F(FileUtilsTest, ExistSeesFilesAndDirectories) {
  ASSERT_TRUE(dumpText(path("f").c_str(), "x"));
  EXPECT_TRUE(exist(path("f").c_str()));
  EXPECT_TRUE(exist(temp_.path().c_str()));
  EXPECT_FALSE(exist(path("nothing").c_str()));
}

TEST_F(FileUtilsTest, MakeDirectoryMakesOneLevelWithOwnerOnlyMode) {
  LogCapture log;
  const mode_t oldMask = umask(0022);
  const std::string made = path("d");
  EXPECT_TRUE(makeDirectory(made.c_str()));
  struct stat info;
  ASSERT_EQ(0, stat(made.c_str(), &info));
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // A mask of 0022 would leave group and others their read bits, so 0700 shows that these were not
  // requested.
  EXPECT_EQ(0700u, info.st_mode & 0777);
  umask(0077 | 0200);  // the creation mask still applies
  EXPECT_TRUE(makeDirectory(path("masked").c_str()));
  ASSERT_EQ(0, stat(path("masked").c_str(), &info));
  // The mask is now 0277, and 0700 without those bits is 0500.
  EXPECT_EQ(0500u, info.st_mode & 0777);
  // The mask belongs to the whole process, so the old one is put back for later tests.
  umask(oldMask);

  log.clear();
  EXPECT_FALSE(makeDirectory(made.c_str()));  // already there
  EXPECT_FALSE(makeDirectory(path("no/parent").c_str()));
  EXPECT_FALSE(exist(path("no").c_str()));
  // The failed exist() call logs a line too, so the two messages are picked by position.
  EXPECT_EQ("(RemosaicUtils ) <makeDirectory:75> error : File exists", log.texts().at(0));
  EXPECT_EQ("(RemosaicUtils ) <makeDirectory:75> error : No such file or directory",
            log.texts().at(1));
}

TEST_F(FileUtilsTest, LevelsGateTheMessages) {
  LogCapture log;
  const char data[] = {1};
  // Level 2 leaves DEBUG off, which drops the lines of the successful dump. With the property
  // unset further down, even the error is dropped and the count stays at 1.
  remosaic_test::setProperty("vendor.remosaic.debug.loglevel", "2");
  EXPECT_TRUE(dumpBinary(path("q").c_str(), data, 1));
  EXPECT_FALSE(dumpText(path("missing/x").c_str(), "x"));
  EXPECT_EQ(1u, log.lines().size());  // the error only
  remosaic_test::resetProperties();
  EXPECT_FALSE(dumpText(path("missing/x").c_str(), "x"));
  EXPECT_EQ(1u, log.lines().size());
}

}  // namespace
