/*
 * Prepares the shared ArgumentsStorage for a camera: parameter words, library name, mode settings
 * and sensor crop. LibConfigurator::bind must come first, as it selects a slot in the function
 * table; configure then calls the function in that slot and passes its result on. Camera 0's
 * function takes no arguments: it reads the frame and sensor sizes from the storage singleton, so
 * these must be set beforehand, and writes its results back to the same object.
 */
#include "lib_configurator.h"

#include <cstdint>

#include "arguments_storage.h"
#include "build_settings.h"
#include "remosaic_log.h"

namespace remosaic {

namespace {

// Entry n configures camera_number n. Entries 1 to 4 are weak references that
// the loader resolves against other modules of the camera stack, or to null.
const ConfigureFunction configureTable[kCameraCount] = {
    configure_lib0, configure_lib1, configure_lib2, configure_lib3, configure_lib4,
};

// Parameter words of the zr8mq2, as runs first..last of one value. Words not
// listed stay as the cleared storage has them: zero.
struct PortRun {
  // Both ends are included: {138, 139, 4} sets words 138 and 139, while {64, 64, 960} sets word 64
  // alone.
  int16_t first;
  int16_t last;
  // Wider than the indices because some values, such as 37910 in port 2, do not fit in 16 bits.
  int32_t value;
};

// Word 200 is the highest index in the three tables, so kPortWords must stay above 200.
const PortRun kPort0Runs[] = {
    {64, 64, 960},   {65, 65, 1},     {84, 84, 1},     {129, 129, 48},  {130, 130, 64},
    {131, 131, 2},   {132, 132, 3},   {133, 133, 20},  {135, 135, 16},  {137, 137, 7},
    {138, 139, 4},   {140, 140, 2},   {141, 141, 1},   {142, 142, 2},   {143, 143, 1},
    {144, 144, 2},   {145, 149, 1},   {151, 151, 7},   {152, 152, 2},   {153, 153, 547},
    {154, 156, 955}, {157, 159, 954}, {160, 160, 1},   {161, 161, 256}, {162, 162, 410},
    {163, 163, -16}, {164, 167, 1},   {168, 169, 16},  {170, 170, 4},   {171, 172, 16},
    {173, 173, 1},   {174, 174, 5},   {175, 175, 13},  {176, 176, 9},   {178, 178, 6},
    {179, 179, 8},   {180, 180, 14},  {181, 181, 1},   {182, 182, 11},  {183, 183, 16},
    {184, 184, 32},  {185, 185, 64},  {186, 186, 128}, {187, 187, 256}, {200, 200, 4},
};

const PortRun kPort1Runs[] = {
    {5, 8, 1},       {10, 10, 1020},  {11, 11, 1},      {12, 12, 508},  {13, 13, 382},
    {14, 14, 4},     {15, 16, 16},    {17, 19, 4},      {20, 20, 1},    {23, 23, 5},
    {24, 24, 6},     {25, 25, 1},     {26, 26, 9},      {27, 27, 14},   {28, 28, 1},
    {29, 29, 13},    {30, 30, 8},     {37, 37, 1},      {45, 45, 20},   {46, 46, 1},
    {47, 47, 3},     {48, 48, 1},     {49, 49, 120},    {50, 50, 1},    {51, 51, 100},
    {52, 52, 30},    {53, 53, 50},    {54, 54, 250},    {55, 55, 15},   {56, 56, 50},
    {57, 57, 40},    {58, 58, 3},     {59, 60, 20},     {61, 62, 30},   {63, 63, 20},
    {64, 64, 10},    {65, 66, 35},    {67, 67, 70},     {68, 68, 90},   {69, 69, 1},
    {70, 70, 10},    {71, 72, 35},    {73, 73, 70},     {74, 74, 90},   {75, 75, 1},
    {77, 77, 1},     {78, 78, 80},    {79, 79, 4},      {80, 80, 70},   {82, 82, 512},
    {83, 83, 1},     {85, 85, 120},   {86, 86, 130},    {90, 90, 1023}, {92, 92, 1023},
    {93, 97, 20},    {98, 102, 200},  {104, 104, 4095}, {105, 105, 50}, {108, 108, 80},
    {109, 109, 144}, {110, 110, 100}, {111, 111, 4},    {112, 113, 1},  {114, 114, 20},
    {115, 115, 100}, {116, 118, 200}, {120, 120, 1},    {121, 121, 35}, {122, 123, 50},
    {124, 124, 60},  {125, 125, 70},  {126, 126, 10},   {127, 128, 35}, {129, 129, 70},
    {130, 130, 90},  {131, 131, 1},   {132, 141, 80},   {142, 142, 2},
};

const PortRun kPort2Runs[] = {
    {2, 3, 6},     {10, 10, 8},    {22, 23, 1721}, {24, 25, 2910}, {26, 26, 18785}, {27, 27, 37910},
    {30, 30, 1},   {31, 31, 4},    {32, 32, 6},    {33, 33, 9},    {34, 34, 13},    {35, 35, 20},
    {36, 36, 30},  {37, 37, 4},    {38, 38, 6},    {39, 39, 9},    {40, 40, 13},    {41, 41, 20},
    {42, 42, 30},  {43, 43, 4},    {44, 44, 6},    {45, 45, 9},    {46, 46, 13},    {47, 47, 20},
    {48, 48, 30},  {49, 56, 4121}, {57, 64, 4096}, {65, 65, 1},    {66, 66, 1010},  {67, 67, 7},
    {68, 69, 192}, {70, 71, 6},
};

// Both array lengths are deduced from the arguments, but a run's indices are not checked against
// kPortWords. Words outside the runs keep their old content, so the storage must be cleared
// beforehand.
template <size_t N>
void writePort(int32_t (&port)[kPortWords], const PortRun (&runs)[N]) {
  for (const PortRun& run : runs) {
    for (int i = run.first; i <= run.last; ++i) port[i] = run.value;
  }
}

// Fixed sensor offsets of the frame sizes that the centring rule cannot serve.
struct FixedCrop {
  uint64_t width;
  uint64_t height;
  int32_t x;
  int32_t y;
};

// Each row has a side that is not a multiple of 32: 4080 and 6000 leave 16, 6120 leaves 8. A row
// with two multiples of 32 would never be consulted, since configure_lib0 centres such frames
// first.
const FixedCrop kFixedCrops[] = {
    {4080, 3072, 2048, 1536},
    {8000, 6000, 80, 80},
    {8160, 6120, 0, 12},
};

// Half of (full - frame), keeping the low 32 bits: a frame wider than the sensor
// gives a negative offset.
int32_t centredOffset(uint64_t full, uint64_t frame) {
  // The unsigned subtraction wraps for a wider frame: full 4000 and frame 4064 give 2^64 - 64,
  // halved to 2^63 - 32, whose low 32 bits read as -32.
  return static_cast<int32_t>(static_cast<uint32_t>((full - frame) >> 1));
}

}  // namespace

// Keeps the address of the table slot, not the function itself. A number outside the table clears
// any earlier binding, so configure then fails instead of using the previous camera.
void LibConfigurator::bind(int camera_number) {
  if (camera_number < 0 || camera_number >= kCameraCount) {
    mConfigureSlot = nullptr;
    return;
  }
  mConfigureSlot = &configureTable[camera_number];
}

bool LibConfigurator::configure() {
  // The order matters: the slot pointer is null after an out-of-range bind, and only a non-null
  // one may be dereferenced to find a weak entry that resolved to null.
  if (mConfigureSlot == nullptr || *mConfigureSlot == nullptr) return false;
  return (*mConfigureSlot)();
}

// False means no storage or an unsupported frame size. In the latter case the ports, library name
// and mode are already written, and the crop fields keep their previous values.
bool configure_lib0() {
  REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_INFO, "configure_zr8mq2", 26,
               "zr8mq2 %s %s configure()", "cpu", "unpacked");
  ArgumentsStorage* storage = Singleton<ArgumentsStorage>::getInstance();
  if (storage == nullptr) return false;

