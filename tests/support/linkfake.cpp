/*
 * Moves scripted bytes against the still clock: a write records the frame, advances the clock by
 * the write cost and schedules the next queued reply's pieces relative to the write's start.
 * Deliver releases due pieces in time order, and reads, queue checks and waits call it first.
 */
#include "linkfake.h"

#include <algorithm>

namespace vektest {

void ScriptedLink::Deliver() {
  // A stable sort keeps equal-time pieces in queued order.
  std::stable_sort(inFlight_.begin(), inFlight_.end(),
                   [](const Piece& a, const Piece& b) { return a.atNs < b.atNs; });
  while (!inFlight_.empty() && inFlight_.front().atNs <= clock_.now) {
    for (uint8_t c : inFlight_.front().data) arrived_.push_back(c);
    inFlight_.erase(inFlight_.begin());
  }
}

int ScriptedLink::InQue() {
  if (lost) return -1;
  Deliver();
  return int(arrived_.size());
}

int ScriptedLink::Read(uint8_t* buf, int count) {
  if (onRead) onRead();
  Deliver();
  if (maxRead > 0) count = std::min(count, maxRead);
  int n = 0;
  while (n < count && !arrived_.empty()) {
    buf[n++] = arrived_.front();
    arrived_.pop_front();
  }
  return n;
}

int ScriptedLink::Write(const uint8_t* buf, int count) {
  if (onWrite) onWrite();
  const int64_t start = clock_.now;
  written.emplace_back(buf, buf + count);
  clock_.now += writeCostNs;
  if (!replies_.empty()) {
    // Times count from before the write cost, so with a positive cost a piece at 0 is already due.
    for (Piece& p : replies_.front()) inFlight_.push_back({start + p.atNs, std::move(p.data)});
    replies_.pop_front();
  }
  return count;
}

void ScriptedLink::WaitInput(int64_t timeoutNs) {
  Deliver();
  if (!arrived_.empty()) return;
  // With now 1000, timeout 500 and a piece due at 1200, the clock moves to 1200.
  int64_t until = clock_.now + std::max<int64_t>(timeoutNs, 0);
  for (const Piece& p : inFlight_) until = std::min(until, p.atNs);
  clock_.SleepUntilNs(until);
}

}  // namespace vektest
