// vekcli: argument parsing, output, exit codes, over test doubles of the link.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <sstream>

#include "clocks.h"
#include "linkcontrols.h"
#include "opsfakes.h"

using namespace vek;
using vektest::FromHex;
using vektest::Hex;

namespace {

// Splits on whitespace only, with no quoting. An empty string gives an empty vector, which stands
// for a line with no command.
std::vector<std::string> Split(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> v;
  std::string t;
  while (in >> t) v.push_back(t);
  return v;
}

TEST(CliParse, Defaults) {
  // A serial link given no options gets 19200 baud, 8n1, node 0xEE, time-out 10 and window 200.
  const tCliOptions s = ParseCli(Split("--port /dev/ttyUSB0 detect"));
  EXPECT_FALSE(s.tcp);
  EXPECT_EQ(s.port, "/dev/ttyUSB0");
  EXPECT_EQ(s.baud, 19200);
  EXPECT_EQ(s.format, "8n1");
  EXPECT_EQ(s.node, 0xEE);
  EXPECT_EQ(s.timeout, 10);
  EXPECT_EQ(s.blind, 200);

  // At 38400 baud the default time-out drops to 5 while the window stays 200. The time-out default
  // therefore depends on the speed chosen.
  const tCliOptions f = ParseCli(Split("--port /dev/ttyUSB0 --baud 38400 read 0 1"));
  EXPECT_EQ(f.timeout, 5);
  EXPECT_EQ(f.blind, 200);

  // Over TCP the defaults change: port 502, node 1, time-out 1 and window 2000.
  const tCliOptions t = ParseCli(Split("--tcp 10.0.0.5 detect"));
  EXPECT_TRUE(t.tcp);
  EXPECT_EQ(t.host, "10.0.0.5");
  EXPECT_EQ(t.tcpPort, 502);
  EXPECT_EQ(t.node, 1);
  EXPECT_EQ(t.timeout, 1);
  EXPECT_EQ(t.blind, 2000);
}

TEST(CliParse, Values) {
  // Options are accepted as "--opt value" or "--opt=value". Numbers may be decimal, $-prefixed or
  // 0x-prefixed: $1F gives 31 and 0x10 gives 16. "--tcp=host:port" is split at the colon.
  const tCliOptions o =
      ParseCli(Split("--tcp=localhost:1502 --node $1F --timeout 0x10 --blind=3000 --trace --hex "
                     "write $10 0x1F 31"));
  EXPECT_EQ(o.host, "localhost");
  EXPECT_EQ(o.tcpPort, 1502);
  EXPECT_EQ(o.node, 31);
  EXPECT_EQ(o.timeout, 16);
  EXPECT_EQ(o.blind, 3000);
  EXPECT_TRUE(o.trace);
  EXPECT_TRUE(o.hex);
  EXPECT_EQ(o.command, "write");
  // Command arguments are kept as the typed text ("$10", "0x1F"), even though ParseCli rejects
  // those out of range, as UsageErrors shows.
  EXPECT_EQ(o.args, (std::vector<std::string>{"$10", "0x1F", "31"}));
  // The format is stored in lower case, so 8E2 becomes 8e2.
  EXPECT_EQ(ParseCli(Split("--port p --format 8E2 --baud 115200 scan")).format, "8e2");
  // silence is kept as text. An empty value means it was not given, which is distinct from "0".
  EXPECT_EQ(ParseCli(Split("--port p --silence 1.75 detect")).silence, "1.75");
  EXPECT_EQ(ParseCli(Split("--port p --silence=0 detect")).silence, "0");
  EXPECT_EQ(ParseCli(Split("--port p detect")).silence, "");
  // scan parses without a port, while detect with no link is a usage error.
  EXPECT_TRUE(ParseCli(Split("scan")).port.empty());
  EXPECT_TRUE(ParseCli(Split("--help")).help);
  // Options may follow the command: --hold after "key test" is still taken as an option. holdSet
  // records that it was given, so 0 can be told apart from absent.
  const tCliOptions k = ParseCli(Split("--tcp h key test --hold 600000"));
  EXPECT_EQ(k.command, "key");
  EXPECT_EQ(k.args, (std::vector<std::string>{"test"}));
  EXPECT_TRUE(k.holdSet);
  EXPECT_EQ(k.hold, 600000);
  EXPECT_EQ(ParseCli(Split("--tcp h key test --hold 0")).hold, 0);
  EXPECT_TRUE(ParseCli(Split("--tcp h status --json")).json);
  EXPECT_TRUE(ParseCli(Split("--tcp h events --follow")).follow);
  EXPECT_TRUE(ParseCli(Split("--tcp h erase-events --yes")).yes);
  EXPECT_TRUE(ParseCli(Split("--tcp h sync-time --follow")).follow);
  EXPECT_TRUE(ParseCli(Split("--tcp h virtual-dx 1,16 --alarm")).alarm);
  // Both ends of the tune range, -32 and 31, are accepted here; -33 and 32 are rejected in
  // UsageErrors.
  for (const int t : {-32, 31}) {
    const tCliOptions o = ParseCli(Split("--tcp h osc --tune " + std::to_string(t)));
    EXPECT_TRUE(o.tuneSet);
    EXPECT_EQ(o.tune, t);
  }
  for (const char* w : {"on", "off", "pulse", "pulse-off"})
    EXPECT_EQ(ParseCli(Split(std::string("--tcp h output 48 ") + w)).args[1], w);
  EXPECT_EQ(ParseCli(Split("--tcp h output 1 on")).args[0], "1");
  for (const char* key : {"reset", "horn", "test", "ack", "unmn"})
    EXPECT_EQ(ParseCli(Split(std::string("--tcp h key ") + key)).args[0], key);
}

TEST(CliParse, UsageErrors) {
  const char* bad[] = {
      "",                              // no command
      "--port p",                      // no command
      "--port p frobnicate",           // unknown command
      "--port p --bogus detect",       // unknown option
      "--port p detect extra",         // too many arguments
      "--port p read 0",               // too few
      "--port p read 65536 1",         // address range
      "--port p read x1G 1",           // number syntax
      "--port p read 0 ten",           // count syntax
      "--port p write 0 65536",        // value range
      "--port p write 0",              // no value
      "--port p write-coil 0 maybe",   // on|off
      "--port p echo -1",              // value range
      "--port p --baud 1234 detect",   // speed list
      "--port p --format 7n1 detect",  // frame formats
      "--port p --node 256 detect",    // serial node range
      "--port p --timeout 51 detect",  // serial time-out range
      "--port p --blind 501 detect",   // serial window range
      "--tcp h --node 32 detect",      // network node range
      "--tcp h --node 0 detect",
      "--tcp h --blind 5001 detect",
      "--tcp h:0 detect",            // TCP port range
      "--tcp :502 detect",           // no host
      "--tcp h --baud 9600 detect",  // serial options on TCP
      "--tcp h --silence 2 detect",
      "--port p --silence 51 detect",   // silence range
      "--port p --silence -1 detect",
      "--port p --silence fast detect",
      "--tcp h --port p detect",     // both transports
      "--tcp h scan",                // scan is serial only
      "detect",                      // no link
      "--port",                      // missing value
      "--trace=1 --port p detect",   // flag with a value
      "--port p status extra",       // the monitor commands
      "--port p --json events",
      "--port p --json=1 status",
      "--port p --follow status",
      "--port p key",
      "--port p key bell",
      "--port p key reset --hold 100",
      "--port p key test --hold -1",
      "--port p key test --hold 600001",
      "--port p --hold 10 status",
      "--port p erase-events",  // needs --yes
      "--port p --yes sync-time",
      "--port p --repeat 3 status",
      "--port p --alarm status",     // the 272/381 and 493 commands
      "--port p --tune 1 status",
      "--port p osc --tune 32",
      "--port p osc --tune -33",
      "--port p virtual-dx 0",
      "--port p virtual-dx 17",
      "--port p virtual-dx 1,",
      "--port p virtual-dx",
      "--port p output 0 on",
      "--port p output 49 on",
      "--port p output 1 high",
      "--port p output 1",
      "--port p --follow key ack",
  };
  // Every line must make ParseCli throw EUsage. The line is streamed with the check, so a line
  // that parses is named.
  for (const char* b : bad) EXPECT_THROW(ParseCli(Split(b)), EUsage) << b;
}

// A factory over test doubles; the test keeps the doubles.
struct CliRig {
  // The transactor used unless dev is set. Replies are queued into it with Reply, and Sent reads
  // the requests it recorded.
  std::shared_ptr<vektest::ScriptedTransactor> tx = std::make_shared<vektest::ScriptedTransactor>();
  // When set, the factory hands this device to the CLI instead of tx.
  std::shared_ptr<vektest::RegisterDevice> dev;
  std::shared_ptr<vektest::RecordingLinkControl> link =
      std::make_shared<vektest::RecordingLinkControl>();
  std::shared_ptr<vektest::StillRetryClock> clock = std::make_shared<vektest::StillRetryClock>();
  // The options the factory was last called with, kept for checks of what reached it.
  tCliOptions seen;
  // When non-empty, the factory throws EVekError with this text instead of building a link.
  std::string factoryError;
  std::ostringstream out, err;

