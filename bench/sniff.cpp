// The bus monitor keeping up with a busy line: our master polls a paced 753 back to back (its
// status record, 37 registers) at 115200 baud while the listener hears every byte through the
// emulator's tap, in a thread of its own as the window runs it. Prints the polls, the
// transactions the listener made of them (all must be there and whole: no lost frame, no bad
// CRC, no reply without its request), and the listener's CPU time as a share of one core
// (goal: under 5 %).
//
// The line it listens to: per poll the request (8 bytes) and the reply (79 bytes) at 10 bits
// a character, with the device's end-of-frame silence (3.5 characters, at least 1.75 ms)
// before the reply: the wire floor; the rule floor adds the master's 5 ms pre-send silence
// and the gap (ComTmo, 5 ms at this speed) that completes its reply. No peer: libmodbus has
// no passive listener. SNIFF_DEBUG=1 prints every transaction the listener did not hear whole.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>
#include <unistd.h>

#include "busmon/sniffer.h"
#include "comms/comms.h"
#include "benchutil.h"
#include "comms/master.h"
#include "comms/modops.h"
#include "comms/portformats.h"
#include "pacedemu.h"

namespace {

using bench::NoReport;
using bench::ThreadCpuNs;
using bench::WallNs;

constexpr int kBaud = 115200;
constexpr int kPolls = 400;



// The listener on the tap, in its own thread: what it made of the line, and its CPU time.
struct Listener {
  explicit Listener(const std::string& tap) {
    port.Listen = true;
    port.Device = tap;
    port.Baudrate = vek::br115200;
    port.Open();
    sniffer = std::make_unique<vek::TBusSniffer>(kBaud, 10, vek::cBusWindowMs, decoder);
    thread = std::thread([this] {
      const int64_t c0 = ThreadCpuNs(), w0 = WallNs();
      vek::tListenHooks h;
      h.stop = [this] { return stop.load(); };
      h.started = [this] { started = true; };
      h.row = [this](const vek::tBusRow& r) {
        ++kinds[r.tx.errorText.empty() ? std::string("whole") : r.tx.errorText];
        if (getenv("SNIFF_DEBUG") && !r.tx.errorText.empty())
          std::fprintf(stderr, "%s\n", vek::BusJsonLine(r).c_str());
        ++heard;
      };
      try {
        vek::ListenBus(port, vek::SteadyClock::Instance(), *sniffer, h);
      } catch (const std::exception& e) {
        failure = e.what();
      }
      cpuNs = ThreadCpuNs() - c0;
      wallNs = WallNs() - w0;
    });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Stop() {
    stop = true;
    thread.join();
  }
  vek::TComms1 port;
  vek::TBusDecoder decoder;
  std::unique_ptr<vek::TBusSniffer> sniffer;
  std::thread thread;
  std::atomic<bool> stop{false}, started{false};
  std::atomic<int> heard{0};
  std::map<std::string, int> kinds;  // read after the thread ended
  std::string failure;
  int64_t cpuNs = 0, wallNs = 0;
};

void BM_Sniff(benchmark::State& st) {
  const std::string tap =
      (std::filesystem::temp_directory_path() / ("vekbench-tap-" + std::to_string(getpid())))
          .string();
  TPacedEmu emu({"--model", "753", "--node", "1", "--tap", tap}, kBaud);
  NoReport report;
  vek::TModMaster master(&report);
  master.SerialOpen(emu.pty, vek::SpeedIndexOf(kBaud), vek::FormatIndexOf("8n1"));
  master.SetComNod(1);
  master.ComTmo = 5;  // the port window's defaults at this speed
  master.ComBln = 200;
  vek::TModOps ops(master);
  std::vector<uint16_t> w(37);
  Listener listener(tap);
  int polls = 0, failed = 0;
  const int64_t w0 = WallNs();
  for (auto _ : st) {
    for (int i = 0; i < kPolls; ++i) {
      ++polls;
      try {
        ops.ModReadMulti(48, 37, w, false);
      } catch (const std::exception&) {
        ++failed;
      }
    }
  }
  const int64_t pollNs = WallNs() - w0;
  // The last transaction is taken once the line has been quiet for the frame gap.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (listener.heard < polls && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  listener.Stop();
  master.SerialClose();

  const double charMs = 10.0 * 1000.0 / kBaud;
  const double wireMs = (8.0 + 79.0) * charMs + std::max(3.5 * charMs, 1.75);
  const double ruleMs = wireMs + 5.0 + master.ComTmo;
  const double cpuPct = 100.0 * double(listener.cpuNs) / double(std::max<int64_t>(listener.wallNs, 1));
  const int whole = listener.kinds["whole"];
  st.counters["polls"] = polls;
  st.counters["master_failed"] = failed;
  st.counters["heard_whole"] = whole;
  st.counters["lost"] = polls - whole;
  st.counters["listener_cpu%"] = cpuPct;
  std::printf("\n%d polls of 37 registers at %d Bd in %.2f s (%.2f ms a poll; wire floor %.2f ms, "
              "rule floor %.2f ms), %d failed at the master\n",
              polls, kBaud, double(pollNs) / 1e9, double(pollNs) / 1e6 / polls, wireMs, ruleMs,
              failed);
  std::printf("the listener heard %d transactions:", listener.heard.load());
  for (const auto& [kind, n] : listener.kinds) std::printf(" %s %d,", kind.c_str(), n);
  std::printf(" lost %d%s\n", polls - whole,
              listener.failure.empty() ? "" : (", failed: " + listener.failure).c_str());
  std::printf("listener CPU: %.2f %% of one core (%.1f ms over %.2f s; goal under 5 %%)\n", cpuPct,
              double(listener.cpuNs) / 1e6, double(listener.wallNs) / 1e9);
}
BENCHMARK(BM_Sniff)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
