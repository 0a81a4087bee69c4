/*
 * Configuration editors are built on TFormModel and tied to a host, with a plain host for use
 * without a window. TCfgEditor checks that the attached device is its model and sends commands
 * through register cRegCmd, always writing 0, then xCmdEnb, then the command. It saves and loads
 * model files as INI sections, names backups by the unit's serial number, and detects unsaved
 * edits by comparing snapshots of the field states. TWriteSteps runs the steps of a write so that
 * a failure reports what the device already received. TPlainEditorHost answers dialogs through its
 * chooser callback and runs Discovery when a command needs a closed link opened.
 */
#include "editors/editor.h"

#include <algorithm>
#include <filesystem>

#include "common/basics.h"
#include "common/errors.h"
#include "common/paths.h"
#include "forms/routines.h"
#include "models/vekcmd.h"
#include "models/vekpanel.h"

namespace vek {

namespace {

// A serial number as backups name it: decimal digits only (at most `digits` of them), a
// unit number of at most five digits.
bool PlainSerial(const std::string& s, int digits) {
  // For example, "00123" passes with five digits. "123456" with six digits passes the length and
  // digit checks but fails at 99999, and with four digits the length limit is still five because
  // of the max. StrToInt is reached only after the digit check.
  return !s.empty() && s.size() <= size_t(std::max(digits, 5)) &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         StrToInt(s) <= 99999;
}

// {"A","B","C"} gives "A, B and C"; a single item stays as it is, and an empty list gives "".
std::string JoinList(const std::vector<std::string>& items) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) s += (i + 1 == items.size()) ? " and " : ", ";
    s += items[i];
  }
  return s;
}

}  // namespace

// Only the text before the first comma, trimmed, must parse as an integer, so "12, seconds" checks
// "12". The range is checked on the value LbEdttoInt returned. Both checks throw before any write,
// so every field of a step can be validated first.
int32_t FieldValue(ILabelledField& f, int32_t mn, int32_t mx) {
  const int32_t v = LbEdttoInt(f, mn, mx);
  int32_t check = 0;
  std::string t = f.Text();
  const size_t comma = t.find(',');
  if (comma != std::string::npos) t.erase(comma);
  t = TrimSpace(t);
  if (!TryStrToInt(t, check))
    throw EVekError("Write Config: " + f.Caption() + " '" + t +
                    "' is not a valid integer value; nothing was written to the device.");
  if (v < mn || v > mx)
    throw EVekError("Write Config: " + f.Caption() + " " + IntToStr(v) + " is out of range [" +
                    IntToStr(mn) + "~" + IntToStr(mx) + "]; nothing was written to the device.");
  return v;
}

// For example, step "X", reason "No Response" and done {"a","b"} end with "...working memory (not
// stored, not rolled back): a and b."
std::string WriteFailText(const std::string& step, const std::string& why,
                          const std::vector<std::string>& done) {
  std::string s = "Write Config failed at " + step + ": " + why + ".";
  if (done.empty())
    s += " Nothing of the configuration was written to the device.";
  else
    s += " Already written and kept in the device's working memory (not stored, not rolled "
         "back): " +
         JoinList(done) + ".";
  return s;
}

// A std::exception from the action is rethrown with the list of what was written. The step is
// added to done only after it succeeds, so the failing step is never listed, and an empty written
// leaves the list unchanged.
void TWriteSteps::Step(const std::string& what, const std::string& written,
                       const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    throw EVekError(WriteFailText(what, e.what(), done));
  }
  if (!written.empty()) done.push_back(written);
}

// Passes an empty written text, so the unlock never appears in done.
void TWriteSteps::Unlock() {
  Step("the unlock of the command register 15", "", [this] {
    ops_.ModWrite(cRegCmd, 0, true);
    ops_.ModWrite(cRegCmd, xCmdEnb, true);
  });
}

// The three buttons are added to every editor of this class, whatever its descriptor.
TCfgEditor::TCfgEditor(const tEditorDesc& desc, IEditorHost& host)
    : TFormModel(desc.instance, desc.title), host_(host), ed_(desc) {
  // What the editor shows, as a commissioning report, and against a model file or a backup.
  Add("ButtonReport", TFieldKind::Button, "Report\xE2\x80\xA6").SetHint("Save what the editor shows as a commissioning report (PDF or HTML)");
  Add("ButtonPrint", TFieldKind::Button, "Print\xE2\x80\xA6").SetHint(
      "Print what the editor shows as a commissioning report through the print dialog");
  Add("ButtonCompare", TFieldKind::Button, "Compare\xE2\x80\xA6").SetHint("Compare what the editor shows with a model file or a backup: the differing fields "
               "are marked and the differences listed");
}

