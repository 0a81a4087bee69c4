/*
 * Picks the configuration editor for a detected unit: each row of cEditorRows pairs a model code,
 * or a whole boot identity word, with a factory. EditorRowOf scans the rows in order, and
 * MakeEditorFor builds the editor through the first row that matches. Each factory is a template
 * instance bound to a descriptor, so a row holds a plain function pointer.
 */
#include "editors/editortable.h"

#include <iterator>

#include "device/modeltable.h"
#include "editors/rackcfg.h"
#include "editors/vek384cfg.h"
#include "editors/vek7xxcfg.h"

namespace vek {

namespace {

// Instantiated once per descriptor, so each row's make needs no captured state.
template <const tVek7xxDesc& D>
std::unique_ptr<TCfgEditor> Make7xx(IEditorHost& host) {
  return std::make_unique<TVek7xxCfg>(D, host);
}
std::unique_ptr<TCfgEditor> Make384(IEditorHost& host) {
  return std::make_unique<TVek384Cfg>(host);
}
template <const tRackDesc& D>
std::unique_ptr<TCfgEditor> MakeRack(IEditorHost& host) {
  return std::make_unique<TRackCfg>(D, host);
}

// One row per editor; a model told by its whole boot identity word comes before the rows
// that look at the model code only.
const tEditorRow cEditorRows[] = {
    {.botMod = 0, .botReg = cVek271Bid, .make = &Make7xx<cVek271Desc>},
    {.botMod = cVek272Fid, .botReg = 0, .make = &Make7xx<cVek272Desc>},
    {.botMod = cVek381Fid, .botReg = 0, .make = &Make7xx<cVek381Desc>},
    {.botMod = cVek382Fid, .botReg = 0, .make = &Make7xx<cVek382Desc>},
    {.botMod = cVek383Fid, .botReg = 0, .make = &Make7xx<cVek383Desc>},
    {.botMod = cVek384Fid, .botReg = 0, .make = &Make384},
    {.botMod = cVek753Fid, .botReg = 0, .make = &Make7xx<cVek753Desc>},
    {.botMod = cVek752Fid, .botReg = 0, .make = &Make7xx<cVek752Desc>},
    {.botMod = cVek751Fid, .botReg = 0, .make = &Make7xx<cVek751Desc>},
    {.botMod = cVek493Fid, .botReg = 0, .make = &MakeRack<cVek493Desc>},
    {.botMod = cVek494Fid, .botReg = 0, .make = &MakeRack<cVek494Desc>},
};

}  // namespace

std::vector<tEditorRow> EditorRows() {
  return {std::begin(cEditorRows), std::end(cEditorRows)};
}

const tEditorRow* EditorRowOf(uint8_t botMod, uint16_t botReg) {
  for (const tEditorRow& r : cEditorRows)
    if (r.botReg != 0 ? r.botReg == botReg : r.botMod == botMod) return &r;
  return nullptr;
}

std::unique_ptr<TCfgEditor> MakeEditorFor(uint8_t botMod, uint16_t botReg, IEditorHost& host) {
  const tEditorRow* r = EditorRowOf(botMod, botReg);
  // nullptr when no row serves the unit.
  return r ? r->make(host) : nullptr;
}

}  // namespace vek
