// A 1 MiB file uploaded by the RTU file manager over Modbus-TCP on loopback (rtuupload.h).
#include "rtuupload.h"

namespace {
void BM_RtuUpload1MiB_Tcp(benchmark::State& state) {
  rtubench::Run(state, 0, 1048576);
}
BENCHMARK(BM_RtuUpload1MiB_Tcp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
