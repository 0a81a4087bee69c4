// vekcli as a process against the emulator: polling with --repeat over a pty and TCP (lines,
// summary, failures counted by text, Ctrl-C, a peer that goes away and comes back), and the
// exit status of detect and config read when identification replies are lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emuproc.h"
#include "tempdir.h"
#include "vekcliproc.h"

using emutest::CliProcess;
using emutest::EmuProcess;
using emutest::LinesOf;
using emutest::WaitFor;

namespace {

// Exit status and the whole captured stdout and stderr of one finished vekcli run.
struct CliRun {
  int rc = -1;
  std::string out, err;
};

// Out and Err are taken only after Wait has returned, so the run has ended before its output is
// read.
CliRun Vekcli(std::vector<std::string> args) {
  CliProcess p(std::move(args));
  CliRun r;
  r.rc = p.Wait();
  r.out = p.Out();
  r.err = p.Err();
  return r;
}

// emu.Ready() is the host:port for TCP and the pty path otherwise; over TCP node 1 is named
// explicitly.
std::vector<std::string> Link(const EmuProcess& emu, bool tcp) {
  // A wide reply window: a loaded machine must not turn a late reply into "No Response".
  if (tcp) return {"--tcp", emu.Ready(), "--node", "1"};
  return {"--port", emu.Ready(), "--blind", "500"};
}

// link is taken by value, so the caller's vector is untouched; for example, {"--tcp", addr,
// "--node", "1"} plus {"read", "2", "1"} gives seven arguments, link first.
std::vector<std::string> Args(std::vector<std::string> link, std::vector<std::string> more) {
  link.insert(link.end(), more.begin(), more.end());
  return link;
}

// A TCP emulator is given port 0 on loopback; the port it really listens on is read back later
// through Ready or Port.
std::vector<std::string> Emu(bool tcp, std::vector<std::string> args) {
  args.push_back(tcp ? "--tcp" : "--pty");
  if (tcp) args.push_back("127.0.0.1:0");
  return args;
}

// The same 23-character stamp pattern twice: compiled here for Rests, and as text below so it can
// be joined into larger patterns.
const std::regex kStamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");
const std::string kStampRe = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})";
// The summary's three times in milliseconds, each with exactly one decimal.
const std::string kTimesRe = R"(time min/mean/max=\d+\.\d/\d+\.\d/\d+\.\d ms)";

// Lines of "<stamp>  <rest>": the rests, and whether the stamps are well formed and in order.
std::vector<std::string> Rests(const std::vector<std::string>& lines, bool& stampsOk) {
  std::vector<std::string> rests;
  std::string last;
  stampsOk = true;
  for (const std::string& l : lines) {
    // The stamp is 23 characters (4+1+2+1+2+1+2, then a space, 2+1+2+1+2+1+3). Two blanks follow
    // it, and the value starts at index 25.
    const std::string stamp = l.substr(0, 23);
    // The fixed-width form makes string order equal time order; equal stamps still count as in
    // order.
    if (!std::regex_match(stamp, kStamp) || l.compare(23, 2, "  ") != 0 || stamp < last)
      stampsOk = false;
    last = stamp;
    // A line of 25 characters or fewer gives an empty rest rather than failing.
    rests.push_back(l.size() > 25 ? l.substr(25) : "");
  }
  return rests;
}

// The parameter picks the transport: false for a pty, true for TCP.
class PollEmu : public ::testing::TestWithParam<bool> {};

TEST_P(PollEmu, RepeatThreeWithInterval) {
  const bool tcp = GetParam();
  EmuProcess emu(Emu(tcp, {"--model", "753"}));
  ASSERT_NE(emu.Ready(), "");
  const CliRun r = Vekcli(
      Args(Link(emu, tcp), {"--repeat", "3", "--interval", "100", "--hex", "read", "0", "2"}));
  EXPECT_EQ(r.rc, 0) << r.err;
  bool stamps = false;
  EXPECT_EQ(Rests(LinesOf(r.out), stamps),
            (std::vector<std::string>{"0x658A 0x098A", "0x658A 0x098A", "0x658A 0x098A"}))
      << r.out;
  EXPECT_TRUE(stamps) << r.out;
  // The pattern covers all of stderr, so the one summary line must be the only thing written
  // there.
  EXPECT_TRUE(std::regex_match(r.err, std::regex("polls=3 ok=3 failed=0 " + kTimesRe + "\n")))
      << r.err;

  // Bits, decimal.
  const CliRun c =
      Vekcli(Args(Link(emu, tcp), {"--repeat", "2", "--interval", "0", "inputs", "0xB001", "3"}));
  EXPECT_EQ(c.rc, 0) << c.err;
  EXPECT_EQ(Rests(LinesOf(c.out), stamps), (std::vector<std::string>{"0 0 0", "0 0 0"}));
}

