// A whole fast calibration of the 384 by the workshop core: polls per second against the
// emulator (served from a thread of this program) over loopback Modbus-TCP through the real
// master, compared with the link floor: every poll makes exactly one read, so the calibration
// cannot poll faster than bare reads of the values block back to back on the same link (over
// TCP the header's length ends a reply, so that floor is the loopback round trip). Also the
// core's own CPU time per poll against the emulator in-process.
#include <benchmark/benchmark.h>

#include <ctime>
#include <future>
#include <string>
#include <thread>

#include "calib/vek384desk.h"
#include "common/report.h"
#include "comms/linkcontrol.h"
#include "comms/master.h"
#include "device/detect.h"
#include "vekemu/device/device.h"
#include "vekemu/options.h"
#include "vekemu/wire/links.h"

namespace {

constexpr int kTmo = 1;  // ComTmo, ms

int64_t WallNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The emulated 384 served over loopback TCP from a thread of this program.
struct Emu {
  vekemu::EmuConfig cfg = vekemu::ParseCommandLine({"--model", "384", "--tcp", "127.0.0.1:0"});
  vekemu::Device dev{*cfg.Model, cfg.Dev};
  std::thread thread;
  int port = 0;
  Emu() {
    std::promise<std::string> ready;
    thread = std::thread([&] {
      vekemu::ServeTcp(
          cfg, dev, [&](const std::string& a) { ready.set_value(a); }, [](const std::string&) {});
    });
    const std::string a = ready.get_future().get();
    port = std::stoi(a.substr(a.rfind(':') + 1));
  }
  ~Emu() {
    vekemu::RequestStop();
    thread.join();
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
  // The link floor: bare reads of the values block (the largest of the four) back to back.
  std::vector<uint16_t> w(49);
  const int reads = 500;
  const int64_t r0 = WallNs();
  for (int i = 0; i < reads; ++i) ops.ModReadMulti(1280, 49, w, false);
  const double floorPerSec = reads / (double(WallNs() - r0) / 1e9);
  const double perSec = double(polls) / (double(wall) / 1e9);
  st.counters["polls"] = double(polls) / double(st.iterations());
  st.counters["polls/s"] = perSec;
  st.counters["floor reads/s"] = floorPerSec;
  st.counters["of floor %"] = 100.0 * perSec / floorPerSec;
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

BENCHMARK_MAIN();
