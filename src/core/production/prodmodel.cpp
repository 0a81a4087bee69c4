// The production windows' model: the per-model table, the 384's sequence (stages 1-9), the
// other models' sequence (steps 1-10), the production log and "Fw Upload".
#include "production/prodmodel.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "calib/vek384desk.h"
#include "common/basics.h"
#include "common/errors.h"
#include "common/paths.h"
#include "device/modeltable.h"
#include "editors/vek384cfg.h"
#include "firmware/upload.h"
#include "models/vek7xxtype.h"
#include "models/vekcmd.h"

namespace vek {

namespace {

// Colour given to the Status field when a run is refused or fails, both in the variant check and
// in ProduceClick's catch block.
constexpr TColor clProdFail = Rgb(255, 128, 128);

// Rows: the 7xx share one log file in "\Vek700" and one number sequence.
const std::vector<tProdDesc> kDescs = {
    {.model = "384", .instance = "Vek384prod1", .caption = "Vek384 - Production",
     .button = "Produce Vek384", .fid = cVek384Fid, .botReg = 0, .bootMin = 0, .bootMax = 0,
     .image = eImageCheck::Compatible, .readMax = 65530, .writeMax = 65530,
     .nextIdDefault = "60000", .folder = "\\Vek384", .logFolder = "\\Vek384",
     .logFile = "\\Vek384prod.ini", .planSection = "Factory",
     .firmwareFolder = "\\Vek384\\Firmware", .editor = "Vek384cfg1", .monitor = "Vek384sim1",
     .syncAfterRestart = false, .calib = true},
    {.model = "753", .instance = "Vek753prod1", .caption = "Vek753 Production",
     .button = "Produce Vek753", .fid = cVek753Fid, .botReg = 0, .bootMin = 100, .bootMax = 102,
     .image = eImageCheck::ModelByte, .readMax = 99999, .writeMax = 64999,
     .nextIdDefault = "00001", .folder = "\\Vek753", .logFolder = "\\Vek700",
     .logFile = "\\Vek7xxProd.ini", .planSection = "Vek753",
     .firmwareFolder = "\\Vek753\\Firmware", .editor = "Vek753cfg1", .monitor = "Vek753sim1",
     .syncAfterRestart = false, .calib = false},
    {.model = "752", .instance = "Vek752prod1", .caption = "Vek752 Production",
     .button = "Produce Vek752", .fid = cVek752Fid, .botReg = 0, .bootMin = 100, .bootMax = 102,
     .image = eImageCheck::ModelByte, .readMax = 99999, .writeMax = 64999,
     .nextIdDefault = "00001", .folder = "\\Vek752", .logFolder = "\\Vek700",
     .logFile = "\\Vek7xxProd.ini", .planSection = "Vek752",
     .firmwareFolder = "\\Vek752\\Firmware", .editor = "Vek752cfg1", .monitor = "Vek752sim1",
     .syncAfterRestart = false, .calib = false},
    {.model = "751", .instance = "Vek751prod1", .caption = "Vek751 Production",
     .button = "Produce Vek751", .fid = cVek751Fid, .botReg = 0, .bootMin = 100, .bootMax = 102,
     .image = eImageCheck::ModelByte, .readMax = 99999, .writeMax = 64999,
     .nextIdDefault = "00001", .folder = "\\Vek751", .logFolder = "\\Vek700",
     .logFile = "\\Vek7xxProd.ini", .planSection = "Vek751",
     .firmwareFolder = "\\Vek751\\Firmware", .editor = "Vek751cfg1", .monitor = "Vek751sim1",
     .syncAfterRestart = false, .calib = false},
    // The 383's first number lies inside the range its units are numbered in (1..64999).
    {.model = "383", .instance = "Vek383prod1", .caption = "Vek383 Production",
     .button = "Produce Vek383", .fid = cVek383Fid, .botReg = 0, .bootMin = 0, .bootMax = 0,
     .image = eImageCheck::Compatible, .readMax = 99999, .writeMax = 64999,
     .nextIdDefault = "60000", .folder = "\\Vek383", .logFolder = "\\Vek383",
     .logFile = "\\Vek383prod.ini", .planSection = "Factory",
     .firmwareFolder = "\\Vek383\\Firmware", .editor = "Vek383cfg1", .monitor = "Vek383sim1",
     .syncAfterRestart = false, .calib = false},
    {.model = "382", .instance = "Vek382prod1", .caption = "Vek382 Production",
     .button = "Produce Vek382", .fid = cVek382Fid, .botReg = 0, .bootMin = 0, .bootMax = 0,
     .image = eImageCheck::Vek382, .readMax = 99999, .writeMax = 64999,
     .nextIdDefault = "00001", .folder = "\\Vek382", .logFolder = "\\Vek382",
     .logFile = "\\Vek382prod.ini", .planSection = "Factory",
     .firmwareFolder = "\\Vek382\\Firmware", .editor = "Vek382cfg1", .monitor = "Vek382sim1",
     .syncAfterRestart = false, .calib = false},
    {.model = "381", .instance = "Vek381prod1", .caption = "Vek381 Production",
     .button = "Produce Vek381", .fid = cVek381Fid, .botReg = 0, .bootMin = 0, .bootMax = 0,
     .image = eImageCheck::Compatible, .readMax = 99999, .writeMax = 64999,
     .nextIdDefault = "00001", .folder = "\\Vek381", .logFolder = "\\Vek381",
     .logFile = "\\Vek381prod.ini", .planSection = "Factory",
     .firmwareFolder = "\\Vek381\\Firmware", .editor = "Vek381cfg1", .monitor = "Vek381sim1",
     .syncAfterRestart = false, .calib = false},
    {.model = "272", .instance = "Vek272prod1", .caption = "Vek272v2 Production",
     .button = "Produce Vek272", .fid = cVek272Fid, .botReg = 0, .bootMin = 0, .bootMax = 0,
     .image = eImageCheck::Compatible, .readMax = 99999, .writeMax = 64999,
     .nextIdDefault = "00001", .folder = "\\Vek272", .logFolder = "\\Vek272",
     .logFile = "\\Vek272prod.ini", .planSection = "Factory",
     .firmwareFolder = "\\Vek272\\Firmware", .editor = "Vek272cfg1", .monitor = "Vek272sim1",
     .syncAfterRestart = false, .calib = false},
    // The 271 is told by its whole boot identity word, which leaves no boot revision byte of
    // its own to check.
    {.model = "271", .instance = "Vek271prod1", .caption = "Vek272 Production",
     .button = "Produce Vek272", .fid = uint8_t(cVek271Bid & 0xFF), .botReg = cVek271Bid,
     .bootMin = 0, .bootMax = 0, .image = eImageCheck::WholeWord, .readMax = 99999,
     .writeMax = 64999, .nextIdDefault = "00001", .folder = "\\Vek271",
     .logFolder = "\\Vek271", .logFile = "\\Vek271prod.ini", .planSection = "Factory",
     .firmwareFolder = "\\Vek271\\Firmware", .editor = "Vek271cfg1", .monitor = "Vek271sim1",
     .syncAfterRestart = false, .calib = false},
    {.model = "493", .instance = "Vek493prod1", .caption = "Vek493 Production",
     .button = "Produce Karv5", .fid = cVek493Fid, .botReg = 0, .bootMin = 101, .bootMax = 101,
     .image = eImageCheck::ModelByte, .readMax = 99999, .writeMax = 64999,
     .nextIdDefault = "00001", .folder = "\\Vek493", .logFolder = "\\Vek493",
     .logFile = "\\Vek493prod.ini", .planSection = "Factory",
     .firmwareFolder = "\\Vek493\\Firmware", .editor = "Vek493cfg1", .monitor = "Vek493sim1",
     .syncAfterRestart = false, .calib = false},
    {.model = "494", .instance = "Vek494prod1", .caption = "Vek494 Production",
     .button = "Produce Loma60", .fid = cVek494Fid, .botReg = 0, .bootMin = 101, .bootMax = 101,
     .image = eImageCheck::ModelByte, .readMax = 99999, .writeMax = 64999,
     .nextIdDefault = "00001", .folder = "\\Vek494", .logFolder = "\\Vek494",
     .logFile = "\\Vek494prod.ini", .planSection = "Factory",
     .firmwareFolder = "\\Vek494\\Firmware", .editor = "Vek494cfg1", .monitor = "Vek494sim1",
     .syncAfterRestart = true, .calib = false},
};

// Keeps only the file name of a path, so WriteLog records "y.hex" rather than the full folder path
// the plan field holds.
std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The editor's field by name, raising a clear error when the editor has none.
TField& EditorField(TCfgEditor& ed, const char* name) {
  TField* f = ed.Find(name);
  if (!f) throw EVekError(std::string("The configuration editor has no field ") + name);
  return *f;
}

}  // namespace

// The 384's four variant rows, each with a caption, an mdlFut word and a volts value. The volts
// value names the radio button (for example "Variant220"). ProduceClick copies the checked row's
// mdlFut into MdlFut, and that word later drives register 8, AppSetup and the calibration stages.
const std::array<tVariant, 4> cVek384Variants = {{{"Vek384-SX-R1-220", 0xC000, 220},
                                                  {"Vek384-SX-R1-110", 0x4000, 110},
                                                  {"Vek384-SX-R1-48", 0x8000, 48},
                                                  {"Vek384-SX-R1-24", 0x0000, 24}}};

// Nine stage names for the calibrating sequence; they also caption the Step1..Step9 check boxes
// and are what StageName returns while Desc.calib is set.
const std::array<const char*, 9> cVek384Stages = {
    "Discovery", "Firmware", "Product", "Config", "Reset", "Calib-1", "Calib-2", "Backup", "Tests"};

// Ten step names for SekansOther; StageName indexes them by stage_ - 1, and their count sets
// ProgressMax for the models without calibration.
const std::array<const char*, 10> cProdSteps = {"Discovery", "Identity", "Files",   "Firmware",
                                                "Read",      "Model",    "Product", "Restart",
                                                "Check",     "Log"};

// The whole row table; GivenNumbers walks it to find every row that writes to the same log file.
const std::vector<tProdDesc>& ProdDescs() {
  return kDescs;
}

// Linear search by model text; returns nullptr for an unknown model, so callers must check before
// using the row.
const tProdDesc* ProdDescOf(const std::string& model) {
  for (const tProdDesc& d : kDescs)
    if (model == d.model) return &d;
  return nullptr;
}

// ---- the window's fields ---------------------------------------------------------------------

TProdModel::TProdModel(const tProdDesc& desc, IProdHost& host)
    : TFormModel(desc.instance, desc.caption),
      Desc(desc),
      GroupStatus(Add("GroupStatus", TFieldKind::Group, "Production Status")),
      ProdID(Add("ProdID", TFieldKind::Edit, "Prod ID:")),
      ProdDate(Add("ProdDate", TFieldKind::Edit, "Prod Date:")),
      NextID(Add("NextID", TFieldKind::Edit, "Next ID:")),
      Status(Add("Status", TFieldKind::Edit, "Status:")),
      UserID(Add("UserID", TFieldKind::Edit, "User ID:")),
      UserIDBox(Add("UserIDBox", TFieldKind::CheckBox, "User ID")),
      GroupPlan(Add("GroupPlan", TFieldKind::Group, "Production Plan")),
      ModelFile(Add("ModelFile", TFieldKind::Edit, "Model File:")),
      FirmwareFile(Add("FirmwareFile", TFieldKind::Edit, "Firmware File:")),
      Produce(Add("Produce", TFieldKind::Button, desc.button)),
      LotNumber(Add("LotNumber", TFieldKind::Edit, "Lot Number:")),
      GroupVariant(Add("GroupVariant", TFieldKind::Group, "Model Variant")),
      BothRange(Add("BothRange", TFieldKind::CheckBox, "Both Range Calibration")),
      Progress(Add("Progress", TFieldKind::Panel, {}, "0")),
      UploadFirm(Add("UploadFirm", TFieldKind::Button, "Fw Upload")),
      host_(host) {
  // These four fields are outputs only: ReadProdID fills ProdID and ProdDate, SetStatus fills
  // Status, and UserID opens only through its check box.
  ProdID.SetEnabled(false);
  ProdDate.SetEnabled(false);
  Status.SetEnabled(false);
  UserID.SetEnabled(false);
  // UnitNumber takes the number from UserID only while this box is checked, so enabling the edit
  // with the box keeps the two in step.
  UserIDBox.OnClick = [this](TField& f) { UserID.SetEnabled(f.Checked()); };
  ModelFile.SetHint("Double click to choose the model file");
  FirmwareFile.SetHint("Double click to choose the firmware file");
  Produce.OnClick = [this](TField&) { ProduceClick(); };
  UploadFirm.OnClick = [this](TField&) { UploadFirmClick(); };
  // The firmware upload button starts hidden; UploadFirmClick runs only once it has been made
  // visible.
  UploadFirm.SetVisible(false);
  LotNumber.SetTextHint("LN-");
  // The loop indexes cVek384Variants with the same i, so Variants must not be longer than that
  // table's four rows.
  for (size_t i = 0; i < Variants.size(); ++i) {
    Variants[i] = &Add("Variant" + IntToStr(cVek384Variants[i].volts), TFieldKind::RadioButton,
                       cVek384Variants[i].caption);
    // Exclusive choice done by hand: checking one variant unchecks every other checked one, while
    // unchecking a variant changes nothing, which can leave none chosen (ProduceClick then
    // refuses).
    Variants[i]->OnClick = [this, i](TField& f) {
      if (!f.Checked()) return;
      for (size_t k = 0; k < Variants.size(); ++k)
        if (k != i && Variants[k]->Checked()) Variants[k]->SetChecked(false);
    };
  }
  // Steps are indexed alongside cVek384Stages, so there can be at most nine. They are disabled
  // because Begin ticks them as progress marks rather than as user choices.
  for (size_t i = 0; i < Steps.size(); ++i) {
    Steps[i] = &Add("Step" + IntToStr(int64_t(i) + 1), TFieldKind::CheckBox, cVek384Stages[i]);
    Steps[i]->SetEnabled(false);
  }
  // The 384 counts nine stages and the others ten; SekansOther writes ProgressMax into Progress
  // when it completes.
  ProgressMax = desc.calib ? 9 : int(cProdSteps.size());
  // Lot number, variants, both-range calibration, progress and step boxes belong to the
  // calibrating sequence and stay hidden for every other row.
  for (TField* f : {&LotNumber, &GroupVariant, &BothRange, &Progress}) f->SetVisible(desc.calib);
  for (TField* f : Variants) f->SetVisible(desc.calib);
  for (TField* f : Steps) f->SetVisible(desc.calib);
}

// Drops one leading separator so the join with "/" does not double it. For example, logFolder
// "\\Vek700" with logFile "\\Vek7xxProd.ini" gives ForceDataFolder("\\Vek700") +
// "/Vek7xxProd.ini", the single file that the 751, 752 and 753 rows all share.
std::string TProdModel::LogPath() const {
  std::string file = Desc.logFile;
  if (!file.empty() && (file[0] == '\\' || file[0] == '/')) file.erase(0, 1);
  return paths::ForceDataFolder(Desc.logFolder) + "/" + file;
}

// The key is two hex digits of the row's fid followed by the five-digit unit text. GivenNumbers
// relies on that two-character prefix to tell models apart inside a shared log.
std::string TProdModel::ProductsKey(const std::string& unitText) const {
  return IntToHex(Desc.fid, 2) + unitText;
}

// Returns an empty name before the first stage. Otherwise stage_ is clamped to the table's last
// entry and used one-based, so stage 3 of the 384 gives "Product".
std::string TProdModel::StageName() const {
  if (stage_ < 1) return {};
  if (Desc.calib) return cVek384Stages[size_t(std::min(stage_, 9) - 1)];
  return cProdSteps[size_t(std::min(stage_, 10) - 1)];
}

// Fills the fields only when Next ID is empty, so showing the window again keeps what the operator
// typed. The model and firmware files come from the row's plan section, which keeps the three 7xx
// rows apart inside their shared log.
void TProdModel::FormShow() {
  if (!NextID.Text().empty()) return;
  const TIniFile ini(LogPath());
  NextID.SetText(ini.ReadString(cProdFactory, "NextID", Desc.nextIdDefault));
  ModelFile.SetText(ini.ReadString(Desc.planSection, "Modelfile", ""));
  FirmwareFile.SetText(ini.ReadString(Desc.planSection, "Firmware", ""));
}

// The field changes only when the dialog is confirmed; the current text is passed in as the
// starting choice.
void TProdModel::ModelFileDblClick() {
  std::string file = ModelFile.Text();
  if (host_.OpenDialog("Load Model", cModelFilter, ForceDir(Desc.folder), file))
    ModelFile.SetText(file);
}

void TProdModel::FirmwareFileDblClick() {
  std::string file = FirmwareFile.Text();
  if (host_.OpenDialog("Select Application File",
                       "(*.hex) Application Files|*.hex|(*.*) All files|*.*",
                       ForceDir(Desc.firmwareFolder), file))
    FirmwareFile.SetText(file);
}

// ---- "Produce" ---------------------------------------------------------------------------------

void TProdModel::SetStatus(const std::string& text, TColor color) {
  Status.SetText(text);
  Status.SetColor(color);
}

// Locks the Produce button and both groups for the duration of a run; ProduceClick turns them back
// on in both its success and failure paths.
void TProdModel::Enable(bool on) {
  Produce.SetEnabled(on);
  GroupStatus.SetEnabled(on);
  GroupPlan.SetEnabled(on);
}

// stage_ set here is what StageName and LogFailure report. For the 384 the check box at stage - 1
// is ticked, so stage must lie in 1..9. Progress shows the stages already finished: stage 3
// displays "2". An empty status leaves the previous text in place.
void TProdModel::Begin(int stage, const std::string& status) {
  stage_ = stage;
  if (Desc.calib) Steps[size_t(stage - 1)]->SetChecked(true);
  Progress.SetText(IntToStr(stage - 1));
  if (!status.empty()) SetStatus(status, clWindow);
  // OnStage is optional; when set, it receives the number, name and current status at every stage
  // start.
  if (OnStage) OnStage(stage, StageName(), Status.Text());
}

void TProdModel::ProduceClick() {
  // A busy host ends the click before any state is reset.
  if (host_.IsBusy(&Produce, true)) return;
  if (Desc.calib) {
    bool chosen = false;
    // If more than one variant were checked, the last one in table order would set MdlFut.
    for (size_t i = 0; i < Variants.size(); ++i)
      if (Variants[i]->Checked()) MdlFut = cVek384Variants[i].mdlFut, chosen = true;
    // This refusal comes before stage_ is reset or the window is disabled, so nothing is logged
    // and no re-enable is needed.
    if (!chosen) {
      // A refusal shows in the window like every other.
      const std::string e = "Production.B1: Model not Selected.";
      SetStatus("Error: " + e, clProdFail);
      throw EVekError(e);
    }
  }
  Progress.SetText("0");
  for (TField* s : Steps) s->SetChecked(false);
  Enable(false);
  Status.SetColor(clWindow);
  LotNumber.SetColor(clWindow);
  // All per-run state is cleared, so LogFailure never reports a number left over from an earlier
  // run.
  stage_ = 0, given_ = 0, reserved_ = 0, n_ = 0, userUsed_ = false, complete_ = false;
  started_ = host_.Now();
  // The producting_ flag is raised only for the calibrating 384 sequence and is dropped again on
  // both exits.
  producting_ = Desc.calib;
  try {
    Sekans();
  } catch (const std::exception& e) {
    // In failure order, the window is restored and the failure logged first; UnlockLog then
    // releases any log lock still held, for instance one taken in UnitNumber when the run stopped
    // before Reserve. The error is then rethrown to the caller.
    producting_ = false;
    Enable(true);
    SetStatus(std::string("Error: ") + e.what(), clProdFail);
    LogFailure(e.what());
    UnlockLog();
    throw;
  }
  UnlockLog();
  producting_ = false;
  Enable(true);
}

void TProdModel::Sekans() {
  // The log is checked before any unit work. A refusal here leaves stage_ at 0, so LogFailure
  // writes nothing for it.
  CheckLog();
  if (Desc.calib)
    Sekans384();
  else
    SekansOther();
}

// ---- steps shared by both sequences -----------------------------------------------------------

std::string TProdModel::FileOf(TField& f, const char* missing) const {
  // Blanks inside a path are part of it; only those around it go.
  const std::string& t = f.Text();
  // For example, "  C:\a b.hex " becomes "C:\a b.hex". A field made only of blanks yields an empty
  // name and is reported as missing.
  const size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t");
  const std::string file = a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
  // The name goes into the production log, one line a key.
  if (file.find_first_of("\r\n") != std::string::npos)
    throw EVekError(f.Caption() + " holds a line break; rename the file");
  // With an error_code, an unreachable path is reported as the missing-file message instead of
  // raising a filesystem exception.
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) throw EVekError(missing);
  return file;
}

