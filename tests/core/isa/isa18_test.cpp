// The alarm-sequence record: device record <-> tIsa18 for every record of the family, delays,
// classification.
#include "isa/isa18.h"

#include <gtest/gtest.h>

#include <set>

#include "models/vekmodels.h"

namespace {

using namespace vek;

// Fills every field of a record with a distinct non-zero pattern; fields named in `zero`
// (at any depth) are set to 0 instead.
struct Fill {
  // Names of fields to force to 0. The Fill made for a nested record copies this pointer, so a
  // name matches at any depth, and every element of a named array is zeroed too.
  const std::set<std::string>* zero;
  // Byte offset of the enclosing record within the top-level one. Adding it to each field's own
  // offset makes the value depend on the absolute position, so two sub-records of the same type
  // get different patterns.
  size_t base = 0;
  template <class T>
  void operator()(const char* name, size_t off, T& f) const {
    // An integer field gets a value computed from its absolute offset, then narrowed to its type.
    // For a top-level field at offset 2 this is 0x9E37 * 3 + 0x11 = 0x1DAB6, which a uint16_t
    // keeps as 0xDAB6 and a uint8_t as 0xB6.
    if constexpr (std::is_integral_v<T>) {
      f = (name && zero->count(name)) ? T(0) : T(0x9E37u * (base + off + 1) + 0x11);
    } else if constexpr (rec::IsStdArray<T>::value) {
      constexpr size_t es = rec::SizeOf<typename T::value_type>();
      for (size_t k = 0; k < f.size(); ++k) (*this)(name, off + k * es, f[k]);
    } else {
      // Any other field is a nested record: recurse through its own Fields with the base moved to
      // this field's offset, so its members count their offsets from 0 again.
      T::Fields(Fill{zero, base + off}, f);
    }
  }
};

// Builds an R holding the distinct pattern; names passed in zero give the pattern as it looks
// after a conversion that drops those fields.
template <class R>
R Pattern(const std::set<std::string>& zero = {}) {
  // Value-initialised, so any field Fields does not visit is 0 rather than indeterminate.
  R r{};
  // The base starts at 0; zero points at the caller's set, which outlives this call because Fields
  // finishes before the return.
  R::Fields(Fill{&zero}, r);
  return r;
}

struct RoundTrip {
  const char* record;
  // Runs one record's round trip: returns true when the bytes match, otherwise writes the first
  // differing byte into why for the failure message.
  bool (*run)(const std::set<std::string>& notCarried, std::string& why);
  std::set<std::string> notCarried;  // device fields the conversion leaves 0
};

template <class R>
bool RoundTripOf(const std::set<std::string>& notCarried, std::string& why) {
  // Every field has its own value, so a field that is moved or lost on the way through tIsa18
  // shows up as a byte difference.
  const R dev = Pattern<R>();
  tIsa18 s;
  IsaFromDevice(dev, s);
  const R back = IsaToDevice<R>(s);
  // The expectation is the same pattern with the uncarried fields zeroed, since IsaToDevice can
  // only write what tIsa18 holds.
  const R expect = Pattern<R>(notCarried);
  if (ToBytes(back) == ToBytes(expect)) return true;
  const auto a = ToBytes(back), b = ToBytes(expect);
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) {
      why = "first difference at byte " + std::to_string(i);
      break;
    }
  return false;
}

// Fields of tVek752isa that do not survive the trip: the dimmer settings and the delay-group
// fields.
const std::set<std::string> kNoDimDly = {"SelFut", "DimTim", "DimFut", "DimBrg", "DimLev",
                                         "GraChn", "GraFut", "GraDet", "GraClr", "GrbChn",
                                         "GrbFut", "GrbDet", "GrbClr"};
// For tVek384isa, which keeps SelFut, DimTim, DimBrg and DimLev but loses DimFut and the
// delay-group fields.
const std::set<std::string> kNoDly = {"DimFut", "GraChn", "GraFut", "GraDet", "GraClr",
                                      "GrbChn", "GrbFut", "GrbDet", "GrbClr"};

TEST(IsaConversion, RoundTripEveryRecord) {
  // An empty set means every field of that record must come back exactly as it went in.
  const RoundTrip cases[] = {
      {"tVek752isa", &RoundTripOf<tVek752isa>, kNoDimDly},
      {"tVek753is8", &RoundTripOf<tVek753is8>, {}},
      {"tVek752is8", &RoundTripOf<tVek752is8>, {}},
      {"tVek384isa", &RoundTripOf<tVek384isa>, kNoDly},
      {"tVek383isa", &RoundTripOf<tVek383isa>, {}},
      {"tVek383is7", &RoundTripOf<tVek383is7>, {}},
      {"tVek383is4", &RoundTripOf<tVek383is4>, {}},
      {"tVek272isa", &RoundTripOf<tVek272isa>, {}},
      {"tVek272is7", &RoundTripOf<tVek272is7>, {}},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_TRUE(c.run(c.notCarried, why)) << c.record << ": " << why;
  }
}

