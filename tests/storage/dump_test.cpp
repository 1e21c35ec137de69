/*
 * Checks how dumps are selected, named and written, and how a frame is mirrored in place. The dump
 * tests point Dump::mDirPath at a temporary directory, fill the storage with a different text per
 * descriptor, choose a mask through a property, call Dump::dump and then compare the directory
 * with what they expect. The storage singleton, the dump path and the properties are shared state,
 * so the path is put back after each test. The mirrorFrame tests work on plain memory and need no
 * fixture.
 */
#include "dump.h"

#include <android/log.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "arguments_storage.h"
#include "build_config.h"
#include "build_settings.h"
#include "storage_test_support.h"

using remosaic::ArgumentsStorage;
using remosaic::BufferDesc;
using remosaic::Dump;
using remosaic::mirrorFrame;
using remosaic_test::LogCapture;
using remosaic_test::setProperty;
using storage_test::TempDir;

namespace {

using remosaic_test::readFile;

// Whether `name` is `expected`, where each '#' of `expected` stands for one digit.
bool matchesDigits(const std::string& name, const std::string& expected) {
  // Equal lengths keep both indexes below in range.
  if (name.size() != expected.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    // The cast matters: isdigit is undefined for a negative char.
    const bool ok = expected[i] == '#' ? std::isdigit(static_cast<unsigned char>(name[i])) != 0
                                       : name[i] == expected[i];
    if (!ok) return false;
  }
  return true;
}

// Gives each test a dump directory of its own, filled storage on request, and helpers that list,
// empty and check that directory.
class DumpTest : public storage_test::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    savedDirPath_ = Dump::mDirPath;
    dumpDir_ = tmp_.path() + "/camera";  // made by the first dump
    // Only the pointer is stored, so dumpDir_ must stay unchanged while a test runs. The directory
    // itself is not created, which lets dirExists tell whether a dump made it.
    Dump::mDirPath = dumpDir_.c_str();
  }
  void TearDown() override {
    Dump::mDirPath = savedDirPath_;
    StorageTest::TearDown();
  }

  // A storage after a processed frame, each buffer with its own content.
  ArgumentsStorage& filledStorage() {
    ArgumentsStorage& s = storage();
    // The two sizes differ so that a file name shows which one was used: 12x2 for the input, 16x4
    // for the output.
    s.imgWidth = 12;
    s.imgHeight = 2;
    s.iWidth = 16;
    s.iHeight = 4;
    // Seven zero-padded places would not be enough to tell: names carry the id as eight hex
    // digits, here 001a2b3c.
    s.frame_id = 0x1a2b3c;
    s.port0[129] = 48;
    for (BufferDesc ArgumentsStorage::*member : kDescriptors) {
      // The running number makes the texts differ, so data taken from the wrong descriptor is
      // noticed.
      data_.push_back("data of descriptor " + std::to_string(data_.size()));
      s.*member = {-1, &data_.back()[0], data_.back().size()};
    }
    return s;
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    // A directory that does not exist gives an empty list, the same as one without files.
    if (DIR* dir = opendir(dumpDir_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
      }
      closedir(dir);
    }
    // readdir promises no order, so the names are sorted to give a stable result.
    std::sort(names.begin(), names.end());
    return names;
  }
  void removeFiles() const {
    for (const std::string& name : files()) std::remove((dumpDir_ + "/" + name).c_str());
  }
  bool dirExists() const {
    struct stat info;
    return stat(dumpDir_.c_str(), &info) == 0;
  }
  std::string report(const ArgumentsStorage& s) const {
    // 8192 bytes leave room for 8191 characters and the terminator. The line feed added below is
    // part of the expected file content.
    std::vector<char> text(8192);
    s.toString(text.data(), text.size(), true);
    return std::string(text.data()) + "\n";
  }

  // Pointers to members let filledStorage give the descriptors their contents in one loop.
  static constexpr BufferDesc ArgumentsStorage::*kDescriptors[] = {
      &ArgumentsStorage::eep,
      &ArgumentsStorage::eep2,
      &ArgumentsStorage::sensor_eep,
      &ArgumentsStorage::pd_eep,
      &ArgumentsStorage::xtalk_gainmap,
      &ArgumentsStorage::xtalk_gainmap2,
      &ArgumentsStorage::sxtalk_gainmap,
      &ArgumentsStorage::pdxtalk_gainmap,
      &ArgumentsStorage::ggc_eep,
      &ArgumentsStorage::ggc_gainmap,
      &ArgumentsStorage::src,
      &ArgumentsStorage::dst,
  };

  TempDir tmp_;
  std::string dumpDir_;
  const char* savedDirPath_ = nullptr;
  std::list<std::string> data_;  // the buffers' contents; a list keeps them in place
};

