#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "frame_layout.h"
#include "remosaic_enums.h"

namespace remosaic {
namespace {

TEST(FrameLayoutTest, RowLengthStrideAndLeastBufferOfEachPacking) {
  const struct {
    uint64_t width, height;
    int32_t pack, pad;
    uint64_t rowLength, stride, least;
  } kCases[] = {
      // Unpacked rows are never padded.
      {64, 64, UNPACK, 16, 128, 128, 8192},
      {64, 64, UNPACK, 80, 128, 128, 8192},
      {3996, 3000, UNPACK, 16, 7992, 7992, 23976000},
      {3996, 3000, UNPACK, 64, 7992, 7992, 23976000},
      {3996, 3000, UNPACK, 80, 7992, 7992, 23976000},
      {1, 1, UNPACK, 16, 2, 2, 2},
      // MIPI: 5 bytes per started group of 4 samples, rows padded.
      {64, 64, MIPI_PACK, 64, 80, 128, 63 * 128 + 80},
      {64, 64, MIPI_PACK, 80, 80, 80, 64 * 80},
      {6, 3, MIPI_PACK, 16, 10, 16, 2 * 16 + 10},
      {4, 2, MIPI_PACK, 1, 5, 5, 10},
      {4, 2, MIPI_PACK, 0, 5, 5, 10},
      {4, 2, MIPI_PACK, -16, 5, 5, 10},
      // PACK12: 3 bytes per started pair of samples.
      {64, 2, PACK12_PACK, 16, 96, 96, 192},
      {5, 2, PACK12_PACK, 16, 9, 16, 25},
      {5, 2, PACK12_PACK, 80, 9, 80, 89},
      // MTK: 10 bits a sample, the row rounded up to whole bytes.
      {5, 2, MTK_PACK, 1, 7, 7, 14},
      {6, 2, MTK_PACK, 16, 8, 16, 24},
      {64, 64, MTK_PACK, 64, 80, 128, 63 * 128 + 80},
      // The largest frame that 64 bits can size.
      {UINT64_MAX / 3 * 2, 1, PACK12_PACK, 1, UINT64_MAX, UINT64_MAX, UINT64_MAX},
      // Nothing to read.
      {0, 64, UNPACK, 16, 0, 0, 0},
      {64, 0, MIPI_PACK, 16, 80, 80, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " pack " +
                 std::to_string(c.pack) + " pad " + std::to_string(c.pad));
    FrameLayout layout{};
    ASSERT_TRUE(frameLayout(c.width, c.height, c.pack, c.pad, &layout));
    EXPECT_EQ(c.rowLength, layout.rowLength);
    EXPECT_EQ(c.stride, layout.stride);
    EXPECT_EQ(c.least, layout.leastBytes);
  }
}

TEST(FrameLayoutTest, UnknownPackTypesAndSizesBeyond64BitsCannotBeLaidOut) {
  const struct {
    const char* what;
    uint64_t width, height;
    int32_t pack, pad;
  } kCases[] = {
      {"pack type 4", 64, 64, PACK_MAX, 16},
      {"pack type -1", 64, 64, -1, 16},
      {"unpacked row", UINT64_MAX / 2 + 1, 1, UNPACK, 16},
      {"MIPI row", UINT64_MAX, 1, MIPI_PACK, 16},
      {"MTK row", UINT64_MAX, 1, MTK_PACK, 16},
      // A row of UINT64_MAX bytes that the padding would take beyond.
      {"padded row", UINT64_MAX / 3 * 2, 1, PACK12_PACK, 80},
      {"rows", 1ull << 31, 1ull << 33, UNPACK, 16},
      {"last row", 1ull << 63, 2, MIPI_PACK, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    FrameLayout layout{1, 2, 3};
    EXPECT_FALSE(frameLayout(c.width, c.height, c.pack, c.pad, &layout));
    EXPECT_EQ(1u, layout.rowLength);
    EXPECT_EQ(3u, layout.leastBytes);
  }
}

}  // namespace
}  // namespace remosaic
