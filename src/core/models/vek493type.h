/*
 * Declares the Vek493 rack control module: its configuration and status images, the register bases
 * for its timers and output commands, and a helper that builds an output command word. Its status
 * image reports each quantity as three words, one per slot. Log entries reuse the 494's
 * tVek494sek.
 */
#pragma once
// Vek493: the rack control module KARV-5 ("Karv55").
#include "device/modeltable.h"
#include "models/vek494type.h"

namespace vek {

constexpr uint16_t cVek493Bot = 101;
constexpr uint16_t cTimIrg = 0x40;  // clock taken from IRIG-B
constexpr uint16_t cTimLck = 0x40;

// Module types that may sit in the three slots (TypId1..TypId3).
constexpr uint16_t cModTyp = 21, cModTy5 = 76, cModTy8 = 131, cModTyS = 38;

// Registers 18..23 hold the same six values as tVek493cfg's SetTmo..PulTi3 at bytes 4..15.
constexpr uint16_t cReg493Tmr = 18;  // SetTmo, ClrTmo, PulTim, PulTi1..3: 6 words
// Slot k in 0..2 uses register 64, 65 or 66.
constexpr uint16_t cReg493Cmd = 64;  // + k: output command word k (k = 0..2)

struct tVek493cfg {
  uint16_t EepSta = 0, ModIdf = 0, SetTmo = 0, ClrTmo = 0, PulTim = 0, PulTi1 = 0, PulTi2 = 0,
           PulTi3 = 0;
  static constexpr size_t kSize = 16;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(EepSta, 0);
    VEKF(ModIdf, 2);
    VEKF(SetTmo, 4);
    VEKF(ClrTmo, 6);
    VEKF(PulTim, 8);
    VEKF(PulTi1, 10);
    VEKF(PulTi2, 12);
    VEKF(PulTi3, 14);
  }
};
static_assert(rec::LayoutOk<tVek493cfg>());

struct tVek493sta {
  uint32_t Tim = 0;
  uint16_t Dat = 0, StaFlg = 0;
  // Seven kinds of word, three each (one per slot), fill bytes 8..49, so kSize 50 = 25 words.
  // TypId1..3 carry the module type values listed above.
  uint16_t GirOnn = 0, GirOn2 = 0, GirOn3 = 0, OutOnn = 0, OutOn2 = 0, OutOn3 = 0, FaiOnn = 0,
           FaiOn2 = 0, FaiOn3 = 0, XxxOnn = 0, XxxOn2 = 0, XxxOn3 = 0, CmdOnn = 0, CmdOn2 = 0,
           CmdOn3 = 0, TypId1 = 0, TypId2 = 0, TypId3 = 0, PulOt1 = 0, PulOt2 = 0, PulOt3 = 0;
  static constexpr size_t kSize = 50;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Tim, 0);
    VEKF(Dat, 4);
    VEKF(StaFlg, 6);
    VEKF(GirOnn, 8);
    VEKF(GirOn2, 10);
    VEKF(GirOn3, 12);
    VEKF(OutOnn, 14);
    VEKF(OutOn2, 16);
    VEKF(OutOn3, 18);
    VEKF(FaiOnn, 20);
    VEKF(FaiOn2, 22);
    VEKF(FaiOn3, 24);
    VEKF(XxxOnn, 26);
    VEKF(XxxOn2, 28);
    VEKF(XxxOn3, 30);
    VEKF(CmdOnn, 32);
    VEKF(CmdOn2, 34);
    VEKF(CmdOn3, 36);
    VEKF(TypId1, 38);
    VEKF(TypId2, 40);
    VEKF(TypId3, 42);
    VEKF(PulOt1, 44);
    VEKF(PulOt2, 46);
    VEKF(PulOt3, 48);
  }
};
static_assert(rec::LayoutOk<tVek493sta>());
using tVek493sek = tVek494sek;

// A 493 output command: the word read from register 64 + k with only bit b changed.
constexpr uint16_t SetOutputBit(uint16_t word, int bit, bool on) {
  // bit must be 0..15 to reach the word. For example, word 0x0005 with bit 1 on gives 0x0007, and
  // with bit 0 off gives 0x0004. Bits 16..31 leave the word unchanged once the result is cut to 16
  // bits.
  return on ? uint16_t(word | (1u << bit)) : uint16_t(word & ~(1u << bit));
}

constexpr tModelFolders cVek493Folders{"\\Vek493", "\\Vek493\\Config", "\\Vek493\\Firmware",
                                       "\\Vek493prod.ini"};
constexpr const char* cVek493Model = cVek493Folders.Model;
constexpr const char* cVek493Config = cVek493Folders.Config;
constexpr const char* cVek493Firmware = cVek493Folders.Firmware;
constexpr const char* cVek493Prodini = cVek493Folders.Prodini;

}  // namespace vek
