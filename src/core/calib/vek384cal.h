#pragma once
// The 384's calibration record as the workshop shows it: the four input range groups with
// their copy rules and reference currents, the LED, offset and supply fields, the captured
// thermistor references and the working threshold table; "Read Calib", "Write Calib", "Burn
// Calib", "Erase Cal", the model-file keys (SaveCalib, LoadCalib) and the range selection from
// the feature word (AppSetup). One object, owned by the workshop and used by the 384
// configuration editor and production alike; the fields are the windows' controls.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/ini.h"
#include "comms/modops.h"
#include "forms/uimodel.h"
#include "models/vek384type.h"

namespace vek {

// What the record needs of the launcher, the link and the neighbouring windows.
class ICalibHost {
 public:
  virtual ~ICalibHost() = default;
  // The busy check (with connection): true while the link is busy (the click is replayed).
  virtual bool IsBusy(TField* sender) = 0;
  virtual TModOps& Ops() = 0;
  virtual void Mesaj(const std::string& text) = 0;
  // Waits until the application answers again after a restart ("FindAPP").
  virtual void FindAPP() = 0;
  // The unit now attached: its serial number as detection read it (empty: unknown).
  virtual std::string UnitId() = 0;
  // Stops the 384 monitor's scan; true when it was scanning. StartScan switches it on again.
  virtual bool StopScan() { return false; }
  virtual void StartScan() {}
  // The configuration editor refreshes its memory states ("Calibration State:").
  virtual void NvmChanged() {}
};

// Ties-to-even rounding of the calibration arithmetic.
int32_t RoundEven(double x);

class TVek384Calib : public TFormModel {
 public:
  static constexpr int kRanges = 4;  // "24v", "48v", "110v", "220v"
  // One range group: "Clear V:", "Set V:", "Clear %:", "Set %:", "Input K:", "Loss V:",
  // "Opto K:" and the computed "Ref uA:".
  struct tRange {
    TField *Group, *Button, *ClrV, *SetV, *ClrMu, *SetMu, *InpK, *LosV, *OptK, *RefUa;
  };

  explicit TVek384Calib(ICalibHost& host);

  std::array<tRange, kRanges> Range{};
  TField &Blue, &Red, &Green, &FvrOfs, &BuzzHz, &PsuGood, &PsuLow, &ThmLow, &ThmHigh;
  TField &ReadBtn, &WriteBtn, &BurnBtn, &EraseBtn;

  // The working threshold table (low-range byte, high-range byte per input) and the captured
  // thermistor references of groups A, B, C.
  std::array<uint8_t, 36> ThsLow{}, ThsHig{};
  std::array<uint8_t, 3> ThmMeL{}, ThmMeH{};
  // The unit the table belongs to (its serial number; empty: none yet). Set by "Read Calib"
  // and by a capture; "Write Calib" refuses a table of another unit.
  std::string Owner;
  // Called when the threshold table changed (the workshop's grid shows it).
  std::function<void()> OnTable;

  // The range selected by the buttons (0..3), or -1.
  int Selected() const;
  void Select(int range);
  // Enables the range pair of the feature word and selects its range (bits 14 and 15).
  void AppSetup(uint16_t mdlFut);
  // "Ref uA:" of a range: round(max(V - loss, 0) / "Input K:" x 1000), V the set voltage when
  // "Set %:" is above 0, else the clear voltage. Empty when "Input K:" is empty or 0.
  void RefCurrent(int range);
  // The test voltage and its description of a range: set voltage (clear when "Set %:" is 0).
  double TestVoltage(int range) const;

  void ReadCalib();   // "Read Calib"
  void WriteCalib();  // "Write Calib"
  void BurnCalib();   // "Burn Calib"
  void EraseCal();    // "Erase Cal"
  void SaveCalib(TIniFile& ini, const std::string& sec);
  void LoadCalib(const TIniFile& ini, const std::string& sec);

  // The record as it would be written now (fields checked; raises before anything is sent).
  tVek384cal BuildRecord();
  // Shows a record read from the unit.
  void ShowRecord(const tVek384cal& c);
  // Captured thermistor references shown again.
  void ShowThermistors();

 private:
  void Changed(int range, TField& f);
  void Ratios(int range);
  void Copy(int range, TField& f);
  void WithoutHandlers(const std::function<void()>& fn);

  ICalibHost& host_;
  bool quiet_ = false;  // change handlers suppressed
};

}  // namespace vek
