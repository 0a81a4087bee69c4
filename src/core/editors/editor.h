#pragma once
// The configuration editors' family: what every editor of a panel or rack module does the
// same way. The launcher, the master and the configurator window are reached through
// IEditorHost, so that the flows run in the window, in vekcli and in tests alike. An editor
// of a model derives from TCfgEditor, gives it its table row (tEditorDesc) and its fields,
// and adds its own records and indicators; "Set Eeprom", "Restart", the model files with
// their history sections, "Backup", "Restore", "Load Model", "Save Model", "Load Stored",
// the check of a field before any write and the backup name's safety are here once.
#include <functional>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/field.h"
#include "common/ini.h"
#include "comms/linkcontrol.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "forms/uimodel.h"
#include "isa/isamaps.h"

namespace vek {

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
  // Switches off the "Start Scan" box of a live monitor window (by instance name), so that
  // its polling does not run into a store or a restart. Nothing when there is no such window.
  virtual void StopScan(const std::string& monitor) { (void)monitor; }
};

// A host for the editor without windows (vekcli, tests): the configurator record only, no
// dialogs unless a chooser is set.
class TPlainEditorHost : public IEditorHost {
 public:
  TPlainEditorHost(TModOps& ops, TDetector& det, ILinkControl& link, IReport& report)
      : ops_(ops), det_(det), link_(link), report_(report) {}
  bool configVisible = false;             // the configurator "window"
  std::vector<int> channels;              // SetChannel calls
  std::vector<std::string> stoppedScans;  // StopScan calls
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
  void StopScan(const std::string& monitor) override { stoppedScans.push_back(monitor); }

 private:
  TModOps& ops_;
  TDetector& det_;
  ILinkControl& link_;
  IReport& report_;
};

// What every editor's table row holds.
struct tEditorDesc {
  const char* instance;  // window instance, also the model-file section: "Vek753cfg1"
  const char* title;     // "Vek753 - Configuration"
  const char* folder;    // model folder "\Vek753"
  const char* config;    // configuration folder "\Vek753\Config"
  const char* model;     // the model as detection names it: "Vek753"
  uint8_t botMod;        // model code of the units it serves (BotMod)
  uint16_t botReg;       // whole boot identity when the model is told by it; 0: botMod only
  int uniqeDigits = 5;   // digits of "Uniqe ID:" after "Save Model" and "Load Model"
  const char* monitor = nullptr;  // live monitor told to stop scanning before a store/restart
  // "Save Model" leaves "Uniqe ID:" as it is (the 384); else it is rewritten with its digits.
  bool saveKeepsId = false;
};

// A field read as an integer within mn..mx before a write. The validated reader marks and
// reports a bad value; the write then stops with a text that names the field, before anything
// reaches the device, since a wrong address or timer would be taken by the device as it is.
int32_t FieldValue(ILabelledField& f, int32_t mn, int32_t mx);
// The text of a failed step of "Write Config": which step, why, and what the device already
// holds (nothing is rolled back).
std::string WriteFailText(const std::string& step, const std::string& why,
                          const std::vector<std::string>& done);

// The steps of "Write Config", in order. A step that fails raises WriteFailText's text, which
// names the step and what the steps before it left in the device.
class TWriteSteps {
 public:
  explicit TWriteSteps(TModOps& ops) : ops_(ops) {}
  // Runs action; when it succeeds and written is not empty, that is kept as written.
  void Step(const std::string& what, const std::string& written,
            const std::function<void()>& action);
  // The unlock of the command register (0, then the enable word): the first write of every
  // editor.
  void Unlock();
  // What reached the device so far, as the failure text lists it.
  std::vector<std::string> done;

 private:
  TModOps& ops_;
};

class TCfgEditor : public TFormModel {
 public:
  TCfgEditor(const tEditorDesc& desc, IEditorHost& host);

  // ---- commands (sender: the button, for the busy check's replay) ----
  virtual void StoreEeprom(TField& sender);    // "Set Eeprom": "Write Eeprom Complete"
  virtual void RestartDevice(TField& sender);  // "Restart": "Reset Complete"

