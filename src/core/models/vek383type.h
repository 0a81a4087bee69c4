/*
 * Declares the Vek383, a 24-input panel whose inputs fill two 16-bit groups. Its sequence record
 * comes in three layouts chosen by revision: tVekIs8G<2> for 1-4, tVek383is7 for 5-7, 9 and 10,
 * and tVek383isa for 8 and 11. The last two share their first 148 bytes. Status and clock records
 * are the shared generic types, while the configuration image is the 383's own.
 */
#pragma once
// Vek383: the 24-input panel with clock and events.
#include "device/modeltable.h"
#include "models/isarec.h"
#include "models/vekpanel.h"

namespace vek {

constexpr int cVek383Inputs = 24;

// The record sets split the Isa range without overlap. is4 takes 1-4 and is7 takes 5, 6, 7, 9 and
// 10, leaving 8 and 11, which is exactly cVek383Dly.
constexpr tRevSet cVek383is4 = Revs(1, 4);
constexpr tRevSet cVek383is7 = {5, 6, 7, 9, 10};
constexpr tRevSet cVek383Isa = Revs(1, 11);
constexpr tRevSet cVek383Inv = Revs(5, 11);
constexpr tRevSet cVek383Dim = {5, 7, 8, 9, 10, 11};
constexpr tRevSet cVek383Dia = Revs(4, 11);
constexpr tRevSet cVek383Dly = {8, 11};
constexpr tRevSet cVek383Key = {};

// Boot/application pairs per variant. The five Sx boot revisions 101..105 each bring their own
// application revisions; for example, boot 103 goes with 9 and 11.
constexpr tRevSet cSx383bot = {101}, cSx383app = Revs(1, 5);
constexpr tRevSet cSx383bot2 = {102}, cSx383app2 = Revs(6, 8);
constexpr tRevSet cSx383bot3 = {103}, cSx383app3 = {9, 11};
constexpr tRevSet cSx383bot4 = {104}, cSx383app4 = {10};
constexpr tRevSet cSx383bot5 = {105}, cSx383app5 = {12};
constexpr tRevSet cEx383bot = {120}, cEx383app = {20};
constexpr tRevSet cDx383bot = {140}, cDx383app = {40};

struct tVek383cfg {
  // Five words in 10 bytes. EepSiz and EepReg are single bytes that share the word at offset 8.
  uint16_t EepSta = 0, ModIdf = 0, SetTmo = 0, ClrTmo = 0;
  uint8_t EepSiz = 0, EepReg = 0;
  static constexpr size_t kSize = 10;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(EepSta, 0);
    VEKF(ModIdf, 2);
    VEKF(SetTmo, 4);
    VEKF(ClrTmo, 6);
    VEKF(EepSiz, 8);
    VEKF(EepReg, 9);
  }
};
static_assert(rec::LayoutOk<tVek383cfg>());
using tVek383sta = tVekStaG<2>;
using tVek383tim = tVekTim;

// Sequence record of revisions outside is4 and is7 (8, 11): dimmer and delays.
struct tVek383isa {
  // The two tIsaGrp blocks fill bytes 0..135, 68 bytes each. The fields after them sit at the same
  // offsets as in tVek383is7, up to DimLev at byte 147.
  std::array<tIsaGrp, 2> Grp{};
  uint16_t AlmTim = 0, RngTim = 0;
  uint8_t TstBtn = 0, HrnBtn = 0;
  uint16_t InpInv = 0;
  uint8_t In2Inv = 0, DimTim = 0, DimBrg = 0, DimLev = 0, GraChn = 0, GraFun = 0;
  uint16_t GraDet = 0, GraClr = 0;
  uint8_t GrbChn = 0, GrbFun = 0;
  uint16_t GrbDet = 0, GrbClr = 0;
  // 160 bytes = 80 registers. GraChn..GrbClr follow from byte 148 and exist only in this layout.
  static constexpr size_t kSize = 160;
  // The second trait is true only in this record, the one used by the delay revisions 8 and 11.
  static constexpr tIsaTraits kIsa{true, true};
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Grp, 0);
    VEKF(AlmTim, 136);
    VEKF(RngTim, 138);
    VEKF(TstBtn, 140);
    VEKF(HrnBtn, 141);
    VEKF(InpInv, 142);
    VEKF(In2Inv, 144);
    VEKF(DimTim, 145);
    VEKF(DimBrg, 146);
    VEKF(DimLev, 147);
    VEKF(GraChn, 148);
    VEKF(GraFun, 149);
    VEKF(GraDet, 150);
    VEKF(GraClr, 152);
    VEKF(GrbChn, 154);
    VEKF(GrbFun, 155);
    VEKF(GrbDet, 156);
    VEKF(GrbClr, 158);
  }
};
static_assert(rec::LayoutOk<tVek383isa>());

// Revisions 5-7, 9, 10: as tVek383isa up to DimLev.
struct tVek383is7 {
  std::array<tIsaGrp, 2> Grp{};
  uint16_t AlmTim = 0, RngTim = 0;
  uint8_t TstBtn = 0, HrnBtn = 0;
  uint16_t InpInv = 0;
  uint8_t In2Inv = 0, DimTim = 0, DimBrg = 0, DimLev = 0;
  // 148 bytes = 74 registers, the same prefix as tVek383isa, ending at DimLev.
  static constexpr size_t kSize = 148;
  static constexpr tIsaTraits kIsa{true, false};
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Grp, 0);
    VEKF(AlmTim, 136);
    VEKF(RngTim, 138);
    VEKF(TstBtn, 140);
    VEKF(HrnBtn, 141);
    VEKF(InpInv, 142);
    VEKF(In2Inv, 144);
    VEKF(DimTim, 145);
    VEKF(DimBrg, 146);
    VEKF(DimLev, 147);
  }
};
static_assert(rec::LayoutOk<tVek383is7>());

// Revisions 1-4: the two-group record with timers and buttons only.
using tVek383is4 = tVekIs8G<2>;

constexpr tModelFolders cVek383Folders{"\\Vek383", "\\Vek383\\Config", "\\Vek383\\Firmware",
                                       "\\Vek383prod.ini"};
constexpr const char* cVek383Model = cVek383Folders.Model;
constexpr const char* cVek383Config = cVek383Folders.Config;
constexpr const char* cVek383Firmware = cVek383Folders.Firmware;
constexpr const char* cVek383Prodini = cVek383Folders.Prodini;

}  // namespace vek
