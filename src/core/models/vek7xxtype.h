#pragma once
// The 7xx family (751, 752, 753): records and revision sets shared by the three models. The
// model modules Vek751type, Vek752type and Vek753type name them per model.
#include "models/isarec.h"
#include "models/vekpanel.h"

namespace vek {

// Production settings shared by the three models.
constexpr const char* cVek7xxProdini = "\\Vek7xxProd.ini";

// Revision sets, the same for the three models.
constexpr tRevSet cVek7xxis8 = Revs(1, 8);  // older, shorter sequence record
constexpr tRevSet cVek7xxDxm = {8, 9};      // "DX Mode Locked"
constexpr tRevSet cVek7xxInv = {9};         // input inversion
constexpr tRevSet cVek7xxKey = {9};         // remote keys
constexpr tRevSet cVek7xxDia = Revs(6, 9);  // communication diagnostic
constexpr tRevSet cVek7xxDim = {};
constexpr tRevSet cVek7xxDly = {};
constexpr tRevSet cVek7xxBot = {100, 101, 102};  // boot revisions of the "-MX" variant
constexpr tRevSet cIex7xxBot = {120};            // "-EX"
constexpr tRevSet cIdx7xxBot = {140};            // "-DX"

// Variant suffix from the boot revision: "-DX", "-EX", else "-MX".
inline const char* Vek7xxVariant(int botRev) {
  return cIdx7xxBot.Has(botRev) ? "-DX" : cIex7xxBot.Has(botRev) ? "-EX" : "-MX";
}

// Configuration image, assembled from registers 51 (low 3 bits), 14, 16, 17, 44-47.
struct tVek753cfg {
  uint16_t EepSta = 0, ModIdf = 0, SetTmo = 0, ClrTmo = 0;
  uint8_t CalSiz = 0, CalReg = 0;
  uint16_t Unused = 0;
  uint8_t EepSiz = 0, EepReg = 0;
  uint16_t CalSta = 0;
  static constexpr size_t kSize = 16;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(EepSta, 0);
    VEKF(ModIdf, 2);
    VEKF(SetTmo, 4);
    VEKF(ClrTmo, 6);
    VEKF(CalSiz, 8);
    VEKF(CalReg, 9);
    VEKF(Unused, 10);
    VEKF(EepSiz, 12);
    VEKF(EepReg, 13);
    VEKF(CalSta, 14);
  }
};
static_assert(rec::LayoutOk<tVek753cfg>());

using tVek753sta = tVekStaG<3>;  // 74 bytes, 37 words
using tVek752sta = tVekStaG<2>;  // 52 bytes, 26 words
using tVek751sta = tVek752sta;
static_assert(rec::LayoutOk<tVek753sta>() && tVek753sta::kSize == 74);
static_assert(rec::LayoutOk<tVek752sta>() && tVek752sta::kSize == 52);

using tVek753tim = tVekTim;
using tVek752tim = tVekTim;
using tVek751tim = tVekTim;

// Remote input record of the 753 (8 words at 3328); the check words come before group 3.
struct tVek753dxs {
  uint16_t GirRem = 0, GirAkt = 0, Gi2Rem = 0, Gi2Akt = 0, SumRem = 0, SumAkt = 0, Gi3Rem = 0,
           Gi3Akt = 0;
  static constexpr size_t kSize = 16;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(GirRem, 0);
    VEKF(GirAkt, 2);
    VEKF(Gi2Rem, 4);
    VEKF(Gi2Akt, 6);
    VEKF(SumRem, 8);
    VEKF(SumAkt, 10);
    VEKF(Gi3Rem, 12);
    VEKF(Gi3Akt, 14);
  }
  // Sets the check words from the record's own words; the sender calls it just before writing.
  void Seal() {
    SumRem = uint16_t(GirRem ^ Gi2Rem ^ uint16_t(~Gi3Rem));
    SumAkt = uint16_t(GirAkt ^ Gi2Akt ^ uint16_t(~Gi3Akt));
  }
};
static_assert(rec::LayoutOk<tVek753dxs>());

