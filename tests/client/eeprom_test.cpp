// The client's copy of the EEPROM dump and how it is cut into sections.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "arguments_storage.h"
#include "build_settings.h"
#include "client_test_support.h"
#include "remosaic_client.h"
#include "server_memory.h"

namespace client_test {
namespace {

using remosaic::ArgumentsStorage;
using remosaic::client_store;
using remosaic::EEPROM_CFA_XTC_SIZE;
using remosaic::Singleton;
using remosaic_test::LogCapture;

class EepromTest : public ClientTest {
 protected:
  ArgumentsStorage* storage() { return Singleton<ArgumentsStorage>::mInst; }

  // Offset of a section descriptor in the copy.
  long offsetOf(const remosaic::BufferDesc& desc) {
    return static_cast<long>(static_cast<const uint8_t*>(desc.addr) - client_store.eep_copy);
  }

  std::string copyLine(unsigned long size) {
    char line[128];
    std::snprintf(line, sizeof(line),
                  "(RemosaicClient) <remosaic_gainmap_gen:1140> eep buffer addr : %p, size : %lu",
                  static_cast<void*>(client_store.eep_copy), size);
    return line;
  }
};

TEST_F(EepromTest, SectionsOfAnEightThousandSixByteDump) {
  const s_remosaic_init_param param = initParam(128, 64);
  ASSERT_EQ(0, remosaic_init(&param));
  // With factor 8 the server also records the (empty) second section.
  storage()->gainmap_factor = 8;
  const std::vector<uint8_t> eeprom = makeEeprom(8006);

  LogCapture log;
  ASSERT_EQ(0, remosaic_gainmap_gen(eeprom.data(), eeprom.size()));
  EXPECT_TRUE(log.has("(RemosaicClient) <remosaic_gainmap_gen_impl:344> the gainmap size: 8006\n"));
  EXPECT_TRUE(log.has("(RemosaicClient) <remosaic_gainmap_gen_impl:355> the xtc size: 2612\n"));
  EXPECT_EQ(2612, EEPROM_CFA_XTC_SIZE[0]);

  const ArgumentsStorage* s = storage();
  const remosaic::BufferDesc* sections[] = {&s->eep, &s->eep2, &s->sensor_eep, &s->pd_eep,
                                            &s->ggc_eep};
  const long offsets[] = {0, 2612, 2612, 3380, 7380};
  const uint64_t sizes[] = {2612, 0, 768, 4000, 626};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(-1, sections[i]->fd);
    EXPECT_EQ(offsets[i], offsetOf(*sections[i]));
    EXPECT_EQ(sizes[i], sections[i]->numBytes);
  }
  EXPECT_EQ(0, std::memcmp(client_store.eep_copy, eeprom.data(), eeprom.size()));
}

// The size fixed by a known dump stays for the rest of the process and cuts
// dumps of other sizes too, until another known size replaces it.
TEST_F(EepromTest, FirstSectionSizeCarriesOverToLaterCycles) {
  struct Cycle {
    size_t dumpSize;
    uint64_t firstSection;
  };
  const std::vector<Cycle> cycles = {
      {8006, 2612}, {8192, 2612}, {9490, 4096}, {8896, 3502}, {9600, 3502}};
  const s_remosaic_init_param param = initParam(128, 64);
  for (const Cycle& cycle : cycles) {
    SCOPED_TRACE(cycle.dumpSize);
    ASSERT_EQ(0, remosaic_init(&param));
    const std::vector<uint8_t> eeprom = makeEeprom(cycle.dumpSize);
    ASSERT_EQ(0, remosaic_gainmap_gen(eeprom.data(), eeprom.size()));
    EXPECT_EQ(cycle.firstSection, storage()->eep.numBytes);
    EXPECT_EQ(static_cast<int32_t>(cycle.firstSection), EEPROM_CFA_XTC_SIZE[0]);
    EXPECT_EQ(static_cast<long>(cycle.firstSection), offsetOf(storage()->sensor_eep));
    remosaic_deinit();
  }
}

// Once the cycle's gain maps are generated from the copy, the server answers
// every further gain-map request without reading its sections: a dump that
// differs from the copy is refused and changes nothing; the same dump again
// is answered as before.
TEST_F(EepromTest, DifferentDumpIsRefusedOnceGainMapsExist) {
  const s_remosaic_init_param param = initParam(128, 64);
  ASSERT_EQ(0, remosaic_init(&param));
  const std::vector<uint8_t> first = makeEeprom(9490);
  ASSERT_EQ(0, remosaic_gainmap_gen(first.data(), first.size()));
  uint8_t* const copy = client_store.eep_copy;

  std::vector<uint8_t> oneByteChanged = first;
  oneByteChanged[9000] ^= 1;
  struct Case {
    const char* name;
    std::vector<uint8_t> dump;
  };
  const std::vector<Case> cases = {
      {"smaller, of a known size", makeEeprom(8006)},
      {"same size, other bytes", oneByteChanged},
      {"larger", makeEeprom(9491)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_EQ(-1, remosaic_gainmap_gen(c.dump.data(), c.dump.size()));
    EXPECT_TRUE(log.has("(RemosaicClient) <remosaic_gainmap_gen:1135> eep dump of " +
                        std::to_string(c.dump.size()) +
                        " bytes differs from the one of 9490 bytes this cycle's gain maps were "
                        "generated from, remosaic_deinit must be called first"));
    EXPECT_TRUE(requestNumbers(log).empty());
    EXPECT_EQ(copy, client_store.eep_copy);
    EXPECT_EQ(9490u, client_store.eep_size);
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + 9490), first);
    EXPECT_EQ(4096, EEPROM_CFA_XTC_SIZE[0]);
    EXPECT_EQ(4096u, storage()->eep.numBytes);
  }

