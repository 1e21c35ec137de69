// The exported C functions: argument checks, the client store and the scope
// timer around each request.
#include "remosaic.h"

#include <cstring>
#include <new>
#include <string>

#include "arguments_storage.h"
#include "build_settings.h"
#include "remosaic_client.h"
#include "remosaic_log.h"

namespace remosaic {

ClientStore client_store = {};

const int32_t pix_order_of_bayer[4] = {
    2,  // BAYER_BGGR
    3,  // BAYER_GBRG
    0,  // BAYER_GRBG
    1,  // BAYER_RGGB
};

void Logcat::operator()(const char* name, double seconds) const {
  REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_DEBUG, "operator()", 35, "%s : %3.4f\n", name,
               seconds);
}

namespace {

// Values an e_remosaic_* object can hold in C++ (enumerators 0 to 4 make the
// range 0 to 7); anything else is only ever handled as a raw number.
constexpr uint32_t kEnumValueRange = 8;

uint32_t rawEnum(const void* field) {
  uint32_t raw;
  std::memcpy(&raw, field, sizeof(raw));
  return raw;
}

// Name of a Bayer order for the log: the map's index operator, which adds an
// empty name for an order it does not know.
const char* bayerOrderName(uint32_t raw) {
  if (raw >= kEnumValueRange) return "";
  e_remosaic_bayer_order order;
  std::memcpy(&order, &raw, sizeof(order));
  return e_remosaic_bayer_order_map[order].c_str();
}

bool isPadModulo(int32_t value) {
  return value == 16 || value == 64 || value == 80;
}

// Whether the server holds an initialised cycle.
bool cycleRunning() {
  const ArgumentsStorage* storage = Singleton<ArgumentsStorage>::mInst;
  return storage != nullptr && storage->status[INIT_DONE];
}

// Whether the cycle runs with the geometry and format of the store: a second
// init request of a cycle is answered without taking the new values over.
// Asked only after sendInit has accepted the store.
bool cycleMatchesStore(const ClientStore& store) {
  const ArgumentsStorage* storage = Singleton<ArgumentsStorage>::mInst;
  if (!cycleRunning()) return false;
  const RequestInitParam request = initRequestOf(store);
  return storage->imgWidth == request.imgWidth && storage->imgHeight == request.imgHeight &&
         storage->iWidth == request.iWidth && storage->iHeight == request.iHeight &&
         storage->pix_order == request.pix_order && storage->pedestal == request.pedestal &&
         storage->input_pack_type == static_cast<int32_t>(request.input_pack_type) &&
         storage->output_pack_type == static_cast<int32_t>(request.output_pack_type) &&
         storage->pad_modulo == request.pad_modulo;
}

int storeAndSendInit(const s_remosaic_init_param* param) {
  if (param == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_init", 758,
                 "Invalid argument! parameter addr is nullptr!!\n");
    return -1;
  }
  // The record is checked before anything is stored: a refused call leaves
  // the store as it was, so a later recovery rebuilds only the cycle that was
  // last accepted.
  const uint32_t inputPack = rawEnum(&param->input_pack_type);
  if (inputPack >= PACK_MAX) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_init", 782,
                 "Input type is invalid!! (input type:%d)\n", static_cast<int>(inputPack));
    return -1;
  }
  const uint32_t outputPack = rawEnum(&param->output_pack_type);
  if (outputPack >= PACK_MAX) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_init", 787,
                 "Output type is invalid!! (output type:%d)\n", static_cast<int>(outputPack));
    return -1;
  }
  if (!isPadModulo(param->pad_modulo)) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_init", 792,
                 "Pad modulo is invalid!! (pad module:%d)\n", param->pad_modulo);
    return -1;
  }

  ClientStore& store = client_store;
  store.imgWidth = param->width;
  store.iWidth = param->width;
  store.imgHeight = param->height;
  store.iHeight = param->height;
  store.bayer_order = rawEnum(&param->bayer_order);
  store.pedestal = param->pedestal;
  store.input_pack_type = static_cast<e_remosaic_pack_type>(inputPack);
  store.output_pack_type = static_cast<e_remosaic_pack_type>(outputPack);
  store.pad_modulo = param->pad_modulo;
  store.camera_number = 0;

  logVersion();
  REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_INFO, "remosaic_init", 802,
               "img(%dx%d), out(%dx%d), bayer_order : %d (%s), pedestal : %d, pad_modulo : %d",
               store.imgWidth, store.imgHeight, store.iWidth, store.iHeight,
               static_cast<int>(store.bayer_order), bayerOrderName(store.bayer_order),
               store.pedestal, store.pad_modulo);

  LogTime<Logcat> timer("remosaic_init");
  int requestResult = 0;
  if (sendInit(&requestResult) != 0) return -1;
  // The server refused the init (unsupported size, no vendor library).
  if (requestResult == -1) return -1;
  if (!cycleMatchesStore(store)) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_init", 812,
                 "the cycle keeps the geometry and format of an earlier remosaic_init, "
                 "remosaic_deinit must be called first");
    return -1;
  }
  return 0;
}

