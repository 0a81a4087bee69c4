// A whole event log of 1,000 records (999 logged and the power-up) read by "vekcli events
// --follow" from an emulated 494: over a paced pseudo-terminal at 19200 Bd (against the wire
// floor of its reads: each request and reply at the line speed with 3.5 characters a frame)
// and over loopback TCP. The time runs from the start of the command (identification
// included) to its first pause, which comes once a read brought less than a whole block: the
// end of the log. Each case in a process of its own (a stopped emulator stays stopped in its
// process).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "benchutil.h"
#include "cli/cli.h"
#include "cli/clilink.h"
#include "cli/climon.h"
#include "pacedemu.h"

namespace {

using bench::WallNs;

constexpr int kEvents = 1000;

// Real time; the first pause asked for ends the command.
class StopAtFirstWait : public vek::IPollControl {
 public:
  int64_t NowUs() override { return WallNs() / 1000; }
  std::string Stamp() override { return ""; }
  bool WaitUntil(int64_t) override {
    stopped = true;
    return false;
  }
  bool Stopped() override { return stopped; }
  bool stopped = false;
};

// The emulator served over loopback TCP in a thread of this process.
struct TTcpEmu {
  explicit TTcpEmu(std::vector<std::string> args)
      : cfg([&] {
          args.insert(args.end(), {"--tcp", "127.0.0.1:0"});
          return vekemu::ParseCommandLine(args);
        }()),
        dev(*cfg.Model, cfg.Dev) {
    std::promise<std::string> ready;
    std::future<std::string> got = ready.get_future();
    thread = std::thread([this, &ready] {
      vekemu::ServeTcp(
          cfg, dev, [&ready](const std::string& p) { ready.set_value(p); },
          [](const std::string&) {});
    });
    where = got.get();
  }
  ~TTcpEmu() {
    vekemu::RequestStop();
    thread.join();
  }
  vekemu::EmuConfig cfg;
  vekemu::Device dev;
  std::thread thread;
  std::string where;  // host:port
};

// Runs the command; returns its time in ms and the number of event lines.
double Run(const std::vector<std::string>& argv, size_t& lines) {
  const vek::tCliOptions o = vek::ParseCli(argv);
  std::ostringstream err;
  vek::TCliReport report(err, false);
  const vek::tCliLink l = vek::MakeCliSession(o, report, "/sys/class/tty", "/dev");
  StopAtFirstWait poll;
  std::ostringstream out;
  const int64_t t0 = WallNs();
  vek::RunMonitorCli(o, l, report, out, poll);
  const double ms = double(WallNs() - t0) / 1e6;
  vek::HandBack(l);
  lines = 0;
  for (char c : out.str()) lines += c == '\n';
  return ms;
}

void Serial() {
  const int baud = 19200;
  TPacedEmu emu({"--model", "494", "--node", "1", "--logged", std::to_string(kEvents - 1)}, baud);
  size_t lines = 0;
  const double ms = Run({"--port", emu.pty, "--node", "1", "events", "--follow"}, lines);
  // Reads of 6 records: request 13 bytes with CRC, reply 5 + 124 with CRC; the last read
  // brings the rest. Identification left out of the floor.
  const int reads = kEvents / 6 + 1;
  const double charMs = 10000.0 / baud, gapMs = 3.5 * charMs;
  const double wire = reads * ((13 + 129) * charMs + 2 * gapMs);
  std::printf("events --follow, %d records, pty %d Bd: %.0f ms, %zu lines; wire floor of the "
              "log reads %.0f ms, ratio %.2f\n",
              kEvents, baud, ms, lines, wire, ms / wire);
}

void Tcp() {
  TTcpEmu emu({"--model", "494", "--node", "1", "--logged", std::to_string(kEvents - 1)});
  size_t lines = 0;
  const double ms = Run({"--tcp", emu.where, "--node", "1", "events", "--follow"}, lines);
  std::printf("events --follow, %d records, loopback TCP: %.0f ms, %zu lines\n", kEvents, ms,
              lines);
}

}  // namespace

int main() {
  std::fflush(stdout);
  for (void (*f)() : {&Serial, &Tcp}) {
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      f();
      std::fflush(stdout);
      _exit(0);
    }
    waitpid(child, nullptr, 0);
  }
  return 0;
}
