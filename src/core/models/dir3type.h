/*
 * Defines the rack RTU's identifiers, the start registers of its network, clock, command, socket
 * and diagnostic blocks, the command code tables, and fixed-layout record types for those blocks
 * and for its container files. Each record lists its fields with byte offsets in Fields, which the
 * generic record Reader and Writer use to move it to and from little-endian bytes or registers.
 * The static_assert after each record checks at compile time that the offsets run contiguously
 * from 0 and end exactly at kSize. The folder constants at the end feed the model table in
 * regmap.cpp.
 */
#pragma once
// Dir3: the rack RTU DORN-9000 ("Dorn9000").
#include <algorithm>
#include <string>

#include "device/modeltable.h"
#include "models/vekpanel.h"

namespace vek {

constexpr uint16_t cDir3App = 97;
constexpr uint16_t cLpt1Fid = 3;  // Dov1 module firmware
constexpr int cRtuSeg = 64;       // boot-loader segment size

// Module kinds the RTU carries.
enum : int {
  // Values count up from 0 in declaration order (nMdlLpt = 0 … nMdlX381 = 13), so inserting a kind
  // in the middle renumbers every later one.
  nMdlLpt,
  nMdl272,
  nMdl494,
  nMdl381,
  nMdl751,
  nMdl752,
  nMdl753,
  nMdlV272,
  nMdlV381,
  nMdlV751,
  nMdlV752,
  nMdlV753,
  nMdlX272,
  nMdlX381
};

// Each register count equals the record's kSize / 2: tDir3net is 26 bytes, so it spans registers
// 256 to 268.
constexpr uint16_t cRegDir3Net = 256;   // tDir3net, 13 words
// tDir3tim's 32 bytes give 16 words, registers 512 to 527.
constexpr uint16_t cRegDir3Tim = 512;   // tDir3tim, 16 words
constexpr uint16_t cRegDir3Adj = 544;   // tDir3adj, 3 words ("SetTime by PC")
constexpr uint16_t cRegDir3Ers = 784;   // tDir3ers, 2 words; write: file-system command
// This register is also the second word (EvnErs) of the two-word tDir3ers block at 784.
constexpr uint16_t cRegDir3Sys = 785;   // system command
constexpr uint16_t cRegDir3Ack = 786;   // write 1: remote "ACK"
constexpr uint16_t cRegDir3Res = 787;   // write 1: remote "RESET"
constexpr uint16_t cRegDir3Hof = 788;   // write 1: "HORN OFF"
constexpr uint16_t cRegDir3Hon = 789;   // write 1: "HORN ON"
constexpr uint16_t cRegDir3Thd = 790;   // write 1000 held / 0 released: "THD"/"THU"
constexpr uint16_t cRegDir3Tbd = 791;   // "TBD"/"TBU"
constexpr uint16_t cRegDir3Tfd = 792;   // "TFD"/"TFU"
// 24 bytes, so registers 1024 to 1035.
constexpr uint16_t cRegDir3Soc = 1024;  // tDir3soc, 12 words
// All 15 fields are 16-bit, so field i sits at register 3328 + i (SysSta at 3342).
constexpr uint16_t cRegDir3Err = 3328;  // tDir3err, 15 words

// File-system commands (register 784) and system commands (785) with their captions.
struct tDir3Cmd {
  uint16_t code;
  const char* caption;
};
// Codes are written as they stand to cRegDir3Ers; the caption is only the text shown for each
// code.
constexpr tDir3Cmd cDir3FilCmds[] = {{0xEAF1, "Erase Applic File"}, {0xEAF2, "Erase Config File"},
                                     {0xEAF3, "Erase Encaps File"}, {0xEAE0, "Erase All Files"},
                                     {0xEAEF, "Erase All Flash"},   {0xEBB0, "Erase Events/NvRam"}};
// The codes written to cRegDir3Sys, with their captions.
constexpr tDir3Cmd cDir3SysCmds[] = {{0xC10F, "Reboot System"},
                                     {0xC033, "Restart Pipes"},
                                     {0xC011, "Restart Network"},
                                     {0xC022, "Safe Mode Request"}};

// 32-bit fields take two registers with the low word first, so IpnAdr's low half is register 256
// and its high half 257.
struct tDir3net {
  uint32_t IpnAdr = 0, GatWay = 0, MskAdr = 0, PriDns = 0, SecDns = 0;
  uint16_t MacAd0 = 0, MacAd1 = 0, MacAd2 = 0;
  // Must equal the last offset plus that field's size (24 + 2); otherwise the LayoutOk assertion
  // below fails.
  static constexpr size_t kSize = 26;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(IpnAdr, 0);
    VEKF(GatWay, 4);
    VEKF(MskAdr, 8);
    VEKF(PriDns, 12);
    VEKF(SecDns, 16);
    VEKF(MacAd0, 20);
    VEKF(MacAd1, 22);
    VEKF(MacAd2, 24);
  }
};
// Adding or moving a field means updating its offset, the later offsets and kSize together, or
// this stops compiling.
static_assert(rec::LayoutOk<tDir3net>());

