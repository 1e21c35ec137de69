// The stand-in vendor library's remosaic of one unpacked frame, driven through
// the bridge as the request server drives it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "arguments_storage.h"
#include "capability.h"
#include "lib_caller.h"
#include "remosaic_enums.h"
#include "vendorlib_test.h"

namespace {

// Times LibCaller::runRemosaic for a frame whose width and height come from the benchmark
// arguments. The library is bound first, then the shared ArgumentsStorage singleton is filled with
// geometry, formats and buffers, since the timed call itself is given only the capability. Setup
// and cleanup stay outside the measured loop.
void BM_StandInRemosaic(benchmark::State& state) {
  using namespace remosaic;
  const uint64_t width = static_cast<uint64_t>(state.range(0));
  const uint64_t height = static_cast<uint64_t>(state.range(1));
  if (remosaic_test::vendorlibHooks() == nullptr) {
    state.SkipWithError("stand-in vendor library not found");
    return;
  }
  LibCaller caller{};
  if (!caller.init("libremosaiclib_mq2_tqpl.so", CAPABILITY_ITF_V3)) {
    state.SkipWithError("stand-in vendor library not bound");
    return;
  }
  ArgumentsStorage* storage = Singleton<ArgumentsStorage>::getInstance();
  storage->init();
  // Two bytes a pixel: 1024 x 768 gives 1572864 bytes for each buffer.
  std::vector<uint8_t> src(width * height * 2, 0x40), dst(width * height * 2);
  uint16_t xtalk = 1024;
  storage->iWidth = width;
  storage->iHeight = height;
  storage->input_pack_type = UNPACK;
  storage->output_pack_type = UNPACK;
  storage->pad_modulo = 16;
  storage->mode = 0x11;
  storage->xtalk_gainmap = {-1, &xtalk, sizeof(xtalk)};
  storage->src = {-1, src.data(), src.size()};
  storage->dst = {-1, dst.data(), dst.size()};

  for (auto _ : state) {
    caller.runRemosaic(CAPABILITY_ITF_V3);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(src.size()));
  // Runs while the buffers the storage points to still exist; the singleton outlives this function
  // and is filled again for the next size.
  storage->cleanup();
  caller.cleanup();
}

BENCHMARK(BM_StandInRemosaic)->Args({1024, 768})->Args({4080, 3072})->Unit(benchmark::kMillisecond);

}  // namespace
