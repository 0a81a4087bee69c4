/*
 * Defines the register images of the Vek272 panel, which the 271, 381 and 382 modules alias for
 * their configuration and status. Each struct fixes its fields at byte offsets through VEKF and
 * states its length in bytes in kSize, so half of kSize is the register count. rec::LayoutOk is
 * checked at compile time after each struct. The revision sets say which boot and application
 * revisions carry a record or feature, and the register constants give the start of each service
 * area.
 */
#pragma once
// Vek272: the second-generation 16-input panel. Its records are shared with the 271, 381 and
// 382 (see their modules).
#include "device/modeltable.h"
#include "models/isarec.h"
#include "models/vekpanel.h"

namespace vek {

constexpr int cVek272Inputs = 16;
constexpr uint16_t cTimVld = 0x0020;     // clock valid (272, 381)
constexpr uint16_t cTimSyn272 = 0x0040;  // clock synchronised (272, 381)
constexpr uint16_t cOscExt = 0x0400;     // external oscillator in use (272, 381)

constexpr tRevSet cVek272Isa = Revs(2, 10, {12, 15, 40, 42});
constexpr tRevSet cVek272Inv = {8, 9};
constexpr tRevSet cVek272Dia = Revs(6, 10, {12, 15, 42});
constexpr tRevSet cVek272Old = {1};
constexpr tRevSet cVek272Dim = {};
constexpr tRevSet cVek272Key = {};
constexpr tRevSet cVek272Dxm = {};

// Boot and application revision sets come in pairs, one pair per variant; for example boot
// revision 103 goes with application revision 10.
constexpr tRevSet cMx272bot = {1}, cMx272app = Revs(1, 8, {20, 40});
constexpr tRevSet cMx272bot1 = {101}, cMx272app1 = {9};
constexpr tRevSet cSt272bot = {102}, cSt272app = {9, 22, 42};
constexpr tRevSet cHf272bot = {103}, cHf272app = {10};
constexpr tRevSet cSt272bot4 = {104}, cSt272app4 = {12};
constexpr tRevSet cSt272bot5 = {105}, cSt272app5 = {15};
constexpr tRevSet cEx272bot = {20}, cEx272sof = {20};
constexpr tRevSet cEx272bot2 = {122}, cEx272sof2 = {22};
constexpr tRevSet cDx272bot = {40}, cDx272sof = {40};
constexpr tRevSet cDx272bot2 = {142}, cDx272sof2 = {42};
constexpr tRevSet cDx272bot5 = {145}, cDx272sof5 = {45};
constexpr tRevSet cEx272act = {20, 22}, cEx272tun = {22}, cDx272act = {40, 42};

// Registers of the small panels' service areas.
constexpr uint16_t cReg272Exo = 96;    // tVek272exo, 6 words
// OscTun is the second word of tVek272tun (byte offset 2), which gives register 112 + 1 = 113.
// None of the other twelve words is marked writable.
constexpr uint16_t cReg272Tun = 112;   // tVek272tun, 13 words (113 OscTun writable)
constexpr uint16_t cReg272Smp = 2304;  // tVek272smp, 19 words

// Configuration image: EepSta from register 35, ModIdf 14, HrnSel..ClrTmo 16-19 (only
// SetTmo/ClrTmo, at 18-19, on firmware with a sequence record).
struct tVek272cfg {
  uint16_t EepSta = 0, ModIdf = 0, HrnSel = 0, BelSel = 0, SetTmo = 0, ClrTmo = 0;
  static constexpr size_t kSize = 12;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(EepSta, 0);
    VEKF(ModIdf, 2);
    VEKF(HrnSel, 4);
    VEKF(BelSel, 6);
    VEKF(SetTmo, 8);
    VEKF(ClrTmo, 10);
  }
};
static_assert(rec::LayoutOk<tVek272cfg>());

struct tVek272sta {
  // Tim takes the first four bytes, so Dat starts at byte 4 and the twelve 16-bit words fill bytes
  // 6..27, giving kSize 28 = 14 words.
  uint32_t Tim = 0;
  uint16_t Dat = 0, StaFlg = 0, GirOnn = 0, GirAkt = 0, GirHld = 0, GirSil = 0, GirAlm = 0,
           GirMom = 0, GirAck = 0, GirRnb = 0, GirRed = 0, GirGrn = 0;
  static constexpr size_t kSize = 28;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Tim, 0);
    VEKF(Dat, 4);
    VEKF(StaFlg, 6);
    VEKF(GirOnn, 8);
    VEKF(GirAkt, 10);
    VEKF(GirHld, 12);
    VEKF(GirSil, 14);
    VEKF(GirAlm, 16);
    VEKF(GirMom, 18);
    VEKF(GirAck, 20);
    VEKF(GirRnb, 22);
    VEKF(GirRed, 24);
    VEKF(GirGrn, 26);
  }
};
static_assert(rec::LayoutOk<tVek272sta>());

