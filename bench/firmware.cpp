// Time to load a 1 MiB Intel-HEX file into the firmware image (goal: well under 30 ms),
// including clearing the 16 MiB map, reading the file, checking every record and the header
// step; and the same for a 1 MiB S-record file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ini.h"
#include "firmware/image.h"

namespace {

std::string TempFile(const std::string& text) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vekbench-XXXXXX").string();
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) return {};
  ::close(fd);
  vek::WriteFileAtomic(tmpl, text);
  return tmpl;
}

// An application over banks 0 and 1 in 16-byte records (CRLF), repeated until the text is
// 1 MiB: a HEX file of the small and large family holds at most those two banks of code.
std::string HexText(size_t size) {
  std::string text = ";PIC18F46K22\r\n";
  for (uint32_t pass = 0; text.size() < size; ++pass)
    for (uint32_t at = 0x0040; at < 0x20000 && text.size() < size; at += 16) {
      if (at == 0x0040 || at == 0x10000) {
        const uint8_t ext[] = {2, 0, 0, 4, 0, uint8_t(at >> 16)};
        text += ":" + vek::HexApply(ext) + "\r\n";
      }
      uint8_t rec[4 + 16] = {16, uint8_t(at >> 8), uint8_t(at), 0};
      for (int i = 0; i < 16; ++i) rec[4 + i] = uint8_t(at + uint32_t(i) + pass);
      text += ":" + vek::HexApply(rec) + "\r\n";
    }
  return text + ":00000001FF\r\n";
}

// S-records of 32 bytes from 0x001000 up.
std::string MotText(size_t size) {
  std::string text = "S0030000FC\r\n";
  for (uint32_t at = 0x1000; text.size() < size; at += 32) {
    uint8_t rec[4 + 32] = {36, uint8_t(at >> 16), uint8_t(at >> 8), uint8_t(at)};
    uint8_t sum = 0;
    for (int i = 0; i < 32; ++i) rec[4 + i] = uint8_t(at + uint32_t(i));
    for (uint8_t b : rec) sum = uint8_t(sum + b);
    std::string hex = vek::HexApply(rec);  // its checksum byte is the Intel one: replace it
    hex.resize(hex.size() - 2);
    static const char kDigits[] = "0123456789ABCDEF";
    const uint8_t s = uint8_t(0xFF - sum);
    text += "S2" + hex + kDigits[s >> 4] + kDigits[s & 15] + "\r\n";
  }
  return text + "S804000000FB\r\n";
}

vek::TFwImage& Image() {
  static vek::TFwImage img;
  return img;
}

void BM_HexLoad1MiB(benchmark::State& st) {
  const std::string text = HexText(1 << 20);
  const std::string file = TempFile(text);
  if (file.empty()) {
    st.SkipWithError("no temporary file");
    return;
  }
  for (auto _ : st) {
    Image().HexLoader(file, false, 64);
    benchmark::DoNotOptimize(Image().AppTop);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
  st.counters["file_bytes"] = double(text.size());
  std::filesystem::remove(file);
}
BENCHMARK(BM_HexLoad1MiB)->Unit(benchmark::kMillisecond);

void BM_MotLoad1MiB(benchmark::State& st) {
  const std::string text = MotText(1 << 20);
  const std::string file = TempFile(text);
  if (file.empty()) {
    st.SkipWithError("no temporary file");
    return;
  }
  for (auto _ : st) {
    Image().MotLoader(file, 64);
    benchmark::DoNotOptimize(Image().AppTop);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
  st.counters["file_bytes"] = double(text.size());
  std::filesystem::remove(file);
}
BENCHMARK(BM_MotLoad1MiB)->Unit(benchmark::kMillisecond);

// Writing the combined large-family file of the loaded two banks.
void BM_HexSave18F(benchmark::State& st) {
  Image().HexLoadText(HexText(1 << 20), "bench.hex", false, 64);
  for (auto _ : st) benchmark::DoNotOptimize(Image().HexText18F());
}
BENCHMARK(BM_HexSave18F)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