// XX1 fills offsets 6 and 7 so the listing stays contiguous up to RtcSec at 8; removing it breaks
// LayoutOk.
struct tDir3tim {
  uint32_t TimBas = 0;
  uint16_t TimDat = 0, XX1 = 0;
  uint32_t RtcSec = 0;
  uint16_t RtcDat = 0, RtcCyc = 0;
  uint32_t IrgBas = 0;
  uint16_t IrgDat = 0, IrgDif = 0, IrgMin = 0, IrgMax = 0, IrgSft = 0, IrgQlt = 0;
  static constexpr size_t kSize = 32;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(TimBas, 0);
    VEKF(TimDat, 4);
    VEKF(XX1, 6);
    VEKF(RtcSec, 8);
    VEKF(RtcDat, 12);
    VEKF(RtcCyc, 14);
    VEKF(IrgBas, 16);
    VEKF(IrgDat, 20);
    VEKF(IrgDif, 22);
    VEKF(IrgMin, 24);
    VEKF(IrgMax, 26);
    VEKF(IrgSft, 28);
    VEKF(IrgQlt, 30);
  }
};
static_assert(rec::LayoutOk<tDir3tim>());

// Its first six bytes have the same types and offsets as the start of tDir3tim (TimBas at 0,
// TimDat at 4).
struct tDir3adj {
  uint32_t TimBas = 0;
  uint16_t TimDat = 0;
  static constexpr size_t kSize = 6;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(TimBas, 0);
    VEKF(TimDat, 4);
  }
};
static_assert(rec::LayoutOk<tDir3adj>());

// FilErs maps to register 784 and EvnErs to 785.
struct tDir3ers {
  uint16_t FilErs = 0, EvnErs = 0;
  static constexpr size_t kSize = 4;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(FilErs, 0);
    VEKF(EvnErs, 2);
  }
};
static_assert(rec::LayoutOk<tDir3ers>());

struct tDir3soc {
  uint16_t SocIdf = 0, SocSta = 0, TrnNum = 0, RemIdf = 0;
  uint32_t RemIpn = 0;
  uint16_t RemPor = 0, PtcNum = 0;
  uint32_t TrnCnt = 0, TrnErr = 0;
  static constexpr size_t kSize = 24;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(SocIdf, 0);
    VEKF(SocSta, 2);
    VEKF(TrnNum, 4);
    VEKF(RemIdf, 6);
    VEKF(RemIpn, 8);
    VEKF(RemPor, 12);
    VEKF(PtcNum, 14);
    VEKF(TrnCnt, 16);
    VEKF(TrnErr, 20);
  }
};
static_assert(rec::LayoutOk<tDir3soc>());

