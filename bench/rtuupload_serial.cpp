// The RTU file manager's upload on a paced pseudo-terminal at 115200 Bd (rtuupload.h). A whole
// MiB takes minutes on the line; RTU_BENCH_KIB sets the size (default 64 KiB, 1024 to send 1 MiB).
#include <cstdlib>

#include "rtuupload.h"

namespace {
void BM_RtuUpload_Serial115200(benchmark::State& state) {
  const char* kib = std::getenv("RTU_BENCH_KIB");
  const size_t n = size_t(kib ? std::max(1, std::atoi(kib)) : 64) * 1024;
  rtubench::Run(state, 115200, n);
}
BENCHMARK(BM_RtuUpload_Serial115200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
