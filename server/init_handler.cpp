/*
 * Opens a request cycle. doInit copies the request into the shared argument storage, setupLibrary
 * then configures the camera and opens the library named there, and the port arrays are last
 * flattened into one buffer. Later stages read what earlier ones left in the storage, so their
 * order is fixed. INIT_DONE is set only at the end, which lets a failed init be sent again.
 */
#include <cstring>

#include "build_settings.h"
#include "capability.h"
#include "remosaic_log.h"
#include "remosaic_server.h"
#include "server_internal.h"
#include "server_memory.h"
#include "vendor_records.h"

namespace remosaic {

// Each array is 256 words of 4 bytes, so the copies in doInit fill 4 x 1024 = 4096 bytes; a
// smaller buffer fails the build.
static_assert(4 * sizeof(ArgumentsStorage::port0) <= kVendorPortBufferSize,
              "the port buffer holds the four parameter arrays");

// camera_number changes only once configure() has succeeded, so a refused number never becomes an
// index into cam_capability.
bool RemosaicServer::setupLibrary(int camera) {
  mLibConfigurator.bind(camera);
  if (!mLibConfigurator.configure()) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "setupLibrary", 183,
                 "config lib error!");
    return false;
  }
  // A configuration function exists only for cameras 0 to 4.
  camera_number = camera;

  ArgumentsStorage* storage = fetchStorage();
  if (storage == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "setupLibrary", 187, "%s",
                 kNoStorageText);
    return false;
  }
  if (!mLibCaller.init(storage->libname, cam_capability[camera_number])) {
    const char* error = mLibCaller.error();
    // A null error text becomes an empty one, since %s must not be given null.
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "setupLibrary", 190, "init error : %s",
                 error != nullptr ? error : "");
    return false;
  }
  return true;
}

bool RemosaicServer::doInit(const RequestInitParam& request) {
  REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_INFO, "doInit", 199, "request remosaic_init()");
  ArgumentsStorage* storage = fetchStorage();
  if (storage == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doInit", 202, "%s", kNoStorageText);
    return false;
  }

  // A repeated init succeeds without looking at the request: new sizes or another camera take
  // effect only after cleanup() has cleared the flags.
  if (storage->status[INIT_DONE]) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_WARN, "doInit", 256, "duplicated calling");
    storage->print("doInit");
    return true;
  }

  // The sensor configuration reads these for its crop decision, so they go in
  // before the library is set up.
  const int32_t camera = request.camera_number;
  storage->camera_number = camera;
  if (camera >= 0 && camera < kCameraCount) {
    storage->orgWidth = static_cast<uint64_t>(static_cast<int64_t>(WIDTH_SIZE[camera]));
    storage->orgHeight = static_cast<uint64_t>(static_cast<int64_t>(HEIGHT_SIZE[camera]));
  } else {
    // No sensor behind such a number; the setup below refuses it.
    storage->orgWidth = 0;
    storage->orgHeight = 0;
  }
  storage->imgWidth = request.imgWidth;
  storage->imgHeight = request.imgHeight;
  storage->iWidth = request.iWidth;
  storage->iHeight = request.iHeight;
  storage->pedestal = request.pedestal;
  storage->pix_order = request.pix_order;
  storage->input_pack_type = request.input_pack_type;
  storage->output_pack_type = request.output_pack_type;
  storage->pad_modulo = request.pad_modulo;

  if (!setupLibrary(camera)) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doInit", 232,
                 "failed to open library!");
    storage->print("doInit");
    return false;
  }

  if ((cam_capability[camera_number] & CAPABILITY_XTC_GAINMAP_ONLY) == 0) {
    // The four parameter arrays as the vendor library reads them, 1024 bytes
    // each, followed by zeros.
    uint8_t* buffer = allocateBytes(kVendorPortBufferSize);
    if (buffer == nullptr) {
      REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_ERROR, "doInit", 241,
                   "failed to alloc port buffer!");
      // Leave nothing open behind a failed init.
      mLibCaller.cleanup();
      storage->print("doInit");
      return false;
    }
    std::memset(buffer, 0, kVendorPortBufferSize);
    // The offsets use the size of port0, as the four arrays are equally long: 0, 1024, 2048 and
    // 3072.
    std::memcpy(buffer + 0 * sizeof(storage->port0), storage->port0, sizeof(storage->port0));
    std::memcpy(buffer + 1 * sizeof(storage->port0), storage->port1, sizeof(storage->port1));
    std::memcpy(buffer + 2 * sizeof(storage->port0), storage->port2, sizeof(storage->port2));
    std::memcpy(buffer + 3 * sizeof(storage->port0), storage->port3, sizeof(storage->port3));
    // The old buffer goes only now that its replacement exists; releaseBytes ignores a null one.
    // The storage merely borrows the pointer: its reset zeroes the field without freeing the
    // bytes.
    releaseBytes(mGainmap.port_buffer);
    mGainmap.port_buffer = buffer;
    storage->port_buffer = buffer;
  }

  storage->status[INIT_DONE] = true;
  storage->print("doInit");
  return true;
}

}  // namespace remosaic
