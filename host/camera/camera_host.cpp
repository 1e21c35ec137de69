// A camera host for libremosaic.so: drives one init-to-deinit cycle the way
// the camera stack does and reports each call.
//
// Without arguments it remosaics a few frames of a built-in synthetic 4-cell
// frame of the built-in sensor (8160x6144, unpacked) with a built-in synthetic
// 9490-byte EEPROM dump, and checks that the output is the expected Bayer
// mosaic. Run it with --help for the options of a real run.
#include <android/log.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "dump.h"
#include "frame_layout.h"
#include "remosaic.h"
#include "sys_properties.h"

namespace {

// Defaults describe a full run with no arguments; parseOptions overwrites only the fields whose
// options are given, and run reads the result. An empty string in the file fields selects the
// built-in data or turns that output off.
struct Options {
  int width = 8160;
  int height = 6144;
  e_remosaic_bayer_order order = BAYER_RGGB;
  e_remosaic_pack_type inputPack = UNPACK;
  e_remosaic_pack_type outputPack = UNPACK;
  int padModulo = 16;
  // Handed to the library through the init parameters only; the synthetic scene and its check do
  // not add it to their samples.
  int pedestal = 64;
  int frames = 3;
  std::string input;   // empty: synthetic frame
  std::string output;  // empty: not written
  std::string eeprom;  // empty: synthetic dump
  std::string dumpDir;
  // Kept in command-line order and set in that order, so a name given twice is set twice, the
  // later value last.
  std::vector<std::pair<std::string, std::string>> properties;
};

// The largest frame this host allocates or reads: an unpacked 16384x16384
// frame. The built-in sensor's full frame takes about a fifth of it.
constexpr uint64_t kMaxFrameBytes = uint64_t{512} << 20;
// The largest EEPROM dump it reads: a whole 512-kbit EEPROM part.
constexpr size_t kMaxEepromBytes = size_t{64} << 10;

void usage(FILE* out) {
  std::fprintf(out,
               "usage: remosaic_camera_host [options]\n"
               "Runs one init-to-deinit cycle of libremosaic.so.\n"
               "  --input FILE        source frame (default: synthetic 4-cell frame, checked)\n"
               "  --output FILE       write the last remosaiced frame to FILE\n"
               "  --eeprom FILE       EEPROM dump (default: synthetic 9490-byte dump)\n"
               "  --width N           frame width (default 8160)\n"
               "  --height N          frame height (default 6144)\n"
               "  --bayer ORDER       BGGR, GBRG, GRBG or RGGB (default RGGB)\n"
               "  --input-pack TYPE   UNPACK, MIPI_PACK, PACK12_PACK or MTK_PACK (default UNPACK)\n"
               "  --output-pack TYPE  packing of the output (default UNPACK)\n"
               "  --pad-modulo N      row padding of packed frames, 16, 64 or 80 (default 16)\n"
               "  --pedestal N        black level (default 64)\n"
               "  --frames N          frames to remosaic (default 3)\n"
               "  --prop NAME=VALUE   set a system property first (repeatable), e.g.\n"
               "                      vendor.remosaic.debug.loglevel=3\n"
               "  --dump-dir DIR      directory of the debug dumps\n"
               "Frames: a row holds WIDTH samples: UNPACK 2 bytes a sample, MIPI_PACK 5 bytes\n"
               "per 4 samples and PACK12_PACK 3 bytes per 2 (a partial group takes a whole\n"
               "one), MTK_PACK 10 bits a sample rounded up to whole bytes. The stride is the\n"
               "row for UNPACK (no padding) and the row rounded up to a multiple of the pad\n"
               "modulo for the packed formats. An input frame holds at least (HEIGHT-1)\n"
               "strides and one row, at most HEIGHT strides; the output gets HEIGHT strides.\n"
               "The synthetic frame takes UNPACK or MIPI_PACK and sizes in multiples of 4.\n"
               "Frames of more than %llu MiB and EEPROM dumps of more than %zu KiB are\n"
               "refused.\n",
               static_cast<unsigned long long>(kMaxFrameBytes >> 20), kMaxEepromBytes >> 10);
}

// Accepts text only if strtol consumes all of it: "12" passes, "12x" stops at the x and is
// refused, and empty text leaves end at the start. On failure *value keeps what it had.
bool parseInt(const char* text, int* value) {
  char* end = nullptr;
  // strtol reports an out-of-range number only through errno and never clears it, so an older
  // error would otherwise be taken for one of this call.
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  // Where long has 64 bits, a number too big for int parses without an error, so the range is
  // tested too. The lower bound is -2147483647, so the lowest 32-bit value is refused.
  if (errno != 0 || end == text || *end != '\0' || parsed < -2147483647L || parsed > 2147483647L) {
    return false;
  }
  *value = static_cast<int>(parsed);
  return true;
}

// Names of the e_remosaic_bayer_order and e_remosaic_pack_type values, by value.
const char* const kOrderNames[4] = {"BGGR", "GBRG", "GRBG", "RGGB"};
// The position in each table is the enum value: parsing casts the index to the enum and the name
// functions index with it. A new or reordered enum value needs the same change here and in the
// loops' bound of 4.
const char* const kPackNames[4] = {"UNPACK", "MIPI_PACK", "PACK12_PACK", "MTK_PACK"};

// Takes three spellings of each order, for example "RGGB", "BAYER_RGGB" and "3". The match is
// case-sensitive, and *order is left alone when nothing matches.
bool parseOrder(const std::string& text, e_remosaic_bayer_order* order) {
  for (int i = 0; i < 4; ++i) {
    if (text == kOrderNames[i] || text == std::string("BAYER_") + kOrderNames[i] ||
        text == std::to_string(i)) {
      *order = static_cast<e_remosaic_bayer_order>(i);
      return true;
    }
  }
  return false;
}

bool parsePack(const std::string& text, e_remosaic_pack_type* pack) {
  for (int i = 0; i < 4; ++i) {
    if (text == kPackNames[i] || text == std::to_string(i)) {
      *pack = static_cast<e_remosaic_pack_type>(i);
      return true;
    }
  }
  // A short form that the name table does not hold, so the loop above cannot find it.
  if (text == "MIPI") {
    *pack = MIPI_PACK;
    return true;
  }
  return false;
}

// Indexes without a range check, so the order must be 0 to 3; the default and parseOrder give
// nothing else.
const char* orderName(e_remosaic_bayer_order order) {
  return kOrderNames[order];
}

const char* packName(e_remosaic_pack_type pack) {
  return kPackNames[pack];
}

// 0: parsed; 1: --help; -1: error (reported).
int parseOptions(int argc, char** argv, Options* options) {
  // Stops at the first problem or at --help, whichever comes first, so options after --help are
  // not looked at and an error before it wins.
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") return 1;
    // Lists the options that take a value, which is all but the help ones. Each name needs a
    // branch in the chain below as well: a name found only here would be accepted and its value
    // dropped, since ok starts as true.
    static const char* const kValued[] = {"--input",  "--output", "--eeprom",     "--dump-dir",
                                          "--width",  "--height", "--pad-modulo", "--pedestal",
                                          "--frames", "--bayer",  "--input-pack", "--output-pack",
                                          "--prop"};
    bool known = false;
    for (const char* name : kValued) known = known || option == name;
    if (!known) {
      std::fprintf(stderr, "error: unknown option %s\n", option.c_str());
      return -1;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "error: %s needs a value\n", option.c_str());
      return -1;
    }
    // The next argument is the value whatever it looks like, so "--input --output" names an input
    // file called "--output". Advancing i here keeps the loop from reading the value as an option.
    const std::string value = argv[++i];
    bool ok = true;
    if (option == "--input") {
      options->input = value;
    } else if (option == "--output") {
      options->output = value;
    } else if (option == "--eeprom") {
      options->eeprom = value;
    } else if (option == "--dump-dir") {
      options->dumpDir = value;
    } else if (option == "--width") {
      ok = parseInt(value.c_str(), &options->width) && options->width > 0;
    } else if (option == "--height") {
      ok = parseInt(value.c_str(), &options->height) && options->height > 0;
    } else if (option == "--pad-modulo") {
      ok = parseInt(value.c_str(), &options->padModulo) &&
           (options->padModulo == 16 || options->padModulo == 64 || options->padModulo == 80);
      // Reported here and not by the general message below, because the user needs to see which
      // three values are allowed.
      if (!ok) {
        std::fprintf(stderr, "error: invalid value '%s' for --pad-modulo: it takes 16, 64 or 80\n",
                     value.c_str());
        return -1;
      }
    } else if (option == "--pedestal") {
      ok = parseInt(value.c_str(), &options->pedestal);
    } else if (option == "--frames") {
      ok = parseInt(value.c_str(), &options->frames) && options->frames > 0;
    } else if (option == "--bayer") {
      ok = parseOrder(value, &options->order);
    } else if (option == "--input-pack") {
      ok = parsePack(value, &options->inputPack);
    } else if (option == "--output-pack") {
      ok = parsePack(value, &options->outputPack);
    } else if (option == "--prop") {
      const size_t equals = value.find('=');
      // The name must not be empty but the value may be. Only the first equals sign splits, so
      // "a=b=c" sets a to "b=c".
      ok = equals != std::string::npos && equals > 0;
      if (ok) options->properties.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    }
    if (!ok) {
      std::fprintf(stderr, "error: invalid value '%s' for %s\n", value.c_str(), option.c_str());
      return -1;
    }
  }
  return 0;
}

