// Debug dumps of the argument storage's buffers and report, under the mask of
// "vendor.remosaic.debug.dump".
#pragma once

#include "export.h"

namespace remosaic {

enum DumpKind : int {
  DUMP_EEP = 1,
  DUMP_EEP2 = 2,
  DUMP_SENSOR_EEP = 3,
  DUMP_PD_EEP = 4,
  DUMP_XTALK_GAINMAP = 5,
  DUMP_XTALK_GAINMAP2 = 6,
  DUMP_SXTALK_GAINMAP = 7,
  DUMP_PDXTALK_GAINMAP = 8,
  DUMP_GGC_EEP = 9,
  DUMP_GGC_GAINMAP = 10,
  DUMP_INPUT = 11,
  DUMP_OUTPUT = 12,
  DUMP_PARAMETER = 13,
  DUMP_PARAMETER_EXCEPTION = 14,
};

class Dump {
 public:
  // Name of a dump of `kind` for the current time, in a buffer that the next
  // call overwrites.
  static const char* getFileName(int kind, unsigned long width, unsigned long height, int id);

  // Writes one dump when the mask enables it. False only when the mask is out
  // of range, the directory cannot be made or the storage cannot be had.
  static bool dump(int kind);

  static REMOSAIC_EXPORT const char* mDirPath;
  static REMOSAIC_EXPORT const char* mFileName[15];
};

// Reverses the pixels of every row in place (16-bit samples, or 10-bit packed
// when `length` is below 2 x width x height).
void mirrorFrame(void* frame, unsigned long length, unsigned long width, unsigned long height);

}  // namespace remosaic
