// Service access, request sending and the one-shot recovery after a failed
// request.
#include "remosaic_client.h"

#include <cstring>
#include <exception>
#include <new>

#include "arguments_storage.h"
#include "build_config.h"
#include "build_settings.h"
#include "remosaic_log.h"

namespace remosaic {

// Turns the client store into request records and hands them to the RemosaicWrapperService
// singleton by a direct call. Every sender goes through requestService, where -1 is the one answer
// that counts as failure. After such a failure the gain-map, gain and process senders replay the
// set-up from the store and send their record once more, so the store must hold the cycle's values
// before anything is sent. sendDeinit sends the last request and then destroys the service and its
// proxy. The _impl functions at the end wrap the senders and keep exceptions from leaving them.
template <>
REMOSAIC_EXPORT ServiceProxy* Singleton<ServiceProxy>::mInst = nullptr;
template <>
REMOSAIC_EXPORT RemosaicWrapperService* Singleton<RemosaicWrapperService>::mInst = nullptr;

// The service held here is the singleton itself, so it is destroyed through Singleton<Service>
// rather than by deleting the pointer. Clearing the pointer afterwards turns a second call into a
// mere warning.
template <typename Service>
void RemosaicProxy<Service>::cleanup() {
  if (service == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_PROXY, REMOSAIC_LOG_WARN, "cleanup", 73,
                 "service is already nullptr!");
    return;
  }
  Singleton<Service>::destroyInstance();
  service = nullptr;
}

// The member is defined in this source file, so the instantiation for the one service type is
// emitted here for other users of the template to link against.
template class RemosaicProxy<RemosaicWrapperService>;

namespace {

// Only this exact value starts a recovery; any other answer, even another negative one, passes as
// a reply.
constexpr int kRequestFailed = -1;

}  // namespace

// Returns the service's own answer, or -1 when either singleton is unavailable. Callers cannot
// tell a missing service from a refused request, and both lead to the same recovery.
int requestService(const RequestParamHeader& request) {
  ServiceProxy* proxy = Singleton<ServiceProxy>::getInstance();
  if (proxy == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "requestService", 156,
                 "Failde to get service instance\n");
    return kRequestFailed;
  }
  RemosaicWrapperService* service = Singleton<RemosaicWrapperService>::getInstance();
  if (service == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "requestService", 162,
                 "check return error : %d", kRequestFailed);
    return kRequestFailed;
  }
  // Set on every request because cleanupService reaches the service through this pointer: while it
  // is null, cleanup only warns and destroys no service.
  proxy->service = service;
  const int rc = service->receive(request);
  if (rc == kRequestFailed) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "requestService", 168,
                 "request return error : %d", rc);
    return kRequestFailed;
  }
  return rc;
}

// The service goes first, while the proxy that points to it still exists; the proxy follows.
void cleanupService() {
  ServiceProxy* proxy = Singleton<ServiceProxy>::getInstance();
  if (proxy == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "cleanupService", 181,
                 "Failde to get service instance\n");
    return;
  }
  proxy->cleanup();
  Singleton<ServiceProxy>::destroyInstance();
}

// The store's bayer_order must be 0 to 3, because it indexes a four-entry table unchecked here.
// sendInit tests it before calling, and cycleMatchesStore calls only after sendInit has accepted
// the store.
RequestInitParam initRequestOf(const ClientStore& store) {
  RequestInitParam request{};
  request.requestNum = REQUEST_INIT;
  request.imgWidth = static_cast<uint64_t>(static_cast<int64_t>(store.imgWidth));
  request.imgHeight = static_cast<uint64_t>(static_cast<int64_t>(store.imgHeight));
  request.iWidth = static_cast<uint64_t>(static_cast<int64_t>(store.iWidth));
  request.iHeight = static_cast<uint64_t>(static_cast<int64_t>(store.iHeight));
  // The service numbers the orders differently: bayer_order 0 (BGGR) is sent as 2, and 2 (GRBG) as
  // 0.
  request.pix_order = pix_order_of_bayer[store.bayer_order];
  request.pedestal = store.pedestal;
  request.camera_number = store.camera_number;
  request.input_pack_type = store.input_pack_type;
  request.output_pack_type = store.output_pack_type;
  request.pad_modulo = store.pad_modulo;
  return request;
}

