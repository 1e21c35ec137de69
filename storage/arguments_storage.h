// The process-wide record through which the stages of one init-to-deinit cycle
// hand each other their arguments. Fetched only through
// Singleton<ArgumentsStorage>::getInstance().
#pragma once

#include <cstdint>

#include "export.h"
#include "singleton.h"

namespace remosaic {

// A buffer in plain process memory (fd -1 wherever one is filled in).
struct BufferDesc {
  int32_t fd;
  void* addr;
  uint64_t numBytes;
};

// Index of the status flags.
enum StatusFlag : int32_t {
  INIT_DONE = 0,
  GAINMAP_GEN_DONE = 1,
  PROCESS_PARAM_SET_DONE = 2,
  PROCESS_GAIN_SET_DONE = 3,
  PROCESS_DONE = 4,
  DEINIT_DONE = 5,
  STATUS_MAX = 6,
};

// Bits of the bypass mask `mode`; only mode & kBymodeMask reaches the vendor.
constexpr int32_t BYMODE_XTC = 0x2;
constexpr int32_t BYMODE_PDXTC = 0x40;
constexpr int32_t BYMODE_GGC = 0x100;
constexpr int32_t kBymodeMask = 0x1ff;

constexpr int kPortWords = 256;
constexpr int kLibnameSize = 64;

class ArgumentsStorage {
 public:
  // No constructor: created zero-filled by the singleton.
  virtual ~ArgumentsStorage();

  // Reset: releases the three owned strings and zeroes every field.
  void init();
  void cleanup();

  // Copies `name` into libname, cut after 63 characters.
  void setLibname(const char* name);

  // ORs the bits of "vendor.remosaic.debug.bypass" into mode; false (mode
  // unchanged) for a value over 511 or negative.
  bool updateProperty();

  // Status report into `buffer` (cut like snprintf), optionally with the
  // non-zero words of port0..port3.
  void toString(char* buffer, uint64_t length, bool withPorts) const;
  // Logs the report when "vendor.remosaic.debug.info" is true.
  void print(const char* caller) const;

  uint64_t orgWidth, orgHeight;
  uint64_t imgWidth, imgHeight;
  uint64_t iWidth, iHeight;
  int32_t crop_x, crop_y, crop_en;
  int32_t pedestal;
  int32_t pix_order;  // 0 GRBG, 1 RGGB, 2 BGGR, 3 GBRG
  float total_gain, analog_gain, digital_gain;
  int32_t wb_grgain, wb_rgain, wb_bgain, wb_gbgain;
  int32_t algorithm_type;
  int32_t camera_number;
  int32_t mode;
  int32_t gainmap_factor;
  uint32_t gainmap_result[3];
  int32_t input_pack_type, output_pack_type;
  int32_t pad_modulo;
  char* bin_filepath;  // owned
  char* bin_filename;  // owned
  char* model_token;   // owned
  int32_t device_key;
  BufferDesc src, dst;
  BufferDesc xtalk_gainmap, xtalk_gainmap2;
  BufferDesc eep, eep2, sensor_eep;
  BufferDesc sxtalk_gainmap, sxtalk_gainmap2, scluster_gainmap, scluster_gainmap2;
  BufferDesc pdxtalk_gainmap, pd_eep;
  void* pd_side_buffer_a;
  void* pd_side_buffer_b;
  void* port_buffer;
  BufferDesc ggc_gainmap, ggc_eep;
  int32_t port0[kPortWords], port1[kPortWords], port2[kPortWords], port3[kPortWords];
  bool status[STATUS_MAX];
  char libname[kLibnameSize];
  int32_t frame_id;
  int32_t xtc_type;
};

// Name of a pixel-order code (0 GRBG, 1 RGGB, 2 BGGR, 3 GBRG); "" outside the table.
const char* pixOrderName(int32_t code);
// Name that e_remosaic_pack_type_map holds for a pack-type value; "" when it has none.
const char* packTypeName(int32_t value);

// The one storage of the process. Declared here so that every user refers to the
// same exported pointer (a plain instantiation would inherit the hidden
// visibility of ArgumentsStorage); defined in arguments_storage.cpp.
template <>
REMOSAIC_EXPORT ArgumentsStorage* Singleton<ArgumentsStorage>::mInst;

}  // namespace remosaic
