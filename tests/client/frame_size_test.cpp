// Frame buffers against the frame they must hold, through the C functions and
// the stand-in vendor library's own processing.
#include <algorithm>
#include <string>
#include <vector>

#include "arguments_storage.h"
#include "client_test_support.h"
#include "vendorlib_test.h"

namespace client_test {
namespace {

using remosaic::ArgumentsStorage;
using remosaic::Singleton;
using remosaic_test::LogCapture;

class FrameSizeTest : public ClientTest {};

// The bytes a frame spans: its last row has no padding after it.
size_t spanOf(const FrameFormat& format) {
  const size_t rowLength = format.pack == MIPI_PACK ? static_cast<size_t>(format.width) / 4 * 5
                                                    : static_cast<size_t>(format.width) * 2;
  return format.stride() * static_cast<size_t>(format.height - 1) + rowLength;
}

// Buffers are made exactly as long as the host says, so that the sanitizer
// sees any access beyond them.
TEST_F(FrameSizeTest, BuffersMustHoldTheWholeFrame) {
  struct Case {
    e_remosaic_pack_type input, output;
    int padModulo;
    size_t srcSize, dstSize;  // 0: the frame's span
    bool accepted;
  };
  // 128x64: unpacked rows of 256 bytes, never padded (16384 bytes); MIPI rows
  // of 160 bytes, padded to 192 by 64 (12256 bytes).
  const Case cases[] = {
      {UNPACK, UNPACK, 16, 64, 64, false},    {UNPACK, UNPACK, 16, 256, 256, false},
      {UNPACK, UNPACK, 80, 0, 16383, false},  {UNPACK, UNPACK, 80, 0, 0, true},
      {MIPI_PACK, MIPI_PACK, 64, 0, 0, true}, {MIPI_PACK, UNPACK, 64, 12255, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.input) + " to " + std::to_string(c.output) + " pad " +
                 std::to_string(c.padModulo));
    const FrameFormat in = {128, 64, BAYER_GRBG, c.input, c.padModulo};
    const FrameFormat out = {128, 64, BAYER_GRBG, c.output, c.padModulo};
    std::vector<uint8_t> src = makeFourCellFrame(in);
    src.resize(c.srcSize != 0 ? c.srcSize : spanOf(in));
    std::vector<uint8_t> dst(c.dstSize != 0 ? c.dstSize : spanOf(out), 0x5a);
    startCycle(initParam(128, 64, BAYER_GRBG, c.input, c.output, c.padModulo));

    LogCapture log;
    EXPECT_EQ(c.accepted ? 0 : -1,
              remosaic_process(src.data(), src.size(), dst.data(), dst.size()));
    if (c.accepted) {
      std::vector<uint8_t> frame(out.size(), 0);
      std::copy(dst.begin(), dst.end(), frame.begin());
      EXPECT_EQ("", checkBayerFrame(out, frame));
    } else {
      // Refused by the server before the vendor library, also after the
      // recovery's rebuild.
      EXPECT_EQ(std::vector<uint32_t>({6, 1, 2, 6}), requestNumbers(log));
      EXPECT_TRUE(hasLineStartingWith(
          log, "(RemosaicServer) <doProcess:719> buffer smaller than the frame, src size : " +
                   std::to_string(src.size()) + " (least "));
      EXPECT_EQ(0, remosaic_test::vendorlibHooks()->calls(VENDORLIB_RUN4PIXELPROC_V2));
      EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t b) { return b == 0x5a; }));
    }
    remosaic_deinit();
    remosaic_test::vendorlibHooks()->reset();
  }
}

// The stand-in's own processing of a 3996x3000 frame: its temporary frames
// hold 3000 unpadded rows of 7992 bytes, whatever the pad modulo. The sensor
// cannot serve this size, so a cycle of another size is given its geometry.
TEST_F(FrameSizeTest, FrameOf3996x3000IsRemosaicedByTheVendorLibrary) {
  constexpr size_t kCallerRow = 8000;
  constexpr size_t kCallerSize = 3000 * kCallerRow;
  const FrameFormat format = {3996, 3000, BAYER_RGGB, UNPACK, 16};
  ASSERT_EQ(23976000u, format.size());
  const std::vector<uint8_t> frame = makeFourCellFrame(format);
  std::vector<uint8_t> src(kCallerSize, 0x11);
  for (size_t row = 0; row < 3000; ++row) {
    std::copy_n(frame.begin() + row * 7992, 7992, src.begin() + row * kCallerRow + 4);
  }
  std::vector<uint8_t> dst(kCallerSize, 0xa5);

  startCycle(initParam(4096, 3072, BAYER_RGGB, UNPACK, UNPACK, 16));
  ArgumentsStorage* storage = Singleton<ArgumentsStorage>::mInst;
  storage->iWidth = 3996;
  storage->iHeight = 3000;

  LogCapture log;
  ASSERT_EQ(0, remosaic_process(src.data(), src.size(), dst.data(), dst.size()));
  EXPECT_EQ(std::vector<uint32_t>({6}), requestNumbers(log));
  EXPECT_EQ(1, remosaic_test::vendorlibHooks()->calls(VENDORLIB_RUN4PIXELPROC_V2));

  std::vector<uint8_t> output(format.size());
  for (size_t row = 0; row < 3000; ++row) {
    const uint8_t* callerRow = dst.data() + row * kCallerRow;
    std::copy_n(callerRow + 4, 7992, output.begin() + row * 7992);
    const bool edgesKept =
        std::all_of(callerRow, callerRow + 4, [](uint8_t b) { return b == 0xa5; }) &&
        std::all_of(callerRow + 7996, callerRow + kCallerRow, [](uint8_t b) { return b == 0xa5; });
    ASSERT_TRUE(edgesKept) << "row " << row;
  }
  EXPECT_EQ("", checkBayerFrame(format, output));
}

}  // namespace
}  // namespace client_test
