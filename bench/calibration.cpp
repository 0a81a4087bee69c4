// A whole fast calibration of the 384 by the workshop core: polls per second against the
// emulator (a vekemu process beside this program) over loopback Modbus-TCP through the real
// master, compared with the link floor: every poll makes exactly one read, and a TCP
// transaction cannot end before the reply gap (ComTmo) has passed, so the floor is one poll per
// ComTmo. Also the core's own CPU time per poll against the emulator in-process.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "calib/vek384desk.h"
#include "common/report.h"
#include "comms/linkcontrol.h"
#include "comms/master.h"
#include "device/detect.h"
#include "vekemu/device/device.h"

namespace {

constexpr int kTmo = 1;  // ComTmo, ms

int64_t WallNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::string gSelf;  // this program's folder: vekemu is built beside it

// The emulator as a child process serving TCP on a free port.
struct Emu {
  pid_t pid = -1;
  int port = 0;
  Emu() {
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      const std::string exe = gSelf + "/vekemu";
      execl(exe.c_str(), exe.c_str(), "--model", "384", "--tcp", "127.0.0.1:0", nullptr);
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (line.rfind(':') != std::string::npos) port = std::stoi(line.substr(line.rfind(':') + 1));
  }
  ~Emu() {
    if (pid > 0) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
  }
};

class NetLink : public vek::ILinkControl {
 public:
  NetLink(vek::TModMaster& m, int port) : m_(m), port_(port) {}
  bool IsOpen() const override { return m_.NetOpn; }
  void Connect() override { m_.NetConnect("127.0.0.1", uint16_t(port_)); }
  void Disconnect() override { m_.NetDisconnect(); }
  bool ComFai() const override { return false; }
  void SelectSerial() override {}
  std::vector<std::string> RefreshPorts() override { return {}; }
  void SetSerial(const std::string&, int32_t, const std::string&) override {}
  void SetNode(const std::string&) override {}
  void ProcessEvents() override {}
  void ClearLog() override {}

 private:
  vek::TModMaster& m_;
  int port_;
};

// The bench: START at once, a tick per four polls, OK once done.
struct Host : vek::IDeskHost {
  Host(vek::TModOps& ops, vek::TDetector& det) : ops(ops), det(det) {}
  vek::TModOps& ops;
  vek::TDetector& det;
  vek::TVek384Desk* desk = nullptr;
  int polls = 0;
  std::string status;
  bool IsBusy(vek::TField*) override { return false; }
  vek::TModOps& Ops() override { return ops; }
  void Mesaj(const std::string& t) override { status = t; }
  void FindAPP() override { det.FindAPP(); }
  std::string UnitId() override { return det.UniqeIdTxt; }
  uint16_t Tick() override { return uint16_t(polls / 4); }
  void Discovery() override { det.Discovery(); }
  void RunConsole(vek::TVek384Console& c) override {
    c.StartBtn.Click();
    while (c.Visible() && polls < 4000) {
      ++polls;
      desk->DoSimul();
      if (c.OkBtn.Enabled()) c.OkBtn.Click();
    }
  }
};

bool Calibrate(vek::TModOps& ops, vek::TDetector& det, int& polls) {
  Host host(ops, det);
  vek::TVek384Desk desk(host);
  host.desk = &desk;
  det.Discovery();
  desk.Calib.ReadCalib();
  desk.Calib.AppSetup(ops.ModRead(8, false));
  desk.Console.FastMode.SetChecked(true);
  desk.Calibrate();
  polls = host.polls;
  return host.status == "Calibration Complete.";
}

void BM_CalibrationTcp(benchmark::State& st) {
  Emu emu;
  if (!emu.port) {
    st.SkipWithError("vekemu did not start");
    return;
  }
  vek::CollectingReport report;
  vek::TModMaster m;
  m.Network = true;
  m.SetComNod(1);
  m.ComTmo = kTmo;
  m.ComBln = 500;
  NetLink link(m, emu.port);
  vek::TSteadyRetryClock clock;
  vek::TModOps ops(m);
  vek::TDetector det(ops, link, clock, report);
  int64_t wall = 0, polls = 0;
  for (auto _ : st) {
    int p = 0;
    const int64_t w0 = WallNs();
    bool ok = false;
    try {
      ok = Calibrate(ops, det, p);
    } catch (const std::exception& e) {
      st.SkipWithError(e.what());
      return;
    }
    if (!ok) {
      st.SkipWithError("calibration did not complete");
      return;
    }
    wall += WallNs() - w0;
    polls += p;
  }
  const double perSec = double(polls) / (double(wall) / 1e9);
  st.counters["polls"] = double(polls) / double(st.iterations());
  st.counters["polls/s"] = perSec;
  st.counters["floor polls/s"] = 1000.0 / kTmo;
  st.counters["of floor %"] = 100.0 * perSec / (1000.0 / kTmo);
  if (m.NetOpn) m.NetDisconnect();
}
BENCHMARK(BM_CalibrationTcp)->Unit(benchmark::kMillisecond)->Iterations(3);

// The core's own cost: the emulator in-process behind the transaction seam.
class InProcess : public vek::ITransactor {
 public:
  explicit InProcess(vekemu::Device& d) : d_(d) {}
  int64_t now = 0;
  vek::Bytes ModTxRx(const vek::Bytes& q, bool) override {
    now += 10;
    if (!d_.Accepts(q.at(0), now)) throw vek::EVekError(vek::cNoResponse);
    const auto r = d_.Handle(vek::Bytes(q.begin() + 1, q.end()), now);
    if (!r) throw vek::EVekError(vek::cNoResponse);
    vek::Bytes out(r->size() + 1);
    out[0] = q[0];
    std::copy(r->begin(), r->end(), out.begin() + 1);
    return out;
  }
  uint8_t ComNod() const override { return 0xEE; }
  bool ComBsy() const override { return false; }

 private:
  vekemu::Device& d_;
};

class NoLink : public vek::ILinkControl {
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

void BM_CalibrationInProcess(benchmark::State& st) {
  int64_t polls = 0;
  for (auto _ : st) {
    vekemu::DeviceOptions o;
    vekemu::Device dev(*vekemu::FindModel("384"), o);
    InProcess tx(dev);
    NoLink link;
    vek::TSteadyRetryClock clock;
    vek::CollectingReport report;
    vek::TModOps ops(tx);
    vek::TDetector det(ops, link, clock, report);
    int p = 0;
    if (!Calibrate(ops, det, p)) {
      st.SkipWithError("calibration did not complete");
      return;
    }
    polls += p;
  }
  st.counters["us/poll"] =
      benchmark::Counter(double(polls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CalibrationInProcess)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  gSelf = std::filesystem::absolute(argv[0]).parent_path().string();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
