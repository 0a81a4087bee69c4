// While a transaction waits for its reply the engine tells the event pump how long it has
// waited (the windows repaint then), only before the first byte of the reply, and says when the
// wait is over; the one ProcessEvents of the transaction comes after that.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bytes.h"
#include "comms/master.h"
#include "linkfake.h"

namespace vek {
namespace {

constexpr int64_t kMs = 1000000;

using vektest::ScriptedLink;
using vektest::StillLinkClock;
using vektest::WithCrc;

// Records every call in order, with the master's state at the time.
struct RecordingPump : IEventPump {
  TModMaster* master = nullptr;
  std::vector<std::string> calls;
  std::vector<int64_t> waited;
  bool allBusy = true;
  bool allBeforeFirstByte = true;
  void ProcessEvents() override { calls.push_back("events"); }
  void Waiting(int64_t ms) override {
    calls.push_back("waiting");
    waited.push_back(ms);
    allBusy = allBusy && master->ComBsy();
    allBeforeFirstByte = allBeforeFirstByte && master->ComBuf.empty();
  }
  void WaitOver() override { calls.push_back("over"); }
  int Count(const std::string& what) const {
    return int(std::count(calls.begin(), calls.end(), what));
  }
};

class WaitReport : public ::testing::Test {
 protected:
  WaitReport() : link(clock), master(&report) {
    master.SetClock(&clock);
    master.SetPump(&pump);
    master.SetSerialLink(&link);
    master.SetNetLink(&link);
    master.SetComNod(0xEE);
    master.ComTmo = 10;
    master.ComBln = 1000;
    pump.master = &master;
  }
  StillLinkClock clock;
  ScriptedLink link;
  CollectingReport report;
  RecordingPump pump;
  TModMaster master;
  const Bytes req = {0xEE, 0x03, 0x00, 0x0F, 0x00, 0x01};
  static Bytes Good() { return WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34}); }
};

TEST_F(WaitReport, SlowReplyIsWaitedForInReportedSlices) {
  link.Answer({{500 * kMs, Good()}});
  EXPECT_EQ(master.ModTxRx(req, false), (Bytes{0xEE, 0x03, 0x02, 0x12, 0x34}));
  // 5 ms of silence before the write, then slices of 40 ms up to the reply at 505 ms
  const std::vector<int64_t> slices = {45,  85,  125, 165, 205, 245, 285,
                                       325, 365, 405, 445, 485, 505};
  EXPECT_EQ(pump.waited, slices);
  EXPECT_TRUE(pump.allBusy);
  EXPECT_TRUE(pump.allBeforeFirstByte);
  // the wait is over before the transaction's one pass of events
  ASSERT_GE(pump.calls.size(), 2u);
  EXPECT_EQ(pump.calls[pump.calls.size() - 2], "over");
  EXPECT_EQ(pump.calls.back(), "events");
  EXPECT_EQ(pump.Count("over"), 1);
  EXPECT_EQ(pump.Count("events"), 1);
  EXPECT_FALSE(master.ComBsy());
}

TEST_F(WaitReport, QuickReplyReportsNoWait) {
  link.Answer({{30 * kMs, Good()}});  // 5 ms silence + 30 ms: inside the first slice
  master.ModTxRx(req, false);
  EXPECT_EQ(pump.calls, (std::vector<std::string>{"events"}));
}

TEST_F(WaitReport, ReplyInsideTheFirstSliceEdge) {
  // 5 ms silence + 34 ms = 39 ms: still no report; at 40 ms the first slice has passed
  link.Answer({{34 * kMs, Good()}});
  master.ModTxRx(req, false);
  EXPECT_EQ(pump.Count("waiting"), 0);
  clock.now += 100 * kMs;  // the silence has passed: the next write goes at once
  link.Answer({{41 * kMs, Good()}});
  master.ModTxRx(req, false);
  EXPECT_EQ(pump.waited, (std::vector<int64_t>{40, 41}));
  EXPECT_EQ(pump.Count("over"), 1);
}

TEST_F(WaitReport, SilentDeviceReportsTheWholeWindowAndEndsTheWait) {
  link.Answer(std::vector<ScriptedLink::Piece>{});
  try {
    master.ModTxRx(req, false);
    FAIL() << "no reply must raise";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "No Response");
  }
  ASSERT_FALSE(pump.waited.empty());
  EXPECT_EQ(pump.waited.front(), 45);
  EXPECT_EQ(pump.waited.back(), 1005);
  EXPECT_EQ(pump.Count("over"), 1);
  ASSERT_GE(pump.calls.size(), 2u);
  EXPECT_EQ(pump.calls[pump.calls.size() - 2], "over");
  EXPECT_EQ(pump.calls.back(), "events");
  EXPECT_FALSE(master.ComBsy());
}

TEST_F(WaitReport, NoReportsInsideAReply) {
  // the first half at 100 ms, the second after a gap of 9 ms: one reply, gathered without
  // reports once it has begun
  const Bytes g = Good();
  link.Answer(
      {{100 * kMs, Bytes(g.begin(), g.begin() + 3)}, {109 * kMs, Bytes(g.begin() + 3, g.end())}});
  EXPECT_EQ(master.ModTxRx(req, false), (Bytes{0xEE, 0x03, 0x02, 0x12, 0x34}));
  EXPECT_TRUE(pump.allBeforeFirstByte);
  // the last report is the slice in which the first half came
  EXPECT_EQ(pump.waited, (std::vector<int64_t>{45, 85, 105}));
}

TEST_F(WaitReport, TcpWaitIsReportedToo) {
  master.Network = true;
  link.Answer({{200 * kMs, Bytes{0x00, 0x01, 0, 0, 0, 5, 0xEE, 0x03, 0x02, 0x12, 0x34}}});
  EXPECT_EQ(master.ModTxRx(req, false), (Bytes{0xEE, 0x03, 0x02, 0x12, 0x34}));
  EXPECT_EQ(pump.waited, (std::vector<int64_t>{40, 80, 120, 160, 200}));
  EXPECT_EQ(pump.Count("over"), 1);
}

}  // namespace
}  // namespace vek