// The return value tells whether the store was fit to send, not whether the service agreed: -1
// means nothing was sent, 0 that the request was attempted. The service's answer reaches the
// caller only through requestResult, which may be null; recovery passes null and lets the repeated
// request decide.
int sendInit(int* requestResult) {
  if (requestResult != nullptr) *requestResult = 0;
  const ClientStore& store = client_store;
  // remosaic_deinit sets both sizes to 0, so a recovery attempted after it stops here instead of
  // starting a new cycle.
  if (store.iWidth < 1 || store.iHeight < 1) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_init_impl", 203,
                 "img_w = %d, img_h = %d", store.iWidth, store.iHeight);
    return -1;
  }
  if (store.bayer_order > 3) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_init_impl", 223,
                 "Invalid argument! bayer order : %d\n", static_cast<int>(store.bayer_order));
    return -1;
  }
  if (store.pedestal < 0) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_init_impl", 234,
                 "pedestal = %d", store.pedestal);
    return -1;
  }
  // -1 stands for no camera. The number later indexes the EEPROM size tables, so it must not get
  // past this point.
  if (store.camera_number == -1) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_init_impl", 238,
                 "no camera is set up, remosaic_init must be called first");
    return -1;
  }

  const RequestInitParam request = initRequestOf(store);
  const int rc = requestService(request);
  if (requestResult != nullptr) *requestResult = rc;
  return 0;
}

namespace {

// Describes a stretch of memory by address, with fd -1 for no descriptor. Nothing is copied or
// owned, so the memory must outlive the use of the buffer.
RequestBuffer section(uint8_t* addr, uint64_t numBytes) {
  RequestBuffer buffer{};
  buffer.fd = -1;
  buffer.addr = addr;
  buffer.numBytes = numBytes;
  return buffer;
}

// First-section sizes fixed by the size of the dump; with the built-in
// sensor's other four sections each fills its dump exactly.
struct DumpSizeRule {
  uint64_t dumpSize;
  int32_t cfaSize;
};
// Each pair leaves the same 5394 bytes for the other four sections: 8006 - 2612, 9490 - 4096 and
// 8896 - 3502.
constexpr DumpSizeRule kDumpSizeRules[] = {{8006, 2612}, {9490, 4096}, {8896, 3502}};

}  // namespace

// Changes no shared state, so gainmapGenCall can test a dump with it before touching the stored
// copy. The first size comes from the rule for exactly this dump size, or else from the camera's
// table entry; the other four come from the tables. The camera must be a valid table index, so
// callers exclude -1 first.
SectionCut cutSections(int camera, uint64_t dumpSize) {
  SectionCut cut{};
  cut.cfa = EEPROM_CFA_XTC_SIZE[camera];
  for (const DumpSizeRule& rule : kDumpSizeRules) {
    if (dumpSize == rule.dumpSize) {
      cut.cfa = rule.cfaSize;
      cut.fixedBySize = true;
      break;
    }
  }
  const int64_t sizes[5] = {cut.cfa, EEPROM_CFA_XTC2_SIZE[camera], EEPROM_SENSOR_XTC_SIZE[camera],
                            EEPROM_VRDX_XTC_SIZE[camera], EEPROM_GGC_SIZE[camera]};
  // Tracked apart from the total, since a negative size could hide a section that runs past the
  // end: 9000 and -2000 add up to 7000, which seems to fit a dump of 8006 bytes.
  bool negative = false;
  for (int i = 0; i < 5; ++i) {
    cut.sizes[i] = sizes[i];
    negative = negative || sizes[i] < 0;
    cut.total += sizes[i];
  }
  // The server and the vendor library read each section whole.
  cut.fits = !negative && static_cast<uint64_t>(cut.total) <= dumpSize;
  return cut;
}

