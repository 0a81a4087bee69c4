// Back-to-back transactions of our master and of a libmodbus client against the same
// libmodbus server, over a pseudo-terminal (RTU) and over loopback TCP. Prints
// transactions per second, CPU time per transaction (the calling thread only) and the floor
// our timing rules impose: 5 ms pre-send silence + ComTmo per serial transaction, ComTmo
// per TCP transaction (the reply is only complete once the gap after its last byte passed).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "benchutil.h"
#include "comms/master.h"

namespace {

using bench::ThreadCpuNs;
using bench::WallNs;

constexpr int kSlave = 0x11;
constexpr int kRegs = 10;
constexpr int kTmo = 1;  // ComTmo, ms: the smallest the settings allow


struct Row {
  std::string link, who;
  double txPerSec, wallMs, cpuUs, floorMs;
};
std::vector<Row> rows;

// A libmodbus server answering on ctx in its own thread.
class Server {
 public:
  explicit Server(modbus_t* ctx) : ctx_(ctx) {
    map_ = modbus_mapping_new(0, 0, 64, 0);
    modbus_set_indication_timeout(ctx_, 0, 50000);
  }
  void Start() {
    thread_ = std::thread([this] {
      uint8_t q[MODBUS_TCP_MAX_ADU_LENGTH];
      while (!stop_) {
        const int n = modbus_receive(ctx_, q);
        if (n > 0) modbus_reply(ctx_, q, n, map_);
      }
    });
  }
  ~Server() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    modbus_mapping_free(map_);
    modbus_free(ctx_);
  }

 private:
  modbus_t* ctx_;
  modbus_mapping_t* map_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master);
    unlockpt(master);
    char b[64];
    ptsname_r(master, b, sizeof b);
    slave = b;
  }
  ~Pty() { ::close(master); }
};

// A libmodbus TCP server on an ephemeral loopback port.
struct TcpServer {
  modbus_t* ctx;
  int listenFd;
  uint16_t port = 0;
  std::unique_ptr<Server> server;
  std::thread acceptor;
  TcpServer() {
    ctx = modbus_new_tcp("127.0.0.1", 0);
    listenFd = modbus_tcp_listen(ctx, 1);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    server = std::make_unique<Server>(ctx);
    acceptor = std::thread([this] {
      int s = listenFd;
      modbus_tcp_accept(ctx, &s);
      server->Start();
    });
  }
  void Accepted() { acceptor.join(); }
  ~TcpServer() {
    if (acceptor.joinable()) acceptor.join();
    server.reset();
    ::close(listenFd);
  }
};

template <class F>
void Measure(benchmark::State& st, const char* link, const char* who, double floorMs, F tx) {
  int64_t wall = 0, cpu = 0, n = 0;
  for (auto _ : st) {
    const int64_t w0 = WallNs(), c0 = ThreadCpuNs();
    if (!tx()) {
      st.SkipWithError("transaction failed");
      return;
    }
    cpu += ThreadCpuNs() - c0;
    wall += WallNs() - w0;
    ++n;
  }
  const double wallMs = double(wall) / n / 1e6, cpuUs = double(cpu) / n / 1e3;
  st.counters["tx/s"] = 1000.0 / wallMs;
  st.counters["cpu_us/tx"] = cpuUs;
  st.counters["cpu%"] = 100.0 * cpuUs / 1000.0 / wallMs;
  st.counters["floor_ms"] = floorMs;
  rows.push_back({link, who, 1000.0 / wallMs, wallMs, cpuUs, floorMs});
}

const vek::Bytes kRead = {kSlave, 0x03, 0x00, 0x00, 0x00, kRegs};

void BM_RtuOurs(benchmark::State& st) {
  Pty pty;
  modbus_t* ctx = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
  modbus_set_slave(ctx, kSlave);
  modbus_set_socket(ctx, pty.master);
  Server server(ctx);
  server.Start();
  vek::TModMaster m;
  m.SerialOpen(pty.slave, 7, 0);
  m.SetComNod(kSlave);
  m.ComTmo = kTmo;
  m.ComBln = 500;
  Measure(st, "RTU over pty", "ours", 5.0 + kTmo, [&] {
    try {
      return m.ModTxRx(kRead, false).size() == 3 + 2 * kRegs;
    } catch (const std::exception&) {
      return false;
    }
  });
}

