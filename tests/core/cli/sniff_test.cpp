// vekcli sniff: its options, its output as text and JSON lines (also into --out FILE), the
// statistics at the end, and a port that cannot be opened; over a line heard on a clock of its
// own.
#include "cli/clisniff.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bytes.h"
#include "heardline.h"
#include "raised.h"
#include "tempdir.h"

namespace vek {
namespace {

using vektest::FromHex;
using vektest::WithCrc;

// Splits on any whitespace, so no argument here can contain a blank; empty text gives an empty
// list.
std::vector<std::string> Split(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> v;
  for (std::string t; in >> t;) v.push_back(t);
  return v;
}

// Returns the message text raised while parsing these arguments, for comparison with the usage
// texts below.
std::string Usage(const std::string& args) {
  return vektest::Message([&] { ParseCli(Split(args)); });
}

TEST(CliSniff, Options) {
  // --model is given both as a separate word and in the --model=VALUE form; the values are kept in
  // order.
  const tCliOptions o = ParseCli(
      Split("--port /dev/ttyUSB0 --baud 9600 --format 8e1 --model 753@1 --model=rtu@$10 "
            "--window 500 --stats --json --out log.jsonl sniff"));
  EXPECT_EQ(o.models, (std::vector<std::string>{"753@1", "rtu@$10"}));
  EXPECT_EQ(o.window, 500);
  EXPECT_TRUE(o.stats && o.json);
  EXPECT_EQ(o.out, "log.jsonl");
  // Without --window the window is 200.
  EXPECT_EQ(ParseCli(Split("--port /dev/ttyUSB0 sniff")).window, 200);
  // Each row pairs arguments with the exact usage message they must raise, covering options given
  // to a command other than sniff.
  const std::pair<const char*, const char*> bad[] = {
      {"--tcp 127.0.0.1 sniff", "sniff listens on a serial line: give --port PATH, not --tcp"},
      {"sniff", "no link: give --port PATH or --tcp HOST[:PORT]"},
      {"--port p --model 753 sniff", "--model: '753' is not MODEL@ADDRESS, such as 753@1"},
      {"--port p --model 753@256 sniff", "--model: '753@256': the address must be 1-255"},
      {"--port p --window 0 sniff", "--window: 0 is out of range [1..60000]"},
      {"--port p --model 753@1 detect", "--model applies to 'sniff' only"},
      {"--port p --stats detect", "--stats applies to 'sniff' only"},
      {"--port p --window 100 detect", "--window applies to 'sniff' only"},
      {"--port p --out x detect",
       "--out applies to 'config read', 'calib read', 'report', 'sniff' and 'apply' only"},
      {"--port p sniff now", "wrong number of arguments for 'sniff'"},
  };
  for (const auto& [args, text] : bad) EXPECT_EQ(Usage(args), text) << args;
}

// The heard line's clock counts nanoseconds, so this is one millisecond.
constexpr int64_t kMs = 1000000;

// Two transactions, the second answered with an exception, heard at 19200 Bd.
void Script(vektest::HeardLine& line) {
  // Frames are scheduled relative to the line's clock at the start. The replies come 10 ms and 5
  // ms after their requests, which gives the 5.0/7.5/10.0 ms min/mean/max expected by the tests.
  const int64_t t = line.now;
  line.At(t + 10 * kMs, WithCrc(FromHex("01 10 00 0F 00 01 02 5A A5")));
  line.At(t + 20 * kMs, WithCrc(FromHex("01 10 00 0F 00 01")));
  line.At(t + 40 * kMs, WithCrc(FromHex("01 03 00 30 00 25")));
  line.At(t + 45 * kMs, WithCrc(FromHex("01 83 04")));
}

TEST(CliSniff, LinesAsHeardAndStatisticsAtTheEnd) {
  vektest::TempHome home;
  const std::string file = home.Path("sniff.txt");
  const tCliOptions o = ParseCli(Split("--port /dev/ttyS9 --model 753@1 --out " + file + " sniff"));
  vektest::HeardLine line;
  Script(line);
  const int64_t end = line.now + 100 * kMs;
  std::ostringstream out, err;
  // The same heard line serves as both of the first two arguments. The stop predicate ends
  // listening 100 ms after the start, well after the last frame at 45 ms.
  EXPECT_EQ(SniffOn(o, line, line, out, err, [&] { return line.now >= end; }), 0);
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  // The time prefix is assumed to be 14 characters wide.
  for (std::string l; std::getline(in, l);) lines.push_back(l.substr(14));  // without the time
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "1  10  753@1 write 15 = $5AA5 unlock  10.0 ms",
                       "1  03  753@1 read status 48..84  5.0 ms  Modbus Device Busy"}));
  EXPECT_EQ(err.str(),
            "Listening on /dev/ttyS9, 19200, 8n1 (Ctrl-C ends)\n"
            "address 1: 2 transactions, 1 failed (exception 1), reply min/mean/max "
            "5.0/7.5/10.0 ms\n");
  std::ifstream f(file);
  std::stringstream copy;
  copy << f.rdbuf();
  EXPECT_EQ(copy.str(), out.str());
  // Sniffing only listens: nothing is ever written to the line.
  EXPECT_EQ(line.writes, 0);
}

