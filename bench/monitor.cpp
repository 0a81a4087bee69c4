// A 753 monitor polling back to back over a paced emulator on a pseudo-terminal, at 19200 and
// 115200 baud: polls per second against the link floor, and the CPU time the polling thread
// spends per poll (the rest of the poll it sleeps in the wait for the reply).
//
// The floor of one poll is its one status read on the line and the waits the rules impose
// around it: the poll's wait for the PC clock to step (it stamps the read; measured per poll,
// under 1 ms), 5 ms silence before the request, the request (8 bytes) at 10 bits a character,
// the device's end-of-frame silence (3.5 characters, at least 1.75 ms), the reply (79 bytes),
// and the gap (ComTmo) after the reply's last byte that completes it.

#include "monitors/monitor.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "benchutil.h"
#include "comms/master.h"
#include "comms/modops.h"
#include "comms/portformats.h"
#include "device/detect.h"

namespace {

using bench::NoReport;
using bench::ThreadCpuNs;
using bench::WallNs;



// The serial port is opened once, before the polls.
class OpenLink : public vek::ILinkControl {
 public:
  bool IsOpen() const override { return true; }
  void Connect() override {}
  void Disconnect() override {}
  bool ComFai() const override { return false; }
  void SelectSerial() override {}
  std::vector<std::string> RefreshPorts() override { return {}; }
  void SetSerial(const std::string&, int32_t, const std::string&) override {}
  void SetNode(const std::string&) override {}
  void ProcessEvents() override {}
  void ClearLog() override {}
};

// The emulator executable (beside this one's folder) serving a paced 753 on a pty.
struct Emulator {
  explicit Emulator(int baud) {
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return;
    const std::string exe =
        std::filesystem::path(self).parent_path().parent_path().string() + "/vekemu";
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      const std::string b = std::to_string(baud);
      execl(exe.c_str(), exe.c_str(), "--model", "753", "--pty", "--baud", b.c_str(), "--pace",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    fd = out[0];
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') slave += c;
    failed = slave.empty();
  }
  ~Emulator() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (fd >= 0) close(fd);
  }
  pid_t pid = -1;
  int fd = -1;
  std::string slave;
  bool failed = true;
};

void Run(benchmark::State& st, int baud, const std::string& slave);

void BM_Monitor753(benchmark::State& st) {
  const int baud = int(st.range(0));
  Emulator emu(baud);
  if (emu.failed) {
    st.SkipWithError("no emulator");
    return;
  }
  try {
    Run(st, baud, emu.slave);
  } catch (const std::exception& e) {
    st.SkipWithError(e.what());
  }
}

void Run(benchmark::State& st, int baud, const std::string& slave) {
  NoReport report;
  vek::TModMaster master(&report);
  master.SerialOpen(slave, vek::SpeedIndexOf(baud), vek::FormatIndexOf("8n1"));
  master.SetComNod(1);
  master.ComTmo = baud > 19200 ? 5 : 10;  // the port window's defaults for the speed
  master.ComBln = 200;
  vek::TModOps ops(master);
  OpenLink link;
  vek::TSteadyRetryClock clock;
  vek::TDetector det(ops, link, clock, report);
  vek::TPlainMonitorHost host(ops, det, link);
  // The PC clock as the monitor reads it, timing its busy wait for the next step: from the
  // first of three or more reads of one value to the read that shows the next.
  int64_t stepWaitNs = 0, firstSeenNs = 0;
  int sameReads = 0;
  vek::TDateTime shown{};
  host.clock = [&] {
    const int64_t at = WallNs();
    const vek::TDateTime t = vek::NowLocal();
    if (t != shown) {
      if (sameReads >= 3) stepWaitNs += at - firstSeenNs;
      shown = t, firstSeenNs = at, sameReads = 1;
    } else {
      ++sameReads;
    }
    return t;
  };
  vek::TMonitor mon(vek::cVek753Mon, host);
  mon.ShowOrRaise();
  mon.StartScan.SetChecked(true);
  for (int i = 0; i < 3; ++i) mon.DoSimul();  // settle
  const double charMs = 10.0 * 1000.0 / baud;
  const double lineMs = 5.0 + master.ComTmo + (8.0 + 79.0) * charMs + std::max(3.5 * charMs, 1.75);
  stepWaitNs = 0;
  int64_t wall = 0, cpu = 0, n = 0, errors = 0;
  for (auto _ : st) {
    const int64_t w0 = WallNs(), c0 = ThreadCpuNs();
    try {
      mon.DoSimul();
    } catch (const std::exception&) {
      // As in the window: the error is shown and the next poll goes on. A loaded machine
      // that stalls the emulator past the character gap cuts a reply now and then.
      ++errors;
    }
    cpu += ThreadCpuNs() - c0;
    wall += WallNs() - w0;
    ++n;
  }
  const double wallMs = double(wall) / double(n) / 1e6, cpuUs = double(cpu) / double(n) / 1e3;
  const double stepMs = double(stepWaitNs) / double(n) / 1e6;
  const double floorMs = lineMs + stepMs;
  st.counters["clock_step_ms"] = stepMs;
  st.counters["polls/s"] = 1000.0 / wallMs;
  st.counters["floor_polls/s"] = 1000.0 / floorMs;
  st.counters["of_floor"] = floorMs / wallMs;
  st.counters["cpu_us/poll"] = cpuUs;
  st.counters["cpu%"] = 100.0 * cpuUs / 1000.0 / wallMs;
  st.counters["errors"] = double(errors);
  master.SerialClose();
}
BENCHMARK(BM_Monitor753)->Arg(19200)->Arg(115200)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
