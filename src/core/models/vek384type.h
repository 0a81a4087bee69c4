/*
 * Declares the Vek384 36-input panel: its configuration, status, measurement, workshop and
 * calibration images, its sequence record, and the key, command and feature bit masks used with
 * them. The 36 inputs sit in three 16-bit groups, so the status and sequence records carry three
 * groups, and Color maps an input number to a group and a bit. Each image fixes its offsets
 * through VEKF and is checked by rec::LayoutOk. The register constants give where each area starts
 * and, for the measurement and calibration areas, the largest piece one transfer carries.
 */
#pragma once
// Vek384: the 36-input panel with RS-485, clock, events and analogue input calibration.
#include "device/modeltable.h"
#include "models/isarec.h"
#include "models/vekpanel.h"

namespace vek {

constexpr int cVek384Inputs = 36;

constexpr tRevSet cVek384Isa = {1, 2};
constexpr tRevSet cVek384Inv = {1, 2};
constexpr tRevSet cVek384Dim = {1, 2};
constexpr tRevSet cVek384Dia = {1, 2};
constexpr tRevSet cVek384Dly = {};
constexpr tRevSet cVek384Key = {};

// Boot/application pairs.
constexpr tRevSet cPx384bot = {190}, cPx384app = {1};
// Pairs per variant: boot 190 goes with application 1, 101 with 2, 120 with 20 and 140 with 40.
// Only applications 1 and 2 appear in the feature sets above.
constexpr tRevSet cSx384bot = {101}, cSx384app = {2};
constexpr tRevSet cEx384bot = {120}, cEx384app = {20};
constexpr tRevSet cDx384bot = {140}, cDx384app = {40};

// Remote keys and commands of the 384 only.
constexpr uint16_t cKeyUnm = 0x86;
constexpr uint16_t cOtsTog = 0x90;  // toggle all outputs
// Codes 0x91 to 0x96 select output n = code - 0x90; for example, 0x93 toggles output 3.
constexpr uint16_t cOt1tog = 0x91;  // .. 0x96: toggle output 1..6
constexpr uint16_t cLedTog = 0x97;  // "Freeze Leds"
// Bits 12..15 mark outputs 3 to 6 as on. Outputs 1 and 2 have no bit here.
constexpr uint16_t cOt3Onn = 0x1000, cOt4Onn = 0x2000, cOt5Onn = 0x4000, cOt6Onn = 0x8000;

// Feature bits of MdlFut (register 8).
constexpr uint16_t bBuzNco = 0x0001, bCo2Act = 0x0002, bCo3Act = 0x0004, bCo2Irg = 0x0008,
                   bCo3Irg = 0x0010, bR12End = 0x0020, bR34Enb = 0x0040, bRo5Enb = 0x0080,
                   bRo6Enb = 0x0100, bRtcEnb = 0x0200, bEvnEnb = 0x0400, bEvnBig = 0x0800,
                   bRmkEnb = 0x1000, bPsuBac = 0x2000, bHigRng = 0x4000, bHigThs = 0x8000;
// Calibration flags of the workshop.
constexpr uint16_t bThmClr = 0x20, bThmRdy = 0x40, bCurRdy = 0x80;

// Panel keys (KeySta), remote keys (RmkSta) and simulated keys.
constexpr uint8_t cPanUnm = 0x04, cPanRes = 0x10, cPanHrn = 0x20, cPanTst = 0x40, cPanAck = 0x80;
// The same key has a different bit in each source. Reset is 0x10 in KeySta but 0x01 in RmkSta and
// in the simulated set. Unmute is 0x04, 0x10 and 0x20 respectively.
constexpr uint8_t cRemRes = 0x01, cRemHrn = 0x02, cRemTst = 0x04, cRemAck = 0x08, cRemUnm = 0x10;
// The simulated set has no test bit and puts unmute at 0x20 rather than 0x10.
constexpr uint8_t cSimRes = 0x01, cSimHrn = 0x02, cSimAck = 0x08, cSimUnm = 0x20;

// Registers of the measurement, workshop and calibration areas.
constexpr uint16_t cReg384Val = 1280;  // tVek384val, 49 words, pieces of at most 64
// 98 bytes = 49 words, below the 64-word limit, so the whole image, 1280..1328, goes in one piece.
constexpr uint16_t cReg384Dsk = 1536;  // tVek384dsk, 14 words
// Levels occupy 1792..1827, and thresholds start right after at 1828 = 1792 + 36. With 12 words
// per group, group g (counting from 0) starts at 1828 + 12g.
constexpr uint16_t cReg384Lev = 1792;  // channel levels, 36 words
constexpr uint16_t cReg384Ths = 1828;  // channel thresholds, 36 words (12 per group)
// 61 words in pieces of at most 32: first 3072..3103, then the remaining 29 at 3104..3132.
constexpr uint16_t cReg384Cal = 3072;  // tVek384cal, 61 words, pieces of at most 32

struct tVek384cfg {
  // Ten words in 20 bytes. CalSiz/CalReg, BuzLow/BuzHig and EepSiz/EepReg are byte pairs sharing
  // the words at offsets 12, 14 and 16.
  uint16_t EepSta = 0, ModIdf = 0, SetTmo = 0, ClrTmo = 0, MdlFut = 0, MdlFu2 = 0;
  uint8_t CalSiz = 0, CalReg = 0, BuzLow = 0, BuzHig = 0, EepSiz = 0, EepReg = 0;
  uint16_t CalSta = 0;
  static constexpr size_t kSize = 20;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(EepSta, 0);
    VEKF(ModIdf, 2);
    VEKF(SetTmo, 4);
    VEKF(ClrTmo, 6);
    VEKF(MdlFut, 8);
    VEKF(MdlFu2, 10);
    VEKF(CalSiz, 12);
    VEKF(CalReg, 13);
    VEKF(BuzLow, 14);
    VEKF(BuzHig, 15);
    VEKF(EepSiz, 16);
    VEKF(EepReg, 17);
    VEKF(CalSta, 18);
  }
};
static_assert(rec::LayoutOk<tVek384cfg>());