// ---- frames -------------------------------------------------------------------

// Layout of a frame as the library and the vendor library take it: UNPACK rows
// follow each other unpadded, packed rows start a multiple of the pad modulo
// apart. A buffer must reach the end of the last row; the rest of the last
// stride may be left out.
struct FrameLayout {
  uint64_t stride;
  uint64_t least;  // (height - 1) * stride + row length
  uint64_t full;   // height * stride
};

// A frame whose sizes do not fit in 64 bits counts as larger than any limit.
FrameLayout frameLayout(e_remosaic_pack_type pack, int width, int height, int padModulo) {
  // The shared layout code supplies the stride and the least size; this adds the full size. By the
  // rules in the help text, a MIPI_PACK row of 8160 samples takes 10200 bytes and its stride at
  // modulo 16 is 10208, so 6144 rows have a full size of 62717952 bytes and a least size of
  // 62717944.
  remosaic::FrameLayout layout{};
  const uint64_t rows = static_cast<uint64_t>(height);
  uint64_t full = 0;
  if (!remosaic::frameLayout(static_cast<uint64_t>(width), rows, pack, padModulo, &layout) ||
      __builtin_mul_overflow(rows, layout.stride, &full)) {
    // The largest full size makes run refuse the frame, so the zero stride and zero least size are
    // never used for a buffer.
    return {0, 0, UINT64_MAX};
  }
  return {layout.stride, layout.leastBytes, full};
}