// Works from the stored copy alone, so a recovery can call it without the caller's dump. Returns
// -1 if the copy cannot be sent or the request fails twice, and 0 for any other answer.
int sendGainmapGen() {
  ClientStore& store = client_store;
  if (store.eep_copy == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_gainmap_gen_impl", 284,
                 "Invalid argument! eep_buf_addr is nullptr!!\n");
    return -1;
  }
  if (store.camera_number == -1) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_gainmap_gen_impl", 288,
                 "no camera is set up, remosaic_init must be called first");
    return -1;
  }
  const int camera = store.camera_number;
  REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_INFO, "remosaic_gainmap_gen_impl", 344,
               "the gainmap size: %zu\n", static_cast<size_t>(store.eep_size));
  const SectionCut cut = cutSections(camera, store.eep_size);
  REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_INFO, "remosaic_gainmap_gen_impl", 355,
               "the xtc size: %zu\n", static_cast<size_t>(cut.cfa));
  if (!cut.fits) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_gainmap_gen_impl", 362,
                 "eep size %lu does not hold its sections (%lld bytes)",
                 static_cast<unsigned long>(store.eep_size), static_cast<long long>(cut.total));
    return -1;
  }
  // Kept for the rest of the process: later dumps of other sizes are cut with
  // it too.
  if (cut.fixedBySize) EEPROM_CFA_XTC_SIZE[camera] = cut.cfa;

  RequestGainmapGenParam request{};
  request.requestNum = REQUEST_GAINMAP_GEN;
  uint8_t* addr = store.eep_copy;
  RequestBuffer* const sections[5] = {&request.eep, &request.eep2, &request.sensor_eep,
                                      &request.pd_eep, &request.ggc_eep};
  // The sections lie back to back in the order of the array: in a dump of 9490 bytes the first
  // starts at byte 0 and the second at byte 4096.
  for (int i = 0; i < 5; ++i) {
    *sections[i] = section(addr, static_cast<uint64_t>(cut.sizes[i]));
    addr += cut.sizes[i];
  }

  // Set before the request and kept even if it fails, because the service may already hold
  // addresses into the copy. From then on gainmapGenCall does not replace the copy until
  // remosaic_deinit.
  store.eep_sent = true;
  int rc = requestService(request);
  // Only the init is replayed here. sendWithRecovery also calls this function, so using it would
  // recurse.
  if (rc == kRequestFailed) {
    sendInit(nullptr);
    rc = requestService(request);
  }
  return rc == kRequestFailed ? -1 : 0;
}

namespace {

// After a failed request the server's state is rebuilt from the store before
// the same record is sent once more.
int sendWithRecovery(const RequestParamHeader& request) {
  int rc = requestService(request);
  if (rc == kRequestFailed) {
    // The init comes first because the gain maps belong to the cycle it starts. Both results are
    // ignored and the repeated request decides. As sendGainmapGen has a retry of its own, one call
    // can cause six requests: the record, init, gain map, init, gain map, and the record again.
    sendInit(nullptr);
    sendGainmapGen();
    rc = requestService(request);
  }
  return rc;
}

}  // namespace

// Builds the record from the store, not from arguments, so it sends the gains last accepted by
// processParamSetCall. The service's answer is returned as it is, not reduced to 0 or -1.
int sendProcessParamSet() {
  const s_remosaic_wb_gain& gain = client_store.wb_gain;
  RequestProcessParamSetParam request{};
  request.requestNum = REQUEST_PROCESS_PARAM_SET;
  request.wb_grgain = gain.wb_grgain;
  request.wb_rgain = gain.wb_rgain;
  request.wb_bgain = gain.wb_bgain;
  request.wb_gbgain = gain.wb_gbgain;
  return sendWithRecovery(request);
}