// One dump kind with the file suffix and the data expected for it. The sizes inside the suffixes
// are those that filledStorage sets.
struct KindCase {
  int kind;
  const char* suffix;
  int maskBit;                            // 0: always written
  BufferDesc ArgumentsStorage::*written;  // nullptr: the report text
};

// Bit 1 selects the two frames, 2 the parameter report, 4 the EEPROM data and 8 the gain maps, so
// a mask of 15 turns on each of them.
const KindCase kKinds[] = {
    {remosaic::DUMP_EEP, "remosaic_dump_eep.dat", 4, &ArgumentsStorage::eep},
    {remosaic::DUMP_EEP2, "remosaic_dump_eep2.dat", 4, &ArgumentsStorage::eep2},
    {remosaic::DUMP_SENSOR_EEP, "remosaic_dump_sensor_eep.dat", 4, &ArgumentsStorage::sensor_eep},
    {remosaic::DUMP_PD_EEP, "remosaic_dump_pd_eep.dat", 4, &ArgumentsStorage::pd_eep},
    {remosaic::DUMP_XTALK_GAINMAP, "remosaic_dump_xtalk_gainmap_12x2.raw", 8,
     &ArgumentsStorage::xtalk_gainmap},
    {remosaic::DUMP_XTALK_GAINMAP2, "remosaic_dump_xtalk_gainmap2_12x2.raw", 8,
     &ArgumentsStorage::xtalk_gainmap2},
    {remosaic::DUMP_SXTALK_GAINMAP, "remosaic_dump_sxtalk_gainmap.raw", 8,
     &ArgumentsStorage::sxtalk_gainmap},
    {remosaic::DUMP_PDXTALK_GAINMAP, "remosaic_dump_pdxtalk_gainmap.raw", 8,
     &ArgumentsStorage::pdxtalk_gainmap},
    {remosaic::DUMP_GGC_EEP, "remosaic_dump_ggc_eep.dat", 4, &ArgumentsStorage::ggc_eep},
    {remosaic::DUMP_GGC_GAINMAP, "remosaic_dump_ggc_gainmap.raw", 8,
     &ArgumentsStorage::ggc_gainmap},
    {remosaic::DUMP_INPUT, "remosaic_input_12x2.raw", 1, &ArgumentsStorage::src},
    {remosaic::DUMP_OUTPUT, "remosaic_output_16x4.raw", 1, &ArgumentsStorage::dst},
    {remosaic::DUMP_PARAMETER, "parameter_12x2.txt", 2, nullptr},
    {remosaic::DUMP_PARAMETER_EXCEPTION, "parameter_exception_12x2.txt", 0, nullptr},
};

// Time of day to the microsecond, frame id, the two revisions, the kind's suffix.
std::string namePattern(const std::string& id, const std::string& suffix) {
  // The hour starts at offset 0, the minute at 4, the second at 8 and the microseconds at 12; the
  // time-of-day test cuts the name at these places.
  return std::string("##h_##m_##s_######_") + id + "_" + REMOSAIC_REVISION_A + "_" +
         REMOSAIC_REVISION_B + "_" + suffix;
}

