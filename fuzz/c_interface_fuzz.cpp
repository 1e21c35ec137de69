// Drives random sequences of the seven C functions against the stand-in vendor
// library, with system properties and the stand-in's failure hooks set between
// the calls. After every call it checks what the public header promises:
// results are 0 or -1, nothing the caller hands in is changed, no byte after a
// caller buffer is touched, and a frame that is answered 0 is the Bayer mosaic
// of the cycle's geometry, computed here from the stand-in's documented
// behaviour.
//
// An input is a list of operations, each one byte followed by its own bytes
// (missing bytes read as 0). Every input starts from the state of a freshly
// loaded library and ends with remosaic_deinit.
#include <android/log.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "build_config.h"
#include "build_settings.h"
#include "dump.h"
#include "frame_layout.h"
#include "host_properties.h"
#include "remosaic.h"
#include "remosaic_client.h"
#include "vendorlib_test.h"

#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_WITH_ASAN 1
#endif
#endif
#ifdef FUZZ_WITH_ASAN
#include <sanitizer/asan_interface.h>
#define FUZZ_POISON(addr, size) ASAN_POISON_MEMORY_REGION(addr, size)
#define FUZZ_UNPOISON(addr, size) ASAN_UNPOISON_MEMORY_REGION(addr, size)
#else
#define FUZZ_POISON(addr, size) ((void)(addr), (void)(size))
#define FUZZ_UNPOISON(addr, size) ((void)(addr), (void)(size))
#endif

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "c_interface_fuzz: %s%s%s\n", what, detail.empty() ? "" : ": ",
               detail.c_str());
  std::fflush(stderr);
  __builtin_trap();
}

// ---- input ------------------------------------------------------------------

class Input {
 public:
  Input(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  bool empty() const { return mPos >= mSize; }
  uint8_t u8() { return mPos < mSize ? mData[mPos++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  uint32_t u32() { return static_cast<uint32_t>(u16() | (static_cast<uint32_t>(u16()) << 16)); }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
};

// Cheap deterministic bytes for frames and dumps.
void fillPattern(uint8_t* out, size_t size, uint32_t seed) {
  uint32_t x = seed * 2654435761u + 0x9e3779b9u;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<uint8_t>(x >> 24);
  }
}

// ---- caller buffers with a guard area ---------------------------------------

constexpr size_t kGuardSize = 64;
constexpr uint8_t kGuardByte = 0xd7;

// `size` bytes of the caller, followed by a guard area that the sanitizer
// watches as well; the guard must be as it was when the buffer goes.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size) : mSize(size) {
    mMemory = static_cast<uint8_t*>(std::malloc(size + kGuardSize));
    if (mMemory == nullptr) fail("out of memory");
    std::memset(mMemory + size, kGuardByte, kGuardSize);
    FUZZ_POISON(mMemory + size, kGuardSize);
  }
  ~GuardedBuffer() { std::free(mMemory); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return mMemory; }
  size_t size() const { return mSize; }

  void checkGuard(const char* call) {
    FUZZ_UNPOISON(mMemory + mSize, kGuardSize);
    for (size_t i = 0; i < kGuardSize; ++i) {
      if (mMemory[mSize + i] != kGuardByte) {
        fail("byte written past a caller buffer", std::string(call) + ", buffer of " +
                                                      std::to_string(mSize) +
                                                      " bytes, guard byte " + std::to_string(i));
      }
    }
    FUZZ_POISON(mMemory + mSize, kGuardSize);
  }
  void checkUnchanged(const uint8_t* original, const char* call) {
    if (mSize != 0 && std::memcmp(mMemory, original, mSize) != 0) {
      fail("a buffer the library only reads was changed", call);
    }
    checkGuard(call);
  }

 private:
  uint8_t* mMemory;
  size_t mSize;
};

void checkResult(int result, const char* call) {
  if (result != 0 && result != -1) fail("result other than 0 and -1", call);
}

// ---- frame layout and the expected mosaic ------------------------------------

struct Geometry {
  int32_t width;
  int32_t height;
  int32_t pedestal;
  int32_t padModulo;
  uint32_t order;
  uint32_t inPack;
  uint32_t outPack;
};

bool knownPack(uint32_t pack) {
  return pack == UNPACK || pack == MIPI_PACK;
}

