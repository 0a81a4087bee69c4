// Numbered device events.
#include "vekemu/live/events.h"

#include <algorithm>

namespace vekemu {
namespace {
constexpr int64_t kMsPerDay = 86'400'000;
}

uint32_t EventStore::Add(uint16_t typ, int64_t wallMs, uint64_t dif, uint64_t onn) {
  vek::tVekEvn e;
  e.Seq = ++seq_;
  if (e.Seq == 0) e.Seq = seq_ = 1;  // 0 means "no event"
  e.Smp = static_cast<uint16_t>(e.Seq);
  e.Typ = typ;
  const int64_t t = std::max<int64_t>(wallMs, 0);
  e.Dat = static_cast<uint16_t>(t / kMsPerDay);
  e.Tim = static_cast<uint32_t>(t % kMsPerDay);
  e.Reg01 = static_cast<uint16_t>(onn), e.Reg23 = static_cast<uint16_t>(onn >> 16);
  e.Reg45 = static_cast<uint16_t>(onn >> 32);
  e.Dif01 = static_cast<uint16_t>(dif), e.Dif23 = static_cast<uint16_t>(dif >> 16);
  e.Dif45 = static_cast<uint16_t>(dif >> 32);
  log_.push_back(e);
  while (log_.size() > keep_) log_.pop_front();
  return e.Seq;
}

vek::tVekEvn EventStore::Sample(size_t k) const {
  if (k >= log_.size()) return {};
  return log_[log_.size() - 1 - k];
}

std::vector<vek::tVekSek> EventStore::From(uint32_t seq, size_t max) const {
  std::vector<vek::tVekSek> out;
  for (const auto& e : log_) {
    if (out.size() >= max) break;
    if (e.Seq < seq) continue;
    vek::tVekSek s;
    s.Seq = e.Seq, s.Typ = e.Typ, s.Dat = e.Dat, s.Tim = e.Tim;
    s.Dif01 = e.Dif01, s.Dif23 = e.Dif23, s.Dif45 = e.Dif45;
    out.push_back(s);
  }
  return out;
}

}  // namespace vekemu