// The enumerators index the base levels in sceneValue, so their order must match that array.
enum Colour { RED, GREEN, BLUE };

// 2x2 pattern of each Bayer order, row by row.
const Colour kPattern[4][2][2] = {
    {{BLUE, GREEN}, {GREEN, RED}},  // BGGR
    {{GREEN, BLUE}, {RED, GREEN}},  // GBRG
    {{GREEN, RED}, {BLUE, GREEN}},  // GRBG
    {{RED, GREEN}, {GREEN, BLUE}},  // RGGB
};

// A sample of the synthetic scene: a level per colour plus a term of its 4x4
// tile, so a correct remosaic keeps every colour and takes it from its tile.
uint16_t sceneValue(Colour colour, int y, int x) {
  const uint16_t base[3] = {600, 400, 200};
  // At y=5, x=9 the tile term is 1*7 + 2*3 = 13, so red gives 613 there. The term stays below 64,
  // which keeps the three colour ranges apart (200 to 263, 400 to 463, 600 to 663) and every
  // sample within the 10 bits that MIPI_PACK can hold.
  return static_cast<uint16_t>(base[colour] + ((y / 4) * 7 + (x / 4) * 3) % 64);
}

// A pixel view of a packed buffer for building and checking the synthetic frame. It knows
// MIPI_PACK and treats every other type as 16-bit samples, so run admits only UNPACK and MIPI_PACK
// on the synthetic path. Neither accessor checks bounds: bytes must already be sized for the
// pixel.
struct Frame {
  e_remosaic_pack_type pack;
  size_t stride;
  std::vector<uint8_t> bytes;