// Row length, stride and least buffer of a frame, as the library lays it out.
remosaic::FrameLayout layoutOf(uint32_t pack, size_t width, size_t height, int32_t padModulo) {
  remosaic::FrameLayout layout{};
  if (!remosaic::frameLayout(width, height, static_cast<int32_t>(pack), padModulo, &layout)) {
    fail("the harness has no frame layout", std::to_string(width) + "x" + std::to_string(height) +
                                                " pack " + std::to_string(pack) + " pad " +
                                                std::to_string(padModulo));
  }
  return layout;
}

uint16_t readSample(const uint8_t* row, uint32_t pack, size_t x) {
  if (pack == MIPI_PACK) {
    const uint8_t* group = row + x / 4 * 5;
    const unsigned lane = static_cast<unsigned>(x % 4);
    return static_cast<uint16_t>((group[lane] << 2) | ((group[4] >> (2 * lane)) & 3));
  }
  return static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
}

enum Colour { RED, GREEN, BLUE };

// 2x2 colours of each e_remosaic_bayer_order, row by row.
const Colour kBayer[4][2][2] = {
    {{BLUE, GREEN}, {GREEN, RED}},  // BAYER_BGGR
    {{GREEN, BLUE}, {RED, GREEN}},  // BAYER_GBRG
    {{GREEN, RED}, {BLUE, GREEN}},  // BAYER_GRBG
    {{RED, GREEN}, {GREEN, BLUE}},  // BAYER_RGGB
};

// In the 4-cell source each 2x2 block of a 4x4 tile has one colour, the blocks
// in the Bayer order; each output pixel takes the nearest source pixel of its
// own colour in the same tile, the first in row order on a tie.
struct TileSource {
  int row[4][4];
  int col[4][4];
};

TileSource tileSource(uint32_t order) {
  TileSource source{};
  for (int ty = 0; ty < 4; ++ty) {
    for (int tx = 0; tx < 4; ++tx) {
      const Colour wanted = kBayer[order][ty % 2][tx % 2];
      int best = std::numeric_limits<int>::max();
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          if (kBayer[order][sy / 2][sx / 2] != wanted) continue;
          const int distance = (sy - ty) * (sy - ty) + (sx - tx) * (sx - tx);
          if (distance < best) {
            best = distance;
            source.row[ty][tx] = sy;
            source.col[ty][tx] = sx;
          }
        }
      }
    }
  }
  return source;
}

void checkMosaic(const Geometry& g, const uint8_t* src, const uint8_t* dst) {
  const size_t width = static_cast<size_t>(g.width);
  const size_t height = static_cast<size_t>(g.height);
  const size_t inStride = layoutOf(g.inPack, width, height, g.padModulo).stride;
  const size_t outStride = layoutOf(g.outPack, width, height, g.padModulo).stride;
  const TileSource source = tileSource(g.order);
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      const size_t sy = y - y % 4 + static_cast<size_t>(source.row[y % 4][x % 4]);
      const size_t sx = x - x % 4 + static_cast<size_t>(source.col[y % 4][x % 4]);
      uint16_t expected = readSample(src + sy * inStride, g.inPack, sx);
      if (g.outPack == MIPI_PACK) expected &= 0x3ff;
      const uint16_t actual = readSample(dst + y * outStride, g.outPack, x);
      if (actual != expected) {
        fail("the frame is not the expected Bayer mosaic",
             std::to_string(g.width) + "x" + std::to_string(g.height) + " order " +
                 std::to_string(g.order) + " packs " + std::to_string(g.inPack) + "/" +
                 std::to_string(g.outPack) + " pad " + std::to_string(g.padModulo) + ", pixel (" +
                 std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(actual) +
                 ", expected " + std::to_string(expected));
      }
    }
  }
}

// ---- what the harness knows of the cycle --------------------------------------

struct Model {
  // Geometry of the last remosaic_init answered 0 since the last deinit.
  std::optional<Geometry> cycle;
  // Last geometry handed to remosaic_init: frame sizes are chosen around it.
  std::optional<Geometry> attempted;
  std::vector<uint8_t> lastDump;
  bool haveDump = false;
  bool dumpsOn = false;
};

// ---- operations -----------------------------------------------------------------

struct Size2 {
  int32_t width;
  int32_t height;
};

// Small frames the library accepts, sizes it refuses, and a few large ones
// (a full sensor, fixed crops, the repacked 3996x3000) that are only ever
// given short buffers.
const Size2 kSizes[] = {
    {64, 64}, {32, 32},   {128, 64},    {64, 128},    {96, 32},     {32, 96},
    {64, 64}, {0, 64},    {64, 0},      {-32, 64},    {36, 36},     {40, 32},
    {33, 32}, {8192, 32}, {4080, 3072}, {8160, 6144}, {3996, 3000}, {8000, 6000},
};

