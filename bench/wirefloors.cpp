// Serial transactions of our master against the two floors of the line, with the defaults a
// user gets (vekcli's gap, reply window and silence), on a paced pseudo-terminal (the emulator
// answers byte by byte at the line speed, once the request would have crossed the line):
//   wire floor: request and reply bytes at the line speed plus 3.5 characters per frame;
//   rule floor: the wire floor with the 5 ms silence before the request in place of the
//               request's 3.5 characters (the silence the master keeps by default).
// Rows: the monitor's status read (37 registers) at 115200 and 19200 Bd, a configuration block
// (30 registers) at 19200 Bd, an RTU file block (64 bytes, 0x14) at 115200 Bd; each with the
// default silence and with the fast line (silence 0: the standard's 3.5 characters, at least
// 1.75 ms), and libmodbus on the same line where it has the function. Each figure is the
// median of 5 runs in this process; a failed transaction (a cut reply) is counted.
// BENCH_POLLS=N sets the transactions per run (default 200); BENCH_ROW=k runs row k (from 1)
// alone (BENCH_POLLS=2000 BENCH_ROW=1: 10,000 polls at 115200 Bd a column, as under load).
#include <modbus/modbus.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "benchutil.h"
#include "comms/master.h"
#include "comms/modops.h"
#include "pacedemu.h"

namespace {

using bench::WallNs;

constexpr int kRuns = 5;

int Polls() {
  const char* e = std::getenv("BENCH_POLLS");
  const int n = e ? std::atoi(e) : 0;
  return n > 0 ? n : 200;
}

int SpeedIndex(int baud) {
  return baud == 115200 ? 7 : baud == 19200 ? 4 : 3;
}

// One character (8n1: 10 bits) and the frame gap (3.5 characters, at least 1.75 ms), in ms.
double CharMs(int baud) {
  return 10000.0 / baud;
}
double GapMs(int baud) {
  return std::max(3.5 * CharMs(baud), 1.75);
}

struct Case {
  const char* name;
  std::vector<std::string> emu;  // the emulator's command line
  int baud;
  vek::Bytes request;  // without CRC
  int replyBytes;      // with CRC
};

struct Figure {
  double msPerTx = 0;
  int failed = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Our master: n transactions back to back, the median of the runs' time per transaction.
Figure RunOurs(const std::string& pty, const Case& c, int silenceUs, int n) {
  bench::NoReport report;
  vek::TModMaster m(&report);
  m.SerialOpen(pty, SpeedIndex(c.baud), 0);
  m.SetComNod(0xEE);
  m.ComTmo = c.baud >= 38400 ? 5 : 10;  // vekcli's defaults
  m.ComBln = 200;
#ifndef VEK_BENCH_TODAY
  m.SilenceUs = silenceUs;
#else
  (void)silenceUs;
#endif
  for (int i = 0; i < 3; ++i) {  // settle the line (the first request after the open)
    try {
      m.ModTxRx(c.request, false);
    } catch (const std::exception&) {
    }
  }
  std::vector<double> runs;
  Figure f;
  for (int r = 0; r < kRuns; ++r) {
    const int64_t t0 = WallNs();
    for (int i = 0; i < n; ++i) {
      try {
        m.ModTxRx(c.request, false);
      } catch (const std::exception&) {
        ++f.failed;
      }
    }
    runs.push_back(double(WallNs() - t0) / 1e6 / n);
  }
  f.msPerTx = Median(runs);
  m.SerialClose();
  return f;
}

// libmodbus on the same line: register reads only.
Figure RunLibmodbus(const std::string& pty, const Case& c, int n) {
  Figure f;
  modbus_t* ctx = modbus_new_rtu(pty.c_str(), c.baud, 'N', 8, 1);
  if (!ctx || modbus_connect(ctx) != 0) {
    if (ctx) modbus_free(ctx);
    f.msPerTx = -1;
    return f;
  }
  modbus_set_slave(ctx, 0xEE);
  modbus_set_response_timeout(ctx, 0, 200000);
  const int addr = c.request[2] << 8 | c.request[3];
  const int count = c.request[4] << 8 | c.request[5];
  uint16_t regs[128];
  for (int i = 0; i < 3; ++i) modbus_read_registers(ctx, addr, count, regs);
  std::vector<double> runs;
  for (int r = 0; r < kRuns; ++r) {
    const int64_t t0 = WallNs();
    for (int i = 0; i < n; ++i)
      if (modbus_read_registers(ctx, addr, count, regs) != count) ++f.failed;
    runs.push_back(double(WallNs() - t0) / 1e6 / n);
  }
  f.msPerTx = Median(runs);
  modbus_close(ctx);
  modbus_free(ctx);
  return f;
}

}  // namespace

int main() {
  const int n = Polls();
  // The RTU's back copy B1 holds 64 KiB to read from.
  char dir[] = "/tmp/bench_wirefloors_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string file = std::string(dir) + "/b1.rtua";
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 65536; ++i) out.put(char(i * 7 + i / 256));
  }
  const std::vector<Case> cases = {
      {"status read, 37 registers", {"--model", "753"}, 115200,
       {0xEE, 0x03, 0x00, 0x30, 0x00, 37}, 5 + 74},
      {"status read, 37 registers", {"--model", "753"}, 19200,
       {0xEE, 0x03, 0x00, 0x30, 0x00, 37}, 5 + 74},
      {"config block, 30 registers", {"--model", "753"}, 19200,
       {0xEE, 0x03, 0x00, 0x80, 0x00, 30}, 5 + 60},
      {"RTU file block, 64 bytes", {"--model", "rtu", "--rtu-file", "B1=" + file}, 115200,
       {0xEE, 0x14, 0x06, 0x05, 0xB1, 0x00, 0x00, 0x00, 64}, 7 + 64},
  };
  std::printf("%d transactions a run, median of %d runs; ms per transaction\n", n, kRuns);
  std::printf("%-28s %6s %8s %8s | %-17s | %-17s | %s\n", "transaction", "baud", "wire", "rule",
              "ours, silence 5ms", "ours, fast line", "libmodbus");
  std::fflush(stdout);
  const char* only = std::getenv("BENCH_ROW");
  int row = 0;
  for (const Case& c : cases) {
    if (++row, only && std::atoi(only) != row) continue;
    // One emulator a process: a stopped one stays stopped for the rest of its process.
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child > 0) {
      waitpid(child, nullptr, 0);
      continue;
    }
    TPacedEmu emu(c.emu, c.baud);
    const double bytes = double(c.request.size() + 2 + size_t(c.replyBytes));
    const double wire = bytes * CharMs(c.baud) + 2 * GapMs(c.baud);
    const double rule = bytes * CharMs(c.baud) + GapMs(c.baud) + std::max(5.0, GapMs(c.baud));
    const Figure def = RunOurs(emu.pty, c, 5000, n);
