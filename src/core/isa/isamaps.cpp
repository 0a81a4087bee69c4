// Core model of the alarm sequence configurator.
#include "isa/isamaps.h"

#include <algorithm>
#include <charconv>

#include "common/basics.h"
#include "common/errors.h"
#include "forms/globals.h"

namespace vek {

TIsaMaps::TIsaMaps() {
  // The box order matters elsewhere. HrnBoxes[0] is "Toggle Silence", DimBoxes[0..2] feed Shown
  // and DimBoxes[3] is set by PresetN. The bit constants give the value stored in TstBtn, HrnBtn,
  // DimOpt and GrpOpt.
  TstBoxes = {{{"Buzzer Sounder", bTstBuz},
               {"1.Out - Horn", bTstOt1},
               {"2.Out - Bell", bTstOt2},
               {"InvIO Mini Config", bTstInv},
               {"Comm Diagnostic", bTstDia},
               {"Virtual Mode Lock", bTstVir},
               {"1.Out - Horn Inverse", bTstIn1},
               {"2.Out - Bell Inverse", bTstIn2}}};
  HrnBoxes = {{{"Toggle Silence", bHrnTgl},
               {"1.Out - Horn", bHrnOt1},
               {"2.Out - Bell", bHrnOt2},
               {"Buzzer", bHrnBuz},
               {"1.Out - Horn", bHrnAo1},
               {"2.Out - Bell", bHrnAo2},
               {"1.Out - Horn", bHrnRo1},
               {"2.Out - Bell", bHrnRo2}}};
  DimBoxes = {{{"Dim Normal", bDimNrm},
               {"Dim Active", bDimAct},
               {"Dim Alarms", bDimAlm},
               {"Panel Config", bDimPnl}}};
  GrpBoxes = {{{"Echo Blue", bGrpBlu}, {"Echo Inputs", bGrpEch}, {"Panel Config", bGrpPnl}}};
  InitWindow();
  SetDimer(7);
  SetDelays(0, 0, 0, 0);
}

tOptBox& TIsaMaps::Box(std::array<tOptBox, 8>& boxes, uint16_t bit) {
  for (auto& b : boxes)
    if (b.bit == bit) return b;
  // Falls back to the first box when no box has the bit.
  return boxes[0];
}

void TIsaMaps::Setup(int siz, bool dia, bool vir, bool inv, bool dim, uint8_t colors,
                     ILabelledField* detect, ILabelledField* clear) {
  // Siz is kept within 1..64, the width of a mask.
  Siz = std::clamp(siz, 1, 64);
  DiaEnb = dia;
  VirEnb = vir;
  InvEnb = inv;
  DimEnb = dim;
  Colors = colors;
  Detect = detect;
  Clear = clear;
  Box(TstBoxes, bTstDia).enabled = dia;
  Box(TstBoxes, bTstVir).enabled = vir;
  for (uint16_t b : {bTstInv, bTstIn1, bTstIn2}) Box(TstBoxes, b).enabled = inv;
  for (auto& b : DimBoxes) b.enabled = dim;
  InvBox.enabled = inv;
  DimStepEnb = dim;
  CalibVisible = AdmMod;
  Lines.assign(size_t(Siz), std::string());
  Selected.assign(size_t(Siz), false);
  Selected[0] = true;
  Focus = 0;
  // The colour positions must match the new Colors before any Refresh reads a selection.
  FillColors();
  SetDelays(0, 0, 0, 0);
  SetRemote(0, 0, 0, 0, 0);
  SetDimer(7);
  // Shows the current Isa in the option fields after the dimmer range is reset.
  WriteOpt();
  Refresh();
}

void TIsaMaps::SetDelays(int d1, int b1, int d2, int b2, int d3, int b3, int d4, int b4) {
  // Dly holds the channel count of each delay group and Dbs the last input of that group.
  Dly = {d1, d2, d3, d4};
  Dbs = {b1, b2, b3, b4};
  DlyEnb = d1 > 0;
  // Group B exists only when group A does.
  GrbEnb = d1 > 0 && d2 > 0;
  GrpBoxes[0].enabled = false;  // "Echo Blue" and "Echo Inputs" are never offered
  GrpBoxes[1].enabled = false;
  GrpBoxes[2].enabled = DlyEnb;
  GraStepEnb = DlyEnb;
  GrbStepEnb = GrbEnb;
  Refresh();
}

void TIsaMaps::SetRemote(uint8_t remKeys, int rem1, int rbs1, int rem2, int rbs2) {
  RemKeys = remKeys;
  Rem1 = rem1;
  Rbs1 = rbs1;
  Rem2 = rem2;
  Rbs2 = rbs2;
  // 0x3E covers the bits of kReset to kUnman. Bit 0 (kNone) does not enable remote keys.
  RemEnb = rem1 > 0 && (remKeys & 0x3E) != 0;
  Refresh();
}

// mid splits the range 1..30: brightness uses 1..mid and the dimmer level uses mid+1..30. With mid
// = 7, that is 1..7 and 8..30.
void TIsaMaps::SetDimer(int mid) {
  DimMid = mid;
  BrightnessHint = "Brightness level ranging 1 to " + IntToStr(mid);
  DimLevelHint = "Dimmer level ranging " + IntToStr(mid + 1) +
                 " to 30. User panel adjustment available in steps of 3";
}

namespace {

// The field as a number, or false when it holds none.
bool FieldInt(const ILabelledField& f, int32_t& v) {
  // Surrounding spaces are ignored.
  return TryStrToInt(TrimSpace(f.Text()), v);
}

[[noreturn]] void FailField(ILabelledField& f, const std::string& msg) {
  f.SetColor(clFail);
  try {
    // Focusing is a convenience. Any failure there is swallowed, so the range error itself is
    // always what gets thrown.
    if (f.CanFocus()) f.SetFocus();
  } catch (...) {
  }
  throw EVekError(msg);
}

int32_t ReadRange(ILabelledField& f, int32_t mn, int32_t mx, const std::string& msg) {
  int32_t v = 0;
  // Both bounds are inclusive. A failure throws and never returns.
  if (!FieldInt(f, v) || v < mn || v > mx) FailField(f, msg);
  f.SetColor(clWindow);
  return v;
}

// Channel counts of the delay groups: the validated reader's text, but raised, since an
// out-of-range count would spill into the option bits beside it on the device.
int32_t ReadCount(ILabelledField& f, int32_t mn, int32_t mx) {
  const std::string t = TrimSpace(f.Text());
  int32_t v = 0;
  std::string why;
  // A non-number text "x" gives "'x' is not a valid integer value". A number outside mn..mx gives
  // "Range Check". Both messages are followed by the caption and the valid range.
  if (!TryStrToInt(t, v))
    why = "'" + t + "' is not a valid integer value";
  else if (v < mn || v > mx)
    why = "Range Check";
  if (why.empty()) {
    f.SetColor(clWindow);
    return v;
  }
  FailField(f, f.Caption() + " " + why + ", Valid Range: " + " [" + IntToStr(mn) + " ~ " +
                   IntToStr(mx) + "].");
}

uint16_t BitsOf(const auto& boxes) {
  uint16_t w = 0;
  for (const auto& b : boxes)
    if (b.enabled && b.checked) w |= b.bit;
  return w;
}
void ShowBits(auto& boxes, uint16_t w) {
  // Shows every stored bit, whether or not its box is enabled.
  for (auto& b : boxes) b.checked = (w & b.bit) != 0;
}

}  // namespace

int32_t TIsaMaps::ReadDelay(PlainField& f, tShownDelay& shown) {
  // Unchanged text returns exactly the milliseconds that WriteOpt showed. Reparsing could shift
  // the value, since DelayToMs turns 0.3 s into 299 ms.
  if (!shown.text.empty() && f.Text() == shown.text) {
    f.SetColor(clWindow);
    return shown.ms;
  }
  return DelayToMs(LbEdttoDelay(f, f, 0.003, 60));
}

void TIsaMaps::UpdateOptEnabling() {
  const bool toggle = Box(HrnBoxes, bHrnTgl).checked;
  auto& buz = Box(HrnBoxes, bHrnBuz);
  // While "Toggle Silence" is off, "Buzzer" is forced on and cannot be changed.
  buz.enabled = toggle;
  if (!toggle) buz.checked = true;
  int32_t v = 0;
  // The outputs of a silence timer are offered only when that timer's field holds a positive
  // number.
  const bool alm = FieldInt(AlmTimEdit, v) && v > 0;
  const bool rng = FieldInt(RngTimEdit, v) && v > 0;
  Box(HrnBoxes, bHrnAo1).enabled = alm;
  Box(HrnBoxes, bHrnAo2).enabled = alm;
  Box(HrnBoxes, bHrnRo1).enabled = rng;
  Box(HrnBoxes, bHrnRo2).enabled = rng;
}

void TIsaMaps::ReadOpt() {
  // Runs first so that BitsOf below sees enabling based on the current timer texts.
  UpdateOptEnabling();
  Isa.AlmTim = uint16_t(ReadRange(AlmTimEdit, 0, 250, "Auto Alarm Silence Range Exceed [0~250]"));
  Isa.RngTim =
      uint16_t(ReadRange(RngTimEdit, 0, 250, "Auto Ringback Silence Range Exceed [0~250]"));
  // Without a dimmer, its three settings are stored as 0.
  if (DimEnb) {
    Isa.DimBrg = uint16_t(
        ReadRange(DimBrgEdit, 1, DimMid, "Brightness Range Exceed [1~" + IntToStr(DimMid) + "]"));
    Isa.DimLev = uint16_t(ReadRange(DimLevEdit, DimMid + 1, 30,
                                    "Dimmer Level Range Exceed [" + IntToStr(DimMid + 1) + "~30]"));
    Isa.DimTim = uint16_t(ReadRange(DimTimEdit, 0, 250, "Dimmer Timer Range Exceed [0~250]"));
  } else {
    Isa.DimBrg = Isa.DimLev = Isa.DimTim = 0;
  }
  // Without delay groups, the stored group settings are left as they were.
  if (DlyEnb) {
    Isa.GraChn = uint16_t(ReadCount(GraChnEdit, 0, Dly[0]));
    Isa.GraDet = ReadDelay(GraDetEdit, shownDelay_[0]);
    Isa.GraClr = ReadDelay(GraClrEdit, shownDelay_[1]);
    Isa.GrbChn = uint16_t(ReadCount(GrbChnEdit, 0, Dly[1]));
    Isa.GrbDet = ReadDelay(GrbDetEdit, shownDelay_[2]);
    Isa.GrbClr = ReadDelay(GrbClrEdit, shownDelay_[3]);
  }
  Isa.GraFun = Isa.GrbFun = 0;
  Isa.HrnBtn = BitsOf(HrnBoxes);
  Isa.TstBtn = BitsOf(TstBoxes);
  Isa.DimOpt = BitsOf(DimBoxes);
  Isa.GrpOpt = BitsOf(GrpBoxes);
}

void TIsaMaps::WriteOpt() {
  auto show = [](PlainField& f, int64_t v) {
    f.SetText(IntToStr(v));
    f.SetColor(clWindow);
  };
  show(AlmTimEdit, Isa.AlmTim);
  show(RngTimEdit, Isa.RngTim);
  show(DimBrgEdit, Isa.DimBrg);
  show(DimLevEdit, Isa.DimLev);
  show(DimTimEdit, Isa.DimTim);
  show(GraChnEdit, Isa.GraChn);
  show(GrbChnEdit, Isa.GrbChn);
  PlainField* del[4] = {&GraDetEdit, &GraClrEdit, &GrbDetEdit, &GrbClrEdit};
  const int32_t ms[4] = {Isa.GraDet, Isa.GraClr, Isa.GrbDet, Isa.GrbClr};
  for (int i = 0; i < 4; ++i) {
    // Delays are clamped to 3..60000 ms. The shown text and its value are remembered so ReadDelay
    // can recognise unchanged text; 5 is shown as "5 ms".
    const int32_t m = std::clamp(ms[i], 3, 60000);
    shownDelay_[size_t(i)] = {DelayText(m), m};
    del[i]->SetText(shownDelay_[size_t(i)].text);
    del[i]->SetColor(clWindow);
  }
  ShowBits(TstBoxes, Isa.TstBtn);
  ShowBits(HrnBoxes, Isa.HrnBtn);
  ShowBits(DimBoxes, Isa.DimOpt);
  ShowBits(GrpBoxes, Isa.GrpOpt);
  // Runs after ShowBits so "Buzzer" is forced on again while Toggle Silence is off.
  UpdateOptEnabling();
}

// Reads the option controls as currently shown rather than Isa, so classification follows edits
// not yet read.
tIsaShown TIsaMaps::Shown() const {
  tIsaShown s;
  s.toggleSilence = HrnBoxes[0].checked;
  int32_t v = 0;
  s.almTim = FieldInt(AlmTimEdit, v) ? v : 0;
  s.rngTim = FieldInt(RngTimEdit, v) ? v : 0;
  s.dimAny = DimBoxes[0].checked || DimBoxes[1].checked || DimBoxes[2].checked;
  return s;
}

void TIsaMaps::Reload() {
  // Rebuilds the input-to-key table from the five selectors. Out-of-range selectors are skipped.
  // When two selectors name one input, the later entry in this list wins.
  Key.fill(kNone);
  const std::pair<int32_t, TRemKey> sel[] = {{Isa.SelRst, kReset},
                                             {Isa.SelHrn, kHorn},
                                             {Isa.SelTst, kTest},
                                             {Isa.SelAck, kAck},
                                             {Isa.SelUnm, kUnman}};
  for (const auto& [input, fn] : sel)
    if (input >= 1 && input <= 64) Key[size_t(input - 1)] = fn;
  UpdateOptEnabling();
  // Classification must precede Refresh, whose lines show the derived masks.
  Classify(Isa, Siz, Shown());
  Refresh();
}

TRemKey TIsaMaps::IsRemKey(int input) const {
  return input >= 1 && input <= 64 ? Key[size_t(input - 1)] : kNone;
}

void TIsaMaps::SetColors(bool red, bool green, int input) {
  if (input < 1 || input > 64) return;
  // Red gives 1 (lcRed), green gives 2 (lcGreen), both give 3 (lcYellow) and neither gives 0
  // (Disabled).
  const int c = (red ? 1 : 0) | (green ? 2 : 0);
  for (eIsaState st : {isAlm, isMom, isAck, isRng}) {
    // A key input keeps its Alarm colour, which marks the key.
    if (st == isAlm && IsRemKey(input) != kNone) continue;
    SetColor(Isa, st, input, c);
  }
  ++IsaTag;
  WriteOpt();
  Reload();
}

void TIsaMaps::SetInverse(int input) {
  if (!InvEnb || input < 1 || input > Siz) return;
  Isa.InpInv ^= uint64_t(1) << (input - 1);
  ++IsaTag;
  WriteOpt();
  Reload();
}

// ---- presets ----

void TIsaMaps::PresetT(tShift mods) {
  // Fills inputs 1..48 only. Ctrl selects green instead of red.
  const uint64_t ALL = cIsaAll48;
  const uint64_t red = mods.Ctrl ? 0 : ALL, grn = mods.Ctrl ? ALL : 0;
  tIsa18& s = Isa;
  s.SelRst = s.SelHrn = s.SelTst = s.SelAck = s.SelUnm = 0;
  s.AlmRed = red, s.AlmGrn = grn, s.AlmBlu = 0, s.AlmSld = ALL, s.AlmBln = ALL, s.AlmBuz = ALL,
  s.AlmRo1 = ALL, s.AlmRo2 = 0;
  s.MomRed = red, s.MomGrn = grn, s.MomBlu = 0, s.MomSld = 0, s.MomBln = ALL, s.MomBuz = ALL,
  s.MomRo1 = ALL, s.MomRo2 = 0;
  s.AckRed = red, s.AckGrn = grn, s.AckBlu = 0, s.AckSld = ALL, s.AckBln = 0, s.AckBuz = 0,
  s.AckRo1 = 0, s.AckRo2 = 0;
  s.RngRed = red, s.RngGrn = grn, s.RngBlu = 0, s.RngSld = 0, s.RngBln = 0, s.RngBuz = 0,
  s.RngRo1 = 0, s.RngRo2 = 0;
  s.SilLck = s.AutRes = s.InpInv = 0;
  s.AlmTim = s.RngTim = 0;
  // 7 ticks the first three test boxes (buzzer, horn, bell). In HrnBtn, 7 ticks "Toggle Silence"
  // and both outputs.
  s.TstBtn = 7;
  s.HrnBtn = 7;
  s.DimBrg = 1;
  s.DimLev = uint16_t(DimMid + 1);
  s.DimOpt = 0;
  s.DimTim = 0;
  // The detect and clear fields get "5" and "20" as text, matching the 5 and 20 ms stored below.
  if (Detect) Detect->SetText("5");
  if (Clear) Clear->SetText("20");
  s.GraChn = s.GraFun = 0, s.GraDet = 5, s.GraClr = 20;
  s.GrbChn = s.GrbFun = 0, s.GrbDet = 5, s.GrbClr = 20;
  s.GrpOpt = 0;
  ++IsaTag;
  WriteOpt();
  Reload();
}

void TIsaMaps::PresetA() {
  // Only these three settings change. The rest of Isa is kept.
  Isa.AckRo1 = cIsaAll48;
  Isa.TstBtn = 1;
  // 9 = bHrnTgl | bHrnBuz.
  Isa.HrnBtn = 9;  // "Toggle Silence" and "Buzzer"
  ++IsaTag;
  WriteOpt();
  Reload();
}

void TIsaMaps::PresetN() {
  if (Detect) Detect->SetText("5");
  if (Clear) Clear->SetText("20");
  // 10000 ms detect and 1000 ms clear. Group B gets 6 channels, and GraChn keeps its value.
  Isa.GraDet = 10000, Isa.GraClr = 1000;
  Isa.GrbChn = 6, Isa.GrbDet = 10000, Isa.GrbClr = 1000;
  Isa.GrpOpt = 0;
  ++IsaTag;
  WriteOpt();
  // The boxes are ticked after WriteOpt, because its ShowBits would clear them from the stored
  // words. They reach Isa on the next ReadOpt.
  if (DlyEnb) GrpBoxes[2].checked = true;
  if (DimEnb) DimBoxes[3].checked = true;
  if (InvEnb) Box(TstBoxes, bTstInv).checked = true;
  Reload();
}

void TIsaMaps::PresetRK(tShift mods) {
  // The keys take the last five inputs: Unmanned, Reset, Horn, Test, Ack. With Siz = 16, these are
  // inputs 12, 13, 14, 15 and 16. A position below 1 becomes 0, meaning no key.
  const int n = Siz;
  auto at = [](int v) { return v < 0 ? 0 : v; };
  Isa.SelUnm = at(n - 4);
  Isa.SelRst = at(n - 3);
  Isa.SelHrn = at(n - 2);
  Isa.SelTst = at(n - 1);
  Isa.SelAck = at(n);
  std::array<int, 5> c;
  // With Alt, the Unmanned key is white, Reset yellow, Horn purple, Test blue and Ack white.
  if (mods.Alt)
    c = {lcWhite, lcYellow, lcPurple, lcBlue, lcWhite};
  else if (mods.Shift)
    c.fill(lcPurple);
  else if (mods.Ctrl)
    c.fill(lcYellow);
  else
    c.fill(lcBlue);
  for (int i = 0; i < 5; ++i)
    if (n - 4 + i >= 1) SetColor(Isa, isAlm, n - 4 + i, c[size_t(i)]);
  ++IsaTag;
  WriteOpt();
  Reload();
}

void TIsaMaps::PresetCalib(tShift mods, bool fromButton) {
  // Starts from the full T preset when pressed as a button. Otherwise it clears these masks in the
  // current settings.
  if (fromButton) PresetT(mods);
  tIsa18& s = Isa;
  s.AlmSld = s.AlmBln = s.AlmBuz = s.AlmRo1 = 0;
  s.MomRed = s.MomGrn = s.MomBln = s.MomBuz = s.MomRo1 = 0;
  s.AckRed = s.AckGrn = s.AckSld = 0;
  s.RngRed = s.RngGrn = 0;
  ++IsaTag;
  WriteOpt();
  Reload();
}

// ---- model-file keys ----

namespace {

// Writes "$" plus uppercase hex, zero-padded to digits, never truncated. Hex(0x1F, 4) gives
// "$001F".
std::string Hex(uint64_t v, int digits) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), d[v & 15]);
    v >>= 4;
  } while (v != 0);
  while (int(s.size()) < digits) s.insert(s.begin(), '0');
  return "$" + s;
}