  LogCapture log;
  EXPECT_EQ(0, remosaic_gainmap_gen(first.data(), first.size()));
  EXPECT_EQ(std::vector<uint32_t>({2}), requestNumbers(log));
  EXPECT_TRUE(log.has("(RemosaicServer) <doGainmapGen:270> already init"));
  EXPECT_EQ(copy, client_store.eep_copy);

  // A new cycle takes any dump.
  remosaic_deinit();
  ASSERT_EQ(0, remosaic_init(&param));
  const std::vector<uint8_t> other = makeEeprom(8006);
  EXPECT_EQ(0, remosaic_gainmap_gen(other.data(), other.size()));
  EXPECT_EQ(8006u, client_store.eep_size);
  EXPECT_EQ(2612u, storage()->eep.numBytes);
}

// Before gain maps exist (here every attempt of the first request fails for
// its crosstalk gain map), the copy is reused for a dump that fits it, but one
// larger than the copy whose sections were sent is refused.
TEST_F(EepromTest, SentCopyIsReusedButNeverOutgrownBeforeGainMapsExist) {
  const s_remosaic_init_param param = initParam(128, 64);
  ASSERT_EQ(0, remosaic_init(&param));
  // 2040 x 1536 samples: the crosstalk gain map of the 8160x6144 sensor.
  static const remosaic::ServerAllocator noCrosstalkMap = {
      [](uint64_t numBytes) -> uint8_t* {
        return numBytes == 6266880 ? nullptr : new (std::nothrow) uint8_t[numBytes];
      },
      [](uint8_t* bytes) { delete[] bytes; }};
  remosaic::setServerAllocator(&noCrosstalkMap);
  const std::vector<uint8_t> first = makeEeprom(9490);
  LogCapture log;
  ASSERT_EQ(-1, remosaic_gainmap_gen(first.data(), first.size()));
  ASSERT_EQ(std::vector<uint32_t>({2, 1, 2}), requestNumbers(log));
  uint8_t* const copy = client_store.eep_copy;

  const std::vector<uint8_t> larger(9491, 0x33);
  log.clear();
  EXPECT_EQ(-1, remosaic_gainmap_gen(larger.data(), larger.size()));
  EXPECT_TRUE(log.has(
      "(RemosaicClient) <remosaic_gainmap_gen:1134> eep size 9491 is larger than the copy of "
      "this cycle (9490 bytes), remosaic_deinit must be called first"));
  EXPECT_TRUE(requestNumbers(log).empty());
  EXPECT_EQ(copy, client_store.eep_copy);
  EXPECT_EQ(9490u, client_store.eep_size);
  EXPECT_EQ(std::vector<uint8_t>(copy, copy + 9490), first);

  remosaic::setServerAllocator(nullptr);
  const std::vector<uint8_t> smaller = makeEeprom(8006);
  log.clear();
  EXPECT_EQ(0, remosaic_gainmap_gen(smaller.data(), smaller.size()));
  EXPECT_TRUE(log.has(copyLine(8006)));
  EXPECT_EQ(copy, client_store.eep_copy);
  EXPECT_EQ(2612u, storage()->eep.numBytes);
  EXPECT_TRUE(storage()->status[remosaic::GAINMAP_GEN_DONE]);
}

