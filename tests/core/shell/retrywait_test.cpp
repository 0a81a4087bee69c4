// The fixed waits of detection (FindAPP's 2 s, the pauses between retries) are reported to the
// event pump like a transaction's wait: in slices, then over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  TPumpedRetryClock clock(pump);
  const int64_t start = clock.NowMs();
  clock.Delay(130);
  EXPECT_GE(clock.NowMs() - start, 130);
  ASSERT_GE(pump.waited.size(), 4u);  // slices of at most 40 ms
  for (size_t i = 1; i < pump.waited.size(); ++i) EXPECT_GT(pump.waited[i], pump.waited[i - 1]);
  EXPECT_GE(pump.waited.back(), 130);
  EXPECT_EQ(pump.over, 1);
  EXPECT_EQ(pump.events, 0);  // only repaints: no user handler runs in a fixed wait
}

TEST(RetryWait, NoDelayNoReport) {
  RecordingPump pump;
  TPumpedRetryClock clock(pump);
  clock.Delay(0);
  clock.Delay(-5);
  EXPECT_TRUE(pump.waited.empty());
  EXPECT_EQ(pump.over, 0);
}

}  // namespace
