#pragma once
// Configuration editor of the 7xx panels (windows Vek753cfg1, Vek752cfg1, Vek751cfg1): one
// core model for the three, parameterised by the model's table. It reads the panel's stored
// configuration (Modbus address, detection and clearance times, the alarm-sequence record),
// writes it back, stores it in EEPROM, restarts the panel, and keeps configurations in model
// files and per-device backups. The alarm-sequence settings live only in the configurator's
// record (TIsaMaps); the launcher, the master and the configurator window are reached through
// IEditorHost so that the same flows run in the window, in vekcli and in tests.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/ini.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "forms/uimodel.h"
#include "isa/isamaps.h"
#include "models/regmap.h"
#include "models/vek7xxtype.h"

namespace vek {

// What tells the three editors apart.
struct tVek7xxDesc {
  eModel model;
  const char* instance;     // window instance, also the model-file section: "Vek753cfg1"
  const char* windowClass;  // "TVek753cfg1"
  const char* title;        // "Vek753 - Configuration"
  int inputs;               // Siz
  uint16_t fid;             // model code that keeps the window open
  int rbs1, rbs2;           // ends of the two remote-key ranges of five inputs (revision 9)
  const char* folder;       // model folder "\Vek753"
  const char* config;       // configuration folder "\Vek753\Config"
  const char* button5;      // caption of Button5
};
extern const tVek7xxDesc cVek753Desc, cVek752Desc, cVek751Desc;
// The editor table of an attached model code; nullptr for a device outside the family.
const tVek7xxDesc* Vek7xxDescOf(uint8_t botMod);

// Dialog filters.
constexpr const char* cModelFilter = "Model Files (*.eem)|*.eem|All Files (*.*)|*.*";
constexpr const char* cStoredFilter = "Model Files (*.eep)|*.eep|All Files (*.*)|*.*";

// What the editor needs of the launcher, the master and the configurator window.
class IEditorHost {
 public:
  virtual ~IEditorHost() = default;
  // The launcher's check before every device action: true while a transaction is running
  // (the click of sender is then replayed later). With autoConnect, an unconnected port is
  // connected by "Discovery" first; its error reaches the caller.
  virtual bool IsBusy(TField* sender, bool autoConnect) = 0;
  // The master's detection ("Discovery" and the identification of the last detection).
  virtual TDetector& Detector() = 0;
  virtual TModOps& Ops() = 0;
  // The master's status line, and the status bar that shows it.
  virtual void Mesaj(const std::string& text) = 0;
  virtual void StatBar(TField& bar) = 0;
  // The application title written into model files.
  virtual std::string ProgramTitle() = 0;
  // Local wall clock for the save stamps.
  virtual TDateTime Now() = 0;
  // File dialogs: true when the user chose a file. dir is the folder the dialog starts in.
  virtual bool OpenDialog(const std::string& title, const std::string& filter,
                          const std::string& dir, std::string& file) = 0;
  virtual bool SaveDialog(const std::string& title, const std::string& filter,
                          const std::string& dir, std::string& file) = 0;
  // The alarm sequence configurator IsaMaps1: its record and window.
  virtual TIsaMaps& IsaMaps() = 0;
  virtual bool ConfigVisible() = 0;
  // Shows the configurator beside the editor (left edge 5 pixels right of it, same top).
  virtual void ShowConfig() = 0;
  virtual void HideConfig() = 0;
  // Selects input n in the configurator's input list (when it is showing).
  virtual void SetChannel(int input) = 0;
  // One of the configurator's option boxes was set from the editor: revalidate and reload.
  virtual void ConfigOptionChanged() = 0;
};

// The per-input indicators of "Horn/Bell  Selection" (fields of the editor).
struct tCfgInput {
  TField& swatch;            // colour shape: the screen colour of the First Alarm colour
  TField& number;            // number label: click selects the input in the configurator
  TField& horn;              // "H": red
  TField& bell;              // "B": green
  TField& inverse;           // "no" / "NC"
  bool inverseBold = false;  // "NC" is shown bold
};

class TVek7xxCfg : public TFormModel {
 public:
  TVek7xxCfg(const tVek7xxDesc& desc, IEditorHost& host);

  const tVek7xxDesc& Desc;

  // "System Constants"
  TField& UniqeId;     // "Uniqe ID:"
  TField& MfgDate;     // "Mfg Date:"
  TField& EpromState;  // "Eprom State:" (read-only)
  // "Configuration"
  TField& ModbusId;   // "Modbus ID <1~255>:"
  TField& Detection;  // "Detection <3~250mS>:"
  TField& Clearance;  // "Clearance <3~250ms>:"
  // "Options": mirrors of the configurator's boxes
  TField& CommDiag;  // "Comm Diagnostic"
  TField& DxMode;    // "DX Mode Locked"
  TField& InvIO;     // "InvIO Mini Config"
  TField& StatusBar;
  // "Horn/Bell  Selection": Inputs[n - 1] is input n, in groups "Group A" .. "Group D".
  std::vector<tCfgInput> Inputs;
  // Inputs per group label.
  int GroupSize() const { return (Desc.inputs + 3) / 4; }
  // Runs after the inversion labels changed (the window shows "NC" bold).
  std::function<void()> OnInverse;

