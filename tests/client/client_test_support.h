// Shared fixture and helpers of the client tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "remosaic.h"
#include "test_support.h"

namespace client_test {

// Allocation failures for the paths that only a full heap reaches. This test
// program replaces the global operator new: while armed, every non-throwing
// allocation of exactly `size` bytes gives null, and the next throwing
// allocation throws std::bad_alloc (once).
void failNothrowAllocationsOf(size_t size);
void failNextAllocation();
void stopFailing();

// Every request number the server received, in order, read from its
// "REQUEST num : %u E" lines.
std::vector<uint32_t> requestNumbers(const remosaic_test::LogCapture& log);
// Whether some line starts with `prefix`.
bool hasLineStartingWith(const remosaic_test::LogCapture& log, const std::string& prefix);
// Number of lines with exactly this text.
int countLines(const remosaic_test::LogCapture& log, const std::string& text);

s_remosaic_init_param initParam(int32_t width, int32_t height,
                                e_remosaic_bayer_order order = BAYER_RGGB,
                                e_remosaic_pack_type inputPack = UNPACK,
                                e_remosaic_pack_type outputPack = UNPACK, int32_t padModulo = 64);

// A synthetic 4-cell frame and the Bayer frame it must turn into. Every sample
// is the base value of its colour plus a term of its 4x4 tile, so a correct
// output keeps each colour and takes it from the same tile.
struct FrameFormat {
  int width;
  int height;
  e_remosaic_bayer_order order;
  e_remosaic_pack_type pack;
  int padModulo;

  size_t stride() const;
  size_t size() const { return stride() * static_cast<size_t>(height); }
};
std::vector<uint8_t> makeFourCellFrame(const FrameFormat& format);
// Empty when the frame is the expected Bayer mosaic, else the first mismatch.
std::string checkBayerFrame(const FrameFormat& format, const std::vector<uint8_t>& frame);

// A synthetic EEPROM dump of `size` bytes.
std::vector<uint8_t> makeEeprom(size_t size);

// Restores the state of a freshly loaded library (no server, empty client
// store, build value of the first EEPROM section size), points the dumps at a
// temporary directory and clears the stand-in's records.
class ClientTest : public remosaic_test::RemosaicTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // remosaic_init, remosaic_gainmap_gen with a 9490-byte dump, and the frame
  // parameters, each expected to succeed.
  void startCycle(const s_remosaic_init_param& param);

  // Makes both attempts of the next frame of a running 8160x6144-sensor cycle
  // throw in the vendor library, so that remosaic_process answers -1 with the
  // server torn down: the first attempt by the stand-in's hook, the second by
  // arming the hook again while the recovery allocates the crosstalk gain map.
  void throwAtEveryAttemptOfTheNextFrame();

  std::string mDumpDir;
  const char* mSavedDirPath = nullptr;
};

}  // namespace client_test
