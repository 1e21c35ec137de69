// The two calls into the vendor library and the records built for them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "arguments_storage.h"
#include "build_settings.h"
#include "capability.h"
#include "lib_caller.h"
#include "remosaic_log.h"
#include "vendor_alloc.h"
#include "vendor_records.h"

namespace remosaic {

// The hook is a plain mutable global read each time a BinFilename is built, so a replacement takes
// effect from the next gain-map call. Whatever it returns is later released with std::free, so a
// replacement must return memory that std::free accepts, or null to take the failure path.
void* (*binFilenameAllocator)(size_t size) = std::malloc;

namespace {

const char kDefaultBinFilename[] = "tunable_param.bin";

// Narrows the storage's 64-bit sizes and dimensions to the 32-bit record fields by keeping the
// lower half: 4000 stays 4000, while 0x100000010 becomes 0x10 without any report.
uint32_t low32(uint64_t value) {
  return static_cast<uint32_t>(value);
}

// The tuning-file name handed to the vendor library for one call: a heap copy
// of the storage's name, or of the default name when the storage has none.
// Should the copy fail, the default name itself is handed over.
class BinFilename {
 public:
  // A null name and an empty one are treated alike: both select the default.
  explicit BinFilename(const char* name) {
    const char* source = name != nullptr && name[0] != '\0' ? name : kDefaultBinFilename;
    // The terminator is counted, so the default name of 17 characters asks for 18 bytes and the
    // memcpy below carries the final zero along.
    const size_t length = std::strlen(source) + 1;
    mCopy.reset(static_cast<char*>(binFilenameAllocator(length)));
    if (mCopy != nullptr) std::memcpy(mCopy.get(), source, length);
  }

  // Never returns null, which the %s in runGainmapGen relies on. The pointer belongs to this
  // object and dies with it, unless it is the static default.
  const char* get() const { return mCopy != nullptr ? mCopy.get() : kDefaultBinFilename; }