#ifndef VEK_BENCH_TODAY
    const Figure fast = RunOurs(emu.pty, c, 0, n);
#else
    const Figure fast{-1, 0};
#endif
    const bool regs = c.request[1] == 0x03;
    const Figure lib = regs ? RunLibmodbus(emu.pty, c, n) : Figure{-1, 0};
    char a[64], b[64], l[64];
    std::snprintf(a, sizeof a, "%6.2f %4.2fR f%d", def.msPerTx, def.msPerTx / rule, def.failed);
    if (fast.msPerTx > 0)
      std::snprintf(b, sizeof b, "%6.2f %4.2fW f%d", fast.msPerTx, fast.msPerTx / wire,
                    fast.failed);
    else
      std::snprintf(b, sizeof b, "%s", "-");
    if (lib.msPerTx > 0)
      std::snprintf(l, sizeof l, "%6.2f %4.2fW f%d", lib.msPerTx, lib.msPerTx / wire, lib.failed);
    else
      std::snprintf(l, sizeof l, "%s", "-");
    std::printf("%-28s %6d %8.2f %8.2f | %-17s | %-17s | %s\n", c.name, c.baud, wire, rule, a, b,
                l);
    std::fflush(stdout);
    _exit(0);
  }
  std::printf("R: against the rule floor, W: against the wire floor, fN: N failed transactions\n");
  std::remove(file.c_str());
  rmdir(dir);
  return 0;
}
