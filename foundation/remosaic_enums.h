/* Enumerations shared by the public interface and the library; C and C++. */
#ifndef REMOSAIC_ENUMS_H
#define REMOSAIC_ENUMS_H

typedef enum e_remosaic_bayer_order {
  BAYER_BGGR = 0,
  BAYER_GBRG = 1,
  BAYER_GRBG = 2,
  BAYER_RGGB = 3,
  BAYER_MAX = 4
} e_remosaic_bayer_order;

typedef enum e_remosaic_pack_type {
  UNPACK = 0,
  MIPI_PACK = 1,
  PACK12_PACK = 2,
  MTK_PACK = 3,
  PACK_MAX = 4
} e_remosaic_pack_type;

#endif /* REMOSAIC_ENUMS_H */