// The pause a paced libmodbus client keeps before each request: the same idle time our
// rules put into a transaction, so that both pay the same wake-ups of sleeping threads.
void Pause(int64_t ns) {
  const int64_t until = WallNs() + ns;
  const timespec ts{time_t(until / 1000000000), long(until % 1000000000)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

void BM_RtuLibmodbus(benchmark::State& st) {
  const bool paced = st.range(0) != 0;
  Pty pty;
  modbus_t* ctx = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
  modbus_set_slave(ctx, kSlave);
  modbus_set_socket(ctx, pty.master);
  Server server(ctx);
  server.Start();
  modbus_t* cl = modbus_new_rtu(pty.slave.c_str(), 115200, 'N', 8, 1);
  modbus_set_slave(cl, kSlave);
  if (modbus_connect(cl) != 0) {
    st.SkipWithError("libmodbus client could not open the pty");
    modbus_free(cl);
    return;
  }
  uint16_t regs[kRegs];
  Measure(st, "RTU over pty", paced ? "libmodbus paced" : "libmodbus", 5.0 + kTmo, [&] {
    if (paced) Pause((5 + kTmo) * 1000000LL);
    return modbus_read_registers(cl, 0, kRegs, regs) == kRegs;
  });
  modbus_close(cl);
  modbus_free(cl);
}

void BM_TcpOurs(benchmark::State& st) {
  TcpServer srv;
  vek::TModMaster m;
  m.Network = true;
  m.SetComNod(kSlave);
  m.ComTmo = kTmo;
  m.ComBln = 2000;
  m.NetConnect("127.0.0.1", srv.port);
  srv.Accepted();
  Measure(st, "TCP loopback", "ours", kTmo, [&] {
    try {
      return m.ModTxRx(kRead, false).size() == 3 + 2 * kRegs;
    } catch (const std::exception&) {
      return false;
    }
  });
  m.NetDisconnect();
}

void BM_TcpLibmodbus(benchmark::State& st) {
  const bool paced = st.range(0) != 0;
  TcpServer srv;
  modbus_t* cl = modbus_new_tcp("127.0.0.1", srv.port);
  if (modbus_connect(cl) != 0) {
    st.SkipWithError("libmodbus client could not connect");
    modbus_free(cl);
    return;
  }
  srv.Accepted();
  uint16_t regs[kRegs];
  Measure(st, "TCP loopback", paced ? "libmodbus paced" : "libmodbus", kTmo, [&] {
    if (paced) Pause(kTmo * 1000000LL);
    return modbus_read_registers(cl, 0, kRegs, regs) == kRegs;
  });
  modbus_close(cl);
  modbus_free(cl);
}

BENCHMARK(BM_RtuOurs)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtuLibmodbus)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// TCP on loopback varies from run to run: five runs each, ours and libmodbus interleaved
// (main asks for random interleaving), and the table shows the median.
BENCHMARK(BM_TcpOurs)
    ->Iterations(1000)
    ->Repetitions(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TcpLibmodbus)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1000)
    ->Repetitions(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// How late this machine wakes a thread from a 1 ms sleep: every sleep of the master (the
// pre-send silence, the gap) pays it, so it is the part of "vs floor" the code cannot help.
double WakeOvershootUs() {
  int64_t late = 0;
  const int n = 200;
  for (int i = 0; i < n; ++i) {
    const int64_t t0 = WallNs();
    const timespec ts{0, 1000000};
    ppoll(nullptr, 0, &ts, nullptr);
    late += WallNs() - t0 - 1000000;
  }
  return double(late) / n / 1e3;
}

// The rows of the same link and master as one: the median run (by time per transaction).
std::vector<Row> Medians(const std::vector<Row>& all) {
  std::vector<Row> out;
  std::vector<std::string> seen;
  for (const Row& r : all) {
    const std::string key = r.link + "|" + r.who;
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    std::vector<Row> same;
    for (const Row& s : all)
      if (s.link == r.link && s.who == r.who) same.push_back(s);
    std::sort(same.begin(), same.end(),
              [](const Row& a, const Row& b) { return a.wallMs < b.wallMs; });
    out.push_back(same[same.size() / 2]);
  }
  return out;
}

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.push_back(interleave.data());
  argc = int(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double wake = WakeOvershootUs();
  std::printf("\n%-14s %-16s %9s %10s %11s %6s %9s %9s\n", "link", "master", "tx/s", "ms/tx",
              "cpu us/tx", "cpu%", "floor ms", "vs floor");
  for (const Row& r : Medians(rows))
    std::printf("%-14s %-16s %9.1f %10.3f %11.1f %5.1f%% %9.3f %+8.1f%%\n", r.link.c_str(),
                r.who.c_str(), r.txPerSec, r.wallMs, r.cpuUs, 100.0 * r.cpuUs / 1000.0 / r.wallMs,
                r.floorMs, 100.0 * (r.wallMs - r.floorMs) / r.floorMs);
  std::printf(
      "(floor: our timing rules per transaction, 5 ms silence + %d ms gap on serial, "
      "%d ms gap on TCP (an old figure: replies of a known size, TCP's always, wait no gap now); "
      "\"paced\" sleeps as long as the floor before each request, so it pays the same "
      "wake-ups; TCP rows: the median of 5 interleaved runs)\n",
      kTmo, kTmo);
  std::printf(
      "this machine wakes a thread %.0f us late from a 1 ms sleep on average "
      "(serial transactions sleep twice, TCP transactions once)\n",
      wake);
  std::printf(
      "goal: ours within 5%% of the floor plus what the paced client pays beyond it, "
      "CPU under 10%% of wall time\n");
  return 0;
}