// The gains are not checked again: processGainSetCall stores only values above 0, while
// remosaic_deinit resets them to 0.
int sendProcessGainSet() {
  const s_remosaic_ad_gain& gain = client_store.ad_gain;
  RequestProcessGainSetGain request{};
  request.requestNum = REQUEST_PROCESS_GAIN_SET;
  request.total_gain = gain.total_gain;
  request.analog_gain = gain.analog_gain;
  request.digital_gain = gain.digital_gain;
  return sendWithRecovery(request);
}

namespace {

// Asks the service's storage rather than the client store, since that is the geometry the running
// cycle uses. A null storage counts as no match.
bool holdsRepackSize(const ArgumentsStorage* storage) {
  return storage != nullptr && storage->iWidth == static_cast<uint64_t>(kRepackWidth) &&
         storage->iHeight == static_cast<uint64_t>(kRepackHeight);
}

// The two temporary frames of the 3996x3000 path, released on every exit.
struct RepackBuffers {
  RepackBuffers() = default;
  ~RepackBuffers() {
    // Deleting null does nothing, so this also covers the case where only one of the two
    // allocations succeeded.
    delete[] src;
    delete[] dst;
  }
  // A copy would free the same two frames a second time.
  RepackBuffers(const RepackBuffers&) = delete;
  RepackBuffers& operator=(const RepackBuffers&) = delete;

  uint8_t* src = nullptr;
  uint8_t* dst = nullptr;
};

}  // namespace

// A 3996x3000 frame is packed into temporary rows without padding, sent, and spread back into the
// caller's rows; for other sizes the caller's buffers go into the request directly. Returns 0 for
// any answer but -1.
int sendProcess(unsigned char* src, unsigned long src_size, unsigned char* dst,
                unsigned long dst_size) {
  if (src == nullptr || dst == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_process_impl", 556,
                 "Invalid buffer addr, src = %p, dst = %p", static_cast<void*>(src),
                 static_cast<void*>(dst));
    return -1;
  }
  if (src_size == 0 || dst_size == 0) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_process_impl", 560,
                 "Invalid buffer size, src = %lu, dst = %lu", src_size, dst_size);
    return -1;
  }
  const ArgumentsStorage* storage = Singleton<ArgumentsStorage>::getInstance();
  if (storage == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_process_impl", 563,
                 "arguments storage is not available");
    return -1;
  }

  RequestProcessParam request{};
  request.requestNum = REQUEST_PROCESS;
  request.src_fd = -1;
  request.dst_fd = -1;
  RepackBuffers repack;
  // Decided once, before sending, because it fixes which buffers the request names. A recovery can
  // change the storage meanwhile, so the copy back asks again.
  const bool repacking = holdsRepackSize(storage);
  if (repacking) {
    // Checked before allocating, because the two row loops of this function access the caller's
    // buffers themselves.
    if (src_size < kRepackLeastCallerSize || dst_size < kRepackLeastCallerSize) {
      REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_process_impl", 560,
                   "Invalid buffer size, src = %lu, dst = %lu", src_size, dst_size);
      return -1;
    }
    repack.src = new (std::nothrow) uint8_t[kRepackBufferSize];
    repack.dst = new (std::nothrow) uint8_t[kRepackBufferSize];
    if (repack.src == nullptr || repack.dst == nullptr) {
      REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_process_impl", 568,
                   "failed to allocate the repacking buffers (%lu bytes each)",
                   static_cast<unsigned long>(kRepackBufferSize));
      return -1;
    }
    // Leaves out the 8 padding bytes of each 8000-byte row: row 1 is read from byte 8004 and
    // written at byte 7992.
    for (uint64_t row = 0; row < static_cast<uint64_t>(kRepackHeight); ++row) {
      std::memcpy(repack.src + row * kRepackRow, src + kRepackRowOffset + row * kRepackCallerStride,
                  kRepackRow);
    }
    request.src_addr = repack.src;
    request.dst_addr = repack.dst;
    // These are the sizes of the temporary frames, not the caller's larger ones, to match the
    // addresses sent.
    request.src_numBytes = kRepackBufferSize;
    request.dst_numBytes = kRepackBufferSize;
  } else {
    request.src_addr = src;
    request.dst_addr = dst;
    request.src_numBytes = src_size;
    request.dst_numBytes = dst_size;
  }

  // A recovery sends the same addresses again, so the temporary frames must live until this
  // returns.
  const int rc = sendWithRecovery(request);

  // Only a frame that was remosaiced goes back to the caller, and only while
  // the cycle still has the 3996x3000 geometry; the padding samples at both
  // ends of each row stay as they were.
  if (repacking && rc != kRequestFailed && holdsRepackSize(Singleton<ArgumentsStorage>::mInst)) {
    // The reverse of the first loop: row 2 is read from byte 15984 and written at byte 16004.
    for (uint64_t row = 0; row < static_cast<uint64_t>(kRepackHeight); ++row) {
      std::memcpy(dst + kRepackRowOffset + row * kRepackCallerStride, repack.dst + row * kRepackRow,
                  kRepackRow);
    }
  }
  return rc == kRequestFailed ? -1 : 0;
}

