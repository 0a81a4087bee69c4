/*
 * Names the Vek753, the 36-input 7xx panel that needs three 16-bit groups, by aliasing the shared
 * revision sets. Its configuration record tVek753cfg and its three-group status record come from
 * the 7xx header.
 */
#pragma once
// Vek753: the 753 panel of the 7xx family.
#include "device/modeltable.h"
#include "models/vek7xxtype.h"

namespace vek {

constexpr int cVek753Inputs = 36;
constexpr tRevSet cVek753is8 = cVek7xxis8;
constexpr tRevSet cVek753Dxm = cVek7xxDxm;
constexpr tRevSet cVek753Inv = cVek7xxInv;
constexpr tRevSet cVek753Key = cVek7xxKey;
constexpr tRevSet cVek753Dia = cVek7xxDia;
constexpr tRevSet cVek753Dim = cVek7xxDim;
constexpr tRevSet cVek753Dly = cVek7xxDly;
constexpr tRevSet cVek753Bot = cVek7xxBot;
constexpr tRevSet cIex753Bot = cIex7xxBot;
constexpr tRevSet cIdx753Bot = cIdx7xxBot;

constexpr const char* cVek753Model = "\\Vek753";
constexpr const char* cVek753Config = "\\Vek753\\Config";
constexpr const char* cVek753Firmware = "\\Vek753\\Firmware";

}  // namespace vek
