// Stand-in for the closed vendor remosaic library of the zr8mq2 sensor: what
// the wrapper relies on, and test hooks that record what it was given. The
// behaviour is described in vendorlib_test.h.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "remosaic_enums.h"
#include "remosaic_exception.h"
#include "vendor_records.h"
#include "vendorlib_test.h"

// The entry points copy what they are given into one process-wide state, which the test hooks read
// back or prime. Initialization fills the caller's gain maps with values derived from the input
// sections, sized by port words and a factor, so a test can tell which section reached which map.
// Frame processing records its arguments, checks them, then rearranges each 4x4 tile of 2x2 colour
// blocks into a plain Bayer pattern. A forced error or status is used up by one call, while the
// factor stays until changed or reset.
#define VENDORLIB_EXPORT extern "C" __attribute__((visibility("default")))

using remosaic::kVendorPortBufferSize;
using remosaic::kVendorPortWords;
using remosaic::Run4pixelInitInOut;
using remosaic::Run4pixelInitInput;
using remosaic::Run4pixelProcOutput;
using remosaic::Run4pixelProcParam;

namespace {

// Sizes of the calls and items arrays. keep and process index them with enum values unchecked, so
// a new entry or item must raise its count too.
constexpr int kEntryCount = 4;
constexpr int kItemCount = 14;
constexpr int32_t kDefaultFactor = 4;
// Bit of Bymode that lets a frame through without a crosstalk gain map.
constexpr uint32_t kBypassXtc = 0x2;
// Source frames above this size are processed but not kept for the tests.
constexpr size_t kMaxKeptSource = 64u << 20;

// present separates an item passed as null from one passed with no bytes, which both have an empty
// vector.
struct Item {
  bool present = false;
  std::vector<uint8_t> bytes;
};

struct State {
  std::array<int, kEntryCount> calls{};
  std::array<Item, kItemCount> items;
  bool throwPending = false;
  int32_t throwCode = 0;
  std::string throwMessage;
  std::array<int32_t, 3> status{};
  int32_t factor = kDefaultFactor;
};

State& state() {
  static State s;
  return s;
}

// Takes a copy, so a test can read the item after the caller has freed or changed its buffer. Null
// data erases what an earlier call left; otherwise size bytes must be readable at data.
void keep(VendorlibItem item, const void* data, size_t size) {
  Item& slot = state().items[item];
  if (data == nullptr) {
    slot.present = false;
    slot.bytes.clear();
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  slot.present = true;
  slot.bytes.assign(bytes, bytes + size);
}

// The terminator is stored too, so an empty string is kept as one byte and differs from a null
// pointer.
void keepText(VendorlibItem item, const char* text) {
  keep(item, text, text != nullptr ? std::strlen(text) + 1 : 0);
}

// ---- gain maps -------------------------------------------------------------

int32_t portWord(const void* portBuffer, int port, int index) {
  // Without a port buffer every word reads as 0, which leaves only the crosstalk maps and the
  // first sensor map with any elements.
  if (portBuffer == nullptr) return 0;
  int32_t word;
  std::memcpy(&word,
              static_cast<const uint8_t*>(portBuffer) + (port * kVendorPortWords + index) * 4,
              sizeof(word));
  return word;
}

// The smallest multiple of `align` not below full / divisor.
uint32_t alignedQuotient(uint32_t full, uint32_t divisor, uint32_t align) {
  const uint32_t q = full / divisor;
  return q % align == 0 ? q : (q / align + 1) * align;
}

// Width or height of the crosstalk maps. Factor 0 counts as 1; 8 and 9 both give a quarter of the
// size in multiples of 8. For 4000, factor 4 gives 1000, and factor 3 gives 1333, raised to 1335.
uint32_t cfaExtent(uint32_t full, int32_t factor) {
  const uint32_t n = factor == 0 ? 1 : static_cast<uint32_t>(factor);
  if (n == 8 || n == 9) return alignedQuotient(full, 4, 8);
  return alignedQuotient(full, n, n);
}

struct Section {
  const uint8_t* data;
  size_t size;
};

// Writes `elements` 16-bit gains: 1024 + slot + byte (i mod n) of the section.
void fillGainmap(void* map, uint64_t elements, int slot, Section section) {
  if (map == nullptr) return;
  auto* out = static_cast<uint8_t*>(map);
  const bool hasSection = section.data != nullptr && section.size != 0;
  for (uint64_t i = 0; i < elements; ++i) {
    uint16_t gain = static_cast<uint16_t>(1024 + slot);
    if (hasSection) gain = static_cast<uint16_t>(gain + section.data[i % section.size]);
    out[2 * i] = static_cast<uint8_t>(gain & 0xff);
    out[2 * i + 1] = static_cast<uint8_t>(gain >> 8);
  }
}

// 32-bit FNV-1a hash of the section, a fingerprint by which a test can check that the bytes
// arrived unchanged. A missing or empty section gives 0.
uint32_t fnv1a(Section section) {
  if (section.data == nullptr || section.size == 0) return 0;
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < section.size; ++i) {
    hash ^= section.data[i];
    hash *= 16777619u;
  }
  return hash;
}

void fillGainmaps(const Run4pixelInitInput& in, const void* port, Run4pixelInitInOut& io) {
  const Section cfa{static_cast<const uint8_t*>(in.eep_addr), in.eep_size};
  const Section sensor{static_cast<const uint8_t*>(in.sensor_eep_addr), in.sensor_eep_size};
  const Section pd{static_cast<const uint8_t*>(in.pd_eep_addr), in.pd_eep_size};
  const Section ggc{static_cast<const uint8_t*>(in.ggc_eep_addr), in.ggc_eep_size};
  const int32_t factor = state().factor;

  const uint32_t cfaWidth = cfaExtent(in.org_width, factor);
  const uint32_t cfaHeight = cfaExtent(in.org_height, factor);
  // A negative factor leaves all the gain maps untouched, yet the statuses and results below are
  // still written.
  if (factor >= 0) {
    const uint64_t cfaElements = static_cast<uint64_t>(cfaWidth) * cfaHeight;
    fillGainmap(io.xtalk_gainmap, cfaElements, 0, cfa);
    fillGainmap(io.xtalk_gainmap2, cfaElements, 1, cfa);

    // Sensor maps: one row of (size word / 2) elements.
    const int32_t c = portWord(port, 1, 200);
    const uint32_t word210 = static_cast<uint32_t>(portWord(port, 1, 210));
    const uint32_t word211 = static_cast<uint32_t>(portWord(port, 1, 211));
    const uint32_t sxtalk = c != 0 ? word210 : in.sensor_eep_size;
    const uint32_t sxtalk2 = c == 3 || c == 4 ? word210 : 0;
    const uint32_t scluster = c == 4 || c == 5 ? word211 : c == 2 || c == 3 ? word210 : 0;
    const uint32_t scluster2 = c == 3 ? word210 : 0;
    fillGainmap(io.sxtalk_gainmap, sxtalk / 2, 2, sensor);
    fillGainmap(io.sxtalk_gainmap2, sxtalk2 / 2, 3, sensor);
    fillGainmap(io.scluster_gainmap, scluster / 2, 4, sensor);
    fillGainmap(io.scluster_gainmap2, scluster2 / 2, 5, sensor);

    const uint32_t a = static_cast<uint32_t>(portWord(port, 0, 129));
    const uint32_t b = static_cast<uint32_t>(portWord(port, 0, 130));
    uint32_t pdWidth;
    uint32_t pdHeight;
    // The layout word decides which port words give the size. With a = 2, b = 3 and word 131 = 4,
    // layout 4 is 24 wide; any other layout is 12 wide and takes its height from word 142.
    if (portWord(port, 0, 200) == 4) {
      pdWidth = a * b * static_cast<uint32_t>(portWord(port, 0, 131));
      pdHeight = static_cast<uint32_t>(portWord(port, 0, 132)) *
                 static_cast<uint32_t>(portWord(port, 0, 133));
    } else {
      pdWidth = a * b * 2;
      pdHeight = static_cast<uint32_t>(portWord(port, 0, 142)) * 2;
    }
    // Widened before multiplying, so the element count is not cut to 32 bits.
    fillGainmap(io.pdxtalk_gainmap, static_cast<uint64_t>(pdWidth) * pdHeight, 6, pd);

    const uint32_t ggcWidth = static_cast<uint32_t>(portWord(port, 1, 12));
    const uint32_t ggcHeight =
        static_cast<uint32_t>(portWord(port, 1, 13)) * static_cast<uint32_t>(portWord(port, 1, 14));
    fillGainmap(io.ggc_gainmap, static_cast<uint64_t>(ggcWidth) * ggcHeight, 7, ggc);
  }

  io.xtc_status = state().status[0];
  io.pd_xtc_status = state().status[1];
  io.ggc_status = state().status[2];
  // Statuses set by a test apply to one initialization; the next one reports zeros again.
  state().status = {};
  // The size is reported only when the caller supplied the first crosstalk map.
  io.result[0] = io.xtalk_gainmap != nullptr ? cfaWidth : 0;
  io.result[1] = io.xtalk_gainmap != nullptr ? cfaHeight : 0;
  io.result[2] = fnv1a(cfa);
}

// ---- remosaic ----------------------------------------------------------------

enum Colour { RED, GREEN, BLUE };

// Bayer 2x2 of each pix_order, row by row.
const Colour kBayer[4][2][2] = {
    {{GREEN, RED}, {BLUE, GREEN}},  // GRBG
    {{RED, GREEN}, {GREEN, BLUE}},  // RGGB
    {{BLUE, GREEN}, {GREEN, RED}},  // BGGR
    {{GREEN, BLUE}, {RED, GREEN}},  // GBRG
};

// For each pixel of a 4x4 tile of the output, the tile position of its source.
struct Remap {
  uint8_t row[4][4];
  uint8_t col[4][4];
};

// The source tile has one colour per 2x2 block, the output one per pixel. For each output pixel
// this picks the closest source pixel of the wanted colour. In order 0, output row 0, column 1
// wants red, whose block covers rows 0-1 and columns 2-3, so it takes row 0, column 2. Each colour
// occurs in each order, so a source is always found.
Remap makeRemap(int order) {
  Remap remap{};
  for (int ty = 0; ty < 4; ++ty) {
    for (int tx = 0; tx < 4; ++tx) {
      const Colour wanted = kBayer[order][ty % 2][tx % 2];
      int best = -1;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          if (kBayer[order][sy / 2][sx / 2] != wanted) continue;
          const int distance = (sy - ty) * (sy - ty) + (sx - tx) * (sx - tx);
          // The strict comparison lets the first candidate in row order win a tie, which keeps the
          // output repeatable.
          if (best < 0 || distance < best) {
            best = distance;
            remap.row[ty][tx] = static_cast<uint8_t>(sy);
            remap.col[ty][tx] = static_cast<uint8_t>(sx);
          }
        }
      }
    }
  }
  return remap;
}

