// The alarm-sequence record: tables, conversions, delays and classification.
#include "isa/isa18.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/basics.h"

namespace vek {

// Indexed by the 3-bit colour code that GetColor returns (bit 0 red, bit 1 green, bit 2 blue), so
// 3 is red plus green, "Yellow". cRenk holds the display colour for the same index.
const std::array<const char*, 8> cRenks = {"Disabled", "Red",    "Green",   "Yellow",
                                           "Blue",     "Purple", "Turkuaz", "White"};
const std::array<uint32_t, 8> cRenk = {0x808080, 0xFF0000, 0x00FF00, 0xFF870F,
                                       0x1080FF, 0x804080, 0x00FFFF, 0xFFFFFF};
// Indexed by GetState's flash value: bit 0 from the Sld mask, bit 1 from the Bln mask.
const std::array<const char*, 4> cBlink = {"Solid Light", "\xC2\xBD Hz blink", "1 Hz blink",
                                           "2 Hz blink"};
const std::array<const char*, 2> cSound = {"Silent", "Audible Buzzer"};
// Indexed by GetState's relay value: bit 0 from Ro1, bit 1 from Ro2, so 3 is both outputs.
const std::array<const char*, 4> cRelay = {"No Output", "1.Out / Horn", "2.Out / Bell",
                                           "Both Outputs"};
const std::array<const char*, 2> cLock = {"No Locking", "Silence Interlock"};
const std::array<const char*, 2> cReset = {"Manual Reset", "Auto Reset"};

const std::array<const char*, 6> cIsaSeqCaps = {
    "A- Automatic Reset",      "M- Manual Reset",           "R- Ringback",
    "F1- No Subsequent Alarm", "F2- No Sub Alarm Flashing", "F3- First Alarm Flashing and Reset"};
const std::array<const char*, 13> cIsaOptCaps = {"01- Silence Button",
                                                 "02- Silence Interlock",
                                                 "03- Firstout Interlock",
                                                 "04- No-Locking",
                                                 "05- No-Flashing",
                                                 "06- No-Audible",
                                                 "07- Auto Alarm Silence",
                                                 "08- Common Ringback Audible",
                                                 "09- Auto Ringback Silence",
                                                 "10- No Ringback Audible",
                                                 "11- Common Ringback Visual",
                                                 "12- Auto Momentary Ringback",
                                                 "13- Dim Lamp Monitor"};

// Expands to eight tIsaMask entries for one state prefix P, each pairing a name built from P with
// the matching member pointer. Example: VEK_M8(Alm) gives "AlmRed", "AlmGrn", and so on up to
// "AlmRo2". The last entry's odd brace layout is still a plain tIsaMask{...}.
#define VEK_M8(P)                                                               \
  tIsaMask{#P "Red", &tIsa18::P##Red}, tIsaMask{#P "Grn", &tIsa18::P##Grn},     \
      tIsaMask{#P "Blu", &tIsa18::P##Blu}, tIsaMask{#P "Sld", &tIsa18::P##Sld}, \
      tIsaMask{#P "Bln", &tIsa18::P##Bln}, tIsaMask{#P "Buz", &tIsa18::P##Buz}, \
      tIsaMask{#P "Ro1", &tIsa18::P##Ro1}, tIsaMask {                           \
#P "Ro2", &tIsa18::P##Ro2                                                   \
  }

// Four states times eight masks fill the first 32 entries, in the order Alm, Mom, Ack, Rng; the
// two option masks follow at 32 and 33.
const std::array<tIsaMask, 34> cIsaMasks = {VEK_M8(Alm),
                                            VEK_M8(Mom),
                                            VEK_M8(Ack),
                                            VEK_M8(Rng),
                                            tIsaMask{"SilLck", &tIsa18::SilLck},
                                            tIsaMask{"AutRes", &tIsa18::AutRes}};

// Returns a pointer to the named mask member, or nullptr for an unknown name. The two option masks
// answer to "AckSil" and "RnbRes". The loop searches only the first 32 entries, so their table
// names "SilLck" and "AutRes" give nullptr.
uint64_t tIsa18::*IsaMaskOf(const std::string& w) {
  if (w == "AckSil") return &tIsa18::SilLck;
  if (w == "RnbRes") return &tIsa18::AutRes;
  for (size_t i = 0; i < 32; ++i)
    if (w == cIsaMasks[i].name) return cIsaMasks[i].mask;
  return nullptr;
}

// ---- delays ----

int32_t DelayToMs(double seconds) {
  double s = seconds;
  // Comparisons with NaN are false, so NaN and anything below 3 ms both become 3 ms.
  if (!(s >= 0.003)) s = 0.003;  // NaN too
  if (s > 60) s = 60;
  // Example: 1.5 s gives 1500 ms. Any fraction of a millisecond is cut off, not rounded.
  long double q = static_cast<long double>(s) / 0.001L;
  int64_t ms = static_cast<int64_t>(q);  // truncation toward zero
  // The clamp is repeated in whole milliseconds, because the division can land just under a whole
  // number and truncate one below it.
  if (ms < 3) ms = 3;
  if (ms > 60000) ms = 60000;
  return int32_t(ms);
}

double MsToDelay(int32_t ms) {
  // The same 3 ms to 60 s range in the other direction: 0 becomes 0.003 and 90000 becomes 60.
  double s = ms * 0.001;
  if (s < 0.003) s = 0.003;
  if (s > 60) s = 60;
  return s;
}

// The 49 preset delays from 3 ms to 60 s, written in the same form that DelayText produces, so a
// stored delay can match a choice by its text.
const std::array<const char*, 49>& DelayChoices() {
  static const std::array<const char*, 49> t = {
      "3 ms",   "4 ms",   "5 ms",   "6 ms",   "7 ms",   "8 ms",   "9 ms",   "10 ms",  "20 ms",
      "30 ms",  "40 ms",  "50 ms",  "60 ms",  "70 ms",  "80 ms",  "90 ms",  "100 ms", "200 ms",
      "300 ms", "400 ms", "500 ms", "600 ms", "700 ms", "800 ms", "900 ms", "1 s",    "2 s",
      "3 s",    "4 s",    "5 s",    "6 s",    "7 s",    "8 s",    "9 s",    "10 s",   "11 s",
      "12 s",   "13 s",   "14 s",   "15 s",   "16 s",   "17 s",   "18 s",   "19 s",   "20 s",
      "30 s",   "40 s",   "50 s",   "60 s"};
  return t;
}

std::string DelayText(int32_t ms) {
  const double s = MsToDelay(ms);
  // Rounded to whole milliseconds after the clamp. Example: 1500 becomes "1.500", loses its
  // trailing zeros and reads "1.5 s"; 2000 reads "2 s"; 250 reads "250 ms".
  const int64_t m = std::llround(s * 1000);
  if (m < 1000) return IntToStr(m) + " ms";
  if (m % 1000 == 0) return IntToStr(m / 1000) + " s";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(m / 1000),
                static_cast<long long>(m % 1000));
  std::string t = buf;
  while (t.back() == '0') t.pop_back();
  return t + " s";
}

// ---- per-input state ----

namespace {
struct tStateMasks {
  uint64_t tIsa18::*red, tIsa18::*grn, tIsa18::*blu, tIsa18::*sld, tIsa18::*bln, tIsa18::*buz,
      tIsa18::*ro1, tIsa18::*ro2;
};
// Indexed by eIsaState. Each row names the eight masks of one state: Alm, Mom, Ack, then Rng.
const tStateMasks kStates[4] = {
    {&tIsa18::AlmRed, &tIsa18::AlmGrn, &tIsa18::AlmBlu, &tIsa18::AlmSld, &tIsa18::AlmBln,
     &tIsa18::AlmBuz, &tIsa18::AlmRo1, &tIsa18::AlmRo2},
    {&tIsa18::MomRed, &tIsa18::MomGrn, &tIsa18::MomBlu, &tIsa18::MomSld, &tIsa18::MomBln,
     &tIsa18::MomBuz, &tIsa18::MomRo1, &tIsa18::MomRo2},
    {&tIsa18::AckRed, &tIsa18::AckGrn, &tIsa18::AckBlu, &tIsa18::AckSld, &tIsa18::AckBln,
     &tIsa18::AckBuz, &tIsa18::AckRo1, &tIsa18::AckRo2},
    {&tIsa18::RngRed, &tIsa18::RngGrn, &tIsa18::RngBlu, &tIsa18::RngSld, &tIsa18::RngBln,
     &tIsa18::RngBuz, &tIsa18::RngRo1, &tIsa18::RngRo2}};

// Inputs count from 1: input 1 is bit 0 and input 64 is bit 63.
int Bit(uint64_t m, int input) {
  return int((m >> (input - 1)) & 1);
}
void Put(uint64_t& m, int input, int v) {
  const uint64_t b = uint64_t(1) << (input - 1);
  m = v ? (m | b) : (m & ~b);
}
}  // namespace

// Example: input 3 with its AlmRed and AlmBlu bits set gives 1|4 = 5, shown as cRenks[5] "Purple".
int GetColor(const tIsa18& s, eIsaState st, int input) {
  const auto& k = kStates[st];
  return Bit(s.*k.red, input) | (Bit(s.*k.grn, input) << 1) | (Bit(s.*k.blu, input) << 2);
}

void SetColor(tIsa18& s, eIsaState st, int input, int color) {
  const auto& k = kStates[st];
  Put(s.*k.red, input, color & 1);
  Put(s.*k.grn, input, color & 2);
  Put(s.*k.blu, input, color & 4);
}

// Flash is Sld plus 2 times Bln, and relay is Ro1 plus 2 times Ro2; with neither bit set both are
// 0 ("Solid Light", "No Output").
tIsaSet GetState(const tIsa18& s, eIsaState st, int input) {
  const auto& k = kStates[st];
  tIsaSet v;
  v.color = GetColor(s, st, input);
  v.flash = Bit(s.*k.sld, input) + 2 * Bit(s.*k.bln, input);
  v.sound = Bit(s.*k.buz, input);
  v.relay = Bit(s.*k.ro1, input) + 2 * Bit(s.*k.ro2, input);
  return v;
}

// Only the bits that GetState reads back are stored: colour bits 0-2, flash and relay bits 0-1,
// sound bit 0. Higher bits are ignored.
void SetState(tIsa18& s, eIsaState st, int input, const tIsaSet& v) {
  const auto& k = kStates[st];
  SetColor(s, st, input, v.color);
  Put(s.*k.sld, input, v.flash & 1);
  Put(s.*k.bln, input, v.flash & 2);
  Put(s.*k.buz, input, v.sound & 1);
  Put(s.*k.ro1, input, v.relay & 1);
  Put(s.*k.ro2, input, v.relay & 2);
}

// ---- classification ----

void Classify(tIsa18& s, int siz, const tIsaShown& shown) {
  // Any input whose ringback state is lit in some colour loses its automatic reset first, so no
  // input ends up both auto-reset and ringback.
  const uint64_t RLall = s.RngRed | s.RngGrn | s.RngBlu;
  s.AutRes &= ~RLall;  // automatic reset and a lit ringback exclude each other
  // Every result is rebuilt from zero, because the loop below only ORs bits in.
  s.IsaAA1 = s.IsaMM1 = s.IsaRR1 = s.IsaFF1 = s.IsaFF2 = s.IsaFF3 = 0;
  s.IsaS.fill(0);
  // Masks are 64 bits wide, so at most 64 inputs are classed; inputs above siz keep all result
  // bits clear.
  if (siz > 64) siz = 64;
  for (int n = 1; n <= siz; ++n) {
    const uint64_t b = uint64_t(1) << (n - 1);
    auto on = [&](uint64_t m) { return (m & b) != 0; };
    // Each flag tells whether the input is lit in any colour in that state.
    const bool AL = on(s.AlmRed | s.AlmGrn | s.AlmBlu);
    const bool KL = on(s.AckRed | s.AckGrn | s.AckBlu);
    const bool RL = on(s.RngRed | s.RngGrn | s.RngBlu);
    const bool ML = on(s.MomRed | s.MomGrn | s.MomBlu);
    const bool AR = on(s.AutRes);
    auto set = [&](uint64_t& m, bool c) {
      if (c) m |= b;
    };
    set(s.IsaAA1, AL && AR && KL && !RL);
    set(s.IsaMM1, AL && !AR && KL && !RL);
    set(s.IsaRR1, AL && !AR && KL && RL);
    set(s.IsaS[0], !shown.toggleSilence);
    set(s.IsaS[1], !shown.toggleSilence && KL && on(s.SilLck));
    set(s.IsaS[3], !KL);
    set(s.IsaS[4], AL && KL && !on(s.AlmSld) && !on(s.AlmBln) && !on(s.AckSld) && !on(s.AckBln));
    set(s.IsaS[5], AL && !on(s.AlmBuz) && (!on(s.AckBuz) || !KL) && (!on(s.RngBuz) || !RL) &&
                       (!on(s.MomBuz) || !ML));
    set(s.IsaS[6], shown.almTim > 0);
    set(s.IsaS[7], AL && on(s.AlmBuz) && RL && on(s.RngBuz));
    set(s.IsaS[8], shown.rngTim > 0);
    set(s.IsaS[9], RL && !on(s.RngBuz));
    set(s.IsaS[10], AL && RL && on(s.RngSld) == on(s.AlmSld) && on(s.RngBln) == on(s.AlmBln));
    set(s.IsaS[12], shown.dimAny);
  }
}

// ---- conversion of scalar fields ----

namespace isaconv {

namespace {
// InpInv packs three 16-bit groups: InpInv in bits 0-15, In2Inv in bits 16-31 and In3Inv in bits
// 32-47.
int InvGroup(const std::string& n) {
  if (n == "InpInv") return 0;
  if (n == "In2Inv") return 1;
  if (n == "In3Inv") return 2;
  return -1;
}
struct tCopy {
  const char* name;
  bool dimmer, delays;  // copied only when the record carries the dimmer / the delays
  uint16_t tIsa18::*u16;
  int32_t tIsa18::*i32;
};
// Exactly one of u16 and i32 is set in each entry, and it picks the field's width.
const tCopy kCopies[] = {
    {"AlmTim", false, false, &tIsa18::AlmTim, nullptr},
    {"RngTim", false, false, &tIsa18::RngTim, nullptr},
    {"TstBtn", false, false, &tIsa18::TstBtn, nullptr},
    {"HrnBtn", false, false, &tIsa18::HrnBtn, nullptr},
    {"SelRst", false, false, nullptr, &tIsa18::SelRst},
    {"SelHrn", false, false, nullptr, &tIsa18::SelHrn},
    {"SelTst", false, false, nullptr, &tIsa18::SelTst},
    {"SelAck", false, false, nullptr, &tIsa18::SelAck},
    {"SelUnm", false, false, nullptr, &tIsa18::SelUnm},
    {"DimTim", true, false, &tIsa18::DimTim, nullptr},
    {"DimLev", true, false, &tIsa18::DimLev, nullptr},
    {"GraFun", false, true, &tIsa18::GraFun, nullptr},
    {"GraDet", false, true, nullptr, &tIsa18::GraDet},
    {"GraClr", false, true, nullptr, &tIsa18::GraClr},
    {"GrbChn", false, true, &tIsa18::GrbChn, nullptr},
    {"GrbFun", false, true, &tIsa18::GrbFun, nullptr},
    {"GrbDet", false, true, nullptr, &tIsa18::GrbDet},
    {"GrbClr", false, true, nullptr, &tIsa18::GrbClr},
};
const tCopy* FindCopy(const std::string& n, tIsaTraits tr) {
  for (const auto& c : kCopies)
    if (n == c.name) return ((c.dimmer && !tr.dimmer) || (c.delays && !tr.delays)) ? nullptr : &c;
  return nullptr;
}
}  // namespace

void ScalarIn(const std::string& n, uint64_t dev, tIsa18& s, tIsaTraits tr) {
  if (const int g = InvGroup(n); g >= 0) {
    // The value is ORed into its group, so bits already set in InpInv stay set.
    s.InpInv |= dev << (16 * g);
  } else if (n == "DimBrg") {
    if (tr.dimmer) {
      // One device value carries two fields. Example: 0x37 gives DimBrg 0x07 and DimOpt 0x30, and
      // ScalarOut ORs them back to 0x37.
      s.DimBrg = uint16_t(dev & 0x0F);
      s.DimOpt = uint16_t(dev & 0xF0);
    }
  } else if (n == "GraChn") {
    if (tr.delays) {
      s.GraChn = uint16_t(dev & 0x0F);
      s.GrpOpt = uint16_t(dev & 0xF0);
    }
  } else if (const tCopy* c = FindCopy(n, tr)) {
    if (c->u16)
      s.*c->u16 = uint16_t(dev);
    else
      s.*c->i32 = int32_t(uint32_t(dev));
  }
}

bool ScalarOut(const std::string& n, const tIsa18& s, tIsaTraits tr, uint64_t& dev) {
  if (const int g = InvGroup(n); g >= 0) {
    // Shifts group g down and takes its 16 bits.
    dev = (s.InpInv >> (16 * g)) & 0xFFFF;
    return true;
  }
  if (n == "DimBrg") {
    // dev is filled even when the record lacks the dimmer; the return value tells the caller
    // whether to use it.
    dev = uint64_t(s.DimBrg | s.DimOpt);
    return tr.dimmer;
  }
  if (n == "GraChn") {
    dev = uint64_t(s.GraChn | s.GrpOpt);
    return tr.delays;
  }
  if (const tCopy* c = FindCopy(n, tr)) {
    // A negative i32 goes out as its 32-bit pattern, not sign-extended to 64 bits, so it matches
    // what ScalarIn reads back.
    dev = c->u16 ? uint64_t(s.*c->u16) : uint64_t(uint32_t(s.*c->i32));
    return true;
  }
  return false;
}

}  // namespace isaconv

}  // namespace vek
