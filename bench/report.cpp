// The commissioning report of a 753 read from the unit against "Read Config" alone, over a
// paced pty at 19200 Bd: what the report adds to the read (its own detection, the event log
// polled until it stops growing, the HTML written). Prints both times, their ratio and the
// transactions of each (goal: the report adds little to the read, ratio under 1.5). The PDF
// layout runs in vekreport and is not part of this figure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "benchutil.h"
#include "cli/clilink.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "editors/editortable.h"
#include "pacedemu.h"
#include "report/cfgreport.h"

namespace {

constexpr int kBaud = 19200;

// Counts the exchanges the flow makes.
class CountingTx : public vek::ITransactor {
 public:
  explicit CountingTx(vek::ITransactor& t) : t_(t) {}
  vek::Bytes ModTxRx(const vek::Bytes& r, bool log) override {
    ++exchanges;
    return t_.ModTxRx(r, log);
  }
  uint8_t ComNod() const override { return t_.ComNod(); }
  bool ComBsy() const override { return t_.ComBsy(); }
  int64_t exchanges = 0;

 private:
  vek::ITransactor& t_;
};

void BM_ReportAgainstReadConfig(benchmark::State& state) {
  TPacedEmu emu({"--model", "753", "--serial", "812", "--logged", "20"}, kBaud);
  bench::NoReport report;
  vek::tCliOptions o;
  o.port = emu.pty;
  o.baud = kBaud;
  o.timeout = 10;
  o.blind = 200;
  const vek::tCliLink l = vek::MakeCliSession(o, report);
  const std::string html =
      (std::filesystem::temp_directory_path() / "bench_report.html").string();
  for (auto _ : state) {
    CountingTx txRead(*l.tx), txReport(*l.tx);
    // "Read Config" alone, as the editor's button runs it (its own detection included); the
    // editor is chosen first, as the user does by opening the model's window.
    int64_t t0 = 0;
    {
      vek::TModOps ops(txRead);
      vek::TDetector det(ops, *l.link, *l.clock, report);
      vek::TPlainEditorHost host(ops, det, *l.link, report);
      det.Discovery();
      auto ed = vek::MakeEditorFor(det.BotMod, det.BotReg, host);
      ed->ShowOrRaise();
      txRead.exchanges = 0;
      t0 = bench::WallNs();
      ed->ReadConfig();
    }
    const double readMs = double(bench::WallNs() - t0) / 1e6;
    t0 = bench::WallNs();
    {
      vek::TModOps ops(txReport);
      vek::TDetector det(ops, *l.link, *l.clock, report);
      const vek::tCfgReport r = vek::ReportOfDevice(ops, det, *l.link, report, "bench", "now");
      vek::WriteReport(r, html);
      if (!r.Complete()) state.SkipWithError(r.missing.front().c_str());
    }
    const double reportMs = double(bench::WallNs() - t0) / 1e6;
    state.counters["read_ms"] = readMs;
    state.counters["report_ms"] = reportMs;
    state.counters["ratio"] = reportMs / readMs;
    std::printf(
        "753 at %d Bd: Read Config %.0f ms (%lld exchanges, detection included); report %.0f ms "
        "(%lld exchanges): ratio %.2f\n",
        kBaud, readMs, static_cast<long long>(txRead.exchanges), reportMs,
        static_cast<long long>(txReport.exchanges), reportMs / readMs);
  }
  std::remove(html.c_str());
  if (l.link->IsOpen()) l.link->Disconnect();
}
BENCHMARK(BM_ReportAgainstReadConfig)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
