/*
 * libremosaic: public interface for the camera host.
 *
 * One init-to-deinit cycle is
 *   remosaic_init, remosaic_gainmap_gen,
 *   per frame: remosaic_process_param_set, remosaic_process_gain_set, remosaic_process,
 *   remosaic_deinit.
 * Every function returns 0 on success and -1 on failure (the two void ones
 * return nothing); none of them throws. Records and buffers stay the
 * caller's: the library reads the records during the call only. Call the
 * library from one thread at a time.
 */
#ifndef REMOSAIC_H
#define REMOSAIC_H

#include <stddef.h>
#include <stdint.h>

#include "export.h"
#include "remosaic_enums.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Geometry and format of the frames of one cycle (28 bytes). */
typedef struct s_remosaic_init_param {
  int32_t width;                         /* frame width in pixels */
  int32_t height;                        /* frame height in pixels */
  int32_t pedestal;                      /* black level, 0 or more */
  int32_t pad_modulo;                    /* row padding: 16, 64 or 80 */
  e_remosaic_bayer_order bayer_order;    /* Bayer order of the source frame */
  e_remosaic_pack_type input_pack_type;  /* packing of the source frame */
  e_remosaic_pack_type output_pack_type; /* packing of the destination frame */
} s_remosaic_init_param;

/* White-balance gains of the next frame, each 1 or more (8 bytes). */
typedef struct s_remosaic_wb_gain {
  int16_t wb_rgain;
  int16_t wb_grgain;
  int16_t wb_gbgain;
  int16_t wb_bgain;
} s_remosaic_wb_gain;

/* Sensor gains of the next frame, each greater than 0 (12 bytes). */
typedef struct s_remosaic_ad_gain {
  float total_gain;
  float analog_gain;
  float digital_gain;
} s_remosaic_ad_gain;

/* Starts a cycle with the frame geometry and format. A record refused for
 * its pack types or pad modulo changes nothing: the library keeps the last
 * accepted one. */
REMOSAIC_EXPORT int remosaic_init(const s_remosaic_init_param* param);

/* Hands over the sensor module's EEPROM dump (kept until remosaic_deinit)
 * and has the calibration gain maps generated. Once they are generated, a
 * dump other than theirs is refused until remosaic_deinit; before that, a
 * dump may not be larger than one already handed to the gain-map generation
 * of the cycle. A dump refused for its size or content changes nothing. */
REMOSAIC_EXPORT int remosaic_gainmap_gen(const unsigned char* eep_buf_addr, unsigned long size);

/* White-balance gains of the next frame. */
REMOSAIC_EXPORT int remosaic_process_param_set(const s_remosaic_wb_gain* param);

/* Total, analog and digital gain of the next frame. */
REMOSAIC_EXPORT int remosaic_process_gain_set(const s_remosaic_ad_gain* param);

/* Remosaics one frame from src into dst.
 * src_size and dst_size must each cover the whole frame, in the geometry,
 * pack types and pad modulo of remosaic_init (src in the input packing, dst
 * in the output packing):
 *   row length: UNPACK 2 bytes a pixel; MIPI_PACK 5 bytes per 4 pixels and
 *     PACK12_PACK 3 bytes per 2 pixels, a started group counting whole;
 *     MTK_PACK 10 bits a pixel, rounded up to whole bytes;
 *   row stride: the row length for UNPACK; for the packed formats the row
 *     length rounded up to a multiple of pad_modulo;
 *   least size: (height - 1) x stride + row length (no padding is needed
 *     after the last row).
 * A 3996x3000 frame comes in rows of 4000 pixels (8000 bytes), of which the
 * 3996 pixels from byte 4 on are used; each buffer holds at least
 * 4 + 2999 x 8000 + 7992 = 23999996 bytes. A call with a smaller buffer is
 * refused with -1. */
REMOSAIC_EXPORT int remosaic_process(unsigned char* src, unsigned long src_size, unsigned char* dst,
                                     unsigned long dst_size);

/* Ends the cycle and releases everything it holds. */
REMOSAIC_EXPORT void remosaic_deinit(void);

/* Does nothing. */
REMOSAIC_EXPORT void remosaic_debug(void);

#ifdef __cplusplus
}
#endif

/* The records cross the interface: their layout is fixed. */
#ifdef __cplusplus
#define REMOSAIC_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define REMOSAIC_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

REMOSAIC_STATIC_ASSERT(sizeof(e_remosaic_bayer_order) == 4, "e_remosaic_bayer_order is 32 bits");
REMOSAIC_STATIC_ASSERT(sizeof(e_remosaic_pack_type) == 4, "e_remosaic_pack_type is 32 bits");

REMOSAIC_STATIC_ASSERT(sizeof(s_remosaic_init_param) == 28, "s_remosaic_init_param size");
REMOSAIC_STATIC_ASSERT(offsetof(s_remosaic_init_param, width) == 0, "width");
REMOSAIC_STATIC_ASSERT(offsetof(s_remosaic_init_param, height) == 4, "height");
REMOSAIC_STATIC_ASSERT(offsetof(s_remosaic_init_param, pedestal) == 8, "pedestal");
REMOSAIC_STATIC_ASSERT(offsetof(s_remosaic_init_param, pad_modulo) == 12, "pad_modulo");
REMOSAIC_STATIC_ASSERT(offsetof(s_remosaic_init_param, bayer_order) == 16, "bayer_order");
REMOSAIC_STATIC_ASSERT(offsetof(s_remosaic_init_param, input_pack_type) == 20, "input_pack_type");
REMOSAIC_STATIC_ASSERT(offsetof(s_remosaic_init_param, output_pack_type) == 24, "output_pack_type");

REMOSAIC_STATIC_ASSERT(sizeof(s_remosaic_wb_gain) == 8, "s_remosaic_wb_gain size");
REMOSAIC_STATIC_ASSERT(offsetof(s_remosaic_wb_gain, wb_rgain) == 0, "wb_rgain");
REMOSAIC_STATIC_ASSERT(offsetof(s_remosaic_wb_gain, wb_grgain) == 2, "wb_grgain");
REMOSAIC_STATIC_ASSERT(offsetof(s_remosaic_wb_gain, wb_gbgain) == 4, "wb_gbgain");
REMOSAIC_STATIC_ASSERT(offsetof(s_remosaic_wb_gain, wb_bgain) == 6, "wb_bgain");

REMOSAIC_STATIC_ASSERT(sizeof(s_remosaic_ad_gain) == 12, "s_remosaic_ad_gain size");
REMOSAIC_STATIC_ASSERT(offsetof(s_remosaic_ad_gain, total_gain) == 0, "total_gain");
REMOSAIC_STATIC_ASSERT(offsetof(s_remosaic_ad_gain, analog_gain) == 4, "analog_gain");
REMOSAIC_STATIC_ASSERT(offsetof(s_remosaic_ad_gain, digital_gain) == 8, "digital_gain");

#undef REMOSAIC_STATIC_ASSERT

#endif /* REMOSAIC_H */