// "$" + hexadecimal or plain decimal, as a 64-bit number.
uint64_t Parse64(const std::string& text) {
  // "$" allows 1 to 16 hex digits with no sign. A decimal value may start with '+'. A negative
  // decimal is stored as its two's complement, so "-1" sets all 64 bits.
  const std::string t = TrimSpace(text);
  auto bad = [&]() -> EConvertError {
    return EConvertError("'" + t + "' is not a valid integer value");
  };
  if (!t.empty() && t[0] == '$') {
    if (t.size() < 2 || t.size() > 17) throw bad();
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(t.data() + 1, t.data() + t.size(), v, 16);
    if (ec != std::errc() || p != t.data() + t.size()) throw bad();
    return v;
  }
  const char* b = t.data();
  const char* e = t.data() + t.size();
  if (b != e && *b == '+') ++b;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(b, e, v, 10);
  if (b == e || ec != std::errc() || p != e) throw bad();
  return uint64_t(v);
}

// Exactly one of u16 and i32 is set.
struct tKey32 {
  const char* key;
  uint16_t tIsa18::*u16;
  int32_t tIsa18::*i32;
};
// The order must match the has array in SaveIni, which is indexed by group.
enum eGroup { gAlways, gRemote, gDimmer, gDelay };
struct tKeyRow {
  tKey32 f;
  eGroup group;
  int digits;
  const char* def;  // nullptr: DimMid + 1
};
// Row order is the key order within each group in the model file. The 32-bit delays are written
// with 8 hex digits.
const tKeyRow kKeys[] = {
    {{"AlmTim", &tIsa18::AlmTim, nullptr}, gAlways, 4, "0"},
    {{"RngTim", &tIsa18::RngTim, nullptr}, gAlways, 4, "0"},
    {{"TstBtn", &tIsa18::TstBtn, nullptr}, gAlways, 4, "7"},
    {{"HrnBtn", &tIsa18::HrnBtn, nullptr}, gAlways, 4, "7"},
    {{"SelRst", nullptr, &tIsa18::SelRst}, gRemote, 4, "0"},
    {{"SelHrn", nullptr, &tIsa18::SelHrn}, gRemote, 4, "0"},
    {{"SelTst", nullptr, &tIsa18::SelTst}, gRemote, 4, "0"},
    {{"SelAck", nullptr, &tIsa18::SelAck}, gRemote, 4, "0"},
    {{"SelUnm", nullptr, &tIsa18::SelUnm}, gRemote, 4, "0"},
    {{"DimBrg", &tIsa18::DimBrg, nullptr}, gDimmer, 4, "1"},
    {{"DimLev", &tIsa18::DimLev, nullptr}, gDimmer, 4, nullptr},
    {{"DimTim", &tIsa18::DimTim, nullptr}, gDimmer, 4, "120"},
    {{"DimOpt", &tIsa18::DimOpt, nullptr}, gDimmer, 4, "0"},
    {{"GraChn", &tIsa18::GraChn, nullptr}, gDelay, 4, "0"},
    {{"GraFun", &tIsa18::GraFun, nullptr}, gDelay, 4, "0"},
    {{"GrbChn", &tIsa18::GrbChn, nullptr}, gDelay, 4, "0"},
    {{"GrbFun", &tIsa18::GrbFun, nullptr}, gDelay, 4, "0"},
    {{"GrpOpt", &tIsa18::GrpOpt, nullptr}, gDelay, 4, "0"},
    {{"GraDet", nullptr, &tIsa18::GraDet}, gDelay, 8, "5"},
    {{"GraClr", nullptr, &tIsa18::GraClr}, gDelay, 8, "20"},
    {{"GrbDet", nullptr, &tIsa18::GrbDet}, gDelay, 8, "5"},
    {{"GrbClr", nullptr, &tIsa18::GrbClr}, gDelay, 8, "20"},
};

}  // namespace

