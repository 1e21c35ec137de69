// The request server: carries one init-to-deinit cycle.
#pragma once

#include <cstdint>

#include "build_settings.h"
#include "export.h"
#include "gainmap.h"
#include "lib_caller.h"
#include "lib_configurator.h"
#include "request_records.h"

namespace remosaic {

// Capability word of each camera_number (only camera 0 is set in this build).
extern REMOSAIC_EXPORT int32_t cam_capability[kCameraCount];

class RemosaicServer {
 public:
  // Runs on memory its creator has zero-filled.
  RemosaicServer();
  ~RemosaicServer();
  RemosaicServer(const RemosaicServer&) = delete;
  RemosaicServer& operator=(const RemosaicServer&) = delete;

  // Dispatches a request by its number: 1 when its handler succeeded, else -1.
  int receive(const RequestParamHeader& header);

  bool doInit(const RequestInitParam& request);
  bool setupLibrary(int camera_number);
  bool doGainmapGen(const RequestGainmapGenParam& request);
  bool doProcessParamSet(const RequestProcessParamSetParam& request);
  bool doProcessGainSet(const RequestProcessGainSetGain& request);
  bool doProcess(const RequestProcessParam& request);
  bool doDeinit(const RequestDeinitParam& request);

  // Resets the storage, closes the library and releases the buffers.
  REMOSAIC_EXPORT void cleanup();
  // Logs the status report with `tag` as the caller.
  REMOSAIC_EXPORT void dbgPrint(const char* tag);

  Gainmap mGainmap;
  LibCaller mLibCaller;
  LibConfigurator mLibConfigurator;
  int32_t camera_number;
};

// The class of the service singleton.
class RemosaicWrapperService : public RemosaicServer {};

}  // namespace remosaic
