// Throughput of the CRC used on every frame, and the time to load a large INI (model) file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/basics.h"
#include "common/ini.h"

static void BM_CrcofBin256(benchmark::State& st) {
  std::vector<uint8_t> buf(256, 0x5A);
  for (auto _ : st) benchmark::DoNotOptimize(vek::CrcofBin(buf.data(), 256, 0xFFFF));
  st.SetBytesProcessed(int64_t(st.iterations()) * 256);
}
BENCHMARK(BM_CrcofBin256);

// A model file of n keys in sections of 1000 (about 15 bytes a key, CRLF): 80,000 keys make a
// file of 1.2 MB. Loading it and reading every key back must grow linearly with n.
static void BM_IniLoadKeys(benchmark::State& st) {
  const int n = int(st.range(0));
  std::string tmpl = (std::filesystem::temp_directory_path() / "vekbench-XXXXXX").string();
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) {
    st.SkipWithError("no temporary file");
    return;
  }
  ::close(fd);
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (i % 1000 == 0) text += "[Section" + std::to_string(i / 1000) + "]\r\n";
    text += "Key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\r\n";
  }
  vek::WriteFileAtomic(tmpl, text);
  for (auto _ : st) {
    vek::TIniFile ini(tmpl);
    benchmark::DoNotOptimize(ini.ReadInteger("SECTION0", "key999", 0));
  }
  st.counters["keys"] = n;
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
  st.SetComplexityN(n);
  std::filesystem::remove(tmpl);
}
BENCHMARK(BM_IniLoadKeys)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Arg(80'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Every key of the 80,000-key file read back by name after the load, as an editor does.
static void BM_IniReadEveryKey80000(benchmark::State& st) {
  vek::TIniFile ini("/nonexistent/never-saved.ini");
  for (int i = 0; i < 80'000; ++i)
    ini.WriteInteger("Section" + std::to_string(i / 1000), "Key" + std::to_string(i), i);
  for (auto _ : st) {
    int64_t sum = 0;
    for (int i = 0; i < 80'000; ++i)
      sum += ini.ReadInteger("section" + std::to_string(i / 1000), "KEY" + std::to_string(i), 0);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_IniReadEveryKey80000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
