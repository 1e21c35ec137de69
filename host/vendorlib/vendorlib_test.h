// Test hooks of the stand-in vendor library (libremosaiclib_mq2_tqpl.so).
//
// The stand-in exports these C functions beside its four entry points. Tests do
// not link the stand-in: they reach the hooks with dlsym on the stand-in loaded
// under its file name, the same object that LibCaller opens.
// remosaic_test::vendorlibHooks() below does that once and returns the table;
// call it before the code under test opens the library (see openFromLibDir).
//
// What the stand-in does (besides recording what it is given):
// - Initialize_run4pixel fills every gain map named in the in/out record. It
//   sizes them as the wrapper does: the CFA crosstalk maps from org_width x
//   org_height of the input record and the scale factor (4 unless set below),
//   the other maps from the words of the port buffer (port0 at byte 0, port1 at
//   byte 1024) and the sensor section size. Element i (16-bit) of a map is
//   1024 + slot + byte (i mod n) of its calibration section of n bytes, or
//   1024 + slot without a section; the slot numbers are xtalk 0, xtalk2 1,
//   sxtalk 2, sxtalk2 3, scluster 4, scluster2 5, pdxtalk 6, ggc 7. xtalk2 is
//   made from the CFA crosstalk section (the second section's size is not
//   passed). The side buffers are not written. Status words: 0 unless set
//   below. Result words: the xtalk map's width and height (0 and 0 without one)
//   and the FNV-1a hash of the CFA crosstalk section (0 without one).
// - Run4pixelproc_v2 and Run_4pixelproc remosaic the source frame into the
//   destination frame; see the frame layout below. They apply no gains, so a
//   uniform frame stays uniform and the pedestal is kept.
// - DeInitialize_run4pixel only counts.
//
// Frame layout of the processing entries. Frame: width x height pixels, both
// non-zero multiples of 4; rows one after the other. Row length: UNPACK 2
// bytes per pixel (16-bit little-endian samples), MIPI_PACK 5 bytes per 4
// pixels (bytes 0-3 the high 8 bits of pixels 0-3, byte 4 their low 2 bits,
// pixel 0 in bits 0-1). Row stride: the row length for UNPACK; for MIPI_PACK
// the row length rounded up to a multiple of pad_modulo (no rounding for
// pad_modulo 1 or less). A frame spans (height - 1) x stride + row length
// bytes: the last row has no padding after it. Only the row length of each
// row is read or written; the padding between rows is not touched. Input and
// output each use their own pack type. The source is src_v3, or src when that
// is null; the destination dst_v3, or dst. Without the v3 layout the pack
// types and pad_modulo are 0: unpacked, unpadded. Input: a 4-cell
// (quad-Bayer) frame, each 2x2 block one colour and the 2x2 blocks of each
// 4x4 tile in the Bayer order of pix_order (0 GRBG, 1 RGGB, 2 BGGR, 3 GBRG).
// Output: the plain Bayer mosaic of the same pix_order; each output pixel
// takes the nearest input pixel of its colour in the same 4x4 tile (the first
// in row order on a tie). MIPI_PACK output keeps the low 10 bits of a sample.
//
// A processing call throws RemosaicException (error codes below) when the
// record cannot be served: a pack type other than UNPACK and MIPI_PACK, a
// width or height that is zero or not a multiple of 4, a pix_order outside
// 0..3, no source or destination, or no xtalk gain map while Bymode lacks the
// crosstalk bypass bit 0x2. Missing phase-detection or GGC maps are ignored.
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

// Error codes of the exceptions the stand-in throws by itself.
enum VendorlibError : int32_t {
  VENDORLIB_ERROR_PACK_TYPE = 1,
  VENDORLIB_ERROR_FRAME_SIZE = 2,
  VENDORLIB_ERROR_PIX_ORDER = 3,
  VENDORLIB_ERROR_NO_BUFFER = 4,
  VENDORLIB_ERROR_NO_XTALK_GAINMAP = 5,
};

// Entry points, for vendorlib_test_calls.
enum VendorlibEntry : int32_t {
  VENDORLIB_INITIALIZE = 0,        // Initialize_run4pixel
  VENDORLIB_RUN4PIXELPROC_V2 = 1,  // Run4pixelproc_v2
  VENDORLIB_RUN_4PIXELPROC = 2,    // Run_4pixelproc
  VENDORLIB_DEINITIALIZE = 3,      // DeInitialize_run4pixel
};