  // Builds a factory over the rig's doubles, runs CliMain with it and returns the exit code.
  // Standard output and errors collect in out and err.
  int Run(const std::string& line) {
    const tLinkFactory f = [this](const tCliOptions& o, IReport& report) {
      seen = o;
      if (!factoryError.empty()) throw EVekError(factoryError);
      // Two lines are logged through the report on every run. TraceShowsOnlyTxRxLines checks that
      // only the "Tx[...]" one reaches err, and only with --trace.
      report.Log("Tx[8]= EE 03 00 0F 00 01 A2 96");
      report.Log("Inspecting Target...");
      tCliLink l;
      // Both doubles are passed as ITransactor, so the command code takes the same path with
      // either.
      l.tx = dev ? std::shared_ptr<ITransactor>(dev) : std::shared_ptr<ITransactor>(tx);
      l.link = link;
      l.clock = clock;
      return l;
    };
    return CliMain(Split(line), f, out, err);
  }
  // The requests tx received, as hex in the order sent, for comparison with RunCase::requests.
  std::vector<std::string> Sent() const {
    std::vector<std::string> v;
    for (const auto& q : tx->sent) v.push_back(Hex(q));
    return v;
  }
};

// One CLI run: the line, the replies queued in order, the expected exit code, the expected
// requests, and the exact text of stdout and stderr.
struct RunCase {
  const char* line;
  std::vector<std::string> replies;
  int rc;
  std::vector<std::string> requests;
  std::string out, err;
};

// In the coils case, reply bytes 05 01 for nine coils print lowest bit first: 0x05 gives 1 0 1 0 0
// 0 0 0, and 0x01 gives the ninth, 1. The last two cases fail on their count before anything is
// sent, so their request lists are empty.
TEST(CliRun, Commands) {
  const RunCase cases[] = {
      {"--port p read 128 2", {"EE 03 04 00 01 AB CD"}, 0, {"EE 03 00 80 00 02"}, "1\n43981\n", ""},
      {"--port p --hex read $80 2",
       {"EE 03 04 00 01 AB CD"},
       0,
       {"EE 03 00 80 00 02"},
       "0x0001\n0xABCD\n",
       ""},
      {"--port p --node 5 read-input 0x10 1",
       {"EE 04 02 00 07"},
       0,
       {"EE 04 00 10 00 01"},
       "7\n",
       ""},
      {"--port p write 15 0x5AA5",
       {"EE 10 00 0F 00 01"},
       0,
       {"EE 10 00 0F 00 01 02 5A A5"},
       "",
       ""},
      {"--port p write 16 1 2",
       {"EE 10 00 10 00 02"},
       0,
       {"EE 10 00 10 00 02 04 00 01 00 02"},
       "",
       ""},
      {"--port p coils 0 9",
       {"EE 01 02 05 01"},
       0,
       {"EE 01 00 00 00 09"},
       "1\n0\n1\n0\n0\n0\n0\n0\n1\n",
       ""},
      {"--port p inputs 3 2", {"EE 02 01 02"}, 0, {"EE 02 00 03 00 02"}, "0\n1\n", ""},
      {"--port p write-coil 0xB100 on", {"EE 05 B1 00 FF 00"}, 0, {"EE 05 B1 00 FF 00"}, "", ""},
      {"--port p write-coil 1 off", {"EE 05 00 01 00 00"}, 0, {"EE 05 00 01 00 00"}, "", ""},
      {"--port p echo 15", {"EE 08 00 00 00 0F"}, 0, {"EE 08 00 00 00 0F"}, "15\n", ""},
      // Device and link failures: exit 1 with the system's text.
      {"--port p echo 15",
       {"EE 08 00 00 00 0E"},
       1,
       {"EE 08 00 00 00 0F"},
       "",
       "Result echo mismatch\n"},
      {"--port p read 0 1", {}, 1, {"EE 03 00 00 00 01"}, "", "No Response\n"},
      {"--port p read 0 124", {}, 1, {}, "", "Requested read count invalid\n"},
      {"--port p coils 0 0", {}, 1, {}, "", "Requested read coil count invalid\n"},
  };
  // Each case gets a fresh rig, so queued replies and recorded requests never carry over.
  for (const auto& c : cases) {
    CliRig r;
    // The read case with no queued reply expects the run to end in "No Response" and exit 1.
    for (const auto& rep : c.replies) r.tx->Reply(FromHex(rep));
    EXPECT_EQ(r.Run(c.line), c.rc) << c.line;
    EXPECT_EQ(r.Sent(), c.requests) << c.line;
    EXPECT_EQ(r.out.str(), c.out) << c.line;
    EXPECT_EQ(r.err.str(), c.err) << c.line;
    // Every run, whether it fails or not, must leave the link closed.
    EXPECT_FALSE(r.link->open) << c.line;  // the port is closed again
  }
}

TEST(CliRun, UsageHelpAndFactory) {
  {
    CliRig r;
    // A usage error exits with 2, and the wrong arguments are caught before any request goes out.
    EXPECT_EQ(r.Run("--port p read 0"), 2);
    EXPECT_NE(r.err.str().find("vekcli: wrong number of arguments"), std::string::npos);
    EXPECT_TRUE(r.tx->sent.empty());
  }
  {
    CliRig r;
    EXPECT_EQ(r.Run("--help"), 0);
    EXPECT_NE(r.out.str().find("Usage: vekcli"), std::string::npos);
  }
  {
    CliRig r;
    // The factory's exception text goes to err verbatim, followed by a newline, with exit 1.
    r.factoryError = "Serial port: not available in this build";
    EXPECT_EQ(r.Run("--port p detect"), 1);
    EXPECT_EQ(r.err.str(), "Serial port: not available in this build\n");
  }
  {
    CliRig r;
    // The link control refuses to open. The error names the port the link control holds, "p" here.
    r.link->failOpen = true;
    r.link->port = "p";
    EXPECT_EQ(r.Run("--port p read 0 1"), 1);
    EXPECT_EQ(r.err.str(), "Error p : Open error\n");
  }
}

TEST(CliRun, TraceShowsOnlyTxRxLines) {
  CliRig r;
  r.tx->Reply(FromHex("EE 08 00 00 00 0F"));
  EXPECT_EQ(r.Run("--port p --trace echo 15"), 0);
  // Of the two lines the factory logs, only the Tx line is shown, and only with --trace.
  EXPECT_EQ(r.err.str(), "Tx[8]= EE 03 00 0F 00 01 A2 96\n");
  CliRig q;
  q.tx->Reply(FromHex("EE 08 00 00 00 0F"));
  EXPECT_EQ(q.Run("--port p echo 15"), 0);
  // Without --trace, a successful run writes nothing to err.
  EXPECT_EQ(q.err.str(), "");
}

// A register device holding the values that detect reads. DetectPrintsTheIdentification and
// ScanAndFiles expect the text these give.
std::shared_ptr<vektest::RegisterDevice> Panel753() {
  auto d = std::make_shared<vektest::RegisterDevice>();
  d->regs = {{0, 0x8C8A}, {1, 0x098A}, {2, 0x8C8A}, {3, 0xBEEF}, {11, 0},
             {12, 0},     {13, 17},    {14, 238},   {15, 0xFFFF}};
  return d;
}

TEST(CliRun, DetectPrintsTheIdentification) {
  CliRig r;
  r.dev = Panel753();
  EXPECT_EQ(r.Run("--port /dev/ttyUSB0 detect"), 0);
  // The identification text is compared character for character, so any change in wording fails
  // here.
  EXPECT_EQ(r.out.str(),
            "Boot ID: 8A.140, Model= Vek753-DX, Boot= 140, Segment=64\n"
            "App ID: 8A.009  Release 9 CRC=$BEEF\n"
            "Boot State: -1, Bootloader ready\n"
            "Uniqe ID: 00017\n"
            "Mfg Date: -\n"
            "Modbus ID: $EE\n");
  // detect also closes the link when it is done.
  EXPECT_FALSE(r.link->open);
}

TEST(CliRun, ScanAndFiles) {
  CliRig r;
  r.dev = Panel753();
  r.link->ports = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
  // On each transaction this sets allFail from the port the link is on at that moment, so only
  // /dev/ttyUSB1 answers. The scan output therefore begins with that port and the speed at which
  // it answered.
  r.dev->onTx = [&] { r.dev->allFail = r.link->port == "/dev/ttyUSB1" ? "" : "No Response"; };
  EXPECT_EQ(r.Run("scan"), 0);
  EXPECT_EQ(r.out.str().substr(0, 34), "Port: /dev/ttyUSB1\nBaud: 38400\nBoo");

  CliRig f;
  f.dev = Panel753();
  // Registers 0xF100 to 0xF105 hold 1 to 6, and the first file's line is built from them. The
  // other five files print empty.
  for (uint16_t i = 0; i < 6; ++i) f.dev->regs[uint16_t(0xF100 + i)] = uint16_t(i + 1);
  EXPECT_EQ(f.Run("--port p files"), 0);
  EXPECT_EQ(f.out.str(),
            "File #1: Mdl=01.000, Siz=2, Blk=5, Crc=0003, Cal=0006, Sta=4\n"
            "File #2: \nFile #3: \nFile #4: \nFile #5: \nFile #6: \n");
}

}  // namespace
