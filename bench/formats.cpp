// Throughput of the CRC used on every frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/basics.h"

static void BM_CrcofBin256(benchmark::State& st) {
  std::vector<uint8_t> buf(256, 0x5A);
  for (auto _ : st) benchmark::DoNotOptimize(vek::CrcofBin(buf.data(), 256, 0xFFFF));
  st.SetBytesProcessed(int64_t(st.iterations()) * 256);
}
BENCHMARK(BM_CrcofBin256);
BENCHMARK_MAIN();