  void put(int y, int x, uint16_t value) {
    uint8_t* row = bytes.data() + stride * static_cast<size_t>(y);
    if (pack == MIPI_PACK) {
      // Four pixels share five bytes: one byte each for their upper 8 bits, then a fifth byte with
      // the four 2-bit remainders.
      uint8_t* group = row + static_cast<size_t>(x / 4) * 5;
      const int lane = x % 4;
      group[lane] = static_cast<uint8_t>(value >> 2);
      // Only this pixel's two bits are replaced, because the byte also belongs to its three
      // neighbours. Value 613 at x=9 lands in the group at byte 10, lane 1: 153 goes into
      // group[1], and the remainder 1 into bits 2 and 3 of group[4].
      group[4] =
          static_cast<uint8_t>((group[4] & ~(3 << (2 * lane))) | ((value & 3) << (2 * lane)));
    } else {
      // The low byte goes first whatever the byte order of the host, so 613 (0x265) is stored as
      // 0x65, 0x02.
      row[2 * x] = static_cast<uint8_t>(value & 0xff);
      row[2 * x + 1] = static_cast<uint8_t>(value >> 8);
    }
  }
  uint16_t get(int y, int x) const {
    const uint8_t* row = bytes.data() + stride * static_cast<size_t>(y);
    if (pack == MIPI_PACK) {
      const uint8_t* group = row + static_cast<size_t>(x / 4) * 5;
      const int lane = x % 4;
      // The reverse of put: 153 shifted left by two is 612, and the two low bits of that lane
      // bring back 613.
      return static_cast<uint16_t>((group[lane] << 2) | ((group[4] >> (2 * lane)) & 3));
    }
    return static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
  }
};

void fillFourCell(Frame& frame, const Options& options) {
  for (int y = 0; y < options.height; ++y) {
    for (int x = 0; x < options.width; ++x) {
      // Halving the coordinates before taking the pattern makes each colour cover 2x2 pixels, so
      // the mosaic repeats every 4. With RGGB, (5, 9) as y and x falls in a red cell and gets 613.
      frame.put(y, x, sceneValue(kPattern[options.order][(y / 2) % 2][(x / 2) % 2], y, x));
    }
  }
}

// Empty when the frame is the Bayer mosaic of the scene, else the first
// mismatch.
std::string checkBayer(const Frame& frame, const Options& options) {
  for (int y = 0; y < options.height; ++y) {
    for (int x = 0; x < options.width; ++x) {
      // The same scene and tile as in fillFourCell, but with the colour picked per pixel. With
      // RGGB, y=5, x=9 was red in the source and must be blue here, so 213 is expected. The
      // comparison is exact, with no tolerance.
      const uint16_t expected = sceneValue(kPattern[options.order][y % 2][x % 2], y, x);
      const uint16_t actual = frame.get(y, x);
      if (actual != expected) {
        char text[128];
        std::snprintf(text, sizeof(text), "pixel (%d, %d) is %u, expected %u", x, y, actual,
                      expected);
        return text;
      }
    }
  }
  return "";
}

// Reads a whole file of at most `limit` bytes. A larger one is not read
// through (a device such as /dev/zero never ends): *tooLarge is set and
// nothing is kept. Errors of opening and reading are reported here.
bool readFile(const std::string& path, const char* what, size_t limit, std::vector<uint8_t>* bytes,
              bool* tooLarge) {
  *tooLarge = false;
  // Drops whatever the caller's vector held, so a failed open leaves it empty.
  bytes->clear();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "error: cannot open %s '%s': %s\n", what, path.c_str(),
                 std::strerror(errno));
    return false;
  }
  struct stat info;
  // Only a regular file has a size worth trusting before reading; pipes and devices go straight to
  // the bounded loop.
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
    if (static_cast<uint64_t>(info.st_size) > limit) {
      *tooLarge = true;
      std::fclose(file);
      // Too large still counts as a successful call, and no message is printed here: the caller
      // must test the flag as well as the result, and words the error itself.
      return true;
    }
    // Only saves reallocations. The file may change size meanwhile, so the loop below still
    // enforces the limit.
    bytes->reserve(static_cast<size_t>(info.st_size));
  }
  uint8_t chunk[1 << 16];
  size_t got;
  // One byte past the limit tells a file of exactly `limit` bytes from a larger one.
  while ((got = std::fread(chunk, 1, std::min(sizeof(chunk), limit + 1 - bytes->size()), file)) >
         0) {
    // With a limit of 100, a file of 100 bytes is followed by a request for one more byte, which
    // returns 0 and ends the loop. The request cannot become zero before that, since the size
    // passes the limit only together with the break.
    bytes->insert(bytes->end(), chunk, chunk + got);
    if (bytes->size() > limit) {
      *tooLarge = true;
      break;
    }
  }
  // The error flag belongs to the stream, so it has to be read before fclose.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (*tooLarge) {
    // Swapping with an empty vector releases the memory, which clear would keep allocated.
    std::vector<uint8_t>().swap(*bytes);
    return true;
  }
  if (failed) {
    std::fprintf(stderr, "error: cannot read %s '%s'\n", what, path.c_str());
    return false;
  }
  return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "error: cannot create output frame '%s': %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose may change errno, so the cause of a failed write is saved before it.
  const int writeErrno = errno;
  // Buffered data may reach the disk only on closing, so a full disk can show up here even though
  // fwrite reported every byte.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "error: cannot write output frame '%s': %s\n", path.c_str(),
                 std::strerror(written ? errno : writeErrno));
    return false;
  }
  return true;
}

