/*
 * Pins the text report that ArgumentsStorage::toString() builds and the way print() passes it to
 * the Android log. The tests fill the process-wide storage through afterInit() or field by field,
 * turn it into a string with text(), and compare that with literal text, whole or line by line.
 * Calls that fetch the storage within one test return the same object, so values set earlier stay
 * until something overwrites them. The tests of print() also depend on the debug properties and
 * read the result through a LogCapture.
 */
#include <android/log.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "arguments_storage.h"
#include "remosaic_enums.h"
#include "storage_test_support.h"

using remosaic::ArgumentsStorage;
using remosaic_test::LogCapture;
using remosaic_test::setProperty;

namespace {

// Gives the tests a known starting state and the report as a string. The base fixture drops the
// storage before and after each test, so the first storage() call in a test creates a new one.
class StatusReportTest : public storage_test::StorageTest {
 protected:
  // The built-in sensor right after a successful init of an 8160 x 6144 frame.
  static ArgumentsStorage& afterInit() {
    // Only the fields named here are written. The rest keep what the storage holds, so a second
    // call in one test does not clear gains, ports or other status flags.
    ArgumentsStorage& s = storage();
    s.iWidth = s.imgWidth = s.orgWidth = 8160;
    s.iHeight = s.imgHeight = s.orgHeight = 6144;
    s.pedestal = 64;
    s.pix_order = 0;
    s.input_pack_type = MIPI_PACK;
    s.output_pack_type = UNPACK;
    s.pad_modulo = 64;
    // The report shows this in decimal, as mode: 17.
    s.mode = 0x11;
    s.gainmap_factor = 4;
    s.status[remosaic::INIT_DONE] = true;
    return s;
  }

  static std::string text(const ArgumentsStorage& s, bool withPorts = false) {
    // Leaves room for the longest report built here, 693 + 3412 = 4105 characters with the
    // built-in ports, plus the terminator.
    std::vector<char> buffer(16384, '\0');
    s.toString(buffer.data(), buffer.size(), withPorts);
    return buffer.data();
  }
};

// Report for the state set by afterInit(), without ports; other tests extend it. A change to
// afterInit() must be matched here, except for fields such as imgWidth and gainmap_factor, which
// have no line.
const char kAfterInit[] =
    "Remosaic Status Information\n"
    "***********Remosaic Info Start***********\n"
    "iWidth: 8160\n"
    "iHeight: 6144\n"
    "orgWidth: 8160\n"
    "orgHeight: 6144\n"
    "pedestal: 64\n"
    "pix_order: 0 # GRBG\n"
    "input_pack_type: 1 # MIPI_PACK\n"
    "output_pack_type: 0 # UNPACK\n"
    "wb_rgain: 0\n"
    "wb_grgain: 0\n"
    "wb_gbgain: 0\n"
    "wb_bgain: 0\n"
    "analog_gain: 0\n"
    "digital_gain: 0\n"
    "total_gain: 0\n"
    "mode: 17\n"
    "pad_modulo: 64\n"
    "algorithm type : 0\n"
    "camera number : 0\n"
    "gainmap addr : 0x0, numBytes : 0\n"
    "src fd : 0, addr : 0x0, numBytes : 0\n"
    "dst fd : 0, addr : 0x0, numBytes : 0\n"
    "status<INIT_DONE> : 1\n"
    "status<GAINMAP_GEN_DONE> : 0\n"
    "status<PROCESS_PARAM_SET_DONE> : 0\n"
    "status<PROCESS_GAIN_SET_DONE> : 0\n"
    "status<PROCESS_DONE> : 0\n"
    "status<DEINIT_DONE> : 0\n"
    "***********Remosaic Info End***********\n";

TEST_F(StatusReportTest, PrintAfterInitLogsCallerAndReport) {
  // The length is checked on its own because ToStringCutsLikeSnprintf picks its buffer sizes
  // around 693.
  ASSERT_EQ(693u, std::strlen(kAfterInit));
  setProperty("vendor.remosaic.debug.info", "true");
  const ArgumentsStorage& s = afterInit();
  // Capturing starts after the storage is filled, so the two lines expected below come from
  // print() alone.
  LogCapture log;
  s.print("doInit");
  ASSERT_EQ(2u, log.lines().size());
  // The number after print: is compared literally, here and in WidestValuesGive1006Characters, so
  // a change to it must be carried into both tests.
  EXPECT_EQ("(RemosaicServer) <print:51> <caller : doInit>\n", log.lines()[0].text);
  EXPECT_EQ(std::string("(RemosaicServer) <print:52> ") + kAfterInit, log.lines()[1].text);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(ANDROID_LOG_DEBUG, line.priority);
    EXPECT_EQ("Remosaic", line.tag);
  }
}

