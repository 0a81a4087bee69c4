// The 384's calibration record and its four input ranges.
#include "calib/vek384cal.h"

#include <algorithm>
#include <cmath>

#include "common/basics.h"
#include "common/errors.h"
#include "forms/globals.h"
#include "models/record.h"
#include "models/vekcmd.h"

namespace vek {

namespace {

// Ranges 0 and 1 form the low pair, 2 and 3 the high pair; the record holds one pair at a time.
const char* const kRangeName[TVek384Calib::kRanges] = {"24v", "48v", "110v", "220v"};
constexpr TColor clRangeSel = Rgb(192, 220, 192);
// The 61-word record is read and written in parts of cCalPart words.
constexpr int32_t cCalWords = 61;
constexpr int32_t cCalPart = 32;

// The text of a field as a number; false for an empty or unreadable text.
bool Num(const TField& f, double& v) {
  return TryStrToFloat(TrimSpace(f.Text()), v);
}
// An empty or unreadable field counts as 0, so the derived values never raise.
double NumOr0(const TField& f) {
  double v = 0;
  return Num(f, v) ? v : 0;
}

// A field read for the record: refused (coloured, with the reason) unless it holds a number
// within mn..mx with at most dd decimals' worth of precision kept; returns it scaled by 10^dd.
int32_t Strict(TField& f, int dd, int32_t mn, int32_t mx) {
  double d = 0;
  const std::string t = TrimSpace(f.Text());
  std::string why;
  int32_t v = 0;
  if (!TryStrToFloat(t, d)) {
    why = t.empty() ? "is empty" : "'" + t + "' is not a valid number";
  } else {
    // Scaling happens before the range check, so mn and mx are in scaled units; rounding is to
    // nearest, ties to even: "1.5" with dd 0 gives 2 and "0.5" gives 0.
    const double scaled = std::nearbyint(d * std::pow(10.0, dd));
    if (scaled < mn || scaled > mx)
      why = "Range Check";
    else
      v = int32_t(scaled);
  }
  if (why.empty()) {
    f.SetColor(clWindow);
    return v;
  }
  // A refusal colours the field and raises before any value is used; the bounds in the message are
  // converted back with InttoDot at dd decimals.
  f.SetColor(clFail);
  throw ERefused(f.Caption() + " " + why + ", Valid Range: [" + InttoDot(mn, dd) + " ~ " +
                 InttoDot(mx, dd) + "].");
}

}  // namespace

// Under the default rounding mode nearbyint rounds ties to even: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundEven(double x) {
  return int32_t(std::nearbyint(x));
}