void TProdModel::CheckUnit() {
  const TDetector& det = host_.Detector();
  // A model told by its whole identity word is compared by the whole word.
  const bool same = Desc.botReg ? det.BotReg == Desc.botReg
                                : (det.BotReg != cVek271Bid && det.BotMod == Desc.fid);
  if (!same) throw EVekError("Target model incompatible");
  // The boot range is checked only when bootMax is nonzero. The 7xx rows accept BotRev 100..102
  // and the 493 and 494 rows accept only 101; rows with 0 and 0 skip the check.
  if (Desc.bootMax && (det.BotRev < Desc.bootMin || det.BotRev > Desc.bootMax))
    throw EVekError("Boot version incompatible");
}

void TProdModel::LoadImage(TFwImage& img) {
  // The segment size comes from the current detection, so Discovery must already have run for this
  // unit.
  img.HexLoader(FileOf(FirmwareFile, "Firmware file missing"), false,
                uint32_t(host_.Detector().SegSiz));
}

void TProdModel::CheckImage(const TFwImage& img) {
  const TDetector& det = host_.Detector();
  const uint16_t v = img.Idf().Ver;
  // Each row names one rule: ModelByte compares the image version's low byte with fid, and
  // WholeWord compares the whole version with botReg. Compatible hands the check to
  // CheckCompatible with the detected boot word.
  switch (Desc.image) {
    case eImageCheck::ModelByte:
      if ((v & 0xFF) != Desc.fid) throw EVekError("Firmware model mismatch");
      break;
    case eImageCheck::Compatible:
      CheckCompatible(Desc.model, v, det.BotReg);
      break;
    case eImageCheck::WholeWord:
      if (v != Desc.botReg) throw EVekError("Firmware model mismatch");
      break;
    // The 382 must pass four checks: its low byte must match both the row's fid and the detected
    // model, its high byte must be 17, and the boot revision must be 105.
    case eImageCheck::Vek382:
      if ((v & 0xFF) != Desc.fid) throw EVekError("Firmware model mismatch");
      if ((v & 0xFF) != det.BotMod) throw EVekError("Model mismatch");
      if ((v >> 8) != 17) throw EVekError("Firmware version not supported");
      if (det.BotRev != 105) throw EVekError("Boot version not supported");
      break;
  }
}

