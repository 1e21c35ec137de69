/*
 * Serves the request that prepares gain maps: it sizes and allocates them, hands them to the
 * vendor library to be filled and dumps the results. doGainmapGen checks the state flags, then
 * makeGainmaps allocates buffers owned by mGainmap and records their addresses and the calibration
 * sections in the shared ArgumentsStorage before mLibCaller is run. Sizes come from the sensor
 * dimensions and from words of the port arrays, so init must have been done first. If a buffer
 * cannot be made, forgetGainmaps takes back both the buffers and the records, except that a failed
 * GGC allocation is tolerated.
 */
#include <cstdint>
#include <cstring>
#include <sstream>

#include "build_settings.h"
#include "capability.h"
#include "dump.h"
#include "remosaic_log.h"
#include "remosaic_server.h"
#include "server_internal.h"
#include "server_memory.h"

namespace remosaic {

namespace {

// Gain-map addresses at or below this are taken for corrupt.
constexpr uintptr_t kLowestAddress = 0x10000;

// The cleared state has fd 0, unlike the -1 that record writes and that an empty GainmapHeap
// holds, so fd alone must not be compared between the two.
constexpr BufferDesc kClearedDesc = {0, nullptr, 0};

// Smallest multiple of `align` that is not below `value`.
uint32_t alignUp(uint32_t value, uint32_t align) {
  // `align` must not be zero. A value already on a multiple, 0 included, is returned as it is;
  // 1001 with align 4 becomes 251 x 4 = 1004.
  return value % align == 0 ? value : (value / align + 1) * align;
}

// One side of the CFA crosstalk gain maps for a sensor side and the scale
// factor (at least 1). Factors 8 and 9 give quarter-size maps aligned to 8.
uint32_t cfaGainmapSide(uint64_t sensorSide, int32_t factor) {
  const uint32_t n = static_cast<uint32_t>(factor);
  // A side of 4080 with factor 8 gives 4080 / 4 = 1020, aligned up to 1024.
  if (n == 8 || n == 9) return alignUp(static_cast<uint32_t>(sensorSide / 4), 8);
  // Otherwise the side is divided by the factor and then aligned to that same factor: 4000 with
  // factor 3 gives 1333, then 1335.
  return alignUp(static_cast<uint32_t>(sensorSide / n), n);
}

// Gives the slot a new buffer of width x height two-byte elements, releasing
// any it held; false (the slot empty) when it cannot be allocated.
bool fillSlot(GainmapHeap& slot, uint32_t width, uint32_t height) {
  if (slot.addr != nullptr) releaseBytes(slot.addr);
  // Emptying the slot before allocating matters: if the allocation fails, the slot would otherwise
  // keep the freed address and releaseGainmaps would free it a second time.
  slot = kEmptySlot;
  // The 2ull makes the whole product 64-bit; width x height alone would be computed in 32 bits and
  // could wrap.
  const uint64_t numBytes = 2ull * width * height;
  uint8_t* addr = allocateBytes(numBytes);
  if (addr == nullptr) return false;
  slot = {-1, addr, numBytes, width, height};
  return true;
}

// A sensor gain map: one row of s / 2 elements, s rounded down to even bytes.
bool fillSensorSlot(GainmapHeap& slot, uint32_t sizeWord) {
  // An odd size word loses its last byte: 7 gives 3 elements, so 6 bytes.
  return fillSlot(slot, sizeWord / 2, 1);
}

// A zero-filled side buffer; the old one is released first.
bool fillSideBuffer(uint8_t*& buffer, uint64_t numBytes) {
  if (buffer != nullptr) releaseBytes(buffer);
  // The result is stored even when it is null, so a failed allocation leaves no stale pointer for
  // releaseGainmaps to free.
  buffer = allocateBytes(numBytes);
  if (buffer == nullptr) return false;
  std::memset(buffer, 0, numBytes);
  return true;
}

// The descriptor only borrows the address. Ownership stays with the Gainmap, so whoever releases
// the buffer must also clear the descriptor.
void record(BufferDesc& desc, const GainmapHeap& slot) {
  desc = {-1, slot.addr, slot.numBytes};
}

// The section's bytes are not copied, so the request's buffer has to stay valid for as long as the
// storage's descriptor is used.
void record(BufferDesc& desc, const RequestBuffer& section) {
  desc = {-1, section.addr, section.numBytes};
}

// Only a null field is filled, so a later request keeps the text set first. The copy comes from
// strndup and must be released with free.
void copySetting(char*& field, const std::string& value) {
  if (field == nullptr) field = strndup(value.c_str(), value.size());
}

// Makes and records every gain map that the sections, the configuration and
// the capability call for. False when one cannot be made.
bool makeGainmaps(Gainmap& gainmap, ArgumentsStorage* storage,
                  const RequestGainmapGenParam& request, bool xtalkOnly) {
  // CFA crosstalk gain maps, both of the same size.
  if (request.eep.numBytes != 0) {
    // A factor below 1 counts as 1.
    const int32_t factor = storage->gainmap_factor < 1 ? 1 : storage->gainmap_factor;
    const uint32_t width = cfaGainmapSide(storage->orgWidth, factor);
    const uint32_t height = cfaGainmapSide(storage->orgHeight, factor);
    if (!fillSlot(gainmap.xtalk_gainmap, width, height)) {
      REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 329,
                   "failed to alloc gainamp heap!");
      return false;
    }
    record(storage->xtalk_gainmap, gainmap.xtalk_gainmap);
    record(storage->eep, request.eep);
    // A suspect address is logged and dumped, but generation goes on unless the dump itself fails.
    if (reinterpret_cast<uintptr_t>(storage->xtalk_gainmap.addr) <= kLowestAddress) {
      REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 334,
                   "gainmap addr is wrong %p", storage->xtalk_gainmap.addr);
      if (!Dump::dump(DUMP_PARAMETER_EXCEPTION)) return false;
    }

