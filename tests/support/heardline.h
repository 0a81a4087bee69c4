#pragma once
// A line as a listener hears it, on a clock of its own: bytes arrive at the times the script
// gives; waiting for input moves the clock to the next arrival or to the end of the wait, so a
// listening loop runs through the script at once (once it is through, a wait also yields the
// processor a moment, so that a listener in a thread of its own does not spin). Writing is a
// fault of the listener: counted. After the script, lost makes the line report the port gone.
#include <chrono>
#include <cstdint>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "comms/link.h"
#include "comms/transactor.h"

namespace vektest {

class HeardLine : public vek::IByteLink, public vek::IClock {
 public:
  int64_t now = 1'000'000'000;
  std::deque<uint8_t> queued;  // waiting to be read
  int writes = 0;              // the listener's attempts to send
  bool lost = false;           // once the script is through: the port is gone

  // bytes arrive at atNs (in order of time).
  void At(int64_t atNs, const vek::Bytes& bytes) { script_.emplace_back(atNs, bytes); }
  bool Done() const { return script_.empty(); }

  int InQue() override {
    Arrive();
    if (lost && script_.empty() && queued.empty()) return -1;
    return int(queued.size());
  }
  int Read(uint8_t* buf, int count) override {
    int n = 0;
    while (n < count && !queued.empty()) buf[n++] = queued.front(), queued.pop_front();
    return n;
  }
  int Write(const uint8_t*, int count) override {
    ++writes;
    return count;
  }
  void WaitInput(int64_t timeoutNs) override {
    Arrive();
    if (!queued.empty()) return;
    const int64_t until = now + timeoutNs;
    if (script_.empty()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    now = script_.empty() || script_.front().first > until ? until : script_.front().first;
    Arrive();
  }
  int64_t NowNs() override { return now; }
  void SleepUntilNs(int64_t t) override {
    if (t > now) now = t;
  }

 private:
  void Arrive() {
    while (!script_.empty() && script_.front().first <= now) {
      for (uint8_t b : script_.front().second) queued.push_back(b);
      script_.pop_front();
    }
  }
  std::deque<std::pair<int64_t, vek::Bytes>> script_;
};

}  // namespace vektest
