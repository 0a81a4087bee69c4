#pragma once
// The numbered events of a device: every event gets the next sequence number (counting on
// across restarts and erasing, as a device keeps its counter in non-volatile memory). The newest
// are served as event samples at 2560; the 494 also serves its log by sequence number.
#include <cstdint>
#include <deque>
#include <vector>

#include "models/vekevn.h"

namespace vekemu {

class EventStore {
 public:
  explicit EventStore(size_t keep = 1000) : keep_(keep) {}

  // Adds one event; wallMs is the device's local time in ms since 2000-01-01, onn the input
  // states and dif the inputs concerned (bit n - 1 = input n). Returns its sequence number.
  uint32_t Add(uint16_t typ, int64_t wallMs, uint64_t dif, uint64_t onn);
  // Forgets every event (the numbering goes on).
  void Erase() { log_.clear(); }

  size_t Size() const { return log_.size(); }
  uint32_t LastSeq() const { return seq_; }
  // The k-th newest event as a sample (k = 0: the newest); all zero when there is none.
  vek::tVekEvn Sample(size_t k) const;
  // At most max log entries with sequence numbers from seq on, oldest first.
  std::vector<vek::tVekSek> From(uint32_t seq, size_t max) const;

 private:
  size_t keep_;
  uint32_t seq_ = 0;
  std::deque<vek::tVekEvn> log_;
};

}  // namespace vekemu