TEST(IsaConversion, GroupWordsGoToTheirInputs) {
  // Grp[k] holds inputs 16k+1 to 16k+16. Bit j of a group word becomes bit 16k+j of the 64-bit
  // mask, so Grp[1] bit 15 is mask bit 31, which is input 32.
  tVek752isa d;
  d.Grp[0].AlmRed = 0x0001;  // input 1
  d.Grp[1].AlmRed = 0x8000;  // input 32
  d.Grp[2].AckSil = 0x0002;  // input 34
  d.Grp[2].RnbRes = 0x0008;  // input 36
  // In3Inv is the third inversion word, so its bit 0 is input 33 and lands on InpInv bit 32.
  d.In3Inv = 0x0001;         // input 33
  d.SelRst = 33;
  d.TstBtn = 0x17;
  tIsa18 s;
  s.IsaAA1 = 5;  // cleared first
  IsaFromDevice(d, s);
  EXPECT_EQ(s.AlmRed, (uint64_t(1) << 0) | (uint64_t(1) << 31));
  // The AckSil block became SilLck and the RnbRes block AutRes, each shifted by group 2's 32 bits:
  // bit 1 gives mask bit 33, bit 3 gives mask bit 35.
  EXPECT_EQ(s.SilLck, uint64_t(1) << 33);
  EXPECT_EQ(s.AutRes, uint64_t(1) << 35);
  EXPECT_EQ(s.InpInv, uint64_t(1) << 32);
  EXPECT_EQ(s.SelRst, 33);
  EXPECT_EQ(s.TstBtn, 0x17);
  EXPECT_EQ(s.IsaAA1, 0u);

  tVek272isa sh;  // short form: Momentary is the fourth block, no blue
  sh.Grp.MomGrn = 0x0004;
  sh.Grp.AckSil = 0x0001;
  sh.InpInv = 0x8000;
  // The same s is reused; SilLck comes out as exactly 1, with input 34's bit gone, so
  // IsaFromDevice replaces the masks rather than adding to them.
  IsaFromDevice(sh, s);
  EXPECT_EQ(s.MomGrn, 4u);
  EXPECT_EQ(s.SilLck, 1u);
  EXPECT_EQ(s.InpInv, 0x8000u);
  s.AlmBlu = 0xFFFF;                  // blue is not carried by the short form
  s.AlmRed = uint64_t(0xFFFF) << 16;  // nor group 2
  const auto back = IsaToDevice<tVek272isa>(s);
  // Bits 16 to 31 belong to inputs 17 to 32, which the one-group short form cannot hold, so its
  // red word comes back empty.
  EXPECT_EQ(back.Grp.AlmRed, 0);
  EXPECT_EQ(back.Grp.MomGrn, 4);
}

TEST(IsaConversion, Vek383DimmerAndDelayNibbles) {
  tVek383isa d;
  d.DimBrg = 0x53;
  d.GraChn = 0xA6;  // "Echo Blue", "Panel Config", 6 channels
  d.In2Inv = 0x81;  // inputs 17 and 24
  d.GraDet = 10000;
  tIsa18 s;
  IsaFromDevice(d, s);
  // DimBrg 0x53 splits in two: the low nibble 3 is the brightness, and the high nibble 0x50
  // becomes DimOpt.
  EXPECT_EQ(s.DimBrg, 3);
  EXPECT_EQ(s.DimOpt, 0x50);  // "Dim Alarms" and "Dim Normal"
  // GraChn splits the same way: the low nibble 6 is the channel count, and the high nibble 0xA0
  // goes to GrpOpt.
  EXPECT_EQ(s.GraChn, 6);
  EXPECT_EQ(s.GrpOpt, 0xA0);
  // In2Inv covers inputs 17 to 32: bit 0 is input 17 (mask bit 16) and bit 7 is input 24 (mask bit
  // 23).
  EXPECT_EQ(s.InpInv, (uint64_t(1) << 16) | (uint64_t(1) << 23));
  EXPECT_EQ(s.GraDet, 10000);
  const auto back = IsaToDevice<tVek383isa>(s);
  // IsaToDevice joins the nibbles again: 3 | 0x50 gives back 0x53, and 6 | 0xA0 gives back 0xA6.
  EXPECT_EQ(back.DimBrg, 0x53);
  EXPECT_EQ(back.GraChn, 0xA6);
  EXPECT_EQ(back.In2Inv, 0x81);

  // The 384 carries the dimmer but not the delays.
  s.GrbChn = 5;
  // GrbChn is set to 5 to show that the 384 drops it as well; only the dimmer byte survives.
  const auto d384 = IsaToDevice<tVek384isa>(s);
  EXPECT_EQ(d384.DimBrg, 0x53);
  EXPECT_EQ(d384.GraChn, 0);
  EXPECT_EQ(d384.GrbChn, 0);
  // The 7xx carries neither.
  const auto d752 = IsaToDevice<tVek752isa>(s);
  EXPECT_EQ(d752.DimBrg, 0);
  EXPECT_EQ(d752.GraDet, 0);
}

