/*
 * Backs the global operator new and delete with malloc and free plus switchable failures, builds
 * and checks synthetic raw frames, and sets up and tears down each client test. The failure
 * switches are globals that the arming functions set and TearDown clears. makeFourCellFrame and
 * checkBayerFrame share sampleValue, the stride and the packing rules, so an output can be checked
 * without a stored reference. SetUp must run before the library is used, and TearDown ends the
 * cycle before it resets the state that outlives one.
 */
#include "client_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "arguments_storage.h"
#include "build_config.h"
#include "build_settings.h"
#include "dump.h"
#include "remosaic_client.h"
#include "server_memory.h"
#include "vendorlib_test.h"

// ---- allocation failures ----------------------------------------------------

namespace {

size_t gFailingNothrowSize = 0;  // 0: none
// Cleared by the throw itself, whereas the size above stays armed until it is replaced or
// stopFailing runs.
bool gFailNextThrowing = false;

void* allocate(size_t size) {
  // malloc(0) may return null, which would look like a full heap, so an empty request takes one
  // byte.
  void* memory = std::malloc(size != 0 ? size : 1);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* allocateThrowing(size_t size) {
  if (gFailNextThrowing) {
    // Disarmed before the throw, so allocations made while the exception is handled succeed.
    gFailNextThrowing = false;
    throw std::bad_alloc();
  }
  return allocate(size);
}

// Works apart from the throwing path, so failNextAllocation never affects it. As 0 means unarmed,
// zero-byte requests cannot be singled out.
void* allocateNothrow(size_t size) noexcept {
  if (gFailingNothrowSize != 0 && size == gFailingNothrowSize) return nullptr;
  void* memory = std::malloc(size != 0 ? size : 1);
  return memory;
}

}  // namespace

void* operator new(size_t size) {
  return allocateThrowing(size);
}
void* operator new[](size_t size) {
  return allocateThrowing(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return allocateNothrow(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return allocateNothrow(size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, size_t) noexcept {
  std::free(memory);
}
// Runs when a constructor throws inside a non-throwing new expression; the memory came from malloc
// as well.
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

namespace client_test {

void failNothrowAllocationsOf(size_t size) {
  gFailingNothrowSize = size;
}

void failNextAllocation() {
  gFailNextThrowing = true;
}

void stopFailing() {
  gFailingNothrowSize = 0;
  gFailNextThrowing = false;
}

// ---- log helpers ------------------------------------------------------------

std::vector<uint32_t> requestNumbers(const remosaic_test::LogCapture& log) {
  std::vector<uint32_t> numbers;
  for (const std::string& text : log.texts()) {
    unsigned number = 0;
    char end = 0;
    // Two conversions mean that the fixed text matched and a letter followed the number. A line
    // ending in "num : 8 E" yields 8.
    if (std::sscanf(text.c_str(), "(RemosaicServer) <receive:118> REQUEST num : %u %c", &number,
                    &end) == 2 &&
        end == 'E') {
      numbers.push_back(number);
    }
  }
  return numbers;
}

bool hasLineStartingWith(const remosaic_test::LogCapture& log, const std::string& prefix) {
  for (const std::string& text : log.texts()) {
    // compare clamps to the line's length, so a line shorter than the prefix simply differs.
    if (text.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

int countLines(const remosaic_test::LogCapture& log, const std::string& text) {
  int count = 0;
  for (const std::string& line : log.texts()) count += line == text ? 1 : 0;
  return count;
}

s_remosaic_init_param initParam(int32_t width, int32_t height, e_remosaic_bayer_order order,
                                e_remosaic_pack_type inputPack, e_remosaic_pack_type outputPack,
                                int32_t padModulo) {
  s_remosaic_init_param param{};
  param.width = width;
  param.height = height;
  param.pedestal = 64;
  param.pad_modulo = padModulo;
  param.bayer_order = order;
  param.input_pack_type = inputPack;
  param.output_pack_type = outputPack;
  return param;
}

// ---- synthetic frames -------------------------------------------------------

namespace {

// The enumerators index kBase, so both must keep the same order.
enum Colour { RED, GREEN, BLUE };

// 2x2 pattern of each e_remosaic_bayer_order, row by row.
const Colour kPattern[4][2][2] = {
    {{BLUE, GREEN}, {GREEN, RED}},  // BAYER_BGGR
    {{GREEN, BLUE}, {RED, GREEN}},  // BAYER_GBRG
    {{GREEN, RED}, {BLUE, GREEN}},  // BAYER_GRBG
    {{RED, GREEN}, {GREEN, BLUE}},  // BAYER_RGGB
};
// The tile term adds at most 63, so the colours never overlap (blue 200-263, green 400-463, red
// 600-663) and all values fit the 10 bits of a packed sample.
const uint16_t kBase[3] = {600, 400, 200};

uint16_t sampleValue(Colour colour, int y, int x) {
  // Green at y 5, x 9 lies in tile row 1, column 2: 400 + 7 + 6 = 413.
  return static_cast<uint16_t>(kBase[colour] + ((y / 4) * 7 + (x / 4) * 3) % 64);
}

size_t packedRow(e_remosaic_pack_type pack, int width) {
  // Four packed samples take five bytes, so a width of 128 gives 160 bytes, or 256 unpacked. The
  // packed width must be a multiple of 4.
  return pack == MIPI_PACK ? static_cast<size_t>(width) / 4 * 5 : static_cast<size_t>(width) * 2;
}

void writeSample(std::vector<uint8_t>& frame, const FrameFormat& format, int y, int x,
                 uint16_t value) {
  uint8_t* row = frame.data() + format.stride() * static_cast<size_t>(y);
  if (format.pack == MIPI_PACK) {
    uint8_t* group = row + static_cast<size_t>(x / 4) * 5;
    const int lane = x % 4;
    group[lane] = static_cast<uint8_t>(value >> 2);
    // Replaces just this lane's two low bits and keeps its neighbours'. For 413 at x 9, lane 1
    // gets 103 and the fifth byte gets 1 shifted left by 2.
    group[4] = static_cast<uint8_t>((group[4] & ~(3 << (2 * lane))) | ((value & 3) << (2 * lane)));
  } else {
    row[2 * x] = static_cast<uint8_t>(value & 0xff);
    row[2 * x + 1] = static_cast<uint8_t>(value >> 8);
  }
}

// Inverse of writeSample, without a bounds check; checkBayerFrame compares the sizes first.
uint16_t readSample(const std::vector<uint8_t>& frame, const FrameFormat& format, int y, int x) {
  const uint8_t* row = frame.data() + format.stride() * static_cast<size_t>(y);
  if (format.pack == MIPI_PACK) {
    const uint8_t* group = row + static_cast<size_t>(x / 4) * 5;
    const int lane = x % 4;
    return static_cast<uint16_t>((group[lane] << 2) | ((group[4] >> (2 * lane)) & 3));
  }
  return static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
}

}  // namespace

// Unpacked rows follow each other unpadded; packed rows are padded to a
// multiple of the pad modulo.
size_t FrameFormat::stride() const {
  const size_t row = packedRow(pack, width);
  if (pack == UNPACK) return row;
  const size_t modulo = static_cast<size_t>(padModulo);
  // 160 packed bytes become 192 with a modulo of 64 and stay 160 with 80.
  return (row + modulo - 1) / modulo * modulo;
}

std::vector<uint8_t> makeFourCellFrame(const FrameFormat& format) {
  std::vector<uint8_t> frame(format.size(), 0);
  for (int y = 0; y < format.height; ++y) {
    for (int x = 0; x < format.width; ++x) {
      // Halving the coordinates stretches each pattern cell over 2x2 samples, whereas
      // checkBayerFrame uses them unhalved to expect one sample per cell.
      const Colour colour = kPattern[format.order][(y / 2) % 2][(x / 2) % 2];
      writeSample(frame, format, y, x, sampleValue(colour, y, x));
    }
  }
  return frame;
}

std::string checkBayerFrame(const FrameFormat& format, const std::vector<uint8_t>& frame) {
  // A longer frame passes, and row padding is not compared.
  if (frame.size() < format.size()) return "frame too short";
  for (int y = 0; y < format.height; ++y) {
    for (int x = 0; x < format.width; ++x) {
      const Colour colour = kPattern[format.order][y % 2][x % 2];
      const uint16_t expected = sampleValue(colour, y, x);
      const uint16_t actual = readSample(frame, format, y, x);
      if (actual != expected) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
               std::to_string(actual) + ", expected " + std::to_string(expected);
      }
    }
  }
  return "";
}

std::vector<uint8_t> makeEeprom(size_t size) {
  std::vector<uint8_t> eeprom(size);
  // The bytes depend on the index alone, so a shorter dump is a prefix of a longer one.
  for (size_t i = 0; i < size; ++i) eeprom[i] = static_cast<uint8_t>((i * 131 + 7) & 0xff);
  return eeprom;
}

// ---- fixture ----------------------------------------------------------------

void ClientTest::SetUp() {
  RemosaicTest::SetUp();
  // mkdtemp writes the final name into this array, so it must be writable.
  char pattern[] = "/tmp/remosaic_client_test_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  mDumpDir = pattern;
  mSavedDirPath = remosaic::Dump::mDirPath;
  // Points into mDumpDir, which must stay unchanged until TearDown restores the saved path.
  remosaic::Dump::mDirPath = mDumpDir.c_str();
  // Loads the stand-in before the library under test opens it by file name.
  const remosaic_test::VendorlibHooks* hooks = remosaic_test::vendorlibHooks();
  ASSERT_NE(nullptr, hooks) << "the stand-in vendor library cannot be loaded";
  hooks->reset();
}

void ClientTest::TearDown() {
  // Comes first so that no armed failure hits the cleanup below.
  stopFailing();
  remosaic::setServerAllocator(nullptr);
  // Quietly end whatever cycle the test left, then go back to load state.
  remosaic_test::setProperty("vendor.remosaic.debug.loglevel", "0");
  remosaic_deinit();
  // The store holds the pointer to the EEPROM copy; resetting it before the deinit would lose that
  // pointer.
  remosaic::client_store = remosaic::ClientStore{};
  // A known dump size changes this value and remosaic_deinit leaves it so; without the reset it
  // would cut the next test's dump.
  remosaic::EEPROM_CFA_XTC_SIZE[0] = std::atoi(REMOSAIC_SENSOR0_EEPROM_CFA_XTC_SIZE);
  remosaic::Dump::mDirPath = mSavedDirPath;
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing.
  std::filesystem::remove_all(mDumpDir, ignored);
  RemosaicTest::TearDown();
}

void ClientTest::throwAtEveryAttemptOfTheNextFrame() {
  // 2040 x 1536 samples: the crosstalk gain map of the 8160x6144 sensor.
  static bool armAgain;
  // Set on each call, because a static initializer would run only once. The lambda has no captures
  // and can reach it only as a static.
  armAgain = true;
  static const remosaic::ServerAllocator rearming = {
      [](uint64_t numBytes) -> uint8_t* {
        // Two bytes per sample: 2040 * 1536 * 2 = 6266880. The cycle must already have its gain
        // maps, so that this allocation belongs to the recovery.
        if (numBytes == 6266880 && armAgain) {
          armAgain = false;
          remosaic_test::vendorlibHooks()->throw_next(2, "vendor failure again");
        }
        return new (std::nothrow) uint8_t[numBytes];
      },
      [](uint8_t* bytes) { delete[] bytes; }};
  remosaic::setServerAllocator(&rearming);
  remosaic_test::vendorlibHooks()->throw_next(1, "vendor failure");
}

void ClientTest::startCycle(const s_remosaic_init_param& param) {
  ASSERT_EQ(0, remosaic_init(&param));
  // The size matches the sections 4096 + 0 + 768 + 4000 + 626. The client works from its own copy,
  // so this vector may end with the function.
  const std::vector<uint8_t> eeprom = makeEeprom(9490);
  ASSERT_EQ(0, remosaic_gainmap_gen(eeprom.data(), eeprom.size()));
  s_remosaic_wb_gain wb = {1024, 1024, 1024, 1024};
  ASSERT_EQ(0, remosaic_process_param_set(&wb));
  s_remosaic_ad_gain ad = {1.0f, 1.0f, 1.0f};
  ASSERT_EQ(0, remosaic_process_gain_set(&ad));
}

}  // namespace client_test
