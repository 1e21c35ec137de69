// Fixture of the request-server tests: a server driven directly with request
// records, the stand-in vendor library recording what it was given, a dump
// directory of its own and an allocator that tests can make fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arguments_storage.h"
#include "remosaic_server.h"
#include "server_memory.h"
#include "test_support.h"
#include "vendor_records.h"
#include "vendorlib_test.h"

namespace remosaic_test {

// Replaces the server's allocator while it lives. Keeps every buffer it handed
// out so that a release of anything else, or a second release, fails the test.
// Allocations can be refused, or given a fixed address that is never touched.
class TestAllocator {
 public:
  TestAllocator();
  ~TestAllocator();
  TestAllocator(const TestAllocator&) = delete;
  TestAllocator& operator=(const TestAllocator&) = delete;

  // Consulted before every allocation with its size and its index (0 for the
  // first allocation since construction or the last resetCounts); true refuses.
  std::function<bool(uint64_t numBytes, int index)> refuse;
  // The allocation of this index gets this address instead of memory.
  std::map<int, uintptr_t> fakeAddress;

  std::vector<uint64_t> allocations;  // sizes, in order
  std::vector<uint64_t> releases;     // sizes, in order
  std::set<uint8_t*> live() const { return mLive; }
  void resetCounts();

 private:
  static uint8_t* allocate(uint64_t numBytes);
  static void release(uint8_t* bytes);

  std::map<uint8_t*, uint64_t> mSizes;
  std::set<uint8_t*> mLive;
  std::set<uint8_t*> mFake;
  static TestAllocator* sCurrent;
};

// Section sizes of the built-in sensor's EEPROM dump: CFA crosstalk, second
// CFA crosstalk, sensor crosstalk, phase detection, GGC.
struct SectionSizes {
  uint64_t eep, eep2, sensor, pd, ggc;
};
constexpr SectionSizes kBuiltInSections = {4096, 0, 768, 4000, 626};

// The log text of one server line.
std::string serverLine(const std::string& function, int line, const std::string& text);

class ServerTest : public RemosaicTest {
 public:
  // Accepted by the built-in configuration (both sides multiples of 32) and
  // small enough for the stand-in to remosaic quickly.
  static constexpr uint64_t kFrameWidth = 64;
  static constexpr uint64_t kFrameHeight = 64;

  void SetUp() override;
  void TearDown() override;

  // Destroys the server and makes a new one.
  void restart();
  int send(const remosaic::RequestParamHeader& request) { return server->receive(request); }
  remosaic::ArgumentsStorage& storage();

  remosaic::RequestInitParam initRequest(uint64_t width = kFrameWidth,
                                         uint64_t height = kFrameHeight, int32_t camera = 0);
  // Sections laid back to back in the fixture's EEPROM copy.
  remosaic::RequestGainmapGenParam gainmapRequest(const SectionSizes& sizes = kBuiltInSections);
  remosaic::RequestProcessParamSetParam paramSetRequest(int32_t r = 1100, int32_t gr = 1200,
                                                        int32_t gb = 1300, int32_t b = 1400);
  remosaic::RequestProcessGainSetGain gainSetRequest(float total = 2.0f, float analog = 1.5f,
                                                     float digital = 1.25f);
  // The fixture's source and destination frames.
  remosaic::RequestProcessParam processRequest();
  remosaic::RequestDeinitParam deinitRequest();

  // Brings the fresh server to Initialised (init) or Ready (init, gain map).
  void reachInitialised();
  void reachReady();

  bool initDone() { return storage().status[remosaic::INIT_DONE]; }
  bool gainmapDone() { return storage().status[remosaic::GAINMAP_GEN_DONE]; }

  // The last record of `item` the stand-in was given.
  template <typename T>
  T vendorCopy(int32_t item) {
    T value{};
    EXPECT_EQ(sizeof(T), hooks->copy(item, &value, sizeof(value)));
    return value;
  }
  int vendorCalls(int32_t entry) { return hooks->calls(entry); }

  // Names of the files in the dump directory.
  std::vector<std::string> dumpFiles() const;
  // Number of dump files whose name ends with `suffix`.
  int dumpsEndingWith(const std::string& suffix) const;

  LogCapture log;
  TestAllocator allocator;
  const VendorlibHooks* hooks = nullptr;
  std::unique_ptr<remosaic::RemosaicServer> server;
  std::vector<uint8_t> eeprom;
  std::vector<uint8_t> source;
  std::vector<uint8_t> destination;
  TempDir tempDir;
  std::string dumpDir;
  const char* savedDumpDir = nullptr;
};

}  // namespace remosaic_test
