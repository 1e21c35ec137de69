// Inside of the client interface: the store of the last accepted arguments,
// the scope timer, the proxy and service singletons, and the request-sending
// operations behind the exported C functions.
#pragma once

#include <time.h>

#include <cstdint>

#include "export.h"
#include "remosaic.h"
#include "remosaic_server.h"
#include "request_records.h"
#include "singleton.h"

namespace remosaic {

// Last accepted arguments of the C functions, read when requests are built
// and rebuilt. Zero at load, with camera_number 0.
struct ClientStore {
  int32_t imgWidth;
  int32_t imgHeight;
  int32_t iWidth;  // second copy of the width; the one that is checked
  int32_t iHeight;
  // The Bayer order is kept as the caller's raw 32-bit value, unchecked; the
  // pack types are stored only once remosaic_init has accepted them.
  uint32_t bayer_order;
  int32_t pedestal;
  e_remosaic_pack_type input_pack_type;
  e_remosaic_pack_type output_pack_type;
  int32_t pad_modulo;
  int32_t camera_number;  // 0, or -1 while no camera is set up
  uint8_t* eep_copy;      // owned copy of the EEPROM dump
  uint64_t eep_size;      // size of the last dump
  uint64_t eep_capacity;  // bytes allocated for eep_copy
  bool eep_sent;          // sections of the copy have gone to the server
  s_remosaic_wb_gain wb_gain;
  s_remosaic_ad_gain ad_gain;
};

extern ClientStore client_store;

// e_remosaic_bayer_order -> pixel-order code (0 GRBG, 1 RGGB, 2 BGGR, 3 GBRG).
extern const int32_t pix_order_of_bayer[4];

// Log policy of the scope timer: the elapsed seconds at debug level.
struct Logcat {
  void operator()(const char* name, double seconds) const;
};

// Logs how long its scope took, on the monotonic clock.
template <typename Policy>
class LogTime {
 public:
  explicit LogTime(const char* name) : mStart{}, mEnd{}, mName(name) {
    clock_gettime(CLOCK_MONOTONIC, &mStart);
  }
  ~LogTime() {
    clock_gettime(CLOCK_MONOTONIC, &mEnd);
    const double seconds =
        static_cast<double>(static_cast<int64_t>(mEnd.tv_sec - mStart.tv_sec)) +
        static_cast<double>(static_cast<int64_t>(mEnd.tv_nsec - mStart.tv_nsec)) / 1e9;
    // The timer also ends scopes left by an exception: logging must not throw.
    try {
      Policy()(mName, seconds);
    } catch (...) {
    }
  }
  LogTime(const LogTime&) = delete;
  LogTime& operator=(const LogTime&) = delete;
  LogTime(LogTime&&) = delete;
  LogTime& operator=(LogTime&&) = delete;

 private:
  timespec mStart;
  timespec mEnd;
  const char* mName;
};

// Holds the service through which requests reach the server.
template <typename Service>
class RemosaicProxy {
 public:
  // Destroys the service singleton.
  void cleanup();

  Service* service;
};

using ServiceProxy = RemosaicProxy<RemosaicWrapperService>;

// The singleton pointers are part of the library's interface.
template <>
REMOSAIC_EXPORT ServiceProxy* Singleton<ServiceProxy>::mInst;
template <>
REMOSAIC_EXPORT RemosaicWrapperService* Singleton<RemosaicWrapperService>::mInst;

// Hands a record to the server, creating proxy and server first when needed:
// -1 on failure, otherwise what the server answered.
int requestService(const RequestParamHeader& request);
// Destroys the server and the proxy.
void cleanupService();

// The init request for the arguments in `store`; its Bayer order must be one
// of the four (sendInit checks it before it builds the request).
RequestInitParam initRequestOf(const ClientStore& store);

// The request-sending operations. They throw only what the layers below
// throw; the exported functions catch it.
// `requestResult`, when given, receives the init request's result (0 when
// nothing was sent).
int sendInit(int* requestResult);
int sendGainmapGen();
int sendProcessParamSet();
int sendProcessGainSet();
int sendProcess(unsigned char* src, unsigned long src_size, unsigned char* dst,
                unsigned long dst_size);
void sendDeinit();

// How a dump of `dumpSize` bytes is cut into its five sections for `camera`
// (0 to 4). Reads the section sizes and changes nothing.
struct SectionCut {
  int32_t cfa;       // size of the first (CFA crosstalk) section
  bool fixedBySize;  // the dump's size fixed `cfa`
  int64_t sizes[5];  // eep, eep2, sensor_eep, pd_eep, ggc_eep
  int64_t total;     // sum of the five
  bool fits;         // no size is negative and all lie inside the dump
};
SectionCut cutSections(int camera, uint64_t dumpSize);

// Writes the version line.
void logVersion();

// Logs the exception being handled in a catch block; never throws.
void logUnexpectedException(const char* func, int line) noexcept;

// Constants of the 3996x3000 frame, whose rows the host pads to 4000 samples.
constexpr int32_t kRepackWidth = 3996;
constexpr int32_t kRepackHeight = 3000;
constexpr uint64_t kRepackCallerStride = 8000;
constexpr uint64_t kRepackRowOffset = 4;
constexpr uint64_t kRepackRow = 7992;
constexpr uint64_t kRepackBufferSize = 23976000;
constexpr uint64_t kRepackLeastCallerSize = 23999996;

}  // namespace remosaic

// Request-sending operations exported outside the C interface.
REMOSAIC_EXPORT void printVersion();
REMOSAIC_EXPORT int remosaic_init_impl();
REMOSAIC_EXPORT int remosaic_gainmap_gen_impl();
REMOSAIC_EXPORT int remosaic_process_param_set_impl();
REMOSAIC_EXPORT int remosaic_process_gain_set_impl();
REMOSAIC_EXPORT int remosaic_process_impl(unsigned char* src, unsigned long src_size,
                                          unsigned char* dst, unsigned long dst_size);
REMOSAIC_EXPORT void remosaic_deinit_impl();
