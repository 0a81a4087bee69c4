#pragma once
// The test clocks. Two kinds of time pass in the master: the transaction engine's
// nanosecond clock (IClock) and the millisecond clock of retries and waits (IRetryClock).
// A still clock moves only when something waits on it, so a test states every step of time;
// a ticking clock also moves one millisecond on every read, for flows that poll the time in
// a loop until a deadline passes.
#include <cstdint>

#include "comms/link.h"
#include "comms/linkcontrol.h"

namespace vektest {

// The engine's clock: stands still until a wait moves it to the time waited for.
class StillLinkClock : public vek::IClock {
 public:
  int64_t now = 1000000000;  // arbitrary non-zero start
  int64_t NowNs() override { return now; }
  void SleepUntilNs(int64_t t) override {
    if (t > now) now = t;
  }
};

// The retry clock: stands still unless a delay moves it.
class StillRetryClock : public vek::IRetryClock {
 public:
  int64_t now = 1000000;
  int64_t NowMs() override { return now; }
  void Delay(int64_t ms) override {
    if (ms > 0) now += ms;
  }
};

// The retry clock: every read moves it one millisecond on, every delay by the delay.
class TickingRetryClock : public vek::IRetryClock {
 public:
  int64_t now = 1000000;
  int64_t NowMs() override { return now += 1; }
  void Delay(int64_t ms) override { now += ms; }
};

}  // namespace vektest