// For example, uniqeDigits 5 gives "00000"; loading a model or cancelling the load dialog puts
// this into the unit number field.
std::string TCfgEditor::ZeroId() const {
  return std::string(size_t(ed_.uniqeDigits), '0');
}

void TCfgEditor::RequireAttached() {
  const TDetector& d = host_.Detector();
  // A descriptor with a whole boot register must match it exactly; otherwise only the model byte
  // is compared.
  const bool ours = ed_.botReg != 0 ? d.BotReg == ed_.botReg : d.BotMod == ed_.botMod;
  if (ours) return;
  std::string other = d.VekModel();
  // The rack modules and the RTU are named by the "Model= " part of their boot identity text.
  const size_t named = d.BootIdTxt.find("Model= ");
  // "Model= " is 7 characters, so "Model= Dorn9000, ..." yields "Dorn9000".
  if (other.empty() && named != std::string::npos) {
    other = d.BootIdTxt.substr(named + 7);
    other = other.substr(0, other.find(','));
  }
  if (other.empty()) other = d.BootIdTxt.empty() ? "unknown device" : d.BootIdTxt;
  throw EVekError("Attached device is a " + other + ", not a " + ed_.model);
}

// ---- commands -------------------------------------------------------------------------------

void TCfgEditor::StoreEeprom(TField& sender) {
  // IsBusy may open the link through Discovery; when it still reports busy, nothing is sent.
  if (host_.IsBusy(&sender, true)) return;
  if (ed_.monitor) host_.StopScan(ed_.monitor);
  TModOps& ops = Ops();
  // The command register takes 0, then the enable, then the store command, the same order
  // TWriteSteps::Unlock uses.
  ops.ModWrite(cRegCmd, 0, true);
  ops.ModWrite(cRegCmd, xCmdEnb, true);
  ops.ModWrite(cRegCmd, xCmdEep, true);
  // After a store the editor's EEPROM state display is marked unknown, and only when the editor
  // has that field.
  EepromStateUnknown();
  host_.Mesaj("Write Eeprom Complete");
}

void TCfgEditor::EepromStateUnknown() {
  if (TField* f = Find("LabeledEdit3")) EepStateUnknown(*f);
}

void TCfgEditor::RestartDevice(TField& sender) {
  if (host_.IsBusy(&sender, true)) return;
  if (ed_.monitor) host_.StopScan(ed_.monitor);
  TModOps& ops = Ops();
  ops.ModWrite(cRegCmd, 0, true);
  ops.ModWrite(cRegCmd, xCmdEnb, true);
  ops.ModWrite(cRegCmd, xCmdRes, true);
  host_.Mesaj("Reset Complete");
}

// ---- model files ----------------------------------------------------------------------------

void TCfgEditor::SaveConfig(const std::string& file) {
  // Two sections get the same content: one named with a 14-digit timestamp suffix and one plain.
  // Each save therefore leaves a dated copy in the file, and loading reads the plain one.
  const std::string stamp = FormatDateTime("yyyymmddhhnnss", host_.Now());
  SaveConfig2(file, "." + stamp);
  SaveConfig2(file, "");
  MarkClean();
}

void TCfgEditor::SaveConfig2(const std::string& file, const std::string& suffix) {
  TIniFile ini(file);
  const std::string sec = std::string(ed_.instance) + suffix;
  // The section is rewritten whole: keys an earlier save wrote for firmware with more
  // features (remote keys, inversion) must not come back when the file is loaded.
  for (const std::string& k : ini.Keys(sec)) ini.DeleteKey(sec, k);
  TDetector& d = Det();
  // LabeledEdit1 and LabeledEdit2 store the unit number and manufacturing date as the window shows
  // them.
  ini.WriteString(sec, "SaveDateTime", FormatDateTime("dd/mm/yyyy hh:nn:ss", host_.Now()));
  ini.WriteString(sec, "ModelID", d.AppIdTxt);
  ini.WriteString(sec, "BootID", d.BootIdTxt);
  ini.WriteString(sec, "Program", host_.ProgramTitle());
  ini.WriteString(sec, "LabeledEdit1", uniqeId_->Text());
  ini.WriteString(sec, "LabeledEdit2", mfgDate_->Text());
  WriteKeys(ini, sec);
  // Nothing reaches the disk before UpdateFile.
  ini.UpdateFile();
}