TVek384Calib::TVek384Calib(ICalibHost& host)
    : TFormModel("Vek384calib", "Calibration"),
      Blue(Add("LabeledEdit401", TFieldKind::Edit, "Blue %:")),
      Red(Add("LabeledEdit402", TFieldKind::Edit, "Red %:")),
      Green(Add("LabeledEdit403", TFieldKind::Edit, "Green %:")),
      FvrOfs(Add("LabeledEdit404", TFieldKind::Edit, "Fvr.Ofs mV:")),
      BuzzHz(Add("LabeledEdit405", TFieldKind::Edit, "Buzz Hz:")),
      PsuGood(Add("LabeledEdit406", TFieldKind::Edit, "Psu Good:")),
      PsuLow(Add("LabeledEdit407", TFieldKind::Edit, "Psu Low:")),
      ThmLow(Add("LabeledEdit408", TFieldKind::Edit, "Thm.Low A,B,C:")),
      ThmHigh(Add("LabeledEdit409", TFieldKind::Edit, "Thm.High A,B,C:")),
      ReadBtn(Add("Button401", TFieldKind::Button, "Read Calib")),
      WriteBtn(Add("Button402", TFieldKind::Button, "Write Calib")),
      BurnBtn(Add("Button403", TFieldKind::Button, "Burn Calib")),
      EraseBtn(Add("Button404", TFieldKind::Button, "Erase Cal")),
      host_(host) {
  static const char* const caps[] = {
      "Clear V:", "Set V:", "Clear %:", "Set %:", "Input K:", "Loss V:", "Opto K:", "Ref uA:"};
  // Suffix numbers of the eight fields: the first seven are 1..7, "Ref uA:" is 11, each appended
  // to the group number.
  static const int nums[] = {1, 2, 3, 4, 5, 6, 7, 11};
  for (int r = 0; r < kRanges; ++r) {
    const std::string g = std::to_string(5 + r);
    tRange& R = Range[size_t(r)];
    R.Group = &Add("GroupBox" + g, TFieldKind::Group, kRangeName[r]);
    R.Button = &Add("RadioButton" + g, TFieldKind::RadioButton, kRangeName[r]);
    TField* f[8];
    for (int i = 0; i < 8; ++i) {
      f[i] = &Add("LabeledEdit" + g + InttoZero(nums[i], 2), TFieldKind::Edit, caps[i]);
      // "Ref uA:" gets no handler: it is computed and disabled.
      if (i < 7) f[i]->OnChange = [this, r](TField& s) { Changed(r, s); };
    }
    R.ClrV = f[0], R.SetV = f[1], R.ClrMu = f[2], R.SetMu = f[3], R.InpK = f[4], R.LosV = f[5],
    R.OptK = f[6], R.RefUa = f[7];
    R.RefUa->SetEnabled(false);
    // Only a button becoming checked acts; Select then unchecks the other three and colours the
    // groups.
    R.Button->OnClick = [this, r](TField& s) {
      if (s.Checked()) Select(r);
    };
  }
  BuzzHz.SetEnabled(false);
  ReadBtn.OnClick = [this](TField& s) {
    if (!host_.IsBusy(&s)) ReadCalib();
  };
  WriteBtn.OnClick = [this](TField& s) {
    if (!host_.IsBusy(&s)) WriteCalib();
  };
  BurnBtn.OnClick = [this](TField& s) {
    if (!host_.IsBusy(&s)) BurnCalib();
  };
  // Erasing the stored calibration is the administrator's (the button is shown only then).
  EraseBtn.OnClick = [this](TField& s) {
    // The administrator check comes before the busy check, so the refusal is raised even while the
    // link is busy.
    if (!AdmMod) throw ERefused("\"Erase Cal\" needs administrator mode; nothing was erased.");
    if (!host_.IsBusy(&s)) EraseCal();
  };
}

int TVek384Calib::Selected() const {
  // The first checked button wins; -1 when none is checked.
  for (int r = 0; r < kRanges; ++r)
    if (Range[size_t(r)].Button->Checked()) return r;
  return -1;
}

void TVek384Calib::Select(int range) {
  for (int r = 0; r < kRanges; ++r) {
    tRange& R = Range[size_t(r)];
    const bool on = r == range;
    // The checked state is set only where it differs.
    if (R.Button->Checked() != on) R.Button->SetChecked(on);
    R.Group->SetColor(on ? clRangeSel : clBtnFace);
  }
}

void TVek384Calib::AppSetup(uint16_t mdlFut) {
  // bHigRng enables only ranges 2 and 3 (else only 0 and 1), and bHigThs picks the upper range of
  // the pair: both set selects 3 ("220v"), neither selects 0 ("24v").
  const bool ac = mdlFut & bHigRng, high = mdlFut & bHigThs;
  for (int r = 0; r < kRanges; ++r) Range[size_t(r)].Button->SetEnabled((r >= 2) == ac);
  Select((ac ? 2 : 0) + (high ? 1 : 0));
}

void TVek384Calib::WithoutHandlers(const std::function<void()>& fn) {
  // The earlier quiet_ is restored rather than cleared, so a nested call keeps the outer
  // suppression, and it is restored when fn throws as well.
  const bool was = quiet_;
  quiet_ = true;
  try {
    fn();
  } catch (...) {
    quiet_ = was;
    throw;
  }
  quiet_ = was;
}

double TVek384Calib::TestVoltage(int range) const {
  const tRange& R = Range[size_t(range)];
  // With "Set %:" empty or 0 the clear voltage is used.
  return NumOr0(*R.SetMu) > 0 ? NumOr0(*R.SetV) : NumOr0(*R.ClrV);
}

void TVek384Calib::RefCurrent(int range) {
  const tRange& R = Range[size_t(range)];
  const double k = NumOr0(*R.InpK);
  // An empty or zero input impedance gives no current (the unused pair has none).
  if (k <= 0) {
    R.RefUa->SetText("");
    return;
  }
  const double v = TestVoltage(range), loss = NumOr0(*R.LosV);
  // Example: set voltage 24, "Loss V:" 1.20, "Input K:" 10 gives (24 - 1.2) / 10 x 1000 = 2280; a
  // voltage below the loss gives 0.
  R.RefUa->SetText(IntToStr(RoundEven(std::max(v - loss, 0.0) / k * 1000)));
}