// The built-in sensor's calibration dump: 9490 bytes, or one of its shorter
// forms of 8006 and 8896 bytes.
constexpr size_t kEepromSize = 9490;
// run refuses only dumps shorter than this; other lengths up to the host's limit go to the
// library, which gets the real size.
constexpr size_t kShortestEepromSize = 8006;

std::vector<uint8_t> syntheticEeprom() {
  std::vector<uint8_t> eeprom(kEepromSize);
  // A fixed pattern, the same in every run: 7, 138, 13 and so on. As 131 is odd, each 256 bytes in
  // a row hold every byte value once.
  for (size_t i = 0; i < eeprom.size(); ++i) eeprom[i] = static_cast<uint8_t>((i * 131 + 7) & 0xff);
  return eeprom;
}

// ---- the cycle ----------------------------------------------------------------

// Runs one library call, prints its result and time; false when it failed.
bool timed(const char* name, const std::function<int()>& call) {
  // A steady clock, so a change of the system time during the call cannot distort the duration.
  const auto start = std::chrono::steady_clock::now();
  const int result = call();
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  std::printf("  %-28s %3d  %10.3f ms\n", name, result, elapsed.count());
  return result == 0;
}

void timedVoid(const char* name, const std::function<void()>& call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  std::printf("  %-28s   -  %10.3f ms\n", name, elapsed.count());
}

// Stops at the first property that cannot be set; those before it stay set.
int applyProperties(const Options& options) {
  for (const auto& property : options.properties) {
    if (__system_property_set(property.first.c_str(), property.second.c_str()) != 0) {
      std::fprintf(stderr, "error: cannot set property %s=%s\n", property.first.c_str(),
                   property.second.c_str());
      return -1;
    }
  }
  // The library writes its debug lines only when asked to; make them visible.
  char level[PROP_VALUE_MAX] = {};
  // The buffer starts as zeros, so a property that is not set reads as empty text and counts as
  // level 0. A level that was set before this run is honoured as well.
  __system_property_get("vendor.remosaic.debug.loglevel", level);
  if (std::atoi(level) >= 3) __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);
  return 0;
}

// True when the library writes no log lines: the level property selects none.
bool libraryLogsNothing() {
  char level[PROP_VALUE_MAX] = {};
  __system_property_get("vendor.remosaic.debug.loglevel", level);
  return std::atoi(level) < 1;
}

unsigned long long mebibytes(uint64_t bytes) {
  return static_cast<unsigned long long>((bytes + (uint64_t{1} << 20) - 1) >> 20);
}