// Remote input record of the 751 and 752 (6 words at 3328).
struct tVek752dxs {
  uint16_t GirRem = 0, GirAkt = 0, Gi2Rem = 0, Gi2Akt = 0, SumRem = 0, SumAkt = 0;
  static constexpr size_t kSize = 12;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(GirRem, 0);
    VEKF(GirAkt, 2);
    VEKF(Gi2Rem, 4);
    VEKF(Gi2Akt, 6);
    VEKF(SumRem, 8);
    VEKF(SumAkt, 10);
  }
  void Seal() {
    SumRem = uint16_t(GirRem ^ uint16_t(~Gi2Rem));
    SumAkt = uint16_t(GirAkt ^ uint16_t(~Gi2Akt));
  }
};
static_assert(rec::LayoutOk<tVek752dxs>());

// The same words without check words (declared, not transferred).
struct tVek753dxb {
  uint16_t GirRem = 0, GirAkt = 0, Gi2Rem = 0, Gi2Akt = 0, Gi3Rem = 0, Gi3Akt = 0;
  static constexpr size_t kSize = 12;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(GirRem, 0);
    VEKF(GirAkt, 2);
    VEKF(Gi2Rem, 4);
    VEKF(Gi2Akt, 6);
    VEKF(Gi3Rem, 8);
    VEKF(Gi3Akt, 10);
  }
};
struct tVek752dxb {
  uint16_t GirRem = 0, GirAkt = 0, Gi2Rem = 0, Gi2Akt = 0;
  static constexpr size_t kSize = 8;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(GirRem, 0);
    VEKF(GirAkt, 2);
    VEKF(Gi2Rem, 4);
    VEKF(Gi2Akt, 6);
  }
};
static_assert(rec::LayoutOk<tVek753dxb>() && rec::LayoutOk<tVek752dxb>());

// Full sequence record of the 7xx, 119 registers at 128.
struct tVek752isa {
  std::array<tIsaGrp, 3> Grp{};
  uint16_t AlmTim = 0, RngTim = 0;
  uint8_t TstBtn = 0, HrnBtn = 0, SelRst = 0, SelHrn = 0, SelTst = 0, SelAck = 0, SelUnm = 0,
          SelFut = 0;
  uint16_t InpInv = 0, In2Inv = 0, In3Inv = 0;
  uint8_t DimTim = 0, DimFut = 0, DimBrg = 0, DimLev = 0, GraChn = 0, GraFut = 0;
  uint16_t GraDet = 0, GraClr = 0;
  uint8_t GrbChn = 0, GrbFut = 0;
  uint16_t GrbDet = 0, GrbClr = 0;
  static constexpr size_t kSize = 238;
  static constexpr tIsaTraits kIsa{false, false};  // dimmer and delay bytes stay 0
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Grp, 0);
    VEKF(AlmTim, 204);
    VEKF(RngTim, 206);
    VEKF(TstBtn, 208);
    VEKF(HrnBtn, 209);
    VEKF(SelRst, 210);
    VEKF(SelHrn, 211);
    VEKF(SelTst, 212);
    VEKF(SelAck, 213);
    VEKF(SelUnm, 214);
    VEKF(SelFut, 215);
    VEKF(InpInv, 216);
    VEKF(In2Inv, 218);
    VEKF(In3Inv, 220);
    VEKF(DimTim, 222);
    VEKF(DimFut, 223);
    VEKF(DimBrg, 224);
    VEKF(DimLev, 225);
    VEKF(GraChn, 226);
    VEKF(GraFut, 227);
    VEKF(GraDet, 228);
    VEKF(GraClr, 230);
    VEKF(GrbChn, 232);
    VEKF(GrbFut, 233);
    VEKF(GrbDet, 234);
    VEKF(GrbClr, 236);
  }
};
static_assert(rec::LayoutOk<tVek752isa>());

using tVek753is8 = tVekIs8G<3>;  // 210 bytes, 105 registers
using tVek752is8 = tVekIs8G<2>;  // 142 bytes, 71 registers
static_assert(rec::LayoutOk<tVek753is8>() && tVek753is8::kSize == 210);
static_assert(rec::LayoutOk<tVek752is8>() && tVek752is8::kSize == 142);

}  // namespace vek
