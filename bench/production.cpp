// One 753 produced from new (upload of a 40-segment application, unit number, configuration,
// restart, check, log, backup) on a paced pseudo-terminal at 115200 Bd, against the sum of its
// link floors and the waits the sequence asks for. Per transaction the floor is the request
// and the reply (with their CRCs) at the line speed, the device's end-of-frame silence, the
// master's 5 ms silence before sending and the inter-character gap ComTmo that ends a reply;
// the waits are the delays the flow itself takes (the 2 s before "FindAPP" polls the boot
// state, the restart's silence polled through, the boot search), as the retry clock is asked.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "common/basics.h"
#include "common/ini.h"
#include "common/report.h"
#include "comms/master.h"
#include "comms/modops.h"
#include "comms/session.h"
#include "device/detect.h"
#include "editors/editor.h"
#include "editors/editortable.h"
#include "production/prodhost.h"
#include "production/prodmodel.h"
#include "pacedemu.h"

namespace {

constexpr int kBaud = 115200;
constexpr int kTmo = 5;  // ComTmo, ms (a loaded machine splits replies at 2 ms)
constexpr int kSegments = 40;

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Every exchange's bytes on the line, request and reply with their CRCs.
class CountingTx : public vek::ITransactor {
 public:
  explicit CountingTx(vek::TModMaster& m) : m_(m) {}
  int64_t bytes = 0, exchanges = 0;
  vek::Bytes ModTxRx(const vek::Bytes& q, bool log) override {
    ++exchanges;
    bytes += int64_t(q.size()) + 2;
    vek::Bytes r = m_.ModTxRx(q, log);
    bytes += int64_t(r.size()) + 2;
    return r;
  }
  uint8_t ComNod() const override { return m_.ComNod(); }
  bool ComBsy() const override { return m_.ComBsy(); }

 private:
  vek::TModMaster& m_;
};

// The steady clock, adding up the waits the flow asks for.
class WaitClock : public vek::TSteadyRetryClock {
 public:
  int64_t waited = 0;
  void Delay(int64_t ms) override {
    if (ms > 0) waited += ms;
    TSteadyRetryClock::Delay(ms);
  }
};

std::string WriteHex(const std::string& path) {
  std::string text = ";PIC18F4620\n";
  // An Intel-HEX file of kSegments 64-byte segments at 0x0800, identity 0x0A8A.
  vek::Bytes b(size_t(kSegments) * 64);
  for (size_t i = 8; i < b.size(); ++i) b[i] = uint8_t(i * 5 + 3);
  b[6] = 0x8A, b[7] = 0x0A;
  for (size_t at = 0; at < b.size(); at += 16) {
    const uint32_t addr = uint32_t(0x0800 + at);
    uint8_t sum = uint8_t(16 + (addr >> 8) + (addr & 0xFF));
    std::string line = ":10" + vek::IntToHex(addr, 4) + "00";
    for (size_t i = 0; i < 16; ++i) {
      line += vek::IntToHex(b[at + i], 2);
      sum = uint8_t(sum + b[at + i]);
    }
    text += line + vek::IntToHex(uint8_t(-sum), 2) + "\n";
  }
  text += ":00000001FF\n";
  vek::WriteFileAtomic(path, text);
  return path;
}

void BM_Produce753(benchmark::State& state) {
  char tmpl[] = "/tmp/vekbench-XXXXXX";
  const std::string home = mkdtemp(tmpl);
  setenv("VEKSIM_HOME", home.c_str(), 1);
  TPacedEmu emu({"--model", "753", "--unit", "new", "--restart-ms", "300", "--flash-ms", "100"},
                kBaud);
  const std::string& pty = emu.pty;

  vek::CollectingReport report;
  vek::TModMaster master{&report};
  vek::TLinkSession session{master};
  CountingTx tx{master};
  vek::TModOps ops{tx};
  WaitClock clock;
  vek::TDetector det{ops, session, clock, report};
  session.SelectSerial();
  session.SetSerial(pty, kBaud, "8n1");
  session.SetNode("1");
  session.Fields().TmoHigh->SetText(std::to_string(kTmo));
  session.Fields().BlnHigh->SetText("200");

  // The plan: the unit's own configuration as model file, a newer application.
  const std::string model = home + "/plan.eem";
  {
    vek::TPlainEditorHost eh(ops, det, session, report);
    det.Discovery();
    auto ed = vek::MakeEditorFor(det.BotMod, det.BotReg, eh);
    ed->ShowOrRaise();
    ed->ReadConfig();
    ed->SaveModelTo(model);
  }
  const std::string hex = WriteHex(home + "/app.hex");

  vek::TPlainProdHost host(ops, det, session, clock, report);
  vek::TProdModel prod(*vek::ProdDescOf("753"), host);
  host.window = &prod;
  prod.ShowOrRaise();
  prod.FormShow();
  prod.ModelFile.SetText(model);
  prod.FirmwareFile.SetText(hex);
  double total = 0;
  for (auto _ : state) {
    tx.bytes = tx.exchanges = 0;
    clock.waited = 0;
    const double t0 = NowMs();
    try {
      prod.Produce.Click();
    } catch (const std::exception& e) {
      std::printf("Production stopped at stage %d %s: %s\n", prod.Stage(),
                  prod.StageName().c_str(), e.what());
      for (size_t i = report.log.size() > 12 ? report.log.size() - 12 : 0; i < report.log.size(); ++i)
        std::printf("  %s\n", report.log[i].c_str());
    }
    total = NowMs() - t0;
  }
  const double charMs = 10.0 * 1000.0 / kBaud;
  const double gapMs = kBaud > 19200 ? 1.75 : 3.5 * charMs;
  const double link = double(tx.bytes) * charMs + double(tx.exchanges) * (gapMs + 5.0 + kTmo);
  const double floor = link + double(clock.waited);
  state.counters["total_ms"] = total;
  state.counters["link_floor_ms"] = link;
  state.counters["waits_ms"] = double(clock.waited);
  state.counters["ratio"] = total / floor;
  state.counters["exchanges"] = double(tx.exchanges);
  std::printf(
      "753 production at %d Bd, ComTmo %d ms (%s): %.0f ms for %lld exchanges; link floor "
      "%.0f ms + waits %lld ms = %.0f ms; ratio %.3f\n",
      kBaud, kTmo, prod.Status.Text().c_str(), total, static_cast<long long>(tx.exchanges), link,
      static_cast<long long>(clock.waited), floor, total / floor);
  session.Disconnect();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}
BENCHMARK(BM_Produce753)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