// What vendorlib_test_copy can give back, each from the last call that had it.
enum VendorlibItem : int32_t {
  VENDORLIB_INIT_INPUT = 0,    // Run4pixelInitInput as given (256 bytes)
  VENDORLIB_INIT_INOUT = 1,    // Run4pixelInitInOut as the stand-in left it (176 bytes)
  VENDORLIB_INIT_PORT = 2,     // port buffer given to Initialize_run4pixel (6144 bytes)
  VENDORLIB_BIN_FILEPATH = 3,  // the three texts of the input record, with their zero
  VENDORLIB_BIN_FILENAME = 4,
  VENDORLIB_MODEL_TOKEN = 5,
  VENDORLIB_EEP = 6,  // calibration sections of the input record, by their sizes
  VENDORLIB_PD_EEP = 7,
  VENDORLIB_GGC_EEP = 8,
  VENDORLIB_SENSOR_EEP = 9,
  VENDORLIB_PROC_PARAM = 10,   // Run4pixelProcParam as given (368 bytes)
  VENDORLIB_PROC_OUTPUT = 11,  // Run4pixelProcOutput as given (80 bytes)
  VENDORLIB_PROC_PORT = 12,    // port buffer given to the processing entry (6144 bytes)
  VENDORLIB_PROC_SOURCE = 13,  // source frame as read (the bytes the frame spans)
};

extern "C" {

// Forgets every call and copy and restores the defaults below.
void vendorlib_test_reset(void);
// Number of calls of `entry` (a VendorlibEntry) since the last reset.
int vendorlib_test_calls(int32_t entry);
// Copies up to `capacity` bytes of `item` into `out`; gives its full size, 0 when absent.
size_t vendorlib_test_copy(int32_t item, void* out, size_t capacity);
// Makes the next processing call throw RemosaicException(message, error_code).
void vendorlib_test_throw_next(int32_t error_code, const char* message);
// Status words that the next Initialize_run4pixel reports (then back to 0).
void vendorlib_test_set_status(int32_t xtc_status, int32_t pd_xtc_status, int32_t ggc_status);
// Scale factor of the CFA crosstalk maps (default 4; 0 counts as 1); negative: fill no map.
void vendorlib_test_set_gainmap_factor(int32_t factor);

}  // extern "C"

namespace remosaic_test {

struct VendorlibHooks {
  decltype(&vendorlib_test_reset) reset;
  decltype(&vendorlib_test_calls) calls;
  decltype(&vendorlib_test_copy) copy;
  decltype(&vendorlib_test_throw_next) throw_next;
  decltype(&vendorlib_test_set_status) set_status;
  decltype(&vendorlib_test_set_gainmap_factor) set_gainmap_factor;
};

// Opens a library of the build's lib folder (RTLD_NOW | RTLD_NODELETE): by file
// name, else from the folder named by the environment variable
// REMOSAIC_LIB_DIR (set for every test). Once loaded, a later dlopen by file
// name finds it even where the run path is not searched (under the address
// sanitizer dlopen does not see its caller's run path): call this before the
// code under test opens the library.
inline void* openFromLibDir(const char* name) {
  void* handle = dlopen(name, RTLD_NOW | RTLD_NODELETE);
  const char* dir = std::getenv("REMOSAIC_LIB_DIR");
  if (handle == nullptr && dir != nullptr) {
    handle = dlopen((std::string(dir) + "/" + name).c_str(), RTLD_NOW | RTLD_NODELETE);
  }
  return handle;
}

// The hooks of the stand-in "libremosaiclib_mq2_tqpl.so", opened with
// openFromLibDir; null when it cannot be loaded or lacks a hook.
inline const VendorlibHooks* vendorlibHooks() {
  static const VendorlibHooks* const hooks = []() -> const VendorlibHooks* {
    static VendorlibHooks table;
    void* handle = openFromLibDir("libremosaiclib_mq2_tqpl.so");
    if (handle == nullptr) return nullptr;
    bool complete = true;
    auto bind = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
      complete = complete && slot != nullptr;
    };
    bind(table.reset, "vendorlib_test_reset");
    bind(table.calls, "vendorlib_test_calls");
    bind(table.copy, "vendorlib_test_copy");
    bind(table.throw_next, "vendorlib_test_throw_next");
    bind(table.set_status, "vendorlib_test_set_status");
    bind(table.set_gainmap_factor, "vendorlib_test_set_gainmap_factor");
    return complete ? &table : nullptr;
  }();
  return hooks;
}

}  // namespace remosaic_test
