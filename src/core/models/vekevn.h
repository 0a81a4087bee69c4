#pragma once
// Event records of the panels with a clock and of the rack modules.
#include "models/record.h"

namespace vek {

// One event sample, 13 registers (the newest at 2560; the rack modules return four).
struct tVekEvn {
  uint16_t Smp = 0;
  uint32_t Seq = 0;  // 0 = no event
  uint16_t Typ = 0, Dat = 0;
  uint32_t Tim = 0;
  uint16_t Reg01 = 0, Reg23 = 0, Reg45 = 0, Dif01 = 0, Dif23 = 0, Dif45 = 0;
  static constexpr size_t kSize = 26;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Smp, 0);
    VEKF(Seq, 2);
    VEKF(Typ, 6);
    VEKF(Dat, 8);
    VEKF(Tim, 10);
    VEKF(Reg01, 14);
    VEKF(Reg23, 16);
    VEKF(Reg45, 18);
    VEKF(Dif01, 20);
    VEKF(Dif23, 22);
    VEKF(Dif45, 24);
  }
};
static_assert(rec::LayoutOk<tVekEvn>());

// One entry of a stored event log.
struct tVekSek {
  uint32_t Seq = 0;
  uint16_t Typ = 0, Dat = 0;
  uint32_t Tim = 0;
  uint16_t Dif01 = 0, Dif23 = 0, Dif45 = 0;
  static constexpr size_t kSize = 18;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Seq, 0);
    VEKF(Typ, 4);
    VEKF(Dat, 6);
    VEKF(Tim, 8);
    VEKF(Dif01, 12);
    VEKF(Dif23, 14);
    VEKF(Dif45, 16);
  }
};
static_assert(rec::LayoutOk<tVekSek>());

}  // namespace vek