// Status record, 38 words at 48: the 753 layout plus the key bytes.
struct tVek384sta {
  uint32_t Tim = 0;
  uint16_t Dat = 0, StaFlg = 0;
  // Three group blocks fill bytes 8 to 73, 22 bytes each. The two key bytes then share the last
  // word, word 37 counting from 0.
  std::array<tVekGir, 3> Gir{};
  uint8_t KeySta = 0, RmkSta = 0;
  static constexpr size_t kSize = 76;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Tim, 0);
    VEKF(Dat, 4);
    VEKF(StaFlg, 6);
    VEKF(Gir, 8);
    VEKF(KeySta, 74);
    VEKF(RmkSta, 75);
  }
  int Color(int input) const {
    // input counts from 1. Inputs 1..16 use Gir[0], 17..32 use Gir[1] and 33..48 use Gir[2]; for
    // example, input 20 gives Gir[1] and bit 3. input must lie in 1..48 to index Gir and give a
    // bit position 0..15.
    const auto& g = Gir[size_t((input - 1) / 16)];
    // Passes the group's three colour words and the bit position to LampColor and returns its
    // result.
    return LampColor(g.Red, g.Grn, g.Blu, (input - 1) % 16);
  }
};
static_assert(rec::LayoutOk<tVek384sta>());
using tVek384tim = tVekTim;

struct tVek384val {
  // Eleven words, then four bytes (BuzLow..CalQnz at bytes 22..25), then 36 channel words from
  // byte 26 to 97, one per input.
  uint16_t BzvAdc = 0, Pv1Adc = 0, Pv2Adc = 0, ThmAdc1 = 0, ThmAdc2 = 0, ThmAdc3 = 0, CurAdc = 0,
           FvrAdc = 0, PwmVal1 = 0, PwmVal2 = 0, PwmVal3 = 0;
  uint8_t BuzLow = 0, BuzHig = 0, CalDif = 0, CalQnz = 0;
  std::array<uint16_t, 36> ChnAdc{};
  static constexpr size_t kSize = 98;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(BzvAdc, 0);
    VEKF(Pv1Adc, 2);
    VEKF(Pv2Adc, 4);
    VEKF(ThmAdc1, 6);
    VEKF(ThmAdc2, 8);
    VEKF(ThmAdc3, 10);
    VEKF(CurAdc, 12);
    VEKF(FvrAdc, 14);
    VEKF(PwmVal1, 16);
    VEKF(PwmVal2, 18);
    VEKF(PwmVal3, 20);
    VEKF(BuzLow, 22);
    VEKF(BuzHig, 23);
    VEKF(CalDif, 24);
    VEKF(CalQnz, 25);
    VEKF(ChnAdc, 26);
  }
};
static_assert(rec::LayoutOk<tVek384val>());

struct tVek384dsk {
  // Fourteen words at 1536..1549, each field at 1536 + offset/2; for example, CurSet at byte 26 is
  // register 1549.
  uint16_t CcpVal1 = 0, CcpVal2 = 0, PwmSet1 = 0, PwmSet2 = 0, PwmSet3 = 0, DimSim = 0, AdcRng = 0,
           ThmRef1 = 0, ThmRef2 = 0, ThmRef3 = 0, ThmHig1 = 0, ThmHig2 = 0, ThmHig3 = 0, CurSet = 0;
  static constexpr size_t kSize = 28;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(CcpVal1, 0);
    VEKF(CcpVal2, 2);
    VEKF(PwmSet1, 4);
    VEKF(PwmSet2, 6);
    VEKF(PwmSet3, 8);
    VEKF(DimSim, 10);
    VEKF(AdcRng, 12);
    VEKF(ThmRef1, 14);
    VEKF(ThmRef2, 16);
    VEKF(ThmRef3, 18);
    VEKF(ThmHig1, 20);
    VEKF(ThmHig2, 22);
    VEKF(ThmHig3, 24);
    VEKF(CurSet, 26);
  }
};
static_assert(rec::LayoutOk<tVek384dsk>());