// Each row blocks the output in one way: the first three through the info property, the next two
// through debuggable, the last two through a log level below 3. An unset debuggable does not
// silence print(), as PrintAfterInitLogsCallerAndReport shows.
TEST_F(StatusReportTest, PrintIsSilentUnlessPropertyAndLevelAllowIt) {
  const struct {
    const char* info;  // nullptr: unset
    const char* debuggable;
    const char* loglevel;
  } cases[] = {
      {nullptr, nullptr, "3"}, {"false", nullptr, "3"}, {"0", nullptr, "3"},    {"true", "0", "3"},
      {"1", "false", "3"},     {"true", nullptr, "2"},  {"true", nullptr, "0"},
  };
  for (const auto& c : cases) {
    // Clears what the previous row set, since a null entry has to mean unset. This also removes
    // the log level from SetUp(), hence each row sets its own.
    remosaic_test::resetProperties();
    if (c.info != nullptr) setProperty("vendor.remosaic.debug.info", c.info);
    if (c.debuggable != nullptr) setProperty("vendor.remosaic.debuggable", c.debuggable);
    setProperty("vendor.remosaic.debug.loglevel", c.loglevel);
    // In the first round afterInit() creates the storage under this capture, so a line logged at
    // that point would fail the check too.
    LogCapture log;
    afterInit().print("doInit");
    EXPECT_TRUE(log.lines().empty())
        << (c.info ? c.info : "(unset)") << " " << (c.debuggable ? c.debuggable : "(unset)") << " "
        << c.loglevel;
  }
}

// Skips afterInit() so that the report shows what a new storage starts with. Code 0 still has a
// name: GRBG for the pixel order, UNPACK for the packing.
TEST_F(StatusReportTest, FreshStorageReportsZeroes) {
  const std::string report = text(storage());
  for (const char* line : {"pix_order: 0 # GRBG\n", "input_pack_type: 0 # UNPACK\n", "mode: 0\n",
                           "gainmap addr : 0x0, numBytes : 0\n",
                           "src fd : 0, addr : 0x0, numBytes : 0\n", "status<INIT_DONE> : 0\n"}) {
    EXPECT_NE(std::string::npos, report.find(line)) << line;
  }
}

// Every value distinct, so that a swapped field or line shows.
TEST_F(StatusReportTest, ValuesAfterProcessing) {
  ArgumentsStorage& s = afterInit();
  s.pedestal = -3;
  s.pix_order = 3;
  s.input_pack_type = MTK_PACK;
  s.output_pack_type = 7;  // no entry in the map: empty name
  // The report lists the gains as r, gr, gb, b, not in the order assigned here, so the expected
  // values run 1002, 1001, 1004, 1003.
  s.wb_grgain = 1001;
  s.wb_rgain = 1002;
  s.wb_bgain = 1003;
  s.wb_gbgain = 1004;
  s.analog_gain = 1.5f;
  s.digital_gain = 0.00001f;
  s.total_gain = 1234567.0f;
  s.mode = -5;
  s.algorithm_type = 6;
  s.camera_number = 2;
  s.xtalk_gainmap = {-1, reinterpret_cast<void*>(uintptr_t{0xabcdef0123}), 4096};
  s.src = {-1, reinterpret_cast<void*>(uintptr_t{0x7f00dead0000}), 100270080};
  // This size is 2^64 - 1, which would print as -1 if it went through a signed type.
  s.dst = {-1, reinterpret_cast<void*>(uintptr_t{0x10}), 18446744073709551615u};
  s.status[remosaic::GAINMAP_GEN_DONE] = true;
  s.status[remosaic::PROCESS_DONE] = true;
  s.status[remosaic::DEINIT_DONE] = true;
  s.port0[1] = 5;  // not listed without the ports
  EXPECT_EQ(
      "Remosaic Status Information\n"
      "***********Remosaic Info Start***********\n"
      "iWidth: 8160\n"
      "iHeight: 6144\n"
      "orgWidth: 8160\n"
      "orgHeight: 6144\n"
      "pedestal: -3\n"
      "pix_order: 3 # GBRG\n"
      "input_pack_type: 3 # MTK_PACK\n"
      "output_pack_type: 7 # \n"
      "wb_rgain: 1002\n"
      "wb_grgain: 1001\n"
      "wb_gbgain: 1004\n"
      "wb_bgain: 1003\n"
      "analog_gain: 1.5\n"
      "digital_gain: 1e-05\n"
      "total_gain: 1.23457e+06\n"
      "mode: -5\n"
      "pad_modulo: 64\n"
      "algorithm type : 6\n"
      "camera number : 2\n"
      "gainmap addr : 0xabcdef0123, numBytes : 4096\n"
      "src fd : -1, addr : 0x7f00dead0000, numBytes : 100270080\n"
      "dst fd : -1, addr : 0x10, numBytes : 18446744073709551615\n"
      "status<INIT_DONE> : 1\n"
      "status<GAINMAP_GEN_DONE> : 1\n"
      "status<PROCESS_PARAM_SET_DONE> : 0\n"
      "status<PROCESS_GAIN_SET_DONE> : 0\n"
      "status<PROCESS_DONE> : 1\n"
      "status<DEINIT_DONE> : 1\n"
      "***********Remosaic Info End***********\n",
      text(s));
}

