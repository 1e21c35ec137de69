/*
 * Frees the buffers of one cycle and empties their slots, so that a repeated release finds nothing
 * left to free. cleanup, which the destructor also runs, drops everything, while releaseGainmaps
 * spares the port buffer so that gain maps can be given up on their own.
 */
#include "gainmap.h"

#include "server_memory.h"

namespace remosaic {

Gainmap::Gainmap()
    : xtalk_gainmap(kEmptySlot),
      xtalk_gainmap2(kEmptySlot),
      sxtalk_gainmap(kEmptySlot),
      sxtalk_gainmap2(kEmptySlot),
      scluster_gainmap(kEmptySlot),
      scluster_gainmap2(kEmptySlot),
      pdxtalk_gainmap(kEmptySlot),
      ggc_gainmap(kEmptySlot),
      pd_side_buffer_a(nullptr),
      pd_side_buffer_b(nullptr),
      port_buffer(nullptr) {}

Gainmap::~Gainmap() {
  cleanup();
}

void Gainmap::cleanup() {
  releaseGainmaps();
  if (port_buffer != nullptr) {
    releaseBytes(port_buffer);
    port_buffer = nullptr;
  }
}

void Gainmap::releaseGainmaps() {
  GainmapHeap* slots[] = {&xtalk_gainmap,    &xtalk_gainmap2,    &sxtalk_gainmap,  &sxtalk_gainmap2,
                          &scluster_gainmap, &scluster_gainmap2, &pdxtalk_gainmap, &ggc_gainmap};
  for (GainmapHeap* slot : slots) {
    // A null address marks a slot as empty, so whoever fills a slot must set its address only to a
    // buffer that releaseBytes may free.
    if (slot->addr == nullptr) continue;
    releaseBytes(slot->addr);
    *slot = kEmptySlot;
  }
  uint8_t** buffers[] = {&pd_side_buffer_a, &pd_side_buffer_b};
  for (uint8_t** buffer : buffers) {
    if (*buffer == nullptr) continue;
    releaseBytes(*buffer);
    *buffer = nullptr;
  }
}

}  // namespace remosaic
