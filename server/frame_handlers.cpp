#include <cstdint>
#include <exception>
#include <random>

#include "build_settings.h"
#include "capability.h"
#include "dump.h"
#include "frame_layout.h"
#include "remosaic_enums.h"
#include "remosaic_log.h"
#include "remosaic_server.h"
#include "server_internal.h"

namespace remosaic {

namespace {

// Next frame id: one output of an MT19937 engine seeded once per process from
// the entropy device, taken as int32, so every int32 value is equally likely.
// (The engine's output is used as it is: libstdc++'s uniform distribution over
// the whole int32 range would add INT32_MIN to it.) False when the entropy
// device cannot be used.
bool drawFrameId(int32_t* id) {
  try {
    static std::random_device device("/dev/urandom");
    static std::mt19937 engine(device());
    *id = static_cast<int32_t>(engine());
    return true;
  } catch (const std::exception& error) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doProcessParamSet", 582,
                 "failed to draw frame_id: %s", error.what());
    return false;
  }
}

// Puts the bypass mask back as it was when the guard was armed, on every way
// out of the frame, an exception of the vendor library included.
class ModeRestore {
 public:
  explicit ModeRestore(ArgumentsStorage* storage) : mStorage(storage), mArmed(false), mSaved(0) {}
  ~ModeRestore() {
    if (mArmed) mStorage->mode = mSaved;
  }
  ModeRestore(const ModeRestore&) = delete;
  ModeRestore& operator=(const ModeRestore&) = delete;

  void arm() {
    mSaved = mStorage->mode;
    mArmed = true;
  }

 private:
  ArgumentsStorage* mStorage;
  bool mArmed;
  int32_t mSaved;
};

bool isLowAddress(const void* address) {
  return reinterpret_cast<uintptr_t>(address) <= 0x10000;
}

// Whether the frame buffers of `request` hold the input and the output frame
// as the vendor library lays them out. Without the v3 record the library is
// told no pack types: it reads and writes unpacked frames.
bool frameBuffersFit(const ArgumentsStorage& storage, int32_t capability,
                     const RequestProcessParam& request) {
  const bool itfV3 = (capability & CAPABILITY_ITF_V3) != 0;
  const int32_t inputPack = itfV3 ? storage.input_pack_type : UNPACK;
  const int32_t outputPack = itfV3 ? storage.output_pack_type : UNPACK;
  const int32_t padModulo = itfV3 ? storage.pad_modulo : 0;
  FrameLayout input{};
  FrameLayout output{};
  if (!frameLayout(storage.iWidth, storage.iHeight, inputPack, padModulo, &input) ||
      !frameLayout(storage.iWidth, storage.iHeight, outputPack, padModulo, &output)) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doProcess", 716,
                 "frame %lux%lu cannot be laid out (pack types %d, %d, pad modulo %d)",
                 storage.iWidth, storage.iHeight, inputPack, outputPack, padModulo);
    return false;
  }
  if (request.src_numBytes < input.leastBytes || request.dst_numBytes < output.leastBytes) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doProcess", 719,
                 "buffer smaller than the frame, src size : %lu (least %lu), dst size : %lu "
                 "(least %lu)",
                 request.src_numBytes, input.leastBytes, request.dst_numBytes, output.leastBytes);
    return false;
  }
  return true;
}

}  // namespace

bool RemosaicServer::doProcessParamSet(const RequestProcessParamSetParam& request) {
  REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_INFO, "doProcessParamSet", 577,
               "request remosaic_process_param_set()");
  ArgumentsStorage* storage = fetchStorage();
  if (storage == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doProcessParamSet", 579, "%s",
                 kNoStorageText);
    return false;
  }

  // A new id at every request, refused ones included.
  int32_t frameId = 0;
  if (!drawFrameId(&frameId)) return false;
  storage->frame_id = frameId;

  const int32_t capability = cam_capability[camera_number];
  if ((capability & CAPABILITY_XTC_GAINMAP_ONLY) != 0) {
    if (!storage->status[INIT_DONE] && !storage->status[GAINMAP_GEN_DONE]) {
      REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doProcessParamSet", 597,
                   "invalid usecase... bypass gainmap gen...");
      storage->mode |= BYMODE_XTC;
      mLibCaller.runGainmapGen(capability);
      storage->status[GAINMAP_GEN_DONE] = true;
    }
  } else {
    if (!storage->status[INIT_DONE]) {
      REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doProcessParamSet", 585,
                   "cannot perform without init");
      return false;
    }
    if (!storage->status[GAINMAP_GEN_DONE]) {
      REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doProcessParamSet", 590,
                   "cannot perform without gainmap");
      return false;
    }
  }

  storage->wb_grgain = request.wb_grgain;
  storage->wb_rgain = request.wb_rgain;
  storage->wb_bgain = request.wb_bgain;
  storage->wb_gbgain = request.wb_gbgain;
  storage->status[PROCESS_PARAM_SET_DONE] = true;
  storage->print("doProcessParamSet");
  return true;
}