void TProdModel::Firmware() {
  TDetector& det = host_.Detector();
  TFwImage img;
  LoadImage(img);
  CheckImage(img);
  // The unit runs the planned image only when both its identity and its checksum are the
  // image's (an image rebuilt under the same identity differs in its checksum).
  const tIdf h = img.Idf();
  // Rebuilds the 16-bit checksum from its two bytes; Crh 0x12 and Crl 0x34 give 0x1234.
  const uint16_t crc = uint16_t((h.Crh & 0xFF) << 8 | (h.Crl & 0xFF));
  // For a 271 the identity match alone counts, and its checksum is not compared.
  const bool runs = h.Ver == det.AppReg && (det.BotReg == cVek271Bid || crc == det.AppCrc);
  if (!runs) {
    // After an upload, Discovery re-reads the unit so that AppReg and AppCrc describe the new
    // image; FindAPP then runs in both cases.
    host_.Upload(img, true);
    det.Discovery();
  }
  det.FindAPP();
}

int32_t TProdModel::ReadProdID() {
  TModOps& ops = host_.Ops();
  const uint16_t n = ops.ModRead(cMdaUnq, true);
  const uint32_t mfg = ops.ModReadLong(cMdaMfg, true);
  // An erased unit reads all ones: it has never been numbered.
  const bool erased = n == 0xFFFF;
  // A number is shown five digits wide, for example 42 as "00042". An erased unit, or an erased
  // date, leaves its field empty.
  ProdID.SetText(erased ? "" : InttoZero(n, 5));
  ProdDate.SetText(erased || mfg == 0xFFFFFFFF ? "" : InttoBase(mfg));
  if (erased) return 0;
  // n is 16-bit and 0xFFFF is already taken as erased, so rows with readMax 99999 can never
  // refuse. The 384's 65530 refuses 65531 through 65534.
  if (n > Desc.readMax)
    throw EVekError("Prod ID: " + IntToStr(n) + " is outside [0 ~ " + IntToStr(Desc.readMax) +
                    "]; the unit was not changed");
  return n;
}

