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
#include "editors/editor.h"
#include "forms/uimodel.h"
#include "isa/isamaps.h"
#include "models/regmap.h"
#include "models/vek7xxtype.h"

namespace vek {

// What tells the three editors apart: the family's row and the 7xx panel's own.
struct tVek7xxDesc {
  eModel model;
  const char* instance;     // window instance, also the model-file section: "Vek753cfg1"
  const char* windowClass;  // "TVek753cfg1"
  const char* title;        // "Vek753 - Configuration"
  int inputs;               // Siz
  uint8_t fid;              // model code that keeps the window open
  int rbs1, rbs2;           // ends of the two remote-key ranges of five inputs (revision 9)
  const char* folder;       // model folder "\Vek753"
  const char* config;       // configuration folder "\Vek753\Config"
  const char* button5;      // caption of Button5
  const char* name;         // the model as detection names it: "Vek753"
};
extern const tVek7xxDesc cVek753Desc, cVek752Desc, cVek751Desc;
// The editor table of an attached model code; nullptr for a device outside the family.
const tVek7xxDesc* Vek7xxDescOf(uint8_t botMod);

// The per-input indicators of "Horn/Bell  Selection" (fields of the editor).
struct tCfgInput {
  TField& swatch;            // colour shape: the screen colour of the First Alarm colour
  TField& number;            // number label: click selects the input in the configurator
  TField& horn;              // "H": red
  TField& bell;              // "B": green
  TField& inverse;           // "no" / "NC"
  bool inverseBold = false;  // "NC" is shown bold
};

class TVek7xxCfg : public TCfgEditor {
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

  using TCfgEditor::BackupFile;
  using TCfgEditor::LoadConfig;
  using TCfgEditor::LoadModelFrom;
  using TCfgEditor::SaveConfig;
  using TCfgEditor::SaveModelTo;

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
  void Cleanup() override;

  void ReadConfig() override { Button1Click(); }
  void WriteConfig() override { Button2Click(); }
  void SetupConfig() override { Button99Click(); }
  std::vector<TField*> ReadoutFields() override {
    return {&UniqeId, &MfgDate, &ModbusId, &Detection, &Clearance, &EpromState};
  }

  // Firmware features of the attached revision, as "Setup Cfg" found them.
  bool HasInversion() const { return inv_; }
  bool HasRemoteKeys() const { return key_; }
  bool ShortRecord() const;

 private:
  void ZeroImages();
  void WriteKeys(TIniFile& ini, const std::string& sec) override;
  void ReadKeys(const TIniFile& ini, const std::string& sec) override;
  void Loaded() override { Refresh(); }
  TField* BoxOf(uint16_t bit);
  void WriteSequence(std::vector<std::string>& done);
  void Paired(TField& clicked, TField& other, bool checked, int input);

  bool inv_ = false, key_ = false, dia_ = false, dxm_ = false;
};

}  // namespace vek