// Bytes of one row of `width` samples (the frame layout in vendorlib_test.h).
size_t packedRowLength(uint32_t packType, uint32_t width) {
  return packType == MIPI_PACK ? (static_cast<size_t>(width) + 3) / 4 * 5
                               : static_cast<size_t>(width) * 2;
}

// Unpacked rows follow each other unpadded; packed rows are padded to a
// multiple of pad_modulo.
size_t rowStride(uint32_t packType, uint32_t width, int32_t padModulo) {
  const size_t length = packedRowLength(packType, width);
  if (packType == UNPACK || padModulo <= 1) return length;
  const size_t pad = static_cast<size_t>(padModulo);
  return (length + pad - 1) / pad * pad;
}

// The bytes a frame spans: no padding after the last row.
size_t frameBytes(uint32_t packType, uint32_t width, uint32_t height, int32_t padModulo) {
  return (static_cast<size_t>(height) - 1) * rowStride(packType, width, padModulo) +
         packedRowLength(packType, width);
}

void unpackRow(const uint8_t* row, uint32_t packType, uint32_t width, uint16_t* out) {
  if (packType == MIPI_PACK) {
    for (uint32_t x = 0; x < width; x += 4, row += 5) {
      for (int k = 0; k < 4; ++k) {
        // Each of the first four bytes holds the upper eight bits of a sample and the fifth holds
        // the low two bits of all four, first sample lowest. Bytes 0xA9 and low bits 3 give 0x2A7.
        out[x + k] = static_cast<uint16_t>((row[k] << 2) | ((row[4] >> (2 * k)) & 0x3));
      }
    }
  } else {
    for (uint32_t x = 0; x < width; ++x) {
      out[x] = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
    }
  }
}

