#pragma once
// Small routines every window shares: the "+"/"-" stepper of numeric fields, updating a field
// from polled data, and the device record state display.
#include <cstdint>
#include <string>

#include "forms/uimodel.h"

namespace vek {

// Steps or reads a numeric field. sender is a "+"/"-" button (its tag is the step; Shift at
// the last IsBusy multiplies by 10, Ctrl by 5; clamped to [mn, mx]) or the edit itself (read
// with the validated reader, LbEdttoInt when dots <= 0 else LbEdttoDot; not clamped). Returns
// whether value changed; a button writes the new value back into the edit.
bool ButonWheel(TField& edit, TField* sender, int32_t mn, int32_t dots, int32_t& value, int32_t mx);
// Short form: a button adds its tag to the edit's integer (0 when it does not parse).
void ButonWheel(TField& edit, TField* sender, int32_t mn, int32_t mx);
// Sets a field from polled data unless the user is typing in it (then runs its change handler).
void LbEditText(TField& edit, const std::string& text);
// Shows a device's stored-record state: "$" + 2 hex digits + ", Good"/", Saved"/", Edited"/
// ", Undef"; in administrator mode also the record sizes with deviation marks.
void EepState(TField& edit, int32_t state, int32_t ownSize, int32_t diff, int32_t devRegs,
              int32_t devSize);
// The stored-record state after an action that changed it without reading it back ("Write
// Config", "Set Eeprom"): unknown until the next read, shown "?" on grey rather than the last
// state read in a confident colour.
void EepStateUnknown(TField& edit);

}  // namespace vek