TEST_P(PollEmu, FaultsAreCountedByTextAndExitIsOne) {
  const bool tcp = GetParam();
  // Every second request goes unanswered (pty) or is answered from another address (TCP).
  EmuProcess emu(Emu(tcp, {"--model", "753", tcp ? "--wrong-addr" : "--drop", "2"}));
  ASSERT_NE(emu.Ready(), "");
  // The failure text differs by transport because the emulator faults differ: a dropped request on
  // the pty, a wrong address over TCP.
  const std::string text = tcp ? "Result adress mismatch" : "No Response";
  const CliRun r =
      Vekcli(Args(Link(emu, tcp), {"--repeat", "4", "--interval", "50", "read", "2", "1"}));
  // A single failed poll is enough to make the exit status 1, even though the other polls
  // succeeded.
  EXPECT_EQ(r.rc, 1);
  bool stamps = false;
  // Of the four polls, the two that got an answer print 25994, which is register 2; the two
  // failures go only to stderr.
  EXPECT_EQ(Rests(LinesOf(r.out), stamps), (std::vector<std::string>{"25994", "25994"}));
  EXPECT_TRUE(stamps);
  const std::vector<std::string> err = LinesOf(r.err);
  // Two stamped failure lines, then the summary, which groups failures by text in brackets with
  // their count.
  ASSERT_EQ(err.size(), 3u) << r.err;
  EXPECT_TRUE(std::regex_match(err[0], std::regex(kStampRe + "  " + text))) << err[0];
  EXPECT_TRUE(std::regex_match(err[1], std::regex(kStampRe + "  " + text))) << err[1];
  EXPECT_TRUE(std::regex_match(
      err[2], std::regex("polls=4 ok=2 failed=2 \\[" + text + ": 2\\] " + kTimesRe)))
      << err[2];
}

TEST_P(PollEmu, CtrlCEndsWithTheSummary) {
  const bool tcp = GetParam();
  EmuProcess emu(Emu(tcp, {"--model", "753"}));
  ASSERT_NE(emu.Ready(), "");
  // --repeat 0 polls until a signal arrives; three lines are awaited first so that the summary has
  // polls to count.
  CliProcess p(Args(Link(emu, tcp), {"--repeat", "0", "--interval", "20", "read", "2", "1"}));
  ASSERT_TRUE(WaitFor([&] { return LinesOf(p.Out()).size() >= 3; })) << p.Err();
  p.Signal(SIGINT);
  // SIGINT ends the run with status 0 when no poll failed.
  EXPECT_EQ(p.Wait(), 0);
  const size_t polls = LinesOf(p.Out()).size();
  const std::string n = std::to_string(polls);
  // polls and ok must both equal the number of stdout lines, so no poll is counted without its
  // printed value.
  EXPECT_TRUE(std::regex_match(
      p.Err(), std::regex("polls=" + n + " ok=" + n + " failed=0 " + kTimesRe + "\n")))
      << p.Err();
}

INSTANTIATE_TEST_SUITE_P(Vekcli, PollEmu, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           // The transport becomes the test-name suffix, Pty or Tcp.
                           return std::string(i.param ? "Tcp" : "Pty");
                         });

// The peer goes away while polling runs and comes back at the same place: the TCP port, or the
// pty behind the same path (as a USB adapter keeps its /dev/serial/by-id name).
TEST_P(PollEmu, PeerRestartedPollingRecovers) {
  const bool tcp = GetParam();
  vektest::TempHome tmp;
  const std::string path = tmp.Path("ttyVEK");
  std::vector<std::string> first = {"--model", "753"};
  if (tcp) {
    first.insert(first.end(), {"--tcp", "127.0.0.1:0"});
  } else {
    first.insert(first.end(), {"--pty", path});
  }
  // A unique_ptr is used so the emulator can be stopped and replaced by a new one while vekcli
  // keeps running.
  auto emu = std::make_unique<EmuProcess>(first);
  ASSERT_NE(emu->Ready(), "");
  // The link is fixed before the restart, so vekcli must find the new emulator at the same place.
  std::vector<std::string> link = tcp ? std::vector<std::string>{"--tcp", emu->Ready()}
                                      : std::vector<std::string>{"--port", path, "--blind", "500"};
  std::vector<std::string> again = {"--model", "753"};
  if (tcp) {
    // The restarted emulator asks for the same port number the first one was given.
    again.insert(again.end(), {"--tcp", "127.0.0.1:" + std::to_string(emu->Port())});
  } else {
    again.insert(again.end(), {"--pty", path});
  }
  CliProcess p(Args(link, {"--repeat", "0", "--interval", "50", "read", "2", "1"}));
  ASSERT_TRUE(WaitFor([&] { return LinesOf(p.Out()).size() >= 2; })) << p.Err();
  emu->Stop();
  // At least two failure lines are awaited, so that polling certainly ran while the peer was gone.
  ASSERT_TRUE(WaitFor([&] { return LinesOf(p.Err()).size() >= 2; })) << p.Err();
  const size_t before = LinesOf(p.Out()).size();
  emu = std::make_unique<EmuProcess>(again);
  ASSERT_NE(emu->Ready(), "");
  // Two more values after the restart show that polling recovered without vekcli being started
  // again.
  EXPECT_TRUE(WaitFor([&] { return LinesOf(p.Out()).size() >= before + 2; })) << p.Err();
  p.Signal(SIGTERM);
  // SIGTERM also ends the run with the summary, but the exit status is 1 because polls failed
  // meanwhile.
  EXPECT_EQ(p.Wait(), 1);
  bool stamps = false;
  for (const std::string& r : Rests(LinesOf(p.Out()), stamps)) EXPECT_EQ(r, "25994");
  EXPECT_TRUE(stamps);
  const std::vector<std::string> err = LinesOf(p.Err());
  ASSERT_GE(err.size(), 3u);
  // Every stderr line except the last is one failure, and every stdout line is one success; the
  // pattern accepts any failure texts in the brackets.
  const size_t ok = LinesOf(p.Out()).size(), failed = err.size() - 1;
  EXPECT_TRUE(std::regex_match(
      err.back(), std::regex("polls=" + std::to_string(ok + failed) + " ok=" + std::to_string(ok) +
                             " failed=" + std::to_string(failed) + " \\[.*\\] " + kTimesRe)))
      << err.back();
}