 private:
  // The default deleter would use delete, which does not match memory from std::malloc. unique_ptr
  // skips the deleter for a null pointer, so a failed allocation needs no special case.
  struct Free {
    void operator()(char* text) const { std::free(text); }
  };
  std::unique_ptr<char, Free> mCopy;
};

// Builds both records for the gain-map call from the storage. Only addresses are copied, never the
// buffers behind them, so the storage's buffers must outlive the call. bin_filename is left null
// here, and runGainmapGen sets it afterwards.
void fillInitRecords(const ArgumentsStorage& s, bool itfV3, Run4pixelInitInput& input,
                     Run4pixelInitInOut& inout) {
  // The caller passes uninitialized locals, so clearing must come first: it gives the reserved
  // bytes their required zeros and the conditional fields below their null or zero default. It
  // also starts the status words at 0, a value that runGainmapGen does not report.
  std::memset(&input, 0, sizeof(input));
  std::memset(&inout, 0, sizeof(inout));

  // Made unsigned before the shifts, which then bring single bits down to 0 or 1. A mode of 0x142
  // has bits 1, 6 and 8 set, giving xtc, pdxtc and ggc 1 and bypass_bit2 0.
  const uint32_t mode = static_cast<uint32_t>(s.mode);
  input.eep_addr = s.eep.addr;
  input.eep2_addr = s.eep2.addr;
  input.eep_size = low32(s.eep.numBytes);
  input.pd_eep_addr = s.pd_eep.addr;
  input.pd_eep_size = low32(s.pd_eep.numBytes);
  input.ggc_eep_addr = s.ggc_eep.addr;
  input.ggc_eep_size = low32(s.ggc_eep.numBytes);
  input.width = low32(s.iWidth);
  input.height = low32(s.iHeight);
  input.xtc = (mode >> 1) & 1;
  input.pdxtc = (mode >> 6) & 1;
  input.ggc = (mode >> 8) & 1;
  input.bypass_bit2 = (mode >> 2) & 1;
  input.Bymode = mode & kBymodeMask;
  input.pix_order = s.pix_order;
  input.pedestal = s.pedestal;
  input.crop_en = s.crop_en;
  input.crop_x = s.crop_x;
  input.crop_y = s.crop_y;
  input.org_width = low32(s.orgWidth);
  input.org_height = low32(s.orgHeight);
  // On the older interface these three fields keep the zeros from the memset.
  if (itfV3) {
    input.input_pack_type = static_cast<uint32_t>(s.input_pack_type);
    input.output_pack_type = static_cast<uint32_t>(s.output_pack_type);
    input.pad_modulo = s.pad_modulo;
  }
  input.device_key = s.device_key;
  // Without a file path ("0" in the build settings) neither the path nor the
  // model token is handed over.
  if (s.bin_filepath != nullptr && std::strcmp(s.bin_filepath, "0") != 0) {
    input.bin_filepath = s.bin_filepath;
    input.model_token = s.model_token;
  }
  input.sensor_eep_addr = s.sensor_eep.addr;
  input.sensor_eep_size = low32(s.sensor_eep.numBytes);

  // fillProcRecords hands over these same storage addresses, so the buffers must stay in place
  // between the two calls if processing is to read the maps left here.
  inout.xtalk_gainmap = s.xtalk_gainmap.addr;
  inout.xtalk_gainmap2 = s.xtalk_gainmap2.addr;
  inout.pdxtalk_gainmap = s.pdxtalk_gainmap.addr;
  inout.pd_side_buffer_a = s.pd_side_buffer_a;
  inout.pd_side_buffer_b = s.pd_side_buffer_b;
  inout.ggc_gainmap = s.ggc_gainmap.addr;
  inout.sxtalk_gainmap = s.sxtalk_gainmap.addr;
  inout.sxtalk_gainmap2 = s.sxtalk_gainmap2.addr;
  inout.scluster_gainmap = s.scluster_gainmap.addr;
  inout.scluster_gainmap2 = s.scluster_gainmap2.addr;
}

// Builds both records for the processing call, again borrowing the storage's buffers rather than
// copying them. It expects runGainmapGen to have run earlier, since the gain maps and
// gainmap_result come from that call by way of the storage.
void fillProcRecords(const ArgumentsStorage& s, bool itfV3, Run4pixelProcParam& param,
                     Run4pixelProcOutput& output) {
  std::memset(&param, 0, sizeof(param));
  std::memset(&output, 0, sizeof(output));

  // Each interface has its own slot for the frame addresses. Only one pair is filled, and the
  // other stays null.
  if (itfV3) {
    param.src_v3 = s.src.addr;
    output.dst_v3 = s.dst.addr;
  } else {
    param.src = s.src.addr;
    output.dst = s.dst.addr;
  }
  param.xtalk_gainmap = s.xtalk_gainmap.addr;
  param.xtalk_gainmap2 = s.xtalk_gainmap2.addr;
  param.pdxtalk_gainmap = s.pdxtalk_gainmap.addr;
  param.pd_side_buffer_a = s.pd_side_buffer_a;
  param.pd_side_buffer_b = s.pd_side_buffer_b;
  param.sensor_eep_size = low32(s.sensor_eep.numBytes);
  param.sxtalk_gainmap = s.sxtalk_gainmap.addr;
  param.sxtalk_gainmap2 = s.sxtalk_gainmap2.addr;
  param.scluster_gainmap = s.scluster_gainmap.addr;
  param.scluster_gainmap2 = s.scluster_gainmap2.addr;
  param.ggc_gainmap = s.ggc_gainmap.addr;
  // These are the result words that runGainmapGen saved from the vendor library, passed back
  // unchanged.
  for (int i = 0; i < 3; ++i) param.gainmap_result[i] = s.gainmap_result[i];
  param.width = low32(s.iWidth);
  param.height = low32(s.iHeight);
  param.wb_grgain = s.wb_grgain;
  param.wb_rgain = s.wb_rgain;
  param.wb_bgain = s.wb_bgain;
  param.wb_gbgain = s.wb_gbgain;
  param.analog_gain = s.analog_gain;
  param.digital_gain = s.digital_gain;
  param.total_gain = s.total_gain;
  param.pedestal = s.pedestal;
  param.pix_order = s.pix_order;
  param.Bymode = static_cast<uint32_t>(s.mode) & kBymodeMask;
  param.crop_en = s.crop_en;
  param.crop_x = s.crop_x;
  param.crop_y = s.crop_y;
  param.org_width = low32(s.orgWidth);
  param.org_height = low32(s.orgHeight);
  if (itfV3) {
    param.input_pack_type = static_cast<uint32_t>(s.input_pack_type);
    param.output_pack_type = static_cast<uint32_t>(s.output_pack_type);
    param.pad_modulo = s.pad_modulo;
  }
}

}  // namespace

// Checks the capability, fills the records, calls the vendor library and stores its result words.
// There is no return value: on an early return the caller sees nothing but, at most, a log line,
// and gainmap_result keeps its previous contents.
void LibCaller::runGainmapGen(int capability) {
  if ((capability & CAPABILITY_XTC_GAINMAP_ONLY) != 0) {
    REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_ERROR, "runGainmapGen", 207,
                 "XTCgainMapGen is nullptr function ");
    return;
  }
  ArgumentsStorage* storage = Singleton<ArgumentsStorage>::getInstance();
  if (storage == nullptr) return;

