#pragma once
// The calibration workshop of the 384 (Vek384desk1, "Vek384 - Calibration Workshop") as a core
// model advanced by polls: each poll (DoSimul) makes at most one read, each kind of read once
// per launcher tick; the values are converted, checked against the limits and accumulated per
// group; a group's measurement box captures its thresholds and thermistor reference when it is
// unchecked; "Calibrate" runs the automatic calibration with the console shown through the host,
// so that a test drives a whole calibration in milliseconds.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calib/vek384cal.h"
#include "calib/vek384con.h"

namespace vek {

class IDeskHost : public ICalibHost {
 public:
  // The launcher's 250 ms tick counter.
  virtual uint16_t Tick() = 0;
  // "Discovery" when the scan starts (no monitor window scans for the workshop).
  virtual void Discovery() = 0;
  // Shows the console modally: returns when it was closed (console.Result), while the polls
  // go on (the window's nested event loop; a test's loop calling DoSimul and pressing START).
  virtual void RunConsole(TVek384Console& console) = 0;
  // Diagnostics trace lines ("384.Desk.Write.Ccp1Set $0600,0010").
  virtual void Trace(const std::string&) {}
  // The model code detection found (0: nothing detected yet) and whether the port is open, for
  // the idle step.
  virtual uint8_t Model() { return 0; }
  virtual bool Connected() { return false; }
  // The 384 production is running.
  virtual bool Producing() { return false; }
  // The launcher's "Workshop Desk": the workshop shown and brought to the front.
  virtual void WorkshopDesk() {}
};

class TVek384Desk : public TFormModel {
 public:
  explicit TVek384Desk(IDeskHost& host);

  TVek384Calib Calib;
  TVek384Console Console;

  TField &StartScan, &ManualRange, &Adc1V, &Adc2V, &Adc4V, &Adc5V;
  std::array<TField*, 3> Measure{};  // group measurement boxes A, B, C
  TField& CurStable;                 // reference current stable
  std::array<TField*, 3> ThmStable{};
  TField &Ccp1, &Ccp2, &PwmBlue, &PwmRed, &PwmGreen, &DimLevel, &BuzFreq;
  TField &InVoltage, &InImpedance, &InLoss;
  TField &Bzv, &Pv1, &Pv2, &RefCur, &ReadCur, &CalStates;
  TField &PwmDuty, &FvrAdc;  // "Pwm Duty by Dim: <B,R,G>", "Fvr Adc (A/V):"
  // "Value Check" (the buzzer supply in volts) and "PV1-Psu (V):" (the supply again).
  TField &ValueCheck, &Pv1Psu;
  // "Input Check" and the two limit panels "Value Limits", "Channel Limits".
  TField &InputCheckBox, &ValueLimits, &ChannelLimits;
  std::array<TField*, 3> Therm{}, GroupCtr{}, GroupMean{};
  // "Therm-A-[1..12]  (V):" ..: the thermistor's reading, current and CTR.
  std::array<TField*, 3> ThermVal{};
  std::array<TField*, 36> Lamp{};
  TField& CalibrateBtn;
  // The window's status bar: what a group capture did, or why it captured nothing.
  TField& StatusBar;
  // Quick buttons: QuickVolt sets "Input Voltage (V):" to its caption (four per range row,
  // 24 V, 48 V, 110 V, 220 V); "47K" and "225K" set "Input Empedance (K):".
  std::array<TField*, 16> QuickVolt{};
  TField &Quick47K, &Quick225K;
  // The 27 limits, "LabeledEdit901" .. "LabeledEdit975".
  std::vector<TField*> Limits;

  // Grid columns per input: "Ctr%", "uA", "Adc", "Lo.Lev", "Hi.Lev", "Lo.Ths", "Hi.Ths"; the
  // grid's first column "Cn.Gr" holds the row names (RowName).
  static const std::array<const char*, 8> cGridColumns;
  // "01  1.A", "02  2", .., "13  1.B", ..: the row number, the input within its group, and the
  // group on the group's first row.
  static std::string RowName(int n);
  // Runs after a poll changed the grid (the window redraws it).
  std::function<void()> OnGrid;
  struct tRow {
    std::string ctr, ua, adc, loLev, hiLev, loThs, hiThs;
  };
  std::array<tRow, 36> Grid{};

