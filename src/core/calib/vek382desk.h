#pragma once
// The 382 inspector (Vek382desk1, "Vek382 Inspector"): an engineering view of the 382's analogue
// input stage, polled with the 382 monitor. Shows the raw readings of the 16 inputs with their
// mean, maximum and minimum, the unit's reference, threshold and optocoupler values, and sets the
// four test conditions (each change is written by the next poll).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "comms/modops.h"
#include "forms/uimodel.h"

namespace vek {

struct tVek382val {
  std::array<uint16_t, 16> GirRaw{};
  std::array<uint16_t, 4> NtcRaw{};
  uint16_t RefSet = 0, RefAdc = 0, RefVal = 0, LthAdc = 0, LthVal = 0, CurSet = 0, CurVal = 0,
           DvsCur = 0, PwmVal = 0, CecAdc = 0, CecVal = 0, CtrVal = 0, PwrVal = 0, SupAdc = 0,
           SupVal = 0;
};

class TVek382Desk : public TFormModel {
 public:
  explicit TVek382Desk(TModOps& ops);

  static constexpr uint16_t cRegSet = 1536, cRegVal = 1280;
  static constexpr int cValWords = 35;

  TField &Fvr, &Voltage, &Resistor, &Divisor, &Copy;
  // Input grid rows "1".."16", "* Mean *", "* Max *", "* Min *", "1.Opto".."4.Top" (column
  // "Adc.Raw"); value grid rows "RefSet b" .. "SupVal mV" (column "Values").
  std::vector<std::string> InputNames, InputValues, ValueNames, Values;
  tVek382val Val;
  // The set values and their pending flags, in the order Fvr, voltage, resistor, divisor.
  std::array<uint16_t, 4> Set{};
  std::array<bool, 4> Pending{};

  // Runs after the grids changed (a poll, AppClean): the window redraws them.
  std::function<void()> OnGrid;
  // A click on the window: brings the 382 monitor and the inspector to the front while the
  // port window shows (the launcher wires both).
  std::function<bool()> PortsVisible;
  std::function<void()> BringToFront;

  // One poll (the 382 monitor calls it after each of its polls while the inspector shows).
  void DoSimul();
  // A ▲/▼ button or a mouse wheel step of one of the four set fields: the value moves by one
  // within its range (an unreadable value starts from the range's low end) and is pending.
  void Step(TField& f, int dir);
  void WindowClick();
  // Empties the value columns and sets the four set values to 0.
  void AppClean();
  // "Copy Values:" as the clipboard gets it: every "," a tab.
  std::string ClipboardText() const;

 private:
  TModOps& ops_;
};

}  // namespace vek