void TCfgEditor::LoadConfig(const std::string& file) {
  // Cleanup runs before the existence check, so it happens even when the file is missing.
  Cleanup();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    throw EFileError("Model File not Found, " + file);
  const TIniFile ini(file);
  const std::string sec = ed_.instance;
  try {
    ReadKeys(ini, sec);
  } catch (...) {
    // Loaded runs on both paths, so the window is refreshed even after a partial read.
    Loaded();
    throw;
  }
  Loaded();
}

std::string TCfgEditor::BackupFile(const std::string& serial) const {
  // The rejected text is cut to 40 characters in the message. A valid "42" gives "<data
  // folder>/SN00042.eep".
  if (!PlainSerial(serial, ed_.uniqeDigits))
    throw EVekError("Backup: the Uniqe ID '" + serial.substr(0, 40) +
                    "' is not a serial number of at most five digits; no backup was written.");
  const std::string dir = paths::ForceDataFolder(ed_.config);
  return dir + "/SN" + InttoZero(StrToInt(serial), 5) + ".eep";
}

void TCfgEditor::FixUniqeId() {
  // A text that is no number 0..99999 (0..999999 where it has six digits) is marked and
  // reported by the reader and saved as 0.
  const int32_t mx = ed_.uniqeDigits >= 6 ? 999999 : 99999;
  int32_t v = LbEdttoInt(*uniqeId_, 0, mx);
  int32_t check = 0;
  if (!TryStrToInt(TrimSpace(uniqeId_->Text()), check) || v < 0 || v > mx) v = 0;
  uniqeId_->SetText(InttoZero(v, ed_.uniqeDigits));
}

void TCfgEditor::SaveModelTo(const std::string& file) {
  if (!ed_.saveKeepsId) FixUniqeId();
  SaveConfig(file);
}

void TCfgEditor::LoadChecked(const std::string& file, const std::string& action) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    throw EFileError("Model File not Found, " + file);
  // The section check runs before the snapshot, so a file for another editor changes nothing.
  if (!TIniFile(file).SectionExists(ed_.instance))
    throw EVekError(action + ": " + file + " holds no section [" + ed_.instance +
                    "] for this editor; nothing was loaded.");
  // What the window shows now, put back when the file turns out unreadable half-way.
  std::vector<std::pair<TField*, std::string>> texts;
  // Only Edit fields are snapshotted and restored; check boxes, radio buttons and combo boxes keep
  // whatever the failed load left.
  for (TField* f : Fields())
    if (f->Kind() == TFieldKind::Edit) texts.emplace_back(f, f->Text());
  TIsaMaps& m = host_.IsaMaps();
  const tIsa18 isa = m.Isa;
  try {
    LoadConfig(file);
  } catch (...) {
    // Restores the texts and the ISA option set, writes the options back, reloads them and bumps
    // IsaTag so their users see the change, then rethrows.
    for (auto& [f, t] : texts) f->SetText(t);
    m.Isa = isa;
    m.WriteOpt();
    m.Reload();
    ++m.IsaTag;
    Loaded();
    throw;
  }
  MarkClean();
}

void TCfgEditor::LoadModelFrom(const std::string& file) {
  LoadChecked(file, "Load Model");
  // The unit number from the file is replaced by zeros and the state marked clean again, so that
  // change does not count as an unsaved edit.
  uniqeId_->SetText(ZeroId());
  MarkClean();
}

// ---- edits neither written nor saved --------------------------------------------------------

std::vector<std::string> TCfgEditor::EditState() const {
  // One entry per Edit, check, radio or combo field in Fields() order, with combos as
  // "index:text"; the snapshots compare only while the field list stays the same.
  std::vector<std::string> s;
  for (const TField* f : Fields()) {
    switch (f->Kind()) {
      case TFieldKind::Edit:
        s.push_back(f->Text());
        break;
      case TFieldKind::CheckBox:
      case TFieldKind::RadioButton:
        s.push_back(f->Checked() ? "1" : "0");
        break;
      case TFieldKind::ComboBox:
        s.push_back(std::to_string(f->Index()) + ":" + f->Text());
        break;
      default:
        break;
    }
  }
  return s;
}

void TCfgEditor::TrackEdits() {
  for (TField* f : Fields()) {
    // the state just before the user's first change since the last clean state is what the
    // device or the file holds (the program may have filled fields since)
    f->OnUserEdit = [this](TField&) {
      // Only the first user edit since MarkClean retakes the snapshot.
      if (edited_) return;
      clean_ = EditState();
      edited_ = true;
    };
    if (f->Kind() != TFieldKind::Button) continue;
    if (f->Caption() != "Read Config" && f->Caption() != "Write Config") continue;
    // Matched by caption, so only buttons captioned exactly "Read Config" or "Write Config" get
    // the wrapper.
    auto click = f->OnClick;
    // A read shows what the device holds; a write makes the device hold what is shown.
    f->OnClick = [this, click](TField& sender) {
      if (click) click(sender);
      // Runs after the original handler returns; if that handler throws, the state stays unclean.
      MarkClean();
    };
  }
  MarkClean();
}

