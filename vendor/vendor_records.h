// Records handed to the vendor remosaic library. Their byte layout is fixed by
// the vendor library: pointers are 64-bit, values little-endian, and every
// byte that no field names stays zero. The `reserved` fields only hold the
// named fields at their offsets.
//
// Shared by the library and the stand-in vendor library, so this header needs
// nothing but the C++ standard library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace remosaic {

// First argument of Initialize_run4pixel; read by the vendor library.
struct Run4pixelInitInput {
  // The section addresses in this record are borrowed from ArgumentsStorage; the record owns
  // nothing and frees nothing.
  const void* eep_addr;   // CFA crosstalk section
  const void* eep2_addr;  // second CFA crosstalk section; its size is not passed
  uint32_t eep_size;
  // Fills 0x14 to 0x17 so that the next pointer starts at 0x18, a multiple of 8. Naming the gap
  // keeps the layout visible instead of leaving it to implicit padding.
  uint8_t reserved0[4];
  const void* pd_eep_addr;  // phase-detection crosstalk section
  uint32_t pd_eep_size;
  uint8_t reserved1[4];
  const void* ggc_eep_addr;  // GGC section
  uint32_t ggc_eep_size;
  // Follows ggc_eep_size directly at 0x34. From here to pad_modulo the fields are all 4 bytes
  // wide, so no gaps are needed.
  uint32_t width;
  uint32_t height;
  // This word and the next three each hold 0 or 1, taken from single bits of the mode. Bymode
  // repeats the same bits in their original positions, so both forms must come from one mode
  // value.
  uint32_t xtc;          // bypass bit 1
  uint32_t pdxtc;        // bypass bit 6
  uint32_t ggc;          // bypass bit 8
  uint32_t bypass_bit2;  // bypass bit 2
  uint32_t Bymode;       // the whole 9-bit bypass mask
  int32_t pix_order;
  int32_t pedestal;
  int32_t crop_en;
  int32_t crop_x;
  int32_t crop_y;
  uint32_t org_width;
  uint32_t org_height;
  // Zero when the older interface is in use, because fillInitRecords then skips this field and the
  // two after it.
  uint32_t input_pack_type;   // interface v3 only
  uint32_t output_pack_type;  // interface v3 only
  int32_t pad_modulo;         // interface v3 only
  // Covers 0x78 to 0x7f, which puts device_key at 0x80.
  uint8_t reserved2[8];
  // Treated as a secret: the log line for it in runGainmapGen prints an asterisk in place of the
  // value.
  int32_t device_key;
  // Covers 0x84 to 0x87 to align the following pointer at 0x88.
  uint8_t reserved3[4];
  // Null when the storage has no path or the path is "0"; model_token is then null as well, since
  // the two are filled together.
  const char* bin_filepath;
  // Filled by runGainmapGen rather than fillInitRecords, and independent of bin_filepath: a name
  // is present even without a path. The text is only guaranteed for the duration of the call.
  const char* bin_filename;
  const char* model_token;
  uint8_t reserved4[8];
  const void* sensor_eep_addr;  // sensor crosstalk section
  uint32_t sensor_eep_size;
  uint32_t reserved5;  // always 0
  // Fills the record from 0xb8 to its end: 184 + 72 = 256 bytes.
  uint8_t reserved6[72];
};

// Third argument of Initialize_run4pixel: gain-map addresses in, status and
// result words out.
struct Run4pixelInitInOut {
  // The map addresses come from the storage, and the processing record later carries the same
  // ones.
  void* xtalk_gainmap;
  void* xtalk_gainmap2;
  void* pdxtalk_gainmap;
  void* pd_side_buffer_a;  // 40 bytes
  void* pd_side_buffer_b;  // 520 bytes
  void* ggc_gainmap;
  // Zero before the call. runGainmapGen logs an error for 3 and 5 and carries on in either case.
  int32_t xtc_status;
  // Values 2 to 5 are logged as invalid data.
  int32_t pd_xtc_status;
  // Unnamed word at 0x38 between the second and third status words. Removing it would move
  // ggc_status from 0x3c and misalign the pointers after it.
  uint8_t reserved0[4];
  // Values 3 to 5 are logged as invalid data.
  int32_t ggc_status;
  void* sxtalk_gainmap;
  void* sxtalk_gainmap2;
  void* scluster_gainmap;
  void* scluster_gainmap2;
  // Saved into the storage after the call and passed on as gainmap_result in the processing
  // record.
  uint32_t result[3];
  // Runs from 0x6c to the end: 108 + 68 = 176 bytes.
  uint8_t reserved1[68];
};