void TVek384Calib::Ratios(int range) {
  const tRange& R = Range[size_t(range)];
  const double clr = NumOr0(*R.ClrV), set = NumOr0(*R.SetV);
  // "Clear %:" is (set / clear)^2 x 100 and "Set %:" its inverse, each capped at 255: clear 20,
  // set 24 gives 144 and 69.44, shown as 69. A ratio is computed only when its divisor is above 0.
  if (clr > 0) R.ClrMu->SetText(IntToStr(std::min(RoundEven(set / clr * (set / clr) * 100), 255)));
  if (set > 0) R.SetMu->SetText(IntToStr(std::min(RoundEven(clr / set * (clr / set) * 100), 255)));
}

// "Input K:" and "Opto K:" of 24v go to 48v; "Input K:" of 110v to 220v; "Loss V:" and
// "Opto K:" of 24v to all three others.
void TVek384Calib::Copy(int range, TField& f) {
  const tRange& R = Range[size_t(range)];
  // The conditions exclude one another, so at most one list of targets is chosen; a field of range
  // 1 or 3 copies nowhere.
  std::vector<std::pair<int, TField * tRange::*>> to;
  if (range == 0 && &f == R.InpK) to = {{1, &tRange::InpK}};
  if (range == 0 && &f == R.OptK) to = {{1, &tRange::OptK}, {2, &tRange::OptK}, {3, &tRange::OptK}};
  if (range == 0 && &f == R.LosV) to = {{1, &tRange::LosV}, {2, &tRange::LosV}, {3, &tRange::LosV}};
  if (range == 2 && &f == R.InpK) to = {{3, &tRange::InpK}};
  for (const auto& [r, m] : to) (Range[size_t(r)].*m)->SetText(f.Text());
}

void TVek384Calib::Changed(int range, TField& f) {
  // Changes made while quiet_ is set are ignored, so text written by Ratios, Copy, RefCurrent,
  // ShowRecord or LoadCalib sets off no further derivation.
  if (quiet_) return;
  WithoutHandlers([&] {
    const tRange& R = Range[size_t(range)];
    if (&f == R.ClrV || &f == R.SetV) Ratios(range);
    Copy(range, f);
    // Every range is recomputed because Copy may have changed "Input K:" or "Loss V:" of other
    // ranges.
    for (int r = 0; r < kRanges; ++r) RefCurrent(r);
  });
}

void TVek384Calib::ShowThermistors() {
  const auto join = [](const std::array<uint8_t, 3>& a) {
    return IntToStr(a[0]) + ", " + IntToStr(a[1]) + ", " + IntToStr(a[2]);
  };
  ThmLow.SetText(join(ThmMeL));
  ThmHigh.SetText(join(ThmMeH));
}

void TVek384Calib::ShowRecord(const tVek384cal& c) {
  ThsLow = c.ThsLow;
  ThsHig = c.ThsHig;
  // OnTable runs before the fields below are refreshed.
  if (OnTable) OnTable();
  WithoutHandlers([&] {
    Blue.SetText(IntToStr(c.BluPwm));
    Red.SetText(IntToStr(c.RedPwm));
    Green.SetText(IntToStr(c.GrnPwm));
    // The offset is stored as its low 8 bits: a byte above 127 is a negative offset.
    FvrOfs.SetText(IntToStr(int8_t(c.FvrCal)));
    // The stored byte 0..249 maps to 0..800 in hundredths: 124 gives 124 / 249 x 800 = 398.4,
    // rounded to 398.
    PsuGood.SetText(InttoDot(RoundEven(c.PsuVol / 249.0 * 800), 2));
    PsuLow.SetText(InttoDot(RoundEven(c.BacVol / 249.0 * 800), 2));
    // The record's pair is shown in the 110v/220v groups when its high set voltage is above 74 or
    // its low input impedance above 124, else in the 24v/48v groups.
    const bool ac = c.SetVoH > 74 || c.ImpReL > 124;
    const int lo = ac ? 2 : 0;
    const auto fill = [](tRange& R, uint8_t clr, uint8_t set, uint8_t clrMu, uint8_t setMu,
                         uint8_t imp, uint8_t los, uint8_t ocp, uint16_t ref) {
      R.ClrV->SetText(IntToStr(clr));
      R.SetV->SetText(IntToStr(set));
      R.ClrMu->SetText(IntToStr(clrMu));
      R.SetMu->SetText(IntToStr(setMu));
      R.InpK->SetText(IntToStr(imp));
      R.LosV->SetText(InttoDot(los, 2));
      R.OptK->SetText(IntToStr(ocp));
      R.RefUa->SetText(IntToStr(ref));
    };
    // The L fields go to the lower range of the pair, the H fields to the upper.
    fill(Range[size_t(lo)], c.ClrVoL, c.SetVoL, c.ClrMuL, c.SetMuL, c.ImpReL, c.LosVoL, c.OcpReL,
         c.RefCuL);
    fill(Range[size_t(lo + 1)], c.ClrVoH, c.SetVoH, c.ClrMuH, c.SetMuH, c.ImpReH, c.LosVoH,
         c.OcpReH, c.RefCuH);
    ThmMeL = c.ThmLow;
    ThmMeH = c.ThmHig;
    ShowThermistors();
    // "Ref uA:" is recomputed from the shown fields, replacing the stored value just filled in.
    RefCurrent(lo);
    RefCurrent(lo + 1);
  });
}