// Sent without recovery, which would start the cycle again just to end it. The singletons are
// destroyed whatever the service answers, and only after the request, which needs them.
void sendDeinit() {
  RequestDeinitParam request{};
  request.requestNum = REQUEST_DEINIT;
  requestService(request);
  cleanupService();
}

void logVersion() {
  REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_INFO, "printVersion", 139,
               "version : %s_%s_%s_%s", REMOSAIC_BUILD_DATE, REMOSAIC_BUILD_VARIANT,
               REMOSAIC_REVISION_A, REMOSAIC_REVISION_B);
}

// Call only from inside a catch block: the bare throw raises the current exception again to find
// its type, and without one the program would terminate. The outer catch keeps a failure in
// logging from crossing noexcept, which would terminate too.
void logUnexpectedException(const char* func, int line) noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& exception) {
      REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, func, line,
                   "unexpected exception: %s", exception.what());
    } catch (...) {
      REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, func, line,
                   "unexpected exception of unknown type");
    }
  } catch (...) {
    // Logging itself failed; the caller still answers with its failure value.
  }
}

}  // namespace remosaic

using remosaic::logUnexpectedException;

void printVersion() {
  try {
    remosaic::logVersion();
  } catch (...) {
    logUnexpectedException("printVersion", 140);
  }
}

// Sends what the store already holds. A refusal by the service still gives 0, as its answer is
// dropped here.
int remosaic_init_impl() {
  try {
    return remosaic::sendInit(nullptr);
  } catch (...) {
    logUnexpectedException("remosaic_init_impl", 250);
    return -1;
  }
}

int remosaic_gainmap_gen_impl() {
  try {
    return remosaic::sendGainmapGen();
  } catch (...) {
    logUnexpectedException("remosaic_gainmap_gen_impl", 400);
    return -1;
  }
}

// Passes on the service's raw answer, so success need not be 0; -1 also stands for an exception.
int remosaic_process_param_set_impl() {
  try {
    return remosaic::sendProcessParamSet();
  } catch (...) {
    logUnexpectedException("remosaic_process_param_set_impl", 440);
    return -1;
  }
}

int remosaic_process_gain_set_impl() {
  try {
    return remosaic::sendProcessGainSet();
  } catch (...) {
    logUnexpectedException("remosaic_process_gain_set_impl", 480);
    return -1;
  }
}

int remosaic_process_impl(unsigned char* src, unsigned long src_size, unsigned char* dst,
                          unsigned long dst_size) {
  try {
    return remosaic::sendProcess(src, src_size, dst, dst_size);
  } catch (...) {
    logUnexpectedException("remosaic_process_impl", 640);
    return -1;
  }
}

// Has no result to return, so an exception shows up only in the log.
void remosaic_deinit_impl() {
  try {
    remosaic::sendDeinit();
  } catch (...) {
    logUnexpectedException("remosaic_deinit_impl", 680);
  }
}