void TProdModel::Unlock() {
  TModOps& ops = host_.Ops();
  // Writes 0 and then the enable command to the command register; both sequences call this before
  // each group of protected writes.
  ops.ModWrite(cMdaCmd, 0, true);
  ops.ModWrite(cMdaCmd, xCmdEnb, true);
}

void IProdHost::Pause(int64_t ms) {
  // The default pause blocks the calling thread; LockLog waits between its lock attempts by it.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
// With 100 ms steps the lock is tried 301 times, at waited 0 through 30000, with 300 pauses before
// the error.
constexpr int64_t kLogLockWaitMs = 30000;  // another station's hold on the log is waited out
constexpr int64_t kLogLockStepMs = 100;

// The log's "NextID", 0 when it has none.
int32_t LoggedNext(const TIniFile& log) {
  // A missing, blank or non-numeric value gives 0, which loses every std::max it takes part in.
  int32_t n = 0;
  return TryStrToInt(TrimSpace(log.ReadString(cProdFactory, "NextID", "")), n) ? n : 0;
}
}  // namespace

int32_t TProdModel::FieldNext() const {
  int32_t n = 0;
  return TryStrToInt(TrimSpace(NextID.Text()), n) ? n : 0;
}

// Collects the prefixes of all rows sharing this log; for the shared 7xx log that is three
// prefixes. A number used by any of those models is then treated as given.
std::set<int32_t> TProdModel::GivenNumbers(const TIniFile& log) const {
  std::set<std::string> prefixes;
  for (const tProdDesc& d : ProdDescs())
    if (std::string(d.logFolder) == Desc.logFolder && std::string(d.logFile) == Desc.logFile)
      prefixes.insert(IntToHex(d.fid, 2));
  std::set<int32_t> given;
  const auto take = [&](const std::string& key) {
    int32_t n = 0;
    // Keys must be longer than two characters, start with a known prefix and end in an integer;
    // the "-" of a failure that gave no number is skipped.
    if (key.size() > 2 && prefixes.count(key.substr(0, 2)) && TryStrToInt(key.substr(2), n))
      given.insert(n);
  };
  for (const std::string& k : log.Keys(cProdProducts)) take(k);
  // A failed run: "Stage N Name;<products key or ->;<error>".
  for (const std::string& k : log.Keys(cProdFailed)) {
    const std::string v = log.ReadString(cProdFailed, k, "");
    // Only the first two semicolons are used, so an error text that itself contains ';' does not
    // shift the unit field.
    const size_t a = v.find(';'), b = a == std::string::npos ? a : v.find(';', a + 1);
    if (b != std::string::npos) take(v.substr(a + 1, b - a - 1));
  }
  return given;
}

