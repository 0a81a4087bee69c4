// vekcli's passive bus monitor.
#include "cli/clisniff.h"

#include <fstream>
#include <memory>
#include <ostream>

#include "busmon/sniffer.h"
#include "comms/comms.h"
#include "comms/portformats.h"

namespace vek {

namespace {

// How often --stats prints the statistics while listening.
constexpr int64_t kStatsEveryNs = 10'000'000'000;

// An empty summary prints 'no transactions heard', so stopping before any traffic still reports
// something.
void PrintStats(const TBusStats& stats, std::ostream& err) {
  const auto lines = stats.Lines();
  if (lines.empty()) err << "no transactions heard\n";
  for (const std::string& l : lines) err << l << '\n';
  err << std::flush;
}

}  // namespace

void CheckSniffArgs(const tCliOptions& o) {
  // For other commands, only the rejection of the sniff-only options applies.
  if (o.command != "sniff") {
    if (!o.models.empty()) throw EUsage("--model applies to 'sniff' only");
    if (o.windowSet) throw EUsage("--window applies to 'sniff' only");
    if (o.stats) throw EUsage("--stats applies to 'sniff' only");
    return;
  }
  if (o.tcp) throw EUsage("sniff listens on a serial line: give --port PATH, not --tcp");
  // Each --model is parsed now by a throw-away decoder, so a bad model fails as a usage error
  // before the port opens. Its text is prefixed with '--model: '.
  TBusDecoder d;
  for (const std::string& m : o.models) {
    try {
      d.Given(m);
    } catch (const EVekError& e) {
      throw EUsage(std::string("--model: ") + e.what());
    }
  }
}

int SniffOn(const tCliOptions& o, IByteLink& link, IClock& clock, std::ostream& out,
            std::ostream& err, const std::function<bool()>& stop) {
  TBusDecoder decoder;
  for (const std::string& m : o.models) decoder.Given(m);
  // An unknown format gives index -1, which is clamped to row 0. That row's character bits,
  // together with the baud and --window, configure the sniffer.
  const TFormatRow& f = cFormats[size_t(std::max(FormatIndexOf(o.format), 0))];
  TBusSniffer sniffer(o.baud, BitsPerChar(DataBitCount(f.dataBits), f.parity != paNone,
                                          StopBitCount(f.stopBits)),
                      o.window, decoder);
  std::unique_ptr<std::ofstream> file;
  if (!o.out.empty()) {
    // The output file is truncated at start. If it cannot be opened, the function returns 1 before
    // listening.
    file = std::make_unique<std::ofstream>(o.out, std::ios::trunc);
    if (!*file) {
      err << "Cannot write " << o.out << '\n';
      return 1;
    }
  }
  TBusStats stats;
  // The first statistics print comes one period after start. Each later one is scheduled from the
  // previous due time, not from the current time.
  int64_t nextStats = clock.NowNs() + kStatsEveryNs;
  tListenHooks h;
  h.stop = stop;
  h.started = [&] {
    err << "Listening on " << o.port << ", " << o.baud << ", " << o.format << " (Ctrl-C ends)\n"
        << std::flush;
  };
  // Each row is flushed at once to out and to the file, so a reader sees every transaction as it
  // is heard.
  h.row = [&](const tBusRow& r) {
    stats.Add(r);
    const std::string line = o.json ? BusJsonLine(r) : BusTextLine(r);
    out << line << '\n' << std::flush;
    if (file) *file << line << '\n' << std::flush;
  };
  h.idle = [&] {
    if (o.stats && clock.NowNs() >= nextStats) {
      nextStats += kStatsEveryNs;
      PrintStats(stats, err);
    }
  };
  int status = 0;
  try {
    // ListenBus returns once stop() is true. A failure instead becomes status 1 with its text, and
    // out is flushed first so that pending rows appear before the error.
    ListenBus(link, clock, sniffer, h);
  } catch (const std::exception& e) {
    out.flush();
    err << ListenErrorText(e, o.port) << '\n';
    status = 1;
  }
  // The final statistics print on both the stopped and the failed exit.
  PrintStats(stats, err);
  return status;
}

int RunSniff(const tCliOptions& o, std::ostream& out, std::ostream& err, IPollControl& poll) {
  TComms1 port;
  port.Listen = true;
  port.Device = o.port;
  // An unknown speed or format (index -1) is clamped to the first row of each table.
  const int32_t speed = SpeedIndexOf(o.baud), format = FormatIndexOf(o.format);
  port.Baudrate = cBaud[size_t(std::max(speed, 0))];
  port.Parity = cParity[size_t(std::max(format, 0))];
  port.Databits = cData[size_t(std::max(format, 0))];
  port.Stopbits = cStop[size_t(std::max(format, 0))];
  try {
    port.Open();
  } catch (const eCommError& e) {
    err << PortOpenErrorText(o.port, e.what(), e.Code()) << '\n';
    return 1;
  }
  const int status = SniffOn(o, port, SteadyClock::Instance(), out, err,
                             [&poll] { return poll.Stopped(); });
  // The port is closed after both exit statuses. An open failure returns 1 without reaching
  // SniffOn.
  port.Close();
  return status;
}

}  // namespace vek
