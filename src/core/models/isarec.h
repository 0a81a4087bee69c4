#pragma once
// Building blocks of the panels' alarm-sequence records (registers from 128): one word per
// setting and group of 16 inputs (bit n = input 16g + n + 1).
#include <cstdint>

#include "models/record.h"

namespace vek {

#define VEK_STATE8(P, o)  \
  VEKF(P##Red, (o) + 0);  \
  VEKF(P##Grn, (o) + 2);  \
  VEKF(P##Blu, (o) + 4);  \
  VEKF(P##Sld, (o) + 6);  \
  VEKF(P##Bln, (o) + 8);  \
  VEKF(P##Buz, (o) + 10); \
  VEKF(P##Ro1, (o) + 12); \
  VEKF(P##Ro2, (o) + 14)
#define VEK_STATE7(P, o)  \
  VEKF(P##Red, (o) + 0);  \
  VEKF(P##Grn, (o) + 2);  \
  VEKF(P##Sld, (o) + 4);  \
  VEKF(P##Bln, (o) + 6);  \
  VEKF(P##Buz, (o) + 8);  \
  VEKF(P##Ro1, (o) + 10); \
  VEKF(P##Ro2, (o) + 12)

// Group block of the full form, 34 words: First Alarm, Momentary, Acknowledged (+ AckSil),
// Ring Back (+ RnbRes). Groups 2 and 3 are named Al2/Mo2/Ac2/Rn2 and Al3/... on the device.
struct tIsaGrp {
  uint16_t AlmRed = 0, AlmGrn = 0, AlmBlu = 0, AlmSld = 0, AlmBln = 0, AlmBuz = 0, AlmRo1 = 0,
           AlmRo2 = 0;
  uint16_t MomRed = 0, MomGrn = 0, MomBlu = 0, MomSld = 0, MomBln = 0, MomBuz = 0, MomRo1 = 0,
           MomRo2 = 0;
  uint16_t AckRed = 0, AckGrn = 0, AckBlu = 0, AckSld = 0, AckBln = 0, AckBuz = 0, AckRo1 = 0,
           AckRo2 = 0;
  uint16_t AckSil = 0;
  uint16_t RngRed = 0, RngGrn = 0, RngBlu = 0, RngSld = 0, RngBln = 0, RngBuz = 0, RngRo1 = 0,
           RngRo2 = 0;
  uint16_t RnbRes = 0;
  static constexpr size_t kSize = 68;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEK_STATE8(Alm, 0);
    VEK_STATE8(Mom, 16);
    VEK_STATE8(Ack, 32);
    VEKF(AckSil, 48);
    VEK_STATE8(Rng, 50);
    VEKF(RnbRes, 66);
  }
};
static_assert(rec::LayoutOk<tIsaGrp>());

// Short group block of the 272, 381 and 382, 30 words: no blue, states in the order First
// Alarm, Acknowledged, Ring Back, Momentary.
struct tIsaShort {
  uint16_t AlmRed = 0, AlmGrn = 0, AlmSld = 0, AlmBln = 0, AlmBuz = 0, AlmRo1 = 0, AlmRo2 = 0;
  uint16_t AckRed = 0, AckGrn = 0, AckSld = 0, AckBln = 0, AckBuz = 0, AckRo1 = 0, AckRo2 = 0;
  uint16_t RngRed = 0, RngGrn = 0, RngSld = 0, RngBln = 0, RngBuz = 0, RngRo1 = 0, RngRo2 = 0;
  uint16_t MomRed = 0, MomGrn = 0, MomSld = 0, MomBln = 0, MomBuz = 0, MomRo1 = 0, MomRo2 = 0;
  uint16_t AckSil = 0, RnbRes = 0;
  static constexpr size_t kSize = 60;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEK_STATE7(Alm, 0);
    VEK_STATE7(Ack, 14);
    VEK_STATE7(Rng, 28);
    VEK_STATE7(Mom, 42);
    VEKF(AckSil, 56);
    VEKF(RnbRes, 58);
  }
};
static_assert(rec::LayoutOk<tIsaShort>());

// Which optional parts of a sequence record the conversion to and from tIsa18 fills.
struct tIsaTraits {
  bool dimmer = false;  // DimTim, DimBrg (with DimOpt in its high nibble), DimLev
  bool delays = false;  // GraChn (with GrpOpt in its high nibble), GraFun.., GrbClr
};

// Older sequence records (revisions 1-8): G group blocks then the timers and buttons.
template <int G>
struct tVekIs8G {
  std::array<tIsaGrp, G> Grp{};
  uint16_t AlmTim = 0, RngTim = 0;
  uint8_t TstBtn = 0, HrnBtn = 0;
  static constexpr size_t kSize = 68 * G + 6;
  static constexpr tIsaTraits kIsa{false, false};
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    constexpr size_t e = 68 * G;
    VEKF(Grp, 0);
    VEKF(AlmTim, e);
    VEKF(RngTim, e + 2);
    VEKF(TstBtn, e + 4);
    VEKF(HrnBtn, e + 5);
  }
};
}  // namespace vek