// Frames above this size are given only short buffers.
constexpr size_t kMaxFrameBytes = 1u << 20;

uint32_t enumValue(Input& in) {
  const uint8_t selector = in.u8();
  return selector < 240 ? selector % 5u : in.u32();
}

void opInit(Input& in, Model& model) {
  const uint8_t selector = in.u8();
  if (selector == 0xff) {
    checkResult(remosaic_init(nullptr), "remosaic_init(null)");
    return;
  }
  const Size2 size = kSizes[selector % (sizeof(kSizes) / sizeof(kSizes[0]))];
  static const int32_t kPedestals[] = {64, 0, 1023, -1, std::numeric_limits<int32_t>::min()};
  const int32_t pedestal = kPedestals[in.u8() % 5];
  static const int32_t kPads[] = {16, 64, 80, 0, 32, -16};
  const uint8_t pad = in.u8() % 7;
  const int32_t padModulo = pad < 6 ? kPads[pad] : static_cast<int32_t>(in.u32());
  Geometry g{size.width, size.height, pedestal, padModulo, 0, 0, 0};
  g.order = enumValue(in);
  g.inPack = enumValue(in);
  g.outPack = enumValue(in);

  // The record as the host lays it out, with the raw enumeration values.
  GuardedBuffer record(sizeof(s_remosaic_init_param));
  const int32_t fields[7] = {g.width,
                             g.height,
                             g.pedestal,
                             g.padModulo,
                             static_cast<int32_t>(g.order),
                             static_cast<int32_t>(g.inPack),
                             static_cast<int32_t>(g.outPack)};
  std::memcpy(record.data(), fields, sizeof(fields));
  const int result = remosaic_init(reinterpret_cast<const s_remosaic_init_param*>(record.data()));
  checkResult(result, "remosaic_init");
  record.checkUnchanged(reinterpret_cast<const uint8_t*>(fields), "remosaic_init");

  model.attempted = g;
  if (result == 0) model.cycle = g;
}

void opGainmapGen(Input& in, Model& model) {
  const uint8_t selector = in.u8() % 3;
  if (selector == 0) {
    checkResult(remosaic_gainmap_gen(nullptr, in.u16()), "remosaic_gainmap_gen(null)");
    return;
  }
  if (selector == 2 || !model.haveDump) {
    static const size_t kDumpSizes[] = {0, 1, 8006, 9490, 8896, 8192, 9489, 20000};
    const uint8_t which = in.u8() % 9;
    const size_t size = which < 8 ? kDumpSizes[which] : in.u16() % 20001u;
    model.lastDump.assign(size, 0);
    fillPattern(model.lastDump.data(), size, in.u8());
    model.haveDump = true;
  }
  // Same dump again: the same bytes in a buffer of its own.
  GuardedBuffer dump(model.lastDump.size());
  if (!model.lastDump.empty()) std::memcpy(dump.data(), model.lastDump.data(), dump.size());
  checkResult(remosaic_gainmap_gen(dump.data(), dump.size()), "remosaic_gainmap_gen");
  dump.checkUnchanged(model.lastDump.data(), "remosaic_gainmap_gen");
}

void opParamSet(Input& in) {
  const uint8_t selector = in.u8();
  if (selector % 8 == 0) {
    checkResult(remosaic_process_param_set(nullptr), "remosaic_process_param_set(null)");
    return;
  }
  static const int16_t kGains[] = {1, 1024, 0, -1, 32767, -32768, 2};
  int16_t gains[4];
  for (int16_t& gain : gains) {
    const uint8_t which = in.u8() % 8;
    gain = which < 7 ? kGains[which] : static_cast<int16_t>(in.u16());
  }
  GuardedBuffer record(sizeof(s_remosaic_wb_gain));
  std::memcpy(record.data(), gains, sizeof(gains));
  checkResult(
      remosaic_process_param_set(reinterpret_cast<const s_remosaic_wb_gain*>(record.data())),
      "remosaic_process_param_set");
  record.checkUnchanged(reinterpret_cast<const uint8_t*>(gains), "remosaic_process_param_set");
}

