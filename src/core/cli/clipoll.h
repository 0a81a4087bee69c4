#pragma once
// What vekcli's polling (--repeat, --interval) needs besides the link: a steady clock for the
// schedule and the transaction times, the local wall clock for the time stamps, and the stop
// request of Ctrl-C (SIGINT) or SIGTERM, which must also wake the wait between polls.
#include <cstdint>
#include <string>

namespace vek {

class IPollControl {
 public:
  virtual ~IPollControl() = default;
  // Steady clock, microseconds.
  virtual int64_t NowUs() = 0;
  // Local wall clock with milliseconds: "2026-12-13 04:30:01.123".
  virtual std::string Stamp() = 0;
  // Waits until the steady clock reaches untilUs; returns false at once when a stop is (or
  // becomes) requested.
  virtual bool WaitUntil(int64_t untilUs) = 0;
  // A stop was requested.
  virtual bool Stopped() = 0;
};

// "yyyy-mm-dd hh:nn:ss.zzz" of a wall clock time in microseconds since 1970, local time.
std::string LocalStamp(int64_t epochUs);

// The real one: while it exists, SIGINT and SIGTERM set the stop request (through a pipe the
// wait listens on) instead of ending the process; the previous handlers come back when it goes.
// One at a time.
class TSignalPollControl : public IPollControl {
 public:
  TSignalPollControl();
  ~TSignalPollControl() override;
  TSignalPollControl(const TSignalPollControl&) = delete;
  TSignalPollControl& operator=(const TSignalPollControl&) = delete;

  int64_t NowUs() override;
  std::string Stamp() override;
  bool WaitUntil(int64_t untilUs) override;
  bool Stopped() override;
};

}  // namespace vek