// Every mask from 0 to 16 against every kind: a kind is written exactly when
// its bit is set (the exception report always), under its own name.
TEST_F(DumpTest, EachKindWritesItsDataUnderItsNameWhenItsBitIsSet) {
  ArgumentsStorage& s = filledStorage();
  // 16 is still a legal mask but holds none of the four bits, so it leaves just the exception
  // report.
  for (int mask = 0; mask <= 16; ++mask) {
    setProperty("vendor.remosaic.debug.dump", std::to_string(mask));
    for (const KindCase& c : kKinds) {
      SCOPED_TRACE("mask " + std::to_string(mask) + ", kind " + std::to_string(c.kind));
      // Starting from an empty directory ties whatever is found afterwards to this one call.
      removeFiles();
      EXPECT_TRUE(Dump::dump(c.kind));
      const std::vector<std::string> written = files();
      // An unselected kind still counts as success; what matters is that no file appears.
      if (c.maskBit != 0 && (mask & c.maskBit) == 0) {
        EXPECT_TRUE(written.empty());
        continue;
      }
      ASSERT_EQ(1u, written.size());
      EXPECT_TRUE(matchesDigits(written[0], namePattern("001a2b3c", c.suffix))) << written[0];
      const std::string content = readFile(dumpDir_ + "/" + written[0]);
      if (c.written != nullptr) {
        const BufferDesc& desc = s.*c.written;
        // The length is passed explicitly, so the comparison covers exactly numBytes bytes.
        EXPECT_EQ(std::string(static_cast<const char*>(desc.addr), desc.numBytes), content);
      } else {
        EXPECT_EQ(report(s), content);
      }
    }
  }
}

TEST_F(DumpTest, MaskOutOfRangeFailsEveryKindAndWritesNothing) {
  filledStorage();
  // 17 and -1 lie just outside the legal range of 0 to 16; the other two are the limits of a
  // 32-bit integer.
  for (const char* mask : {"17", "-1", "2147483647", "-2147483648"}) {
    setProperty("vendor.remosaic.debug.dump", mask);
    LogCapture log;
    // The range includes the exception report, which no bit guards, and the unknown kinds -1, 0
    // and 15. A bad mask fails them too, so it is judged before the kind.
    for (int kind = -1; kind <= 15; ++kind) EXPECT_FALSE(Dump::dump(kind)) << mask << " " << kind;
    EXPECT_FALSE(dirExists()) << mask;
    EXPECT_TRUE(log.lines().empty()) << mask;
  }
}

TEST_F(DumpTest, DefaultMaskWritesOnlyTheExceptionReport) {
  ArgumentsStorage& s = filledStorage();
  // The property is not set here, and the result is the same as for mask 0.
  for (const KindCase& c : kKinds) EXPECT_TRUE(Dump::dump(c.kind)) << c.kind;
  const std::vector<std::string> written = files();
  ASSERT_EQ(1u, written.size());
  EXPECT_TRUE(matchesDigits(written[0], namePattern("001a2b3c", "parameter_exception_12x2.txt")));
  EXPECT_EQ(report(s), readFile(dumpDir_ + "/" + written[0]));
}

TEST_F(DumpTest, KindOutsideTableWritesNothingAndSucceeds) {
  filledStorage();
  // With the four bits on, a missing file can only be due to the kind. An unknown kind is reported
  // as success, unlike a bad mask.
  setProperty("vendor.remosaic.debug.dump", "15");
  for (int kind : {0, 15, -1, INT_MIN, INT_MAX}) EXPECT_TRUE(Dump::dump(kind)) << kind;
  EXPECT_TRUE(files().empty());
}

TEST_F(DumpTest, EmptyOrNullBufferWritesNoFile) {
  ArgumentsStorage& s = filledStorage();
  // Three forms of nothing to write: a length without an address, an address without a length, and
  // neither. Each of them succeeds without a file.
  s.eep = {-1, nullptr, 10};
  s.eep2.numBytes = 0;
  s.src = {0, nullptr, 0};
  setProperty("vendor.remosaic.debug.dump", "15");
  for (int kind : {remosaic::DUMP_EEP, remosaic::DUMP_EEP2, remosaic::DUMP_INPUT}) {
    EXPECT_TRUE(Dump::dump(kind)) << kind;
  }
  EXPECT_TRUE(files().empty());
}

TEST_F(DumpTest, DumpsBeforeTheFirstFrameCarryIdZero) {
  ArgumentsStorage& s = filledStorage();
  // The id is printed as 32-bit hex, so -10 appears as fffffff6.
  for (const auto& idCase : {std::make_pair(0, "00000000"), std::make_pair(-10, "fffffff6")}) {
    s.frame_id = idCase.first;
    setProperty("vendor.remosaic.debug.dump", "4");
    removeFiles();
    ASSERT_TRUE(Dump::dump(remosaic::DUMP_EEP));
    ASSERT_EQ(1u, files().size());
    EXPECT_TRUE(matchesDigits(files()[0], namePattern(idCase.second, "remosaic_dump_eep.dat")))
        << files()[0];
  }
}

