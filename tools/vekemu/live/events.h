#pragma once
// The numbered events of a device: every event gets the next sequence number (counting on
// across restarts and erasing, as a device keeps its counter in non-volatile memory). The newest
// are served as event samples at 2560; the 494 also serves its log by sequence number.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace vekemu {

// One event as the device keeps it.
struct EventEntry {
  uint32_t Seq = 0;  // sequence number; 0 = no event
  uint16_t Typ = 0;  // event type (kEvn...)
  uint16_t Dat = 0;  // days since 2000-01-01
  uint32_t Tim = 0;  // milliseconds since midnight
  uint64_t Onn = 0;  // input states right after it (bit n - 1 = input n)
  uint64_t Dif = 0;  // inputs it concerns
};

// The event sample as 13 registers: Smp (the low word of the sequence number), Seq (low word
// first), Typ, Dat, Tim (low word first), the input states of inputs 1-16, 17-32, 33-48, then
// the inputs concerned in the same three words.
constexpr size_t kSampleWords = 13;
std::array<uint16_t, kSampleWords> SampleWords(const EventEntry& e);

// One entry of the event log as 18 bytes, little-endian: Seq (4), Typ, Dat, Tim (4), then the
// inputs concerned in three words.
constexpr size_t kLogEntryBytes = 18;
void PutLogEntry(const EventEntry& e, std::vector<uint8_t>& out);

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
  // The k-th newest event (k = 0: the newest); all zero when there is none.
  EventEntry Sample(size_t k) const;
  // At most max events with sequence numbers from seq on, oldest first.
  std::vector<EventEntry> From(uint32_t seq, size_t max) const;

 private:
  size_t keep_;
  uint32_t seq_ = 0;
  std::deque<EventEntry> log_;
};

}  // namespace vekemu