TEST(IsaConversion, EightBitFieldsTruncate) {
  tIsa18 s;
  // 0x1FA needs nine bits, so it survives only in a 16-bit device field.
  s.AlmTim = 0x1FA;
  s.SelUnm = 0x120;
  const auto d = IsaToDevice<tVek752isa>(s);
  EXPECT_EQ(d.AlmTim, 0x1FA);  // a word on the 7xx
  // SelUnm is a byte even on the 7xx, so 0x120 keeps only its low byte, 0x20.
  EXPECT_EQ(d.SelUnm, 0x20);
  EXPECT_EQ(IsaToDevice<tVek272isa>(s).AlmTim, 0xFA);  // a byte on the small panels
}

TEST(IsaDelays, Conversion) {
  struct Case {
    double seconds;
    int32_t ms;
  };
  // Values outside 3 ms to 60 s clamp to the nearer edge, so 0 and negative seconds give 3. Note
  // that 0.3 s gives 299 ms, not 300, the same 299 that DelaysConvertToMilliseconds expects.
  const Case cases[] = {{0.3, 299},   {0.005, 5},  {0.001, 3}, {0, 3}, {60, 60000},
                        {120, 60000}, {1.0, 1000}, {0.02, 20}, {-5, 3}};
  for (const auto& c : cases) EXPECT_EQ(DelayToMs(c.seconds), c.ms) << c.seconds;
  // The reverse conversion clamps too: 0 ms reads as the 3 ms minimum, and 90000 ms as 60 s.
  EXPECT_DOUBLE_EQ(MsToDelay(299), 0.299);
  EXPECT_DOUBLE_EQ(MsToDelay(0), 0.003);
  EXPECT_DOUBLE_EQ(MsToDelay(90000), 60);
  // The choice list runs from 3 ms to 60 s and shows a round 300 ms at index 18, even though
  // typing 0.3 s stores 299.
  EXPECT_EQ(DelayChoices().front(), std::string("3 ms"));
  EXPECT_EQ(DelayChoices()[18], std::string("300 ms"));
  EXPECT_EQ(DelayChoices().back(), std::string("60 s"));
  // Whole seconds drop the decimals, so 10000 ms is "10 s" while 1500 ms is "1.5 s".
  EXPECT_EQ(DelayText(5), "5 ms");
  EXPECT_EQ(DelayText(10000), "10 s");
  EXPECT_EQ(DelayText(1500), "1.5 s");
}