void TCfgEditor::MarkClean() {
  clean_ = EditState();
  tracking_ = true;
  edited_ = false;
}

bool TCfgEditor::Unsaved() const {
  // Before the first MarkClean nothing counts as unsaved, and an edit changed back to the same
  // values counts as saved.
  return tracking_ && edited_ && EditState() != clean_;
}

void TCfgEditor::Backup(TField& sender) {
  // Needs no device: the serial comes from the unit number field.
  if (host_.IsBusy(&sender, false)) return;
  const std::string file = BackupFile(uniqeId_->Text());
  SaveConfig(file);
  host_.Mesaj("Backup saved to " + file);
}

void TCfgEditor::Restore(TField& sender) {
  if (host_.IsBusy(&sender, true)) return;
  // The serial is read from the attached unit, so the restore picks that unit's backup whatever
  // the field shows.
  const uint16_t serial = Ops().ModRead(cRegUnqIdn, true);
  const std::string file = BackupFile(IntToStr(serial));
  LoadChecked(file, "Restore");
  host_.Mesaj("Restored from " + file);
}

void TCfgEditor::LoadModel(TField& sender) {
  if (host_.IsBusy(&sender, false)) return;
  if (modelDir_.empty()) modelDir_ = paths::ForceDataFolder(ed_.folder);
  std::string file;
  const bool chosen = host_.OpenDialog("Load Model", cModelFilter, modelDir_, file);
  // Cancelling also clears the unit number field.
  if (!chosen) {
    uniqeId_->SetText(ZeroId());
    return;
  }
  // The chosen folder is remembered for the next Load or Save Model dialog.
  modelDir_ = std::filesystem::path(file).parent_path().string();
  LoadModelFrom(file);
  host_.Mesaj("Model loaded from " + file);
}

void TCfgEditor::SaveModel(TField& sender) {
  if (host_.IsBusy(&sender, false)) return;
  if (!ed_.saveKeepsId) FixUniqeId();
  if (modelDir_.empty()) modelDir_ = paths::ForceDataFolder(ed_.folder);
  std::string file;
  if (!host_.SaveDialog("Save as Model", cModelFilter, modelDir_, file)) return;
  modelDir_ = std::filesystem::path(file).parent_path().string();
  SaveConfig(file);
  host_.Mesaj("Model saved to " + file);
}

void TCfgEditor::LoadStored(TField& sender) {
  if (host_.IsBusy(&sender, false)) return;
  std::string file;
  // Always starts in the data folder, not in the remembered model folder.
  if (!host_.OpenDialog("Load Model", cStoredFilter, paths::ForceDataFolder(ed_.folder), file))
    return;
  LoadChecked(file, "Load Stored");
  host_.Mesaj("Loaded " + file);
}

// ---- the plain host -------------------------------------------------------------------------

bool TPlainEditorHost::IsBusy(TField*, bool autoConnect) {
  if (ops_.Transactor().ComBsy()) return true;
  // With autoConnect and a closed link, Discovery runs and may throw; otherwise the status line is
  // cleared. Busy is then checked again, since Discovery may have left a transaction running.
  if (autoConnect && !link_.IsOpen())
    det_.Discovery();
  else
    Mesaj("");
  return ops_.Transactor().ComBsy();
}

void TPlainEditorHost::Mesaj(const std::string& text) {
  status = text;
  report_.Mesaj(text);
}

bool TPlainEditorHost::OpenDialog(const std::string& title, const std::string&,
                                  const std::string& dir, std::string& file) {
  // The filter is ignored; with no chooser, or when the chooser returns an empty name, the dialog
  // counts as cancelled.
  if (!chooser) return false;
  file = chooser(title, dir);
  return !file.empty();
}

bool TPlainEditorHost::SaveDialog(const std::string& title, const std::string&,
                                  const std::string& dir, std::string& file) {
  if (!chooser) return false;
  file = chooser(title, dir);
  return !file.empty();
}

void TPlainEditorHost::ConfigOptionChanged() {
  // The configurator validates its fields (a bad one is only coloured) and reloads.
  try {
    // An EVekError from ReadOpt is swallowed; the reload and the IsaTag bump happen in every case.
    maps.ReadOpt();
  } catch (const EVekError&) {
  }
  maps.Reload();
  ++maps.IsaTag;
}

}  // namespace vek