struct tDir3err {
  uint16_t RegIni = 0, RegErr = 0, RamErr = 0, NvrErr = 0, EepErr = 0, EepSta = 0, SfmErr = 0,
           SfmSta = 0, CfgErr = 0, RtcErr = 0, WdtErr = 0, WdtCnt = 0, PrnErr = 0, PrnSta = 0,
           SysSta = 0;
  static constexpr size_t kSize = 30;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(RegIni, 0);
    VEKF(RegErr, 2);
    VEKF(RamErr, 4);
    VEKF(NvrErr, 6);
    VEKF(EepErr, 8);
    VEKF(EepSta, 10);
    VEKF(SfmErr, 12);
    VEKF(SfmSta, 14);
    VEKF(CfgErr, 16);
    VEKF(RtcErr, 18);
    VEKF(WdtErr, 20);
    VEKF(WdtCnt, 22);
    VEKF(PrnErr, 24);
    VEKF(PrnSta, 26);
    VEKF(SysSta, 28);
  }
};
static_assert(rec::LayoutOk<tDir3err>());

// File descriptor, 14 registers.
struct tDir3file {
  uint32_t Spc = 0, Siz = 0, Age = 0, Sum = 0;
  uint16_t Ver = 0, Sta = 0;
  uint32_t Ban = 0, Cal = 0;
  static constexpr size_t kSize = 28;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Spc, 0);
    VEKF(Siz, 4);
    VEKF(Age, 8);
    VEKF(Sum, 12);
    VEKF(Ver, 16);
    VEKF(Sta, 18);
    VEKF(Ban, 20);
    VEKF(Cal, 24);
  }
};
static_assert(rec::LayoutOk<tDir3file>());

constexpr uint16_t cEncVer = 25345;  // 0x6301, module-firmware containers
// With 8-byte tDir3ver entries, a full table of 16 entries is 128 bytes.
constexpr int cEncMax = 16;          // version-table entries

// Header of an RTU container file. Idf is a length byte and up to 39 characters.
struct tDir3hed {
  // Byte 0 holds the length and bytes 1 to 39 hold the characters; the rest of the array is
  // ignored.
  std::array<uint8_t, 40> Idf{};
  uint32_t Age = 0, Siz = 0, Sum = 0;
  uint16_t Ver = 0, Hsz = 0, x1 = 0, Vrc = 0, Vsz = 0, Crc = 0;
  static constexpr size_t kSize = 64;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Idf, 0);
    VEKF(Age, 40);
    VEKF(Siz, 44);
    VEKF(Sum, 48);
    VEKF(Ver, 52);
    VEKF(Hsz, 54);
    VEKF(x1, 56);
    VEKF(Vrc, 58);
    VEKF(Vsz, 60);
    VEKF(Crc, 62);
  }
  // The length is clamped to 39, so a length byte of 200 still reads only Idf[1..39] and never
  // past the 40-byte array.
  std::string IdfText() const {
    return std::string(Idf.begin() + 1, Idf.begin() + 1 + std::min<size_t>(Idf[0], 39));
  }
  // Zero-filling first clears characters left from a longer earlier name. A 45-character string is
  // cut to 39, with Idf[0] = 39.
  void SetIdf(const std::string& s) {
    Idf.fill(0);
    const size_t n = std::min<size_t>(s.size(), 39);
    Idf[0] = uint8_t(n);
    for (size_t i = 0; i < n; ++i) Idf[1 + i] = uint8_t(s[i]);
  }
};
static_assert(rec::LayoutOk<tDir3hed>());

// Version-table entry of a container.
struct tDir3ver {
  uint16_t Ver = 0, Siz = 0;
  uint32_t Ofs = 0;
  // Ver and Siz take two bytes each and Ofs four, so an entry is 8 bytes, or 4 registers.
  static constexpr size_t kSize = 8;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Ver, 0);
    VEKF(Siz, 2);
    VEKF(Ofs, 4);
  }
};
static_assert(rec::LayoutOk<tDir3ver>());

constexpr tModelFolders cDir3Folders{"\\Dorn9", "", "\\Dorn9\\Lpt1firm", "\\Dorn9prod.ini"};
constexpr const char* cDir3Model = cDir3Folders.Model;
constexpr const char* cLpt1Firmware = cDir3Folders.Firmware;
constexpr const char* cDir3Prodini = cDir3Folders.Prodini;

}  // namespace vek
