/*
 * Drives the request cycle: receive() picks a handler by request number and turns its bool into 1
 * or -1. The handlers share the singleton argument storage and camera_number, which selects the
 * capability word. Deinit, an exception from processing and the destructor all end in cleanup(),
 * which clears the status flags so that a new init runs in full.
 */
#include "remosaic_server.h"

#include <map>
#include <string>

#include "capability.h"
#include "remosaic_exception.h"
#include "remosaic_log.h"
#include "remosaic_property.h"
#include "server_internal.h"

namespace remosaic {

REMOSAIC_EXPORT int32_t cam_capability[kCameraCount] = {};

namespace {

// Build choices of camera 0: the compute backend and the interface mode.
constexpr const char* kCamera0Backend = "cpu";
constexpr int kCamera0Mode = 3;

}  // namespace

RemosaicServer::RemosaicServer() : mGainmap(), mLibCaller(), mLibConfigurator(), camera_number(0) {
  if (getSystemPropertyAs<bool>("ro.debuggable", false)) {
    setSystemPropertyAs<bool>("vendor.remosaic.debuggable", true);
  }

  ArgumentsStorage* storage = fetchStorage();

  const std::map<std::string, int32_t> backendBits = {{"gpu", CAPABILITY_GPU},
                                                      {"hvx", CAPABILITY_HVX},
                                                      {"snpe", CAPABILITY_GPU | CAPABILITY_HVX},
                                                      {"qnn", CAPABILITY_GPU | CAPABILITY_HVX},
                                                      {"cpu", 0}};
  const std::map<int, int32_t> modeBits = {
      {1, CAPABILITY_XTC_GAINMAP_ONLY}, {2, CAPABILITY_RUN_4PIXELPROC}, {3, CAPABILITY_ITF_V3}};
  // A name or mode absent from its table adds no bits. Here "cpu" adds 0 and mode 3 adds
  // CAPABILITY_ITF_V3, so these two steps give camera 0 just that bit.
  const auto backend = backendBits.find(kCamera0Backend);
  cam_capability[0] |= backend != backendBits.end() ? backend->second : 0;
  const auto mode = modeBits.find(kCamera0Mode);
  cam_capability[0] |= mode != modeBits.end() ? mode->second : 0;

  REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_INFO, "RemosaicServer", 82,
               "remosaic capability0 : %d", cam_capability[0]);

  // Checked only here, so the capability word is set even when the storage cannot be allocated.
  if (storage == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "RemosaicServer", 84, "%s",
                 kNoStorageText);
    return;
  }
  // The singleton may have been created earlier and hold old values; on a fresh one this changes
  // nothing.
  storage->init();
}

// cleanup() fetches the storage and would create a new one if it ran after destroyInstance(), so
// the instance is destroyed last.
RemosaicServer::~RemosaicServer() {
  cleanup();
  Singleton<ArgumentsStorage>::destroyInstance();
}

int RemosaicServer::receive(const RequestParamHeader& header) {
  const uint32_t number = header.requestNum;
  REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_INFO, "receive", 118, "REQUEST num : %u E",
               number);

  bool ok = false;
  // The casts below are unchecked: the number alone tells the record type, so the caller must pass
  // an object of the matching type.
  switch (number) {
    case REQUEST_INIT: ok = doInit(static_cast<const RequestInitParam&>(header)); break;
    case REQUEST_GAINMAP_GEN:
      ok = doGainmapGen(static_cast<const RequestGainmapGenParam&>(header));
      break;
    case REQUEST_PROCESS_PARAM_SET:
      ok = doProcessParamSet(static_cast<const RequestProcessParamSetParam&>(header));
      break;
    case REQUEST_PROCESS_GAIN_SET:
      // Succeeds whenever the storage exists.
      ok = doProcessGainSet(static_cast<const RequestProcessGainSetGain&>(header));
      break;
    case REQUEST_PROCESS:
      // The vendor library's processing call may throw; a failed frame ends
      // the cycle so that the client rebuilds it from scratch.
      try {
        ok = doProcess(static_cast<const RequestProcessParam&>(header));
      } catch (RemosaicException& exception) {
        REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "receive", 144,
                     "An Error has eccurred during remosaic process: %s\n", exception.what());
        // doDeinit does not read its request, so a record with only the number filled in is
        // enough. Its result is dropped, and the client gets -1 even when the deinit succeeds.
        RequestDeinitParam deinit{};
        deinit.requestNum = REQUEST_DEINIT;
        doDeinit(deinit);
        ok = false;
      }
      break;
    case REQUEST_DEINIT:
      // Succeeds whenever the storage exists.
      ok = doDeinit(static_cast<const RequestDeinitParam&>(header));
      break;
    default:
      REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "receive", 171,
                   "not support, REQUEST num : %u", number);
      ok = false;
      break;
  }

  REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_INFO, "receive", 176,
               "REQUEST num : %u X, ret : %s", number, ok ? "RET_OK" : "RET_NG");
  return ok ? 1 : -1;
}

bool RemosaicServer::doDeinit(const RequestDeinitParam& /*request*/) {
  REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_INFO, "doDeinit", 838,
               "request remosaic_deinit()");
  // Must come before cleanup(), which closes the library. camera_number is still that of the last
  // configured camera, or 0 if none was.
  mLibCaller.deinitCowork(cam_capability[camera_number]);
  cleanup();
  // The storage cleanup() found; a missing one is not looked for a second time.
  ArgumentsStorage* storage = Singleton<ArgumentsStorage>::mInst;
  if (storage == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doDeinit", 845, "%s", kNoStorageText);
    return false;
  }
  // Printed after the reset, so the report shows the zeroed fields.
  storage->print("doDeinit");
  return true;
}

// The storage is reset first, so its borrowed port_buffer is already null when mGainmap is cleaned
// up. Without a storage the other two steps still run.
void RemosaicServer::cleanup() {
  ArgumentsStorage* storage = fetchStorage();
  if (storage != nullptr) storage->cleanup();
  mLibCaller.cleanup();
  mGainmap.cleanup();
}

void RemosaicServer::dbgPrint(const char* tag) {
  ArgumentsStorage* storage = fetchStorage();
  if (storage == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "dbgPrint", 876, "%s", kNoStorageText);
    return;
  }
  storage->print(tag);
}

}  // namespace remosaic