// ---- identification replies lost ------------------------------------------------------------

const char* const kTail =
    "Boot State: 0, Application Running\nUniqe ID: 04242\nMfg Date: 2025/03/15 10:30:00\n"
    "Modbus ID: 1\n";

TEST(VekcliLostIdent, DetectAsksAgainOnceThenNamesWhatIsMissing) {
  const std::vector<std::string> id = {"--model", "753",        "--serial",
                                       "4242",    "--mfg-date", "2025-03-15T10:30"};
  // The detector's requests: registers 0, 2, 1, 3, 15, then 13 (the sixth), 11-12 and 14.
  std::vector<std::string> once = id;
  // Only the sixth request, register 13, is lost; detect repeats it once, so the full output and
  // status 0 follow.
  once.insert(once.end(), {"--drop", "6", "--pty"});
  EmuProcess e1(once);
  ASSERT_NE(e1.Ready(), "");
  CliRun r = Vekcli(Args(Link(e1, false), {"detect"}));
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // This guard keeps the substr below from running past the start of a short output.
  ASSERT_GE(r.out.size(), std::string(kTail).size());
  EXPECT_EQ(r.out.substr(r.out.size() - std::string(kTail).size()), kTail);

  std::vector<std::string> twice = id;
  // The repeat of the sixth request (the seventh request) is answered from a wrong address, so the
  // three fields it feeds stay empty and are named on stderr.
  twice.insert(twice.end(), {"--drop", "6", "--wrong-addr", "7", "--pty"});
  EmuProcess e2(twice);
  ASSERT_NE(e2.Ready(), "");
  r = Vekcli(Args(Link(e2, false), {"detect"}));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err,
            "\"Uniqe ID:\", \"Mfg Date:\", \"Modbus ID:\" not read: Result adress mismatch\n");
  const std::string empty =
      "Boot State: 0, Application Running\nUniqe ID: \nMfg Date: \nModbus ID: \n";
  ASSERT_GE(r.out.size(), empty.size());
  EXPECT_EQ(r.out.substr(r.out.size() - empty.size()), empty);
}

TEST(VekcliLostIdent, ConfigReadSavesNothingWithoutTheUnitNumber) {
  vektest::TempHome tmp;
  const std::string file = tmp.Path("read.eem");
  // vekcli detects (8 requests), then "Read Config" detects again: its register 13 is the
  // 14th request.
  EmuProcess emu(
      {"--model", "753", "--serial", "4242", "--drop", "14", "--wrong-addr", "15", "--pty"});
  ASSERT_NE(emu.Ready(), "");
  // No --out file may appear, and stdout stays empty, when the unit number is lost.
  const CliRun r = Vekcli(Args(Link(emu, false), {"config", "read", "--out", file}));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Result adress mismatch\n");
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A read-only destination is refused, as editors refuse it; the file stays as it was.
TEST(VekcliConfigRead, ReadOnlyDestinationRefused) {
  vektest::TempHome tmp;
  const std::string file = tmp.Path("kept.eem");
  { std::ofstream(file) << "[Vek753cfg1]\nNodeId=1\n"; }
  // Mode 0444 removes every write permission.
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  EmuProcess emu({"--model", "753", "--serial", "4242", "--tcp", "127.0.0.1:0"});
  ASSERT_NE(emu.Ready(), "");
  const CliRun r = Vekcli(Args(Link(emu, true), {"config", "read", "--out", file}));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Cannot write file \"" + file + "\": the file is read-only\n");
  // The read-back content must equal what was written before, byte for byte.
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "[Vek753cfg1]\nNodeId=1\n");
}

}  // namespace