// "Next ID:" is brought up to the log's "NextID" (the 751, 752 and 753 windows share one log,
// and vekcli writes it too) and past every number the log shows as given, so that no window
// with an older field hands a number out twice.
int32_t TProdModel::UnitNumber() {
  // A user ID is checked only against 1..writeMax. It skips the log and its lock, and Reserve
  // later leaves Next ID alone because the two differ.
  if (UserIDBox.Checked()) {
    const int32_t v = LbEdttoIntStrict(UserID, 1, Desc.writeMax);
    UserID.SetText(InttoZero(v, 5));
    userUsed_ = true;
    return v;
  }
  // The typed value is checked before the lock is taken, so a bad entry throws without holding the
  // log.
  const int32_t typed = LbEdttoIntStrict(NextID, 1, Desc.writeMax);
  LockLog();  // until the number is written back (Reserve), or the run ends
  const TIniFile log(LogPath());
  const std::set<int32_t> given = GivenNumbers(log);
  // With 40 typed, NextID=45 in the log and 45 and 46 already given, n becomes 47, which the field
  // then shows and the function returns.
  int32_t n = std::max(typed, LoggedNext(log));
  while (given.count(n)) ++n;
  NextID.SetText(InttoZero(n, 5));
  return LbEdttoIntStrict(NextID, 1, Desc.writeMax);
}

