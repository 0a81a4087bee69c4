// The per-input ISA-18.1 alarm sequence of the emulated panels.
#include "vekemu/live/sequence.h"

#include <algorithm>
#include <limits>

#include "vekemu/device/codes.h"

namespace vekemu {
namespace {

using Mask = uint64_t SeqConfig::*;

// The eight settings of one state: colour bits, flash bits, buzzer, relay outputs.
struct StateMasks {
  // Member pointers into SeqConfig, so Image reads the settings of whichever state an input is in
  // through one code path.
  Mask Red, Grn, Blu, Sld, Bln, Buz, Ro1, Ro2;
};
constexpr StateMasks kAlmM{&SeqConfig::AlmRed, &SeqConfig::AlmGrn, &SeqConfig::AlmBlu,
                           &SeqConfig::AlmSld, &SeqConfig::AlmBln, &SeqConfig::AlmBuz,
                           &SeqConfig::AlmRo1, &SeqConfig::AlmRo2};
constexpr StateMasks kMomM{&SeqConfig::MomRed, &SeqConfig::MomGrn, &SeqConfig::MomBlu,
                           &SeqConfig::MomSld, &SeqConfig::MomBln, &SeqConfig::MomBuz,
                           &SeqConfig::MomRo1, &SeqConfig::MomRo2};
constexpr StateMasks kAckM{&SeqConfig::AckRed, &SeqConfig::AckGrn, &SeqConfig::AckBlu,
                           &SeqConfig::AckSld, &SeqConfig::AckBln, &SeqConfig::AckBuz,
                           &SeqConfig::AckRo1, &SeqConfig::AckRo2};
constexpr StateMasks kRngM{&SeqConfig::RngRed, &SeqConfig::RngGrn, &SeqConfig::RngBlu,
                           &SeqConfig::RngSld, &SeqConfig::RngBln, &SeqConfig::RngBuz,
                           &SeqConfig::RngRo1, &SeqConfig::RngRo2};

// Normal and any other state give nullptr. Image then shows nothing for that input.
const StateMasks* MasksOf(SeqState s) {
  switch (s) {
    case SeqState::Alarm:
      return &kAlmM;
    case SeqState::Momentary:
      return &kMomM;
    case SeqState::Acknowledged:
      return &kAckM;
    case SeqState::RingBack:
      return &kRngM;
    default:
      return nullptr;
  }
}

// Deadline that never arrives. testUntil_ takes it while a remote TEST input holds the key.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// Flash period of a state: slow bit alone 1/2 Hz, blink bit alone 1 Hz, both 2 Hz; 0 steady.
int64_t FlashPeriod(bool sld, bool bln) {
  if (sld && bln) return 500;
  if (bln) return 1000;
  if (sld) return 2000;
  return 0;
}

uint64_t Bit(int i) {
  return uint64_t(1) << i;
}

}  // namespace

// Clamping to 0..64 keeps every index into in_ and every Bit() shift in range.
AlarmSequence::AlarmSequence(int inputs, bool latching)
    : inputs_(std::clamp(inputs, 0, kMaxInputs)), latching_(latching) {}

// Negative debounce times become 0. An input that is already pending keeps its old deadline
// instead of restarting it.
void AlarmSequence::Configure(const SeqConfig& isa, int setTmo, int clrTmo) {
  isa_ = isa;
  setTmo_ = std::max(setTmo, 0);
  clrTmo_ = std::max(clrTmo, 0);
  // A changed inversion shows as a changed input, debounced like any other.
  for (int i = 0; i < inputs_; ++i) {
    Input& in = in_[size_t(i)];
    const bool want = Abnormal(i);
    if (want == in.det)
      in.pending = -1;
    else if (in.pending < 0)
      in.pending = now_ + (want ? setTmo_ : clrTmo_);
  }
}

// The contact XOR its inversion bit. With the InpInv bit set, an open contact counts as abnormal.
bool AlarmSequence::Abnormal(int i) const {
  return in_[size_t(i)].contact != (((isa_.InpInv >> i) & 1) != 0);
}

// n is 1-based, so a Sel value of 0 never matches. If one input is chosen for several keys, the
// first check wins, Reset before Horn and so on.
std::optional<SeqKey> AlarmSequence::KeyOf(int i) const {
  const int n = i + 1;
  if (isa_.SelRst == n) return SeqKey::Reset;
  if (isa_.SelHrn == n) return SeqKey::Horn;
  if (isa_.SelTst == n) return SeqKey::Test;
  if (isa_.SelAck == n) return SeqKey::Ack;
  if (isa_.SelUnm == n) return SeqKey::Unman;
  return std::nullopt;
}

// Types below 16 are recorded even with an empty mask. Sequence events with no inputs are dropped,
// which is why Press can emit all three of its events unconditionally. Past kMaxPending events,
// the oldest 5000 are discarded.
void AlarmSequence::Emit(uint16_t typ, uint64_t dif, int64_t t) {
  if (!dif && typ >= 16) return;
  SeqEvent e;
  e.Typ = typ, e.AtMs = t, e.Dif = dif;
  for (int i = 0; i < inputs_; ++i)
    if (in_[size_t(i)].det) e.Onn |= Bit(i);
  events_.push_back(e);
  // Nobody took the events for a long time (a fast pattern, no requests): keep the newest.
  if (events_.size() > kMaxPending)
    events_.erase(events_.begin(), events_.begin() + kMaxPending / 2);
}

// Momentary and Acknowledged keep earlier silences. autoSilenced and since are reset so the
// automatic silence timer starts over for the new state.
void AlarmSequence::Enter(int i, SeqState s, int64_t t) {
  Input& in = in_[size_t(i)];
  // A new alarm or a ring back sounds again even if the one before was silenced.
  if (s == SeqState::Alarm || s == SeqState::RingBack || s == SeqState::Normal)
    in.silBuz = in.silRo1 = in.silRo2 = false;
  in.state = s;
  in.since = t;
  in.autoSilenced = false;
}

// The debounced state of input i has just changed at t.
void AlarmSequence::Detected(int i, int64_t t) {
  // Called from RunDue just after det was updated.
  Input& in = in_[size_t(i)];
  if (!latching_) {
    Emit(in.det ? kEvnSet : kEvnClear, Bit(i), t);
    return;
  }
  if (const auto k = KeyOf(i)) {
    // An input wired as a remote key presses its key on the rising edge; it has no sequence.
    if (in.det) {
      Press(*k, t);
      // With kNever, RunDue never lets this hold lapse. Only the falling edge's TestOff ends it.
      if (*k == SeqKey::Test) testUntil_ = kNever;  // held for as long as the input is
    } else if (*k == SeqKey::Test) {
      Press(SeqKey::TestOff, t);
    }
    return;
  }
  if (in.det) {
    // A rising edge returns any other state, including Momentary, RingBack and Acknowledged, to
    // Alarm.
    if (in.state != SeqState::Alarm) {
      Enter(i, SeqState::Alarm, t);
      Emit(kEvnAlarm, Bit(i), t);
    }
    return;
  }
  switch (in.state) {
    case SeqState::Alarm:
      Enter(i, SeqState::Momentary, t);
      Emit(kEvnMomentary, Bit(i), t);
      break;
    case SeqState::Acknowledged:
      if (Has(&SeqConfig::AutRes, i)) {
        Enter(i, SeqState::Normal, t);
        Emit(kEvnNormal, Bit(i), t);
      } else if (Has(&SeqConfig::RngRed, i) || Has(&SeqConfig::RngGrn, i) ||
                 Has(&SeqConfig::RngBlu, i)) {
        Enter(i, SeqState::RingBack, t);
        Emit(kEvnRingBack, Bit(i), t);
      }
      // Otherwise (manual reset without ring back) it stays acknowledged until RESET.
      break;
    default:
      break;
  }
}

// Advances first, so debounced changes and timers due by t take effect before the key acts.
void AlarmSequence::Press(SeqKey k, int64_t t) {
  Advance(t);
  switch (k) {
    case SeqKey::Ack: {
      if (!latching_) break;
      uint64_t acked = 0, normal = 0, ring = 0;
      for (int i = 0; i < inputs_; ++i) {
        Input& in = in_[size_t(i)];
        if (in.state != SeqState::Alarm && in.state != SeqState::Momentary) continue;
        // Silence interlock: an audible alarm is acknowledged only after it was silenced.
        const bool silenced = in.silBuz || in.silRo1 || in.silRo2 || muted_;
        if (Has(&SeqConfig::SilLck, i) && !silenced) continue;
        acked |= Bit(i);
        // Still-abnormal alarms become Acknowledged. Alarms already cleared (Momentary) follow the
        // same auto-reset or ring-back rule as Detected.
        if (in.state == SeqState::Alarm) {
          Enter(i, SeqState::Acknowledged, t);
        } else if (Has(&SeqConfig::AutRes, i)) {
          Enter(i, SeqState::Normal, t), normal |= Bit(i);
        } else if (Has(&SeqConfig::RngRed, i) || Has(&SeqConfig::RngGrn, i) ||
                   Has(&SeqConfig::RngBlu, i)) {
          Enter(i, SeqState::RingBack, t), ring |= Bit(i);
        } else {
          Enter(i, SeqState::Acknowledged, t);
        }
      }
      Emit(kEvnAcknowledge, acked, t);
      Emit(kEvnNormal, normal, t);
      Emit(kEvnRingBack, ring, t);
      break;
    }
    case SeqKey::Reset: {
      if (!latching_) break;
      uint64_t reset = 0;
      for (int i = 0; i < inputs_; ++i) {
        Input& in = in_[size_t(i)];
        // RingBack is always reset. Acknowledged is reset only once the input is back to normal,
        // and unacknowledged alarms are left untouched.
        const bool cleared =
            in.state == SeqState::RingBack || (in.state == SeqState::Acknowledged && !in.det);
        if (!cleared) continue;
        Enter(i, SeqState::Normal, t);
        reset |= Bit(i);
      }
      Emit(kEvnReset, reset, t);
      break;
    }
    case SeqKey::Horn: {
      // In toggle mode HORN only flips the global mute. Otherwise it silences, on every held
      // input, the outputs selected in HrnBtn.
      if (isa_.HrnBtn & kHrnToggle) {
        muted_ = !muted_;
        break;
      }
      for (int i = 0; i < inputs_; ++i) {
        Input& in = in_[size_t(i)];
        if (in.state == SeqState::Normal) continue;
        in.silBuz |= (isa_.HrnBtn & kHrnBuzzer) != 0;
        in.silRo1 |= (isa_.HrnBtn & kHrnOut1) != 0;
        in.silRo2 |= (isa_.HrnBtn & kHrnOut2) != 0;
      }
      break;
    }
    case SeqKey::Test:
      test_ = true;
      // Each press pushes the end out to t + 2000 ms, so repeated presses keep TEST held.
      testUntil_ = t + kTestHoldMs;
      break;
    case SeqKey::TestOff:
      test_ = false;
      break;
    case SeqKey::Unman:
      unmanned_ = !unmanned_;
      break;
  }
}

// Out-of-range n is ignored. If the contact returns to the debounced state before the deadline,
// the pending change is cancelled, so a bounce shorter than the timeout is never detected. A new
// change restarts the deadline from t.
void AlarmSequence::SetContact(int n, bool on, int64_t t) {
  if (n < 1 || n > inputs_) return;
  Advance(t);
  Input& in = in_[size_t(n - 1)];
  in.contact = on;
  const bool want = Abnormal(n - 1);
  if (want == in.det) {
    in.pending = -1;
  } else {
    in.pending = t + (want ? setTmo_ : clrTmo_);
    // With a zero debounce time the change is worked off at once.
    if (in.pending <= t) RunDue(t);
  }
}

// The earliest time something is due: a debounced change, an automatic silence, the end of
// a held TEST key.
int64_t AlarmSequence::NextDue() const {
  int64_t due = test_ ? testUntil_ : kNever;
  for (int i = 0; i < inputs_; ++i) {
    const Input& in = in_[size_t(i)];
    if (in.pending >= 0) due = std::min(due, in.pending);
    // Skipping inputs whose silence has run keeps NextDue from returning a past deadline again,
    // which would keep Advance looping.
    if (in.autoSilenced) continue;
    if (in.state == SeqState::Alarm && isa_.AlmTim > 0)
      due = std::min(due, in.since + int64_t(isa_.AlmTim) * 1000);
    if (in.state == SeqState::RingBack && isa_.RngTim > 0)
      due = std::min(due, in.since + int64_t(isa_.RngTim) * 1000);
  }
  return due;
}

void AlarmSequence::RunDue(int64_t t) {
  // testLapsed_ stays set until TakeTestLapse reads it.
  if (test_ && testUntil_ <= t) {
    test_ = false;
    testLapsed_ = true;
  }
  for (int i = 0; i < inputs_; ++i) {
    Input& in = in_[size_t(i)];
    // Debouncing runs before the timers. An input that enters Alarm here has since = t, so its
    // timer is not yet due unless it is 0.
    if (in.pending >= 0 && in.pending <= t) {
      in.pending = -1;
      in.det = Abnormal(i);
      Detected(i, t);
    }
    if (in.autoSilenced) continue;
    if (in.state == SeqState::Alarm && isa_.AlmTim > 0 &&
        in.since + int64_t(isa_.AlmTim) * 1000 <= t) {
      // Automatic silence always stops the buzzer. The relay outputs are silenced only when the
      // matching HrnBtn bits allow it.
      in.autoSilenced = in.silBuz = true;
      in.silRo1 |= (isa_.HrnBtn & kHrnAlmOut1) != 0;
      in.silRo2 |= (isa_.HrnBtn & kHrnAlmOut2) != 0;
    }
    if (in.state == SeqState::RingBack && isa_.RngTim > 0 &&
        in.since + int64_t(isa_.RngTim) * 1000 <= t) {
      in.autoSilenced = in.silBuz = true;
      in.silRo1 |= (isa_.HrnBtn & kHrnRngOut1) != 0;
      in.silRo2 |= (isa_.HrnBtn & kHrnRngOut2) != 0;
    }
  }
}

void AlarmSequence::Advance(int64_t t) {
  // Works off one earliest deadline per pass, so events keep time order. now_ never moves
  // backwards.
  for (int64_t due = NextDue(); due <= t; due = NextDue()) {
    now_ = std::max(now_, due);
    RunDue(due);
  }
  now_ = std::max(now_, t);
}

// t only sets the flash phase. Advance(t) must already have run.
SeqImage AlarmSequence::Image(int64_t t) const {
  SeqImage im;
  im.HornOn = !muted_;
  im.Test = test_;
  im.Unmanned = unmanned_;
  for (int i = 0; i < inputs_; ++i) {
    const Input& in = in_[size_t(i)];
    const uint64_t b = Bit(i);
    if (in.det) im.Onn |= b;
    // Non-latching panels report only Onn.
    if (!latching_) continue;
    if (KeyOf(i)) {
      // A remote-key input shows its First Alarm colour, steady, while pressed.
      if (in.det) {
        if (Has(&SeqConfig::AlmRed, i)) im.Red |= b;
        if (Has(&SeqConfig::AlmGrn, i)) im.Grn |= b;
        if (Has(&SeqConfig::AlmBlu, i)) im.Blu |= b;
      }
      continue;
    }
    const StateMasks* m = MasksOf(in.state);
    if (!m) continue;
    im.Hld |= b;
    switch (in.state) {
      case SeqState::Alarm:
        im.Alm |= b, im.Akt |= b;
        break;
      case SeqState::Momentary:
        im.Mom |= b, im.Akt |= b;
        break;
      case SeqState::Acknowledged:
        im.Ack |= b;
        break;
      default:
        im.Rnb |= b;
        break;
    }
    const bool silenced = in.silBuz || in.silRo1 || in.silRo2;
    if (silenced || muted_) im.Sil |= b;
    const int64_t period = FlashPeriod(Has(m->Sld, i), Has(m->Bln, i));
    // A flashing lamp is lit in the first half of each period, and the double modulo keeps
    // negative t in range. With period 500, t = 1230 is lit (230 < 250) and t = 1260 is dark.
    const bool lit = period == 0 || ((t % period) + period) % period < period / 2;
    if (lit) {
      if (Has(m->Red, i)) im.Red |= b;
      if (Has(m->Grn, i)) im.Grn |= b;
      if (Has(m->Blu, i)) im.Blu |= b;
    }
    // Any one unsilenced input is enough to drive the buzzer or a relay.
    im.Buzzer |= Has(m->Buz, i) && !in.silBuz;
    im.Relay1 |= Has(m->Ro1, i) && !in.silRo1;
    im.Relay2 |= Has(m->Ro2, i) && !in.silRo2;
  }
  im.Common = im.Hld != 0;
  // The global mute turns off the outputs selected in HrnBtn, whichever inputs asked for them.
  if (muted_) {
    if (isa_.HrnBtn & kHrnBuzzer) im.Buzzer = false;
    if (isa_.HrnBtn & kHrnOut1) im.Relay1 = false;
    if (isa_.HrnBtn & kHrnOut2) im.Relay2 = false;
  }
  if (test_) {
    // Lamp test: every lamp white and steady; buzzer and outputs as the TEST options say.
    const uint64_t all = inputs_ >= 64 ? ~uint64_t(0) : (uint64_t(1) << inputs_) - 1;
    im.Red = im.Grn = im.Blu = all;
    // Comes after the mute, so TEST can sound the buzzer even while muted.
    im.Buzzer |= (isa_.TstBtn & kTstBuzzer) != 0;
    im.Relay1 |= (isa_.TstBtn & kTstOut1) != 0;
    im.Relay2 |= (isa_.TstBtn & kTstOut2) != 0;
  }
  return im;
}

std::vector<SeqEvent> AlarmSequence::TakeEvents() {
  std::vector<SeqEvent> e;
  // Swapping hands over all events and leaves events_ empty.
  e.swap(events_);
  return e;
}

}  // namespace vekemu