// Six significant digits without trailing zeros, and an exponent for values below 1e-4 or from 1e6
// upward: 0.0001 stays as it is, 0.00001 becomes 1e-05, and 1234567 is rounded to 1.23457e+06.
TEST_F(StatusReportTest, GainsPrintInGeneralNotation) {
  const struct {
    float value;
    const char* printed;
  } cases[] = {
      {0.0f, "0"},
      {1.0f, "1"},
      {1.5f, "1.5"},
      {0.0001f, "0.0001"},
      {0.00001f, "1e-05"},
      {1234567.0f, "1.23457e+06"},
      {-FLT_MAX, "-3.40282e+38"},
  };
  for (const auto& c : cases) {
    ArgumentsStorage& s = storage();
    s.analog_gain = s.digital_gain = s.total_gain = c.value;
    const std::string report = text(s);
    for (const char* label : {"analog_gain: ", "digital_gain: ", "total_gain: "}) {
      // The line breaks tie the match to a whole line; without the last one, an expected 1 would
      // also match 1.5.
      EXPECT_NE(std::string::npos, report.find(std::string("\n") + label + c.printed + "\n"))
          << label << c.printed;
    }
  }
}

// A host that sets a global locale with digit grouping and a decimal comma
// does not change the report.
TEST_F(StatusReportTest, HostLocaleDoesNotChangeTheNumbers) {
  // Groups digits by three, so a stream using this facet would print 8160 as 8.160 and 1.5 as 1,5.
  struct Grouped : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The locale owns the facet and deletes it with its last copy. A stream takes the global locale
  // when it is constructed, so the change has to come before text() runs.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new Grouped));
  ArgumentsStorage& s = storage();
  s.iWidth = 8160;
  s.analog_gain = 1.5f;
  const std::string report = text(s);
  // Restored before the checks, so that neither their messages nor later tests run under the
  // changed locale.
  std::locale::global(saved);
  EXPECT_NE(std::string::npos, report.find("\niWidth: 8160\n"));
  EXPECT_NE(std::string::npos, report.find("\nanalog_gain: 1.5\n"));
}

// Codes 0 to 3 have names. 4 is the first past the table, and the negative codes would slip
// through a test of the upper bound alone. For these the report keeps the number and leaves the
// name empty.
TEST_F(StatusReportTest, PixelOrderNamesStayInsideTheirTable) {
  const struct {
    int32_t code;
    const char* line;
  } cases[] = {
      {0, "pix_order: 0 # GRBG\n"},
      {1, "pix_order: 1 # RGGB\n"},
      {2, "pix_order: 2 # BGGR\n"},
      {3, "pix_order: 3 # GBRG\n"},
      {4, "pix_order: 4 # \n"},
      {-1, "pix_order: -1 # \n"},
      {INT32_MIN, "pix_order: -2147483648 # \n"},
  };
  for (const auto& c : cases) {
    ArgumentsStorage& s = storage();
    s.pix_order = c.code;
    EXPECT_NE(std::string::npos, text(s).find(c.line)) << c.line;
  }
}