TEST(CliSniff, JsonLinesAndNothingHeard) {
  const tCliOptions o = ParseCli(Split("--port /dev/ttyS9 --json sniff"));
  vektest::HeardLine line;
  Script(line);
  const int64_t end = line.now + 100 * kMs;
  std::ostringstream out, err;
  EXPECT_EQ(SniffOn(o, line, line, out, err, [&] { return line.now >= end; }), 0);
  std::istringstream in(out.str());
  std::string first;
  std::getline(in, first);
  // Everything before the "node" field is cut off. The request and reply hex include the CRC bytes
  // that WithCrc appended.
  EXPECT_EQ(first.substr(first.find("\"node\"")),
            "\"node\": 1, \"function\": 16, \"request\": \"01 10 00 0F 00 01 02 5A A5 5C 74\", "
            "\"reply\": \"01 10 00 0F 00 01 31 CA\", \"replyMs\": 10.000, \"decoded\": \"write 15 "
            "= $5AA5\", \"error\": null}");

  // A line with nothing scheduled: no transaction lines, only the listening line and "no
  // transactions heard".
  vektest::HeardLine quiet;
  std::ostringstream out2, err2;
  const int64_t end2 = quiet.now + 50 * kMs;
  EXPECT_EQ(SniffOn(o, quiet, quiet, out2, err2, [&] { return quiet.now >= end2; }), 0);
  EXPECT_EQ(out2.str(), "");
  EXPECT_EQ(err2.str(), "Listening on /dev/ttyS9, 19200, 8n1 (Ctrl-C ends)\nno transactions heard\n");
}

TEST(CliSniff, StatisticsEveryTenSecondsWithStats) {
  const tCliOptions o = ParseCli(Split("--port /dev/ttyS9 --stats sniff"));
  vektest::HeardLine line;
  Script(line);
  const int64_t start = line.now;
  // Keeps the clock running to 25 s with the line quiet.
  line.At(start + 25000 * kMs, {});  // the line stays quiet, the listener goes on
  std::ostringstream out, err;
  EXPECT_EQ(SniffOn(o, line, line, out, err, [&] { return line.now >= start + 26000 * kMs; }), 0);
  const std::string stats =
      "address 1: 2 transactions, 1 failed (exception 1), reply min/mean/max 5.0/7.5/10.0 ms\n";
  // Three identical statistics lines: one at each ten-second mark passed before 26 s, and the
  // final one at the end.
  EXPECT_EQ(err.str(), "Listening on /dev/ttyS9, 19200, 8n1 (Ctrl-C ends)\n" + stats + stats + stats);
}

TEST(CliSniff, APortThatGoesAway) {
  const tCliOptions o = ParseCli(Split("--port /dev/ttyS9 sniff"));
  vektest::HeardLine line;
  // The stop predicate never returns true, so only the lost port ends the listen, with status 1.
  line.lost = true;
  std::ostringstream out, err;
  EXPECT_EQ(SniffOn(o, line, line, out, err, [] { return false; }), 1);
  EXPECT_EQ(err.str(), "Listening on /dev/ttyS9, 19200, 8n1 (Ctrl-C ends)\nThe port is not open\n"
                       "no transactions heard\n");
}

TEST(CliSniff, APortThatCannotBeOpened) {
  vektest::TempHome home;
  std::ostringstream out, err;
  // The link factory returns a default tCliLink. The path does not exist under the temporary home,
  // so the run fails with status 1 and writes nothing to out.
  const int rc = CliMain(Split("--port " + home.Path("none") + " sniff"),
                         [](const tCliOptions&, IReport&) { return tCliLink{}; }, out, err);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(err.str(), "Error " + home.Path("none") +
                           " : Error accessing specified device [Error=2]\n");
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace vek