TEST_F(DumpTest, ReportDumpHoldsTheWholePortListingUpTo8191Characters) {
  ArgumentsStorage& s = filledStorage();
  // The last entry, "port1<249> : 100249" with its line feed, takes 20 characters, so 250 entries
  // come close to 5000.
  for (int i = 0; i < 250; ++i) s.port1[i] = 100000 + i;  // longer than 4095 characters
  setProperty("vendor.remosaic.debug.dump", "2");
  ASSERT_TRUE(Dump::dump(remosaic::DUMP_PARAMETER));
  ASSERT_EQ(1u, files().size());
  const std::string content = readFile(dumpDir_ + "/" + files()[0]);
  EXPECT_GT(content.size(), 4096u);
  // Finding the last entry right before the end mark shows that the listing was not cut.
  EXPECT_NE(std::string::npos, content.find("port1<249> : 100249\n***********Remosaic Info End"));

  for (int32_t* port : {s.port0, s.port1, s.port2, s.port3}) {
    // INT32_MIN prints as 11 characters, the longest a 32-bit value can be, which pushes the
    // report past the buffer and forces the cut.
    std::fill(port, port + remosaic::kPortWords, INT32_MIN);
  }
  removeFiles();
  ASSERT_TRUE(Dump::dump(remosaic::DUMP_PARAMETER));
  ASSERT_EQ(1u, files().size());
  EXPECT_EQ(8192u, readFile(dumpDir_ + "/" + files()[0]).size());  // 8191 and the line feed
}

TEST_F(DumpTest, DirectoryThatCannotBeMadeFailsWithError) {
  filledStorage();
  // The parent directory is missing as well, so creating just the last part of the path has to
  // fail.
  const std::string missing = tmp_.path() + "/missing/camera";
  Dump::mDirPath = missing.c_str();
  LogCapture log;
  EXPECT_TRUE(Dump::dump(remosaic::DUMP_EEP));  // disabled by the mask: not looked at
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(Dump::dump(remosaic::DUMP_PARAMETER_EXCEPTION));
  const int at = log.find("(RemosaicServer) <dump:172> failed to make directory");
  // Stops the test if the line is absent, because the result is used as an index next.
  ASSERT_GE(at, 0);
  EXPECT_EQ(ANDROID_LOG_ERROR, log.lines()[at].priority);
}

TEST_F(DumpTest, ExistingDirectoryIsUsedAsItIs) {
  filledStorage();
  // Made beforehand, so the dump finds the directory in place and must not take that for a
  // failure.
  ASSERT_EQ(0, mkdir(dumpDir_.c_str(), 0755));
  EXPECT_TRUE(Dump::dump(remosaic::DUMP_PARAMETER_EXCEPTION));
  EXPECT_EQ(1u, files().size());
}

TEST_F(DumpTest, StorageThatCannotBeCreatedFailsTheDump) {
  // Refuses a single allocation. The exception report is used because it needs no mask bit, so the
  // missing storage is what makes the dump fail.
  storage_test::failStorageAllocations(1);
  EXPECT_FALSE(Dump::dump(remosaic::DUMP_PARAMETER_EXCEPTION));
  EXPECT_TRUE(files().empty());
  // The next dump creates the storage and writes the report of an empty one.
  EXPECT_TRUE(Dump::dump(remosaic::DUMP_PARAMETER_EXCEPTION));
  ASSERT_EQ(1u, files().size());
  // The new storage is zero-filled, hence the id 00000000 and the size 0x0.
  EXPECT_TRUE(matchesDigits(files()[0], namePattern("00000000", "parameter_exception_0x0.txt")));
}

