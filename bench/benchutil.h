#pragma once
// What the benchmarks measure with: the calling thread's CPU time, the steady wall clock, and a
// report that swallows the master's lines.
#include <time.h>

#include <cstdint>
#include <string>

#include "common/report.h"

namespace bench {

inline int64_t ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline int64_t WallNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class NoReport : public vek::IReport {
 public:
  void Log(const std::string&) override {}
  void Error(const std::string&) override {}
  void Mesaj(const std::string&) override {}
  void Trace(const std::string&, bool) override {}
  void ShowTransmit(const std::string&) override {}
  void ShowReceive(const std::string&) override {}
};

}  // namespace bench
