/*
 * Names the Vek752, a 32-input 7xx panel that fills exactly two 16-bit groups, by aliasing the
 * shared revision sets and configuration record. Boot revisions 120 and 140 mark the -EX and -DX
 * variants, and any other marks -MX.
 */
#pragma once
// Vek752: the 752 panel of the 7xx family.
#include "device/modeltable.h"
#include "models/vek7xxtype.h"

namespace vek {

constexpr int cVek752Inputs = 32;
constexpr tRevSet cVek752is8 = cVek7xxis8;
constexpr tRevSet cVek752Dxm = cVek7xxDxm;
constexpr tRevSet cVek752Inv = cVek7xxInv;
constexpr tRevSet cVek752Key = cVek7xxKey;
constexpr tRevSet cVek752Dia = cVek7xxDia;
constexpr tRevSet cVek752Dim = cVek7xxDim;
constexpr tRevSet cVek752Dly = cVek7xxDly;
constexpr tRevSet cVek752Bot = cVek7xxBot;
constexpr tRevSet cIex752Bot = cIex7xxBot;
constexpr tRevSet cIdx752Bot = cIdx7xxBot;

using tVek752cfg = tVek753cfg;

constexpr const char* cVek752Model = "\\Vek752";
constexpr const char* cVek752Config = "\\Vek752\\Config";
constexpr const char* cVek752Firmware = "\\Vek752\\Firmware";

}  // namespace vek