void packRow(const uint16_t* in, uint32_t packType, uint32_t width, uint8_t* row) {
  if (packType == MIPI_PACK) {
    for (uint32_t x = 0; x < width; x += 4, row += 5) {
      uint8_t low = 0;
      for (int k = 0; k < 4; ++k) {
        // Packed samples have ten bits, so higher bits of an unpacked input are dropped: 0x401 is
        // written as 1.
        const uint16_t value = in[x + k] & 0x3ff;
        row[k] = static_cast<uint8_t>(value >> 2);
        low = static_cast<uint8_t>(low | ((value & 0x3) << (2 * k)));
      }
      row[4] = low;
    }
  } else {
    for (uint32_t x = 0; x < width; ++x) {
      row[2 * x] = static_cast<uint8_t>(in[x] & 0xff);
      row[2 * x + 1] = static_cast<uint8_t>(in[x] >> 8);
    }
  }
}

[[noreturn]] void refuse(int32_t code, const char* message) {
  throw RemosaicException(message, code);
}

// Shared body of both frame entry points; entry only selects the counter. It returns 0 or throws
// RemosaicException, and nothing is written to the destination before the checks have passed.
int process(VendorlibEntry entry, Run4pixelProcParam* param, void* portBuffer,
            Run4pixelProcOutput* output) {
  State& s = state();
  // Counting and recording come before the checks, so a test can inspect the arguments of a
  // refused call too.
  ++s.calls[entry];
  keep(VENDORLIB_PROC_PARAM, param, sizeof(*param));
  keep(VENDORLIB_PROC_OUTPUT, output, sizeof(*output));
  keep(VENDORLIB_PROC_PORT, portBuffer, kVendorPortBufferSize);
  // Drops the previous call's frame, so a refused or oversized one reads as absent instead of
  // showing old data.
  keep(VENDORLIB_PROC_SOURCE, nullptr, 0);
  if (s.throwPending) {
    // Cleared before throwing, as nothing after the throw runs; otherwise each later call would
    // fail too.
    s.throwPending = false;
    refuse(s.throwCode, s.throwMessage.c_str());
  }
  if (param == nullptr || output == nullptr) refuse(VENDORLIB_ERROR_NO_BUFFER, "no record");

  // The v3 pointers win when both are set.
  const auto* src =
      static_cast<const uint8_t*>(param->src_v3 != nullptr ? param->src_v3 : param->src);
  auto* dst = static_cast<uint8_t*>(output->dst_v3 != nullptr ? output->dst_v3 : output->dst);
  const uint32_t inPack = param->input_pack_type;
  const uint32_t outPack = param->output_pack_type;
  const uint32_t width = param->width;
  const uint32_t height = param->height;
  if ((inPack != UNPACK && inPack != MIPI_PACK) || (outPack != UNPACK && outPack != MIPI_PACK)) {
    refuse(VENDORLIB_ERROR_PACK_TYPE, "unsupported pack type");
  }
  // Tiles and packed groups are both four samples wide, so the loops below would run past the row
  // buffers with other widths.
  if (width == 0 || height == 0 || width % 4 != 0 || height % 4 != 0) {
    refuse(VENDORLIB_ERROR_FRAME_SIZE, "unsupported frame size");
  }
  if (param->pix_order < 0 || param->pix_order > 3) {
    refuse(VENDORLIB_ERROR_PIX_ORDER, "unsupported pixel order");
  }
  if (src == nullptr || dst == nullptr) refuse(VENDORLIB_ERROR_NO_BUFFER, "no frame buffer");
  // Only the pointer is checked; the gains do not affect the output pixels.
  if ((param->Bymode & kBypassXtc) == 0 && param->xtalk_gainmap == nullptr) {
    refuse(VENDORLIB_ERROR_NO_XTALK_GAINMAP, "no crosstalk gain map");
  }

  const size_t inStride = rowStride(inPack, width, param->pad_modulo);
  const size_t outStride = rowStride(outPack, width, param->pad_modulo);
  const size_t inBytes = frameBytes(inPack, width, height, param->pad_modulo);
  // Copied before the first output row is written, so the record holds the input even if both
  // buffers are the same.
  if (inBytes <= kMaxKeptSource) keep(VENDORLIB_PROC_SOURCE, src, inBytes);

  const Remap remap = makeRemap(param->pix_order);
  std::vector<uint16_t> in(static_cast<size_t>(width) * 4);
  std::vector<uint16_t> out(width);
  // All four rows of a tile row are decoded first, because an output row can take samples from
  // rows below it.
  for (uint32_t y0 = 0; y0 < height; y0 += 4) {
    for (uint32_t ty = 0; ty < 4; ++ty) {
      unpackRow(src + (y0 + ty) * inStride, inPack, width, &in[ty * width]);
    }
    for (uint32_t ty = 0; ty < 4; ++ty) {
      const uint16_t* sources[4];
      for (int tx = 0; tx < 4; ++tx) {
        // Points at the source in the first tile; the same offset repeats every four samples. With
        // a column of at most 3 and x0 at most width - 4, reads stay within the row.
        sources[tx] = &in[remap.row[ty][tx] * width + remap.col[ty][tx]];
      }
      for (uint32_t x0 = 0; x0 < width; x0 += 4) {
        for (int tx = 0; tx < 4; ++tx) out[x0 + tx] = sources[tx][x0];
      }
      packRow(out.data(), outPack, width, dst + (y0 + ty) * outStride);
    }
  }
  return 0;
}

}  // namespace