// First argument of the processing entry; read by the vendor library.
struct Run4pixelProcParam {
  // Null on the older interface, which uses src instead; fillProcRecords sets exactly one of the
  // two fields.
  const void* src_v3;  // source frame, interface v3
  uint8_t reserved0[16];
  const void* src;  // source frame, older interface
  const void* xtalk_gainmap;
  const void* xtalk_gainmap2;
  const void* pdxtalk_gainmap;
  // Keeps 0x38 to 0x3f empty between the gain maps and the side buffers.
  uint8_t reserved1[8];
  const void* pd_side_buffer_a;
  const void* pd_side_buffer_b;
  // Only the size of the sensor section is passed here; its address goes in the initialization
  // record alone.
  uint32_t sensor_eep_size;
  uint8_t reserved2[4];
  const void* sxtalk_gainmap;
  const void* sxtalk_gainmap2;
  const void* scluster_gainmap;
  const void* scluster_gainmap2;
  // Placed after the scluster maps here, whereas Run4pixelInitInOut has it ahead of the status
  // words. The two records cannot be copied over one another.
  const void* ggc_gainmap;
  // Three words from 0x80 to 0x8b, so width follows at 0x8c: 128 + 3 * 4 = 140.
  uint32_t gainmap_result[3];
  uint32_t width;
  uint32_t height;
  uint8_t reserved3[8];
  // The gains are stored in the order gr, r, b, gb. All four have the same type, so a mix-up in
  // filling them would compile without complaint.
  int32_t wb_grgain;
  int32_t wb_rgain;
  int32_t wb_bgain;
  int32_t wb_gbgain;
  // The three gains from here on are floats, unlike the integer white-balance gains before them.
  float analog_gain;
  float digital_gain;
  float total_gain;
  int32_t pedestal;
  int32_t pix_order;
  // The masked mode only; this record has no separate words for the single bits, unlike the
  // initialization record.
  uint32_t Bymode;
  uint32_t reserved4;  // always 0
  int32_t crop_en;
  int32_t crop_x;
  int32_t crop_y;
  uint32_t org_width;
  uint32_t org_height;
  uint32_t input_pack_type;   // interface v3 only
  uint32_t output_pack_type;  // interface v3 only
  int32_t pad_modulo;         // interface v3 only
  // Covers 0xe8 to 0x117: 232 + 48 = 280, the offset of reserved6.
  uint8_t reserved5[48];
  uint32_t reserved6;  // always 0
  // Covers 0x11c to 0x11f so that the 64-bit reserved8 lands on 0x120 without implicit padding.
  uint8_t reserved7[4];
  uint64_t reserved8;  // always 0
  // Fills the record from 0x128 to its end: 296 + 72 = 368 bytes.
  uint8_t reserved9[72];
};

// Third argument of the processing entry.
struct Run4pixelProcOutput {
  // fillProcRecords sets either this or dst, matching its choice of source field, and leaves the
  // other null.
  void* dst_v3;  // destination frame, interface v3
  void* dst;     // destination frame, older interface
  uint8_t reserved[64];
};

// The offsets below assume 8-byte pointers, so a 32-bit build stops here with a clear message.
static_assert(sizeof(void*) == 8, "the vendor records carry 64-bit pointers");

