#pragma once
// Configuration editor of the 384 (window Vek384cfg1): a member of the editors' family with the
// 384's own parts: the feature word "Model Futures:" with its sixteen boxes, the buzzer limits,
// the lot number, the calibration state, "Erase Eep", stored-data commands that wait for the
// panel to come back, and the calibration record that travels with the configuration in the
// model file ("Read Config" also reads it).
#include <array>
#include <memory>

#include "calib/vek384cal.h"
#include "editors/editor.h"
#include "editors/hornbell.h"
#include "models/vek384type.h"

namespace vek {

extern const tEditorDesc cVek384EditorDesc;

class TVek384Cfg : public TCfgEditor, private ICalibHost {
 public:
  // calib: the workshop's record; nullptr gives the editor a record of its own (vekcli, tests).
  TVek384Cfg(IEditorHost& host, TVek384Calib* calib = nullptr);

  TVek384Calib& Calib() { return *calib_; }

  // "System Constants"
  TField &UniqeId, &MfgDate, &EpromState, &CalState, &LotNumber;
  // "Configuration"
  TField &Detection, &Clearance, &ModbusId, &BuzzerPwm, &ModelFutures;
  // "Model Futures:": Futures[b] is bit b of the feature word.
  std::array<TField*, 16> Futures{};
  TField &Inspector, &StatusBar;
  // "Horn/Bell  Selection": Inputs[n - 1] is input n, twelve each in "Group A" .. "Group C".
  std::vector<tCfgInput> Inputs;
  int IsaTag = 0;  // copy of the configurator's change counter
  // Runs after the inversion labels changed (the window shows "NC" bold).
  std::function<void()> OnInverse;

  tVek384cfg Cfg;
  tVek384isa Isa;
  // The production window is running: "Read Config" leaves the calibration alone and the
  // history copy of a saved model file is stamped with the unit's manufacturing time.
  std::function<bool()> Producting;
  // The 384 monitor around "Set Eeprom", "Burn Calib" and "Erase Cal": StopMonitor stops its
  // scan and says whether it was on; StartMonitor switches it on again. Unset: no monitor.
  std::function<bool()> StopMonitor;
  std::function<void()> StartMonitor;

  void Button1Click();   // "Read Config"
  void Button2Click();   // "Write Config"
  void Button3Click();   // "Set Eeprom"
  void Button4Click();   // "Restart"
  void Button5Click();   // "Load Stored"
  void Button6Click();   // "Backup"
  void Button7Click();   // "Restore"
  void Button8Click();   // "Load Model"
  void Button9Click();   // "Save Model"
  void Button10Click();  // "ISA 18.1 Configurator"
  void Button11Click();  // "Erase Eep"
  void Button99Click();  // "Setup Cfg"

  // The feature word display: from the text field (fromText: the boxes follow it) and after a
  // box click (the field follows the boxes). Runs the calibration's range selection.
  void FeatureDisplay(bool fromText);
  void FeatureClick(int bit);
  // The per-input indicators: a click on "H" / "B" of input n that left the box in state
  // checked, on its inversion label, on its number; and all of them from the configurator.
  void HornClick(int input, bool checked);
  void BellClick(int input, bool checked);
  void InverseClick(int input);
  void NumberClick(int input);
  void Refresh();
  // "Buzzer Pwm [H,L]:", "Eprom State:", "Calibration State:".
  void NvmStates();

  // The current section first, then the history copy: stamped with the unit's manufacturing
  // date-time while production runs (no copy when the unit has none), else with the time now.
  void SaveConfig(const std::string& file) override;
  void StoreEeprom(TField& sender) override;
  void RestartDevice(TField& sender) override;
  void Cleanup() override;
  void ReadConfig() override { Button1Click(); }
  void WriteConfig() override { Button2Click(); }
  void SetupConfig() override { Button99Click(); }
  std::vector<TField*> ReadoutFields() override {
    return {&UniqeId,   &MfgDate,   &LotNumber,    &ModbusId,   &Detection,
            &Clearance, &BuzzerPwm, &ModelFutures, &EpromState, &CalState};
  }
  void DoIdle() override;
  void FormShow() override;

 private:
  void WriteKeys(TIniFile& ini, const std::string& sec) override;
  void ReadKeys(const TIniFile& ini, const std::string& sec) override;
  void Loaded() override { FeatureDisplay(true); }
  void Stored(uint16_t code, const std::string& pending, const std::string& done);
  void Paired(TField& clicked, TField& other, bool checked, int input);
  // The attached revision inverts inputs: the inversion labels are enabled.
  bool Inverts();

  // ICalibHost: the record works over this editor's link and detection.
  bool IsBusy(TField* sender) override { return host_.IsBusy(sender, true); }
  TModOps& Ops() override { return TCfgEditor::Ops(); }
  void Mesaj(const std::string& text) override { host_.Mesaj(text); }
  void FindAPP() override { Det().FindAPP(); }
  std::string UnitId() override { return Det().UniqeIdTxt; }
  void NvmChanged() override { NvmStates(); }
  bool StopScan() override { return StopMonitor && StopMonitor(); }
  void StartScan() override {
    if (StartMonitor) StartMonitor();
  }

  std::unique_ptr<TVek384Calib> own_;
  TVek384Calib* calib_;
  bool skip_ = false;         // boxes set from the field: no write-back
  bool rangeByUser_ = false;  // bits 14-15 were set by a click on their boxes
};

}  // namespace vek
