#pragma once
// The production windows ("Vek753 Production", "Vek384 - Production", ...): one model for every
// device model, parameterised by its row of tProdDesc. One press of "Produce" identifies the
// attached unit, brings its application firmware to the planned file, gives it its unit number
// and manufacturing date (on the 384 also lot number and model variant), loads the planned
// configuration, restarts it, checks the result, records it in the model's production log and
// keeps a backup of its configuration; on the 384 it then calibrates the analogue inputs.
//
// The unit number is reserved in the production log ("NextID" advanced and saved) at the moment
// it goes to the unit, and a run that stops records its stage in the log, so that a failure
// half-way never hands the same number to two units. The log is locked from reading "NextID" to
// writing it back, so that two stations sharing the log never do either.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/ini.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "editors/editor.h"
#include "firmware/image.h"
#include "forms/uimodel.h"
#include "isa/isamaps.h"

namespace vek {

class TVek384Desk;

// How the image's identity word is checked against the unit.
enum class eImageCheck {
  ModelByte,   // low byte = the model's firmware identity ("Firmware model mismatch")
  Compatible,  // CheckCompatible of the model (272, 381, 383, 384)
  WholeWord,   // the whole word equals the unit's identity word (271)
  Vek382       // model byte 81, equal to the unit's, revision 17, boot revision 105
};

// One production window's row.
struct tProdDesc {
  const char* model;     // "753"
  const char* instance;  // window instance "Vek753prod1"
  const char* caption;   // "Vek753 Production"
  const char* button;    // "Produce Vek753"
  uint8_t fid;           // firmware identity (BotMod) of the units it produces
  uint16_t botReg;       // whole boot identity word when the model is told by it (271); else 0
  // Boot revisions admitted before the image is loaded ("Boot version incompatible"); both 0:
  // the image check decides.
  uint8_t bootMin, bootMax;
  eImageCheck image;
  int32_t readMax;   // "Prod ID:" read as 0..readMax
  int32_t writeMax;  // unit numbers written within 1..writeMax
  const char* nextIdDefault;  // "NextID" when the log has none
  const char* folder;         // model folder "\Vek753" (dialogs start here)
  const char* logFolder;      // folder of the production log "\Vek700"
  const char* logFile;        // production log "\Vek7xxProd.ini"
  const char* planSection;    // section of "Modelfile" / "Firmware": "Factory" or "Vek753"
  const char* firmwareFolder; // "\Vek753\Firmware"
  const char* editor;         // configuration editor instance "Vek753cfg1"
  const char* monitor;        // live monitor instance "Vek753sim1"
  bool syncAfterRestart;      // the monitor's "Sync Time" after the restart (494)
  bool calib;                 // the 384's sequence: lot, variant, calibration stages
};

// The production windows' rows, in the launcher's order of the models.
const std::vector<tProdDesc>& ProdDescs();
// The row of a model ("384", "753", ...); nullptr for a model without production window.
const tProdDesc* ProdDescOf(const std::string& model);

// The 384's model variants: radio button caption and feature word.
struct tVariant {
  const char* caption;  // "Vek384-SX-R1-220"
  uint16_t mdlFut;      // 0xC000
  int32_t volts;        // 220 (vekcli's --variant)
};
extern const std::array<tVariant, 4> cVek384Variants;

// Texts of the production sequence.
constexpr const char* cProdComplete = "Production complete...";
constexpr const char* cProdAsk = "Already Produced, Update Configuration?";
// The production log's sections.
constexpr const char* cProdFactory = "Factory";
constexpr const char* cProdProducts = "Products";
constexpr const char* cProdFailed = "Failed";
// The 384's stages, as its step boxes name them.
extern const std::array<const char*, 9> cVek384Stages;
// The other models' steps as the log and the progress lines name them (1..10).
extern const std::array<const char*, 10> cProdSteps;

// The description texts for detection ("ModelText", "AplicText") are the model table's
// (device/modeltable.h); production does not keep a second copy.

// What production needs of the launcher, the master and the neighbouring windows. The window
// layer gives the windows themselves; vekcli and the tests give TPlainProdHost.
class IProdHost {
 public:
  virtual ~IProdHost() = default;
  // The launcher's busy check (with connect: an unconnected port is opened by "Discovery").
  virtual bool IsBusy(TField* sender, bool autoConnect) = 0;
  virtual TDetector& Detector() = 0;
  virtual TModOps& Ops() = 0;
  // Unticks the port window's "Connect Port" (closes the link; detection opens it again).
  virtual void Disconnect() = 0;
  // The port window's message line.
  virtual void Mesaj(const std::string& text) = 0;
  // A warning with Yes and Cancel; true for Yes.
  virtual bool Ask(const std::string& question) = 0;
  // Local wall clock.
  virtual TDateTime Now() = 0;
  // File dialog: true when the user chose a file.
  virtual bool OpenDialog(const std::string& title, const std::string& filter,
                          const std::string& dir, std::string& file) = 0;
  // The model's configuration editor (the window's instance d.editor).
  virtual TCfgEditor& Editor(const tProdDesc& d) = 0;
  // The alarm sequence configurator ("Default - Calib" before the calibration stages).
  virtual TIsaMaps& IsaMaps() = 0;
  // The boot-loader upload of a loaded image (file identifier 128); unattended during
  // production (errors raised to the caller), attended for "Fw Upload".
  virtual void Upload(const TFwImage& image, bool unattended) = 0;
  // The model's monitor "Set Time" (384) or "Sync Time" (494): the unit's clock from the PC.
  virtual void SetTime(const tProdDesc& d) = 0;
  // Stops the scan of the model's live monitor window when it is shown.
  virtual void StopScan(const std::string& monitor) { (void)monitor; }
  // The 384's calibration workshop (its record is the 384 editor's); nullptr when there is none.
  virtual TVek384Desk* Workshop() = 0;
  // Waits ms (while another station holds the production log).
  virtual void Pause(int64_t ms);
};

class TProdModel : public TFormModel {
 public:
  TProdModel(const tProdDesc& desc, IProdHost& host);