void restoreGeometry(ClientStore& store, const ClientStore& saved) {
  store.imgWidth = saved.imgWidth;
  store.imgHeight = saved.imgHeight;
  store.iWidth = saved.iWidth;
  store.iHeight = saved.iHeight;
  store.bayer_order = saved.bayer_order;
  store.pedestal = saved.pedestal;
  store.input_pack_type = saved.input_pack_type;
  store.output_pack_type = saved.output_pack_type;
  store.pad_modulo = saved.pad_modulo;
}

// What a call refused after its own checks leaves in the store is what a
// later recovery sends. While a cycle runs, the store keeps that cycle's
// geometry and format: a cycle rebuilt with the refused values would not fit
// the buffers the host goes on using.
int initCall(const s_remosaic_init_param* param) {
  const ClientStore saved = client_store;
  const int result = storeAndSendInit(param);
  if (result != 0 && cycleRunning()) restoreGeometry(client_store, saved);
  return result;
}

// Whether the cycle's gain maps have been generated from the copy: the server
// then reads the copy's sections at every frame and answers any further
// gain-map request without looking at them.
bool gainMapsGenerated() {
  const ArgumentsStorage* storage = Singleton<ArgumentsStorage>::mInst;
  return storage != nullptr && storage->status[GAINMAP_GEN_DONE];
}

bool holdsDump(const ClientStore& store, const unsigned char* dump, unsigned long size) {
  return store.eep_copy != nullptr && store.eep_size == size &&
         std::memcmp(store.eep_copy, dump, size) == 0;
}

int gainmapGenCall(const unsigned char* eep_buf_addr, unsigned long size) {
  if (eep_buf_addr == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_gainmap_gen", 1130,
                 "Invalid argument! eep_buf_addr is nullptr!!\n");
    return -1;
  }
  ClientStore& store = client_store;
  // Every refusal is decided before the copy, its size or the section sizes
  // change.
  if (gainMapsGenerated() && !holdsDump(store, eep_buf_addr, size)) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_gainmap_gen", 1135,
                 "eep dump of %lu bytes differs from the one of %lu bytes this cycle's gain maps "
                 "were generated from, remosaic_deinit must be called first",
                 size, static_cast<unsigned long>(store.eep_size));
    return -1;
  }
  // Once sections of the copy have been sent, the server (and through it the
  // vendor library) points into it: it is never replaced within the cycle.
  if (store.eep_copy != nullptr && size > store.eep_capacity && store.eep_sent) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_gainmap_gen", 1134,
                 "eep size %lu is larger than the copy of this cycle (%lu bytes), "
                 "remosaic_deinit must be called first",
                 size, static_cast<unsigned long>(store.eep_capacity));
    return -1;
  }
  // Without a camera the sections are cut, and the dump checked, when a
  // recovery sends it.
  if (store.camera_number != -1) {
    const SectionCut cut = cutSections(store.camera_number, size);
    if (!cut.fits) {
      REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_gainmap_gen", 1136,
                   "eep size %lu does not hold its sections (%lld bytes)", size,
                   static_cast<long long>(cut.total));
      return -1;
    }
  }

  // An unsent copy that is too small gives way only once its successor exists.
  if (store.eep_copy != nullptr && size > store.eep_capacity) {
    uint8_t* const larger = new (std::nothrow) uint8_t[size];
    if (larger == nullptr) {
      REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_gainmap_gen", 1137,
                   "failed to allocate a copy of %lu bytes, the copy of %lu bytes is kept", size,
                   static_cast<unsigned long>(store.eep_size));
      return -1;
    }
    delete[] store.eep_copy;
    store.eep_copy = larger;
    store.eep_capacity = size;
  }
  if (store.eep_copy == nullptr) {
    store.eep_copy = new (std::nothrow) uint8_t[size];
    store.eep_capacity = store.eep_copy != nullptr ? size : 0;
  }
  if (store.eep_copy != nullptr) {
    std::memcpy(store.eep_copy, eep_buf_addr, size);
    store.eep_size = size;
  }
  REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_INFO, "remosaic_gainmap_gen", 1140,
               "eep buffer addr : %p, size : %lu", static_cast<void*>(store.eep_copy),
               static_cast<unsigned long>(store.eep_size));

  LogTime<Logcat> timer("remosaic_gainmap_gen");
  return sendGainmapGen();
}