// The size check guards the reserved tail, which the offset checks do not reach. The offset checks
// tie each name to its place, so inserting, resizing or swapping fields fails at compile time
// instead of handing the vendor library shifted data.
static_assert(sizeof(Run4pixelInitInput) == 256, "Run4pixelInitInput size");
static_assert(offsetof(Run4pixelInitInput, eep_addr) == 0x00, "eep_addr");
static_assert(offsetof(Run4pixelInitInput, eep2_addr) == 0x08, "eep2_addr");
static_assert(offsetof(Run4pixelInitInput, eep_size) == 0x10, "eep_size");
static_assert(offsetof(Run4pixelInitInput, pd_eep_addr) == 0x18, "pd_eep_addr");
static_assert(offsetof(Run4pixelInitInput, pd_eep_size) == 0x20, "pd_eep_size");
static_assert(offsetof(Run4pixelInitInput, ggc_eep_addr) == 0x28, "ggc_eep_addr");
static_assert(offsetof(Run4pixelInitInput, ggc_eep_size) == 0x30, "ggc_eep_size");
static_assert(offsetof(Run4pixelInitInput, width) == 0x34, "width");
static_assert(offsetof(Run4pixelInitInput, height) == 0x38, "height");
static_assert(offsetof(Run4pixelInitInput, xtc) == 0x3c, "xtc");
static_assert(offsetof(Run4pixelInitInput, pdxtc) == 0x40, "pdxtc");
static_assert(offsetof(Run4pixelInitInput, ggc) == 0x44, "ggc");
static_assert(offsetof(Run4pixelInitInput, bypass_bit2) == 0x48, "bypass_bit2");
static_assert(offsetof(Run4pixelInitInput, Bymode) == 0x4c, "Bymode");
static_assert(offsetof(Run4pixelInitInput, pix_order) == 0x50, "pix_order");
static_assert(offsetof(Run4pixelInitInput, pedestal) == 0x54, "pedestal");
static_assert(offsetof(Run4pixelInitInput, crop_en) == 0x58, "crop_en");
static_assert(offsetof(Run4pixelInitInput, crop_x) == 0x5c, "crop_x");
static_assert(offsetof(Run4pixelInitInput, crop_y) == 0x60, "crop_y");
static_assert(offsetof(Run4pixelInitInput, org_width) == 0x64, "org_width");
static_assert(offsetof(Run4pixelInitInput, org_height) == 0x68, "org_height");
static_assert(offsetof(Run4pixelInitInput, input_pack_type) == 0x6c, "input_pack_type");
static_assert(offsetof(Run4pixelInitInput, output_pack_type) == 0x70, "output_pack_type");
static_assert(offsetof(Run4pixelInitInput, pad_modulo) == 0x74, "pad_modulo");
static_assert(offsetof(Run4pixelInitInput, device_key) == 0x80, "device_key");
static_assert(offsetof(Run4pixelInitInput, bin_filepath) == 0x88, "bin_filepath");
static_assert(offsetof(Run4pixelInitInput, bin_filename) == 0x90, "bin_filename");
static_assert(offsetof(Run4pixelInitInput, model_token) == 0x98, "model_token");
static_assert(offsetof(Run4pixelInitInput, sensor_eep_addr) == 0xa8, "sensor_eep_addr");
static_assert(offsetof(Run4pixelInitInput, sensor_eep_size) == 0xb0, "sensor_eep_size");
static_assert(offsetof(Run4pixelInitInput, reserved5) == 0xb4, "reserved5");

// The reserved arrays of this record have no checks of their own; the offsets of the fields after
// them and the total size pin them down.
static_assert(sizeof(Run4pixelInitInOut) == 176, "Run4pixelInitInOut size");
static_assert(offsetof(Run4pixelInitInOut, xtalk_gainmap) == 0x00, "xtalk_gainmap");
static_assert(offsetof(Run4pixelInitInOut, xtalk_gainmap2) == 0x08, "xtalk_gainmap2");
static_assert(offsetof(Run4pixelInitInOut, pdxtalk_gainmap) == 0x10, "pdxtalk_gainmap");
static_assert(offsetof(Run4pixelInitInOut, pd_side_buffer_a) == 0x18, "pd_side_buffer_a");
static_assert(offsetof(Run4pixelInitInOut, pd_side_buffer_b) == 0x20, "pd_side_buffer_b");
static_assert(offsetof(Run4pixelInitInOut, ggc_gainmap) == 0x28, "ggc_gainmap");
static_assert(offsetof(Run4pixelInitInOut, xtc_status) == 0x30, "xtc_status");
static_assert(offsetof(Run4pixelInitInOut, pd_xtc_status) == 0x34, "pd_xtc_status");
// Leaves a 4-byte gap after pd_xtc_status, which ends at 0x38.
static_assert(offsetof(Run4pixelInitInOut, ggc_status) == 0x3c, "ggc_status");
static_assert(offsetof(Run4pixelInitInOut, sxtalk_gainmap) == 0x40, "sxtalk_gainmap");
static_assert(offsetof(Run4pixelInitInOut, sxtalk_gainmap2) == 0x48, "sxtalk_gainmap2");
static_assert(offsetof(Run4pixelInitInOut, scluster_gainmap) == 0x50, "scluster_gainmap");
static_assert(offsetof(Run4pixelInitInOut, scluster_gainmap2) == 0x58, "scluster_gainmap2");
static_assert(offsetof(Run4pixelInitInOut, result) == 0x60, "result");