    // Factor 8 needs the second map even without a second section; eep2 is then recorded with size
    // 0. As this test sits inside the branch for the first section, a second section on its own
    // has no effect.
    if (factor == 8 || request.eep2.numBytes != 0) {
      if (!fillSlot(gainmap.xtalk_gainmap2, width, height)) {
        REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 343,
                     "failed to alloc gainamp heap!");
        return false;
      }
      record(storage->xtalk_gainmap2, gainmap.xtalk_gainmap2);
      record(storage->eep2, request.eep2);
      if (reinterpret_cast<uintptr_t>(storage->xtalk_gainmap2.addr) <= kLowestAddress) {
        REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 348,
                     "gainmap2 addr is wrong %p", storage->xtalk_gainmap2.addr);
        if (!Dump::dump(DUMP_PARAMETER_EXCEPTION)) return false;
      }
    }
  }

  if (!xtalkOnly) {
    // Sensor crosstalk and cluster gain maps, selected by port1[200].
    if (request.sensor_eep.numBytes != 0) {
      // The selector decides which maps are made and which word sizes them. 0 makes only the first
      // crosstalk map, sized by the section itself; the other values size that map by port1[210].
      // 2 adds one cluster map of that size, 3 adds a second crosstalk map and two cluster maps of
      // that size, 4 adds a second crosstalk map of that size and a cluster map sized by
      // port1[211], and 5 adds only the cluster map sized by port1[211]. Other values add nothing.
      const int32_t selector = storage->port1[200];
      const uint32_t size = static_cast<uint32_t>(storage->port1[210]);
      const uint32_t clusterSize = static_cast<uint32_t>(storage->port1[211]);
      const uint32_t sensorSize =
          selector != 0 ? size : static_cast<uint32_t>(request.sensor_eep.numBytes);
      if (!fillSensorSlot(gainmap.sxtalk_gainmap, sensorSize)) {
        REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 364,
                     "failed to sensor xtalk init!");
        return false;
      }
      record(storage->sxtalk_gainmap, gainmap.sxtalk_gainmap);
      record(storage->sensor_eep, request.sensor_eep);

      if (selector == 3 || selector == 4) {
        if (!fillSensorSlot(gainmap.sxtalk_gainmap2, size)) {
          REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 371,
                       "failed to sensor xtalk2 init!");
          return false;
        }
        record(storage->sxtalk_gainmap2, gainmap.sxtalk_gainmap2);
      }

      if (selector == 4 || selector == 5) {
        if (!fillSensorSlot(gainmap.scluster_gainmap, clusterSize)) {
          REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 381,
                       "failed to sensor cluster init!");
          return false;
        }
        record(storage->scluster_gainmap, gainmap.scluster_gainmap);
      } else if (selector == 3) {
        if (!fillSensorSlot(gainmap.scluster_gainmap, size)) {
          REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 388,
                       "failed to sensor cluster init!");
          return false;
        }
        record(storage->scluster_gainmap, gainmap.scluster_gainmap);
        if (!fillSensorSlot(gainmap.scluster_gainmap2, size)) {
          REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 394,
                       "failed to sensor cluster2 init!");
          return false;
        }
        record(storage->scluster_gainmap2, gainmap.scluster_gainmap2);
      } else if (selector == 2) {
        if (!fillSensorSlot(gainmap.scluster_gainmap, size)) {
          REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 401,
                       "failed to sensor cluster init!");
          return false;
        }
        record(storage->scluster_gainmap, gainmap.scluster_gainmap);
      }
    }

    // Phase-detection crosstalk gain map and its two side buffers.
    if (request.pd_eep.numBytes != 0) {
      const int32_t* port0 = storage->port0;
      // Both words are factors of the map's width in either layout below, so a zero would give a
      // map without elements; the whole request is refused instead.
      if (port0[129] == 0 || port0[130] == 0) {
        REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 415,
                     "pdxtalk port data is wrong, port0[129]=%d, port0[130]=%d", port0[129],
                     port0[130]);
        return false;
      }
      const uint32_t a = static_cast<uint32_t>(port0[129]);
      const uint32_t b = static_cast<uint32_t>(port0[130]);
      uint32_t width = 0;
      uint32_t height = 0;
      // With a = 8 and b = 6, layout 4 and words 131 to 133 of 2, 4 and 5 give 96 x 20 elements,
      // 3840 bytes. In the other layout the width is 8 x 6 x 2 = 96, and a word 142 of 10 gives
      // the height 20.
      if (port0[200] == 4) {
        width = a * b * static_cast<uint32_t>(port0[131]);
        height = static_cast<uint32_t>(port0[132]) * static_cast<uint32_t>(port0[133]);
      } else {
        width = a * b * 2;
        height = static_cast<uint32_t>(port0[142]) * 2;
      }
      // The chain stops at the first failure. Buffers made before it are already held by the
      // Gainmap, so forgetGainmaps can release them, and the storage is told of them only once all
      // three exist.
      if (!fillSlot(gainmap.pdxtalk_gainmap, width, height) ||
          !fillSideBuffer(gainmap.pd_side_buffer_a, 40) ||
          !fillSideBuffer(gainmap.pd_side_buffer_b, 520)) {
        REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 428,
                     "failed to alloc pd gainamp heap!");
        return false;
      }
      record(storage->pdxtalk_gainmap, gainmap.pdxtalk_gainmap);
      record(storage->pd_eep, request.pd_eep);
      storage->pd_side_buffer_a = gainmap.pd_side_buffer_a;
      storage->pd_side_buffer_b = gainmap.pd_side_buffer_b;
    }

    // GGC gain map; the request goes on without it when it cannot be had.
    if (request.ggc_eep.numBytes != 0 && (storage->mode & BYMODE_GGC) == 0) {
      const int32_t* port1 = storage->port1;
      // Zero port words refuse the whole request, unlike the failed allocation further down, which
      // only costs the GGC map.
      if (port1[12] == 0 || port1[13] == 0) {
        REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 446,
                     "ggc port data is wrong, port1[12]=%d, port1[13]=%d", port1[12], port1[13]);
        return false;
      }
      const uint32_t width = static_cast<uint32_t>(port1[12]);
      // The height is a product of two words: 5 and 4 give 20 rows.
      const uint32_t height = static_cast<uint32_t>(port1[13]) * static_cast<uint32_t>(port1[14]);
      if (fillSlot(gainmap.ggc_gainmap, width, height)) {
        record(storage->ggc_gainmap, gainmap.ggc_gainmap);
        record(storage->ggc_eep, request.ggc_eep);
      } else {
        // fillSlot has left the slot empty, and neither the map nor its section is recorded by
        // this request.
        REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 454,
                     "failed to alloc ggc gainamp heap!");
      }
    }
  }

  return true;
}