void TVek384Calib::ReadCalib() {
  std::vector<uint16_t> w(cCalWords);
  host_.Ops().ModReadMultiPart(cReg384Cal, cCalWords, w, cCalPart, true);
  ShowRecord(FromRegs<tVek384cal>(w));
  // Owner changes only after the read and the display succeeded.
  Owner = host_.UnitId();
  host_.Mesaj("Read Calibration Complete");
}

tVek384cal TVek384Calib::BuildRecord() {
  tVek384cal c{};
  c.ThsLow = ThsLow;
  c.ThsHig = ThsHig;
  const int sel = Selected();
  // The selection decides only which pair is written; both ranges of that pair are checked and
  // written.
  if (sel < 0) throw EVekError("High/Low Range not Selected");
  const int lo = sel < 2 ? 0 : 2;
  struct tOut {
    uint8_t &clr, &set, &clrMu, &setMu, &imp, &ocp, &los;
    uint16_t& ref;
  };
  tOut outs[2] = {{c.ClrVoL, c.SetVoL, c.ClrMuL, c.SetMuL, c.ImpReL, c.OcpReL, c.LosVoL, c.RefCuL},
                  {c.ClrVoH, c.SetVoH, c.ClrMuH, c.SetMuH, c.ImpReH, c.OcpReH, c.LosVoH, c.RefCuH}};
  for (int i = 0; i < 2; ++i) {
    const int r = lo + i;
    // With "Input K:" empty or 0, "Ref uA:" becomes empty and its check below refuses it.
    WithoutHandlers([&] { RefCurrent(r); });
    tRange& R = Range[size_t(r)];
    tOut& o = outs[i];
    o.clr = uint8_t(Strict(*R.ClrV, 0, 0, 255));
    o.set = uint8_t(Strict(*R.SetV, 0, 0, 255));
    o.clrMu = uint8_t(Strict(*R.ClrMu, 0, 0, 255));
    o.setMu = uint8_t(Strict(*R.SetMu, 0, 0, 255));
    o.imp = uint8_t(Strict(*R.InpK, 0, 1, 255));
    o.ocp = uint8_t(Strict(*R.OptK, 0, 0, 255));
    // "Loss V:" is kept in hundredths: "1.20" is stored as 120, so at most 2.55.
    o.los = uint8_t(Strict(*R.LosV, 2, 0, 255));
    o.ref = uint16_t(Strict(*R.RefUa, 0, 0, 1300));
  }
  c.ThmLow = ThmMeL;
  c.ThmHig = ThmMeH;
  ShowThermistors();
  c.BluPwm = uint8_t(Strict(Blue, 0, 0, 255));
  c.RedPwm = uint8_t(Strict(Red, 0, 0, 255));
  c.GrnPwm = uint8_t(Strict(Green, 0, 0, 255));
  // The offset is kept as its two's-complement low byte: -3 is stored as 253, which ShowRecord
  // shows again as -3.
  c.FvrCal = uint8_t(Strict(FvrOfs, 0, -125, 125) & 0xFF);
  // The inverse of ShowRecord's scaling: "3.98" is 398 hundredths, 398 / 800 x 249 = 123.9, stored
  // as 124.
  c.PsuVol = uint8_t(RoundEven(Strict(PsuGood, 2, 0, 800) / 800.0 * 249));
  c.BacVol = uint8_t(RoundEven(Strict(PsuLow, 2, 0, 800) / 800.0 * 249));
  return c;
}

