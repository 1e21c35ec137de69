// Text status report of the argument storage.
#include <cstdint>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>

#include "arguments_storage.h"
#include "build_settings.h"
#include "remosaic_log.h"
#include "remosaic_property.h"

namespace remosaic {

namespace {

// Renders the stored arguments and status flags as labelled text, line by line. toString()
// collects the whole report in a growing stream and copies it to the caller's buffer only at the
// end, so the length limit applies in one place. print() runs it on a static buffer and logs the
// result, but only while a debug property is on. The name functions turn numeric codes into words
// and answer an empty string for a code they do not know.
constexpr size_t kReportSize = 4096;

// Last report built by print(); overwritten by every call.
char reportBuffer[kReportSize];

// The stream keeps its number base, so std::dec has to follow the address; without it numBytes and
// every later integer would come out in hexadecimal.
void writeBuffer(std::ostream& out, const char* label, const BufferDesc& desc) {
  out << label << desc.fd << ", addr : 0x" << std::hex << reinterpret_cast<uintptr_t>(desc.addr)
      << std::dec << ", numBytes : " << desc.numBytes << '\n';
}

// Zero words are left out, so a port of zeros adds no line. A 7 at index 2 under the label port0<
// reads port0<2> : 7.
void writePorts(std::ostream& out, const char* label, const int32_t (&words)[kPortWords]) {
  for (unsigned index = 0; index < static_cast<unsigned>(kPortWords); ++index) {
    if (words[index] != 0) out << label << index << "> : " << words[index] << '\n';
  }
}

}  // namespace

const char* pixOrderName(int32_t code) {
  static const char* const kNames[] = {"GRBG", "RGGB", "BGGR", "GBRG"};
  // The limit comes from the table's own size: 3 gives GBRG, while 4 and -1 give the empty string.
  if (code < 0 || code >= static_cast<int32_t>(sizeof(kNames) / sizeof(kNames[0]))) return "";
  return kNames[code];
}

const char* packTypeName(int32_t value) {
  // Compared as an integer: a stored value need not be one of the enumeration's.
  for (const auto& entry : e_remosaic_pack_type_map) {
    // The loop holds a reference, so this pointer leads into the map's own string; with a copied
    // entry it would dangle after the return.
    if (static_cast<int32_t>(entry.first) == value) return entry.second.c_str();
  }
  return "";
}

void ArgumentsStorage::toString(char* buffer, uint64_t length, bool withPorts) const {
  std::ostringstream out;
  // Plain digits and %g-style floats whatever locale the host has set.
  out.imbue(std::locale::classic());
  out << "Remosaic Status Information\n";
  out << "***********Remosaic Info Start***********\n";
  out << "iWidth: " << iWidth << '\n';
  out << "iHeight: " << iHeight << '\n';
  out << "orgWidth: " << orgWidth << '\n';
  out << "orgHeight: " << orgHeight << '\n';
  out << "pedestal: " << pedestal << '\n';
  out << "pix_order: " << pix_order << " # " << pixOrderName(pix_order) << '\n';
  out << "input_pack_type: " << input_pack_type << " # " << packTypeName(input_pack_type) << '\n';
  out << "output_pack_type: " << output_pack_type << " # " << packTypeName(output_pack_type)
      << '\n';
  out << "wb_rgain: " << wb_rgain << '\n';
  out << "wb_grgain: " << wb_grgain << '\n';
  out << "wb_gbgain: " << wb_gbgain << '\n';
  out << "wb_bgain: " << wb_bgain << '\n';
  // The stream's default float notation is that of %g.
  out << "analog_gain: " << analog_gain << '\n';
  out << "digital_gain: " << digital_gain << '\n';
  out << "total_gain: " << total_gain << '\n';
  out << "mode: " << mode << '\n';
  out << "pad_modulo: " << pad_modulo << '\n';
  out << "algorithm type : " << algorithm_type << '\n';
  out << "camera number : " << camera_number << '\n';
  out << "gainmap addr : 0x" << std::hex << reinterpret_cast<uintptr_t>(xtalk_gainmap.addr)
      << std::dec << ", numBytes : " << xtalk_gainmap.numBytes << '\n';
  writeBuffer(out, "src fd : ", src);
  writeBuffer(out, "dst fd : ", dst);
  // Labels are matched to flags by position, so their order has to follow the status enumeration.
  static const char* const kStatusLabels[STATUS_MAX] = {
      "status<INIT_DONE> : ",
      "status<GAINMAP_GEN_DONE> : ",
      "status<PROCESS_PARAM_SET_DONE> : ",
      "status<PROCESS_GAIN_SET_DONE> : ",
      "status<PROCESS_DONE> : ",
      "status<DEINIT_DONE> : ",
  };
  for (int flag = 0; flag < STATUS_MAX; ++flag) {
    out << kStatusLabels[flag] << (status[flag] ? 1 : 0) << '\n';
  }
  if (withPorts) {
    writePorts(out, "port0<", port0);
    writePorts(out, "port1<", port1);
    writePorts(out, "port2<", port2);
    writePorts(out, "port3<", port3);
  }
  out << "***********Remosaic Info End***********\n";

  const std::string text = out.str();
  // Cuts the text to length - 1 characters and ends it with a null byte; a length of 0 writes
  // nothing.
  std::snprintf(buffer, static_cast<size_t>(length), "%s", text.c_str());
}

void ArgumentsStorage::print(const char* caller) const {
  if (!getDebugProperty<bool>("vendor.remosaic.debug.info", false)) return;
  toString(reportBuffer, sizeof(reportBuffer), false);
  REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_DEBUG, "print", 51, "<caller : %s>\n", caller);
  REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_DEBUG, "print", 52, "%s", reportBuffer);
}

}  // namespace remosaic
