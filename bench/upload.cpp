// A 64 KiB application uploaded through the boot loader of an emulated 753 on a paced
// pseudo-terminal (the emulator sends its replies byte by byte at the line speed and starts
// them only once the request would have crossed the line), against the link floor of the
// block phase, with the link settings users get (vekcli's defaults). Per block the wire floor
// is the request (75 bytes: address, 0x10, start, count, byte count, 64 data bytes, the block
// number, CRC) and the reply (8 bytes) at the line speed with 3.5 characters (at least 1.75 ms)
// a frame; the rule floor has the master's 5 ms silence in place of the request's 3.5
// characters. BENCH_SILENCE=MS sets "Silence (ms):" (0: the fast line). Prints the block phase,
// both floors and the ratios, and the whole upload's time (which adds the boot search,
// "FindAPP"'s 2 s, a prescribed wait, and detection).
#include "firmware/upload.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "common/basics.h"
#include "common/report.h"
#include "comms/master.h"
#include "comms/modops.h"
#include "comms/session.h"
#include "device/detect.h"
#include "pacedemu.h"

namespace {

constexpr int kBaud = 115200;
constexpr int kBlocks = 1024;

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The application: 1024 segments of 64 bytes with its header.
vek::Bytes Image() {
  vek::Bytes b(size_t(kBlocks) * 64);
  for (size_t i = 8; i < b.size(); ++i) b[i] = uint8_t(i * 7 + 1);
  b[4] = uint8_t(kBlocks), b[5] = uint8_t(kBlocks >> 8), b[6] = 0x8A, b[7] = 0x0A;
  const uint16_t crc = vek::CrcofBin(b.data() + 4, int32_t(b.size() - 4), 0xFFFF);
  b[0] = uint8_t(crc), b[2] = uint8_t(crc >> 8);
  return b;
}

void BM_Upload64K(benchmark::State& state) {
  TPacedEmu emu({"--model", "753", "--restart-ms", "300", "--flash-ms", "100"}, kBaud);
  const std::string& pty = emu.pty;

  vek::CollectingReport report;
  vek::TModMaster master{&report};
  // Each transaction's own time (from the call to the checked reply), to tell the engine's
  // share of a block from the loader's.
  std::vector<double> txMs;
  master.OnTransaction = [&](int64_t ns, const std::string&) { txMs.push_back(double(ns) / 1e6); };
  vek::TLinkSession session{master};
  vek::TModOps ops{master};
  vek::TSteadyRetryClock clock;
  vek::TDetector det{ops, session, clock, report};
  vek::TLoader1Model loader{ops, det, session, clock, report, {}};
  session.SelectSerial();
  session.SetSerial(pty, kBaud, "8n1");
  session.SetNode("1");
  if (const char* silence = std::getenv("BENCH_SILENCE"))
    session.Fields().Silence->SetText(silence);
  double blocksBeg = 0, blocksEnd = 0;
  loader.OnProgress = [&] {
    const std::string l2 = loader.Label2.Caption();
    if (blocksBeg == 0 && l2.rfind("Uploading Application Size=", 0) == 0) blocksBeg = NowMs();
    if (blocksEnd == 0 && l2 == "Uploading Application...") blocksEnd = NowMs();
  };
  const vek::Bytes img = Image();
  double total = 0;
  for (auto _ : state) {
    det.Discovery();
    const double t0 = NowMs();
    loader.Upload(img, vek::cUploadFid, false);
    total = NowMs() - t0;
  }
  const double charMs = 10.0 * 1000.0 / kBaud;
  const double gapMs = kBaud > 19200 ? 1.75 : 3.5 * charMs;
  const double wireBlock = (75 + 8) * charMs + 2 * gapMs;
  const double ruleBlock = (75 + 8) * charMs + gapMs + std::max(5.0, gapMs);
  const double wire = wireBlock * kBlocks, rule = ruleBlock * kBlocks;
  const double blocks = blocksEnd - blocksBeg;
  std::sort(txMs.begin(), txMs.end());
  const double txMedian = txMs.empty() ? 0 : txMs[txMs.size() / 2];
  std::printf("median transaction %.2f ms over %zu transactions\n", txMedian, txMs.size());
  state.counters["blocks_ms"] = blocks;
  state.counters["wire_ms"] = wire;
  state.counters["rule_ms"] = rule;
  state.counters["per_block_ms"] = blocks / kBlocks;
  state.counters["upload_ms"] = total;
  std::printf(
      "64 KiB at %d Bd, gap %d ms, silence %.2f ms: blocks %.0f ms (%.2f ms each); wire floor "
      "%.0f ms (ratio %.3f), rule floor %.0f ms (ratio %.3f); whole upload %.0f ms\n",
      kBaud, master.ComTmo, double(master.SilenceNs()) / 1e6, blocks, blocks / kBlocks, wire,
      blocks / wire, rule, blocks / rule, total);
  session.Disconnect();
}
BENCHMARK(BM_Upload64K)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