  // ---- model files ----
  // History section (window name + "." + yyyymmddhhnnss) and then the current section.
  virtual void SaveConfig(const std::string& file);
  void SaveConfig2(const std::string& file, const std::string& suffix);
  // Reads the current section; raises "Model File not Found, " + file.
  void LoadConfig(const std::string& file);
  // "Save Model" / "Load Model" on a given file (the dialogs' part left out).
  void SaveModelTo(const std::string& file);
  void LoadModelFrom(const std::string& file);
  // The backup file of a serial number in the model's configuration folder, always named with
  // five digits ("Backup" from the text of "Uniqe ID:", "Restore" from register 13, so both
  // find the same file); raises for a text that is not a plain number (at most five digits,
  // or as many as "Uniqe ID:" is written with, up to 99999).
  std::string BackupFile(const std::string& serial) const;
  void Backup(TField& sender);      // "Backup"
  void Restore(TField& sender);     // "Restore": the backup of the attached unit
  void LoadModel(TField& sender);   // "Load Model"
  void SaveModel(TField& sender);   // "Save Model"
  void LoadStored(TField& sender);  // "Load Stored" / "Load File"
  // "Eprom State:" after a write or a store: unknown ("?", grey) until the next read.
  void EepromStateUnknown();
  // Loads a file chosen by the user or a backup: a missing file or one without this editor's
  // section is refused before the form changes, and a load that fails half-way puts back
  // what the window showed.
  void LoadChecked(const std::string& file, const std::string& action);

  // Empties and uncolours the editor's text fields.
  virtual void Cleanup() = 0;

  // ---- the model's own flows: the window's buttons, vekcli and production run them alike ----
  virtual void ReadConfig() = 0;   // "Read Config"
  virtual void WriteConfig() = 0;  // "Write Config"
  // Fits the options and the configurator to the attached revision ("Setup Cfg") before a
  // model file is written to a unit; nothing for a model without options.
  virtual void SetupConfig() {}
  // The fields a read shows, in the window's order (vekcli prints them as caption and text).
  virtual std::vector<TField*> ReadoutFields() = 0;
  const tEditorDesc& EditorDesc() const { return ed_; }
  // The launcher, master and configurator the editor works through.
  IEditorHost& Host() { return host_; }

  // ---- edits neither written nor saved ----
  // From now on the editor knows whether what it shows differs from what was last read,
  // written, saved or loaded ("Read Config" and "Write Config" that end without an error,
  // model files saved or loaded). Called once every field and button exists.
  void TrackEdits();
  // What the window shows now is what the device or a file holds.
  void MarkClean();
  // The user changed the editor's texts, ticks or choices, and they differ from the last
  // clean state.
  bool Unsaved() const;

 protected:
  // The identity fields every model file carries ("LabeledEdit1", "LabeledEdit2").
  void BindIdentity(TField& uniqeId, TField& mfgDate) {
    uniqeId_ = &uniqeId;
    mfgDate_ = &mfgDate;
  }
  // The model's own keys of its section, after the identity; raising leaves the file as it was.
  virtual void WriteKeys(TIniFile& ini, const std::string& sec) = 0;
  virtual void ReadKeys(const TIniFile& ini, const std::string& sec) = 0;
  // After a model file was read (also when reading failed half-way).
  virtual void Loaded() {}

  // Raises "Attached device is a Vek753, not a Vek751" when the last detection found a unit
  // this editor does not serve; "Read Config" and "Write Config" check it before any transfer.
  void RequireAttached();

  TDetector& Det() { return host_.Detector(); }
  TModOps& Ops() { return host_.Ops(); }

  IEditorHost& host_;

 private:
  void FixUniqeId();
  std::string ZeroId() const;

  tEditorDesc ed_;
  TField* uniqeId_ = nullptr;
  TField* mfgDate_ = nullptr;
  std::string modelDir_;  // folder the model dialogs start in
  std::vector<std::string> EditState() const;
  std::vector<std::string> clean_;
  bool tracking_ = false;
  bool edited_ = false;  // the user changed a field since the last clean state
};

}  // namespace vek