// ---- entry points --------------------------------------------------------------

VENDORLIB_EXPORT int Initialize_run4pixel(Run4pixelInitInput* input, void* portBuffer,
                                          Run4pixelInitInOut* inout) {
  State& s = state();
  ++s.calls[VENDORLIB_INITIALIZE];
  // The call is already counted, but the items recorded earlier and any pending status are left as
  // they were.
  if (input == nullptr || inout == nullptr) return -1;
  keep(VENDORLIB_INIT_INPUT, input, sizeof(*input));
  keep(VENDORLIB_INIT_PORT, portBuffer, kVendorPortBufferSize);
  keepText(VENDORLIB_BIN_FILEPATH, input->bin_filepath);
  keepText(VENDORLIB_BIN_FILENAME, input->bin_filename);
  keepText(VENDORLIB_MODEL_TOKEN, input->model_token);
  keep(VENDORLIB_EEP, input->eep_addr, input->eep_size);
  keep(VENDORLIB_PD_EEP, input->pd_eep_addr, input->pd_eep_size);
  keep(VENDORLIB_GGC_EEP, input->ggc_eep_addr, input->ggc_eep_size);
  keep(VENDORLIB_SENSOR_EEP, input->sensor_eep_addr, input->sensor_eep_size);
  fillGainmaps(*input, portBuffer, *inout);
  // Recorded after the fill so that the copy includes the statuses and results. The maps appear in
  // it only as pointers.
  keep(VENDORLIB_INIT_INOUT, inout, sizeof(*inout));
  return 0;
}

