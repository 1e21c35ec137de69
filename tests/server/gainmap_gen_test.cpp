#include <gtest/gtest.h>

#include <android/log.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <set>
#include <string>

#include "build_settings.h"
#include "capability.h"
#include "remosaic_server.h"
#include "server_fixture.h"

namespace remosaic_test {
namespace {

using remosaic::BufferDesc;
using remosaic::GainmapHeap;

// The helpers compare two views of the same eight maps: the heaps owned by the server's Gainmap
// and the descriptors in the storage. Both lists must keep the same order, since they are compared
// index by index.
class GainmapGenTest : public ServerTest {
 protected:
  // Slots in slot order.
  std::vector<const GainmapHeap*> slots() const {
    // Tests use these positions as slot numbers: 0 and 1 are the crosstalk maps, 2 to 5 the sensor
    // and cluster maps, 6 the phase-detection map and 7 the GGC map. Changing the order here
    // breaks the expected size lists and the numeric indexes below.
    const remosaic::Gainmap& g = server->mGainmap;
    return {&g.xtalk_gainmap,    &g.xtalk_gainmap2,    &g.sxtalk_gainmap,  &g.sxtalk_gainmap2,
            &g.scluster_gainmap, &g.scluster_gainmap2, &g.pdxtalk_gainmap, &g.ggc_gainmap};
  }
  // The storage's descriptors of the slots, in slot order.
  std::vector<const BufferDesc*> slotRecords() {
    // Must list the same members in the same order as slots(), or expectRecordsMatchSlots() would
    // compare unrelated maps.
    remosaic::ArgumentsStorage& s = storage();
    return {&s.xtalk_gainmap,    &s.xtalk_gainmap2,    &s.sxtalk_gainmap,  &s.sxtalk_gainmap2,
            &s.scluster_gainmap, &s.scluster_gainmap2, &s.pdxtalk_gainmap, &s.ggc_gainmap};
  }
  // An empty slot contributes 0, so the result has eight entries whichever maps were made and can
  // be compared with a full list.
  std::vector<uint64_t> slotSizes() const {
    std::vector<uint64_t> sizes;
    for (const GainmapHeap* slot : slots()) sizes.push_back(slot->numBytes);
    return sizes;
  }
  // Each slot and its record agree; empty slots have no record.
  void expectRecordsMatchSlots() {
    const auto held = slots();
    const auto records = slotRecords();
    for (size_t i = 0; i < held.size(); ++i) {
      SCOPED_TRACE(i);
      // A map has two bytes per element, so 2040 x 1536 takes 6266880 bytes. For an empty slot
      // both sides are 0.
      EXPECT_EQ(2 * held[i]->width * held[i]->height, held[i]->numBytes);
      EXPECT_EQ(held[i]->addr, records[i]->addr);
      EXPECT_EQ(held[i]->numBytes, records[i]->numBytes);
      // The record tells a held buffer from an empty slot by its fd: -1 goes with an address, 0
      // with none. The heap itself keeps -1 in both states, so its own fd cannot be compared here.
      EXPECT_EQ(held[i]->addr != nullptr ? -1 : 0, records[i]->fd);
    }
  }
  // A section is recorded as a pointer into the server's EEPROM copy, not as a buffer of its own.
  // The offset is the sum of the sizes of the sections before it.
  void expectSection(const BufferDesc& desc, size_t offset, uint64_t numBytes) {
    EXPECT_EQ(-1, desc.fd);
    EXPECT_EQ(eeprom.data() + offset, desc.addr);
    EXPECT_EQ(numBytes, desc.numBytes);
  }
  void expectUnrecorded(const BufferDesc& desc) {
    EXPECT_EQ(0, desc.fd);
    EXPECT_EQ(nullptr, desc.addr);
    EXPECT_EQ(0u, desc.numBytes);
  }
  // Every address that the storage hands to the vendor library is a buffer
  // the server holds (or a section of the EEPROM copy).
  void expectNoStaleAddress() {
    remosaic::ArgumentsStorage& s = storage();
    // The set is taken after the request has finished, so an address released on a failure path is
    // no longer in it and the lookup below gives 0.
    const auto live = allocator.live();
    const void* addresses[] = {s.xtalk_gainmap.addr,
                               s.xtalk_gainmap2.addr,
                               s.sxtalk_gainmap.addr,
                               s.sxtalk_gainmap2.addr,
                               s.scluster_gainmap.addr,
                               s.scluster_gainmap2.addr,
                               s.pdxtalk_gainmap.addr,
                               s.ggc_gainmap.addr,
                               s.pd_side_buffer_a,
                               s.pd_side_buffer_b,
                               s.port_buffer};
    for (const void* address : addresses) {
      // Null means nothing is recorded, which is correct for a map that was not made or was
      // released.
      if (address == nullptr) continue;
      EXPECT_EQ(1u, live.count(static_cast<uint8_t*>(const_cast<void*>(address))))
          << "released buffer still recorded: " << address;
    }
  }
  // Runs gain-map requests without the stand-in writing the maps, for sizes
  // it does not know (other factors, changed parameter words).
  void keepVendorOffTheMaps() { hooks->set_gainmap_factor(-1); }
};

TEST_F(GainmapGenTest, BuiltInConfigurationMakesTheWorkedSizes) {
  reachInitialised();
  allocator.resetCounts();
  ASSERT_EQ(1, send(gainmapRequest()));

  // The four sizes are 2*2040*1536, 2*384*1, 2*6144*60 and 2*508*1528. The zeros are the second
  // maps and the cluster maps, which the built-in configuration does not call for.
  EXPECT_EQ((std::vector<uint64_t>{6266880, 0, 768, 0, 0, 0, 737280, 1552448}), slotSizes());
  const auto held = slots();
  EXPECT_EQ(2040u, held[0]->width);
  EXPECT_EQ(1536u, held[0]->height);
  EXPECT_EQ(384u, held[2]->width);
  EXPECT_EQ(1u, held[2]->height);
  EXPECT_EQ(6144u, held[6]->width);
  EXPECT_EQ(60u, held[6]->height);
  EXPECT_EQ(508u, held[7]->width);
  EXPECT_EQ(1528u, held[7]->height);
  for (const GainmapHeap* slot : held) EXPECT_EQ(-1, slot->fd);
  const uint64_t total =
      std::accumulate(allocator.allocations.begin(), allocator.allocations.end(), uint64_t{0});
  // The maps add up to 8557376 bytes, and the side buffers of 40 and 520 bytes bring the total to
  // 8557936. Counting was reset after init, so the port buffer is not part of it.
  EXPECT_EQ(8557936u, total);

  const remosaic::Gainmap& g = server->mGainmap;
  ASSERT_NE(nullptr, g.pd_side_buffer_a);
  ASSERT_NE(nullptr, g.pd_side_buffer_b);
  // The side buffers must start as zeros; their sizes, 40 and 520 bytes, are not stored beside the
  // pointers, so the ranges are spelled out here.
  EXPECT_TRUE(
      std::all_of(g.pd_side_buffer_a, g.pd_side_buffer_a + 40, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(
      std::all_of(g.pd_side_buffer_b, g.pd_side_buffer_b + 520, [](uint8_t b) { return b == 0; }));

  remosaic::ArgumentsStorage& s = storage();
  expectRecordsMatchSlots();
  // The sections follow each other without gaps: 4096 + 0 + 768 = 4864, and 4864 + 4000 = 8864.
  // The empty second section takes no space and gets no record.
  expectSection(s.eep, 0, 4096);
  expectUnrecorded(s.eep2);
  expectSection(s.sensor_eep, 4096, 768);
  expectSection(s.pd_eep, 4864, 4000);
  expectSection(s.ggc_eep, 8864, 626);
  EXPECT_EQ(g.pd_side_buffer_a, s.pd_side_buffer_a);
  EXPECT_EQ(g.pd_side_buffer_b, s.pd_side_buffer_b);
  EXPECT_STREQ(remosaic::BIN_FILEPATH[0].c_str(), s.bin_filepath);
  EXPECT_STREQ(remosaic::BIN_FILENAME[0].c_str(), s.bin_filename);
  EXPECT_STREQ(remosaic::MODEL_TOKEN[0].c_str(), s.model_token);
  EXPECT_EQ(std::atoi(remosaic::kDeviceKeyText), s.device_key);
  EXPECT_TRUE(s.status[remosaic::GAINMAP_GEN_DONE]);

  // The vendor library generated into exactly these buffers.
  EXPECT_EQ(1, vendorCalls(VENDORLIB_INITIALIZE));
  const auto inout = vendorCopy<remosaic::Run4pixelInitInOut>(VENDORLIB_INIT_INOUT);
  EXPECT_EQ(g.xtalk_gainmap.addr, inout.xtalk_gainmap);
  EXPECT_EQ(g.ggc_gainmap.addr, inout.ggc_gainmap);
  EXPECT_EQ(1024 + eeprom[0], g.xtalk_gainmap.addr[0] | g.xtalk_gainmap.addr[1] << 8);
}

TEST_F(GainmapGenTest, AsksForEveryDumpInOrder) {
  reachInitialised();
  setProperty("vendor.remosaic.debug.dump", "12");
  ASSERT_EQ(1, send(gainmapRequest()));

  // The order in which files are listed is not relied on; sorting by name restores the order of
  // writing. Each section is expected just before the map made from it.
  std::vector<std::string> files = dumpFiles();
  std::sort(files.begin(), files.end());  // time-stamped names sort in writing order
  const std::string kinds[] = {
      "remosaic_dump_eep.dat",        "remosaic_dump_xtalk_gainmap_64x64.raw",
      "remosaic_dump_sensor_eep.dat", "remosaic_dump_sxtalk_gainmap.raw",
      "remosaic_dump_pd_eep.dat",     "remosaic_dump_pdxtalk_gainmap.raw",
      "remosaic_dump_ggc_eep.dat",    "remosaic_dump_ggc_gainmap.raw"};
  ASSERT_EQ(8u, files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_NE(std::string::npos, files[i].find(kinds[i])) << files[i];
    EXPECT_NE(std::string::npos, files[i].find("_00000000_")) << files[i];
  }
}

TEST_F(GainmapGenTest, CrosstalkGainmapSizeFollowsTheScaleFactor) {
  struct Case {
    int32_t factor;
    uint64_t orgHeight;
    uint64_t width, height;
    bool secondMap;  // the second section is empty, so only factor 8 makes it
  };
  // Factors 2, 3, 4, 5 and 16 divide the sensor size and round up to a multiple of the factor:
  // 8160/3 = 2720 becomes 2721, 6120/4 = 1530 becomes 1532, and 8160/16 = 510 becomes 512. Factors
  // 0 and 1 keep the full size. Factors 8 and 9 give 2040 x 1536, and for 8 this holds at height
  // 6120 too, so the height plays no part there.
  const Case cases[] = {
      {0, 6144, 8160, 6144, false}, {1, 6144, 8160, 6144, false}, {2, 6144, 4080, 3072, false},
      {3, 6144, 2721, 2049, false}, {4, 6120, 2040, 1532, false}, {5, 6144, 1635, 1230, false},
      {8, 6144, 2040, 1536, true},  {8, 6120, 2040, 1536, true},  {9, 6144, 2040, 1536, false},
      {16, 6144, 512, 384, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("factor " + std::to_string(c.factor) + " height " + std::to_string(c.orgHeight));
    restart();
    reachInitialised();
    keepVendorOffTheMaps();
    storage().gainmap_factor = c.factor;
    storage().orgHeight = c.orgHeight;

    ASSERT_EQ(1, send(gainmapRequest()));
    const remosaic::Gainmap& g = server->mGainmap;
    EXPECT_EQ(c.width, g.xtalk_gainmap.width);
    EXPECT_EQ(c.height, g.xtalk_gainmap.height);
    EXPECT_EQ(2 * c.width * c.height, g.xtalk_gainmap.numBytes);
    // Factor 8 makes the second map even though the request has no second section, and the second
    // map takes its shape from the first. The section is then recorded with size 0 at offset 4096,
    // where it would have begun.
    if (c.secondMap) {
      EXPECT_EQ(g.xtalk_gainmap.width, g.xtalk_gainmap2.width);
      EXPECT_EQ(g.xtalk_gainmap.height, g.xtalk_gainmap2.height);
      EXPECT_NE(nullptr, g.xtalk_gainmap2.addr);
      // Recorded with the request's (empty) second section.
      EXPECT_EQ(-1, storage().eep2.fd);
      EXPECT_EQ(eeprom.data() + 4096, storage().eep2.addr);
      EXPECT_EQ(0u, storage().eep2.numBytes);
    } else {
      EXPECT_EQ(nullptr, g.xtalk_gainmap2.addr);
      expectUnrecorded(storage().eep2);
    }
    expectRecordsMatchSlots();
  }
}

TEST_F(GainmapGenTest, SecondCrosstalkSectionCallsForTheSecondMap) {
  reachInitialised();
  // 4000 + 96 equals the usual 4096, so the sections after them keep their offsets. The factor is
  // left as configured, so here it is the non-empty second section that calls for the second map.
  ASSERT_EQ(1, send(gainmapRequest({4000, 96, 768, 4000, 626})));
  EXPECT_EQ(6266880u, server->mGainmap.xtalk_gainmap2.numBytes);
  expectSection(storage().eep2, 4000, 96);
  expectRecordsMatchSlots();
}

TEST_F(GainmapGenTest, AbsentSectionsMakeNoMaps) {
  reachInitialised();
  keepVendorOffTheMaps();
  // Factor 8 would force the second crosstalk map if there were a first section. With every size 0
  // neither is made, and the request still succeeds and counts as done.
  storage().gainmap_factor = 8;
  ASSERT_EQ(1, send(gainmapRequest({0, 0, 0, 0, 0})));
  EXPECT_EQ((std::vector<uint64_t>(8, 0)), slotSizes());
  EXPECT_EQ(nullptr, server->mGainmap.pd_side_buffer_a);
  for (const BufferDesc* section : {&storage().eep, &storage().eep2, &storage().sensor_eep,
                                    &storage().pd_eep, &storage().ggc_eep}) {
    expectUnrecorded(*section);
  }
  EXPECT_TRUE(gainmapDone());
}

TEST_F(GainmapGenTest, SensorMapsFollowTheSelectorWord) {
  struct Case {
    int32_t selector;
    uint64_t sx, sx2, cluster, cluster2;  // byte sizes of slots 2 to 5
  };
  // port1[210] = 1001 gives 1000 bytes (rounded down to even), port1[211] =
  // 3000 gives 3000; the sensor section has 768 bytes.
  const Case cases[] = {
      {0, 768, 0, 0, 0},           {1, 1000, 0, 0, 0},       {2, 1000, 0, 1000, 0},
      {3, 1000, 1000, 1000, 1000}, {4, 1000, 1000, 3000, 0}, {5, 1000, 0, 3000, 0},
      {6, 1000, 0, 0, 0},          {-1, 1000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    restart();
    reachInitialised();
    keepVendorOffTheMaps();
    storage().port1[200] = c.selector;
    storage().port1[210] = 1001;
    storage().port1[211] = 3000;

    ASSERT_EQ(1, send(gainmapRequest()));
    const std::vector<uint64_t> sizes = slotSizes();
    EXPECT_EQ((std::vector<uint64_t>{c.sx, c.sx2, c.cluster, c.cluster2}),
              std::vector<uint64_t>(sizes.begin() + 2, sizes.begin() + 6));
    // Sensor maps are single rows, so 1000 bytes are recorded as a width of 500 and a height of 1.
    EXPECT_EQ(1u, server->mGainmap.sxtalk_gainmap.height);
    expectRecordsMatchSlots();
    expectSection(storage().sensor_eep, 4096, 768);
  }
}

TEST_F(GainmapGenTest, PhaseDetectionMapShape) {
  reachInitialised();
  keepVendorOffTheMaps();
  // Clearing this word changes only the height, from 60 rows in the built-in configuration to 4.
  // The size is then 2*6144*4 = 49152 bytes.
  storage().port0[200] = 0;
  ASSERT_EQ(1, send(gainmapRequest()));
  EXPECT_EQ(6144u, server->mGainmap.pdxtalk_gainmap.width);
  EXPECT_EQ(4u, server->mGainmap.pdxtalk_gainmap.height);
  EXPECT_EQ(49152u, server->mGainmap.pdxtalk_gainmap.numBytes);
}

TEST_F(GainmapGenTest, GgcBypassMakesNoGgcMapButTheDumpsAreStillAskedFor) {
  reachInitialised();
  // With this mode bit set, the GGC section is left unrecorded too, although the request still
  // carries 626 bytes for it. The maps before it are made and dumped as usual.
  storage().mode |= remosaic::BYMODE_GGC;
  setProperty("vendor.remosaic.debug.dump", "12");
  ASSERT_EQ(1, send(gainmapRequest()));
  EXPECT_EQ(nullptr, server->mGainmap.ggc_gainmap.addr);
  expectUnrecorded(storage().ggc_gainmap);
  expectUnrecorded(storage().ggc_eep);
  EXPECT_EQ(0, dumpsEndingWith("remosaic_dump_ggc_eep.dat"));
  EXPECT_EQ(0, dumpsEndingWith("remosaic_dump_ggc_gainmap.raw"));
  EXPECT_EQ(1, dumpsEndingWith("remosaic_dump_pdxtalk_gainmap.raw"));
}

TEST_F(GainmapGenTest, WrongParameterWordsFailTheRequest) {
  struct Case {
    const char* what;
    int port;  // 0 or 1
    int index;
    std::string line;
  };
  // A zero in either word of a pair would give a map without elements, so the request stops there.
  // The message prints both words, and the untouched one shows its built-in value: 48 and 64 for
  // phase detection, 508 and 382 for GGC.
  const Case cases[] = {
      {"port0[129] zero", 0, 129,
       serverLine("doGainmapGen", 415, "pdxtalk port data is wrong, port0[129]=0, port0[130]=64")},
      {"port0[130] zero", 0, 130,
       serverLine("doGainmapGen", 415, "pdxtalk port data is wrong, port0[129]=48, port0[130]=0")},
      {"port1[12] zero", 1, 12,
       serverLine("doGainmapGen", 446, "ggc port data is wrong, port1[12]=0, port1[13]=382")},
      {"port1[13] zero", 1, 13,
       serverLine("doGainmapGen", 446, "ggc port data is wrong, port1[12]=508, port1[13]=0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    hooks->reset();
    reachInitialised();
    (c.port == 0 ? storage().port0 : storage().port1)[c.index] = 0;
    log.clear();
    EXPECT_EQ(-1, send(gainmapRequest()));
    const int at = log.find(c.line);
    ASSERT_GE(at, 0);
    EXPECT_EQ(ANDROID_LOG_ERROR, log.lines()[at].priority);
    EXPECT_FALSE(gainmapDone());
    // The check comes before the vendor call, so the library is never initialised with an
    // incomplete set of maps.
    EXPECT_EQ(0, vendorCalls(VENDORLIB_INITIALIZE));
    // What was made before the failure is released and forgotten.
    EXPECT_EQ(nullptr, server->mGainmap.xtalk_gainmap.addr);
    EXPECT_EQ(nullptr, server->mGainmap.sxtalk_gainmap.addr);
    expectRecordsMatchSlots();
  }
}

TEST_F(GainmapGenTest, RepeatAfterAFailureMakesTheMapsAfresh) {
  reachInitialised();
  storage().port0[129] = 0;
  allocator.resetCounts();
  ASSERT_EQ(-1, send(gainmapRequest()));
  // The failed attempt releases the two maps it made.
  EXPECT_EQ((std::vector<uint64_t>{6266880, 768}), allocator.releases);
  // Kept to show that the retry leaves the recorded name at the same address. The file name
  // recorded by the failed attempt stays in the storage.
  const char* filename = storage().bin_filename;
  ASSERT_NE(nullptr, filename);

  storage().port0[129] = 48;
  allocator.resetCounts();
  ASSERT_EQ(1, send(gainmapRequest()));
  // The full order of allocation: slots 0, 2 and 6, side buffers a and b, then slot 7. The first
  // two appear again because the failed attempt gave them up.
  EXPECT_EQ((std::vector<uint64_t>{6266880, 768, 737280, 40, 520, 1552448}), allocator.allocations);
  EXPECT_TRUE(allocator.releases.empty());
  EXPECT_EQ(1, vendorCalls(VENDORLIB_INITIALIZE));
  EXPECT_EQ(filename, storage().bin_filename);
  expectRecordsMatchSlots();
  expectNoStaleAddress();
}

// A gain-map request that fails before the vendor call leaves nothing behind:
// the next frame gets the record of a cycle that never asked for gain maps.
TEST_F(GainmapGenTest, FailedRequestLeavesTheFrameAsWithoutAnyRequest) {
  struct Case {
    const char* what;
    std::function<void(ServerTest&)> breakRequest;
    std::string line;
  };
  // The refused sizes pick the step: 737280 bytes is the phase-detection map and 520 bytes is side
  // buffer b. Both end in the same message. The zero GGC word fails latest, when the other maps
  // and both side buffers already exist.
  const Case cases[] = {
      {"phase-detection map not allocated",
       [](ServerTest& t) {
         t.allocator.refuse = [](uint64_t numBytes, int) { return numBytes == 737280; };
       },
       serverLine("doGainmapGen", 428, "failed to alloc pd gainamp heap!")},
      {"side buffer not allocated",
       [](ServerTest& t) {
         t.allocator.refuse = [](uint64_t numBytes, int) { return numBytes == 520; };
       },
       serverLine("doGainmapGen", 428, "failed to alloc pd gainamp heap!")},
      {"GGC port word zero", [](ServerTest& t) { t.storage().port1[13] = 0; },
       serverLine("doGainmapGen", 446, "ggc port data is wrong, port1[12]=508, port1[13]=0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What a frame of a cycle without any gain-map request hands over.
    restart();
    hooks->reset();
    reachInitialised();
    ASSERT_EQ(1, send(processRequest()));
    // This copy is the reference: it comes from a cycle that was initialised in the same way but
    // never asked for gain maps.
    const auto expected = vendorCopy<remosaic::Run4pixelProcParam>(VENDORLIB_PROC_PARAM);
    ASSERT_EQ(nullptr, expected.xtalk_gainmap);

    restart();
    hooks->reset();
    reachInitialised();
    c.breakRequest(*this);
    log.clear();
    ASSERT_EQ(-1, send(gainmapRequest()));
    // The refusal must end here, so that the frame sent below runs with a working allocator.
    allocator.refuse = nullptr;
    ASSERT_TRUE(log.has(c.line));
    // Only the init's port buffer is still held.
    EXPECT_EQ(std::set<uint8_t*>({server->mGainmap.port_buffer}), allocator.live());
    for (const GainmapHeap* slot : slots()) EXPECT_EQ(nullptr, slot->addr);
    EXPECT_EQ(nullptr, server->mGainmap.pd_side_buffer_a);
    EXPECT_EQ(nullptr, server->mGainmap.pd_side_buffer_b);

    ASSERT_EQ(1, send(processRequest()));
    const auto param = vendorCopy<remosaic::Run4pixelProcParam>(VENDORLIB_PROC_PARAM);
    // Compares the whole parameter record byte by byte, so a leftover in any field shows up, not
    // only in those named below.
    EXPECT_EQ(0, std::memcmp(&expected, &param, sizeof(param)));
    EXPECT_EQ(nullptr, param.sxtalk_gainmap);
    EXPECT_EQ(0u, param.sensor_eep_size);
    EXPECT_EQ(nullptr, param.pdxtalk_gainmap);
    EXPECT_EQ(nullptr, param.pd_side_buffer_a);
  }
}

TEST_F(GainmapGenTest, AllocationFailures) {
  struct Case {
    const char* what;
    int32_t factor;
    int32_t selector;
    int refuseIndex;  // allocations of the request, in order
    std::string line;
    int result;
  };
  // Built-in order: slot 0, slot 2, slot 6, side buffer a, side buffer b, slot 7.
  const std::string pd = "failed to alloc pd gainamp heap!";
  const std::string cluster = "failed to sensor cluster init!";
  // The refused index counts the request's allocations from 0 and depends on the selector. With
  // selector 3 the order is slots 0, 2, 3, 4, 5, so slot 4 is index 3; with selector 5 slot 3 is
  // skipped and slot 4 is index 2. Only slot 7 has result 1, because the request goes on without a
  // GGC map.
  const Case cases[] = {
      {"slot 0", 4, 0, 0, serverLine("doGainmapGen", 329, "failed to alloc gainamp heap!"), -1},
      {"slot 1", 8, 0, 1, serverLine("doGainmapGen", 343, "failed to alloc gainamp heap!"), -1},
      {"slot 2", 4, 0, 1, serverLine("doGainmapGen", 364, "failed to sensor xtalk init!"), -1},
      {"slot 3", 4, 3, 2, serverLine("doGainmapGen", 371, "failed to sensor xtalk2 init!"), -1},
      {"slot 4 (c 4)", 4, 4, 3, serverLine("doGainmapGen", 381, cluster), -1},
      {"slot 4 (c 5)", 4, 5, 2, serverLine("doGainmapGen", 381, cluster), -1},
      {"slot 4 (c 3)", 4, 3, 3, serverLine("doGainmapGen", 388, cluster), -1},
      {"slot 5", 4, 3, 4, serverLine("doGainmapGen", 394, "failed to sensor cluster2 init!"), -1},
      {"slot 4 (c 2)", 4, 2, 2, serverLine("doGainmapGen", 401, cluster), -1},
      {"slot 6", 4, 0, 2, serverLine("doGainmapGen", 428, pd), -1},
      {"side buffer a", 4, 0, 3, serverLine("doGainmapGen", 428, pd), -1},
      {"side buffer b", 4, 0, 4, serverLine("doGainmapGen", 428, pd), -1},
      {"slot 7", 4, 0, 5, serverLine("doGainmapGen", 454, "failed to alloc ggc gainamp heap!"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    hooks->reset();
    reachInitialised();
    keepVendorOffTheMaps();
    storage().gainmap_factor = c.factor;
    storage().port1[200] = c.selector;
    // Both words need a usable size, as selectors 2 to 5 allocate from them: 100 and 200 bytes
    // here.
    storage().port1[210] = 100;
    storage().port1[211] = 200;
    // Starts the allocation index at 0 for the request; init has already allocated the port
    // buffer.
    allocator.resetCounts();
    const int refuseIndex = c.refuseIndex;
    allocator.refuse = [refuseIndex](uint64_t, int index) { return index == refuseIndex; };
    log.clear();

    EXPECT_EQ(c.result, send(gainmapRequest()));
    allocator.refuse = nullptr;
    const int at = log.find(c.line);
    ASSERT_GE(at, 0);
    EXPECT_EQ(ANDROID_LOG_ERROR, log.lines()[at].priority);
    EXPECT_EQ(c.result == 1, gainmapDone());
    EXPECT_EQ(c.result == 1 ? 1 : 0, vendorCalls(VENDORLIB_INITIALIZE));
    expectNoStaleAddress();
  }
}

TEST_F(GainmapGenTest, FailedGgcAllocationGoesOnWithoutTheGgcMap) {
  reachInitialised();
  // 1552448 bytes is the size of the GGC map alone, so every other allocation succeeds.
  allocator.refuse = [](uint64_t numBytes, int) { return numBytes == 1552448; };
  EXPECT_EQ(1, send(gainmapRequest()));
  EXPECT_EQ(1, vendorCalls(VENDORLIB_INITIALIZE));
  const auto input = vendorCopy<remosaic::Run4pixelInitInput>(VENDORLIB_INIT_INPUT);
  // The GGC section is withdrawn together with its map: the library gets neither address nor size,
  // although the request carried the section.
  EXPECT_EQ(nullptr, input.ggc_eep_addr);
  EXPECT_EQ(0u, input.ggc_eep_size);
  expectUnrecorded(storage().ggc_gainmap);
  expectUnrecorded(storage().ggc_eep);
}

TEST_F(GainmapGenTest, RefillThatFailsForgetsTheReleasedBuffer) {
  struct Case {
    const char* what;
    int refuseIndex;  // of the second attempt
    std::string line;
  };
  // The first attempt fails at the GGC words after every other map is made,
  // and releases them; the second fails part way through making them again.
  const Case cases[] = {
      {"sensor map", 1, serverLine("doGainmapGen", 364, "failed to sensor xtalk init!")},
      {"phase-detection map", 2,
       serverLine("doGainmapGen", 428, "failed to alloc pd gainamp heap!")},
      {"side buffer a", 3, serverLine("doGainmapGen", 428, "failed to alloc pd gainamp heap!")},
      {"side buffer b", 4, serverLine("doGainmapGen", 428, "failed to alloc pd gainamp heap!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    hooks->reset();
    reachInitialised();
    storage().port1[12] = 0;
    ASSERT_EQ(-1, send(gainmapRequest()));
    ASSERT_EQ(nullptr, storage().pd_side_buffer_b);

    // Puts the built-in value back, so the second attempt can fail only at the refused allocation.
    storage().port1[12] = 508;
    allocator.resetCounts();
    const int refuseIndex = c.refuseIndex;
    allocator.refuse = [refuseIndex](uint64_t, int index) { return index == refuseIndex; };
    log.clear();
    EXPECT_EQ(-1, send(gainmapRequest()));
    allocator.refuse = nullptr;
    EXPECT_TRUE(log.has(c.line));
    expectNoStaleAddress();

    // A frame without gain maps hands the vendor library nothing released.
    ASSERT_EQ(1, send(processRequest()));
    const auto param = vendorCopy<remosaic::Run4pixelProcParam>(VENDORLIB_PROC_PARAM);
    const auto live = allocator.live();
    // Null is accepted, as the released maps should be recorded as absent. An address that is not
    // null must belong to a live buffer.
    for (const void* address : {param.sxtalk_gainmap, param.pdxtalk_gainmap, param.pd_side_buffer_a,
                                param.pd_side_buffer_b}) {
      if (address != nullptr) {
        EXPECT_EQ(1u, live.count(static_cast<uint8_t*>(const_cast<void*>(address))));
      }
    }
  }
}

TEST_F(GainmapGenTest, AddressCheck) {
  struct Case {
    int32_t factor;
    int fakeIndex;
    uintptr_t address;
    bool reported;
    std::string text;
  };
  // The limit is inclusive: 0x10000 is reported and 0x10001 is not. The last case fakes allocation
  // 1 under factor 8, which is the second crosstalk map.
  const Case cases[] = {
      {4, 0, 0x1000, true, serverLine("doGainmapGen", 334, "gainmap addr is wrong 0x1000")},
      {4, 0, 0x10000, true, serverLine("doGainmapGen", 334, "gainmap addr is wrong 0x10000")},
      {4, 0, 0x10001, false, serverLine("doGainmapGen", 334, "gainmap addr is wrong 0x10001")},
      {8, 1, 0x2000, true, serverLine("doGainmapGen", 348, "gainmap2 addr is wrong 0x2000")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (bool dumpFails : {false, true}) {
      SCOPED_TRACE(dumpFails ? "report cannot be written" : "report written");
      restart();
      hooks->reset();
      std::error_code ignored;
      // Removes reports written by the previous round, which would otherwise be counted below.
      std::filesystem::remove_all(dumpDir, ignored);
      reachInitialised();
      keepVendorOffTheMaps();
      storage().gainmap_factor = c.factor;
      setProperty("vendor.remosaic.debug.dump", dumpFails ? "17" : "0");
      allocator.resetCounts();
      allocator.fakeAddress = {{c.fakeIndex, c.address}};
      log.clear();

      const int result = send(gainmapRequest());
      allocator.fakeAddress.clear();
      EXPECT_EQ(c.reported, log.has(c.text));
      // A reported address whose report cannot be written ends the request before the vendor call.
      // An address that is not reported gets past that point, and the same property value then
      // makes the first ordinary dump fail, after the call.
      if (c.reported && dumpFails) {
        EXPECT_EQ(-1, result);
        EXPECT_EQ(0, vendorCalls(VENDORLIB_INITIALIZE));
      } else if (dumpFails) {
        EXPECT_EQ(-1, result);  // the first dump after the vendor call fails
        EXPECT_EQ(1, vendorCalls(VENDORLIB_INITIALIZE));
      } else {
        EXPECT_EQ(1, result);
        // The report is written with the dump property at 0, so it does not depend on dumps being
        // asked for.
        EXPECT_EQ(c.reported ? 1 : 0, dumpsEndingWith("parameter_exception_64x64.txt"));
      }
      server->cleanup();  // releases the fake address through the allocator
    }
  }
}

TEST_F(GainmapGenTest, SecondRequestOfTheCycleDoesNothing) {
  // The cycle has already had its gain-map request, hence the one vendor call that is still
  // counted below. The properties are set afterwards, so output could only come from the second
  // request.
  reachReady();
  setProperty("vendor.remosaic.debug.info", "1");
  setProperty("vendor.remosaic.debug.dump", "12");
  const std::vector<uint64_t> before = slotSizes();
  const uint8_t* map = server->mGainmap.xtalk_gainmap.addr;
  allocator.resetCounts();
  log.clear();

  EXPECT_EQ(1, send(gainmapRequest()));
  EXPECT_TRUE(log.has(serverLine("doGainmapGen", 270, "already init")));
  EXPECT_FALSE(log.has("(RemosaicServer) <print:51> <caller : doGainmapGen>\n"));
  EXPECT_TRUE(allocator.allocations.empty());
  EXPECT_EQ(1, vendorCalls(VENDORLIB_INITIALIZE));
  EXPECT_TRUE(dumpFiles().empty());
  EXPECT_EQ(before, slotSizes());
  EXPECT_EQ(map, server->mGainmap.xtalk_gainmap.addr);
}

TEST_F(GainmapGenTest, DumpFailureAfterTheVendorCallKeepsTheMaps) {
  reachInitialised();
  setProperty("vendor.remosaic.debug.dump", "17");
  EXPECT_EQ(-1, send(gainmapRequest()));
  EXPECT_EQ(1, vendorCalls(VENDORLIB_INITIALIZE));
  // The done flag is set before the dumps are written. That is why the retry below returns 1 at
  // once and does not generate the maps again.
  EXPECT_TRUE(gainmapDone());
  EXPECT_NE(nullptr, server->mGainmap.xtalk_gainmap.addr);

  // The client's retry succeeds.
  log.clear();
  EXPECT_EQ(1, send(gainmapRequest()));
  EXPECT_TRUE(log.has(serverLine("doGainmapGen", 270, "already init")));
}

TEST_F(GainmapGenTest, CrosstalkOnlyModeMakesOnlyTheCrosstalkMaps) {
  // Must be set before init, which already depends on it: in this mode init makes no port buffer.
  remosaic::cam_capability[0] |= remosaic::CAPABILITY_XTC_GAINMAP_ONLY;
  reachInitialised();
  setProperty("vendor.remosaic.debug.dump", "12");
  allocator.resetCounts();
  EXPECT_EQ(1, send(gainmapRequest()));
  EXPECT_EQ((std::vector<uint64_t>{6266880, 0, 0, 0, 0, 0, 0, 0}), slotSizes());
  EXPECT_EQ((std::vector<uint64_t>{6266880}), allocator.allocations);
  // The missing library function is logged but does not fail the request. The map is still
  // allocated, marked done and dumped with its section.
  EXPECT_TRUE(log.has("(RemosaicLib   ) <runGainmapGen:207> XTCgainMapGen is nullptr function "));
  EXPECT_EQ(0, vendorCalls(VENDORLIB_INITIALIZE));
  EXPECT_TRUE(gainmapDone());
  EXPECT_EQ(1, dumpsEndingWith("remosaic_dump_eep.dat"));
  EXPECT_EQ(1, dumpsEndingWith("remosaic_dump_xtalk_gainmap_64x64.raw"));
  EXPECT_EQ(2u, dumpFiles().size());
}

}  // namespace
}  // namespace remosaic_test
