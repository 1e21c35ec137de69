// Cost of a log call: a disabled one must cost only the level query (two
// property reads), an enabled one the formatting and the Android call.
#include <android/log.h>
#include <benchmark/benchmark.h>

#include "host_properties.h"
#include "remosaic_log.h"

namespace {

void discard(const struct __android_logger_data*, const char*) {}

void BM_DisabledLogCall(benchmark::State& state) {
  host_property_reset();
  int value = 0;
  for (auto _ : state) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_DEBUG, "doProcess", 666, "frame %d", ++value);
  }
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_DisabledLogCall);

void BM_EnabledLogCall(benchmark::State& state) {
  host_property_reset();
  __system_property_set("vendor.remosaic.debug.loglevel", "3");
  __android_log_set_logger(discard);
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  int value = 0;
  for (auto _ : state) {
    REMOSAIC_LOG(REMOSAIC_MODULE_SERVER, REMOSAIC_LOG_DEBUG, "doProcess", 666, "frame %d", ++value);
  }
  host_property_reset();
}
BENCHMARK(BM_EnabledLogCall);

}  // namespace

BENCHMARK_MAIN();
