#include "dump.h"

#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "arguments_storage.h"
#include "build_config.h"
#include "build_settings.h"
#include "file_utils.h"
#include "remosaic_log.h"
#include "remosaic_property.h"

namespace remosaic {

namespace {

// The revision identifiers become part of every dump file name: only letters
// and digits may reach it, so that they can never change the path.
constexpr bool isAlnumText(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    const char c = *text;
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) return false;
  }
  return true;
}
static_assert(isAlnumText(REMOSAIC_REVISION_A), "REMOSAIC_REVISION_A: letters and digits only");
static_assert(isAlnumText(REMOSAIC_REVISION_B), "REMOSAIC_REVISION_B: letters and digits only");

constexpr int kKindCount = 15;
constexpr size_t kFileNameSize = 256;
constexpr size_t kTextDumpSize = 8192;

// Most recently formed file name.
char fileNameBuffer[kFileNameSize];

// Bit of the dump mask that enables each kind; 0 for the exception report,
// which is always written.
constexpr int kFrames = 1, kReport = 2, kSections = 4, kGainmaps = 8;
constexpr int kMaskBit[kKindCount] = {
    0,         kSections, kSections, kSections, kSections, kGainmaps, kGainmaps, kGainmaps,
    kGainmaps, kSections, kGainmaps, kFrames,   kFrames,   kReport,   0,
};
constexpr int kMaxMask = 16;

// Buffer written by the binary kinds 1 to 10.
BufferDesc ArgumentsStorage::*const kBinaryData[DUMP_GGC_GAINMAP + 1] = {
    nullptr,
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
};

bool validKind(int kind) {
  return kind >= DUMP_EEP && kind <= DUMP_PARAMETER_EXCEPTION;
}

// The input frame of this sensor is dumped mirrored for the pixel orders whose
// rows start with the other colour (RGGB and GBRG).
bool mirrorsInput(const ArgumentsStorage& storage) {
  const int32_t camera = storage.camera_number;
  if (camera < 0 || camera >= kCameraCount || NAME[camera] == nullptr) return false;
  return std::strcmp(NAME[camera], "\"zr8hb5\"") == 0 && (storage.pix_order | 2) == 3;
}

// a * b, or false when the product does not fit.
bool product(unsigned long a, unsigned long b, unsigned long* out) {
  return !__builtin_mul_overflow(a, b, out);
}

void swapBytes(unsigned char* a, unsigned char* b) {
  const unsigned char t = *a;
  *a = *b;
  *b = t;
}

// Reverses the order of the four 2-bit fields of a byte.
unsigned char reverseFields(unsigned char v) {
  return static_cast<unsigned char>(((v & 0x03) << 6) | ((v & 0x0c) << 2) | ((v & 0x30) >> 2) |
                                    ((v & 0xc0) >> 6));
}

}  // namespace

#define REMOSAIC_DUMP_PREFIX "%s/%02dh_%02dm_%02ds_%06d_%08x_%s_%s_"

// File-name suffixes by kind; SIZED ones carry width x height.
#define REMOSAIC_DUMP_NAMES(PLAIN, SIZED)         \
  PLAIN("remosaic_dump_eep.dat")                  \
  PLAIN("remosaic_dump_eep2.dat")                 \
  PLAIN("remosaic_dump_sensor_eep.dat")           \
  PLAIN("remosaic_dump_pd_eep.dat")               \
  SIZED("remosaic_dump_xtalk_gainmap_%dx%d.raw")  \
  SIZED("remosaic_dump_xtalk_gainmap2_%dx%d.raw") \
  PLAIN("remosaic_dump_sxtalk_gainmap.raw")       \
  PLAIN("remosaic_dump_pdxtalk_gainmap.raw")      \
  PLAIN("remosaic_dump_ggc_eep.dat")              \
  PLAIN("remosaic_dump_ggc_gainmap.raw")          \
  SIZED("remosaic_input_%dx%d.raw")               \
  SIZED("remosaic_output_%dx%d.raw")              \
  SIZED("parameter_%dx%d.txt")                    \
  SIZED("parameter_exception_%dx%d.txt")

#define REMOSAIC_DUMP_ENTRY(suffix) REMOSAIC_DUMP_PREFIX suffix,

const char* Dump::mDirPath = "/data/vendor/camera";

const char* Dump::mFileName[kKindCount] = {
    nullptr, REMOSAIC_DUMP_NAMES(REMOSAIC_DUMP_ENTRY, REMOSAIC_DUMP_ENTRY)};

namespace {

// Never called: lets the compiler check every name format against the
// arguments that getFileName passes.
[[maybe_unused]] void checkFileNameFormats(char* name, int number, unsigned id, const char* text) {
#define REMOSAIC_CHECK_PLAIN(suffix)                                                            \
  std::snprintf(name, 1, REMOSAIC_DUMP_PREFIX suffix, text, number, number, number, number, id, \
                text, text);
#define REMOSAIC_CHECK_SIZED(suffix)                                                            \
  std::snprintf(name, 1, REMOSAIC_DUMP_PREFIX suffix, text, number, number, number, number, id, \
                text, text, number, number);
  REMOSAIC_DUMP_NAMES(REMOSAIC_CHECK_PLAIN, REMOSAIC_CHECK_SIZED)
#undef REMOSAIC_CHECK_PLAIN
#undef REMOSAIC_CHECK_SIZED
}

}  // namespace