// Parses and checks everything, allocates the frames, and only then starts the library cycle.
// Returns 0 on success or --help, 1 for a file that cannot be used or a failed cycle, and 2 for
// bad options or sizes over a limit.
int run(int argc, char** argv) {
  Options options;
  const int parsed = parseOptions(argc, argv, &options);
  if (parsed != 0) {
    usage(parsed > 0 ? stdout : stderr);
    return parsed > 0 ? 0 : 2;
  }
  // Comes before the first library call, so the library finds the properties already in place.
  if (applyProperties(options) != 0) return 2;
  if (!options.dumpDir.empty()) remosaic::Dump::mDirPath = options.dumpDir.c_str();

  const bool synthetic = options.input.empty();
  // The comparison relies on UNPACK and MIPI_PACK being the two lowest enum values. Multiples of 4
  // give whole 4x4 tiles, so no colour cell is cut at an edge.
  if (synthetic && (options.inputPack > MIPI_PACK || options.outputPack > MIPI_PACK ||
                    options.width % 4 != 0 || options.height % 4 != 0)) {
    std::fprintf(stderr,
                 "error: the synthetic frame needs UNPACK or MIPI_PACK and a size in multiples "
                 "of 4; give --input for other frames\n");
    return 2;
  }

  const FrameLayout srcLayout =
      frameLayout(options.inputPack, options.width, options.height, options.padModulo);
  const FrameLayout dstLayout =
      frameLayout(options.outputPack, options.width, options.height, options.padModulo);
  for (const auto& frame : {std::make_pair(&srcLayout, options.inputPack),
                            std::make_pair(&dstLayout, options.outputPack)}) {
    // Must come before the buffers are made: it bounds the allocation, and it ensures that the
    // narrowing to size_t below loses nothing. The default UNPACK frame takes 16320 * 6144 =
    // 100270080 bytes and passes.
    if (frame.first->full > kMaxFrameBytes) {
      std::fprintf(stderr,
                   "error: a %dx%d %s frame takes %llu MiB, more than the %llu MiB this host "
                   "allows\n",
                   options.width, options.height, packName(frame.second),
                   mebibytes(frame.first->full), mebibytes(kMaxFrameBytes));
      return 2;
    }
  }

  Frame src{options.inputPack, static_cast<size_t>(srcLayout.stride), {}};
  Frame dst{options.outputPack, static_cast<size_t>(dstLayout.stride), {}};
  if (synthetic) {
    src.bytes.assign(static_cast<size_t>(srcLayout.full), 0);
    fillFourCell(src, options);
  } else {
    bool tooLarge = false;
    // The limit is the full size and the check below asks for the least, so only the padding after
    // the last row may be missing. UNPACK has no padding, so there the file must match exactly.
    if (!readFile(options.input, "input frame", static_cast<size_t>(srcLayout.full), &src.bytes,
                  &tooLarge)) {
      return 1;
    }
    if (tooLarge) {
      std::fprintf(stderr,
                   "error: input frame '%s' holds more than the %llu bytes of a %dx%d %s frame\n",
                   options.input.c_str(), static_cast<unsigned long long>(srcLayout.full),
                   options.width, options.height, packName(options.inputPack));
      return 2;
    }
    if (src.bytes.size() < srcLayout.least) {
      std::fprintf(stderr, "error: input frame '%s' holds %zu bytes, a %dx%d %s frame needs %llu\n",
                   options.input.c_str(), src.bytes.size(), options.width, options.height,
                   packName(options.inputPack), static_cast<unsigned long long>(srcLayout.least));
      return 1;
    }
  }
  dst.bytes.assign(static_cast<size_t>(dstLayout.full), 0);

  std::vector<uint8_t> eeprom;
  if (options.eeprom.empty()) {
    eeprom = syntheticEeprom();
  } else {
    bool tooLarge = false;
    if (!readFile(options.eeprom, "EEPROM dump", kMaxEepromBytes, &eeprom, &tooLarge)) return 1;
    if (tooLarge) {
      std::fprintf(stderr,
                   "error: EEPROM dump '%s' holds more than %zu bytes, the most this host "
                   "reads\n",
                   options.eeprom.c_str(), kMaxEepromBytes);
      return 2;
    }
    if (eeprom.size() < kShortestEepromSize) {
      std::fprintf(stderr,
                   "error: EEPROM dump '%s' holds %zu bytes, the built-in sensor's dump has at "
                   "least %zu\n",
                   options.eeprom.c_str(), eeprom.size(), kShortestEepromSize);
      return 1;
    }
  }

  std::printf("remosaic_camera_host: %dx%d %s, %s -> %s, pad modulo %d, pedestal %d, %d frame%s\n",
              options.width, options.height, orderName(options.order), packName(options.inputPack),
              packName(options.outputPack), options.padModulo, options.pedestal, options.frames,
              options.frames == 1 ? "" : "s");
  std::printf("  input: %s (%zu bytes); EEPROM: %s (%zu bytes)\n",
              synthetic ? "synthetic 4-cell frame" : options.input.c_str(), src.bytes.size(),
              options.eeprom.empty() ? "synthetic dump" : options.eeprom.c_str(), eeprom.size());

  // Zeroed first, so a field that is not assigned below reaches the library as zero.
  s_remosaic_init_param init{};
  init.width = options.width;
  init.height = options.height;
  init.pedestal = options.pedestal;
  init.pad_modulo = options.padModulo;
  init.bayer_order = options.order;
  init.input_pack_type = options.inputPack;
  init.output_pack_type = options.outputPack;

  bool ok = timed("remosaic_init", [&] { return remosaic_init(&init); });
  // Every step is chained on ok: after a failure the later calls are skipped, the frame loop ends
  // or never starts, and control goes to remosaic_deinit.
  ok = ok && timed("remosaic_gainmap_gen",
                   [&] { return remosaic_gainmap_gen(eeprom.data(), eeprom.size()); });
  std::string mismatch;
  for (int frame = 1; ok && frame <= options.frames; ++frame) {
    std::printf(" frame %d\n", frame);
    s_remosaic_wb_gain wb = {1024, 1024, 1024, 1024};
    s_remosaic_ad_gain ad = {1.0f, 1.0f, 1.0f};
    ok = timed("remosaic_process_param_set", [&] { return remosaic_process_param_set(&wb); }) &&
         timed("remosaic_process_gain_set", [&] { return remosaic_process_gain_set(&ad); });
    // Clears the previous frame's result, so a call that reports success without writing cannot
    // pass on old pixels. No scene value is below 200, so a pixel left at zero is found as a
    // mismatch.
    std::fill(dst.bytes.begin(), dst.bytes.end(), 0);
    ok = ok && timed("remosaic_process", [&] {
           return remosaic_process(src.bytes.data(), src.bytes.size(), dst.bytes.data(),
                                   dst.bytes.size());
         });
    // A frame read from a file has no known answer, so only the synthetic one is compared.
    if (ok && synthetic) {
      mismatch = checkBayer(dst, options);
      std::printf("  output: %s\n", mismatch.empty()
                                        ? "the expected Bayer mosaic"
                                        : ("not the expected mosaic: " + mismatch).c_str());
      if (!mismatch.empty()) ok = false;
    }
  }
  // A wrong picture also clears ok, so an empty mismatch text is what tells a failed call apart.
  // It is taken before the output is written, which has its own flag.
  const bool callFailed = !ok && mismatch.empty();
  // Runs after a failure too, even one of remosaic_init, so the cycle is closed on every path that
  // gets here.
  timedVoid("remosaic_deinit", [] { remosaic_deinit(); });

  bool written = true;
  // Written only when every frame succeeded; dst then holds the last one, with its full stride
  // padding.
  if (ok && !options.output.empty()) {
    written = writeFile(options.output, dst.bytes);
    if (written) {
      std::printf("  wrote %zu bytes to %s\n", dst.bytes.size(), options.output.c_str());
    }
  }

  if (ok && written) {
    std::printf("PASS: %d frame%s remosaiced into a %s Bayer mosaic%s\n", options.frames,
                options.frames == 1 ? "" : "s", orderName(options.order),
                synthetic ? " and checked" : "");
    return 0;
  }
  // The order separates the three causes: a mismatch, then a failed call; what remains is an
  // output file that could not be written.
  if (!mismatch.empty()) {
    std::printf("FAIL: the output is not the expected Bayer mosaic\n");
  } else if (callFailed) {
    std::printf("FAIL: a library call failed\n");
    if (libraryLogsNothing()) {
      std::printf(
          "hint: the library logs nothing at the default log level; rerun with --prop "
          "vendor.remosaic.debug.loglevel=1 to see why\n");
    }
  } else {
    std::printf("FAIL: the output frame could not be written to '%s'\n", options.output.c_str());
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The frames are large; a machine short of memory ends the run with a
  // message instead of an abort.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "error: out of memory\n");
    // The same status as a frame over the size limit, which keeps it apart from the 1 of a failed
    // cycle.
    return 2;
  }
}
