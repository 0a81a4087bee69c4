/*
 * Loads a firmware HEX file as a fresh application into the shared image, then boot code checked
 * against it, and writes one combined file whose format the segment size picks. TMixer1Model ties
 * the form's three file fields and button to that mix. It reads the names from the settings INI
 * when shown and writes them back when it closes. The window closes after every mix attempt, and
 * any error goes on to the caller.
 */
#include "firmware/mixer1.h"

#include "common/errors.h"
#include "common/ini.h"
#include "common/paths.h"

namespace vek {

void MixHex(TFwImage& image, const std::string& boot, const std::string& firm,
            const std::string& dest, int32_t segSiz) {
  // Stops 1 to 31, which HexLoadText would accept; 0 arrives when no segment-size source is set.
  if (segSiz < 32) throw EVekError("Seg Size Undetermined");
  // The firmware must come first: bt = false resets the image, and the boot load is checked
  // against its AppBeg, processor line and fuses.
  image.HexLoader(firm, false, uint32_t(segSiz));
  image.HexLoader(boot, true, uint32_t(segSiz));
  // For example, 64 writes bank records (HexSaver18F), while 32 writes 16-bit addresses
  // (HexSaver16F).
  if (segSiz > 32)
    image.HexSaver18F(dest);
  else
    image.HexSaver16F(dest);
}

TMixer1Model::TMixer1Model(TFwImage& img, IReport& report, std::function<int32_t()> segSiz,
                           std::string exeDir)
    : TFormModel("Mixer1", "Create Bootable Application"),
      BootFile(Add("LabeledEdit1", TFieldKind::Edit, "Bootcode Hex File:")),
      FirmFile(Add("LabeledEdit2", TFieldKind::Edit, "Firmware Hex File:")),
      DestFile(Add("LabeledEdit3", TFieldKind::Edit, "Destination Hex File:")),
      MixBtn(Add("Button1", TFieldKind::Button, "Create Mixed Hex File")),
      image(img),
      report_(report),
      segSiz_(std::move(segSiz)),
      exeDir_(std::move(exeDir)) {
  form.SetVisible(false);
  MixBtn.OnClick = [this](TField&) { Button1Click(); };
}

void TMixer1Model::DoubleClick(TField& f) {
  if (!Dialog) return;
  std::string file = f.Text();
  // Only DestFile opens a save dialog; a cancelled dialog leaves the field as it was.
  if (Dialog(&f == &DestFile, f.Caption(), cHexFilter, file)) f.SetText(file);
}

void TMixer1Model::Button1Click() {
  report_.Error("");
  report_.Mesaj("Mixing...");
  try {
    MixHex(image, BootFile.Text(), FirmFile.Text(), DestFile.Text(), segSiz_ ? segSiz_() : 0);
  } catch (...) {
    // Closing before rethrowing saves the names and hides the window even when mixing failed.
    Close();
    throw;
  }
  Close();
}

void TMixer1Model::Close() {
  // FormClose runs only for a shown window.
  if (!Visible()) return;
  FormClose();
  form.SetVisible(false);
}

void TMixer1Model::ReadNames(const TIniFile& ini) {
  BootFile.SetText(ini.ReadString(cMixerSection, "LabeledEdit1", exeDir_));
  FirmFile.SetText(ini.ReadString(cMixerSection, "LabeledEdit2", exeDir_));
  DestFile.SetText(ini.ReadString(cMixerSection, "LabeledEdit3", exeDir_));
}

void TMixer1Model::WriteNames(TIniFile& ini) const {
  ini.WriteString(cMixerSection, "LabeledEdit1", BootFile.Text());
  ini.WriteString(cMixerSection, "LabeledEdit2", FirmFile.Text());
  ini.WriteString(cMixerSection, "LabeledEdit3", DestFile.Text());
}

void TMixer1Model::FormShow() {
  const std::string path = iniPath_.empty() ? paths::SettingsIni() : iniPath_;
  ReadNames(TIniFile(path));
}

void TMixer1Model::FormClose() {
  // The names are kept whatever happened; a settings file that cannot be written is reported
  // on the error line rather than hiding the mixer's own result.
  try {
    const std::string path = iniPath_.empty() ? paths::SettingsIni() : iniPath_;
    // Only the default location has its directory created.
    if (iniPath_.empty()) paths::MakeDirs(paths::ConfigDir());
    TIniFile ini(path);
    WriteNames(ini);
    ini.UpdateFile();
  } catch (const std::exception& e) {
    report_.Error(e.what());
  }
}

}  // namespace vek