  const tProdDesc& Desc;

  // "Production Status"
  TField& GroupStatus;
  TField& ProdID;     // "Prod ID:"
  TField& ProdDate;   // "Prod Date:"
  TField& NextID;     // "Next ID:"
  TField& Status;     // "Status:"
  TField& UserID;     // "User ID:", enabled while UserIDBox is checked
  TField& UserIDBox;  // "User ID" box
  // "Production Plan"
  TField& GroupPlan;
  TField& ModelFile;     // "Model File:" (double click: "Load Model")
  TField& FirmwareFile;  // "Firmware File:" (double click: "Select Application File")
  TField& Produce;       // "Produce Vek384"
  // 384 only (hidden on the others)
  TField& LotNumber;                 // "Lot Number:", hint "LN-", at most 9 characters
  TField& GroupVariant;              // the variant buttons' group
  std::array<TField*, 4> Variants{};  // "Variant220", "Variant110", "Variant48", "Variant24"
  TField& BothRange;                 // "Both Range Calibration"
  TField& Progress;                  // "Progress": text = stages completed (0..ProgressMax)
  std::array<TField*, 9> Steps{};    // "Step1".."Step9": "Discovery" .. "Tests"
  // The launcher's "Fw Upload" clicks this (hidden) button.
  TField& UploadFirm;

  int ProgressMax = 9;
  // Feature word of the checked variant (384).
  uint16_t MdlFut = 0;

  // ---- actions ----
  void ProduceClick();      // "Produce"
  void UploadFirmClick();   // "Fw Upload": choose a file, detect, check, upload (attended)
  void ModelFileDblClick();     // "Load Model" dialog
  void FirmwareFileDblClick();  // "Select Application File" dialog
  // Fills "Next ID:", "Model File:" and "Firmware File:" from the production log while "Next ID:"
  // is empty.
  void FormShow() override;
  bool Producting() const override { return producting_; }

  // ---- the production log ----
  // The log file's full path (its folder is made).
  std::string LogPath() const;
  // The "Products" key of a unit: firmware identity as two upper-case hex digits + unit number.
  std::string ProductsKey(const std::string& unitText) const;

  // ---- the run's outcome, for vekcli and tests ----
  // The stage or step reached (1-based; 0 before the first), its name, and whether the run
  // completed.
  int Stage() const { return stage_; }
  std::string StageName() const;
  bool Complete() const { return complete_; }
  // The unit number this run gave the unit (0 when it gave none).
  int32_t GivenID() const { return given_; }
  // Called at the start of every stage or step (vekcli's progress lines) and at the end.
  std::function<void(int stage, const std::string& name, const std::string& status)> OnStage;

 private:
  void Sekans();  // the sequence, 384 or the others'
  void Sekans384();
  void SekansOther();
  void Begin(int stage, const std::string& status);
  void SetStatus(const std::string& text, TColor color);
  void Failed(const std::string& error);
  void Enable(bool on);
  std::string FileOf(TField& f, const char* missing) const;
  void CheckUnit();  // identity and boot revision of the detected unit
  void LoadImage(TFwImage& img);
  void CheckImage(const TFwImage& img);
  void Firmware();  // load, check, upload when different, "FindAPP"
  int32_t ReadProdID();
  void ShowUnit();
  void Unlock();
  int32_t UnitNumber();  // the number to give (checked before any write)
  // "Next ID:" as a number, 0 when it does not read as one.
  int32_t FieldNext() const;
  // The numbers this log already gave (its "Products" lines and the failed runs that had
  // written one), over every model that keeps its numbers in the same log.
  std::set<int32_t> GivenNumbers(const TIniFile& log) const;
  void Reserve(int32_t number);
  void Advance(int32_t prodId);
  // The production log is refused before the unit is touched when it cannot be read as the
  // tool's INI file (it would read as empty and numbering would start again).
  void CheckLog() const;
  // The log's advisory lock, held from reading "NextID" until it is written back (and around
  // every rewrite of the log), so that two stations sharing a data folder never give one
  // number twice nor lose each other's lines. Waits a while for another station, then refuses.
  void LockLog();
  void UnlockLog();
  void WriteProduct();
  void WriteLog(const std::string& lotText);
  void LogFailure(const std::string& error);
  void Calibrate(uint16_t fut);

  IProdHost& host_;
  bool producting_ = false, complete_ = false;
  int stage_ = 0;
  int32_t given_ = 0, reserved_ = 0, n_ = 0;
  bool userUsed_ = false;
  uint16_t lot_ = 0;
  TDateTime started_{};
  std::unique_ptr<TFileLock> logLock_;
};

}  // namespace vek
