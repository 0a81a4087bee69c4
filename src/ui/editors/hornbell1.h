#pragma once
// "Horn/Bell  Selection" of the configuration windows laid out over the editor's fields: one
// column per group under its label, one row per input with its swatch, number, "H", "B" and
// (where the editor has them) the inversion label.
#include <vector>

#include "editors/hornbell.h"

class QGroupBox;
class QWidget;

namespace vekui {

// The group box "GroupBox4" with the indicators of inputs 1..inputs in groups of perGroup.
QGroupBox* MakeHornBell(vek::TFormModel& model, int inputs, int groups, int perGroup,
                        bool inversion);
// The inversion labels under root: "NC" bold in the normal text colour, "no" grey.
void ShowInversionFonts(QWidget* root, const std::vector<vek::tCfgInput>& inputs);

}  // namespace vekui
