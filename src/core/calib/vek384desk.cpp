// The 384's calibration workshop.
#include "calib/vek384desk.h"

#include <algorithm>
#include <cmath>

#include "common/basics.h"
#include "common/errors.h"
#include "common/ini.h"
#include "common/paths.h"
#include "device/modeltable.h"
#include "forms/globals.h"
#include "forms/routines.h"
#include "models/record.h"

namespace vek {

namespace {

constexpr TColor clLightRed = Rgb(255, 128, 128);
constexpr TColor clLightGreen = Rgb(208, 255, 208);
// Group letters for g = 0..2; each group covers 12 inputs, so group g owns inputs 12g+1..12g+12.
const char* const cGroupName[3] = {"A", "B", "C"};

// ParseLimits divides the number read from the field by 10^dd, so mn and mx are in units of the
// last decimal. With dd 1 the range 10..60 means 1.0..6.0, and the default "4.0" is read as 40 and
// becomes 4.0.
struct tLimitDef {
  const char* key;
  const char* caption;
  const char* def;
  int dd;  // decimals read
  int mn, mx;
};
// Limits: key, caption, default, decimals, range (scaled by the decimals).
const tLimitDef cLimits[] = {
    {"LabeledEdit901", "Bzv Off Low:", "4.0", 1, 10, 60},
    {"LabeledEdit902", "Bzv Off High:", "5.0", 1, 10, 60},
    {"LabeledEdit903", "Bzv Pre Low:", "8.0", 1, 10, 180},
    {"LabeledEdit904", "Bzv Pre High:", "9.0", 1, 10, 180},
    {"LabeledEdit905", "Bzv Cus Low:", "16.0", 1, 10, 180},
    {"LabeledEdit906", "Bzv Cus High:", "17.0", 1, 10, 180},
    {"LabeledEdit911", "Pv1 Low:", "4.8", 1, 10, 60},
    {"LabeledEdit912", "Pv1 High:", "5.2", 1, 10, 60},
    {"LabeledEdit921", "Pv2 Low:", "4.5", 1, 10, 60},
    {"LabeledEdit922", "Pv2 High:", "5.2", 1, 10, 60},
    {"LabeledEdit931", "Ref.Cur Low:", "100", 0, 0, 1300},
    {"LabeledEdit932", "Ref.Cur High:", "1000", 0, 0, 1300},
    {"LabeledEdit941", "Therm.Ctr Low:", "30", 0, 0, 500},
    {"LabeledEdit942", "Therm.Ctr High:", "200", 0, 0, 500},
    {"LabeledEdit951", "Group.Ctr Low:", "50", 0, 0, 500},
    {"LabeledEdit952", "Group.Ctr High:", "200", 0, 0, 500},
    {"LabeledEdit961", "Chn.Ctr Low:", "20", 0, 0, 500},
    {"LabeledEdit962", "Chn.Ctr High:", "300", 0, 0, 500},
    {"LabeledEdit963", "Chn/Therm Low:", "1.5", 1, 0, 50},
    {"LabeledEdit964", "Chn/Therm High:", "1.5", 1, 0, 50},
    {"LabeledEdit965", "Chn/Group Low:", "1.3", 1, 0, 50},
    {"LabeledEdit966", "Chn/Group High:", "1.3", 1, 0, 50},
    {"LabeledEdit971", "Cal.End Fast:", "50", 0, 0, 500},
    {"LabeledEdit972", "Cal.End Normal:", "100", 0, 0, 500},
    {"LabeledEdit973", "Cal.Display:", "3", 0, 0, 500},
    {"LabeledEdit974", "Cal.Group:", "10", 0, 0, 500},
    {"LabeledEdit975", "Cal.Active:", "20", 0, 0, 500},
};

// Formats with two decimals: 4.8 becomes "4.80".
std::string Fix2(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

}  // namespace

// Many handlers wired here return early while quietBoxes_ is set. Methods that fill fields or
// boxes themselves set that flag around the change, so showing a value never writes a register or
// starts a capture.
TVek384Desk::TVek384Desk(IDeskHost& host)
    : TFormModel("Vek384desk1", "Vek384 - Calibration Workshop"),
      Calib(host),
      StartScan(Add("CheckBox1", TFieldKind::CheckBox, "Start Scan")),
      ManualRange(Add("CheckBox2", TFieldKind::CheckBox, "Manual Adc Range")),
      Adc1V(Add("RadioButton1", TFieldKind::RadioButton, "1V")),
      Adc2V(Add("RadioButton2", TFieldKind::RadioButton, "2V")),
      Adc4V(Add("RadioButton3", TFieldKind::RadioButton, "4V")),
      Adc5V(Add("RadioButton4", TFieldKind::RadioButton, "5V")),
      CurStable(Add("CheckBox10", TFieldKind::CheckBox, "Ref.Cur")),
      Ccp1(Add("LabeledEdit1", TFieldKind::Edit, "Referance Ccp1 (%%):")),
      Ccp2(Add("LabeledEdit2", TFieldKind::Edit, "Buzzer Ccp2 (%%):")),
      PwmBlue(Add("LabeledEdit3", TFieldKind::Edit, "Blue Pwm1 (%):")),
      PwmRed(Add("LabeledEdit4", TFieldKind::Edit, "Red Pwm2 (%):")),
      PwmGreen(Add("LabeledEdit5", TFieldKind::Edit, "Green Pwm3 (%):")),
      DimLevel(Add("LabeledEdit6", TFieldKind::Edit, "Dim Level [1-30] (1/n):")),
      BuzFreq(Add("LabeledEdit7", TFieldKind::Edit, "Buzz Frequency (Hz):")),
      InVoltage(Add("LabeledEdit21", TFieldKind::Edit, "Input Voltage (V):")),
      InImpedance(Add("LabeledEdit22", TFieldKind::Edit, "Input Empedance (K):")),
      InLoss(Add("LabeledEdit23", TFieldKind::Edit, "Input Diode Loss (V):")),
      Bzv(Add("LabeledEdit31", TFieldKind::Edit, "BZV-Buzz (V):")),
      Pv1(Add("LabeledEdit32", TFieldKind::Edit, "PV1-Vcc (V):")),
      Pv2(Add("LabeledEdit33", TFieldKind::Edit, "PV2-Back (V):")),
      RefCur(Add("LabeledEdit34", TFieldKind::Edit, "Ref.Cur. (uA):")),
      ReadCur(Add("LabeledEdit35", TFieldKind::Edit, "Read Cur. (x/uA/Set):")),
      CalStates(Add("LabeledEdit36", TFieldKind::Edit, "Calibration Internal States :")),
      PwmDuty(Add("LabeledEdit37", TFieldKind::Edit, "Pwm Duty by Dim: <B,R,G>")),
      FvrAdc(Add("LabeledEdit38", TFieldKind::Edit, "Fvr Adc (A/V):")),
      ValueCheck(Add("LabeledEdit39", TFieldKind::Edit, "Value Check")),
      Pv1Psu(Add("LabeledEdit30", TFieldKind::Edit, "PV1-Psu (V):")),
      InputCheckBox(Add("GroupBox1", TFieldKind::Group, "Input Check")),
      ValueLimits(Add("GroupBox2", TFieldKind::Group, "Value Limits")),
      ChannelLimits(Add("GroupBox3", TFieldKind::Group, "Channel Limits")),
      CalibrateBtn(Add("Button1", TFieldKind::Button, "Calibrate")),
      StatusBar(Add("StatusBar1", TFieldKind::StatusBar)),
      Quick47K(Add("SpeedButton17", TFieldKind::Button, "47K")),
      Quick225K(Add("SpeedButton18", TFieldKind::Button, "225K")),
      host_(host) {
  // These are the captions of SpeedButton1..; each click copies its caption into InVoltage, which
  // RefSet reads as the set point.
  static const int quick[16] = {10, 12, 15, 17, 20, 24, 30, 34, 50, 55, 65, 70, 100, 110, 130, 140};
  for (size_t i = 0; i < QuickVolt.size(); ++i) {
    TField& b = Add("SpeedButton" + IntToStr(int(i) + 1), TFieldKind::Button, IntToStr(quick[i]));
    b.OnClick = [this](TField& f) {
      if (!host_.IsBusy(&f)) InVoltage.SetText(f.Caption());
    };
    QuickVolt[i] = &b;
  }
  Quick47K.OnClick = [this](TField& f) {
    if (!host_.IsBusy(&f)) InImpedance.SetText("47");
  };
  Quick225K.OnClick = [this](TField& f) {
    if (!host_.IsBusy(&f)) InImpedance.SetText("225");
  };
  InputCheckBox.OnClick = [this](TField&) { InputCheckClick(); };
  // Ctrl-clicking a range's group box loads that range's values into the reference fields (see
  // LoadRange).
  for (int r = 0; r < TVek384Calib::kRanges; ++r)
    Calib.Range[size_t(r)].Group->OnClick = [this, r](TField&) {
      if (KeyState() & ssCtrl) LoadRange(r);
    };
  Add("GroupBox4", TFieldKind::Group, "Referance Inspection");
  for (int g = 0; g < 3; ++g) {
    const std::string n = cGroupName[g];
    // The fields are named CheckBox3..5, CheckBox11..13, LabeledEdit41..43, 51..53, 61..63 and
    // 44..46. For g = 1 the ThermVal caption reads "Therm-B-[13..24]  (V):".
    Measure[size_t(g)] = &Add("CheckBox" + IntToStr(3 + g), TFieldKind::CheckBox, "Group-" + n);
    ThmStable[size_t(g)] = &Add("CheckBox" + IntToStr(11 + g), TFieldKind::CheckBox, "Therm-" + n);
    Therm[size_t(g)] =
        &Add("LabeledEdit4" + IntToStr(g + 1), TFieldKind::Edit, "Therm-" + n + " (%)");
    GroupCtr[size_t(g)] =
        &Add("LabeledEdit5" + IntToStr(g + 1), TFieldKind::Edit, "Group-" + n + " (%)");
    GroupMean[size_t(g)] =
        &Add("LabeledEdit6" + IntToStr(g + 1), TFieldKind::Edit, "Mean Group-" + n + ":");
    ThermVal[size_t(g)] = &Add("LabeledEdit4" + IntToStr(g + 4), TFieldKind::Edit,
                               "Therm-" + n + "-[" + IntToStr(12 * g + 1) + ".." +
                                   IntToStr(12 * g + 12) + "]  (V):");
    // Ticking a group's box starts its measurement by clearing its accumulators and the reference
    // of the current ADC range. Unticking captures it.
    Measure[size_t(g)]->OnClick = [this, g](TField& f) {
      if (quietBoxes_) return;
      if (f.Checked())
        ResetGroup(g, true);
      else
        Capture(g);
    };
  }
  // One lamp per input, Shape1..Shape36; InputCheck paints each one green or red and gives it a
  // hint.
  for (int n = 0; n < 36; ++n)
    Lamp[size_t(n)] = &Add("Shape" + IntToStr(n + 1), TFieldKind::Panel, IntToStr(n + 1));
  // Limits is filled in cLimits order. ParseLimits, LoadLimits and SaveLimits pair Limits[i] with
  // cLimits[i], so the two orders must stay the same.
  for (const tLimitDef& d : cLimits) {
    TField& f = Add(d.key, TFieldKind::Edit, d.caption, d.def);
    f.OnChange = [this](TField&) { ParseLimits(); };
    Limits.push_back(&f);
  }
  // Parsed once here so that Lim holds the defaults before any field is edited.
  ParseLimits();
  // The stability boxes are indicators only; Process ticks and unticks them from the readings.
  for (TField* f : {&CurStable, ThmStable[0], ThmStable[1], ThmStable[2]}) f->SetEnabled(false);
  StartScan.OnClick = [this](TField& f) { ScanClick(f.Checked()); };
  ManualRange.OnClick = [this](TField& f) {
    if (quietBoxes_) return;
    // Bit value 8 of AdcRng is the manual-range flag. With AdcRng 0x0002, ticking writes 0x000A
    // and unticking writes 0x0002 to register Dsk+6.
    const uint16_t v = uint16_t(f.Checked() ? (Dsk.AdcRng | 8) : (Dsk.AdcRng & ~8u));
    Dsk.AdcRng = v;
    DoWrite("Range", cReg384Dsk + 6, v);
  };
  // These are the same range bits that ReadControl decodes; 5V has none. In manual mode the radio
  // writes bits + 8, so 4V writes 12.
  const uint16_t bits[4] = {1, 2, 4, 0};
  TField* radios[4] = {&Adc1V, &Adc2V, &Adc4V, &Adc5V};
  for (int i = 0; i < 4; ++i)
    radios[i]->OnClick = [this, i, bits, radios](TField& f) {
      if (!f.Checked()) return;
      for (int k = 0; k < 4; ++k)
        if (k != i && radios[k]->Checked()) radios[k]->SetChecked(false);
      if (ManualRange.Checked() && !quietBoxes_) DoWrite("Range", cReg384Dsk + 6, bits[i] + 8);
    };
  // A change to any of the three reference inputs recomputes and writes the reference current.
  for (TField* f : {&InVoltage, &InImpedance, &InLoss})
    f->OnChange = [this](TField&) {
      if (!quietBoxes_) RefSet();
    };
  // The control block's entry fields: every accepted change is written at once.
  struct tCtl {
    TField* f;
    const char* trace;
    uint16_t reg;
    int32_t mn, mx;
  };
  // Register offsets from cReg384Dsk and the accepted bounds. A text outside mn..mx is handled by
  // LbEdttoIntStrict before anything is written.
  const tCtl ctls[] = {{&Ccp1, "Ccp1Set", cReg384Dsk + 0, 0, 999},
                       {&Ccp2, "BuzSet", cReg384Dsk + 1, 0, 999},
                       {&PwmBlue, "Blue", cReg384Dsk + 2, 0, 99},
                       {&PwmRed, "Red", cReg384Dsk + 3, 0, 99},
                       {&PwmGreen, "Green", cReg384Dsk + 4, 0, 99},
                       {&DimLevel, "Dimmer", cReg384Dsk + 5, 0, 30},
                       {&BuzFreq, "Buz.Freq", cReg384Dsk + 14, 1000, 10000}};
  for (const tCtl& c : ctls)
    c.f->OnChange = [this, c](TField& f) {
      if (quietBoxes_) return;
      DoWrite(c.trace, c.reg, uint16_t(LbEdttoIntStrict(f, c.mn, c.mx)));
    };
  CalibrateBtn.OnClick = [this](TField& s) {
    if (!host_.IsBusy(&s)) Calibrate();
  };
  // The erase button is shown only in administrator mode; FormShow applies this again each time
  // the form opens.
  Calib.EraseBtn.SetVisible(AdmMod);
  Console.OnFast = [this](bool on) { AppFastCalib(on); };
  Console.OnTrace = [this](const std::string& t) { host_.Trace(t); };
}

const std::array<const char*, 8> TVek384Desk::cGridColumns = {
    "Cn.Gr", "Ctr%", "uA", "Adc", "Lo.Lev", "Hi.Lev", "Lo.Ths", "Hi.Ths"};

// The row label is the input number followed by its place in the group. The first input of a group
// also carries the group letter: for n = 13, k is 1 and ".B" is appended, while n = 14 gets plain
// "2".
std::string TVek384Desk::RowName(int n) {
  const int k = (n - 1) % 12 + 1;
  std::string s = InttoZero(n, 2) + "  " + IntToStr(k);
  if (k == 1) s += std::string(".") + cGroupName[(n - 1) / 12];
  return s;
}

void TVek384Desk::InputCheckClick() {
  // Only a Shift-click toggles both limit groups together; a plain click changes nothing.
  if (!(KeyState() & ssShift)) return;
  const bool show = !ValueLimits.Visible();
  ValueLimits.SetVisible(show);
  ChannelLimits.SetVisible(show);
}

// A range r puts its ClrV and SetV into quick buttons 4r+1 and 4r+2. For r = 1 those are indices 5
// and 6, which are SpeedButton6 and SpeedButton7.
void TVek384Desk::LoadRange(int range) {
  if (range < 0 || range >= TVek384Calib::kRanges) return;
  const TVek384Calib::tRange& R = Calib.Range[size_t(range)];
  for (int i = 0; i < 2; ++i) {
    TField& b = *QuickVolt[size_t(4 * range + 1 + i)];
    const std::string v = TrimSpace((i == 0 ? R.ClrV : R.SetV)->Text());
    b.SetCaption(v);
    b.SetText(v);
  }
  // Quiet so the three texts do not each run RefSet with half-loaded values; RefSet runs once
  // after all three are set.
  quietBoxes_ = true;
  InImpedance.SetText(R.InpK->Text());
  InLoss.SetText(R.LosV->Text());
  InVoltage.SetText(R.SetV->Text());
  quietBoxes_ = false;
  RefSet();
}

// v holds one value per cLimits entry, 27 in all. "1.5" with dd 1 is read as 15 and stored as 1.5.
void TVek384Desk::ParseLimits() {
  double v[27];
  for (size_t i = 0; i < std::size(cLimits); ++i) {
    const tLimitDef& d = cLimits[i];
    v[i] = LbEdttoDot(*Limits[i], d.dd, d.mn, d.mx) / std::pow(10.0, d.dd);
  }
  // The order follows cLimits. The last five entries are cycle counts and are truncated to int:
  // calEndL and calEndH, then calDsp, calGrp and calAct.
  Lim = {v[0],  v[1],  v[2],  v[3],  v[4],       v[5],       v[6],       v[7],       v[8],
         v[9],  v[10], v[11], v[12], v[13],      v[14],      v[15],      v[16],      v[17],
         v[18], v[19], v[20], v[21], int(v[22]), int(v[23]), int(v[24]), int(v[25]), int(v[26])};
}

void TVek384Desk::LoadLimits(const std::string& file) {
  const TIniFile ini(file);
  for (size_t i = 0; i < Limits.size(); ++i)
    Limits[i]->SetText(ini.ReadString("Limits", cLimits[i].key, cLimits[i].def));
  ParseLimits();
}

void TVek384Desk::SaveLimits(const std::string& file) {
  TIniFile ini(file);
  for (size_t i = 0; i < Limits.size(); ++i)
    ini.WriteString("Limits", cLimits[i].key, Limits[i]->Text());
  ini.UpdateFile();
}

// Steps a field by one step in units of its last decimal. For InLoss "0.70" (dd 2) that is 70,
// which becomes 71 and shows "0.71". Text that does not parse starts from mn. A field not in the
// table is left alone.
void TVek384Desk::Step(TField& f, int dir) {
  struct tStep {
    TField* f;
    int32_t mn, mx, step, dd;  // range and step in units of the last decimal
  };
  const tStep steps[] = {{&Ccp1, 0, 999, 1, 0},          {&Ccp2, 0, 999, 1, 0},
                         {&PwmBlue, 0, 99, 1, 0},        {&PwmRed, 0, 99, 1, 0},
                         {&PwmGreen, 0, 99, 1, 0},       {&DimLevel, 0, 30, 1, 0},
                         {&BuzFreq, 1000, 10000, 10, 0}, {&InVoltage, 0, 255, 1, 0},
                         {&InImpedance, 0, 255, 1, 0},   {&InLoss, 0, 255, 1, 2}};
  for (const tStep& s : steps) {
    if (s.f != &f) continue;
    const double scale = std::pow(10.0, s.dd);
    double v = 0;
    const int32_t now =
        TryStrToFloat(TrimSpace(f.Text()), v) ? int32_t(RoundEven(v * scale)) : s.mn;
    // The result is clamped to the range: BuzFreq at 9995 stepped up gives 10005, which is clamped
    // to 10000.
    const int32_t next = std::clamp(now + (dir > 0 ? s.step : -s.step), s.mn, s.mx);
    f.SetText(s.dd == 0 ? IntToStr(next) : Fix2(next / scale));
    return;
  }
}

void TVek384Desk::LoadLimits() {
  LoadLimits(paths::SettingsIni());
}

void TVek384Desk::SaveLimits() {
  SaveLimits(paths::SettingsIni());
}

void TVek384Desk::DoWrite(const std::string& name, uint16_t reg, uint16_t value) {
  host_.Trace("384.Desk.Write." + name + " $" + IntToHex(reg, 4) + "," + IntToHex(value, 4));
  host_.Ops().ModWrite(reg, value, true);
}

// Fast mode during a scan sets the end to the highest count already reached, or calEndL if that is
// higher. With counts of 80 and calEndL 50, CalEnd becomes 80, so group A finishes above 80, B
// above 85 and C above 90, instead of all at once.
void TVek384Desk::AppFastCalib(bool on) {
  if (!on)
    CalEnd = Lim.calEndH;
  else if (StartScan.Checked())
    CalEnd = std::max({MeaCnt[0], MeaCnt[1], MeaCnt[2], Lim.calEndL});
  else
    CalEnd = Lim.calEndL;
}

// Quiet so that clearing the fields writes nothing to the unit and unticking the Measure boxes
// starts no capture. The limit fields keep their text.
void TVek384Desk::AppClean() {
  quietBoxes_ = true;
  for (TField* f : Fields()) {
    switch (f->Kind()) {
      case TFieldKind::Edit:
        if (std::find(Limits.begin(), Limits.end(), f) == Limits.end()) f->SetText("");
        break;
      case TFieldKind::CheckBox:
      case TFieldKind::RadioButton:
        f->SetChecked(false);
        break;
      default:
        break;
    }
  }
  quietBoxes_ = false;
  for (tRow& r : Grid) r = tRow{};
  for (TField* l : Lamp) l->SetColor(clBtnFace), l->SetHint("");
  if (OnGrid) OnGrid();
}

void TVek384Desk::FormShow() {
  Calib.EraseBtn.SetVisible(AdmMod);
}

// Clears the counters of the group's 12 inputs and its mean, so the next readings start a fresh
// average.
void TVek384Desk::ResetGroup(int g, bool references) {
  MeaCnt[size_t(g)] = ThmTot[size_t(g)] = 0;
  for (int n = 12 * g; n < 12 * g + 12; ++n) ChnSum[size_t(n)] = 0, ChnCtr[size_t(n)] = 0;
  // A measurement that starts clears only the references of the range being calibrated (the
  // ADC range the unit reports now); the other range keeps what the unit holds. Starting the
  // scan clears none: the range shown may still be the one of an earlier scan.
  const int adc = references ? SelectedAdc() : 0;
  if (adc == 1) Calib.ThmMeL[size_t(g)] = 0;
  if (adc == 4) Calib.ThmMeH[size_t(g)] = 0;
  grpMea_[size_t(g)] = grpCtr_[size_t(g)] = 0;
  grpValid_[size_t(g)] = false;
  Captured[size_t(g)] = false;
  Failure[size_t(g)].clear();
  GroupMean[size_t(g)]->SetText("...");
  GroupCtr[size_t(g)]->SetText("...");
}

// Unticking does nothing. Ticking resets all three groups without touching the references, and
// unticks the Measure boxes quietly so that no capture runs.
void TVek384Desk::ScanClick(bool on) {
  if (!on) return;
  quietBoxes_ = true;
  for (int g = 0; g < 3; ++g) {
    ResetGroup(g, false);
    Measure[size_t(g)]->SetChecked(false);
    GroupMean[size_t(g)]->SetText("");
    GroupCtr[size_t(g)]->SetText("");
  }
  quietBoxes_ = false;
  curOld_ = curSam_ = 0;
  thmOld_ = thmSam_ = {};
  // The stability runs start again, and so do their indicators: a new scan (a new set point,
  // another range) is not stable until its own readings say so.
  CurStable.SetChecked(false);
  for (TField* t : ThmStable) t->SetChecked(false);
  started_ = false;
  try {
    // If discovery fails, the scan box is unticked again and the error is passed on; CalEnd keeps
    // its earlier value.
    host_.Discovery();
  } catch (...) {
    StartScan.SetChecked(false);
    throw;
  }
  // The end count follows the console's Fast box: calEndL when it is ticked, calEndH otherwise.
  CalEnd = Console.FastMode.Checked() ? Lim.calEndL : Lim.calEndH;
}

int TVek384Desk::SelectedAdc() const {
  // The first checked radio wins; 0 means none is checked.
  if (Adc1V.Checked()) return 1;
  if (Adc2V.Checked()) return 2;
  if (Adc4V.Checked()) return 4;
  if (Adc5V.Checked()) return 5;
  return 0;
}

// A field of "Referance Inspection" as a number within mn..mx; an empty field is 0 (the user
// is still typing); anything else is refused with the field's range before anything is written.
double TVek384Desk::RefField(TField& f, double mx, int dd) {
  const std::string t = TrimSpace(f.Text());
  double v = 0;
  // An empty field gives 0, and RefSet then returns without writing.
  if (t.empty()) return 0;
  if (TryStrToFloat(t, v) && v >= 0 && v <= mx) {
    f.SetColor(clWindow);
    return v;
  }
  f.SetColor(clFail);
  char hi[32];
  // The message shows the range with the field's decimals: for InLoss it is "[0.00 ~ 2.55]", for
  // dd 0 it is "[0 ~ 255]".
  std::snprintf(hi, sizeof hi, "%.*f", dd, mx);
  throw ERefused(f.Caption() + " Range Check, Valid Range: [" + (dd ? "0." + std::string(size_t(dd), '0') : "0") + " ~ " + hi + "].");
}

void TVek384Desk::RefSet() {
  // All three fields are checked before the write, so any field out of range throws and nothing
  // reaches the unit.
  const double v = RefField(InVoltage, 255, 0), k = RefField(InImpedance, 255, 0),
               l = RefField(InLoss, 2.55, 2);
  if (v <= 0 || k <= 0) return;
  // The set point in uA is (volts minus loss) × 1000 / kOhm. For example, 24 V with a 0.7 V loss
  // across 47 K gives 23.3 × 1000 / 47 = 495.7, which rounds to 496. A negative result becomes 0.
  const int32_t sp = std::max(RoundEven((v - l) * 1000 / k), 0);
  if (sp > 1300)
    throw ERefused("Reference current " + IntToStr(sp) +
                   " uA is above what the current source can be set to (1300 uA)");
  // Rounds to the nearest multiple of 4: 495 becomes (497 & 0xFFFC) = 496. This matches Process,
  // which shows the current as CurAdc × 4 uA.
  DoWrite("RefSet", cReg384Dsk + 13, uint16_t((sp + 2) & 0xFFFC));
}

// ---- the poll ------------------------------------------------------------------------------

// The launcher's idle step (while the window is shown, or while a production runs): nothing
// before a model was detected; another model closes the window; a closed port ends the scan.
void TVek384Desk::AppIdle() {
  const uint8_t mod = host_.Model();
  if (mod == 0) return;
  if (mod != cVek384Fid) {
    form.SetVisible(false);
    return;
  }
  if (!host_.Connected()) {
    StartScan.SetChecked(false);
    return;
  }
  DoSimul();
}

// Each call does at most one register read. The tick stamps pick control, then values, then
// levels, then thresholds; once all four have run, further calls in the same tick return without
// reading.
void TVek384Desk::DoSimul() {
  if (!StartScan.Checked()) return;
  ++Polls;
  if (consoleShown_) {
    for (int g = 0; g < 3; ++g)
      if (CalEnd + 5 * g < MeaCnt[size_t(g)] && CurStable.Checked() &&
          ThmStable[size_t(g)]->Checked() && Measure[size_t(g)]->Checked()) {
        autoFinish_ = true;
        Measure[size_t(g)]->SetChecked(false);
        autoFinish_ = false;
      }
    // The start waits until the reference current is stable. Ticking every box resets each group
    // and the reference of the current range. started_ keeps the run from being reported as done
    // before this happens.
    if (Console.Start && CurStable.Checked()) {
      for (TField* b : Measure) b->SetChecked(true);
      Console.Start = false;
      started_ = true;
    } else if (Console.Ready) {
      // Done once every group was started and has finished (not before the start).
      const bool done =
          started_ && !Measure[0]->Checked() && !Measure[1]->Checked() && !Measure[2]->Checked();
      std::string fail;
      for (int g = 0; g < 3; ++g)
        if (done && !Captured[size_t(g)]) fail += (fail.empty() ? "" : " ") + Failure[size_t(g)];
      Console.AppProcess(std::max({MeaCnt[0], MeaCnt[1], MeaCnt[2]}), done, fail);
    }
  }
  const uint16_t tick = host_.Tick();
  TModOps& ops = host_.Ops();
  if (stamp_[0] != tick) {
    stamp_[0] = tick;
    host_.Trace("Desk.Control");
    ReadControl();
  } else if (stamp_[1] != tick) {
    stamp_[1] = tick;
    host_.Trace("Desk.Values");
    ReadValues();
    // The console's own poll runs after the values while a production calibrates.
    if (consoleShown_ && host_.Producing()) Console.Poll(tick);
  } else if (stamp_[2] != tick) {
    stamp_[2] = tick;
    host_.Trace("Level.Values");
    std::vector<uint16_t> w(36);
    ops.ModReadMulti(cReg384Lev, 36, w, true);
    ++Reads;
    for (int n = 0; n < 36; ++n) {
      // Each register holds the low level in its low byte and the high level in its high byte.
      Grid[size_t(n)].loLev = IntToStr(w[size_t(n)] & 0xFF);
      Grid[size_t(n)].hiLev = IntToStr(w[size_t(n)] >> 8);
    }
  } else if (stamp_[3] != tick) {
    stamp_[3] = tick;
    host_.Trace("Threshold.Values");
    std::vector<uint16_t> w(36);
    ops.ModReadMulti(cReg384Ths, 36, w, true);
    ++Reads;
    for (int n = 0; n < 36; ++n) {
      Grid[size_t(n)].loThs = IntToStr(w[size_t(n)] & 0xFF);
      Grid[size_t(n)].hiThs = IntToStr(w[size_t(n)] >> 8);
    }
  } else {
    return;  // nothing read in this poll
  }
  // The grid is refreshed only after a poll that read something.
  if (OnGrid) OnGrid();
}

void TVek384Desk::ReadControl() {
  std::vector<uint16_t> w(14);
  host_.Ops().ModReadMulti(cReg384Dsk, 14, w, true);
  ++Reads;
  // Dsk is replaced from 14 registers starting at Dsk+0; the fields below and the ADC range come
  // from it.
  Dsk = FromRegs<tVek384dsk>(w);
  // Shown, not written back (a field being typed in keeps its text and is written by its own
  // change handler).
  quietBoxes_ = true;
  LbEditText(Ccp1, IntToStr(Dsk.CcpVal1));
  LbEditText(Ccp2, IntToStr(Dsk.CcpVal2));
  LbEditText(PwmBlue, IntToStr(Dsk.PwmSet1));
  LbEditText(PwmRed, IntToStr(Dsk.PwmSet2));
  LbEditText(PwmGreen, IntToStr(Dsk.PwmSet3));
  LbEditText(DimLevel, IntToStr(Dsk.DimSim));
  quietBoxes_ = false;
  Calib.ThmLow.SetText(IntToStr(Dsk.ThmRef1) + ", " + IntToStr(Dsk.ThmRef2) + ", " +
                       IntToStr(Dsk.ThmRef3));
  Calib.ThmHigh.SetText(IntToStr(Dsk.ThmHig1) + ", " + IntToStr(Dsk.ThmHig2) + ", " +
                        IntToStr(Dsk.ThmHig3));
  TField* button = &Adc5V;
  // Range bits 1, 2 and 4 give reference voltages of 1.024, 2.048 and 4.096. With none set, the 5V
  // reference is taken from the Pv1 reading: Pv1Adc 156 gives 156 / 249 × 8 = 5.01. That reading
  // comes from the last ReadValues, since control is read first in each tick.
  if (Dsk.AdcRng & 1)
    AdcRef = 1.024, button = &Adc1V;
  else if (Dsk.AdcRng & 2)
    AdcRef = 2.048, button = &Adc2V;
  else if (Dsk.AdcRng & 4)
    AdcRef = 4.096, button = &Adc4V;
  else
    AdcRef = Val.Pv1Adc / 249.0 * 8;
  // In manual mode the operator's radio stays as chosen; otherwise the radio follows the unit,
  // ticked quietly so nothing is written.
  if (!ManualRange.Checked()) {
    quietBoxes_ = true;
    button->SetChecked(true);
    quietBoxes_ = false;
  }
}

void TVek384Desk::ReadValues() {
  std::vector<uint16_t> w(49);
  host_.Ops().ModReadMultiPart(cReg384Val, 49, w, 64, true);
  ++Reads;
  Val = FromRegs<tVek384val>(w);
  Process();
}

void TVek384Desk::Process() {
  // 249 counts span 18 V on the Bzv input and 8 V on the PV inputs. BzvAdc 60 gives 4.34 V, which
  // lies in the default off band of 4.0..5.0.
  const double bzv = Val.BzvAdc / 249.0 * 18, pv1 = Val.Pv1Adc / 249.0 * 8,
               pv2 = Val.Pv2Adc / 249.0 * 8;
  Bzv.SetText(IntToStr(Val.BzvAdc) + ", " + Fix2(bzv) + "v");
  const bool off = bzv >= Lim.bzvOffL && bzv <= Lim.bzvOffH;
  const bool on =
      (bzv >= Lim.bzvPreL && bzv <= Lim.bzvPreH) || (bzv >= Lim.bzvCusL && bzv <= Lim.bzvCusH);
  // The off band shows white, the preset or custom band shows green, and anything else shows red.
  Bzv.SetColor(off ? clWindow : on ? clLightGreen : clLightRed);
  ValueCheck.SetText(Fix2(bzv) + "v");
  ValueCheck.SetColor(Bzv.Color());
  Pv1.SetText(Fix2(pv1));
  Pv1.SetColor(pv1 >= Lim.pv1L && pv1 <= Lim.pv1H ? clLightGreen : clLightRed);
  Pv1Psu.SetText(Pv1.Text());
  Pv1Psu.SetColor(Pv1.Color());
  Pv2.SetText(Fix2(pv2));
  Pv2.SetColor(pv2 >= Lim.pv2L && pv2 <= Lim.pv2H ? clLightGreen : clLightRed);
  // Each current count is 4 uA: CurAdc 125 shows "500u".
  const int ua = Val.CurAdc * 4;
  RefCur.SetText(IntToStr(ua) + "u");
  RefCur.SetColor(ua >= Lim.refL && ua <= Lim.refH ? clLightGreen : clLightRed);
  ReadCur.SetText(IntToStr(Val.CurAdc) + ", " + IntToStr(ua) + "u, (" + IntToStr(Dsk.CurSet) +
                  "u)");
  PwmDuty.SetText(IntToStr(Val.PwmVal1) + ", " + IntToStr(Val.PwmVal2) + ", " +
                  IntToStr(Val.PwmVal3));
  FvrAdc.SetText(IntToStr(Val.FvrAdc));
  CalStates.SetText(
      "Cdif=" + IntToStr(int(Val.CalDif & 0x1F) - 16) + ", CR=" + IntToStr(Val.CalDif >> 7 & 1) +
      ", TR=" + IntToStr(Val.CalDif >> 6 & 1) + ", TC=" + IntToStr(Val.CalDif >> 5 & 1));
  const double ref = RefMa();
  const uint16_t thm[3] = {Val.ThmAdc1, Val.ThmAdc2, Val.ThmAdc3};
  for (int g = 0; g < 3; ++g) {
    thmCtr_[size_t(g)] = InputCurrent(thm[g]) / ref * 100;
    // With no reference current the thermistor fields are blanked, but thmCtr_ is still stored for
    // InputCheck.
    if (Val.CurAdc == 0) {
      Therm[size_t(g)]->SetText("");
      ThermVal[size_t(g)]->SetText("");
      continue;
    }
    const TColor c = thmCtr_[size_t(g)] >= Lim.thmL && thmCtr_[size_t(g)] <= Lim.thmH
                         ? clLightGreen
                         : clLightRed;
    Therm[size_t(g)]->SetText(IntToStr(RoundEven(thmCtr_[size_t(g)])));
    Therm[size_t(g)]->SetColor(c);
    ThermVal[size_t(g)]->SetText(IntToStr(thm[g]) + ", " +
                                 IntToStr(RoundEven(InputCurrent(thm[g]) * 1000)) + "u, " +
                                 IntToStr(RoundEven(thmCtr_[size_t(g)])) + "%");
    ThermVal[size_t(g)]->SetColor(c);
  }
  // Stability of the reference current.
  const int cur = Val.CurAdc;
  // A jump of more than one count restarts the run. An exact repeat counts toward stability, and
  // the sixth equal repeat ticks the box. A change of exactly one count neither restarts nor
  // counts.
  if (std::abs(cur - curOld_) > 1) {
    curOld_ = 0, curSam_ = 0;
    CurStable.SetChecked(false);
  } else if (cur == curOld_) {
    if (++curSam_ > 5) CurStable.SetChecked(true);
  }
  curOld_ = cur;
  // Accumulation.
  for (int g = 0; g < 3; ++g) {
    // Accumulation runs on every values read, so MeaCnt counts reads since the group's last reset.
    ThmTot[size_t(g)] += thm[g];
    ++MeaCnt[size_t(g)];
  }
  for (int n = 0; n < 36; ++n) {
    ChnSum[size_t(n)] += Val.ChnAdc[size_t(n)];
    const double ctr = InputCurrent(Val.ChnAdc[size_t(n)]) / ref * 100;
    ChnCtr[size_t(n)] = ctr;
    tRow& r = Grid[size_t(n)];
    r.adc = IntToStr(Val.ChnAdc[size_t(n)]);
    // When ctr is not finite, the Ctr% and uA cells keep their earlier text.
    if (std::isfinite(ctr)) {
      r.ctr = IntToStr(RoundEven(ctr)) + "%";
      r.ua = IntToStr(RoundEven(InputCurrent(Val.ChnAdc[size_t(n)]) * 1000)) + "uA";
    }
  }
  // Thermistor means and their stability.
  for (int g = 0; g < 3; ++g) {
    const int cnt = MeaCnt[size_t(g)];
    // No mean is formed until more than calDsp reads have been taken; a mean of 0 always counts as
    // unstable.
    const int mean = cnt > Lim.calDsp ? RoundEven(double(ThmTot[size_t(g)]) / cnt) : 0;
    if (mean < 1 || mean != thmOld_[size_t(g)]) {
      thmSam_[size_t(g)] = 0;
      ThmStable[size_t(g)]->SetChecked(false);
    } else if (++thmSam_[size_t(g)] > 5) {
      ThmStable[size_t(g)]->SetChecked(true);
    }
    thmOld_[size_t(g)] = mean;
  }
  // Group means.
  for (int g = 0; g < 3; ++g) {
    const int cnt = MeaCnt[size_t(g)];
    int64_t sum = 0;
    int k = 0;
    for (int n = 12 * g; n < 12 * g + 12; ++n)
      if (ChnSum[size_t(n)] > 5) sum += ChnSum[size_t(n)], ++k;
    grpValid_[size_t(g)] = k > 0 && Lim.calGrp < cnt;
    if (!grpValid_[size_t(g)]) continue;
    grpMea_[size_t(g)] = double(sum) / k / cnt;
    grpCtr_[size_t(g)] = InputCurrent(grpMea_[size_t(g)]) / ref * 100;
    const std::string m = IntToStr(RoundEven(grpMea_[size_t(g)]));
    GroupMean[size_t(g)]->SetText(
        g == 0 ? "G=" + m + ", C=" + IntToStr(cnt)
               : "G=" + m + ", T=" + IntToStr(RoundEven(double(ThmTot[size_t(g)]) / cnt)) +
                     ", C=" + IntToStr(cnt));
    GroupCtr[size_t(g)]->SetText(IntToStr(RoundEven(grpCtr_[size_t(g)])));
    GroupCtr[size_t(g)]->SetColor(grpCtr_[size_t(g)] >= Lim.grpL && grpCtr_[size_t(g)] <= Lim.grpH
                                      ? clLightGreen
                                      : clLightRed);
  }
  for (int n = 1; n <= 36; ++n) InputCheck(n, true);
}

// Returns the hint for the first range the input fails, or an empty string. Until the group has
// more than calGrp reads the lamp is grey and the input is not judged.
std::string TVek384Desk::InputCheck(int n, bool paint) {
  const int g = (n - 1) / 12;
  TField& lamp = *Lamp[size_t(n - 1)];
  if (MeaCnt[size_t(g)] <= Lim.calGrp) {
    if (paint) lamp.SetColor(clBtnFace), lamp.SetHint("");
    return "";
  }
  const double ctr = ChnCtr[size_t(n - 1)];
  const double tc = thmCtr_[size_t(g)], gc = grpValid_[size_t(g)] ? grpCtr_[size_t(g)] : 0;
  struct {
    const char* name;
    double lo, hi;
  } const ranges[3] = {{"Ctr.Limits", Lim.chnL, Lim.chnH},
                       {"Therm.Limits", tc / Lim.chnThmL, tc * Lim.chnThmH},
                       {"Group.Limits", gc / Lim.chnGrpL, gc * Lim.chnGrpH}};
  std::string hint;
  for (const auto& r : ranges)
    if (!(ctr >= r.lo && ctr <= r.hi)) {
      hint = "Chn-" + IntToStr(n) + "=" + IntToStr(RoundEven(std::isfinite(ctr) ? ctr : 0)) + "  " +
             r.name + "=[" + IntToStr(RoundEven(r.lo)) + ".." + IntToStr(RoundEven(r.hi)) + "]";
      break;
    }
  if (paint) {
    lamp.SetColor(hint.empty() ? clLightGreen : clLightRed);
    lamp.SetHint(hint);
  }
  return hint;
}

// ---- group capture --------------------------------------------------------------------------

void TVek384Desk::Capture(int g) {
  const int cnt = MeaCnt[size_t(g)];
  const std::string name = "Group " + std::string(cGroupName[g]);
  // Capture needs more than calAct reads. An automatic finish that comes too early leaves the
  // group not captured and shows no message.
  if (cnt <= Lim.calAct) {
    // Too early: nothing changes, and the one who unticked the box is told why.
    if (!autoFinish_)
      StatusBar.SetText(name + ": nothing captured after " + IntToStr(cnt) +
                        " cycles; more than " + IntToStr(Lim.calAct) + " are needed.");
    return;
  }
  // Cleared first, so a failed attempt marks the group as not captured even if an earlier attempt
  // succeeded.
  Captured[size_t(g)] = false;
  CaptureGroup(g, cnt, name);
  StatusBar.SetText(Captured[size_t(g)] ? name + " captured at the " + IntToStr(SelectedAdc()) +
                                              "V ADC range: thresholds and thermistor reference "
                                              "written to the unit."
                                        : Failure[size_t(g)]);
}

// Succeeds only at the 1V or 4V range and only if every input passes. On success it averages the
// sums into thresholds, writes the thermistor reference and the group's 12 threshold registers,
// then sets Captured and Owner. Any failure only sets Failure.
void TVek384Desk::CaptureGroup(int g, int cnt, const std::string& name) {
  const int adc = SelectedAdc();
  if (adc != 1 && adc != 4) {
    Failure[size_t(g)] = name + ": nothing captured at the " +
                         (adc ? IntToStr(adc) + "V" : std::string("unknown")) +
                         " ADC range (thresholds are captured at 1V and 4V only).";
    return;
  }
  // A group is captured only when every input passes its checks.
  std::string bad;
  if (!grpValid_[size_t(g)]) bad = "no input of the group reads above 5";
  // The hint list stops growing once it reaches 200 characters.
  for (int n = 12 * g + 1; n <= 12 * g + 12 && bad.size() < 200; ++n) {
    const std::string h = InputCheck(n, false);
    if (!h.empty()) bad += (bad.empty() ? "" : ", ") + h;
  }
  if (!bad.empty()) {
    Failure[size_t(g)] = name + " not captured: " + bad + ".";
    return;
  }
  // The table becomes this unit's: what the capture does not replace (the other range, the
  // other groups) is what the unit holds, never another unit's or an empty table.
  if (Calib.Owner.empty() || Calib.Owner != host_.UnitId()) {
    try {
      AdoptUnitTable();
    } catch (const std::exception& e) {
      Failure[size_t(g)] = name + ": the unit's threshold table could not be read: " + e.what();
      return;
    }
  }
  auto& ths = adc == 1 ? Calib.ThsLow : Calib.ThsHig;
  auto& thm = adc == 1 ? Calib.ThmMeL : Calib.ThmMeH;
  for (int n = 12 * g; n < 12 * g + 12; ++n)
    ths[size_t(n)] = uint8_t(std::min(RoundEven(double(ChnSum[size_t(n)]) / cnt), 255));
  thm[size_t(g)] = uint8_t(std::min(RoundEven(double(ThmTot[size_t(g)]) / cnt), 255));
  if (Calib.OnTable) Calib.OnTable();
  try {
    // The thermistor references are at Dsk+7..9 for the 1V range and at Dsk+10..12 for the 4V
    // range, the same six that AdoptUnitTable reads.
    DoWrite(adc == 1 ? "ThmRef" : "ThmHig", uint16_t(cReg384Dsk + (adc == 1 ? 7 : 10) + g),
            thm[size_t(g)]);
    std::vector<uint16_t> w(12);
    // Each register packs both ranges, low threshold in the low byte and high in the high byte, so
    // the range not being captured is written back as the table holds it.
    for (int i = 0; i < 12; ++i)
      w[size_t(i)] =
          uint16_t(Calib.ThsLow[size_t(12 * g + i)] | Calib.ThsHig[size_t(12 * g + i)] << 8);
    host_.Ops().ModWriteMulti(uint32_t(cReg384Ths + 12 * g), 12, w, true);
  } catch (const std::exception& e) {
    Failure[size_t(g)] = name + ": the capture writes failed: " + e.what();
    return;
  }
  // Both are set only after both writes have succeeded.
  Captured[size_t(g)] = true;
  Calib.Owner = host_.UnitId();
}

// Fills Calib's 36 threshold pairs and 6 thermistor references from the unit. A read error is
// passed on to CaptureGroup, which records it as the failure.
void TVek384Desk::AdoptUnitTable() {
  TModOps& ops = host_.Ops();
  std::vector<uint16_t> t(36), r(6);
  ops.ModReadMulti(cReg384Ths, 36, t, true);
  ops.ModReadMulti(cReg384Dsk + 7, 6, r, true);
  for (size_t n = 0; n < 36; ++n) {
    Calib.ThsLow[n] = uint8_t(t[n] & 0xFF);
    Calib.ThsHig[n] = uint8_t(t[n] >> 8);
  }
  for (size_t g = 0; g < 3; ++g) {
    Calib.ThmMeL[g] = uint8_t(r[g]);
    Calib.ThmMeH[g] = uint8_t(r[3 + g]);
  }
}

// ---- "Calibrate" ----------------------------------------------------------------------------

void TVek384Desk::Calibrate() {
  host_.Mesaj("Auto Calibration Started.");
  const int r = Calib.Selected();
  if (r < 0) throw EVekError("Calibration Voltage Range NOT selected.");
  const auto& R = Calib.Range[size_t(r)];
  const double v = Calib.TestVoltage(r);
  double k = 0;
  // Both the impedance and the test voltage must be positive before anything is written.
  if (!TryStrToFloat(TrimSpace(R.InpK->Text()), k) || k <= 0)
    throw EVekError("Calibration: \"Input K:\" of the " + R.Group->Caption() +
                    " range is empty; no reference current can be set.");
  if (v <= 0)
    throw EVekError("Calibration: the " + R.Group->Caption() + " range has no test voltage.");
  quietBoxes_ = true;
  InImpedance.SetText(R.InpK->Text());
  InLoss.SetText(R.LosV->Text());
  quietBoxes_ = false;
  // The voltage field writes the set point (once, also when it already showed this voltage).
  quietBoxes_ = true;
  InVoltage.SetText(IntToStr(RoundEven(v)));
  quietBoxes_ = false;
  RefSet();
  // Unticking first means ticking always runs ScanClick: a fresh reset, discovery and end count,
  // even if a scan was already on.
  if (StartScan.Checked()) StartScan.SetChecked(false);
  StartScan.SetChecked(true);
  Captured = {};
  Failure = {};
  // The console's progress runs from 0 to 130.
  Console.AppSetup(IntToStr(RoundEven(v)), 130);
  consoleShown_ = true;
  Console.ShowOrRaise();
  try {
    // consoleShown_ lets DoSimul drive the console only while this call runs; it is cleared on
    // both the normal and the exception path.
    host_.RunConsole(Console);
  } catch (...) {
    consoleShown_ = false;
    throw;
  }
  consoleShown_ = false;
  Console.form.SetVisible(false);
  // A run that stops leaves the groups it captured written in the unit: the text says which.
  const std::string written = WrittenGroups();
  // After a production's calibration the workshop closes unless the administrator watches;
  // the administrator gets it in front.
  if (host_.Producing() && !AdmMod) form.SetVisible(false);
  if (AdmMod) host_.WorkshopDesk();
  // Any result other than OK, including a close with no button, counts as a cancel; the message
  // names the groups already written.
  if (Console.Result != TVek384Console::mrOk) {
    const std::string e =
        "Auto Calibration Cancelled By User." + (written.empty() ? "" : " " + written);
    StatusBar.SetText(e);
    throw EVekError(e);
  }
  std::string fail;
  for (int g = 0; g < 3; ++g)
    if (!Captured[size_t(g)])
      fail +=
          (fail.empty() ? "" : " ") +
          (Failure[size_t(g)].empty() ? "Group " + std::string(cGroupName[g]) + " was not captured."
                                      : Failure[size_t(g)]);
  if (!fail.empty()) {
    const std::string e = "Calibration Failed: " + fail + " " +
                          (written.empty() ? "No group was written to the unit." : written);
    StatusBar.SetText(e);
    throw EVekError(e);
  }
  StatusBar.SetText("Calibration Complete.");
  host_.Mesaj("Calibration Complete.");
}

// With A and C captured the text is "Groups A, C were written to the unit and stay there."; with
// none captured it is empty.
std::string TVek384Desk::WrittenGroups() const {
  std::string list;
  int n = 0;
  for (int g = 0; g < 3; ++g)
    if (Captured[size_t(g)]) list += (n++ ? ", " : "") + std::string(cGroupName[g]);
  if (n == 0) return "";
  return (n == 1 ? "Group " : "Groups ") + list + (n == 1 ? " was" : " were") +
         " written to the unit and stay there.";
}

}  // namespace vek