// One input's settings by state, and the classification of a few standard sequences.
TEST(IsaClassify, Cases) {
  struct Case {
    const char* what;
    // The lamp settings of the input in the four states. In a tIsaSet the colour comes first and
    // the relay last, as SetState and GetState read them.
    tIsaSet alm, mom, ack, rng;
    bool silLck, autRes;
    tIsaShown shown;
    uint64_t expectSeq;  // bit 0 A, 1 M, 2 R
    std::set<int> opts;  // options 1..13 set for the input
    bool autResAfter;
  };
  // plain leaves the controls at their defaults. With the same lamps as the first case, timers
  // adds options 07, 09 and 13 for the input.
  const tIsaShown plain{};
  const tIsaShown toggle{true, 0, 0, false};
  const tIsaShown timers{false, 30, 5, true};
  // Two cases differ only in the Ring Back lamp. With it lit, Classify clears the auto-reset bit
  // it was given; with it dark, the bit is kept.
  const Case cases[] = {
      {"manual reset, steady, silent",
       {1, 0, 0, 0},
       {},
       {1, 0, 0, 0},
       {},
       false,
       false,
       plain,
       0b010,
       {1, 5, 6},
       false},
      {"auto reset",
       {1, 3, 1, 1},
       {1, 2, 1, 1},
       {1, 1, 0, 0},
       {},
       false,
       true,
       plain,
       0b001,
       {1},
       true},
      {"ringback clears auto reset",
       {1, 3, 1, 1},
       {},
       {1, 1, 0, 0},
       {1, 0, 0, 0},
       false,
       true,
       plain,
       0b100,
       {1, 10},
       false},
      {"common ringback audible and visual",
       {2, 3, 1, 1},
       {},
       {2, 1, 1, 0},
       {2, 3, 1, 0},
       true,
       false,
       plain,
       0b100,
       {1, 2, 8, 11},
       false},
      {"toggle silence clears 01 and 02",
       {1, 3, 1, 1},
       {},
       {1, 1, 0, 0},
       {},
       true,
       false,
       toggle,
       0b010,
       {},
       false},
      {"no acknowledged lamp", {1, 3, 1, 1}, {}, {}, {}, false, false, plain, 0b000, {1, 4}, false},
      {"whole-mask options from the shown controls",
       {1, 0, 0, 0},
       {},
       {1, 0, 0, 0},
       {},
       false,
       false,
       timers,
       0b010,
       {1, 5, 6, 7, 9, 13},
       false},
      {"disabled input", {}, {}, {}, {}, false, false, plain, 0b000, {1, 4}, false},
  };
  for (const auto& c : cases) {
    tIsa18 s;
    // Input 20 sits in group 2, at bit 19 of every mask, so a mistake in the group split shows
    // here.
    const int n = 20;  // an input in group 2
    SetState(s, isAlm, n, c.alm);
    SetState(s, isMom, n, c.mom);
    SetState(s, isAck, n, c.ack);
    SetState(s, isRng, n, c.rng);
    if (c.silLck) s.SilLck |= uint64_t(1) << (n - 1);
    if (c.autRes) s.AutRes |= uint64_t(1) << (n - 1);
    // Classifies only inputs 1 to 36, the count passed here.
    Classify(s, 36, c.shown);
    const uint64_t b = uint64_t(1) << (n - 1);
    // Packs the three sequence bits of this input into bits 0, 1 and 2, matching expectSeq.
    const uint64_t seq =
        ((s.IsaAA1 & b) ? 1 : 0) | ((s.IsaMM1 & b) ? 2 : 0) | ((s.IsaRR1 & b) ? 4 : 0);
    EXPECT_EQ(seq, c.expectSeq) << c.what;
    std::set<int> opts;
    // IsaS[k] is the mask of option k + 1, so opts collects the option numbers 1 to 13 that are
    // set for input 20.
    for (int k = 0; k < 13; ++k)
      if (s.IsaS[size_t(k)] & b) opts.insert(k + 1);
    EXPECT_EQ(opts, c.opts) << c.what;
    EXPECT_EQ((s.AutRes & b) != 0, c.autResAfter) << c.what;
    // None of these cases may set the FF sequences or options 03 and 12.
    EXPECT_EQ(s.IsaFF1 | s.IsaFF2 | s.IsaFF3 | s.IsaS[2] | s.IsaS[11], 0u) << c.what;
    EXPECT_EQ(s.IsaS[0] >> 36, 0u) << c.what;  // only inputs 1..Siz are classified
  }
}

TEST(IsaClassify, StateListPositions) {
  tIsa18 s;
  SetState(s, isAck, 40, {5, 1, 1, 3});
  EXPECT_EQ(GetState(s, isAck, 40), (tIsaSet{5, 1, 1, 3}));
  EXPECT_EQ(s.AckRed, uint64_t(1) << 39);
  EXPECT_EQ(s.AckBlu, uint64_t(1) << 39);
  EXPECT_EQ(s.AckSld, uint64_t(1) << 39);  // 1 = ½ Hz = Sld alone
  EXPECT_EQ(s.AckBln, 0u);
  EXPECT_EQ(s.AckRo2, uint64_t(1) << 39);
  // Input 39 shares no bit with input 40, so its state reads back all zero.
  EXPECT_EQ(GetState(s, isAck, 39), tIsaSet{});
  // cRenks holds the colour names and cRenk the colour values, both indexed by the lc constants.
  EXPECT_STREQ(cRenks[lcTurkuaz], "Turkuaz");
  EXPECT_EQ(cRenk[lcYellow], 0xFF870Fu);
}

}  // namespace