void opGainSet(Input& in) {
  const uint8_t selector = in.u8();
  if (selector % 8 == 0) {
    checkResult(remosaic_process_gain_set(nullptr), "remosaic_process_gain_set(null)");
    return;
  }
  static const float kGains[] = {1.0f,
                                 0.0f,
                                 -0.0f,
                                 -1.0f,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::min(),
                                 1e-6f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
  float gains[3];
  for (float& gain : gains) {
    const uint8_t which = in.u8() % 12;
    if (which < 11) {
      gain = kGains[which];
    } else {
      const uint32_t bits = in.u32();
      std::memcpy(&gain, &bits, sizeof(gain));
    }
  }
  GuardedBuffer record(sizeof(s_remosaic_ad_gain));
  std::memcpy(record.data(), gains, sizeof(gains));
  checkResult(remosaic_process_gain_set(reinterpret_cast<const s_remosaic_ad_gain*>(record.data())),
              "remosaic_process_gain_set");
  record.checkUnchanged(reinterpret_cast<const uint8_t*>(gains), "remosaic_process_gain_set");
}

// A buffer size around the least size of the frame: null (0 bytes and a null
// pointer), 0, 1, short by one, exact, one more, whole padded rows, long, or
// any size up to twice the frame. Frames too large for the harness only get
// short sizes.
struct BufferChoice {
  bool null;
  size_t size;
};

BufferChoice chooseBuffer(Input& in, size_t least, size_t padded) {
  const uint8_t selector = in.u8() % 10;
  if (least == 0 || least > kMaxFrameBytes) {
    if (selector == 0) return {true, 0};
    return {false, static_cast<size_t>(in.u16()) + (selector == 1 ? 0 : 1)};
  }
  switch (selector) {
    case 0: return {true, 0};
    case 1: return {false, 0};
    case 2: return {false, 1};
    case 3: return {false, least - 1};
    case 4: return {false, least};
    case 5: return {false, least + 1};
    case 6: return {false, padded};
    case 7: return {false, least + 4096};
    case 8: return {false, least / 2};
    default: return {false, 1 + in.u32() % (2 * least)};
  }
}

void opProcess(Input& in, Model& model) {
  Geometry ref{64, 64, 64, 64, BAYER_RGGB, UNPACK, UNPACK};
  if (model.cycle) {
    ref = *model.cycle;
  } else if (model.attempted) {
    ref = *model.attempted;
  }
  const size_t width = ref.width > 0 ? static_cast<size_t>(ref.width) : 0;
  const size_t height = ref.height > 0 ? static_cast<size_t>(ref.height) : 0;
  const uint32_t inPack = ref.inPack < PACK_MAX ? ref.inPack : uint32_t{UNPACK};
  const uint32_t outPack = ref.outPack < PACK_MAX ? ref.outPack : uint32_t{UNPACK};
  const remosaic::FrameLayout inLayout = layoutOf(inPack, width, height, ref.padModulo);
  const remosaic::FrameLayout outLayout = layoutOf(outPack, width, height, ref.padModulo);
  const BufferChoice srcChoice = chooseBuffer(in, inLayout.leastBytes, inLayout.stride * height);
  const BufferChoice dstChoice = chooseBuffer(in, outLayout.leastBytes, outLayout.stride * height);
  const uint32_t seed = in.u8();

  GuardedBuffer src(srcChoice.size);
  GuardedBuffer dst(dstChoice.size);
  fillPattern(src.data(), src.size(), seed);
  fillPattern(dst.data(), dst.size(), seed ^ 0x5au);
  const std::vector<uint8_t> original(src.data(), src.data() + src.size());

  const int result = remosaic_process(srcChoice.null ? nullptr : src.data(), srcChoice.size,
                                      dstChoice.null ? nullptr : dst.data(), dstChoice.size);
  checkResult(result, "remosaic_process");
  src.checkUnchanged(original.data(), "remosaic_process (source)");
  dst.checkGuard("remosaic_process (destination)");
  if (result != 0) return;

  // A frame answered 0 was remosaiced in the accepted cycle.
  if (!model.cycle) fail("remosaic_process answered 0 without an accepted remosaic_init");
  const Geometry& g = *model.cycle;
  if (!knownPack(g.inPack) || !knownPack(g.outPack) || g.width % 4 != 0 || g.height % 4 != 0) {
    fail("remosaic_process answered 0 for a format the vendor library refuses");
  }
  const size_t needIn =
      layoutOf(g.inPack, static_cast<size_t>(g.width), static_cast<size_t>(g.height), g.padModulo)
          .leastBytes;
  const size_t needOut =
      layoutOf(g.outPack, static_cast<size_t>(g.width), static_cast<size_t>(g.height), g.padModulo)
          .leastBytes;
  if (srcChoice.size < needIn || dstChoice.size < needOut) {
    fail("remosaic_process answered 0 for a buffer shorter than the frame",
         "src " + std::to_string(srcChoice.size) + " of " + std::to_string(needIn) + ", dst " +
             std::to_string(dstChoice.size) + " of " + std::to_string(needOut));
  }
  checkMosaic(g, src.data(), dst.data());
}

const char* const kPropertyNames[] = {
    "vendor.remosaic.debug.loglevel", "vendor.remosaic.debuggable",   "vendor.remosaic.debug.dump",
    "vendor.remosaic.debug.info",     "vendor.remosaic.debug.bypass", "ro.debuggable",
};
const char* const kPropertyValues[] = {
    "0",  "1",  "2",  "3",     "4",          "true", "false", "",
    "-1", "16", "17", "0x1ff", "2147483648", "abc",  "511",   "15",
};

void opProperty(Input& in, Model& model) {
  const uint8_t name = in.u8() % 6;
  const uint8_t value = in.u8() % 16;
  __system_property_set(kPropertyNames[name], kPropertyValues[value]);
  if (name == 2) model.dumpsOn = true;
}

void opVendorHook(Input& in, const remosaic_test::VendorlibHooks& hooks) {
  switch (in.u8() % 3) {
    case 0: {
      static const char* const kMessages[] = {"", "vendor failure", "%s%n%x"};
      const int32_t code = static_cast<int8_t>(in.u8());
      hooks.throw_next(code, kMessages[in.u8() % 3]);
      break;
    }
    case 1: {
      const int32_t a = static_cast<int8_t>(in.u8());
      const int32_t b = static_cast<int8_t>(in.u8());
      const int32_t c = static_cast<int8_t>(in.u8());
      hooks.set_status(a, b, c);
      break;
    }
    default: {
      // Factors whose maps fit the wrapper's buffers; negative fills none.
      static const int32_t kFactors[] = {-1, 4, 8, 16};
      hooks.set_gainmap_factor(kFactors[in.u8() % 4]);
      break;
    }
  }
}

// ---- process state ---------------------------------------------------------------

void discardLog(const struct __android_logger_data*, const char*) {}

std::string gDumpDir;
const remosaic_test::VendorlibHooks* gHooks = nullptr;

void backToLoadState(bool clearDumps) {
  remosaic_deinit();
  host_property_reset();
  gHooks->reset();
  remosaic::client_store = remosaic::ClientStore{};
  remosaic::EEPROM_CFA_XTC_SIZE[0] = std::atoi(REMOSAIC_SENSOR0_EEPROM_CFA_XTC_SIZE);
  if (clearDumps) {
    std::error_code ignored;
    std::filesystem::remove_all(gDumpDir, ignored);
  }
}

constexpr int kMaxOperations = 64;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __android_log_set_logger(discardLog);
  // Each gain-map generation prints a line of its own on standard output.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) fail("cannot silence standard output");
  // The library makes the folder at its first dump; each input that turned
  // dumps on removes it again.
  gDumpDir = "/tmp/remosaic_c_interface_fuzz_" + std::to_string(getpid());
  remosaic::Dump::mDirPath = gDumpDir.c_str();
  // The stand-in lies in the lib folder beside the bin folder of this program.
  if (std::getenv("REMOSAIC_LIB_DIR") == nullptr) {
    std::error_code ignored;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    setenv("REMOSAIC_LIB_DIR", (self.parent_path().parent_path() / "lib").c_str(), 0);
  }
  gHooks = remosaic_test::vendorlibHooks();
  if (gHooks == nullptr)
    fail("the stand-in vendor library cannot be loaded (set REMOSAIC_LIB_DIR)");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  Model model;
  for (int count = 0; count < kMaxOperations && !in.empty(); ++count) {
    switch (in.u8() % 9) {
      case 0: opInit(in, model); break;
      case 1: opGainmapGen(in, model); break;
      case 2: opParamSet(in); break;
      case 3: opGainSet(in); break;
      case 4: opProcess(in, model); break;
      case 5:
        remosaic_deinit();
        model.cycle.reset();
        break;
      case 6: opProperty(in, model); break;
      case 7: opVendorHook(in, *gHooks); break;
      default: remosaic_debug(); break;
    }
  }
  backToLoadState(model.dumpsOn);
  return 0;
}
