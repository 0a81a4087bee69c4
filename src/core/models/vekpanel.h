#pragma once
// What every annunciator panel shares: identity, production and command registers, the status
// flag bits, the remote key codes, the clock record and the lamp colour index.
#include <cstdint>
#include <string>

#include "models/record.h"
#include "models/vekcmd.h"

namespace vek {

// ---- registers common to the panels ----
constexpr uint16_t cRegBotOld = 0;   // boot identity of older boot loaders
constexpr uint16_t cRegAppReg = 1;   // application identity (high byte AppSof)
constexpr uint16_t cRegBotReg = 2;   // boot identity (low byte BotMod, high byte BotRev)
constexpr uint16_t cRegAppCrc = 3;   // application image checksum
constexpr uint16_t cRegMdlFut = 8;   // 384: feature words 8-9
constexpr uint16_t cRegLotNum = 10;  // 384: production lot number
constexpr uint16_t cRegMfgDtm = 11;  // manufacturing date-time, 11-12
constexpr uint16_t cRegUnqIdn = 13;  // serial number
constexpr uint16_t cRegModIdf = 14;  // Modbus slave address
constexpr uint16_t cRegSetTmo =
    16;  // SetTmo, ClrTmo (7xx, 383, 384); HrnSel.. on older small panels
constexpr uint16_t cRegSetTm2 = 18;  // SetTmo, ClrTmo of small panels with a sequence record
constexpr uint16_t cRegLive = 32;    // live image of 271, 272, 381, 382
constexpr uint16_t cRegFlgOld = 35;  // status flag word of 271, 272, 381, 382
constexpr uint16_t cRegCalSiz = 44;  // CalSiz/CalReg, 45 BuzLow/BuzHig, 46 EepSiz/EepReg, 47 CalSta
constexpr uint16_t cRegEepSiz = 46;
constexpr uint16_t cRegStatus = 48;    // clock and status record
constexpr uint16_t cRegStaFlg = 51;    // status flag word
constexpr uint16_t cRegIsa = 128;      // alarm-sequence record
constexpr uint16_t cRegEvent = 2560;   // latest event sample(s)
constexpr uint16_t cRegDxs = 3328;     // remote input record (DX) / EX simulated input words
constexpr uint16_t cCoilRem = 0xB000;  // + n - 1: remote input n on/off (DX firmware)
constexpr uint16_t cCoilAkt = 0xB100;  // + n - 1: activation request of input n

// ---- command codes besides vekcmd.h ----
// The "Erase Eep" code of the 384 (0x5A5E).
constexpr uint16_t xCmdErsEep = 23134;
constexpr uint16_t xCmdErsCal = 0x5A5C;  // 384 "Erase Cal"
constexpr uint16_t xCmdBrnCal = 0x7753;  // 384 "Burn Calib"
constexpr uint16_t eCmdPrg = 0xFFF2;     // boot-loader commands
constexpr uint16_t eCmdTst = 0xFFF3;

// Remote keys on register 15 (the 271 has its own codes, see Vek271type).
constexpr uint16_t cKeyRes = 0x81;
constexpr uint16_t cKeyHrn = 0x82;
constexpr uint16_t cKeyTst = 0x83;  // test pressed ("TD")
constexpr uint16_t cKeyAck = 0x84;
constexpr uint16_t cKeyTsx = 0x85;  // test released ("TU")

// ---- status flag word StaFlg ----
constexpr uint16_t cTstGod = 0x0001;
constexpr uint16_t cTstSav = 0x0002;
constexpr uint16_t cTstCfg = 0x0004;
constexpr uint16_t cTstPnd = 0x0008;
constexpr uint16_t cHrnEnb = 0x0010;
constexpr uint16_t cVirMod = 0x0080;
constexpr uint16_t cOt1Onn = 0x0100;
constexpr uint16_t cOt2Onn = 0x0200;
constexpr uint16_t cOtsOnn = 0x0800;
// Clock synchronised on the 7xx, 383, 384 and the rack modules; the 272 and 381 use bit 5 for
// "clock valid" (cTimVld) and bit 6 for synchronised (cTimSyn272), see Vek272type.
constexpr uint16_t cTimSyn = 0x0020;

// EEPROM state from a status flag word: 1 good, 2 saved, 4 edited, anything else undefined.
constexpr uint16_t EepOf(uint16_t staFlg) {
  return staFlg & 7;
}
// Its text: "Good", "Saved", "Edited", else "Undef" (7xx, 383, 384, rack) or "Undefined"
// (271, 272, 381, 382).
inline std::string EepText(uint16_t state, bool longUndef) {
  switch (state & 7) {
    case 1:
      return "Good";
    case 2:
      return "Saved";
    case 4:
      return "Edited";
    default:
      return longUndef ? "Undefined" : "Undef";
  }
}

// Lamp colour index of input bit b from the three colour planes: red 1, green 2, blue 4.
constexpr int LampColor(uint16_t red, uint16_t grn, uint16_t blu, int bit) {
  return int((red >> bit) & 1) | int(((grn >> bit) & 1) << 1) | int(((blu >> bit) & 1) << 2);
}

// Identity words.
constexpr uint8_t BotModOf(uint16_t botReg) {
  return uint8_t(botReg & 0xFF);
}
constexpr uint8_t BotRevOf(uint16_t botReg) {
  return uint8_t(botReg >> 8);
}
constexpr uint8_t AppSofOf(uint16_t appReg) {
  return uint8_t(appReg >> 8);
}

// Clock: Tim (ms since midnight) and Dat (days since 2000-01-01), written as 3 registers at 48.
struct tVekTim {
  uint32_t Tim = 0;
  uint16_t Dat = 0;
  static constexpr size_t kSize = 6;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Tim, 0);
    VEKF(Dat, 4);
  }
};
static_assert(rec::LayoutOk<tVekTim>());

// The eleven per-group words of a status record.
struct tVekGir {
  uint16_t Onn = 0, Akt = 0, Hld = 0, Sil = 0, Alm = 0, Mom = 0, Ack = 0, Rnb = 0, Red = 0, Grn = 0,
           Blu = 0;
  static constexpr size_t kSize = 22;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Onn, 0);
    VEKF(Akt, 2);
    VEKF(Hld, 4);
    VEKF(Sil, 6);
    VEKF(Alm, 8);
    VEKF(Mom, 10);
    VEKF(Ack, 12);
    VEKF(Rnb, 14);
    VEKF(Red, 16);
    VEKF(Grn, 18);
    VEKF(Blu, 20);
  }
};
static_assert(rec::LayoutOk<tVekGir>());

// Status record at 48 with G groups of 16 inputs: Tim, Dat, StaFlg, then Gir.. (inputs 1-16),
// Gi2.. (17-32), Gi3.. (33-48). Group g's words are Gir[g].Onn and so on.
template <int G>
struct tVekStaG {
  uint32_t Tim = 0;
  uint16_t Dat = 0, StaFlg = 0;
  std::array<tVekGir, G> Gir{};
  static constexpr size_t kSize = 8 + 22 * G;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Tim, 0);
    VEKF(Dat, 4);
    VEKF(StaFlg, 6);
    VEKF(Gir, 8);
  }
  int Color(int input) const {  // lamp colour index of input 1..16G
    const auto& g = Gir[size_t((input - 1) / 16)];
    return LampColor(g.Red, g.Grn, g.Blu, (input - 1) % 16);
  }
};
// Folders and files of one model, relative to the data directory.
struct tModelFolders {
  const char* Model;
  const char* Config;
  const char* Firmware;
  const char* Prodini;
};

}  // namespace vek
