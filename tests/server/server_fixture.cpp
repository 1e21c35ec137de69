/*
 * Gives the request-server tests a counting allocator, ready-made request records and helpers that
 * bring a server to a known state. The allocator callbacks are plain functions and find their
 * TestAllocator through one static pointer, so one instance can be installed at a time. SetUp
 * redirects the dump path and fills the frames before it makes the server; TearDown destroys the
 * server before it puts the global settings back. The request builders store pointers into the
 * fixture's own vectors, so a request must not outlive the fixture or a resize of those vectors.
 */
#include "server_fixture.h"

#include <filesystem>

#include "capability.h"
#include "dump.h"
#include "singleton.h"

namespace remosaic_test {

TestAllocator* TestAllocator::sCurrent = nullptr;

TestAllocator::TestAllocator() {
  // Static, because its address is handed on and must stay good after the constructor returns.
  static const remosaic::ServerAllocator functions = {&TestAllocator::allocate,
                                                      &TestAllocator::release};
  sCurrent = this;
  remosaic::setServerAllocator(&functions);
}

TestAllocator::~TestAllocator() {
  remosaic::setServerAllocator(nullptr);
  sCurrent = nullptr;
  // Buffers still held fail the test and are then freed here, except fake addresses, which never
  // came from new.
  EXPECT_TRUE(mLive.empty()) << mLive.size() << " server buffers never released";
  for (uint8_t* bytes : mLive) {
    if (mFake.count(bytes) == 0) delete[] bytes;
  }
}

void TestAllocator::resetCounts() {
  allocations.clear();
  releases.clear();
}

uint8_t* TestAllocator::allocate(uint64_t numBytes) {
  TestAllocator& self = *sCurrent;
  const int index = static_cast<int>(self.allocations.size());
  // Recorded before the refusal is decided, so a refused attempt also takes an index: if index 1
  // is refused, the next call gets index 2.
  self.allocations.push_back(numBytes);
  if (self.refuse && self.refuse(numBytes, index)) return nullptr;
  uint8_t* bytes = nullptr;
  const auto fake = self.fakeAddress.find(index);
  if (fake != self.fakeAddress.end()) {
    bytes = reinterpret_cast<uint8_t*>(fake->second);
    self.mFake.insert(bytes);
  } else {
    bytes = new uint8_t[numBytes];
  }
  // Entries stay after a release; if new returns the same address again, the size is overwritten
  // here.
  self.mSizes[bytes] = numBytes;
  self.mLive.insert(bytes);
  return bytes;
}

void TestAllocator::release(uint8_t* bytes) {
  TestAllocator& self = *sCurrent;
  // Erasing nothing means a foreign pointer or a second release. Returning here keeps it away from
  // delete[].
  if (self.mLive.erase(bytes) == 0) {
    ADD_FAILURE() << "release of a buffer that is not held: " << static_cast<void*>(bytes);
    return;
  }
  self.releases.push_back(self.mSizes[bytes]);
  if (self.mFake.erase(bytes) == 0) delete[] bytes;
}

std::string serverLine(const std::string& function, int line, const std::string& text) {
  return "(RemosaicServer) <" + function + ":" + std::to_string(line) + "> " + text;
}

void ServerTest::SetUp() {
  RemosaicTest::SetUp();
  hooks = vendorlibHooks();
  ASSERT_NE(nullptr, hooks) << "the stand-in vendor library cannot be loaded";
  hooks->reset();

  dumpDir = tempDir.path() + "/dumps";
  savedDumpDir = remosaic::Dump::mDirPath;
  // The path is kept as a raw pointer into dumpDir, so that string must not change until TearDown
  // restores the old pointer.
  remosaic::Dump::mDirPath = dumpDir.c_str();

  // 9490 is the sum of the built-in sections: 4096 + 0 + 768 + 4000 + 626.
  eeprom.resize(9490);
  for (size_t i = 0; i < eeprom.size(); ++i) eeprom[i] = static_cast<uint8_t>(i * 7 + 3);
  // A uniform frame stays uniform through the remosaic.
  source.assign(kFrameWidth * kFrameHeight * 2, 0);
  // Two bytes per sample: low byte 64, high byte 0, which reads as 64 on a little-endian machine,
  // the pedestal that initRequest sends.
  for (size_t i = 0; i < source.size(); i += 2) source[i] = 64;
  destination.assign(source.size(), 0);

  server.reset(new remosaic::RemosaicServer());
}

void ServerTest::TearDown() {
  server.reset();
  remosaic::cam_capability[0] = remosaic::CAPABILITY_ITF_V3;
  remosaic::Dump::mDirPath = savedDumpDir;
  RemosaicTest::TearDown();
}

void ServerTest::restart() {
  // The old server must be gone before the new one is constructed; a single reset(new ...) would
  // let both exist for a moment.
  server.reset();
  server.reset(new remosaic::RemosaicServer());
}

remosaic::ArgumentsStorage& ServerTest::storage() {
  remosaic::ArgumentsStorage* storage =
      remosaic::Singleton<remosaic::ArgumentsStorage>::getInstance();
  EXPECT_NE(nullptr, storage);
  return *storage;
}

remosaic::RequestInitParam ServerTest::initRequest(uint64_t width, uint64_t height,
                                                   int32_t camera) {
  remosaic::RequestInitParam request{};
  request.requestNum = remosaic::REQUEST_INIT;
  request.imgWidth = width;
  request.imgHeight = height;
  request.iWidth = width;
  request.iHeight = height;
  request.pix_order = 1;
  request.pedestal = 64;
  request.camera_number = camera;
  request.input_pack_type = UNPACK;
  request.output_pack_type = UNPACK;
  request.pad_modulo = 16;
  return request;
}

remosaic::RequestGainmapGenParam ServerTest::gainmapRequest(const SectionSizes& sizes) {
  remosaic::RequestGainmapGenParam request{};
  request.requestNum = remosaic::REQUEST_GAINMAP_GEN;
  uint8_t* next = eeprom.data();
  remosaic::RequestBuffer* sections[] = {&request.eep, &request.eep2, &request.sensor_eep,
                                         &request.pd_eep, &request.ggc_eep};
  const uint64_t lengths[] = {sizes.eep, sizes.eep2, sizes.sensor, sizes.pd, sizes.ggc};
  for (int i = 0; i < 5; ++i) {
    *sections[i] = {-1, next, lengths[i]};
    // With the default sizes the sections start at 0, 4096, 4096, 4864 and 8864, and the last one
    // ends exactly at 9490.
    next += lengths[i];
  }
  EXPECT_LE(next, eeprom.data() + eeprom.size());
  return request;
}

remosaic::RequestProcessParamSetParam ServerTest::paramSetRequest(int32_t r, int32_t gr, int32_t gb,
                                                                  int32_t b) {
  remosaic::RequestProcessParamSetParam request{};
  request.requestNum = remosaic::REQUEST_PROCESS_PARAM_SET;
  request.wb_grgain = gr;
  request.wb_rgain = r;
  request.wb_bgain = b;
  request.wb_gbgain = gb;
  return request;
}

remosaic::RequestProcessGainSetGain ServerTest::gainSetRequest(float total, float analog,
                                                               float digital) {
  remosaic::RequestProcessGainSetGain request{};
  request.requestNum = remosaic::REQUEST_PROCESS_GAIN_SET;
  request.total_gain = total;
  request.analog_gain = analog;
  request.digital_gain = digital;
  return request;
}

remosaic::RequestProcessParam ServerTest::processRequest() {
  remosaic::RequestProcessParam request{};
  request.requestNum = remosaic::REQUEST_PROCESS;
  request.src_fd = -1;
  request.dst_fd = -1;
  request.src_addr = source.data();
  request.dst_addr = destination.data();
  request.src_numBytes = source.size();
  request.dst_numBytes = destination.size();
  return request;
}

remosaic::RequestDeinitParam ServerTest::deinitRequest() {
  remosaic::RequestDeinitParam request{};
  request.requestNum = remosaic::REQUEST_DEINIT;
  return request;
}

void ServerTest::reachInitialised() {
  // ASSERT macros return from the enclosing function, which is why these helpers return void.
  ASSERT_EQ(1, send(initRequest()));
  ASSERT_TRUE(initDone());
}

void ServerTest::reachReady() {
  reachInitialised();
  ASSERT_EQ(1, send(gainmapRequest()));
  ASSERT_TRUE(gainmapDone());
}

std::vector<std::string> ServerTest::dumpFiles() const {
  std::vector<std::string> names;
  std::error_code error;
  // With the error_code overload a missing directory yields an empty range instead of an
  // exception, so no dumps gives an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(dumpDir, error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

int ServerTest::dumpsEndingWith(const std::string& suffix) const {
  int count = 0;
  for (const std::string& name : dumpFiles()) {
    // The length test comes first because the subtraction below is unsigned and would wrap for a
    // name shorter than the suffix.
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      ++count;
    }
  }
  return count;
}

}  // namespace remosaic_test