// A copy whose sections never reached the server may still be replaced by a
// larger one.
TEST_F(EepromTest, UnsentCopyIsReplacedByALargerDump) {
  const std::vector<uint8_t> shortDump = makeEeprom(100);
  const std::vector<uint8_t> dump = makeEeprom(9490);
  // No camera set up yet: the first dump is kept but not sent.
  remosaic_deinit();
  EXPECT_EQ(-1, remosaic_gainmap_gen(shortDump.data(), shortDump.size()));
  const s_remosaic_init_param param = initParam(128, 64);
  ASSERT_EQ(0, remosaic_init(&param));
  // Too short for its sections: refused before sending.
  EXPECT_EQ(-1, remosaic_gainmap_gen(shortDump.data(), shortDump.size()));
  LogCapture log;
  EXPECT_EQ(0, remosaic_gainmap_gen(dump.data(), dump.size()));
  EXPECT_EQ(9490u, client_store.eep_size);
  EXPECT_EQ(std::vector<uint8_t>(client_store.eep_copy, client_store.eep_copy + 9490), dump);
  EXPECT_EQ(std::vector<uint32_t>({2}), requestNumbers(log));
}

TEST_F(EepromTest, DumpShorterThanItsSectionsIsRefused) {
  const s_remosaic_init_param param = initParam(128, 64);
  ASSERT_EQ(0, remosaic_init(&param));
  // 8000 bytes is no known size, so the build's 4096 + 0 + 768 + 4000 + 626.
  const std::vector<uint8_t> eeprom = makeEeprom(8000);
  LogCapture log;
  EXPECT_EQ(-1, remosaic_gainmap_gen(eeprom.data(), eeprom.size()));
  EXPECT_TRUE(log.has(
      "(RemosaicClient) <remosaic_gainmap_gen:1136> eep size 8000 does not hold its sections "
      "(9490 bytes)"));
  EXPECT_TRUE(requestNumbers(log).empty());
  EXPECT_EQ(nullptr, client_store.eep_copy);
  EXPECT_EQ(0u, client_store.eep_size);
  EXPECT_EQ(nullptr, storage()->eep.addr);
}

// A short dump after the server lost the cycle's gain maps (every attempt of
// a frame threw) is refused before it touches the copy: the recovery of the
// next frame still generates the gain maps from the cycle's dump.
TEST_F(EepromTest, RefusedShortDumpKeepsTheCycleCopy) {
  const FrameFormat format = {128, 64, BAYER_RGGB, UNPACK, 64};
  std::vector<uint8_t> src = makeFourCellFrame(format);
  std::vector<uint8_t> dst(format.size(), 0);
  const std::vector<uint8_t> cycleDump = makeEeprom(9490);
  for (const size_t shortSize : {size_t{8500}, size_t{9489}, size_t{0}}) {
    SCOPED_TRACE(shortSize);
    startCycle(initParam(128, 64));
    throwAtEveryAttemptOfTheNextFrame();
    ASSERT_EQ(-1, remosaic_process(src.data(), src.size(), dst.data(), dst.size()));
    ASSERT_FALSE(storage()->status[remosaic::INIT_DONE]);
    uint8_t* const copy = client_store.eep_copy;

    // One byte more than is handed over, so that even 0 bytes come at an address.
    const std::vector<uint8_t> shortDump(shortSize + 1, 0x5a);
    LogCapture log;
    EXPECT_EQ(-1, remosaic_gainmap_gen(shortDump.data(), shortSize));
    EXPECT_TRUE(hasLineStartingWith(log, "(RemosaicClient) <remosaic_gainmap_gen:1136> eep size "));
    EXPECT_TRUE(requestNumbers(log).empty());
    EXPECT_EQ(copy, client_store.eep_copy);
    EXPECT_EQ(9490u, client_store.eep_size);
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + 9490), cycleDump);
    EXPECT_EQ(4096, EEPROM_CFA_XTC_SIZE[0]);

    log.clear();
    std::fill(dst.begin(), dst.end(), 0);
    EXPECT_EQ(0, remosaic_process(src.data(), src.size(), dst.data(), dst.size()));
    EXPECT_EQ(std::vector<uint32_t>({6, 1, 2, 6}), requestNumbers(log));
    EXPECT_TRUE(storage()->status[remosaic::GAINMAP_GEN_DONE]);
    EXPECT_EQ(4096u, storage()->eep.numBytes);
    EXPECT_FALSE(log.has(
        "(RemosaicServer) <doProcess:675> gainmap is not called, gainmap bypass sequence start"));
    EXPECT_EQ("", checkBayerFrame(format, dst));
    remosaic_deinit();
  }
}

}  // namespace
}  // namespace client_test