// Uses values with long printed forms: INT32_MIN takes 11 characters, UINT64_MAX 20 and -FLT_MAX
// 12. A new or renamed report line changes the expected total.
TEST_F(StatusReportTest, WidestValuesGive1006Characters) {
  ArgumentsStorage& s = storage();
  s.iWidth = s.iHeight = s.orgWidth = s.orgHeight = UINT64_MAX;
  s.pedestal = s.wb_rgain = s.wb_grgain = s.wb_gbgain = s.wb_bgain = INT32_MIN;
  s.mode = s.pad_modulo = s.algorithm_type = s.camera_number = INT32_MIN;
  s.pix_order = 1;
  s.input_pack_type = s.output_pack_type = PACK12_PACK;
  s.analog_gain = s.digital_gain = s.total_gain = -FLT_MAX;
  // The expected address has sixteen f digits, so this test needs 64-bit pointers.
  void* const widest = reinterpret_cast<void*>(UINTPTR_MAX);
  s.xtalk_gainmap = {INT32_MIN, widest, UINT64_MAX};
  s.src = s.dst = s.xtalk_gainmap;
  for (bool& flag : s.status) flag = true;

  const std::string report = text(s);
  EXPECT_EQ(1006u, report.size());
  EXPECT_NE(std::string::npos, report.find("src fd : -2147483648, addr : 0xffffffffffffffff, "
                                           "numBytes : 18446744073709551615\n"));

  // The value 1 enables print() just as true does.
  setProperty("vendor.remosaic.debug.info", "1");
  LogCapture log;
  // The prefix adds 28 characters, so the message has 1006 + 28 = 1034 and the log drops the last
  // 11.
  s.print("dbgPrint");
  ASSERT_EQ(2u, log.lines().size());
  // The report reaches the log uncut; the Android log itself keeps the first
  // 1023 characters of a line, prefix included.
  EXPECT_EQ(("(RemosaicServer) <print:52> " + report).substr(0, 1023), log.lines()[1].text);
}

// The length counts the terminator: 1 gives an empty string, 100 keeps 99 characters, 693 loses
// only the final line break, and 694 is the first that holds the whole report.
TEST_F(StatusReportTest, ToStringCutsLikeSnprintf) {
  const std::string full = text(afterInit());
  for (uint64_t length : {uint64_t{1}, uint64_t{100}, uint64_t{693}, uint64_t{694}}) {
    // Larger than the longest length tried, so the byte just past the limit exists and shows an
    // overrun if its x is gone.
    std::vector<char> buffer(800, 'x');
    afterInit().toString(buffer.data(), length, false);
    const size_t kept = std::min<size_t>(length - 1, full.size());
    EXPECT_EQ(full.substr(0, kept), std::string(buffer.data())) << length;
    EXPECT_EQ('x', buffer[length]) << length;
  }
  // With length 0 not even a terminator may be written.
  char untouched[4] = {'x', 'x', 'x', 'x'};
  afterInit().toString(untouched, 0, true);
  EXPECT_EQ(0, std::memcmp(untouched, "xxxx", 4));
}

// Port lines are ordered by array, then by index, and zero words are left out, so port2 gets no
// line here.
TEST_F(StatusReportTest, PortListingNamesEveryNonZeroWordBeforeTheLastLine) {
  ArgumentsStorage& s = afterInit();
  s.port0[0] = -7;
  s.port0[129] = 48;
  s.port1[255] = INT32_MAX;
  s.port3[5] = 1;
  const std::string base(kAfterInit);
  const std::string endLine = "***********Remosaic Info End***********\n";
  // Splits the base report before its end line, because the port lines belong between the status
  // lines and that line.
  EXPECT_EQ(base.substr(0, base.size() - endLine.size()) +
                "port0<0> : -7\n"
                "port0<129> : 48\n"
                "port1<255> : 2147483647\n"
                "port3<5> : 1\n" +
                endLine,
            text(s, true));
  EXPECT_EQ(base, text(s, false));

  // 1024 bytes are 256 words of four bytes, which includes the word at index 255 set above.
  for (int32_t* port : {s.port0, s.port1, s.port2, s.port3}) std::memset(port, 0, 1024);
  EXPECT_EQ(base, text(s, true));  // all zero: no port line
}

