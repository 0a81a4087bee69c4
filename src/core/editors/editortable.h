#pragma once
// Which configuration editor serves an attached unit: one row per editor, looked up by the
// identity detection found. vekcli and production pick the editor here, so a new editor
// becomes reachable by adding its row.
#include <cstdint>
#include <memory>
#include <vector>

#include "editors/editor.h"

namespace vek {

struct tEditorRow {
  uint8_t botMod;   // model code of the boot identity (BotMod)
  uint16_t botReg;  // whole boot identity word when the model is told by it; 0: BotMod only
  std::unique_ptr<TCfgEditor> (*make)(IEditorHost& host);
};

// The editor of the unit whose boot identity is botReg (model code botMod); nullptr when no
// editor serves it.
// Every row, in the table's order.
std::vector<tEditorRow> EditorRows();
const tEditorRow* EditorRowOf(uint8_t botMod, uint16_t botReg);
std::unique_ptr<TCfgEditor> MakeEditorFor(uint8_t botMod, uint16_t botReg, IEditorHost& host);

}  // namespace vek
