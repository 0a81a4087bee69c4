// vekcli polling (--repeat, --interval) over test doubles and a clock that moves only when a
// transaction or a wait moves it: the schedule, the lines, the summary, the exit status, the
// reconnect of a lost link and the stop request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "cli/cli.h"
#include "cli/clipoll.h"
#include "clocks.h"
#include "linkcontrols.h"
#include "opsfakes.h"

using namespace vek;

namespace {

// The same whitespace split as the CLI tests use, building argument vectors for CliMain and
// ParseCli.
std::vector<std::string> Split(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> v;
  std::string t;
  while (in >> t) v.push_back(t);
  return v;
}

// Time in microseconds from 0; the stamp is the time itself as "+<ms>" so that the lines show
// when each poll started.
class FakePoll : public IPollControl {
 public:
  // Microseconds. The clock moves only through WaitUntil and through the rig's onTx.
  int64_t now = 0;
  bool stop = false;
  std::vector<int64_t> waits;  // the deadlines asked for
  int64_t NowUs() override { return now; }
  // Whole milliseconds, truncated: now = 12500 µs shows "+12".
  std::string Stamp() override { return "+" + std::to_string(now / 1000); }
  // Records each deadline asked for. Once stopped, it returns false without moving the clock;
  // otherwise it jumps the clock forward to the deadline if that lies ahead.
  bool WaitUntil(int64_t until) override {
    waits.push_back(until);
    if (stop) return false;
    if (until > now) now = until;
    return true;
  }
  bool Stopped() override { return stop; }
};

struct PollRig {
  std::shared_ptr<vektest::RegisterDevice> dev = std::make_shared<vektest::RegisterDevice>();
  std::shared_ptr<vektest::RecordingLinkControl> link =
      std::make_shared<vektest::RecordingLinkControl>();
  FakePoll poll;
  // Each transaction advances the clock by took[tx], and the last entry is reused once tx passes
  // the end. With {12100, 13000, 15200}, a fourth poll would also take 15.2 ms.
  std::vector<int64_t> took{12000};  // each transaction's time in turn, the last repeats
  size_t tx = 0;
  std::ostringstream out, err;
  PollRig() {
    // Registers 0 to 2 hold 0x658A, 0x098A and 7; in decimal the first two print as 25994 and
    // 2442.
    dev->regs = {{0, 0x658A}, {1, 0x098A}, {2, 7}};
    // Transaction time comes only from here, so the summary's min/mean/max are exactly the took
    // values of the successful polls.
    dev->onTx = [this] {
      poll.now += took[std::min(tx, took.size() - 1)];
      ++tx;
    };
  }
  int Run(const std::string& line) {
    const tLinkFactory f = [this](const tCliOptions&, IReport&) {
      return tCliLink{dev, link, std::make_shared<vektest::StillRetryClock>()};
    };
    // Every run goes through /dev/ttyUSB0 and the FakePoll, so the schedule is driven by fake time
    // rather than the wall clock.
    return CliMain(Split("--port /dev/ttyUSB0 " + line), f, out, err, &poll);
  }
};

TEST(CliPoll, RepeatLinesScheduleAndSummary) {
  PollRig r;
  r.took = {12100, 13000, 15200};
  EXPECT_EQ(r.Run("--repeat 3 --interval 250 --hex read 0 3"), 0);
  EXPECT_EQ(r.out.str(),
            "+0  0x658A 0x098A 0x0007\n"
            "+250  0x658A 0x098A 0x0007\n"
            "+500  0x658A 0x098A 0x0007\n");
  // The mean is (12.1 + 13.0 + 15.2) / 3 = 13.43, printed with one decimal as 13.4.
  EXPECT_EQ(r.err.str(), "polls=3 ok=3 failed=0 time min/mean/max=12.1/13.4/15.2 ms\n");
  // Start to start: the time the polls took does not push the schedule.
  EXPECT_EQ(r.poll.waits, (std::vector<int64_t>{250000, 500000}));
  EXPECT_FALSE(r.link->open);  // closed at the end
  // One connect at the start and one disconnect at the end, with no reconnect between successful
  // polls. The port field is empty because this rig sets none.
  EXPECT_EQ(r.link->events, (std::vector<std::string>{"connect  19200", "disconnect"}));
}

TEST(CliPoll, DecimalRegistersAndBits) {
  struct Case {
    const char* line;
    std::string out;
  };
  const Case cases[] = {
      {"--repeat 1 read 0 2", "+0  25994 2442\n"},
      {"--repeat 1 read 2 1", "+0  7\n"},
  };
  for (const Case& c : cases) {
    PollRig r;
    EXPECT_EQ(r.Run(c.line), 0) << c.line;
    EXPECT_EQ(r.out.str(), c.out) << c.line;
  }
  // Coils over a scripted transactor: one byte 0x05 = inputs 1 and 3.
  auto tx = std::make_shared<vektest::ScriptedTransactor>();
  tx->Reply(vektest::FromHex("EE 01 01 05"));
  tx->Reply(vektest::FromHex("EE 02 01 02"));
  FakePoll poll;
  std::ostringstream out, err;
  const tLinkFactory f = [&](const tCliOptions&, IReport&) {
    return tCliLink{tx, std::make_shared<vektest::RecordingLinkControl>(),
                    std::make_shared<vektest::StillRetryClock>()};
  };
  EXPECT_EQ(CliMain(Split("--port p --repeat 1 coils 0 4"), f, out, err, &poll), 0);
  EXPECT_EQ(CliMain(Split("--port p --repeat 1 inputs 0 3"), f, out, err, &poll), 0);
  // Both runs share out, so their lines follow each other. The scripted transactor never moves the
  // clock, so both stamps are +0. Three inputs from 0x02 print 0 1 0.
  EXPECT_EQ(out.str(), "+0  1 0 1 0\n+0  0 1 0\n");
}

TEST(CliPoll, FailuresCountedByTextAndPollingGoesOn) {
  PollRig r;
  // The first four transactions on this device fail with these texts in turn, and the fifth
  // succeeds.
  r.dev->lose[0] = {"No Response", "Result CRC mismatch", "No Response", "No Response"};
  // The exit status is 1 whenever any poll failed, even if later polls succeed.
  EXPECT_EQ(r.Run("--repeat 5 --interval 100 read 0 1"), 1);
  EXPECT_EQ(r.out.str(), "+400  25994\n");
  // Failure lines go to err with their stamps. The summary counts failures by their exact text.
  EXPECT_EQ(r.err.str(),
            "+0  No Response\n"
            "+100  Result CRC mismatch\n"
            "+200  No Response\n"
            "+300  No Response\n"
            "polls=5 ok=1 failed=4 [No Response: 3, Result CRC mismatch: 1] "
            "time min/mean/max=12.0/12.0/12.0 ms\n");
}

TEST(CliPoll, NoSuccessShowsNoTimes) {
  PollRig r;
  r.dev->allFail = "No Response";
  // With interval 0, the second poll starts as soon as the first ends, at +12. The failed
  // transaction still took 12 ms but adds no time to the summary, which reports times from
  // successful polls only.
  EXPECT_EQ(r.Run("--repeat 2 --interval 0 read 0 1"), 1);
  EXPECT_EQ(r.out.str(), "");
  EXPECT_EQ(r.err.str(),
            "+0  No Response\n+12  No Response\n"
            "polls=2 ok=0 failed=2 [No Response: 2] time min/mean/max=-/-/- ms\n");
}

TEST(CliPoll, OverrunStartsTheNextPollAtOnce) {
  PollRig r;
  // Traced: the first poll runs 0 to 10 ms and the second 250 to 650 ms. The third is due at 500,
  // so the wait at 650000 returns at once. The fourth follows at 900. The mean is (10 + 400 + 10 +
  // 10) / 4 = 107.5.
  r.took = {10000, 400000, 10000, 10000};
  EXPECT_EQ(r.Run("--repeat 4 --interval 250 read 2 1"), 0);
  // The second poll ends at 650 ms, past the third's 500: the third starts at once and the
  // schedule goes on from it.
  EXPECT_EQ(r.out.str(), "+0  7\n+250  7\n+650  7\n+900  7\n");
  EXPECT_EQ(r.poll.waits, (std::vector<int64_t>{250000, 650000, 900000}));
  EXPECT_EQ(r.err.str(), "polls=4 ok=4 failed=0 time min/mean/max=10.0/107.5/400.0 ms\n");
}

TEST(CliPoll, StopEndsWithTheSummary) {
  PollRig r;
  // Ctrl-C during the third poll: it completes, the wait after it returns at once.
  r.dev->onTx = [&r] {
    r.poll.now += 12000;
    if (++r.tx == 3) r.poll.stop = true;
  };
  // --repeat 0 polls until stopped. A stop with every poll successful still exits with 0.
  EXPECT_EQ(r.Run("--repeat 0 --interval 1000 read 2 1"), 0);
  EXPECT_EQ(r.out.str(), "+0  7\n+1000  7\n+2000  7\n");
  EXPECT_EQ(r.err.str(), "polls=3 ok=3 failed=0 time min/mean/max=12.0/12.0/12.0 ms\n");
  EXPECT_FALSE(r.link->open);

  // Stopped before the first poll: nothing is sent.
  PollRig s;
  // Stopped before the first poll: the summary is still printed, with zero counts and "-" times.
  s.poll.stop = true;
  EXPECT_EQ(s.Run("--repeat 0 read 2 1"), 0);
  EXPECT_TRUE(s.dev->sent.empty());
  EXPECT_EQ(s.err.str(), "polls=0 ok=0 failed=0 time min/mean/max=-/-/- ms\n");
}

// The first two connects fail. Each poll tries to connect once while the link is closed, and polls
// 3 and 4 run on the link opened by the third attempt.
TEST(CliPoll, ALinkThatIsNotOpenIsConnectedFirst) {
  PollRig r;
  r.link->port = "/dev/ttyUSB0";
  r.link->failOpen = true;
  r.dev->onTx = [&r] { r.poll.now += 12000; };
  int connects = 0;
  r.link->onConnect = [&] {
    if (++connects == 3) r.link->failOpen = false;  // the adapter is back
  };
  EXPECT_EQ(r.Run("--repeat 4 --interval 100 read 2 1"), 1);
  // A failed open takes no fake time, so the later stamps stay on the 100 ms schedule.
  EXPECT_EQ(r.out.str(), "+200  7\n+300  7\n");
  EXPECT_EQ(r.err.str(),
            "+0  Error /dev/ttyUSB0 : Open error\n"
            "+100  Error /dev/ttyUSB0 : Open error\n"
            "polls=4 ok=2 failed=2 [Error /dev/ttyUSB0 : Open error: 2] "
            "time min/mean/max=12.0/12.0/12.0 ms\n");
  EXPECT_EQ(connects, 3);  // once per poll while closed, not again while open
}

// The second transaction throws a comm error. That poll fails, the link is disconnected, and the
// next poll connects again, giving two connect/disconnect pairs.
TEST(CliPoll, APortErrorClosesThePortForTheNextPoll) {
  PollRig r;
  r.link->port = "/dev/ttyUSB0";
  int n = 0;
  r.dev->onTx = [&] {
    r.poll.now += 12000;
    if (++n == 2) throw eCommError("Write error [Error=5]", 5);
  };
  EXPECT_EQ(r.Run("--repeat 3 --interval 100 read 2 1"), 1);
  EXPECT_EQ(r.out.str(), "+0  7\n+200  7\n");
  EXPECT_EQ(r.link->events, (std::vector<std::string>{"connect /dev/ttyUSB0 19200", "disconnect",
                                                      "connect /dev/ttyUSB0 19200", "disconnect"}));
  EXPECT_EQ(r.err.str(),
            "+100  Write error [Error=5]\n"
            "polls=3 ok=2 failed=1 [Write error [Error=5]: 1] "
            "time min/mean/max=12.0/12.0/12.0 ms\n");
}

// Accepted lines must parse. Rejected lines must throw EUsage with exactly the given text.
TEST(CliPoll, UsageOfTheOptions) {
  struct Case {
    const char* line;
    std::string err;  // empty: accepted
  };
  const Case cases[] = {
      {"--port p --repeat 0 read 0 1", ""},
      {"--port p --repeat 2147483647 read-input 0 1", ""},
      {"--port p --repeat 1 --interval 0 coils 0 1", ""},
      {"--port p --repeat 1 --interval 86400000 inputs 0 1", ""},
      {"--port p --repeat -1 read 0 1", "--repeat: -1 is out of range [0..2147483647]"},
      {"--port p --repeat 2147483648 read 0 1",
       "--repeat: '2147483648' is not a valid integer value"},
      {"--port p --repeat 1 --interval -1 read 0 1",
       "--interval: -1 is out of range [0..86400000]"},
      {"--port p --repeat 1 --interval 86400001 read 0 1",
       "--interval: 86400001 is out of range [0..86400000]"},
      {"--port p --interval 100 read 0 1", "--interval needs --repeat"},
      {"--port p --repeat 2 write 0 1",
       "--repeat applies to read, read-input, coils and inputs only"},
      {"--port p --repeat 2 detect", "--repeat applies to read, read-input, coils and inputs only"},
      {"--port p --repeat read 0 1", "--repeat: 'read' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.err.empty()) {
      EXPECT_NO_THROW(ParseCli(Split(c.line)));
      continue;
    }
    try {
      ParseCli(Split(c.line));
      ADD_FAILURE() << "accepted";
    } catch (const EUsage& e) {
      EXPECT_EQ(std::string(e.what()), c.err);
    }
  }
  const tCliOptions o = ParseCli(Split("--port p --repeat 3 read 0 1"));
  // repeatSet tells an explicit --repeat apart from none, since --repeat 0 means polling until
  // stopped.
  EXPECT_TRUE(o.repeatSet);
  EXPECT_EQ(o.repeat, 3);
  EXPECT_EQ(o.interval, 1000);  // the default
  EXPECT_FALSE(ParseCli(Split("--port p read 0 1")).repeatSet);
}

// LocalStamp formats in local time, so TZ is set around it and tzset makes the C library read it
// again. Microseconds are truncated, not rounded: ...999999 shows .999. "CET-1" is one hour ahead
// of UTC, so the hour moves by 1.
TEST(CliPoll, LocalStampWithMilliseconds) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(LocalStamp(1797136201123456), "2026-12-13 04:30:01.123");
  EXPECT_EQ(LocalStamp(1797136201000999), "2026-12-13 04:30:01.000");
  EXPECT_EQ(LocalStamp(1797136201999999), "2026-12-13 04:30:01.999");
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_EQ(LocalStamp(1797136201123456), "2026-12-13 05:30:01.123");
  // Puts TZ back as it was, or unsets it if it was absent, so later tests see the same
  // environment.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