  writePort(storage->port0, kPort0Runs);
  writePort(storage->port1, kPort1Runs);
  writePort(storage->port2, kPort2Runs);
  storage->setLibname("libremosaiclib_mq2_tqpl.so");
  storage->mode = 0x11;
  storage->gainmap_factor = 4;
  storage->algorithm_type = 0;

  const uint64_t width = storage->iWidth;
  const uint64_t height = storage->iHeight;
  // Has to precede the multiple-of-32 test, which would otherwise enable a crop at offset 0,0 or
  // send a full-size frame to the fixed table.
  if (width == storage->orgWidth && height == storage->orgHeight) {
    // The whole sensor: no crop, whatever an earlier, failed init left here.
    storage->crop_en = 0;
    storage->crop_x = 0;
    storage->crop_y = 0;
    return true;
  }

  // Both sides must be multiples of 32: 8000 is (250 * 32), but 6000 leaves 16, so 8000x6000 takes
  // its offsets from the table.
  if ((width & 0x1f) == 0 && (height & 0x1f) == 0) {
    storage->crop_en = 1;
    storage->crop_x = centredOffset(storage->orgWidth, width);
    storage->crop_y = centredOffset(storage->orgHeight, height);
  } else {
    const FixedCrop* fixed = nullptr;
    for (const FixedCrop& crop : kFixedCrops) {
      if (crop.width == width && crop.height == height) fixed = &crop;
    }
    if (fixed == nullptr) {
      REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_ERROR, "configure_zr8mq2", 62,
                   "unsupported crop resolution!! (w:%lu,h:%lu)", width, height);
      return false;
    }
    storage->crop_en = 1;
    storage->crop_x = fixed->x;
    storage->crop_y = fixed->y;
  }
  REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_INFO, "configure_zr8mq2", 68,
               "sensor crop configure (w:%lu, h:%lu, en:%d, x:%d, y:%d)", width, height,
               storage->crop_en, storage->crop_x, storage->crop_y);
  return true;
}

}  // namespace remosaic