// Undoes a generation that failed before the vendor call: the gain maps and
// side buffers are released and the storage forgets them and their sections,
// so a frame processed without gain maps gets none of them.
void forgetGainmaps(Gainmap& gainmap, ArgumentsStorage* storage) {
  gainmap.releaseGainmaps();
  // The list has to cover every descriptor that makeGainmaps records; one left out would go on
  // pointing at a released buffer or at the section of a refused request.
  BufferDesc* descs[] = {&storage->xtalk_gainmap,
                         &storage->xtalk_gainmap2,
                         &storage->sxtalk_gainmap,
                         &storage->sxtalk_gainmap2,
                         &storage->scluster_gainmap,
                         &storage->scluster_gainmap2,
                         &storage->pdxtalk_gainmap,
                         &storage->ggc_gainmap,
                         &storage->eep,
                         &storage->eep2,
                         &storage->sensor_eep,
                         &storage->pd_eep,
                         &storage->ggc_eep};
  for (BufferDesc* desc : descs) *desc = kClearedDesc;
  storage->pd_side_buffer_a = nullptr;
  storage->pd_side_buffer_b = nullptr;
}

}  // namespace

bool RemosaicServer::doGainmapGen(const RequestGainmapGenParam& request) {
  REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_INFO, "doGainmapGen", 266,
               "request remosaic_gainmap_gen()");
  ArgumentsStorage* storage = fetchStorage();
  if (storage == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 268, "%s",
                 kNoStorageText);
    return false;
  }

  // This test comes before the init test, so a repeated request succeeds without new buffers or a
  // second vendor call. doProcessParamSet can also set the flag, after its bypass run on
  // crosstalk-only cameras, and a later request then ends here too.
  if (storage->status[GAINMAP_GEN_DONE]) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_WARN, "doGainmapGen", 270, "already init");
    return true;
  }
  if (!storage->status[INIT_DONE]) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 275,
                 "cannot perform without init");
    return false;
  }

  copySetting(storage->bin_filepath, BIN_FILEPATH[camera_number]);
  copySetting(storage->model_token, MODEL_TOKEN[camera_number]);
  copySetting(storage->bin_filename, BIN_FILENAME[camera_number]);

  // Text that does not start with a number gives 0, and a number beyond int32 gives the nearest
  // limit; neither case is reported.
  int32_t deviceKey = 0;
  std::istringstream keyText(kDeviceKeyText);
  keyText >> deviceKey;
  storage->device_key = deviceKey;

  const int32_t capability = cam_capability[camera_number];
  const bool xtalkOnly = (capability & CAPABILITY_XTC_GAINMAP_ONLY) != 0;

  if (!makeGainmaps(mGainmap, storage, request, xtalkOnly)) {
    // The done flag stays clear and the port buffer is kept, so a later request can try again, and
    // doProcess meanwhile runs its frames with the crosstalk bypass.
    forgetGainmaps(mGainmap, storage);
    return false;
  }

  // The buffers must be recorded in the storage before this call. Were an exception to leave it,
  // the done flag would stay clear, and fillSlot would release the held maps as a later request
  // replaces them.
  mLibCaller.runGainmapGen(capability);
  // Set before the dumps, so a request that returns false because of a dump still counts as
  // generated, and repeating it returns true at the early test.
  storage->status[GAINMAP_GEN_DONE] = true;

  storage = fetchStorage();
  if (storage == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doGainmapGen", 463, "%s",
                 kNoStorageText);
    return false;
  }
  storage->print("doGainmapGen");

  // The split mirrors makeGainmaps: these kinds belong to the CFA crosstalk part that runs for
  // either capability, the others to the part skipped for crosstalk-only cameras. The first dump
  // that fails ends the request.
  static constexpr int kCrosstalkDumps[] = {DUMP_EEP, DUMP_EEP2, DUMP_XTALK_GAINMAP,
                                            DUMP_XTALK_GAINMAP2};
  static constexpr int kOtherDumps[] = {DUMP_SENSOR_EEP, DUMP_SXTALK_GAINMAP,
                                        DUMP_PD_EEP,     DUMP_PDXTALK_GAINMAP,
                                        DUMP_GGC_EEP,    DUMP_GGC_GAINMAP};
  for (int kind : kCrosstalkDumps) {
    if (!Dump::dump(kind)) return false;
  }
  if (!xtalkOnly) {
    for (int kind : kOtherDumps) {
      if (!Dump::dump(kind)) return false;
    }
  }
  return true;
}

}  // namespace remosaic