  // Device images of the last transfer.
  tVek753cfg Cfg;
  tVek752isa Full;
  tVek753is8 Short753;
  tVek752is8 Short752;
  int IsaTag = 0;  // copy of the configurator's change counter

  // ---- buttons (also the click handlers of Button1 .. Button10, Button99) ----
  void Button1Click();   // "Read Config"
  void Button2Click();   // "Write Config"
  void Button3Click();   // "Set Eeprom"
  void Button4Click();   // "Restart"
  void Button5Click();   // "Load Stored" ("Load File" on the 752)
  void Button6Click();   // "Backup"
  void Button7Click();   // "Restore"
  void Button8Click();   // "Load Model"
  void Button9Click();   // "Save Model"
  void Button10Click();  // "ISA 18.1 Configurator"
  void Button99Click();  // "Setup Cfg"

  // ---- model files ----
  // History section (window name + "." + yyyymmddhhnnss) and then the current section.
  void SaveConfig(const std::string& file);
  void SaveConfig2(const std::string& file, const std::string& suffix);
  // Reads the current section; raises "Model File not Found, " + file.
  void LoadConfig(const std::string& file);
  // "Save Model" / "Load Model" on a given file (the dialogs' part left out).
  void SaveModelTo(const std::string& file);
  void LoadModelFrom(const std::string& file);
  // The backup file of a serial number in the model's configuration folder; raises for a
  // text that is not a plain number of at most five digits.
  std::string BackupFile(const std::string& serial) const;

  // ---- indicators ----
  // A click on "H" / "B" of input n that left the box in state checked.
  void HornClick(int input, bool checked);
  void BellClick(int input, bool checked);
  void InverseClick(int input);
  void NumberClick(int input);
  // A click on one of the three option boxes that left it in state checked.
  void OptionClick(TField& box, bool checked);
  // Swatches, boxes, inversion labels and option boxes from the configurator's record.
  void DoColors();
  void DoInverse();
  void Refresh();

  // ---- life cycle ----
  // Each launcher tick while visible.
  void DoIdle() override;
  // Closing the editor hides the configurator.
  void FormClose() override;
  void Show() { ShowOrRaise(); }
  void Close();
  // Empties and uncolours every text field.
  void Cleanup();

  // Firmware features of the attached revision, as "Setup Cfg" found them.
  bool HasInversion() const { return inv_; }
  bool HasRemoteKeys() const { return key_; }
  bool ShortRecord() const;

 private:
  void ZeroImages();
  void FixUniqeId();
  TDetector& Det() { return host_.Detector(); }
  TModOps& Ops() { return host_.Ops(); }
  TField* BoxOf(uint16_t bit);
  void WriteSequence(std::vector<std::string>& done);
  void Paired(TField& clicked, TField& other, bool checked, int input);

  IEditorHost& host_;
  bool inv_ = false, key_ = false, dia_ = false, dxm_ = false;
  std::string modelDir_;  // folder the model dialogs start in
};

// A host for the editor without windows (vekcli, tests): the configurator record only, no
// dialogs unless a chooser is set.
class TPlainEditorHost : public IEditorHost {
 public:
  TPlainEditorHost(TModOps& ops, TDetector& det, ILinkControl& link, IReport& report)
      : ops_(ops), det_(det), link_(link), report_(report) {}
  bool configVisible = false;  // the configurator "window"
  std::vector<int> channels;   // SetChannel calls
  std::string status;
  std::string title = "VekSim";
  // Dialog answers: the file chosen, or empty for "cancelled".
  std::function<std::string(const std::string& title, const std::string& dir)> chooser;
  std::function<TDateTime()> clock;
  TIsaMaps maps;

  bool IsBusy(TField*, bool autoConnect) override;
  TDetector& Detector() override { return det_; }
  TModOps& Ops() override { return ops_; }
  void Mesaj(const std::string& text) override;
  void StatBar(TField& bar) override { bar.SetText(status); }
  std::string ProgramTitle() override { return title; }
  TDateTime Now() override { return clock ? clock() : NowLocal(); }
  bool OpenDialog(const std::string& title, const std::string&, const std::string& dir,
                  std::string& file) override;
  bool SaveDialog(const std::string& title, const std::string&, const std::string& dir,
                  std::string& file) override;
  TIsaMaps& IsaMaps() override { return maps; }
  bool ConfigVisible() override { return configVisible; }
  void ShowConfig() override { configVisible = true; }
  void HideConfig() override { configVisible = false; }
  void SetChannel(int input) override { channels.push_back(input); }
  void ConfigOptionChanged() override;

 private:
  TModOps& ops_;
  TDetector& det_;
  ILinkControl& link_;
  IReport& report_;
};

}  // namespace vek
