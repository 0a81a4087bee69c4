/*
 * Builds and redraws the "Horn/Bell  Selection" indicators. AddHornBell creates each input's
 * fields through the editor's add callback. ShowHornBell redraws them from the configurator's
 * First Alarm masks, and ShowInversion from an inversion mask. PairHornBell keeps an input's H and
 * B boxes from both staying ticked; it takes the editor's skip flag by reference, so a refresh and
 * a click share it.
 */
#include "editors/hornbell.h"

#include "common/basics.h"
#include "isa/isa18.h"

namespace vek {

std::vector<tCfgInput> AddHornBell(const TAddField& add, int inputs, int groups) {
  for (int g = 0; g < groups; ++g)
    add("GroupLabel" + IntToStr(g + 1), TFieldKind::Label, std::string("Group ") + char('A' + g));
  std::vector<tCfgInput> out;
  out.reserve(size_t(inputs));
  for (int n = 1; n <= inputs; ++n) {
    const std::string k = IntToStr(n);
    // The braces follow tCfgInput's member order: swatch, number, horn, bell, inverse.
    tCfgInput in{add("Shape" + k, TFieldKind::Panel, {}),
                 add("Label" + k, TFieldKind::Label, InttoZero(n, 2)),
                 add("CheckBoxH" + k, TFieldKind::CheckBox, "H"),
                 add("CheckBoxB" + k, TFieldKind::CheckBox, "B"),
                 add("LabelInv" + k, TFieldKind::Label, "no")};
    in.horn.SetHint("H: an alarm on input " + k + " sounds the horn (not with B)");
    in.bell.SetHint("B: an alarm on input " + k + " rings the bell (not with H)");
    in.inverse.SetHint("Input " + k +
                       ": \"no\" normally open, \"NC\" normally closed (inverted); click to "
                       "change");
    // Each swatch starts in colour 0 until ShowHornBell draws it from the masks.
    in.swatch.SetColor(cRenk[0]);
    in.inverse.SetFontColor(clGrey);
    out.push_back(in);
  }
  return out;
}

void ShowHornBell(std::vector<tCfgInput>& inputs, const TIsaMaps& m, bool boxesOff) {
  // The First Alarm masks as they are now; the swatches and boxes are drawn from this copy.
  const uint64_t red = m.Isa.AlmRed, grn = m.Isa.AlmGrn, blu = m.Isa.AlmBlu;
  for (size_t i = 0; i < inputs.size(); ++i) {
    tCfgInput& in = inputs[i];
    const int n = int(i) + 1, sh = n - 1;
    // Bit n-1 of the red, green and blue masks becomes bits 0, 1 and 2 of the index. Red alone
    // gives 1, and red with blue gives 5. The index picks the cRenk colour and, compared with
    // lcRed and lcGreen, sets the H and B ticks.
    const int c = int((red >> sh) & 1) | int(((grn >> sh) & 1) << 1) | int(((blu >> sh) & 1) << 2);
    in.swatch.SetColor(cRenk[size_t(c)]);
    const bool key = m.IsRemKey(n) != kNone;
    // A remote-key input is both disabled and unticked. boxesOff only disables, so the ticks still
    // follow the colour.
    const bool off = key || boxesOff;
    in.horn.SetEnabled(!off);
    in.bell.SetEnabled(!off);
    in.horn.SetChecked(!key && c == lcRed);
    in.bell.SetChecked(!key && c == lcGreen);
  }
}

void ShowInversion(std::vector<tCfgInput>& inputs, uint64_t inv, bool enabled) {
  for (size_t i = 0; i < inputs.size(); ++i) {
    tCfgInput& in = inputs[i];
    // Bit i of inv belongs to input i + 1.
    const bool nc = ((inv >> i) & 1) != 0;
    in.inverse.SetCaption(nc ? "NC" : "no");
    in.inverse.SetText(nc ? "NC" : "no");
    in.inverse.SetFontColor(nc ? clBlack : clGrey);
    in.inverse.SetEnabled(enabled);
    in.inverseBold = nc;
  }
}

bool PairHornBell(TField& clicked, TField& other, bool checked, bool& skip) {
  // A disabled box ignores the click, except while the editor refreshes with skip set.
  if (!clicked.Enabled() && !skip) return false;
  clicked.SetChecked(checked);
  // During a refresh the box only takes the state, with no pairing.
  if (skip) return false;
  if (clicked.Checked() && other.Checked()) {
    skip = true;  // unticking the other box is part of this click, not a click of its own
    other.SetChecked(false);
    skip = false;
  }
  return true;
}

}  // namespace vek
