// The live working of the emulated panels and rack modules.
#include "vekemu/live/live.h"

#include <algorithm>
#include <cstring>

#include "vekemu/device/codes.h"
#include "vekemu/device/device.h"
#include "vekemu/live/seqrecord.h"

namespace vekemu {
namespace {

constexpr int64_t kPulseMs = 1000;       // activation request: the input closes for this long
constexpr int64_t kRemoteLampMs = 1000;  // 384: a remote key's lamp after a press

const LiveModel kLive[] = {
    // name, rack, RESET, HORN, TEST, ACK, TEST released, UNMN, TimVld, 384 outputs, key bytes
    {"271", false, kKeyReset271, kKeyHorn271, kKeyTest271, kKeyAck271, kKeyTestOff271, 0, false,
     false, false},
    {"272", false, kKeyReset, kKeyHorn, kKeyTest, kKeyAck, kKeyTestOff, 0, true, false, false},
    {"381", false, kKeyReset, kKeyHorn, kKeyTest, kKeyAck, kKeyTestOff, 0, true, false, false},
    {"382", false, kKeyReset, kKeyHorn, kKeyTest, kKeyAck, kKeyTestOff, 0, false, false, false},
    {"383", false, kKeyReset, kKeyHorn, kKeyTest, kKeyAck, kKeyTestOff, 0, false, false, false},
    {"384", false, kKeyReset, kKeyHorn, kKeyTest, kKeyAck, kKeyTestOff, kKeyUnman384, false, true,
     true},
    {"751", false, kKeyReset, kKeyHorn, kKeyTest, kKeyAck, kKeyTestOff, 0, false, false, false},
    {"752", false, kKeyReset, kKeyHorn, kKeyTest, kKeyAck, kKeyTestOff, 0, false, false, false},
    {"753", false, kKeyReset, kKeyHorn, kKeyTest, kKeyAck, kKeyTestOff, 0, false, false, false},
    {"493", true, kKeyReset, kKeyHorn, kKeyTest, kKeyAck, kKeyTestOff, 0, false, false, false},
    {"494", true, kKeyReset, kKeyHorn, kKeyTest, kKeyAck, kKeyTestOff, 0, false, false, false},
};

uint64_t Bit(int n) {
  return uint64_t(1) << (n - 1);
}

// Sequence of firmware without a sequence record: the factory sequence (red lamps; First Alarm
// fast, Momentary 1 Hz, Acknowledged slow, Ring Back steady) with the horn on the inputs
// selected in HrnSel and the bell on those in BelSel.
SeqConfig FixedSequence(int inputs, uint64_t hrnSel, uint64_t belSel) {
  SeqConfig s;
  const uint64_t all = inputs >= 64 ? ~uint64_t(0) : (uint64_t(1) << inputs) - 1;
  s.AlmRed = s.MomRed = s.AckRed = s.RngRed = all;
  s.AlmSld = s.AlmBln = all;
  s.MomBln = all;
  s.AckSld = all;
  s.AlmBuz = s.MomBuz = s.AlmRo1 = s.MomRo1 = hrnSel;
  s.AlmRo2 = s.MomRo2 = belSel;
  s.TstBtn = s.HrnBtn = 7;
  return s;
}

// Number of registers the map has from reg on without a gap.
uint16_t RunLength(const RegisterMap& m, uint16_t reg) {
  uint16_t n = 0;
  while (Contains(m.Regs, static_cast<uint16_t>(reg + n))) ++n;
  return n;
}

uint16_t Word(uint64_t mask, int g) {
  return static_cast<uint16_t>(mask >> (16 * g));
}

}  // namespace

const LiveModel* FindLiveModel(const char* name) {
  for (const auto& m : kLive)
    if (std::strcmp(m.Name, name) == 0) return &m;
  return nullptr;
}

std::unique_ptr<Behaviour> MakeLive(const char* model) {
  const LiveModel* m = FindLiveModel(model);
  if (!m) return std::make_unique<Behaviour>();
  return std::make_unique<LiveBehaviour>(*m);
}

void LiveBehaviour::Reset(Device& d) {
  // Power-up: the sequence starts afresh from the stored configuration; the contacts stay
  // as they are and are seen again at the first request.
  seq_ = std::make_unique<AlarmSequence>(d.Model().Inputs, !m_.Rack);
  cfgSeen_.clear();
  powered_ = false;
  synced_ = false;
  frozen_ = false;
  outToggle_ = 0;
  pulses_.clear();
  virtual_ = false;
  if (!scriptParsed_) {
    scriptParsed_ = true;
    if (!d.Options().Inputs.empty())
      script_ = InputScript::Parse(d.Options().Inputs, d.Model().Inputs);
  }
}

bool LiveBehaviour::ContactOf(int n) const {
  if (script_.On(n)) return true;
  const uint64_t b = Bit(n);
  if ((coils_ | block_ | cmd_) & b) return true;
  for (const auto& [in, end] : pulses_)
    if (in == n) return true;
  return false;
}

void LiveBehaviour::Apply(int n, int64_t t) {
  const bool on = ContactOf(n);
  if (seq_->Contact(n) != on) seq_->SetContact(n, on, t);
}

void LiveBehaviour::Start(Device& d, int64_t now) {
  // The first power-up happened when the emulator started; a restart at this request.
  int64_t at = now;
  if (!started_) {
    started_ = true;
    origin_ = d.Options().StartMs >= 0 ? d.Options().StartMs : now;
    at = std::min(origin_, now);
  }
  if (!powered_) {
    powered_ = true;
    Reconfigure(d, at, true);
    seq_->Advance(at);
    if (!logged_) {
      // --logged: a history from before the power-up, one event a second.
      logged_ = true;
      const int n = d.Options().Logged, inputs = std::max(seq_->Inputs(), 1);
      for (int i = 0; i < n; ++i)
        Log(d, (i / inputs) % 2 ? kEvnClear : kEvnSet, at - int64_t(n - i) * 1000,
            Bit(i % inputs + 1), now);
    }
    Log(d, kEvnPower, at, 0, now);
    eepSeen_ = d.EepState();
    // Contacts that are closed already (or inverted inputs that are open) alarm after power-up.
    for (int n = 1; n <= seq_->Inputs(); ++n) Apply(n, at);
    // "Virtual Mode Lock", or remote contacts still closed from before a restart.
    if ((seq_->Isa().TstBtn & kTstVirtualLock) || coils_ || block_) virtual_ = true;
  }
}

// Rebuilds the sequence from the working configuration when it changed.
void LiveBehaviour::Reconfigure(Device& d, int64_t now, bool force) {
  const RegisterMap& map = d.Map();
  const uint16_t tmo = Contains(map.Regs, 18) ? 18 : 16;
  std::vector<uint16_t> cfg;
  for (uint16_t r = 16; r <= 19; ++r) cfg.push_back(d.Reg(r));
  for (uint16_t k = 0; k < map.SeqWords; ++k) cfg.push_back(d.Reg(static_cast<uint16_t>(128 + k)));
  if (!force && cfg == cfgSeen_) return;
  cfgSeen_ = cfg;
  SeqConfig isa;
  if (m_.Rack) {
    isa = {};
  } else if (map.SeqWords) {
    std::vector<uint16_t> w(cfg.begin() + 4, cfg.end());
    isa = DecodeSequence(w);
  } else {
    // Firmware without a sequence record: the horn and bell selection words at 16 and 17 where
    // the model keeps them (HrnSel, BelSel before the timers), else the horn on every input.
    const bool sel = tmo == 18 && Contains(map.Regs, 16);
    isa = FixedSequence(seq_->Inputs(), sel ? d.Reg(16) : ~uint64_t(0), sel ? d.Reg(17) : 0);
  }
  seq_->Advance(now);
  seq_->Configure(isa, d.Reg(tmo), d.Reg(static_cast<uint16_t>(tmo + 1)));
}

void LiveBehaviour::Pulse(int n, int64_t now) {
  if (n < 1 || n > seq_->Inputs()) return;
  pulses_.push_back({n, now + kPulseMs});
  Apply(n, now);
}

// Follows the DX coils: 0xB000 + n - 1 is the remote contact of input n, 0xB100 + n - 1 an
// activation request (a short closing of the contact), cleared once taken.
void LiveBehaviour::PollCoils(Device& d, int64_t now) {
  for (const auto& r : d.Map().Coils) {
    for (uint16_t k = 0; k < r.Cnt; ++k) {
      const uint16_t c = static_cast<uint16_t>(r.Beg + k);
      const int n = k + 1;
      if (r.Beg == kCoilRemote) {
        const bool on = d.Coil(c);
        if (on != ((coils_ & Bit(n)) != 0)) {
          coils_ = on ? coils_ | Bit(n) : coils_ & ~Bit(n);
          virtual_ = true;
          Apply(n, now);
        }
      } else if (r.Beg == kCoilActivate && d.Coil(c)) {
        d.SetCoil(c, false);
        virtual_ = true;
        Pulse(n, now);
      }
    }
  }
}

// Scripted changes and the ends of activation pulses, in time order, then everything the
// sequence has due.
void LiveBehaviour::RunInputs(int64_t now) {
  for (;;) {
    int64_t next = script_.Next();
    next = next == INT64_MAX ? next : origin_ + next;
    for (const auto& [n, end] : pulses_) next = std::min(next, end);
    if (next > now) break;
    script_.RunUntil(next - origin_, [&](int n, bool, int64_t at) { Apply(n, origin_ + at); });
    for (size_t i = 0; i < pulses_.size();) {
      if (pulses_[i].second <= next) {
        const int n = pulses_[i].first;
        pulses_.erase(pulses_.begin() + static_cast<long>(i));
        Apply(n, next);
      } else {
        ++i;
      }
    }
  }
  seq_->Advance(now);
}

void LiveBehaviour::Log(Device& d, uint16_t typ, int64_t at, uint64_t dif, int64_t now) {
  events_.Add(typ, d.ClockMs() - (now - at), dif, seq_->Image(now).Onn);
}

void LiveBehaviour::TakeEvents(Device& d, int64_t now) {
  for (const auto& e : seq_->TakeEvents()) {
    events_.Add(e.Typ, d.ClockMs() - (now - e.AtMs), e.Dif, e.Onn);
    if (m_.TimVld) Sample(e, now);
  }
}

// The 272/381's counter: milliseconds modulo 16384 from the last setting.
uint16_t LiveBehaviour::Counter(int64_t now) const {
  return static_cast<uint16_t>((now - cntBase_) & 0x3FFF);
}

// Key and input changes of the 272/381 as samples: kind 3 inputs set, 0 inputs cleared (both
// from the input states each event carries), 2 acknowledged, 1 reset; the Key word holds the
// inputs concerned.
void LiveBehaviour::Sample(const SeqEvent& e, int64_t now) {
  const uint16_t onn = static_cast<uint16_t>(e.Onn & 0xFFFF);
  const int64_t at = std::min(e.AtMs, now);
  Push(3, static_cast<uint16_t>(onn & ~onn_), at);
  Push(0, static_cast<uint16_t>(onn_ & ~onn), at);
  onn_ = onn;
  if (e.Typ == kEvnAcknowledge) Push(2, static_cast<uint16_t>(e.Dif & 0xFFFF), at);
  if (e.Typ == kEvnReset) Push(1, static_cast<uint16_t>(e.Dif & 0xFFFF), at);
}

void LiveBehaviour::Push(uint16_t kind, uint16_t key, int64_t at) {
  if (!key) return;
  for (size_t i = samples_.size() - 1; i > 0; --i) samples_[i] = samples_[i - 1];
  samples_[0] = {static_cast<uint16_t>(kind << 14 | Counter(at)), key};
  ++sqq_;
}

void LiveBehaviour::WriteSamples(Device& d, int64_t now) {
  // A change that no event carried (an input left acknowledged).
  SeqEvent e;
  e.AtMs = now;
  e.Onn = seq_->Image(now).Onn;
  Sample(e, now);
  d.SetReg(2305, Counter(now));
  d.SetReg(2306, sqq_);
  for (size_t i = 0; i < samples_.size(); ++i) {
    d.SetReg(static_cast<uint16_t>(2307 + 2 * i), samples_[i].first);
    d.SetReg(static_cast<uint16_t>(2308 + 2 * i), samples_[i].second);
  }
}

void LiveBehaviour::Refresh(Device& d, int64_t now) {
  Start(d, now);
  TakeEvents(d, now);  // keys pressed by the last request
  Reconfigure(d, now, false);
  // A configuration stored in EEPROM is an event of its own; the store was the last request.
  if (d.EepState() == 2 && eepSeen_ != 2) Log(d, kEvnConfig, std::min(lastNow_, now), 0, now);
  eepSeen_ = d.EepState();
  PollCoils(d, now);
  RunInputs(now);
  TakeEvents(d, now);
  if (seq_ && seq_->TakeTestLapse()) d.Note("key TEST let go: not pressed again within 2 s");
  WriteLive(d, now);
  WriteEvents(d);
  if (m_.TimVld) WriteSamples(d, now);
  lastNow_ = now;
}

void LiveBehaviour::Written(Device& d, uint16_t reg, uint16_t cnt, int64_t now) {
  const RegisterMap& map = d.Map();
  const uint32_t end = static_cast<uint32_t>(reg) + cnt;
  auto covers = [&](uint16_t a) { return a >= reg && a < end; };
  // The clock was set: from now on it counts as synchronised.
  if (map.ClockBase && covers(map.ClockBase)) {
    RegKind k = RegKind::Live;
    Contains(map.Regs, map.ClockBase, &k);
    if (k == RegKind::Clock) {
      Log(d, synced_ ? kEvnTimeShift : kEvnTimeValid, now, 0, now);
      synced_ = true;
    }
  }
  // 272/381: 2304 sets the millisecond counter to the value written (its low 14 bits).
  if (m_.TimVld && covers(2304)) cntBase_ = now - (d.Reg(2304) & 0x3FFF);
  // The remote-input block of the 7xx: taken whole, and only with correct check words.
  RegKind k = RegKind::Live;
  if (Contains(map.Regs, kRegRemote, &k) && k == RegKind::WriteOnly && covers(kRegRemote)) {
    const uint16_t words = RunLength(map, kRegRemote);
    if (reg != kRegRemote || cnt != words) {
      d.Note("remote-input block ignored: write all " + std::to_string(words) + " words");
      return;
    }
    std::vector<uint16_t> w(words);
    for (uint16_t i = 0; i < words; ++i) w[i] = d.Reg(static_cast<uint16_t>(reg + i));
    uint64_t rem = 0, akt = 0;
    bool ok = false;
    if (words == 4) {
      // EX firmware of the 272 and 381: (word, word, 0, 0) sets the simulated inputs,
      // (0, 15, mask, mask) asks for activation of the inputs in the mask.
      ok = true;
      if (w[0] == 0 && w[1] == 15) {
        rem = block_;
        akt = w[2] & w[3];
      } else {
        rem = w[0] & w[1];
      }
    } else if (words == 8) {
      // 753: GirRem, GirAkt, Gi2Rem, Gi2Akt, SumRem, SumAkt, Gi3Rem, Gi3Akt; each check word
      // is the XOR of its group's words with the third one inverted.
      ok = w[4] == uint16_t(w[0] ^ w[2] ^ uint16_t(~w[6])) &&
           w[5] == uint16_t(w[1] ^ w[3] ^ uint16_t(~w[7]));
      rem = w[0] | uint64_t(w[2]) << 16 | uint64_t(w[6]) << 32;
      akt = w[1] | uint64_t(w[3]) << 16 | uint64_t(w[7]) << 32;
    } else {
      // 751, 752: GirRem, GirAkt, Gi2Rem, Gi2Akt, SumRem, SumAkt, the second group inverted.
      ok = w[4] == uint16_t(w[0] ^ uint16_t(~w[2])) && w[5] == uint16_t(w[1] ^ uint16_t(~w[3]));
      rem = w[0] | uint64_t(w[2]) << 16;
      akt = w[1] | uint64_t(w[3]) << 16;
    }
    if (!ok) {
      d.Note("remote-input block ignored: wrong check words");
      return;
    }
    const int inputs = seq_->Inputs();
    const uint64_t all = (uint64_t(1) << inputs) - 1;
    block_ = rem & all;
    virtual_ = true;
    for (int n = 1; n <= inputs; ++n) Apply(n, now);
    for (int n = 1; n <= inputs; ++n)
      if (akt & Bit(n)) Pulse(n, now);
  }
  // 493: a pulse output runs for its pulse time.
  if (m_.Name == std::string("493")) {
    for (int s = 0; s < 3; ++s) {
      if (!covers(static_cast<uint16_t>(70 + s))) continue;
      const uint16_t ms =
          d.Reg(static_cast<uint16_t>(21 + s)) ? d.Reg(static_cast<uint16_t>(21 + s)) : d.Reg(20);
      pulseEnd_[static_cast<size_t>(s)] = now + ms;
    }
  }
}

void LiveBehaviour::RemoteKey(uint8_t bit, int64_t now) {
  if (bit < rmkUntil_.size()) rmkUntil_[bit] = now + kRemoteLampMs;
}

bool LiveBehaviour::Command(Device& d, uint16_t code, bool unlocked, int64_t now) {
  if (!seq_) return false;
  auto key = [&](SeqKey k, uint8_t lamp, const char* name) {
    seq_->Press(k, now);
    RemoteKey(lamp, now);
    d.Note(std::string("key ") + name);
    return true;
  };
  if (code == m_.Res) return key(SeqKey::Reset, 0, "RESET");
  if (code == m_.Hrn) return key(SeqKey::Horn, 1, "HORN");
  if (code == m_.Tst) {
    seq_->Press(SeqKey::Test, now);
    rmkUntil_[2] = now + AlarmSequence::kTestHoldMs;
    d.Note("key TEST pressed");
    return true;
  }
  if (code == m_.Ack) return key(SeqKey::Ack, 3, "ACK");
  if (code == m_.Tsx) {
    seq_->Press(SeqKey::TestOff, now);
    rmkUntil_[2] = 0;
    d.Note("key TEST released");
    return true;
  }
  if (m_.Unm && code == m_.Unm) return key(SeqKey::Unman, 4, "UNMN");
  if (code == kCmdEraseEvents && Contains(d.Map().Regs, kRegEvent)) {
    if (!unlocked) {
      d.Note("erase events refused: not unlocked");
      return true;
    }
    events_.Erase();
    Log(d, kEvnEraseLog, now, 0, now);
    d.Note("events erased");
    return true;
  }
  if (m_.Outputs384 && code >= kToggleCommon384 && code <= kFreezeLamps384) {
    static constexpr uint16_t bits[] = {kFlgCommon, kFlgOut1, kFlgOut2, kFlgOut3,
                                        kFlgOut4,   kFlgOut5, kFlgOut6};
    if (code == kFreezeLamps384)
      frozen_ = !frozen_;
    else
      outToggle_ ^= bits[code - kToggleCommon384];
    d.Note(code == kFreezeLamps384 ? (frozen_ ? "lamps frozen" : "lamps running")
                                   : "output toggled");
    return true;
  }
  // An input command: 0 then n toggles the simulated contact of input n.
  if (code >= 1 && code <= seq_->Inputs()) {
    cmd_ ^= Bit(code);
    Apply(code, now);
    d.Note("input " + std::to_string(code) + ((cmd_ & Bit(code)) ? " closed" : " opened"));
    return true;
  }
  return false;
}

bool LiveBehaviour::Repeat(Device& d, uint16_t code, int64_t now) {
  // A held TEST key is repeated, on the 384 even without the 0 before it.
  if (!seq_ || code != m_.Tst) return false;
  seq_->Press(SeqKey::Test, now);
  rmkUntil_[2] = now + AlarmSequence::kTestHoldMs;
  d.Note("key TEST repeated");
  return true;
}

uint16_t LiveBehaviour::Flags(const SeqImage& im, int64_t now) const {
  (void)now;
  uint16_t f = 0;
  if (im.HornOn) f |= kFlgHornOn;
  if (m_.TimVld)
    f |= kFlgClockValid;
  else if (synced_)
    f |= kFlgClockSynced;
  if (virtual_) f |= kFlgVirtual;
  if (im.Test) f |= kFlgTestPending;
  if (im.Relay1) f |= kFlgOut1;
  if (im.Relay2) f |= kFlgOut2;
  if (im.Common) f |= kFlgCommon;
  return static_cast<uint16_t>(f ^ outToggle_);
}

void LiveBehaviour::WriteLive(Device& d, int64_t now) {
  const RegisterMap& map = d.Map();
  const SeqImage im = seq_->Image(now);
  const uint16_t flags = Flags(im, now);
  if (!frozen_) {
    for (int g = 0; g < 3; ++g) {
      planes_[size_t(3 * g)] = Word(im.Red, g);
      planes_[size_t(3 * g + 1)] = Word(im.Grn, g);
      planes_[size_t(3 * g + 2)] = Word(im.Blu, g);
    }
  }
  if (m_.Rack) {
    if (!map.ClockBase) return;
    d.SetReg(51, flags);
    for (int g = 0; g < 3; ++g) d.SetReg(static_cast<uint16_t>(52 + g), Word(im.Onn, g));
    if (m_.Name == std::string("493")) {
      static constexpr uint16_t types[3] = {kModInput16, kModRelay8x5, kModRelay8x8};
      for (int s = 0; s < 3; ++s) {
        const auto k = static_cast<size_t>(s);
        if (pulseEnd_[k] && now >= pulseEnd_[k]) {
          pulseEnd_[k] = 0;
          d.SetReg(static_cast<uint16_t>(70 + s), 0);
        }
        const uint16_t out =
            d.Reg(static_cast<uint16_t>(64 + s)) | d.Reg(static_cast<uint16_t>(70 + s));
        d.SetReg(static_cast<uint16_t>(55 + s), out);       // OutOnn..
        d.SetReg(static_cast<uint16_t>(58 + s), 0);         // FaiOnn..
        d.SetReg(static_cast<uint16_t>(67 + s), types[k]);  // TypId1..
      }
    }
    return;
  }
  // Status record with the clock: Tim, Dat, StaFlg, then per group of 16 inputs Onn, Akt, Hld,
  // Sil, Alm, Mom, Ack, Rnb, Red, Grn and (all but the small panels) Blu.
  if (map.ClockBase && Contains(map.Regs, static_cast<uint16_t>(map.ClockBase + 4))) {
    const uint16_t base = map.ClockBase;
    const uint16_t len = RunLength(map, base);
    const int per = len == 14 ? 10 : 11;
    const int groups = (len - 4) / per;
    d.SetReg(static_cast<uint16_t>(base + 3), flags);
    for (int g = 0; g < groups; ++g) {
      const uint16_t w[11] = {Word(im.Onn, g),           Word(im.Akt, g),
                              Word(im.Hld, g),           Word(im.Sil, g),
                              Word(im.Alm, g),           Word(im.Mom, g),
                              Word(im.Ack, g),           Word(im.Rnb, g),
                              planes_[size_t(3 * g)],    planes_[size_t(3 * g + 1)],
                              planes_[size_t(3 * g + 2)]};
      for (int k = 0; k < per; ++k) d.SetReg(static_cast<uint16_t>(base + 4 + per * g + k), w[k]);
    }
    if (m_.KeyBytes) {
      uint8_t rmk = 0;
      for (size_t b = 0; b < rmkUntil_.size(); ++b)
        if (now < rmkUntil_[b]) rmk = static_cast<uint8_t>(rmk | (1u << b));
      if (im.Unmanned) rmk |= kRmkUnmanned;
      const uint8_t key = im.Unmanned ? kKeyStaUnmanned : 0;
      d.SetReg(static_cast<uint16_t>(base + 4 + per * groups),
               static_cast<uint16_t>(key | rmk << 8));
    }
  }
  // The short live image at 32: Onn, Akt, Hld, StaFlg, SelHrn, SelBel (271), then SelBlu and the
  // red and green planes.
  if (map.ClockBase != 32 && Contains(map.Regs, 32)) {
    const uint16_t len = RunLength(map, 32);
    const SeqConfig& isa = seq_->Isa();
    const uint16_t w[9] = {
        Word(im.Onn, 0),     Word(im.Akt, 0),     Word(im.Hld, 0), flags,     Word(isa.AlmBuz, 0),
        Word(isa.AlmRo2, 0), Word(isa.AlmBlu, 0), planes_[0],      planes_[1]};
    for (uint16_t k = 0; k < len && k < 9; ++k) d.SetReg(static_cast<uint16_t>(32 + k), w[k]);
  }
}

void LiveBehaviour::WriteEvents(Device& d) {
  const uint16_t len = RunLength(d.Map(), kRegEvent);
  const size_t samples = len / kSampleWords;
  for (size_t k = 0; k < samples; ++k) {
    // The rack modules show their four newest events oldest first.
    const auto regs = SampleWords(events_.Sample(samples - 1 - k));
    for (size_t i = 0; i < regs.size(); ++i)
      d.SetReg(static_cast<uint16_t>(kRegEvent + kSampleWords * k + i), regs[i]);
  }
}

// The 494's log by sequence number: a 16-byte head (unit, clock, flags, inputs; little-endian,
// the clock's low word first as in the registers), then the entries from sequence s on, as many
// whole ones as fit (at most six).
int LiveBehaviour::SequenceRead(Device& d, uint32_t s, uint8_t n, Bytes& out) {
  out.clear();
  for (const uint16_t reg : {13, 48, 49, 50, 51, 52, 53, 54}) {
    const uint16_t w = d.Reg(reg);
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  const size_t room = n > 16 ? std::min<size_t>((n - 16) / kLogEntryBytes, 6) : 0;
  for (const auto& e : events_.From(std::max<uint32_t>(s, 1), room)) PutLogEntry(e, out);
  if (out.size() > n) out.resize(n);
  return 0;
}

}  // namespace vekemu
