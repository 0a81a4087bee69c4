/*
 * Declares the Vek382, a 16-input panel with measured inputs that aliases the 272's configuration
 * and status records. It adds two areas of its own: a 35-word measurement image at 1280 and a
 * four-word settings image at 1536.
 */
#pragma once
// Vek382: the 16-input panel with measured inputs; it uses the 272's records.
#include "device/modeltable.h"
#include "models/vek272type.h"

namespace vek {

constexpr int cVek382Inputs = 16;

// Only revision 17 has the sequence record, inversion, diagnostics and Fsx. The empty sets below
// list no revision at all.
constexpr tRevSet cVek382Isa = {17};
constexpr tRevSet cVek382Inv = {17};
constexpr tRevSet cVek382Dia = {17};
constexpr tRevSet cVek382Fsx = {17};
constexpr tRevSet cVek382Old = {}, cIex382bot = {}, cIex382sof = {}, cIdx382bot = {},
                  cIdx382sof = {};
constexpr tRevSet cVek382Bot = {105};

// 70 bytes = 35 words, registers 1280..1314: 16 GirRaw words, 4 NtcRaw words, then 15 single
// words. The 384 uses the same base for a different record, so the record type must follow the
// model.
constexpr uint16_t cReg382Val = 1280;  // tVek382val, 35 words
// Each tVek382set field is its own register at base + offset/2: FvrSet 1536, VolSet 1537, EmpSet
// 1538, DvsSet 1539.
constexpr uint16_t cReg382Set = 1536;  // tVek382set, one ModWrite per word

using tVek382cfg = tVek272cfg;
using tVek382sta = tVek272sta;

struct tVek382val {
  std::array<uint16_t, 16> GirRaw{};
  std::array<uint16_t, 4> NtcRaw{};
  uint16_t RefSet = 0, RefAdc = 0, RefVal = 0, LthAdc = 0, LthVal = 0, CurSet = 0, CurVal = 0,
           DvsCur = 0, PwmVal = 0, CecAdc = 0, CecVal = 0, CtrVal = 0, PwrVal = 0, SupAdc = 0,
           SupVal = 0;
  static constexpr size_t kSize = 70;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(GirRaw, 0);
    VEKF(NtcRaw, 32);
    VEKF(RefSet, 40);
    VEKF(RefAdc, 42);
    VEKF(RefVal, 44);
    VEKF(LthAdc, 46);
    VEKF(LthVal, 48);
    VEKF(CurSet, 50);
    VEKF(CurVal, 52);
    VEKF(DvsCur, 54);
    VEKF(PwmVal, 56);
    VEKF(CecAdc, 58);
    VEKF(CecVal, 60);
    VEKF(CtrVal, 62);
    VEKF(PwrVal, 64);
    VEKF(SupAdc, 66);
    VEKF(SupVal, 68);
  }
};
static_assert(rec::LayoutOk<tVek382val>());

struct tVek382set {
  uint16_t FvrSet = 0, VolSet = 0, EmpSet = 0, DvsSet = 0;
  static constexpr size_t kSize = 8;
  template <class V, class S>
  static constexpr void Fields(V&& v, S& r) {
    VEKF(FvrSet, 0);
    VEKF(VolSet, 2);
    VEKF(EmpSet, 4);
    VEKF(DvsSet, 6);
  }
};
static_assert(rec::LayoutOk<tVek382set>());

constexpr tModelFolders cVek382Folders{"\\Vek382", "\\Vek382\\Config", "\\Vek382\\Firmware",
                                       "\\Vek382prod.ini"};
constexpr const char* cVek382Model = cVek382Folders.Model;
constexpr const char* cVek382Config = cVek382Folders.Config;
constexpr const char* cVek382Firmware = cVek382Folders.Firmware;
constexpr const char* cVek382Prodini = cVek382Folders.Prodini;

}  // namespace vek