// The number goes to the unit: when it is the one "Next ID:" offers, "Next ID:" moves on and is
// saved first, so that a run that stops after this point never offers it again.
void TProdModel::Reserve(int32_t number) {
  // reserved_ is what LogFailure reports once the number may be on the unit. UnlockLog then
  // releases the lock that UnitNumber took.
  reserved_ = number;
  if (FieldNext() == number) Advance(number);
  UnlockLog();
}

// Never back: a log another window or vekcli moved further keeps its number.
void TProdModel::Advance(int32_t prodId) {
  LockLog();
  TIniFile ini(LogPath());
  // With prodId 47 and the log at 45 the field becomes 48, but with the log at 60 it stays at 60.
  NextID.SetText(InttoZero(std::max(prodId + 1, LoggedNext(ini)), 5));
  ini.WriteString(cProdFactory, "NextID", NextID.Text());
  ini.UpdateFile();
  UnlockLog();
}

void TProdModel::LockLog() {
  // Repeated calls are cheap while the lock is held, so Advance and WriteLog can run inside the
  // lock held since UnitNumber.
  if (logLock_ && logLock_->Held()) return;
  logLock_ = std::make_unique<TFileLock>(LogPath() + ".lock");
  for (int64_t waited = 0;; waited += kLogLockStepMs) {
    if (logLock_->TryLock()) return;
    if (waited >= kLogLockWaitMs)
      throw EVekError("Production log in use by another station (" + logLock_->Path() +
                      " held for " + IntToStr(kLogLockWaitMs / 1000) + " s); try again");
    host_.Pause(kLogLockStepMs);
  }
}

void TProdModel::UnlockLog() {
  // Does nothing when no lock was ever made, as in runs with a user ID or a unit that was already
  // numbered.
  if (logLock_) logLock_->Unlock();
}

void TProdModel::CheckLog() const {
  const std::string path = LogPath();
  std::error_code ec;
  // A log that does not exist yet has nothing to check, so the run goes on.
  if (!std::filesystem::exists(path, ec)) return;
  const std::string text = ReadWholeFile(path);
  const auto refuse = [&](const std::string& why) {
    throw EVekError("Production log cannot be read: " + path + " " + why +
                    "; nothing was done");
  };
  if (text.find('\0') != std::string::npos)
    refuse("holds NUL bytes (not 8-bit text: UTF-16?)");
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) refuse("starts with a byte-order mark");
  // Each line is judged after one trailing CR is dropped; any other CR, in this example a lone CR
  // line end, refuses the file.
  size_t line = 1, pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string l = text.substr(pos, eol - pos);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.find('\r') != std::string::npos) refuse("has line ends of CR alone (line " +
                                                   IntToStr(int64_t(line)) + ")");
    const size_t a = l.find_first_not_of(" \t"), b = l.find_last_not_of(" \t");
    const std::string t = a == std::string::npos ? std::string() : l.substr(a, b - a + 1);
    // Blank lines, sections, ';' or '#' comments and key=value lines pass, and the quoted offender
    // is cut to 40 characters.
    if (!t.empty() && t[0] != '[' && t[0] != ';' && t[0] != '#' &&
        t.find('=') == std::string::npos)
      refuse("line " + IntToStr(int64_t(line)) + " is not an INI line: " + t.substr(0, 40));
    pos = eol + 1, ++line;
  }
  const TIniFile ini(path);
  const std::string next = TrimSpace(ini.ReadString(cProdFactory, "NextID", ""));
  int32_t n = 0;
  // An absent NextID is accepted, but a present one must be a non-negative integer; an empty value
  // refuses.
  if (ini.ValueExists(cProdFactory, "NextID") && (!TryStrToInt(next, n) || n < 0))
    refuse("holds NextID=" + next + ", not a unit number");
}

void TProdModel::WriteLog(const std::string& lotText) {
  const TDetector& det = host_.Detector();
  LockLog();
  TIniFile ini(LogPath());
  // The value is date; then, for the 384 only, lot,$MdlFut,$0000, and then the boot word, app
  // word, model, model file name and firmware file name.
  std::string v = ProdDate.Text() + ";";
  if (Desc.calib) v += lotText + ",$" + IntToHex(MdlFut, 4) + ",$0000,";
  // The line's fields are separated by "," and ";": a file name keeps its place in it.
  const auto field = [](std::string t) {
    for (char& c : t)
      if (c == ',' || c == ';') c = '_';
    return t;
  };
  v += InttoTerso(det.BotReg) + "," + InttoTerso(det.AppReg) + "," + det.VekModel() + "," +
       field(BaseName(ModelFile.Text())) + "," + field(BaseName(FirmwareFile.Text()));
  // The key uses ProdID as read back after the restart, which has already been matched against the
  // number given.
  ini.WriteString(cProdProducts, ProductsKey(ProdID.Text()), v);
  // "Next ID:" is saved as the number is given; a field behind the log never winds it back.
  if (FieldNext() > LoggedNext(ini))
    ini.WriteString(cProdFactory, "NextID", InttoZero(FieldNext(), 5));
  // The full paths go to the plan section, where FormShow reloads them the next time the window
  // opens.
  ini.WriteString(Desc.planSection, "Modelfile", ModelFile.Text());
  ini.WriteString(Desc.planSection, "Firmware", FirmwareFile.Text());
  ini.UpdateFile();
  UnlockLog();
}