void TVek384Calib::WriteCalib() {
  const tVek384cal c = BuildRecord();
  // The threshold table is a unit's own: never another unit's, never an empty one.
  const std::string unit = host_.UnitId();
  // The owner checks follow BuildRecord, so field errors are reported first; nothing is sent until
  // both checks pass.
  if (Owner.empty())
    throw EVekError(
        "No threshold table of this unit: read its calibration or calibrate it "
        "first; nothing was written.");
  if (Owner != unit)
    throw EVekError("The threshold table belongs to unit " + Owner + ", not to the attached unit " +
                    unit + "; nothing was written.");
  const std::vector<uint16_t> w = ToRegs(c);
  TModOps& ops = host_.Ops();
  // 0 then xCmdEnb on the command register comes before the record, the same unlock sequence that
  // CalCommand uses.
  ops.ModWrite(cRegCmd, 0, true);
  ops.ModWrite(cRegCmd, xCmdEnb, true);
  ops.ModWriteMultiPart(cReg384Cal, cCalWords, w, cCalPart, true);
  host_.NvmChanged();
  host_.Mesaj("Write Calibration Complete");
}

namespace {
// A stored-data command of the calibration: unlock, the code, wait for the application; the
// monitor's scan is stopped for it and switched on again on every way out.
void CalCommand(ICalibHost& host, uint16_t code, const std::string& pending,
                const std::string& done) {
  host.Mesaj(pending);
  // The scan is restarted only when it was running before.
  const bool scanning = host.StopScan();
  try {
    TModOps& ops = host.Ops();
    ops.ModWrite(cRegCmd, 0, true);
    ops.ModWrite(cRegCmd, xCmdEnb, true);
    ops.ModWrite(cRegCmd, code, true);
    // NvmChanged and the final message happen only when the command and FindAPP did not raise.
    host.FindAPP();
    host.NvmChanged();
  } catch (...) {
    if (scanning) host.StartScan();
    throw;
  }
  if (scanning) host.StartScan();
  host.Mesaj(done);
}
}  // namespace

void TVek384Calib::BurnCalib() {
  CalCommand(host_, xCmdBurnCal, "Burn Calibration Pending...", "Burn Calibration Complete.");
}

void TVek384Calib::EraseCal() {
  CalCommand(host_, xCmdEraseCal, "Erase Calibration Pending...", "Erase Calibration Complete");
}

void TVek384Calib::SaveCalib(TIniFile& ini, const std::string& sec) {
  WithoutHandlers([&] {
    // "Ref uA:" is brought up to date so the saved value matches the other fields.
    for (int r = 0; r < kRanges; ++r) RefCurrent(r);
  });
  const auto list = [](const uint8_t* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + IntToStr(p[i]);
    return s;
  };
  // The tables are saved as comma-separated decimal bytes, 36 per threshold list and 3 per
  // thermistor list.
  ini.WriteString(sec, "ThsLow", list(ThsLow.data(), 36));
  ini.WriteString(sec, "ThsHig", list(ThsHig.data(), 36));
  ini.WriteString(sec, "TrmLow", list(ThmMeL.data(), 3));
  ini.WriteString(sec, "TrmHig", list(ThmMeH.data(), 3));
  for (TField* f : {&Blue, &Red, &Green, &FvrOfs, &BuzzHz, &PsuGood, &PsuLow})
    ini.WriteString(sec, f->Name(), f->Text());
  for (const tRange& R : Range)
    for (TField* f : {R.ClrV, R.SetV, R.ClrMu, R.SetMu, R.InpK, R.LosV, R.OptK, R.RefUa})
      ini.WriteString(sec, f->Name(), f->Text());
}

void TVek384Calib::LoadCalib(const TIniFile& ini, const std::string& sec) {
  WithoutHandlers([&] {
    for (TField* f : {&Blue, &Red, &Green, &FvrOfs, &BuzzHz, &PsuGood, &PsuLow})
      f->SetText(ini.ReadString(sec, f->Name(), ""));
    for (const tRange& R : Range)
      for (TField* f : {R.ClrV, R.SetV, R.ClrMu, R.SetMu, R.InpK, R.LosV, R.OptK})
        f->SetText(ini.ReadString(sec, f->Name(), ""));
    // "Ref uA:" and the tables are not read back; the reference currents are recomputed from the
    // loaded fields instead.
    for (int r = 0; r < kRanges; ++r) RefCurrent(r);
  });
}

}  // namespace vek
