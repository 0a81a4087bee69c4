// "produce" without a window.
#include "cli/cliprod.h"

#include <filesystem>
#include <ostream>

#include "common/basics.h"
#include "common/errors.h"
#include "firmware/upload.h"
#include "production/prodhost.h"

namespace vek {

namespace {

// When no absolute path can be built, this falls back to the name as given, so the form always
// receives some text.
std::string Absolute(const std::string& f) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(f, ec);
  return ec ? f : p.string();
}

}  // namespace

void RunProduce(const tCliOptions& o, TModOps& ops, TDetector& det, const tCliLink& l,
                IReport& report, std::ostream& out, std::ostream& err) {
  det.Discovery();
  const std::string model = ModelOfBoot(det.BotReg);
  const tProdDesc* desc = ProdDescOf(model);
  if (!desc)
    throw EVekError("No production window serves the attached device (Boot ID: " + det.BootIdTxt +
                    ")");
  // Lot, variant and both-ranges options are refused for a production row without calib, before
  // anything is sent to the unit.
  if (!desc->calib && (!o.lot.empty() || o.variant || o.bothRanges))
    throw EVekError("--lot, --variant and --both-ranges apply to the Vek384 only; the attached "
                 "unit is a Vek" + std::string(desc->model));
  TPlainProdHost host(ops, det, *l.link, *l.clock, report);
  host.fastCalib = o.fast;
  // The host's questions are answered by --yes alone. Each question is echoed to err together with
  // the answer taken; nothing is read from the user.
  host.ask = [&](const std::string& q) {
    err << q << (o.yes ? " Yes (--yes)" : " Cancel (no --yes)") << '\n' << std::flush;
    return o.yes;
  };
  TProdModel prod(*desc, host);
  // The host gets its pointer back to the model before the form is shown and the sequence runs.
  host.window = &prod;
  prod.ShowOrRaise();
  prod.FormShow();
  prod.ModelFile.SetText(Absolute(o.modelFile));
  prod.FirmwareFile.SetText(Absolute(o.firmware));
  if (!o.userId.empty()) {
    prod.UserIDBox.SetChecked(true);
    prod.UserID.SetText(o.userId);
  }
  if (!o.lot.empty()) prod.LotNumber.SetText(o.lot);
  // A variant box is checked for each row whose volts equal --variant. When no row matches, no box
  // is checked.
  for (size_t i = 0; i < cVek384Variants.size(); ++i)
    if (cVek384Variants[i].volts == o.variant) prod.Variants[i]->SetChecked(true);
  prod.BothRange.SetChecked(o.bothRanges);
  prod.OnStage = [&](int stage, const std::string& name, const std::string& status) {
    err << "Stage " << stage << "/" << prod.ProgressMax << " " << name << ": " << status << '\n'
        << std::flush;
  };
  prod.ProduceClick();
  // A failure is reported with the form's status text. Only a completed run prints the result
  // block to out.
  if (!prod.Complete()) throw EVekError("Production did not complete: " + prod.Status.Text());
  out << prod.Status.Text() << '\n'
      << "Prod ID: " << prod.ProdID.Text() << '\n'
      << "Prod Date: " << prod.ProdDate.Text() << '\n'
      << "Next ID: " << prod.NextID.Text() << '\n'
      << "Log: " << prod.LogPath() << '\n';
}

}  // namespace vek