// The input of the second sensor is dumped mirrored for RGGB and GBRG, under
// the frame size the vendor library is told, and the caller's frame comes back.
TEST_F(DumpTest, InputOfSecondSensorIsDumpedMirrored) {
  // The name table is global, so the entry is saved here and put back at the end.
  const char* const savedName = remosaic::NAME[1];
  remosaic::NAME[1] = "\"zr8hb5\"";
  ArgumentsStorage& s = filledStorage();
  const uint16_t samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint16_t frame[8];
  // 4 x 2 samples of two bytes fill the 16-byte frame exactly. The image size stays 12x2, so the
  // suffix tells which size was used for the name.
  s.iWidth = 4;
  s.iHeight = 2;
  s.src = {-1, frame, sizeof(frame)};
  // Each row of four is reversed on its own: 1 2 3 4 becomes 4 3 2 1, and the rows keep their
  // order.
  const uint16_t mirrored[8] = {4, 3, 2, 1, 8, 7, 6, 5};
  const struct {
    int32_t camera, pixOrder;
    bool mirrors;
  } cases[] = {
      {1, 0, false}, {1, 1, true},  {1, 2, false}, {1, 3, true},
      {0, 1, false}, {0, 3, false}, {7, 1, false}, {-1, 3, false},
  };
  setProperty("vendor.remosaic.debug.dump", "1");
  for (const auto& c : cases) {
    SCOPED_TRACE("camera " + std::to_string(c.camera) + ", pix_order " +
                 std::to_string(c.pixOrder));
    s.camera_number = c.camera;
    s.pix_order = c.pixOrder;
    std::memcpy(frame, samples, sizeof(frame));
    removeFiles();
    ASSERT_TRUE(Dump::dump(remosaic::DUMP_INPUT));
    ASSERT_EQ(1u, files().size());
    const std::string content = readFile(dumpDir_ + "/" + files()[0]);
    const void* expected = c.mirrors ? mirrored : samples;
    EXPECT_EQ(std::string(static_cast<const char*>(expected), sizeof(frame)), content);
    const char* suffix = c.mirrors ? "remosaic_input_4x2.raw" : "remosaic_input_12x2.raw";
    EXPECT_TRUE(matchesDigits(files()[0], namePattern("001a2b3c", suffix))) << files()[0];
    // Whatever went into the file, the caller's buffer must hold its own samples again after the
    // dump.
    EXPECT_EQ(0, std::memcmp(samples, frame, sizeof(frame)));
  }
  remosaic::NAME[1] = savedName;
}

