// libFuzzer target for the bus monitor: whatever a line carries must become frames,
// transactions, decoded texts and lines without a fault. The input is a run of pieces: a
// head byte (low four bits: the piece's length less one; high four bits: the silence before
// it, in quarter milliseconds, squared), then the piece's bytes. Addresses 1-4 are given as a
// 753, the rack RTU, a 384 and a 494, so the named decoding is reached too; the others are
// decoded as plain Modbus or learnt from what the input says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "busmon/sniffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vek::TBusDecoder decoder;
  for (const char* m : {"753@1", "rtu@2", "384@3", "494@4"}) decoder.Given(m);
  vek::TBusSniffer sniffer(19200, 10, 200, decoder);
  vek::TBusStats stats;
  int64_t now = 1'000'000'000;
  sniffer.Start(now, vek::TDateTime{0});
  size_t i = 0;
  const auto take = [&] {
    for (const vek::tBusRow& r : sniffer.Take(now)) {
      stats.Add(r);
      if (vek::BusTextLine(r).empty() || vek::BusJsonLine(r).empty() || vek::BusCsvLine(r).empty())
        std::abort();
    }
  };
  while (i < size) {
    const uint8_t head = data[i++];
    const size_t len = std::min<size_t>((head & 0x0F) + 1, size - i);
    const int64_t quiet = int64_t(head >> 4) * int64_t(head >> 4) * 250'000;
    now += quiet;
    take();
    sniffer.Feed(data + i, len, now);
    i += len;
  }
  // Long enough for every frame to end and every request's window to pass.
  now += 1'000'000'000;
  take();
  if (sniffer.Deadline() != -1) std::abort();
  (void)stats.Lines();
  return 0;
}