int processParamSetCall(const s_remosaic_wb_gain* param) {
  if (param == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_process_param_set", 876,
                 "Invalid argument! parameter addr is nullptr!!\n");
    return -1;
  }
  const s_remosaic_wb_gain gain = *param;
  if (gain.wb_rgain < 1 || gain.wb_grgain < 1 || gain.wb_gbgain < 1 || gain.wb_bgain < 1) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_process_param_set", 885,
                 "Invalid argument! wb value must be positive!! WB gain GRBG : %d, %d, %d, %d\n",
                 gain.wb_grgain, gain.wb_rgain, gain.wb_bgain, gain.wb_gbgain);
    return -1;
  }
  client_store.wb_gain = gain;
  REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_INFO, "remosaic_process_param_set", 916,
               "WB gain GRBG : %d, %d, %d, %d", gain.wb_grgain, gain.wb_rgain, gain.wb_bgain,
               gain.wb_gbgain);

  LogTime<Logcat> timer("remosaic_process_param_set");
  // The server fills in gains that did not arrive: a failed request is not
  // the caller's failure.
  sendProcessParamSet();
  return 0;
}

// A gain must be greater than 0; NaN is not.
bool isPositive(float gain) {
  return gain > 0.0f;
}

int processGainSetCall(const s_remosaic_ad_gain* param) {
  if (param == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_process_gain_set", 950,
                 "Invalid argument! AD gain addr is nullptr!!\n");
    return -1;
  }
  const s_remosaic_ad_gain gain = *param;
  if (!isPositive(gain.total_gain)) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_process_gain_set", 955,
                 "Invalid argument! gain value must be positive!! total : %f\n",
                 static_cast<double>(gain.total_gain));
    return -1;
  }
  if (!isPositive(gain.analog_gain)) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_process_gain_set", 960,
                 "Invalid argument! gain value must be positive!! aGain : %f\n",
                 static_cast<double>(gain.analog_gain));
    return -1;
  }
  if (!isPositive(gain.digital_gain)) {
    REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_ERROR, "remosaic_process_gain_set", 965,
                 "Invalid argument! gain value must be positive!! dGain : %f\n",
                 static_cast<double>(gain.digital_gain));
    return -1;
  }
  client_store.ad_gain = gain;
  REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_INFO, "remosaic_process_gain_set", 974,
               "total, analog, digital gain : %f, %f, %f", static_cast<double>(gain.total_gain),
               static_cast<double>(gain.analog_gain), static_cast<double>(gain.digital_gain));

  LogTime<Logcat> timer("remosaic_process_gain_set");
  sendProcessGainSet();
  return 0;
}

int processCall(unsigned char* src, unsigned long src_size, unsigned char* dst,
                unsigned long dst_size) {
  REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_INFO, "remosaic_process", 1002,
               "src : %p, size : %lu", static_cast<void*>(src), src_size);
  REMOSAIC_LOG(REMOSAIC_MODULE_CLIENT, REMOSAIC_LOG_INFO, "remosaic_process", 1003,
               "dst : %p, size : %lu", static_cast<void*>(dst), dst_size);
  LogTime<Logcat> timer("remosaic_process");
  return sendProcess(src, src_size, dst, dst_size);
}

void deinitCall() {
  ClientStore& store = client_store;
  store.iWidth = 0;
  store.iHeight = 0;
  store.pedestal = 0;
  store.input_pack_type = UNPACK;
  store.output_pack_type = UNPACK;
  store.pad_modulo = 0;
  store.camera_number = -1;
  delete[] store.eep_copy;
  store.eep_copy = nullptr;
  store.eep_size = 0;
  store.eep_capacity = 0;
  store.eep_sent = false;
  store.wb_gain = s_remosaic_wb_gain{};
  store.ad_gain = s_remosaic_ad_gain{};

  LogTime<Logcat> timer("remosaic_deinit");
  sendDeinit();
}

}  // namespace

}  // namespace remosaic

using remosaic::logUnexpectedException;

extern "C" {

int remosaic_init(const s_remosaic_init_param* param) {
  try {
    return remosaic::initCall(param);
  } catch (...) {
    logUnexpectedException("remosaic_init", 850);
    return -1;
  }
}

int remosaic_gainmap_gen(const unsigned char* eep_buf_addr, unsigned long size) {
  try {
    return remosaic::gainmapGenCall(eep_buf_addr, size);
  } catch (...) {
    logUnexpectedException("remosaic_gainmap_gen", 1160);
    return -1;
  }
}

int remosaic_process_param_set(const s_remosaic_wb_gain* param) {
  try {
    return remosaic::processParamSetCall(param);
  } catch (...) {
    logUnexpectedException("remosaic_process_param_set", 930);
    return -1;
  }
}

int remosaic_process_gain_set(const s_remosaic_ad_gain* param) {
  try {
    return remosaic::processGainSetCall(param);
  } catch (...) {
    logUnexpectedException("remosaic_process_gain_set", 990);
    return -1;
  }
}

int remosaic_process(unsigned char* src, unsigned long src_size, unsigned char* dst,
                     unsigned long dst_size) {
  try {
    return remosaic::processCall(src, src_size, dst, dst_size);
  } catch (...) {
    logUnexpectedException("remosaic_process", 1020);
    return -1;
  }
}

void remosaic_deinit(void) {
  try {
    remosaic::deinitCall();
  } catch (...) {
    logUnexpectedException("remosaic_deinit", 1060);
  }
}

void remosaic_debug(void) {}

}  // extern "C"
