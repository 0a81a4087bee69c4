#pragma once
// Configuration editor of the panels (windows Vek753cfg1, Vek752cfg1, Vek751cfg1 of the 7xx,
// Vek271cfg1, Vek272cfg1, Vek381cfg1, Vek382cfg1, Vek383cfg1 of the small panels): one core
// model for all of them, parameterised by the model's row. It reads the panel's stored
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
#include "editors/hornbell.h"
#include "forms/uimodel.h"
#include "isa/isamaps.h"
#include "models/regmap.h"
#include "models/vek7xxtype.h"

namespace vek {

// What tells the panel editors apart: the family's row and the panel's own. The fields after
// `name` default to the 7xx editors; the small panels' rows set them.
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

  // ---- the small panels ----
  bool small = false;   // small-panel flows: state register first, older firmware path
  uint16_t botReg = 0;  // the whole boot identity that tells the model (271); 0: fid only
  int groups = 4;       // group labels of "Horn/Bell  Selection" ("Group A" ...)
  const char* button99 = "Setup Cfg";
  int modbusMax = 255;     // "Modbus ID <1~255>:"
  int uniqeDigits = 5;     // "Uniqe ID:" after "Save Model" / "Load Model"
  uint16_t stateReg = 51;  // register with the EEPROM state in its low 3 bits
  bool eepSize = false;    // register 46 shown after the state (383)
  // Revisions with input inversion, communication diagnostic, DX mode lock, remote keys,
  // dimming and the delay options of groups A and B.
  tRevSet inv = cVek7xxInv, dia = cVek7xxDia, dxm = cVek7xxDxm, key = cVek7xxKey, dim = {},
          dly = {};
  uint8_t colors = 0xFF;    // selectable colours, bit c = colour c
  bool options = true;      // "Options" box, inversion labels and the configurator (not the 271)
  bool seqGridOff = false;  // "Horn/Bell  Selection" disabled on the sequence path (382)
  // "InvIO Mini Config" and "Comm Diagnostic" stay disabled whatever the revision, while the
  // configurator is still set up with inversion and diagnostics of the revisions above (382).
  bool optionBoxesOff = false;
  const char* monitor = nullptr;  // live monitor told to stop scanning on store/restart (272, 382)
};
extern const tVek7xxDesc cVek753Desc, cVek752Desc, cVek751Desc;
extern const tVek7xxDesc cVek271Desc, cVek272Desc, cVek381Desc, cVek382Desc, cVek383Desc;
// The 7xx editor table of an attached model code; nullptr for a device outside the 7xx.
const tVek7xxDesc* Vek7xxDescOf(uint8_t botMod);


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
  int GroupSize() const { return (Desc.inputs + Desc.groups - 1) / Desc.groups; }
  // Runs after the inversion labels changed (the window shows "NC" bold).
  std::function<void()> OnInverse;

  // Device images of the last transfer (on the small panels' older firmware Cfg.HrnSel and
  // Cfg.BelSel are what the "H" and "B" boxes show and set).
  tVek753cfg Cfg;
  uint16_t HrnSel = 0, BelSel = 0;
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
  // The attached revision keeps an alarm-sequence record (else the older firmware: the
  // configurator is off, and on the 271, 272, 381 and 382 the boxes are HrnSel/BelSel bits).
  bool SequencePath() const;
  // The older firmware's horn/bell words at 16-17 are what the boxes show.
  bool BitsPath() const;

 private:
  void ZeroImages();
  void WriteKeys(TIniFile& ini, const std::string& sec) override;
  void ReadKeys(const TIniFile& ini, const std::string& sec) override;
  void Loaded() override { Refresh(); }
  TField* BoxOf(uint16_t bit);
  // The sequence record from the configurator, checked; raises before anything is written.
  std::vector<uint16_t> SequenceRegs();
  void WriteSequence(const std::vector<uint16_t>& regs, TWriteSteps& steps);
  void ReadSmall();
  void WriteSmall();
  void SmallEepState();
  const tRegBlock* SeqBlock() const;
  const tRegBlock* TimerBlock() const;
  uint16_t BitsOfBoxes(bool horn) const;
  void Paired(TField& clicked, TField& other, bool checked, int input);

  bool inv_ = false, key_ = false, dia_ = false, dxm_ = false;
  bool eepRead_ = false;  // register 46 answered on the last read
};

}  // namespace vek
