/*
 * The calibration subcommands of vekcli. RunCalib reads, writes, burns or erases the Vek384's
 * calibration through one model-file section. RunCalibrate drives the 384's automatic calibration
 * through a windowless desk host. RunInspect sets and reads the Vek382 inspection desk. RunCalib
 * and RunCalibrate run discovery and the model check before anything is read or written.
 * RunInspect first validates its arguments and only then runs discovery and its model check.
 */
#include "cli/clicalib.h"

#include <filesystem>
#include <ostream>

#include "calib/vek382desk.h"
#include "calib/vek384desk.h"
#include "common/basics.h"
#include "common/errors.h"
#include "common/ini.h"
#include "device/modeltable.h"
#include "models/vek384type.h"

namespace vek {

namespace {
// Read saves the calibration under this section, and write refuses a file that lacks it.
constexpr const char* cCalSection = "Vek384cfg1";  // the 384 editor's model-file section

// Prints each range group's eight fields on one line, then eight single fields one per line, then
// both 36-entry thermistor tables.
void PrintRanges(TVek384Calib& cal, std::ostream& out) {
  for (const auto& R : cal.Range) {
    out << R.Group->Caption() << ':';
    for (TField* f : {R.ClrV, R.SetV, R.ClrMu, R.SetMu, R.InpK, R.LosV, R.OptK, R.RefUa})
      out << ' ' << f->Caption() << ' ' << f->Text();
    out << '\n';
  }
  for (TField* f : {&cal.Blue, &cal.Red, &cal.Green, &cal.FvrOfs, &cal.PsuGood, &cal.PsuLow,
                    &cal.ThmLow, &cal.ThmHigh})
    out << f->Caption() << ' ' << f->Text() << '\n';
  // Joins the bytes with commas placed only before entries after the first, so {3,7} gives "3,7".
  const auto row = [](const std::array<uint8_t, 36>& t) {
    std::string s;
    for (size_t i = 0; i < t.size(); ++i) s += (i ? "," : "") + std::to_string(t[i]);
    return s;
  };
  out << "Lo.Ths: " << row(cal.ThsLow) << '\n' << "Hi.Ths: " << row(cal.ThsHig) << '\n';
}
}  // namespace

// Names the detected model in the error, falling back to the boot id text and then to "unknown
// device" when both are empty.
void Require384(const TDetector& det) {
  if (det.BotMod == cVek384Fid) return;
  const std::string other = det.VekModel().empty() ? det.BootIdTxt : det.VekModel();
  throw EVekError("Attached device is a " + (other.empty() ? "unknown device" : other) +
                  ", not a Vek384");
}

// Expects the subcommand in args[0], and for write the file in args[1].
void RunCalib(const tCliOptions& o, TModOps& ops, TDetector& det, std::ostream& out) {
  TCliCalibHost host(ops, det);
  TVek384Calib cal(host);
  det.Discovery();
  Require384(det);
  const std::string& sub = o.args[0];
  if (sub == "read") {
    cal.ReadCalib();
    TIniFile ini(o.out);
    cal.SaveCalib(ini, cCalSection);
    ini.UpdateFile();
    PrintRanges(cal, out);
    out << host.status << '\n' << "Saved " << o.out << " [" << cCalSection << "]\n";
  } else if (sub == "write") {
    const std::string& file = o.args[1];
    // The error_code overload keeps an unreadable path from throwing, so any path that is not a
    // regular file is reported as not found before the device is touched.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
      throw EVekError("Model File not Found, " + file + "; nothing was written to the device.");
    const TIniFile ini(file);
    if (!ini.SectionExists(cCalSection))
      throw EVekError("Model file " + file + " holds no section [" + cCalSection +
                      "]; nothing was written to the device.");
    // The unit's own thresholds and thermistor references stay; the ranges come from the file,
    // the range pair from the unit's feature word.
    cal.ReadCalib();
    cal.AppSetup(ops.ModRead(8, true));
    cal.LoadCalib(ini, cCalSection);
    cal.WriteCalib();
    out << host.status << '\n';
  } else if (sub == "burn") {
    cal.BurnCalib();
    out << host.status << '\n';
  } else if (sub == "erase") {
    cal.EraseCal();
    out << host.status << '\n';
  }
}

namespace {

// The workshop without windows: one round of the four reads makes a launcher tick, the console
// is pressed at once (the bench is ready) and polled until it is done or the limit is reached.
class TCliDeskHost : public IDeskHost {
 public:
  TCliDeskHost(TModOps& ops, TDetector& det, std::ostream& err) : ops_(ops), det_(det), err_(err) {}
  // RunConsole dereferences this, so the caller must set it before calibrating.
  TVek384Desk* desk = nullptr;
  std::string status;
  // Set only when the poll limit cancels the console; RunCalibrate uses it to tell a timeout from
  // other failures.
  bool timedOut = false;
  int polls = 0;

