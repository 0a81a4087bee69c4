/*
 * Declares the Vek271 panel. It reuses the 272's configuration and status records and adds only
 * its own remote key codes, a six-word live image and its folder paths. As in every record here,
 * VEKF places each field at a byte offset and kSize gives the length in bytes.
 */
#pragma once
// Vek271: the first-generation 16-input panel (recognised by the whole boot identity word).
#include "device/modeltable.h"
#include "models/vek272type.h"

namespace vek {

constexpr int cVek271Inputs = 16;
constexpr tRevSet cVek271Bot = Revs(1, 19);

// The 271's own remote key codes.
constexpr uint16_t cKeyRes271 = 0x11, cKeyHrn271 = 0x22, cKeyTst271 = 0x33, cKeyAck271 = 0x44,
                   cKeyTsx271 = 0x55;

using tVek271cfg = tVek272cfg;
using tVek271sta = tVek272sta;

// Live image at 32.
struct tVek271sim {
  // These are the same six words at the same offsets as the first six of tVek272rtu. kSize 12
  // bytes is six registers, 32 to 37.
  uint16_t GirOnn = 0, GirAkt = 0, GirHld = 0, StaFlg = 0, SelHrn = 0, SelBel = 0;
  static constexpr size_t kSize = 12;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(GirOnn, 0);
    VEKF(GirAkt, 2);
    VEKF(GirHld, 4);
    VEKF(StaFlg, 6);
    VEKF(SelHrn, 8);
    VEKF(SelBel, 10);
  }
};
// The build stops here if rec::LayoutOk rejects the offsets listed in Fields against kSize.
static_assert(rec::LayoutOk<tVek271sim>());

constexpr tModelFolders cVek271Folders{"\\Vek271", "\\Vek271\\Config", "\\Vek271\\Firmware",
                                       "\\Vek271prod.ini"};
constexpr const char* cVek271Model = cVek271Folders.Model;
constexpr const char* cVek271Config = cVek271Folders.Config;
constexpr const char* cVek271Firmware = cVek271Folders.Firmware;
constexpr const char* cVek271Prodini = cVek271Folders.Prodini;

}  // namespace vek
