/* A camera host written in C: the public header must compile as C, and the
 * shipped library must run a cycle for it. */
#include <stdlib.h>
#include <string.h>

#include "remosaic.h"

size_t c_host_init_param_size(void) {
  return sizeof(s_remosaic_init_param);
}

/* A refused init: the pad modulo 32 is not one of 16, 64 and 80. */
int c_host_refused_init(void) {
  s_remosaic_init_param param;
  memset(&param, 0, sizeof(param));
  param.width = 128;
  param.height = 64;
  param.pad_modulo = 32;
  param.bayer_order = BAYER_GRBG;
  param.input_pack_type = UNPACK;
  param.output_pack_type = UNPACK;
  return remosaic_init(&param);
}

/* One cycle of one uniform 128x64 unpacked frame: 0 when every call
 * succeeded and every output sample kept the input level, else the number of
 * the step that failed. */
int c_host_uniform_cycle(void) {
  enum { kWidth = 128, kHeight = 64, kSamples = kWidth * kHeight, kLevel = 321 };
  s_remosaic_init_param param;
  s_remosaic_wb_gain wb = {1024, 1024, 1024, 1024};
  s_remosaic_ad_gain ad = {1.0f, 1.0f, 1.0f};
  unsigned char eeprom[9490];
  uint16_t* src = malloc(kSamples * sizeof(uint16_t));
  uint16_t* dst = malloc(kSamples * sizeof(uint16_t));
  int failed = 0;
  int i;

  if (src == NULL || dst == NULL) failed = 1;
  for (i = 0; !failed && i < kSamples; ++i) {
    src[i] = kLevel;
    dst[i] = 0;
  }
  for (i = 0; i < (int)sizeof(eeprom); ++i) eeprom[i] = (unsigned char)(i * 13);
  memset(&param, 0, sizeof(param));
  param.width = kWidth;
  param.height = kHeight;
  param.pedestal = 64;
  param.pad_modulo = 16;
  param.bayer_order = BAYER_BGGR;
  param.input_pack_type = UNPACK;
  param.output_pack_type = UNPACK;

  if (!failed && remosaic_init(&param) != 0) failed = 2;
  if (!failed && remosaic_gainmap_gen(eeprom, sizeof(eeprom)) != 0) failed = 3;
  if (!failed && remosaic_process_param_set(&wb) != 0) failed = 4;
  if (!failed && remosaic_process_gain_set(&ad) != 0) failed = 5;
  if (!failed && remosaic_process((unsigned char*)src, kSamples * sizeof(uint16_t),
                                  (unsigned char*)dst, kSamples * sizeof(uint16_t)) != 0) {
    failed = 6;
  }
  for (i = 0; !failed && i < kSamples; ++i) {
    if (dst[i] != kLevel) failed = 7;
  }
  remosaic_deinit();
  remosaic_debug();
  free(src);
  free(dst);
  return failed;
}
