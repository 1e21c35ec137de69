/*
 * Checks the ownership rules of Gainmap without a server: it starts empty, cleanup() releases each
 * buffer it holds once, and the destructor cleans up whatever is left. TestAllocator records the
 * sizes released, so each test creates it before the Gainmap and it outlives the destructor's
 * releases.
 */
#include "gainmap.h"

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "server_memory.h"

namespace remosaic_test {
namespace {

using remosaic::Gainmap;
using remosaic::GainmapHeap;

void expectEmpty(const Gainmap& gainmap) {
  const GainmapHeap* slots[] = {&gainmap.xtalk_gainmap,    &gainmap.xtalk_gainmap2,
                                &gainmap.sxtalk_gainmap,   &gainmap.sxtalk_gainmap2,
                                &gainmap.scluster_gainmap, &gainmap.scluster_gainmap2,
                                &gainmap.pdxtalk_gainmap,  &gainmap.ggc_gainmap};
  for (const GainmapHeap* slot : slots) {
    EXPECT_EQ(-1, slot->fd);
    EXPECT_EQ(nullptr, slot->addr);
    EXPECT_EQ(0u, slot->numBytes);
    EXPECT_EQ(0u, slot->width);
    EXPECT_EQ(0u, slot->height);
  }
  EXPECT_EQ(nullptr, gainmap.pd_side_buffer_a);
  EXPECT_EQ(nullptr, gainmap.pd_side_buffer_b);
  EXPECT_EQ(nullptr, gainmap.port_buffer);
}

// Allocates through allocateBytes() so that the release is seen by the test allocator. The old
// contents are overwritten without being released, so the slot must be empty.
void give(GainmapHeap& slot, uint64_t width, uint64_t height) {
  slot = {-1, remosaic::allocateBytes(2 * width * height), 2 * width * height, width, height};
}

TEST(GainmapTest, StartsEmptyAndCleanupOfNothingReleasesNothing) {
  TestAllocator allocator;
  Gainmap gainmap;
  expectEmpty(gainmap);
  gainmap.cleanup();
  expectEmpty(gainmap);
  EXPECT_TRUE(allocator.releases.empty());
}

TEST(GainmapTest, CleanupReleasesEveryBufferOnceAndEmptiesTheSlots) {
  TestAllocator allocator;
  {
    Gainmap gainmap;
    give(gainmap.xtalk_gainmap, 8, 4);
    give(gainmap.sxtalk_gainmap, 12, 1);
    give(gainmap.pdxtalk_gainmap, 6, 2);
    give(gainmap.ggc_gainmap, 3, 3);
    gainmap.pd_side_buffer_a = remosaic::allocateBytes(40);
    gainmap.pd_side_buffer_b = remosaic::allocateBytes(520);
    gainmap.port_buffer = remosaic::allocateBytes(6144);

    gainmap.cleanup();
    expectEmpty(gainmap);
    // Slots come first, then side buffers a and b, then the port buffer. The first size is 2*8*4 =
    // 64.
    EXPECT_EQ((std::vector<uint64_t>{64, 24, 24, 18, 40, 520, 6144}), allocator.releases);

    // Cleaning up again, and the destructor's own cleanup, find nothing.
    gainmap.cleanup();
    give(gainmap.scluster_gainmap2, 5, 1);
  }
  // Seven releases came from the first cleanup and one of 2*5*1 = 10 bytes from the destructor.
  EXPECT_EQ(8u, allocator.releases.size());
  EXPECT_EQ(10u, allocator.releases.back());
  EXPECT_TRUE(allocator.live().empty());
}

}  // namespace
}  // namespace remosaic_test