// The parameter words of the built-in sensor, as index=value or a..b=value.
const char* const kBuiltInPorts[4] = {
    "64=960, 65=1, 84=1, 129=48, 130=64, 131=2, 132=3, 133=20, 135=16, 137=7, 138..139=4, "
    "140=2, 141=1, 142=2, 143=1, 144=2, 145..149=1, 151=7, 152=2, 153=547, 154..156=955, "
    "157..159=954, 160=1, 161=256, 162=410, 163=-16, 164..167=1, 168..169=16, 170=4, "
    "171..172=16, 173=1, 174=5, 175=13, 176=9, 178=6, 179=8, 180=14, 181=1, 182=11, 183=16, "
    "184=32, 185=64, 186=128, 187=256, 200=4",
    "5..8=1, 10=1020, 11=1, 12=508, 13=382, 14=4, 15..16=16, 17..19=4, 20=1, 23=5, 24=6, "
    "25=1, 26=9, 27=14, 28=1, 29=13, 30=8, 37=1, 45=20, 46=1, 47=3, 48=1, 49=120, 50=1, "
    "51=100, 52=30, 53=50, 54=250, 55=15, 56=50, 57=40, 58=3, 59..60=20, 61..62=30, 63=20, "
    "64=10, 65..66=35, 67=70, 68=90, 69=1, 70=10, 71..72=35, 73=70, 74=90, 75=1, 77=1, "
    "78=80, 79=4, 80=70, 82=512, 83=1, 85=120, 86=130, 90=1023, 92=1023, 93..97=20, "
    "98..102=200, 104=4095, 105=50, 108=80, 109=144, 110=100, 111=4, 112..113=1, 114=20, "
    "115=100, 116..118=200, 120=1, 121=35, 122..123=50, 124=60, 125=70, 126=10, "
    "127..128=35, 129=70, 130=90, 131=1, 132..141=80, 142=2",
    "2..3=6, 10=8, 22..23=1721, 24..25=2910, 26=18785, 27=37910, 30=1, 31=4, 32=6, 33=9, "
    "34=13, 35=20, 36=30, 37=4, 38=6, 39=9, 40=13, 41=20, 42=30, 43=4, 44=6, 45=9, 46=13, "
    "47=20, 48=30, 49..56=4121, 57..64=4096, 65=1, 66=1010, 67=7, 68..69=192, 70..71=6",
    "",
};

// Fills one array from its listing; returns the number of words written.
int fillPort(int32_t* port, const char* listing) {
  std::istringstream in(listing);
  std::string item;
  int count = 0;
  while (std::getline(in, item, ',')) {
    int first = 0, last = 0, value = 0;
    // A range such as 138..139=4 fills all three numbers. For 64=960 the scan stops after 64
    // because no dots follow, so the item is read again as a single index with last equal to
    // first.
    if (std::sscanf(item.c_str(), " %d..%d=%d", &first, &last, &value) != 3) {
      std::sscanf(item.c_str(), " %d=%d", &first, &value);
      last = first;
    }
    // The bound keeps a wrong index in a listing from writing past the array; words skipped that
    // way are not counted.
    for (int i = first; i <= last && i < remosaic::kPortWords; ++i, ++count) port[i] = value;
  }
  return count;
}

TEST_F(StatusReportTest, BuiltInPortListingLength) {
  ArgumentsStorage& s = afterInit();
  int words = 0;
  int32_t* ports[4] = {s.port0, s.port1, s.port2, s.port3};
  for (int i = 0; i < 4; ++i) words += fillPort(ports[i], kBuiltInPorts[i]);
  // Confirms that the listings were read in full before the length is judged; the empty fourth
  // listing adds no words.
  ASSERT_EQ(221, words);
  const std::string withPorts = text(s, true);
  // Subtracting the report without ports leaves just the port lines, so this number does not
  // depend on the header fields.
  EXPECT_EQ(3412u, withPorts.size() - text(s, false).size());
  EXPECT_NE(std::string::npos, withPorts.find("\nport0<163> : -16\nport0<164> : 1\n"));
  EXPECT_GT(withPorts.size(), 4095u);  // longer than the report buffer of print()
}

}  // namespace