// A run that stopped: its stage, the number it gave (if any) and why, under the time it started.
void TProdModel::LogFailure(const std::string& error) {
  // A run stopped before stage 1 is not logged.
  if (stage_ < 1) return;
  try {
    LockLog();
    TIniFile ini(LogPath());
    std::string key = FormatDateTime("yyyymmddhhnnss", started_);
    // Runs that started in the same second get keys such as "...-2" and "...-3" instead of
    // overwriting each other.
    for (int k = 2; ini.ValueExists(cProdFailed, key); ++k)
      key = FormatDateTime("yyyymmddhhnnss", started_) + "-" + IntToStr(k);
    // A reserved number comes first, then the number the unit already had; "-" means no number was
    // involved.
    std::string unit = reserved_ ? ProductsKey(InttoZero(reserved_, 5))
                       : n_      ? ProductsKey(InttoZero(n_, 5))
                                 : std::string("-");
    ini.WriteString(cProdFailed, key,
                    "Stage " + IntToStr(stage_) + " " + StageName() + ";" + unit + ";" + error);
    ini.UpdateFile();
  } catch (const std::exception&) {
    // The run's own error is the one to report.
  }
}

// ---- the 384 -----------------------------------------------------------------------------------

void TProdModel::Calibrate(uint16_t fut) {
  // The workshop is required. fut is written to register 8 after Unlock and is also given to
  // AppSetup before the desk calibrates; the monitor's scan is stopped before the table is
  // written.
  TVek384Desk* desk = host_.Workshop();
  if (!desk) throw EVekError("The calibration workshop is not available");
  TVek384Calib& cal = desk->Calib;
  Unlock();
  host_.Ops().ModWrite(8, fut, true);
  cal.AppSetup(fut);
  desk->Calibrate();
  host_.StopScan(Desc.monitor);
  cal.WriteCalib();
}

void TProdModel::Sekans384() {
  TDetector& det = host_.Detector();
  TModOps& ops = host_.Ops();
  // The cast gives null when the row's editor is not the 384 editor, and the check below turns
  // that into an error.
  auto* ed = dynamic_cast<TVek384Cfg*>(&host_.Editor(Desc));
  TVek384Desk* desk = host_.Workshop();
  if (!ed || !desk) throw EVekError("The 384 editor and workshop are not available");
  TVek384Calib& cal = ed->Calib();

  // 1. The unit is detected before its identity is judged, so that neither a first run after
  // start nor a swapped unit is judged on the previous detection.
  host_.Disconnect();
  Begin(1, "Discovering Target");
  det.Discovery();
  CheckUnit();
  // Both files are checked before any firmware step; the firmware path is only checked here and is
  // loaded again later in Firmware.
  const std::string modelFile = FileOf(ModelFile, "Model file missing");
  FileOf(FirmwareFile, "Firmware file missing");

  // 2.
  Begin(2, "Processing Firmware");
  Firmware();

  // 3.
  Begin(3, "Processing Production");
  ed->SetupConfig();
  host_.SetTime(Desc);
  ed->ReadConfig();
  n_ = ReadProdID();
  int32_t addr = 1, number = 0;
  // A unit that is already numbered needs the operator's consent. It keeps its Modbus address,
  // read within 1..255, and no lot or number is taken for it.
  if (n_ >= 1) {
    if (!host_.Ask(cProdAsk)) throw EVekError("Target Already Produced");
    addr = FieldValue(ed->ModbusId, 1, 255);
    // A unit numbered before "Next ID:" was moved past it: move it on now.
    int32_t next = 0;
    if (TryStrToInt(TrimSpace(NextID.Text()), next) && next == n_) Advance(n_);
  } else {
    // The lot is parsed before a number is taken, so a bad lot stops the run before the log is
    // locked.
    lot_ = LbEdttoLotno(LotNumber);
    number = UnitNumber();
  }
  if (addr == 238) throw EVekError("ModbusID: $EE is reserved, try different.");
  // The editor writes addresses 1-31 only: a unit kept elsewhere leaves at 1, as the other
  // models do, instead of stopping at "Write Config" after its number was given.
  if (addr > 31) addr = 1;
  ed->LoadConfig(modelFile);
  ed->ModelFutures.SetText("$" + IntToHex(MdlFut, 4));
  ed->FeatureDisplay(true);
  cal.AppSetup(MdlFut);
  Unlock();
  ops.ModWrite(8, MdlFut, true);
  ops.ModWrite(9, 0, true);
  // Only a new unit gets a lot, a date and a number. given_ holds the number the read-back after
  // the restart must match.
  if (n_ == 0) {
    Unlock();
    ops.ModWrite(cMdaLot, lot_, true);
    ops.ModWriteLong(cMdaMfg, DateTimetoBase(host_.Now()), true);
    Reserve(number);
    ops.ModWrite(cMdaUnq, uint16_t(number), true);
    given_ = number;
  }

  // 4.
  Begin(4, "Processing Configuration");
  ed->ModbusId.SetText(IntToStr(addr));
  ed->WriteConfig();
  ed->StoreEeprom(ed->Get("Button3"));

  // 5.
  Begin(5, "Waiting Device to Reset");
  ed->RestartDevice(ed->Get("Button4"));
  det.Discovery();  // the identity the unit now has (its calibration is tied to it)
  host_.SetTime(Desc);
  ed->ReadConfig();
  const int32_t prodId = ReadProdID();
  // The check applies only to new units; a unit already numbered keeps whatever number it reads.
  if (n_ == 0 && prodId != given_) throw EVekError("ID mismatch");
  // Clearing the box makes the next run take its number from Next ID again.
  UserIDBox.SetChecked(false);
  // The lot for the log comes from this run for a new unit, or is read back from the unit
  // otherwise.
  WriteLog(n_ == 0 ? LotnotoStr(lot_, true) : LotnotoStr(ops.ModRead(cMdaLot, true), true));
  ed->Backup(ed->Get("Button6"));

  // 6. The calibration works on this unit's own table: read it, then take the planned ranges
  // from the model file again.
  Begin(6, "Calibration First Stage");
  cal.ReadCalib();
  cal.LoadCalib(TIniFile(modelFile), ed->EditorDesc().instance);
  cal.AppSetup(MdlFut);
  host_.IsaMaps().PresetCalib({}, false);
  ed->WriteConfig();
  cal.WriteCalib();
  host_.StopScan(Desc.monitor);
  // Bit 0x8000 of MdlFut picks the single stage that runs unless BothRange is checked. With 0xC000
  // only stage 7 runs, with 0xC000; with 0x4000 only stage 6 runs, with 0x4000. With BothRange and
  // 0xC000, stage 6 runs with 0x4000 and then stage 7 with 0xC000.
  if (BothRange.Checked() || !(MdlFut & 0x8000)) Calibrate(uint16_t(MdlFut & 0x7FFF));

  // 7.
  Begin(7, "Calibration Second Stage");
  if (BothRange.Checked() || (MdlFut & 0x8000)) Calibrate(uint16_t(MdlFut | 0x8000));
  // Calibrate left its own word in register 8, so the variant's MdlFut is written back after
  // burning.
  cal.BurnCalib();
  Unlock();
  ops.ModWrite(8, MdlFut, true);
  cal.AppSetup(MdlFut);

  // 8.
  Begin(8, "Backup Config and Calibration");
  ed->RestartDevice(ed->Get("Button4"));
  ed->ReadConfig();
  cal.ReadCalib();
  ed->Backup(ed->Get("Button6"));

  // 9.
  Begin(9, "Device Under Test");
  // Begin(9) showed progress 8; the final "9" and a second OnStage call report the completed
  // status.
  SetStatus(cProdComplete, clLime);
  Progress.SetText("9");
  complete_ = true;
  host_.Disconnect();
  host_.Mesaj(Status.Text());
  if (OnStage) OnStage(stage_, StageName(), Status.Text());
}

