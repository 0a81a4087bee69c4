// The fixed waits of detection (FindAPP's 2 s, the pauses between retries) are reported to the
// event pump like a transaction's wait: in slices, then over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clocks.h"
#include "shell/portwiring.h"

using namespace vek;

namespace {

struct RecordingPump : IEventPump {
  std::vector<int64_t> waited;
  int over = 0, events = 0;
  void ProcessEvents() override { ++events; }
  void Waiting(int64_t ms) override { waited.push_back(ms); }
  void WaitOver() override { ++over; }
};

TEST(RetryWait, DelayIsReportedInSlicesThenOver) {
  RecordingPump pump;
  vektest::StillRetryClock base;
  TPumpedRetryClock clock(pump, &base);
  const int64_t start = clock.NowMs();
  clock.Delay(130);
  EXPECT_EQ(clock.NowMs() - start, 130);
  EXPECT_EQ(pump.waited, (std::vector<int64_t>{40, 80, 120, 130}));
  EXPECT_EQ(pump.over, 1);
  EXPECT_EQ(pump.events, 0);  // only repaints: no user handler runs in a fixed wait
  // exactly one slice, and one more millisecond
  pump.waited.clear();
  clock.Delay(40);
  EXPECT_EQ(pump.waited, (std::vector<int64_t>{40}));
  clock.Delay(41);
  EXPECT_EQ(pump.waited, (std::vector<int64_t>{40, 40, 41}));
  EXPECT_EQ(pump.over, 3);
}

TEST(RetryWait, SteadyClockSleepsAtLeastTheDelay) {
  RecordingPump pump;
  TPumpedRetryClock clock(pump);
  const int64_t start = clock.NowMs();
  clock.Delay(50);
  EXPECT_GE(clock.NowMs() - start, 50);
  ASSERT_FALSE(pump.waited.empty());
  EXPECT_GE(pump.waited.back(), 50);
  EXPECT_EQ(pump.over, 1);
}

TEST(RetryWait, NoDelayNoReport) {
  RecordingPump pump;
  vektest::StillRetryClock base;
  TPumpedRetryClock clock(pump, &base);
  clock.Delay(0);
  clock.Delay(-5);
  EXPECT_TRUE(pump.waited.empty());
  EXPECT_EQ(pump.over, 0);
}

}  // namespace