#undef REMOSAIC_DUMP_ENTRY
#undef REMOSAIC_DUMP_NAMES
#undef REMOSAIC_DUMP_PREFIX

const char* Dump::getFileName(int kind, unsigned long width, unsigned long height, int id) {
  fileNameBuffer[0] = '\0';
  if (!validKind(kind) || mFileName[kind] == nullptr) return fileNameBuffer;

  struct timeval now = {};
  gettimeofday(&now, nullptr);
  const time_t seconds = now.tv_sec;
  struct tm local = {};
  localtime_r(&seconds, &local);

  // The sizes are printed with %d, as ints; formats without a size ignore them.
  std::snprintf(fileNameBuffer, sizeof(fileNameBuffer), mFileName[kind], mDirPath, local.tm_hour,
                local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec),
                static_cast<unsigned>(id), REMOSAIC_REVISION_A, REMOSAIC_REVISION_B,
                static_cast<int>(width), static_cast<int>(height));
  return fileNameBuffer;
}

bool Dump::dump(int kind) {
  const int mask = getDebugProperty<int>("vendor.remosaic.debug.dump", 0);
  if (static_cast<unsigned>(mask) > static_cast<unsigned>(kMaxMask)) return false;
  if (validKind(kind) && kMaskBit[kind] != 0 && (mask & kMaskBit[kind]) == 0) return true;

  if (!exist(mDirPath) && !makeDirectory(mDirPath)) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "dump", 172,
                 "failed to make directory");
    return false;
  }

  ArgumentsStorage* const storage = Singleton<ArgumentsStorage>::getInstance();
  if (storage == nullptr) return false;
  if (!validKind(kind)) return true;

  const char* name = getFileName(kind, storage->imgWidth, storage->imgHeight, storage->frame_id);
  switch (kind) {
    case DUMP_INPUT: {
      const BufferDesc& src = storage->src;
      if (mirrorsInput(*storage)) {
        name = getFileName(kind, storage->iWidth, storage->iHeight, storage->frame_id);
        // Mirrored for the file only: the second pass gives the caller's frame back.
        mirrorFrame(src.addr, src.numBytes, storage->iWidth, storage->iHeight);
        dumpBinary(name, src.addr, src.numBytes);
        mirrorFrame(src.addr, src.numBytes, storage->iWidth, storage->iHeight);
      } else {
        dumpBinary(name, src.addr, src.numBytes);
      }
      break;
    }
    case DUMP_OUTPUT:
      name = getFileName(kind, storage->iWidth, storage->iHeight, storage->frame_id);
      dumpBinary(name, storage->dst.addr, storage->dst.numBytes);
      break;
    case DUMP_PARAMETER:
    case DUMP_PARAMETER_EXCEPTION: {
      char text[kTextDumpSize];
      storage->toString(text, sizeof(text), true);
      dumpText(name, text);
      break;
    }
    default: {
      const BufferDesc& data = storage->*kBinaryData[kind];
      dumpBinary(name, data.addr, data.numBytes);
      break;
    }
  }
  return true;
}

void mirrorFrame(void* frame, unsigned long length, unsigned long width, unsigned long height) {
  if (frame == nullptr) return;
  unsigned char* const bytes = static_cast<unsigned char*>(frame);

  // 16-bit samples when the frame is long enough for them; a product that does
  // not fit in 64 bits is longer than any frame.
  unsigned long rowBytes = 0;
  unsigned long frameBytes = 0;
  if (product(2, width, &rowBytes) && product(rowBytes, height, &frameBytes) &&
      length >= frameBytes) {
    for (unsigned long row = 0; row < height; ++row) {
      unsigned char* const line = bytes + row * rowBytes;
      for (unsigned long i = 0; i < width / 2; ++i) {
        const unsigned long j = width - 1 - i;
        swapBytes(line + 2 * i, line + 2 * j);
        swapBytes(line + 2 * i + 1, line + 2 * j + 1);
      }
    }
    return;
  }

  // 10-bit packed: groups of five bytes, four upper-bits bytes and one byte of
  // low bits. A frame too short for all its rows is left as it is.
  unsigned long fiveWidth = 0;
  if (!product(5, width, &fiveWidth)) return;
  const unsigned long stride = fiveWidth / 4;
  unsigned long packedBytes = 0;
  if (!product(stride, height, &packedBytes) || length < packedBytes) return;
  const unsigned long half = fiveWidth / 8;
  for (unsigned long row = 0; row < height; ++row) {
    unsigned char* const line = bytes + row * stride;
    for (unsigned long p = 0; p < half; ++p) {
      if (p % 5 != 4) {
        swapBytes(line + p, line + (stride - 2 - p));
      } else {
        unsigned char* const low = line + p;
        unsigned char* const mirrored = line + (stride + 3 - p);
        const unsigned char value = *low;
        *low = reverseFields(*mirrored);
        *mirrored = reverseFields(value);
      }
    }
  }
}

}  // namespace remosaic