  bool IsBusy(TField*) override { return false; }
  TModOps& Ops() override { return ops_; }
  void Mesaj(const std::string& text) override { status = text; }
  void FindAPP() override { det_.FindAPP(); }
  std::string UnitId() override { return det_.UniqeIdTxt; }
  // Integer division gives polls 0–3 tick 0 and polls 4–7 tick 1.
  uint16_t Tick() override { return uint16_t(polls / 4); }
  void Discovery() override { det_.Discovery(); }
  void RunConsole(TVek384Console& c) override {
    c.StartBtn.Click();
    std::string last;
    // The loop ends when the console hides itself; at cCalibrateMaxPolls it presses Cancel
    // instead.
    while (c.Visible()) {
      if (polls >= cCalibrateMaxPolls) {
        timedOut = true;
        c.CancelBtn.Click();
        break;
      }
      ++polls;
      desk->DoSimul();
      const auto& m = desk->MeaCnt;
      err_ << "poll " << polls << ": " << c.Status.Caption() << " Ref.Cur. " << desk->RefCur.Text()
           << (desk->CurStable.Checked() ? " stable" : "") << ", counts " << m[0] << "/" << m[1]
           << "/" << m[2] << '\n';
      // Confirms each step as soon as it is offered, standing in for the operator.
      if (c.OkBtn.Enabled()) c.OkBtn.Click();
    }
    err_ << std::flush;
  }

 private:
  TModOps& ops_;
  TDetector& det_;
  std::ostream& err_;
};

}  // namespace

void RunCalibrate(const tCliOptions& o, TModOps& ops, TDetector& det, std::ostream& out,
                  std::ostream& err) {
  TCliDeskHost host(ops, det, err);
  TVek384Desk desk(host);
  host.desk = &desk;
  det.Discovery();
  Require384(det);
  TVek384Calib& cal = desk.Calib;
  cal.ReadCalib();
  const uint16_t fut = ops.ModRead(8, true);
  cal.AppSetup(fut);
  // Maps 24 to 0, 48 to 1 and 110 to 2; every other value, such as 220, maps to 3.
  const int want = o.range == 24 ? 0 : o.range == 48 ? 1 : o.range == 110 ? 2 : 3;
  if (cal.Selected() != want)
    throw EVekError("The unit's feature word $" + IntToHex(fut, 4) + " selects the " +
                    cal.Range[size_t(cal.Selected())].Group->Caption() + " range; --range " +
                    IntToStr(o.range) + " does not fit it. Nothing was calibrated.");
  if (o.fast) desk.Console.FastMode.SetChecked(true);
  try {
    desk.Calibrate();
  } catch (const EVekError& e) {
    // Failures other than the poll limit pass on unchanged.
    if (!host.timedOut) throw;
    std::string why = "the groups did not finish";
    // Names the first cause found: the reference current first, then thermistors A, B and C in
    // order, else the generic reason.
    if (!desk.CurStable.Checked()) {
      why = "the reference current did not settle (" + desk.ReadCur.Text() + ")";
    } else {
      for (int g = 0; g < 3; ++g)
        if (!desk.ThmStable[size_t(g)]->Checked()) {
          why = std::string("the thermistor of group ") + "ABC"[g] + " did not settle";
          break;
        }
    }
    throw EVekError("Calibration did not finish within " + IntToStr(cCalibrateMaxPolls) +
                    " polls: " + why + ". Nothing of the unfinished groups was captured.");
  }
  // The first line reports the calibration result; the line after WriteCalib reports the write.
  out << host.status << '\n';
  cal.WriteCalib();
  out << host.status << '\n';
}

void RunInspect(const tCliOptions& o, TModOps& ops, TDetector& det, std::ostream& out) {
  TVek382Desk desk(ops);
  const std::pair<const char*, TField*> names[] = {
      {"fvr", &desk.Fvr}, {"volt", &desk.Voltage}, {"res", &desk.Resistor}, {"div", &desk.Divisor}};
  // Every argument is checked before the link is touched.
  std::vector<std::pair<TField*, std::string>> sets;
  for (const std::string& a : o.args) {
    const size_t eq = a.find('=');
    TField* f = nullptr;
    // A name matches only when it is the whole text before '=', so "volts=1", "v=1" and an
    // argument without '=' are all refused.
    for (const auto& [n, field] : names)
      if (eq != std::string::npos && a.compare(0, eq, n) == 0 && eq == std::string(n).size())
        f = field;
    if (!f) throw EUsage("inspect: expected fvr=, volt=, res= or div=, not '" + a + "'");
    sets.emplace_back(f, a.substr(eq + 1));
  }
  // The fields are set before discovery, so a bad value fails before any traffic.
  for (const auto& [f, v] : sets) f->SetText(v);  // a refused value raises the field's text
  det.Discovery();
  if (det.BotMod != cVek382Fid) {
    const std::string other = det.VekModel().empty() ? det.BootIdTxt : det.VekModel();
    throw EVekError("Attached device is a " + (other.empty() ? "unknown device" : other) +
                    ", not a Vek382");
  }
  // One simulation round fills the input and value lists printed below.
  desk.DoSimul();
  for (size_t i = 0; i < desk.InputNames.size(); ++i)
    out << desk.InputNames[i] << ": " << desk.InputValues[i] << '\n';
  for (size_t i = 0; i < desk.ValueNames.size(); ++i)
    out << desk.ValueNames[i] << ": " << desk.Values[i] << '\n';
  out << desk.Copy.Caption() << ' ' << desk.Copy.Text() << '\n';
}

}  // namespace vek