// ---- the other models --------------------------------------------------------------------------

void TProdModel::SekansOther() {
  TDetector& det = host_.Detector();
  TModOps& ops = host_.Ops();
  TCfgEditor& ed = host_.Editor(Desc);

  // 1.
  Status.SetText("");
  host_.Disconnect();
  Begin(1, "Discovering Target");
  det.Discovery();
  // 2.
  Begin(2, {});
  CheckUnit();
  // 3.
  Begin(3, {});
  const std::string modelFile = FileOf(ModelFile, "Model file missing");
  FileOf(FirmwareFile, "Firmware file missing");
  // 4.
  Begin(4, "Processing Firmware");
  Firmware();
  // 5.
  Begin(5, "Processing Configuration");
  ed.ReadConfig();
  n_ = ReadProdID();
  int32_t addr = 1, number = 0;
  if (n_ >= 1) {
    if (!host_.Ask(cProdAsk)) throw EVekError("Target Already Produced");
    // The address field is read within 0..255, and step 7 then maps anything outside 1..31, 0
    // included, to 1.
    addr = FieldValue(EditorField(ed, "LabeledEdit10"), 0, 255);
    int32_t next = 0;
    if (TryStrToInt(TrimSpace(NextID.Text()), next) && next == n_) Advance(n_);
  } else {
    number = UnitNumber();  // checked before anything is written
  }
  // 6.
  Begin(6, {});
  ed.SetupConfig();
  ed.LoadConfig(modelFile);
  // 7.
  Begin(7, {});
  // These models get a date and a number but no lot.
  if (n_ == 0) {
    Unlock();
    ops.ModWriteLong(cMdaMfg, DateTimetoBase(host_.Now()), true);
    Reserve(number);
    ops.ModWrite(cMdaUnq, uint16_t(number), true);
    given_ = number;
  }
  if (addr < 1 || addr > 31) addr = 1;
  // 8.
  Begin(8, {});
  EditorField(ed, "LabeledEdit10").SetText(IntToStr(addr));
  ed.WriteConfig();
  ed.StoreEeprom(ed.Get("Button3"));
  // FindAPP runs after the store and again after the restart. The clock is set again only for rows
  // with syncAfterRestart, which in the table is the 494 only.
  det.FindAPP();
  ed.RestartDevice(ed.Get("Button4"));
  det.FindAPP();
  if (Desc.syncAfterRestart) host_.SetTime(Desc);
  det.Discovery();  // the identity the unit now has
  ed.ReadConfig();
  const int32_t prodId = ReadProdID();
  // 9.
  Begin(9, {});
  if (n_ == 0 && prodId != given_) throw EVekError("ID mismatch");
  ed.Backup(ed.Get("Button6"));
  UserIDBox.SetChecked(false);
  // 10.
  Begin(10, {});
  // The empty lot is unused, because the lot field is written only for calib rows.
  WriteLog({});
  SetStatus(cProdComplete, clLime);
  Progress.SetText(IntToStr(ProgressMax));
  complete_ = true;
  host_.Disconnect();
  host_.Mesaj(Status.Text());
  if (OnStage) OnStage(stage_, StageName(), Status.Text());
}

// ---- "Fw Upload" -------------------------------------------------------------------------------

void TProdModel::UploadFirmClick() {
  std::string file;
  // A cancelled dialog or an empty name ends the click with nothing changed.
  if (!host_.OpenDialog("Select Application File",
                        "(*.hex) Application Files|*.hex|(*.*) All files|*.*",
                        ForceDir(Desc.firmwareFolder), file) ||
      file.empty())
    return;
  TDetector& det = host_.Detector();
  TFwImage img;
  // Discovery runs first so that the segment size and the identity words are current for this
  // unit.
  det.Discovery();
  img.HexLoader(file, false, uint32_t(det.SegSiz));
  const uint16_t v = img.Idf().Ver;
  const std::string m = Desc.model;
  // Compatibility is checked for the models named here, then rows told by a whole word are matched
  // by the word, and the rest by the low byte against the detected model.
  if (m == "272" || m == "381" || m == "383" || m == "384") {
    CheckCompatible(m, v, det.BotReg);
  } else if (Desc.botReg) {
    if (v != det.BotReg) throw EVekError("Model mismatch");
  } else if ((v & 0xFF) != det.BotMod) {
    throw EVekError("Model mismatch");
  }
  // This upload takes no number, writes nothing to the log and takes no log lock.
  host_.Upload(img, false);
}

}  // namespace vek