struct tVek384cal {
  // One byte per channel for the low and high thresholds, 36 each over bytes 0..71. ThmLow and
  // ThmHig then take three bytes each at 72..77.
  std::array<uint8_t, 36> ThsLow{}, ThsHig{};
  std::array<uint8_t, 3> ThmLow{}, ThmHig{};
  uint8_t ClrVoL = 0, ClrVoH = 0, SetVoL = 0, SetVoH = 0, ClrMuL = 0, ClrMuH = 0, SetMuL = 0,
          SetMuH = 0, ImpReL = 0, ImpReH = 0, OcpReL = 0, OcpReH = 0, LosVoL = 0, LosVoH = 0;
  // RefCuL and RefCuH are the only 16-bit limits. The byte pairs before them end at byte 91, so
  // these start on a word boundary at 92.
  uint16_t RefCuL = 0, RefCuH = 0;
  uint8_t PsuVol = 0, BacVol = 0, BluPwm = 0, RedPwm = 0, GrnPwm = 0, FvrCal = 0;
  // The ten FutUs2 words at bytes 102..121 close the image at 122 bytes = 61 words.
  std::array<uint16_t, 10> FutUs2{};
  static constexpr size_t kSize = 122;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(ThsLow, 0);
    VEKF(ThsHig, 36);
    VEKF(ThmLow, 72);
    VEKF(ThmHig, 75);
    VEKF(ClrVoL, 78);
    VEKF(ClrVoH, 79);
    VEKF(SetVoL, 80);
    VEKF(SetVoH, 81);
    VEKF(ClrMuL, 82);
    VEKF(ClrMuH, 83);
    VEKF(SetMuL, 84);
    VEKF(SetMuH, 85);
    VEKF(ImpReL, 86);
    VEKF(ImpReH, 87);
    VEKF(OcpReL, 88);
    VEKF(OcpReH, 89);
    VEKF(LosVoL, 90);
    VEKF(LosVoH, 91);
    VEKF(RefCuL, 92);
    VEKF(RefCuH, 94);
    VEKF(PsuVol, 96);
    VEKF(BacVol, 97);
    VEKF(BluPwm, 98);
    VEKF(RedPwm, 99);
    VEKF(GrnPwm, 100);
    VEKF(FvrCal, 101);
    VEKF(FutUs2, 102);
  }
};
static_assert(rec::LayoutOk<tVek384cal>());

// Sequence record, 117 registers at 128: carries the dimmer, not the delays.
struct tVek384isa {
  // Three tIsaGrp blocks of 68 bytes end at byte 203. Unlike the 383 record, TstBtn and HrnBtn are
  // full words here.
  std::array<tIsaGrp, 3> Grp{};
  uint16_t AlmTim = 0, RngTim = 0, TstBtn = 0, HrnBtn = 0, InpInv = 0, In2Inv = 0, In3Inv = 0;
  uint8_t DimFut = 0, DimTim = 0, DimBrg = 0, DimLev = 0, GraChn = 0, GraFut = 0;
  uint16_t GraDet = 0, GraClr = 0;
  uint8_t GrbChn = 0, GrbFut = 0;
  uint16_t GrbDet = 0, GrbClr = 0;
  // 234 bytes = 117 registers, 128..244.
  static constexpr size_t kSize = 234;
  static constexpr tIsaTraits kIsa{true, false};
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Grp, 0);
    VEKF(AlmTim, 204);
    VEKF(RngTim, 206);
    VEKF(TstBtn, 208);
    VEKF(HrnBtn, 210);
    VEKF(InpInv, 212);
    VEKF(In2Inv, 214);
    VEKF(In3Inv, 216);
    VEKF(DimFut, 218);
    VEKF(DimTim, 219);
    VEKF(DimBrg, 220);
    VEKF(DimLev, 221);
    VEKF(GraChn, 222);
    VEKF(GraFut, 223);
    VEKF(GraDet, 224);
    VEKF(GraClr, 226);
    VEKF(GrbChn, 228);
    VEKF(GrbFut, 229);
    VEKF(GrbDet, 230);
    VEKF(GrbClr, 232);
  }
};
static_assert(rec::LayoutOk<tVek384isa>());

constexpr tModelFolders cVek384Folders{"\\Vek384", "\\Vek384\\Config", "\\Vek384\\Firmware",
                                       "\\Vek384prod.ini"};
constexpr const char* cVek384Model = cVek384Folders.Model;
constexpr const char* cVek384Config = cVek384Folders.Config;
constexpr const char* cVek384Firmware = cVek384Folders.Firmware;
constexpr const char* cVek384Prodini = cVek384Folders.Prodini;

}  // namespace vek