bool RemosaicServer::doProcessGainSet(const RequestProcessGainSetGain& request) {
  REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_INFO, "doProcessGainSet", 649,
               "request remosaic_process_gain_set()");
  ArgumentsStorage* storage = fetchStorage();
  if (storage == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doProcessGainSet", 651, "%s",
                 kNoStorageText);
    return false;
  }
  storage->total_gain = request.total_gain;
  storage->analog_gain = request.analog_gain;
  storage->digital_gain = request.digital_gain;
  storage->status[PROCESS_GAIN_SET_DONE] = true;
  storage->print("doProcessGainSet");
  return true;
}

bool RemosaicServer::doProcess(const RequestProcessParam& request) {
  REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_INFO, "doProcess", 666,
               "request remosaic_process()");
  ArgumentsStorage* storage = fetchStorage();
  if (storage == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doProcess", 668, "%s",
                 kNoStorageText);
    return false;
  }

  if (!storage->status[INIT_DONE]) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doProcess", 671,
                 "remosaic process is not ready to run(init is not called)");
    return false;
  }

  ModeRestore modeRestore(storage);
  if (!storage->status[GAINMAP_GEN_DONE]) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_WARN, "doProcess", 675,
                 "gainmap is not called, gainmap bypass sequence start");
    // Without gain maps the vendor library skips the crosstalk correction for
    // this one frame.
    modeRestore.arm();
    storage->mode |= BYMODE_XTC;
  }

  if (!storage->status[PROCESS_PARAM_SET_DONE]) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doProcess", 680,
                 "invalid flow... set wbgain 1024 forcely, set lensPos 0 forcely");
    storage->wb_grgain = 1024;
    storage->wb_rgain = 1024;
    storage->wb_bgain = 1024;
    storage->wb_gbgain = 1024;
  }
  if (ENABLE_AD_GAIN[camera_number] == 1 && !storage->status[PROCESS_GAIN_SET_DONE]) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doProcess", 696,
                 "invalid flow... set total analog digital gain 1 forcely");
    storage->total_gain = 1.0f;
    storage->analog_gain = 1.0f;
    storage->digital_gain = 1.0f;
  }

  storage->src = {request.src_fd, request.src_addr, request.src_numBytes};
  storage->dst = {request.dst_fd, request.dst_addr, request.dst_numBytes};

  if (!storage->updateProperty()) return false;

  if (isLowAddress(request.src_addr) || isLowAddress(request.dst_addr)) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doProcess", 712,
                 "src addr : %p, dst addr : %p", request.src_addr, request.dst_addr);
    Dump::dump(DUMP_PARAMETER_EXCEPTION);
    return false;
  }

  // The vendor library reads and writes whole frames through these buffers.
  if (!frameBuffersFit(*storage, cam_capability[camera_number], request)) return false;

  if (!Dump::dump(DUMP_INPUT)) return false;

  mLibCaller.runRemosaic(cam_capability[camera_number]);
  storage->status[PROCESS_DONE] = true;
  storage->print("doProcess");

  if (!Dump::dump(DUMP_PARAMETER)) return false;
  if (!Dump::dump(DUMP_OUTPUT)) return false;

  storage->status[PROCESS_PARAM_SET_DONE] = false;
  storage->status[PROCESS_GAIN_SET_DONE] = false;
  storage->status[PROCESS_DONE] = false;
  return true;
}

}  // namespace remosaic