#ifndef VENDORLIB_WITHOUT_RUN4PIXELPROC_V2
// Defining VENDORLIB_WITHOUT_RUN4PIXELPROC_V2 leaves this symbol out of the library, so that only
// Run_4pixelproc is exported for frames.
VENDORLIB_EXPORT int Run4pixelproc_v2(Run4pixelProcParam* param, void* portBuffer,
                                      Run4pixelProcOutput* output) {
  return process(VENDORLIB_RUN4PIXELPROC_V2, param, portBuffer, output);
}
#endif

VENDORLIB_EXPORT int Run_4pixelproc(Run4pixelProcParam* param, void* portBuffer,
                                    Run4pixelProcOutput* output) {
  return process(VENDORLIB_RUN_4PIXELPROC, param, portBuffer, output);
}

// Only counts the call; records and settings survive, so tests can still read them afterwards.
VENDORLIB_EXPORT int DeInitialize_run4pixel() {
  ++state().calls[VENDORLIB_DEINITIALIZE];
  return 0;
}

// ---- test hooks ----------------------------------------------------------------

VENDORLIB_EXPORT void vendorlib_test_reset(void) {
  // Also cancels a pending error and status and returns the factor to 4.
  state() = State();
}

VENDORLIB_EXPORT int vendorlib_test_calls(int32_t entry) {
  return entry >= 0 && entry < kEntryCount ? state().calls[entry] : 0;
}

// Returns the full size even when less was copied: a 100-byte item with capacity 40 copies 40
// bytes and returns 100. A null out asks for the size alone. An absent item and an empty one both
// give 0.
VENDORLIB_EXPORT size_t vendorlib_test_copy(int32_t item, void* out, size_t capacity) {
  if (item < 0 || item >= kItemCount) return 0;
  const Item& slot = state().items[item];
  if (!slot.present) return 0;
  const size_t size = slot.bytes.size();
  if (out != nullptr && size != 0)
    std::memcpy(out, slot.bytes.data(), size < capacity ? size : capacity);
  return size;
}

// The next frame call through either entry point throws this, before its own checks;
// initialization does not use it up. A second call made before then replaces the first.
VENDORLIB_EXPORT void vendorlib_test_throw_next(int32_t error_code, const char* message) {
  State& s = state();
  s.throwPending = true;
  s.throwCode = error_code;
  s.throwMessage = message != nullptr ? message : "";
}

// Held until an initialization gets both of its records.
VENDORLIB_EXPORT void vendorlib_test_set_status(int32_t xtc_status, int32_t pd_xtc_status,
                                                int32_t ggc_status) {
  state().status = {xtc_status, pd_xtc_status, ggc_status};
}

// Applies to all later initializations until changed or reset.
VENDORLIB_EXPORT void vendorlib_test_set_gainmap_factor(int32_t factor) {
  state().factor = factor;
}
