/*
 * Names the Vek751, a 24-input panel of the 7xx family, by aliasing the shared 7xx revision sets
 * and configuration record. Its status record is the two-group tVek752sta, and its production
 * settings come from the shared cVek7xxProdini.
 */
#pragma once
// Vek751: the 751 panel of the 7xx family.
#include "device/modeltable.h"
#include "models/vek7xxtype.h"

namespace vek {

constexpr int cVek751Inputs = 24;
constexpr tRevSet cVek751is8 = cVek7xxis8;
constexpr tRevSet cVek751Dxm = cVek7xxDxm;
constexpr tRevSet cVek751Inv = cVek7xxInv;
constexpr tRevSet cVek751Key = cVek7xxKey;
constexpr tRevSet cVek751Dia = cVek7xxDia;
constexpr tRevSet cVek751Dim = cVek7xxDim;
constexpr tRevSet cVek751Dly = cVek7xxDly;
constexpr tRevSet cVek751Bot = cVek7xxBot;
constexpr tRevSet cIex751Bot = cIex7xxBot;
constexpr tRevSet cIdx751Bot = cIdx7xxBot;

using tVek751cfg = tVek753cfg;

constexpr const char* cVek751Model = "\\Vek751";
constexpr const char* cVek751Config = "\\Vek751\\Config";
constexpr const char* cVek751Firmware = "\\Vek751\\Firmware";

}  // namespace vek