  // Workshop state.
  std::array<int, 3> MeaCnt{}, ThmTot{};
  std::array<int64_t, 36> ChnSum{};
  std::array<double, 36> ChnCtr{};
  int CalEnd = 100;
  double AdcRef = 1.024;
  tVek384val Val{};
  tVek384dsk Dsk{};
  // Captured groups of the run and why a group was not captured.
  std::array<bool, 3> Captured{};
  std::array<std::string, 3> Failure{};
  int Polls = 0, Reads = 0;  // poll cycles run and reads made (benchmark)

  void DoSimul();  // one poll
  // The ▲/▼ buttons and the mouse wheel of a numeric field: one step (1; 10 for the
  // buzzer frequency; 0.01 for the diode loss) up (dir > 0) or down, kept within the field's
  // range; a text that does not read as a number starts from the range's low end.
  void Step(TField& f, int dir);
  void AppIdle() override;
  void AppFastCalib(bool on);
  // Empties every entry field and grid cell, and resets the radio and check boxes (the 384
  // monitor's scan switched off).
  void AppClean();
  // A click on "Input Check": with Shift held, shows or hides the two limit panels.
  void InputCheckClick();
  // A Ctrl+click on a range group of the calibration record: its clear and set voltages become
  // the second and third quick buttons of its row (caption and value), its input impedance,
  // diode loss and set voltage the three "Referance Inspection" fields (the reference current
  // set point is written once, for the three together).
  void LoadRange(int range);
  void Calibrate();  // "Calibrate"
  void DoWrite(const std::string& name, uint16_t reg, uint16_t value);

  // Limits in the settings INI file, section "Limits".
  void LoadLimits(const std::string& file);
  void SaveLimits(const std::string& file);
  // The same in the application's settings file: loaded once the window exists, saved when it
  // is closed.
  void LoadLimits();
  void SaveLimits();
  void FormClose() override { SaveLimits(); }
  // "Erase Cal" is offered in administrator mode only.
  void FormShow() override;
  // Parses every limit field (raises the reader's "Range Check" for a value outside).
  void ParseLimits();

  // The limits as numbers, after ParseLimits.
  struct tLim {
    double bzvOffL, bzvOffH, bzvPreL, bzvPreH, bzvCusL, bzvCusH, pv1L, pv1H, pv2L, pv2H, refL, refH,
        thmL, thmH, grpL, grpH, chnL, chnH, chnThmL, chnThmH, chnGrpL, chnGrpH;
    int calEndL, calEndH, calDsp, calGrp, calAct;
  } Lim{};

 private:
  void ScanClick(bool on);
  void ResetGroup(int g, bool references);
  void Capture(int g);
  // The unit's threshold table and thermistor references become the working table.
  void AdoptUnitTable();
  void CaptureGroup(int g, int cnt, const std::string& name);
  void ReadControl();
  void ReadValues();
  void Process();
  std::string InputCheck(int n, bool paint);  // empty when the input passes
  double InputCurrent(double adc) const { return adc / 255 * AdcRef / 4000 * 1000; }
  double RefMa() const { return Val.CurAdc / 249.0 - 0.05; }
  void RefSet();
  double RefField(TField& f, double mx, int dd);
  int SelectedAdc() const;

  IDeskHost& host_;
  bool consoleShown_ = false, started_ = false, quietBoxes_ = false, autoFinish_ = false;
  // The groups this run wrote to the unit, as a sentence ("" when none).
  std::string WrittenGroups() const;
  uint16_t stamp_[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  int curOld_ = 0, curSam_ = 0;
  std::array<int, 3> thmOld_{}, thmSam_{};
  std::array<double, 3> grpMea_{}, grpCtr_{}, thmCtr_{};
  std::array<bool, 3> grpValid_{};
};

}  // namespace vek
