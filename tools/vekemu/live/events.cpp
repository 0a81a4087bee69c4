// Numbered device events and their two packed forms.
#include "vekemu/live/events.h"

#include <algorithm>

namespace vekemu {
namespace {

// Numbers device events and keeps the newest keep_ of them in a deque, oldest first. Add stamps
// each event with the next sequence number and splits its time into days and milliseconds of the
// day. Sample reads from the newest end and From from the oldest end. Each entry packs either into
// 13 sample registers or into an 18-byte little-endian log entry.
constexpr int64_t kMsPerDay = 86'400'000;

uint16_t Lo(uint32_t v) {
  return static_cast<uint16_t>(v);
}
uint16_t Hi(uint32_t v) {
  return static_cast<uint16_t>(v >> 16);
}
uint16_t Group(uint64_t mask, int g) {
  return static_cast<uint16_t>(mask >> (16 * g));
}
// Low byte first, so the log entries come out little-endian.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

std::array<uint16_t, kSampleWords> SampleWords(const EventEntry& e) {
  // Smp and Seq both start with the low word of the sequence number, so that word appears twice.
  return {Lo(e.Seq),       Lo(e.Seq),       Hi(e.Seq),       e.Typ,           e.Dat,
          Lo(e.Tim),       Hi(e.Tim),       Group(e.Onn, 0), Group(e.Onn, 1), Group(e.Onn, 2),
          Group(e.Dif, 0), Group(e.Dif, 1), Group(e.Dif, 2)};
}

void PutLogEntry(const EventEntry& e, std::vector<uint8_t>& out) {
  Put16(out, Lo(e.Seq)), Put16(out, Hi(e.Seq));
  Put16(out, e.Typ);
  Put16(out, e.Dat);
  Put16(out, Lo(e.Tim)), Put16(out, Hi(e.Tim));
  for (int g = 0; g < 3; ++g) Put16(out, Group(e.Dif, g));
}

uint32_t EventStore::Add(uint16_t typ, int64_t wallMs, uint64_t dif, uint64_t onn) {
  EventEntry e;
  e.Seq = ++seq_;
  // When the counter wraps past 0xFFFFFFFF to 0, numbering restarts at 1.
  if (e.Seq == 0) e.Seq = seq_ = 1;  // 0 means "no event"
  e.Typ = typ;
  const int64_t t = std::max<int64_t>(wallMs, 0);
  // Negative times clamp to 0; for example, wallMs 90'061'000 gives Dat 1 and Tim 3'661'000.
  e.Dat = static_cast<uint16_t>(t / kMsPerDay);
  e.Tim = static_cast<uint32_t>(t % kMsPerDay);
  e.Onn = onn;
  e.Dif = dif;
  log_.push_back(e);
  while (log_.size() > keep_) log_.pop_front();
  return e.Seq;
}

EventEntry EventStore::Sample(size_t k) const {
  if (k >= log_.size()) return {};
  return log_[log_.size() - 1 - k];
}

std::vector<EventEntry> EventStore::From(uint32_t seq, size_t max) const {
  std::vector<EventEntry> out;
  for (const auto& e : log_) {
    // The limit counts only the entries taken, not those skipped for having a number below seq.
    if (out.size() >= max) break;
    if (e.Seq >= seq) out.push_back(e);
  }
  return out;
}

}  // namespace vekemu