// The total must hold together with the offsets below: a change to reserved9 would show up only
// here.
static_assert(sizeof(Run4pixelProcParam) == 368, "Run4pixelProcParam size");
static_assert(offsetof(Run4pixelProcParam, src_v3) == 0x00, "src_v3");
static_assert(offsetof(Run4pixelProcParam, src) == 0x18, "src");
static_assert(offsetof(Run4pixelProcParam, xtalk_gainmap) == 0x20, "xtalk_gainmap");
static_assert(offsetof(Run4pixelProcParam, xtalk_gainmap2) == 0x28, "xtalk_gainmap2");
static_assert(offsetof(Run4pixelProcParam, pdxtalk_gainmap) == 0x30, "pdxtalk_gainmap");
static_assert(offsetof(Run4pixelProcParam, pd_side_buffer_a) == 0x40, "pd_side_buffer_a");
static_assert(offsetof(Run4pixelProcParam, pd_side_buffer_b) == 0x48, "pd_side_buffer_b");
static_assert(offsetof(Run4pixelProcParam, sensor_eep_size) == 0x50, "sensor_eep_size");
static_assert(offsetof(Run4pixelProcParam, sxtalk_gainmap) == 0x58, "sxtalk_gainmap");
static_assert(offsetof(Run4pixelProcParam, sxtalk_gainmap2) == 0x60, "sxtalk_gainmap2");
static_assert(offsetof(Run4pixelProcParam, scluster_gainmap) == 0x68, "scluster_gainmap");
static_assert(offsetof(Run4pixelProcParam, scluster_gainmap2) == 0x70, "scluster_gainmap2");
static_assert(offsetof(Run4pixelProcParam, ggc_gainmap) == 0x78, "ggc_gainmap");
static_assert(offsetof(Run4pixelProcParam, gainmap_result) == 0x80, "gainmap_result");
static_assert(offsetof(Run4pixelProcParam, width) == 0x8c, "width");
static_assert(offsetof(Run4pixelProcParam, height) == 0x90, "height");
static_assert(offsetof(Run4pixelProcParam, wb_grgain) == 0x9c, "wb_grgain");
static_assert(offsetof(Run4pixelProcParam, wb_rgain) == 0xa0, "wb_rgain");
static_assert(offsetof(Run4pixelProcParam, wb_bgain) == 0xa4, "wb_bgain");
static_assert(offsetof(Run4pixelProcParam, wb_gbgain) == 0xa8, "wb_gbgain");
static_assert(offsetof(Run4pixelProcParam, analog_gain) == 0xac, "analog_gain");
static_assert(offsetof(Run4pixelProcParam, digital_gain) == 0xb0, "digital_gain");
static_assert(offsetof(Run4pixelProcParam, total_gain) == 0xb4, "total_gain");
static_assert(offsetof(Run4pixelProcParam, pedestal) == 0xb8, "pedestal");
static_assert(offsetof(Run4pixelProcParam, pix_order) == 0xbc, "pix_order");
static_assert(offsetof(Run4pixelProcParam, Bymode) == 0xc0, "Bymode");
static_assert(offsetof(Run4pixelProcParam, reserved4) == 0xc4, "reserved4");
static_assert(offsetof(Run4pixelProcParam, crop_en) == 0xc8, "crop_en");
static_assert(offsetof(Run4pixelProcParam, crop_x) == 0xcc, "crop_x");
static_assert(offsetof(Run4pixelProcParam, crop_y) == 0xd0, "crop_y");
static_assert(offsetof(Run4pixelProcParam, org_width) == 0xd4, "org_width");
static_assert(offsetof(Run4pixelProcParam, org_height) == 0xd8, "org_height");
static_assert(offsetof(Run4pixelProcParam, input_pack_type) == 0xdc, "input_pack_type");
static_assert(offsetof(Run4pixelProcParam, output_pack_type) == 0xe0, "output_pack_type");
static_assert(offsetof(Run4pixelProcParam, pad_modulo) == 0xe4, "pad_modulo");
// The unnamed words at 0xc4, 0x118 and 0x120 are checked like named fields, which also fixes the
// lengths of the reserved arrays between them.
static_assert(offsetof(Run4pixelProcParam, reserved6) == 0x118, "reserved6");
static_assert(offsetof(Run4pixelProcParam, reserved8) == 0x120, "reserved8");

// Two pointers and 64 reserved bytes: 16 + 64 = 80.
static_assert(sizeof(Run4pixelProcOutput) == 80, "Run4pixelProcOutput size");
static_assert(offsetof(Run4pixelProcOutput, dst_v3) == 0x00, "dst_v3");
static_assert(offsetof(Run4pixelProcOutput, dst) == 0x08, "dst");

// Size of the parameter buffer that is the second argument of the gain-map and
// processing entries: port0 to port3 (256 int32 words each), then zeros.
constexpr size_t kVendorPortBufferSize = 6144;
// Counted in int32 words, while the buffer size above is in bytes. One port takes 256 * 4 = 1024
// bytes, the four ports take 4096, and the remaining 2048 of the 6144 bytes are zeros.
constexpr size_t kVendorPortWords = 256;

}  // namespace remosaic