void TIsaMaps::SaveIni(const std::string& section, TIniFile& ini) {
  // Takes the shown options first. An invalid field throws here, before any key is written.
  ReadOpt();
  Reload();
  // One hex digit per four inputs: 16 inputs give 4 digits, 48 give 12.
  const int digits = std::max(1, (Siz + 3) / 4);
  for (const auto& m : cIsaMasks) ini.WriteString(section, m.name, Hex(Isa.*m.mask, digits));
  const bool has[] = {true, RemEnb, DimEnb, DlyEnb};
  auto write = [&](const tKeyRow& k) {
    // A negative selector or delay is written through its 32-bit unsigned value.
    const uint64_t v = k.f.u16 ? uint64_t(Isa.*k.f.u16) : uint64_t(uint32_t(Isa.*k.f.i32));
    ini.WriteString(section, k.f.key, Hex(v, k.digits));
  };
  // Key order: masks, timers and buttons, remote keys, inversion, dimmer, delays.
  for (const auto& k : kKeys)
    if (k.group == gAlways || k.group == gRemote)
      if (has[k.group]) write(k);
  // Written between the remote keys and the dimmer, and only when inversion exists.
  if (InvEnb) ini.WriteString(section, "InpInv", Hex(Isa.InpInv, digits));
  for (const auto& k : kKeys)
    if ((k.group == gDimmer || k.group == gDelay) && has[k.group]) write(k);
}

