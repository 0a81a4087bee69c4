#pragma once
// The live working of the panels and rack modules: the alarm sequence of every input run from
// the working sequence record, inputs driven by the DX coils, the remote-input block, input
// commands on register 15 and the scripted pattern, keys from register 15, the status record
// (inputs, alarm states, lamp colour planes, flag word), numbered events, the event samples at
// 2560 and the 494's event log. One class for every model, parameterised by a small table.
#include <memory>

#include "vekemu/device/behaviour.h"
#include "vekemu/live/events.h"
#include "vekemu/live/script.h"
#include "vekemu/live/sequence.h"

namespace vekemu {

// What differs between the models beyond their register maps.
struct LiveModel {
  const char* Name;
  bool Rack;  // inputs are only reported (493, 494): no sequence, SET / CLEAR events
  // Key codes on register 15 (0: the model has no such key).
  uint16_t Res, Hrn, Tst, Ack, Tsx, Unm;
  bool TimVld;      // StaFlg bit 5 means "clock valid" and is always set (272, 381)
  bool Outputs384;  // output toggles 0x90-0x96 and "Freeze Leds" 0x97 (384)
  bool KeyBytes;    // the status record ends with KeySta / RmkSta (384)
};
// The table entry of a model (null for the RTU).
const LiveModel* FindLiveModel(const char* name);

class LiveBehaviour : public Behaviour {
 public:
  explicit LiveBehaviour(const LiveModel& m) : m_(m) {}

  void Reset(Device& d) override;
  void Refresh(Device& d, int64_t nowMs) override;
  void Written(Device& d, uint16_t reg, uint16_t cnt, int64_t nowMs) override;
  bool Command(Device& d, uint16_t code, bool unlocked, int64_t nowMs) override;
  bool Repeat(Device& d, uint16_t code, int64_t nowMs) override;
  int SequenceRead(Device& d, uint32_t s, uint8_t n, Bytes& out) override;

  // For tests.
  const AlarmSequence* Sequence() const { return seq_.get(); }
  const EventStore& Events() const { return events_; }

 private:
  void Start(Device& d, int64_t now);
  void Reconfigure(Device& d, int64_t now, bool force);
  bool ContactOf(int n) const;
  void Apply(int n, int64_t t);
  void RunInputs(int64_t now);
  void PollCoils(Device& d, int64_t now);
  void Pulse(int n, int64_t now);
  void Log(Device& d, uint16_t typ, int64_t at, uint64_t dif, int64_t now);
  void TakeEvents(Device& d, int64_t now);
  void WriteLive(Device& d, int64_t now);
  void WriteEvents(Device& d);
  uint16_t Flags(const SeqImage& im, int64_t now) const;
  void RemoteKey(uint8_t bit, int64_t now);
  void Sample(const SeqEvent& e, int64_t now);
  void Push(uint16_t kind, uint16_t key, int64_t at);
  uint16_t Counter(int64_t now) const;
  void WriteSamples(Device& d, int64_t now);

  const LiveModel& m_;
  std::unique_ptr<AlarmSequence> seq_;
  EventStore events_;
  InputScript script_;
  bool logged_ = false;  // the --logged history was written
  bool scriptParsed_ = false;
  bool started_ = false;  // the first request after power-up was seen
  bool powered_ = false;  // the POWER event of this power-up is logged
  int64_t origin_ = 0;
  int64_t lastNow_ = 0;            // time of the last request
  std::vector<uint16_t> cfgSeen_;  // configuration words the sequence was built from
  uint8_t eepSeen_ = 1;
  uint64_t coils_ = 0, block_ = 0, cmd_ = 0;     // remote contacts: DX coils, block, commands
  std::vector<std::pair<int, int64_t>> pulses_;  // activation pulses: input, end
  bool synced_ = false;                          // the clock was set by the master
  bool virtual_ = false;                         // inputs were driven remotely
  uint16_t outToggle_ = 0;
  bool frozen_ = false;
  std::array<uint16_t, 9> planes_{};   // lamp planes as last shown (kept while frozen)
  std::array<int64_t, 5> rmkUntil_{};  // remote key lamps of the 384: lit until
  std::array<int64_t, 3> pulseEnd_{};  // 493 pulse outputs
  // 272/381 key and time samples: the 14-bit millisecond counter runs from cntBase_; the eight
  // newest samples (Tim word with the kind in its top two bits, Key word), newest first, and
  // the number of samples taken so far.
  int64_t cntBase_ = 0;
  std::array<std::pair<uint16_t, uint16_t>, 8> samples_{};
  uint16_t sqq_ = 0;
  uint16_t onn_ = 0;  // the input states the samples last saw
};

std::unique_ptr<Behaviour> MakeLive(const char* model);

}  // namespace vekemu