  const bool itfV3 = (capability & CAPABILITY_ITF_V3) != 0;
  Run4pixelInitInput input;
  Run4pixelInitInOut inout;
  fillInitRecords(*storage, itfV3, input, inout);
  // Must stay a named local: input.bin_filename points into it, and it has to live until the
  // vendor call has returned. The pointer is no longer valid once this function ends.
  const BinFilename filename(storage->bin_filename);
  input.bin_filename = filename.get();

  std::printf("[Debug] init_input.bin_filename : %s\n", input.bin_filename);
  // The device key is a secret of the vendor library: the log does not show it.
  REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_DEBUG, "runGainmapGen", 268, "device key:*");

  // Tested only after the records are built, so the file name and device key lines appear even
  // when the entry is missing.
  if (mInitializeEntry == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_ERROR, "runGainmapGen", 346,
                 "Initialize_run4pixel is nullptr function ");
    return;
  }
  REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_DEBUG, "runGainmapGen", 295,
               "Calling XTCgainMapGen(Bymode(0x%X),xtc(%d),pdxtc(%d),ggc(%d))", input.Bymode,
               static_cast<int>(input.xtc), static_cast<int>(input.pdxtc),
               static_cast<int>(input.ggc));
  if (itfV3) {
    REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_DEBUG, "runGainmapGen", 300,
                 "Itf_v3(input_pack_type(%d:%s), pad_modulo(%d))", storage->input_pack_type,
                 packTypeName(storage->input_pack_type), storage->pad_modulo);
  }

  mInitializeEntry(&input, storage->port_buffer, &inout);

  // The status words are advisory: logged, never acted upon.
  if (inout.xtc_status == 3 || inout.xtc_status == 5) {
    REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_ERROR, "runGainmapGen", 316,
                 "xtc_status(%d), XTC xtalk EEPROM data is invalid.", inout.xtc_status);
  }
  if (inout.pd_xtc_status >= 2 && inout.pd_xtc_status <= 5) {
    REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_ERROR, "runGainmapGen", 330,
                 "pd_xtc_status(%d), VRDX xtalk EEPROM data is invalid.", inout.pd_xtc_status);
  }
  if (inout.ggc_status >= 3 && inout.ggc_status <= 5) {
    REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_ERROR, "runGainmapGen", 340,
                 "ggc_status(%d), GGC xtalk EEPROM data is invalid.", inout.ggc_status);
  }
  // Copied whatever the status words say, so the next runRemosaic passes on the words of this call
  // even after a reported error.
  for (int i = 0; i < 3; ++i) storage->gainmap_result[i] = inout.result[i];
}

// Runs when either the processing capability or interface v3 is present; v3 alone is enough.
// Otherwise it returns without a log line, as it does when there is no storage.
void LibCaller::runRemosaic(int capability) {
  const bool itfV3 = (capability & CAPABILITY_ITF_V3) != 0;
  if ((capability & CAPABILITY_RUN_4PIXELPROC) == 0 && !itfV3) return;
  ArgumentsStorage* storage = Singleton<ArgumentsStorage>::getInstance();
  if (storage == nullptr) return;

  Run4pixelProcParam param;
  Run4pixelProcOutput output;
  fillProcRecords(*storage, itfV3, param, output);

  if (mProcessEntry == nullptr) {
    REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_ERROR, "runRemosaic", 606,
                 "Run4pixelproc is nullptr function ");
    return;
  }
  // The gains are logged in the order r, gr, gb, b, which differs from their order in the record
  // (gr, r, b, gb). Keep the arguments matched to the format text, not to the record.
  REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_DEBUG, "runRemosaic", 567,
               "Calling Run4pixelproc(Bymode:(%d), image W/H:(%d/%d), Order(%d:%s), "
               "Gain(r:%d,gr:%d,gb:%d,b:%d))",
               static_cast<int>(param.Bymode), static_cast<int>(param.width),
               static_cast<int>(param.height), param.pix_order, pixOrderName(param.pix_order),
               param.wb_rgain, param.wb_grgain, param.wb_gbgain, param.wb_bgain);
  if (itfV3) {
    REMOSAIC_LOG(REMOSAIC_MODULE_LIB, REMOSAIC_LOG_DEBUG, "runRemosaic", 589,
                 "Itf_v3(input_pack_type(%d:%s), output_pack_type(%d:%s), pad_modulo(%d))",
                 storage->input_pack_type, packTypeName(storage->input_pack_type),
                 storage->output_pack_type, packTypeName(storage->output_pack_type),
                 storage->pad_modulo);
  }

  // A RemosaicException thrown by the vendor library passes to the caller.
  mProcessEntry(&param, storage->port_buffer, &output);
}

}  // namespace remosaic