// Short live image at 32; the monitor copies it into a tVek272sta image.
struct tVek272rtu {
  // Nine words (kSize 18). tVek272sta has no SelHrn, SelBel or SelBlu, and this image has no Tim,
  // Dat, GirSil, GirAlm, GirMom, GirAck or GirRnb.
  uint16_t GirOnn = 0, GirAkt = 0, GirHld = 0, StaFlg = 0, SelHrn = 0, SelBel = 0, SelBlu = 0,
           GirRed = 0, GirGrn = 0;
  static constexpr size_t kSize = 18;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(GirOnn, 0);
    VEKF(GirAkt, 2);
    VEKF(GirHld, 4);
    VEKF(StaFlg, 6);
    VEKF(SelHrn, 8);
    VEKF(SelBel, 10);
    VEKF(SelBlu, 12);
    VEKF(GirRed, 14);
    VEKF(GirGrn, 16);
  }
};
static_assert(rec::LayoutOk<tVek272rtu>());

struct tVek272exo {
  uint16_t OscCon1 = 0, OscCon2 = 0, OscCon3 = 0, OscStat = 0, OscEnb = 0, OscFrq = 0;
  static constexpr size_t kSize = 12;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(OscCon1, 0);
    VEKF(OscCon2, 2);
    VEKF(OscCon3, 4);
    VEKF(OscStat, 6);
    VEKF(OscEnb, 8);
    VEKF(OscFrq, 10);
  }
};
static_assert(rec::LayoutOk<tVek272exo>());

struct tVek272tun {
  // All words are signed except TimLap. kSize 26 covers the 13 words from register 112, so a field
  // at byte offset n is register 112 + n/2; for example, OscErr at byte 20 is register 122.
  int16_t EepSiz = 0, OscTun = 0, TimDif = 0;
  uint16_t TimLap = 0;
  int16_t TimVar = 0, OscNxt = 0, OscNx1 = 0, OscNx2 = 0, OscNx3 = 0, TimMnr = 0, OscErr = 0,
          OscOfs = 0, TimMea = 0;
  static constexpr size_t kSize = 26;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(EepSiz, 0);
    VEKF(OscTun, 2);
    VEKF(TimDif, 4);
    VEKF(TimLap, 6);
    VEKF(TimVar, 8);
    VEKF(OscNxt, 10);
    VEKF(OscNx1, 12);
    VEKF(OscNx2, 14);
    VEKF(OscNx3, 16);
    VEKF(TimMnr, 18);
    VEKF(OscErr, 20);
    VEKF(OscOfs, 22);
    VEKF(TimMea, 24);
  }
};
static_assert(rec::LayoutOk<tVek272tun>());

// One key sample: 14-bit time stamp and key word.
struct tVek272key {
  // Tim holds the 14-bit stamp. With the ms-of-day mask 0x3FFF it wraps every 16384 ms, so
  // 3,600,000 ms (one hour) is stored as 11904.
  uint16_t Tim = 0, Key = 0;
  static constexpr size_t kSize = 4;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Tim, 0);
    VEKF(Key, 2);
  }
};
// Key and time sample at 2304; writing 2304 sets the time stamp (ms of day AND 0x3FFF).
struct tVek272smp {
  uint16_t xxx = 0, Tim = 0, Sqq = 0;
  // Eight 4-byte key samples fill bytes 6..37 after the three header words, giving 3 + 8*2 = 19
  // words, the count given for cReg272Smp.
  std::array<tVek272key, 8> Dat{};
  static constexpr size_t kSize = 38;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(xxx, 0);
    VEKF(Tim, 2);
    VEKF(Sqq, 4);
    VEKF(Dat, 6);
  }
};
static_assert(rec::LayoutOk<tVek272smp>());

// Sequence records (short group form), 33 and 32 registers at 128.
struct tVek272isa {
  tIsaShort Grp{};
  uint8_t AlmTim = 0, RngTim = 0, TstBtn = 0, HrnBtn = 0;
  uint16_t InpInv = 0;
  // 66 bytes = 33 registers, 128..160. The group block runs to byte 59, the four byte-wide
  // settings fill bytes 60..63, and InpInv is the 33rd word.
  static constexpr size_t kSize = 66;
  static constexpr tIsaTraits kIsa{false, false};
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Grp, 0);
    VEKF(AlmTim, 60);
    VEKF(RngTim, 61);
    VEKF(TstBtn, 62);
    VEKF(HrnBtn, 63);
    VEKF(InpInv, 64);
  }
};
static_assert(rec::LayoutOk<tVek272isa>());

struct tVek272is7 {
  tIsaShort Grp{};
  uint8_t AlmTim = 0, RngTim = 0, TstBtn = 0, HrnBtn = 0;
  // Same layout as tVek272isa without InpInv: 64 bytes = 32 registers, 128..159.
  static constexpr size_t kSize = 64;
  static constexpr tIsaTraits kIsa{false, false};
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Grp, 0);
    VEKF(AlmTim, 60);
    VEKF(RngTim, 61);
    VEKF(TstBtn, 62);
    VEKF(HrnBtn, 63);
  }
};
static_assert(rec::LayoutOk<tVek272is7>());

constexpr tModelFolders cVek272Folders{"\\Vek272", "\\Vek272\\Config", "\\Vek272\\Firmware",
                                       "\\Vek272prod.ini"};
constexpr const char* cVek272Model = cVek272Folders.Model;
constexpr const char* cVek272Config = cVek272Folders.Config;
constexpr const char* cVek272Firmware = cVek272Folders.Firmware;
constexpr const char* cVek272Prodini = cVek272Folders.Prodini;

}  // namespace vek
