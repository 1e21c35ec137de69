// Request records handed from the client interface to the request server.
#pragma once

#include <cstdint>

#include "remosaic_enums.h"

namespace remosaic {

// The values are explicit; 3 and 7 are unassigned.
enum RequestNumber : uint32_t {
  REQUEST_INIT = 1,
  REQUEST_GAINMAP_GEN = 2,
  REQUEST_PROCESS_PARAM_SET = 4,
  REQUEST_PROCESS_GAIN_SET = 5,
  REQUEST_PROCESS = 6,
  REQUEST_DEINIT = 8,
};

static_assert(sizeof(e_remosaic_pack_type) == 4, "pack types travel as 32-bit words");

// Base of the request records, so requestService can take any of them by reference; nothing here
// is virtual, so requestNum is what tells one record type from another.
struct RequestParamHeader {
  uint32_t requestNum;
};

// fd / addr / numBytes of one buffer, as BufferDesc.
struct RequestBuffer {
  int32_t fd;
  void* addr;
  uint64_t numBytes;
};

// The four sizes are unsigned 64-bit while the store keeps them as int32_t: a negative size
// converted to them wraps to a huge one, -32 to 2^64 - 32.
struct RequestInitParam : RequestParamHeader {
  uint64_t imgWidth;
  uint64_t imgHeight;
  uint64_t iWidth;
  uint64_t iHeight;
  int32_t pix_order;
  int32_t pedestal;
  int32_t camera_number;
  e_remosaic_pack_type input_pack_type;
  e_remosaic_pack_type output_pack_type;
  int32_t pad_modulo;
};

// One buffer per EEPROM section, in the order of SectionCut::sizes.
struct RequestGainmapGenParam : RequestParamHeader {
  RequestBuffer eep;
  RequestBuffer eep2;
  RequestBuffer sensor_eep;
  RequestBuffer pd_eep;
  RequestBuffer ggc_eep;
};

struct RequestProcessParamSetParam : RequestParamHeader {
  int32_t wb_grgain;
  int32_t wb_rgain;
  int32_t wb_bgain;
  int32_t wb_gbgain;
};

struct RequestProcessGainSetGain : RequestParamHeader {
  float total_gain;
  float analog_gain;
  float digital_gain;
};

struct RequestProcessParam : RequestParamHeader {
  int32_t src_fd;
  int32_t dst_fd;
  void* src_addr;
  void* dst_addr;
  uint64_t src_numBytes;
  uint64_t dst_numBytes;
};

struct RequestDeinitParam : RequestParamHeader {};

}  // namespace remosaic
