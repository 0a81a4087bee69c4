#pragma once
// vekcli: the command-line front end over the master's operations and detection. Parsing,
// number syntax, output and exit codes live here; the transport comes from a factory so the
// same code runs against the real link or test doubles.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "cli/clipoll.h"
#include "common/errors.h"
#include "common/report.h"
#include "comms/linkcontrol.h"
#include "comms/transactor.h"

namespace vek {

// A command line that cannot be run as written (exit status 2).
class EUsage : public EVekError {
 public:
  using EVekError::EVekError;
};

struct tCliOptions {
  bool tcp = false;            // --tcp given
  std::string port;            // --port PATH
  int32_t baud = 19200;        // --baud N
  std::string format = "8n1";  // --format
  std::string host;            // --tcp HOST[:PORT]
  int32_t tcpPort = 502;
  int32_t node = 0xEE;      // --node (serial default $EE, network 1)
  int32_t timeout = 10;     // --timeout MS: inter-character gap
  int32_t blind = 200;      // --blind MS: reply window
  bool timeoutSet = false;  // --timeout given (else the default of the speed / transport)
  bool blindSet = false;    // --blind given
  std::string silence;      // --silence MS: quiet time before each serial request ("" default)
  bool trace = false;       // --trace: Tx/Rx lines to stderr
  bool hex = false;         // --hex: register values in hexadecimal
  bool help = false;        // --help
  std::string command;
  std::vector<std::string> args;

  // --out FILE: the model file "config read" writes, the report "report" writes.
  std::string out;
  // report --from MODEL.eem: the report of a model file instead of the attached unit.
  std::string from;

  // calibrate --range 24|48|110|220 [--fast]: the 384's automatic calibration.
  int32_t range = 0;
  bool fast = false;

  // produce --model-file F.eem --firmware F.hex [--user-id N] [--lot LN-... --variant V
  // --both-ranges]: production of the attached unit (--yes: update an already produced unit).
  std::string modelFile, firmware, userId, lot;
  int32_t variant = 0;
  bool bothRanges = false;

  // --seg N: the boot loader's segment size for "hex" (32 the small family, larger the large).
  bool segSet = false;
  int32_t seg = 32;

  // Polling of read, read-input, coils and inputs: --repeat N polls (0 = until stopped), one
  // every --interval MS from start to start.
  bool repeatSet = false;
  int32_t repeat = 0;
  int32_t interval = 1000;

  // The live-monitor commands: status --json, events --follow, key test --hold MS,
  // erase-events --yes (and rtu status --json, rtu erase --yes).
  bool json = false, follow = false, yes = false, holdSet = false;
  int32_t hold = 0;
  // virtual-dx --alarm (the "A" labels); osc --tune N (-32..31).
  bool alarm = false, tuneSet = false;
  int32_t tune = 0;

  // sniff [--model MODEL@ADDRESS ...] [--window MS] [--stats] [--json] [--out FILE]: the
  // passive bus monitor (--out: the lines also go to FILE).
  std::vector<std::string> models;
  bool windowSet = false, stats = false;
  int32_t window = 200;

  // inventory PLAN.ini [--json|--csv]; apply PLAN.ini [--store] [--dry-run] [--json]
  // [--out DIR]: the fleet tools over a plan of links and units.
  bool csv = false, store = false, dryRun = false;
};

// Parses argv (without the program name). Raises EUsage with a one-line reason.
tCliOptions ParseCli(const std::vector<std::string>& argv);

// The --help text.
std::string CliHelp();

// The link a command runs over.
struct tCliLink {
  std::shared_ptr<ITransactor> tx;
  std::shared_ptr<ILinkControl> link;
  std::shared_ptr<IRetryClock> clock;
};
// Builds the link for the options; report receives the engine's log lines (Tx/Rx traces).
using tLinkFactory = std::function<tCliLink(const tCliOptions&, IReport& report)>;

// The report vekcli hands to the engine: with --trace the Tx/Rx lines go to err.
class TCliReport : public IReport {
 public:
  TCliReport(std::ostream& err, bool trace) : err_(err), trace_(trace) {}
  void Log(const std::string& line) override;
  void Error(const std::string&) override {}
  void Mesaj(const std::string&) override {}
  void Trace(const std::string&, bool) override {}
  void ShowTransmit(const std::string&) override {}
  void ShowReceive(const std::string&) override {}
  std::ostream& ErrStream() { return err_; }

 private:
  std::ostream& err_;
  bool trace_;
};

// Runs the parsed command over the link; output to out. Raises EVekError on failure.
void RunCli(const tCliOptions& o, const tCliLink& link, IReport& report, std::ostream& out);

// Polling (--repeat): one line per poll on out, "<time stamp>  <values>"; a failed poll writes
// "<time stamp>  <error>" on err and polling goes on (a link that is not open is connected
// first, its failure being that poll's error). At the end, or when poll reports a stop, one
// summary line on err:
//   polls=10 ok=9 failed=1 [No Response: 1] time min/mean/max=12.1/13.0/15.2 ms
// Returns 1 when any poll failed, else 0.
int RunPolling(const tCliOptions& o, const tCliLink& link, std::ostream& out, std::ostream& err,
               IPollControl& poll);

// The whole program: 0 on success, 1 with the error text on err when the device or the link
// fails, 2 for a usage error. poll: the clocks and stop request of polling; nullptr takes the
// real clocks and catches SIGINT and SIGTERM while polling.
int CliMain(const std::vector<std::string>& argv, const tLinkFactory& factory, std::ostream& out,
            std::ostream& err, IPollControl* poll = nullptr);

}  // namespace vek
