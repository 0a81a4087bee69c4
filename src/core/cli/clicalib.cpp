#include "cli/clicalib.h"

#include <filesystem>
#include <ostream>

#include "common/errors.h"
#include "common/ini.h"
#include "models/vek384type.h"

namespace vek {

namespace {
constexpr const char* cCalSection = "Vek384cfg1";  // the 384 editor's model-file section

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
  const auto row = [](const std::array<uint8_t, 36>& t) {
    std::string s;
    for (size_t i = 0; i < t.size(); ++i) s += (i ? "," : "") + std::to_string(t[i]);
    return s;
  };
  out << "Lo.Ths: " << row(cal.ThsLow) << '\n' << "Hi.Ths: " << row(cal.ThsHig) << '\n';
}
}  // namespace

void Require384(const TDetector& det) {
  if (det.BotMod == cVek384Fid) return;
  const std::string other = det.VekModel().empty() ? det.BootIdTxt : det.VekModel();
  throw EVekError("Attached device is a " + (other.empty() ? "unknown device" : other) +
                  ", not a Vek384");
}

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

}  // namespace vek
