#pragma once
// "Horn/Bell  Selection" of the configuration editors: per input a colour swatch, a number
// label, an "H" box (red), a "B" box (green) and an inversion label ("no" / "NC"), in groups
// "Group A" .. . The fields belong to the editor's form; what they show comes from the alarm
// sequence configurator's record, and clicks on them change that record.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/uimodel.h"
#include "isa/isamaps.h"

namespace vek {

// The per-input indicators of "Horn/Bell  Selection" (fields of the editor).
struct tCfgInput {
  TField& swatch;            // colour shape: the screen colour of the First Alarm colour
  TField& number;            // number label: click selects the input in the configurator
  TField& horn;              // "H": red
  TField& bell;              // "B": green
  TField& inverse;           // "no" / "NC"
  bool inverseBold = false;  // "NC" is shown bold
};

// The grey of an "no" inversion label.
constexpr TColor clGrey = Rgb(0x80, 0x80, 0x80);

// The editor's own Add (name, kind, caption) of a field of its form.
using TAddField = std::function<TField&(const std::string&, TFieldKind, const std::string&)>;

// Adds the fields of inputs 1..inputs and the group labels through add ("Shape<n>", "Label<n>",
// "CheckBoxH<n>", "CheckBoxB<n>", "LabelInv<n>", "GroupLabel<g>"). The click handlers are the
// editor's to set.
std::vector<tCfgInput> AddHornBell(const TAddField& add, int inputs, int groups);

// Swatches and boxes from the record's First Alarm colours: "H" ticked for red alone, "B" for
// green alone; a remote-key input has both unticked and disabled, and boxesOff disables all.
void ShowHornBell(std::vector<tCfgInput>& inputs, const TIsaMaps& m, bool boxesOff);
// Inversion labels from the record's inversion mask: "NC" bold in the normal text colour, "no"
// grey; enabled as the firmware allows.
void ShowInversion(std::vector<tCfgInput>& inputs, uint64_t inv, bool enabled);

// A click on "H" or "B" that left clicked in state checked: the box takes the state, and when
// both boxes of the input are then ticked, the other one is unticked (inside the same click).
// False when nothing more is to be done: the box is disabled, or the editor is refreshing
// (skip set: the box only takes the state).
bool PairHornBell(TField& clicked, TField& other, bool checked, bool& skip);

}  // namespace vek
