/*
 * Implements the real monotonic clock and the do-nothing event pump; each is one function-local
 * static instance shared by every caller.
 */
#include "comms/link.h"

#include <cerrno>
#include <ctime>

namespace vek {

int64_t SteadyClock::NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SteadyClock::SleepUntilNs(int64_t t) {
  timespec ts{};
  ts.tv_sec = time_t(t / 1000000000);
  ts.tv_nsec = long(t % 1000000000);
  // The deadline is absolute, so a sleep cut short by a signal simply resumes toward the same
  // time.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

SteadyClock& SteadyClock::Instance() {
  static SteadyClock c;
  return c;
}

NoPump& NoPump::Instance() {
  static NoPump p;
  return p;
}

}  // namespace vek
