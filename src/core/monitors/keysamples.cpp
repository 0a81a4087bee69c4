// Key and time samples of the 272 and 381 as event records.
#include "monitors/keysamples.h"

#include <algorithm>

namespace vek {

uint16_t KeySampleType(uint16_t timWord) {
  static constexpr uint16_t kTypes[4] = {2, 20, 18, 1};
  return kTypes[timWord >> 14];
}

std::vector<tVekSek> TKeySamples::Take(const std::vector<uint16_t>& smp, TDateTime deviceNow) {
  std::vector<tVekSek> out;
  if (smp.size() < cKeySampleWords) return out;
  const uint16_t counter = smp[1] & 0x3FFF;
  const uint16_t sqq = smp[2];
  // How many samples are new: all held ones at the first read or after a restart of the count
  // (a jump of more than 32767 is taken as one), otherwise the count's step, at most eight.
  int fresh = 0;
  const uint16_t step = static_cast<uint16_t>(sqq - lastSqq_);
  if (!primed_ || step > 0x7FFF)
    fresh = std::min<int>(sqq, 8);
  else
    fresh = std::min<int>(step, 8);
  primed_ = true;
  lastSqq_ = sqq;
  for (int i = fresh - 1; i >= 0; --i) {
    const uint16_t tim = smp[size_t(3 + 2 * i)];
    const uint16_t key = smp[size_t(4 + 2 * i)];
    const int64_t back = (counter - (tim & 0x3FFF)) & 0x3FFF;
    TDateTime at = deviceNow;
    at.ms -= back;
    uint16_t dat = 0;
    uint32_t ms = 0;
    DateTimetoZone(at, dat, ms);
    for (int b = 0; b < 16; ++b) {
      if (!((key >> b) & 1)) continue;
      tVekSek s;
      s.Seq = ++run_;
      s.Typ = KeySampleType(tim);
      s.Dat = dat;
      s.Tim = ms;
      s.Dif01 = static_cast<uint16_t>(1u << b);
      out.push_back(s);
    }
  }
  return out;
}

}  // namespace vek
