#pragma once
// The key and time sample of the 272 and 381 (19 registers at 2304): a spare word, the device's
// 14-bit millisecond counter, the number of samples the device has taken so far (Sqq), then its
// eight newest samples, newest first, each a Tim word (kind in the top two bits, the counter at
// the sample in the low 14) and a Key word (the inputs concerned). The monitor turns the samples
// into event records, each sample once: the device's sample number tells which are new.
#include <cstdint>
#include <vector>

#include "common/datetime.h"
#include "models/vekevn.h"

namespace vek {

constexpr uint16_t cRegKeySample = 2304;
constexpr uint16_t cKeySampleWords = 19;

// The event type of a sample kind (the Tim word's top two bits): 0 CLEAR, 1 RESET,
// 2 ACKNOWLEDGE, 3 SET.
uint16_t KeySampleType(uint16_t timWord);

class TKeySamples {
 public:
  // The records of the samples in smp (19 words) not passed on before, oldest first: one per
  // set bit of a sample's Key word, numbered by the monitor's own running counter, its moment
  // reckoned back from deviceNow by the two counter values. The first read passes on the
  // samples it holds (at most eight); a count that went backwards (the device restarted) starts
  // afresh the same way.
  std::vector<tVekSek> Take(const std::vector<uint16_t>& smp, TDateTime deviceNow);
  // Forgets the samples seen (a new scan).
  void Restart() { primed_ = false; }
  uint32_t RunningSeq() const { return run_; }
  // Takes the next number of the running counter (a record the monitor makes itself).
  uint32_t NextSeq() { return ++run_; }

 private:
  bool primed_ = false;
  uint16_t lastSqq_ = 0;
  uint32_t run_ = 0;
};

}  // namespace vek
