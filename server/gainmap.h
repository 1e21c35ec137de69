// Owner of every buffer the request server allocates for one cycle.
#pragma once

#include <cstdint>

namespace remosaic {

// One gain-map slot; empty is {-1, null, 0, 0, 0}.
struct GainmapHeap {
  int32_t fd;
  uint8_t* addr;
  uint64_t numBytes;  // 2 x width x height
  uint64_t width;     // in two-byte elements
  uint64_t height;
};

constexpr GainmapHeap kEmptySlot = {-1, nullptr, 0, 0, 0};

class Gainmap {
 public:
  Gainmap();
  ~Gainmap();
  Gainmap(const Gainmap&) = delete;
  Gainmap& operator=(const Gainmap&) = delete;

  // Releases every buffer held and empties the slots and pointers.
  void cleanup();
  // Releases the eight gain maps and the two side buffers, keeping the port
  // buffer.
  void releaseGainmaps();

  GainmapHeap xtalk_gainmap;      // slot 0
  GainmapHeap xtalk_gainmap2;     // slot 1
  GainmapHeap sxtalk_gainmap;     // slot 2
  GainmapHeap sxtalk_gainmap2;    // slot 3
  GainmapHeap scluster_gainmap;   // slot 4
  GainmapHeap scluster_gainmap2;  // slot 5
  GainmapHeap pdxtalk_gainmap;    // slot 6
  GainmapHeap ggc_gainmap;        // slot 7
  uint8_t* pd_side_buffer_a;      // 40 bytes
  uint8_t* pd_side_buffer_b;      // 520 bytes
  uint8_t* port_buffer;           // 6144 bytes
};

}  // namespace remosaic