TEST_F(DumpTest, FileNameCarriesTheTimeOfDay) {
  struct timeval before;
  // The clock is read on both sides of the call, so the time in the name must lie between the two
  // readings.
  gettimeofday(&before, nullptr);
  const std::string name = Dump::getFileName(remosaic::DUMP_OUTPUT, 8160, 6144, 0x7f);
  struct timeval after;
  gettimeofday(&after, nullptr);

  const std::string prefix = dumpDir_ + "/";
  ASSERT_EQ(prefix, name.substr(0, prefix.size())) << name;
  const std::string file = name.substr(prefix.size());
  ASSERT_TRUE(matchesDigits(file, namePattern("0000007f", "remosaic_output_8160x6144.raw")))
      << name;
  std::set<std::string> allowed;
  // The second may change during the call, so each second from the first reading to the last is
  // accepted.
  for (time_t t = before.tv_sec; t <= after.tv_sec; ++t) {
    struct tm local;
    localtime_r(&t, &local);
    char hms[16];
    std::snprintf(hms, sizeof(hms), "%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
    allowed.insert(hms);
  }
  // Picks the digits out of the name: 13h_05m_09s_ gives 130509.
  EXPECT_EQ(1u, allowed.count(file.substr(0, 2) + file.substr(4, 2) + file.substr(8, 2))) << name;
  // Microseconds start again at 0 with each second, so they can be compared only if both readings
  // fall in the same one.
  if (before.tv_sec == after.tv_sec) {
    const long usec = std::stol(file.substr(12, 6));
    EXPECT_GE(usec, static_cast<long>(before.tv_usec));
    EXPECT_LE(usec, static_cast<long>(after.tv_usec));
  }
}

TEST_F(DumpTest, FileNameIsCutAt255Characters) {
  // The directory alone has 301 characters, so the cut falls inside it and nothing of the file
  // name is left.
  const std::string longDir = "/" + std::string(300, 'd');
  Dump::mDirPath = longDir.c_str();
  const char* name = Dump::getFileName(remosaic::DUMP_PARAMETER, 1, 1, 0);
  EXPECT_EQ(255u, std::strlen(name));
  EXPECT_EQ(longDir.substr(0, 255), name);
}

TEST_F(DumpTest, FileNameOfUnknownKindIsEmpty) {
  // The result is an empty string and not null, so callers can use it as text.
  for (int kind : {0, 15, -1}) EXPECT_STREQ("", Dump::getFileName(kind, 1, 1, 0)) << kind;
}

// --- mirrorFrame ---

std::vector<unsigned char> randomBytes(size_t count, unsigned seed) {
  // A simple linear generator: the same seed gives the same bytes, so a failure can be repeated.
  // Unsigned overflow wraps by definition, and the byte is taken from bit 16 up because the lowest
  // bits of such a generator repeat quickly.
  std::vector<unsigned char> bytes(count);
  for (auto& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<unsigned char>(seed >> 16);
  }
  return bytes;
}

// Packs 10-bit pixels four to five bytes: upper bits first, then the low bits
// of pixel k in bits 2k and 2k+1.
std::vector<unsigned char> pack10(const std::vector<uint16_t>& pixels) {
  std::vector<unsigned char> bytes;
  // The number of pixels must be a multiple of 4, since each pass reads four. Low bits 2, 3, 1, 0
  // give 2 + 12 + 16 + 0 = 30, the byte 0x1e.
  for (size_t g = 0; g < pixels.size(); g += 4) {
    unsigned char low = 0;
    for (size_t k = 0; k < 4; ++k) {
      bytes.push_back(static_cast<unsigned char>(pixels[g + k] >> 2));
      low = static_cast<unsigned char>(low | ((pixels[g + k] & 3) << (2 * k)));
    }
    bytes.push_back(low);
  }
  return bytes;
}

TEST(MirrorFrameTest, SixteenBitRowOfEightIsReversed) {
  uint16_t row[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  // The length of 16 bytes equals 2 x 8 x 1, which selects 16-bit samples.
  mirrorFrame(row, sizeof(row), 8, 1);
  const uint16_t expected[8] = {7, 6, 5, 4, 3, 2, 1, 0};
  EXPECT_EQ(0, std::memcmp(expected, row, sizeof(row)));
}

TEST(MirrorFrameTest, SixteenBitOddWidthKeepsMiddleSampleOfEveryRow) {
  uint16_t frame[10] = {10, 11, 12, 13, 14, 20, 21, 22, 23, 24};
  mirrorFrame(frame, sizeof(frame), 5, 2);
  // 12 and 22 are the middle samples and stay where they are; no sample crosses into the other
  // row.
  const uint16_t expected[10] = {14, 13, 12, 11, 10, 24, 23, 22, 21, 20};
  EXPECT_EQ(0, std::memcmp(expected, frame, sizeof(frame)));
}

TEST(MirrorFrameTest, PackedRowOfEightExchangesBytesAndReversesLowBitFields) {
  // Low-bits bytes: 0x1e holds the fields 2, 3, 1, 0 (from bit 0 up), 0x01 holds
  // 1, 0, 0, 0; reversed they read 0xb4 and 0x40.
  unsigned char row[10] = {0x10, 0x11, 0x12, 0x13, 0x1e, 0x20, 0x21, 0x22, 0x23, 0x01};
  // Ten bytes for eight pixels is the packed form. The two groups also trade places, so the
  // reversed 0x1e ends up as the last byte.
  mirrorFrame(row, sizeof(row), 8, 1);
  const unsigned char expected[10] = {0x23, 0x22, 0x21, 0x20, 0x40, 0x13, 0x12, 0x11, 0x10, 0xb4};
  EXPECT_EQ(0, std::memcmp(expected, row, sizeof(row)));
}

TEST(MirrorFrameTest, PackedFrameIsAnExactPixelMirrorForWidthsOfEight) {
  for (unsigned long width : {8ul, 16ul, 24ul}) {
    const unsigned long height = 3;
    std::vector<uint16_t> pixels(width * height);
    // The mask keeps values within 10 bits. As 37 leaves 1 when divided by 4, the low two bits run
    // through 0, 1, 2, 3, so misplaced low bits are noticed.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>((i * 37) & 0x3ff);
    std::vector<uint16_t> reversed(pixels.size());
    for (unsigned long r = 0; r < height; ++r) {
      for (unsigned long x = 0; x < width; ++x) {
        // Builds the expected result on unpacked pixels, independent of mirrorFrame: at width 8,
        // pixel 0 takes the value of pixel 7.
        reversed[r * width + x] = pixels[r * width + (width - 1 - x)];
      }
    }
    std::vector<unsigned char> frame = pack10(pixels);
    mirrorFrame(frame.data(), frame.size(), width, height);
    EXPECT_EQ(pack10(reversed), frame) << width;
  }
}

// Both forms, every small width: one run touches nothing beyond the frame,
// two runs give the frame back.
TEST(MirrorFrameTest, TwoRunsRestoreTheFrameAndNothingBeyondItIsTouched) {
  for (unsigned long width = 0; width <= 20; ++width) {
    for (unsigned long height : {1ul, 3ul}) {
      // The first length selects 16-bit samples, the second packed rows. The division rounds down,
      // so a packed row of width 5 has 25 / 4 = 6 bytes; width 0 gives an empty frame.
      const unsigned long lengths[2] = {2 * width * height, (5 * width / 4) * height};
      for (unsigned long length : lengths) {
        SCOPED_TRACE("width " + std::to_string(width) + ", height " + std::to_string(height) +
                     ", length " + std::to_string(length));
        // The 16 extra bytes behind the frame serve as a guard area that must keep its contents.
        const std::vector<unsigned char> original = randomBytes(length + 16, 7 + width);
        std::vector<unsigned char> frame = original;
        mirrorFrame(frame.data(), length, width, height);
        EXPECT_TRUE(std::equal(original.begin() + length, original.end(), frame.begin() + length));
        mirrorFrame(frame.data(), length, width, height);
        // Compares the guard bytes as well, so the second run is checked for writes beyond the
        // frame too.
        EXPECT_EQ(original, frame);
      }
    }
  }
}

TEST(MirrorFrameTest, LengthChoosesTheForm) {
  const std::vector<unsigned char> original = randomBytes(16, 3);
  std::vector<unsigned char> frame = original;
  mirrorFrame(frame.data(), 16, 8, 1);  // exactly 2 x 8 x 1: 16-bit samples
  for (int i = 0; i < 8; ++i) {
    // The two bytes of a sample move together and keep their order.
    EXPECT_EQ(original[2 * (7 - i)], frame[2 * i]);
    EXPECT_EQ(original[2 * (7 - i) + 1], frame[2 * i + 1]);
  }

  frame = original;
  mirrorFrame(frame.data(), 15, 8, 1);  // one byte less: packed, 10 bytes per row
  for (int p = 0; p < 4; ++p) {
    // Bytes 0 to 3 and 5 to 8 hold the upper bits, so byte 0 trades with 8 and byte 3 with 5.
    // Bytes 4 and 9 hold the low bits and are not compared here.
    EXPECT_EQ(original[8 - p], frame[p]);
    EXPECT_EQ(original[p], frame[8 - p]);
  }
  // A packed row takes 10 of the 15 bytes; the rest must stay as it was.
  EXPECT_TRUE(std::equal(original.begin() + 10, original.end(), frame.begin() + 10));
}

TEST(MirrorFrameTest, FrameTooShortOrTooLargeIsLeftUntouched) {
  const struct {
    unsigned long length, width, height;
  } cases[] = {
      {19, 8, 2},          // packed rows need 20 bytes
      {32, 8, 4},          // needs 40
      {32, ULONG_MAX, 1},  // sizes do not fit in 64 bits
      {32, ULONG_MAX / 2 + 1, 1},
      {32, 1ul << 40, 1ul << 30},
      {32, 4, ULONG_MAX},
  };
  for (const auto& c : cases) {
    const std::vector<unsigned char> original = randomBytes(32, 11);
    std::vector<unsigned char> frame = original;
    mirrorFrame(frame.data(), c.length, c.width, c.height);
    EXPECT_EQ(original, frame) << c.width << " x " << c.height;
  }
  // There is nothing to compare for a null frame; the test passes if the call returns.
  mirrorFrame(nullptr, 16, 8, 1);
}

}  // namespace
