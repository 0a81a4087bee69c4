/*
 * Declares the Vek381, an 8-input panel that takes its configuration and status records from the
 * 272. It adds only its revision sets, its folder paths and tModel, the entry type of a model
 * table.
 */
#pragma once
// Vek381: the 8-input panel; it uses the 272's records.
#include <string>

#include "device/modeltable.h"
#include "models/vek272type.h"

namespace vek {

constexpr int cVek381Inputs = 8;

constexpr tRevSet cVek381Isa = Revs(1, 11, {14, 16, 40, 42});
constexpr tRevSet cVek381Inv = {8, 11, 14, 16};
constexpr tRevSet cVek381Dia = Revs(6, 11, {14, 16, 40, 42});
constexpr tRevSet cVek381Dim = {};
constexpr tRevSet cVek381Key = {};
constexpr tRevSet cVek381Dxm = {};

// Boot and application sets pair up per variant, for example boot 104 with application 14.
// Application revision 9 appears in both Smx and Ssx, so an application revision alone does not
// single out one pair.
constexpr tRevSet cVek381Bmx = {101}, cVek381Smx = {9};
constexpr tRevSet cVek381Bsx = {102}, cVek381Ssx = {9, 11, 22, 42};
constexpr tRevSet cVek381Bhf = {103}, cVek381Shf = {10};
constexpr tRevSet cVek381B43 = {104}, cVek381S43 = {14};
constexpr tRevSet cVek381Bkk = {105}, cVek381Skk = {16};
constexpr tRevSet cEx381Bot = {20}, cEx381Sof = {20};
constexpr tRevSet cDx381Bot = {40}, cDx381Sof = {40};
constexpr tRevSet cVek381Bot = {1}, cVek381S86 = Revs(1, 8, {20, 40});
constexpr tRevSet cEx381act = {20, 22}, cEx381tun = {22}, cDx381act = {40, 42};

using tVek381cfg = tVek272cfg;
using tVek381sta = tVek272sta;

// Model table entry: boot and application revision and a description.
struct tModel {
  // Bot and App are single bytes, wide enough for every revision listed here, the highest being
  // boot 105. Dsc is a std::string, so each entry owns its text.
  uint8_t Bot = 0;
  uint8_t App = 0;
  std::string Dsc;
};

constexpr tModelFolders cVek381Folders{"\\Vek381", "\\Vek381\\Config", "\\Vek381\\Firmware",
                                       "\\Vek381prod.ini"};
constexpr const char* cVek381Model = cVek381Folders.Model;
constexpr const char* cVek381Config = cVek381Folders.Config;
constexpr const char* cVek381Firmware = cVek381Folders.Firmware;
constexpr const char* cVek381Prodini = cVek381Folders.Prodini;

}  // namespace vek
