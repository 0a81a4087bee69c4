/*
 * Implements the numeric stepper, the update of a field from polled data and the record-state
 * display that every window shares. Each works on TField objects through their setters, so every
 * change also reaches the bound view. The stepper reads the modifier keys saved in ComShf; the
 * state display reads AdmMod and writes a note to the shared report when it finds a size
 * deviation.
 */
#include "forms/routines.h"

#include <algorithm>

#include "common/basics.h"
#include "forms/globals.h"

namespace vek {

namespace {
bool IsButton(const TField* f) {
  return f && f->Kind() == TFieldKind::Button;
}
}  // namespace

bool ButonWheel(TField& edit, TField* sender, int32_t mn, int32_t dots, int32_t& value,
                int32_t mx) {
  int64_t nv = 0;
  // A button that is itself the edit is read as the edit, not as a step.
  const bool button = IsButton(sender) && sender != &edit;
  if (button) {
    // Example: tag -1 with Shift held gives a step of -10, so value 5 with mn 0 clamps to 0. Shift
    // wins when Shift and Ctrl are both held.
    int64_t step = sender->Tag();
    if (ComShf & ssShift)
      step *= 10;
    else if (ComShf & ssCtrl)
      step *= 5;
    // The sum is taken in 64 bits, so value plus step cannot overflow before the clamp.
    nv = std::clamp<int64_t>(int64_t(value) + step, mn, mx);
  } else if (sender == &edit) {
    nv = dots <= 0 ? LbEdttoInt(edit, mn, mx) : LbEdttoDot(edit, dots, mn, mx);
  }
  // Only a button writes the text back; after an edit read the field already shows what the user
  // typed.
  if (nv == value) return false;
  value = int32_t(nv);
  if (button) edit.SetText(dots <= 0 ? IntToStr(value) : InttoDot(value, dots));
  return true;
}

void ButonWheel(TField& edit, TField* sender, int32_t mn, int32_t mx) {
  if (!IsButton(sender) || sender == &edit) return;
  int32_t v = 0;
  // Text that does not parse counts as 0, so the step starts from 0.
  if (!TryStrToInt(edit.Text(), v)) v = 0;
  const int64_t nv = std::clamp<int64_t>(int64_t(v) + sender->Tag(), mn, mx);
  edit.SetText(IntToStr(nv));
}

void LbEditText(TField& edit, const std::string& text) {
  // Writing over a focused field would replace what the user is typing, so the change handler runs
  // instead.
  if (!edit.Focused())
    edit.SetText(text);
  else if (edit.OnChange)
    edit.OnChange(edit);
}

void EepStateUnknown(TField& edit) {
  edit.SetText("?");
  edit.SetColor(clSilver);
}

void EepState(TField& edit, int32_t state, int32_t ownSize, int32_t diff, int32_t devRegs,
              int32_t devSize) {
  std::string t = "$";
  // Only the low byte is shown, while the switch tests the whole value. Example: state 1 gives
  // "$01, Good" in clGood.
  t += IntToHex(uint32_t(state) & 0xFF, 2);
  TColor c = clFail;
  switch (state) {
    case 1:
      t += ", Good";
      c = clGood;
      break;
    case 2:
      t += ", Saved";
      c = clLime;
      break;
    case 4:
      t += ", Edited";
      break;
    default:
      t += ", Undef";
      break;
  }
  // The font shrinks by one point per deviation mark, to 8 or 7, to fit the longer text.
  int size = 9;
  if (AdmMod && devSize != 0) {
    bool deviation = false;
    t += ' ';
    t += IntToStr(devSize);
    // Example: ownSize 40, diff 0, devSize 38, devRegs 20 gives "$01, Good 38*40,40" in clFail at
    // size 8, because only the first comparison fails.
    if (ownSize - diff != devSize) {
      c = clFail;
      --size;
      deviation = true;
      t += '*';
      t += IntToStr(ownSize - diff);
    }
    t += ',';
    t += IntToStr(int64_t(devRegs) * 2);
    if (ownSize != devRegs * 2) {
      c = clFail;
      --size;
      deviation = true;
      t += '*';
      t += IntToStr(ownSize);
    }
    // Shown by the marks; the log keeps a note for the engineer.
    if (deviation && SharedReport())
      SharedReport()->Log("EepState: Record Size deviation detected.");
  }
  edit.SetText(t);
  edit.SetColor(c);
  edit.SetFontSize(size);
}

}  // namespace vek
