/*
 * Declares the Vek494 rack input module: its configuration, status and event-log images, and the
 * sizes used to read the log. Its 48 inputs are the three 16-bit words GirOnn, GirOn2 and GirOn3.
 * The 493 reuses tVek494sek as its own log entry.
 */
#pragma once
// Vek494: the rack 48-input module LOMA-60 ("Loma60").
#include "device/modeltable.h"
#include "models/vekevn.h"
#include "models/vekpanel.h"

namespace vek {

constexpr uint16_t cVek494Bot = 101;
// Registers 18 and 19 hold SetTmo and ClrTmo, the fields at bytes 4..7 of tVek494cfg.
constexpr uint16_t cReg494Tmr = 18;  // SetTmo, ClrTmo: 2 words
constexpr int cRackEvents = 4;       // event samples at 2560 (52 registers)
// Equals tVek494sek::kSize: 16 bytes of head plus six events of 18 bytes each.
constexpr int cSekSize = 124;        // bytes of one log entry (tVek494sek)

struct tVek494cfg {
  uint16_t EepSta = 0, ModIdf = 0, SetTmo = 0, ClrTmo = 0;
  static constexpr size_t kSize = 8;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(EepSta, 0);
    VEKF(ModIdf, 2);
    VEKF(SetTmo, 4);
    VEKF(ClrTmo, 6);
  }
};
static_assert(rec::LayoutOk<tVek494cfg>());

struct tVek494sta {
  uint32_t Tim = 0;
  uint16_t Dat = 0, StaFlg = 0, GirOnn = 0, GirOn2 = 0, GirOn3 = 0;
  static constexpr size_t kSize = 14;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(Tim, 0);
    VEKF(Dat, 4);
    VEKF(StaFlg, 6);
    VEKF(GirOnn, 8);
    VEKF(GirOn2, 10);
    VEKF(GirOn3, 12);
  }
};
static_assert(rec::LayoutOk<tVek494sta>());

// Event log entry: a 16-byte status head and up to six events.
struct tVek494sek {
  // The head repeats tVek494sta's fields shifted by the two-byte UnqIdf, so Tim sits at byte 2
  // here but at byte 0 in tVek494sta.
  uint16_t UnqIdf = 0;
  uint32_t Tim = 0;
  uint16_t Dat = 0, StaFlg = 0, GirOnn = 0, GirOn2 = 0, GirOn3 = 0;
  // The six events fill bytes 16 to 123.
  std::array<tVekSek, 6> Sek{};
  static constexpr size_t kSize = 124;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(UnqIdf, 0);
    VEKF(Tim, 2);
    VEKF(Dat, 6);
    VEKF(StaFlg, 8);
    VEKF(GirOnn, 10);
    VEKF(GirOn2, 12);
    VEKF(GirOn3, 14);
    VEKF(Sek, 16);
  }
};
static_assert(rec::LayoutOk<tVek494sek>());

constexpr tModelFolders cVek494Folders{"\\Vek494", "\\Vek494\\Config", "\\Vek494\\Firmware",
                                       "\\Vek494prod.ini"};
constexpr const char* cVek494Model = cVek494Folders.Model;
constexpr const char* cVek494Config = cVek494Folders.Config;
constexpr const char* cVek494Firmware = cVek494Folders.Firmware;
constexpr const char* cVek494Prodini = cVek494Folders.Prodini;

}  // namespace vek