void TIsaMaps::LoadIni(const std::string& section, const TIniFile& ini) {
  // Keys after a failing one stay 0 from this reset.
  Isa = tIsa18{};
  // Masks are 64-bit numbers, the rest 32-bit. A value that is not a number stops the load;
  // keys read before it keep their values. The error names the key that holds it.
  const auto keyed = [&](const char* key, auto parse) {
    try {
      return parse(ini.ReadString(section, key, "0"));
    } catch (const EConvertError& e) {
      throw EConvertError(std::string(e.what()) + " Key=" + key);
    }
  };
  for (const auto& m : cIsaMasks)
    Isa.*m.mask = keyed(m.name, [](const std::string& t) { return Parse64(t); });
  auto read = [&](const tKeyRow& k) {
    // A missing key takes the row's default. For DimLev, the default is the first dimmer level,
    // DimMid + 1.
    const std::string def = k.def ? k.def : IntToStr(DimMid + 1);
    int32_t v = 0;
    try {
      v = StrToInt(ini.ReadString(section, k.f.key, def));
    } catch (const EConvertError& e) {
      throw EConvertError(std::string(e.what()) + " Key=" + k.f.key);
    }
    // A 16-bit setting keeps only the low 16 bits of the number read.
    if (k.f.u16)
      Isa.*k.f.u16 = uint16_t(v);
    else
      Isa.*k.f.i32 = v;
  };
  for (const auto& k : kKeys)
    if (k.group == gAlways || k.group == gRemote) read(k);
  Isa.InpInv = keyed("InpInv", [](const std::string& t) { return Parse64(t); });
  for (const auto& k : kKeys)
    if (k.group == gDimmer || k.group == gDelay) read(k);
  // The loaded values become the shown options, the key table and the classification.
  ++IsaTag;
  WriteOpt();
  Reload();
}

}  // namespace vek
