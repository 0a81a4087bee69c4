#pragma once
// The one in-memory alarm-sequence record of every panel, tIsa18: per-input settings as 64-bit
// masks (bit n - 1 = input n) and the panel-wide options; its conversion to and from the
// device records of the family; the delay conversion; the classification into the standard
// ISA-18.1 sequences and options.
#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

#include "models/isarec.h"

namespace vek {

enum TRenk : uint8_t {
  lcBlack = 0,
  lcRed,
  lcGreen,
  lcYellow,
  lcBlue,
  lcPurple,
  lcTurkuaz,
  lcWhite
};
enum TRemKey : uint8_t { kNone = 0, kReset, kHorn, kTest, kAck, kUnman };

extern const std::array<const char*, 8> cRenks;  // colour names ("Disabled", "Red", ...)
extern const std::array<uint32_t, 8> cRenk;      // screen colours 0xRRGGBB
extern const std::array<const char*, 4> cBlink;  // flash rates
extern const std::array<const char*, 2> cSound;
extern const std::array<const char*, 4> cRelay;
extern const std::array<const char*, 2> cLock;
extern const std::array<const char*, 2> cReset;

// Option bits of TstBtn, HrnBtn, DimOpt and GrpOpt.
constexpr uint16_t bTstBuz = 0x01, bTstOt1 = 0x02, bTstOt2 = 0x04, bTstInv = 0x08, bTstDia = 0x10,
                   bTstVir = 0x20, bTstIn1 = 0x40, bTstIn2 = 0x80;
constexpr uint16_t bHrnTgl = 0x01, bHrnOt1 = 0x02, bHrnOt2 = 0x04, bHrnBuz = 0x08, bHrnAo1 = 0x10,
                   bHrnAo2 = 0x20, bHrnRo1 = 0x40, bHrnRo2 = 0x80;
constexpr uint16_t bDimNrm = 0x10, bDimAct = 0x20, bDimAlm = 0x40, bDimPnl = 0x80;
constexpr uint16_t bGrpBlu = 0x20, bGrpEch = 0x40, bGrpPnl = 0x80;

constexpr uint64_t cIsaAll48 = 0x0000FFFFFFFFFFFFull;  // inputs 1-48

struct tIsa18 {
  // Derived classification masks (never stored in a device or a file).
  uint64_t IsaAA1 = 0, IsaMM1 = 0, IsaRR1 = 0, IsaFF1 = 0, IsaFF2 = 0, IsaFF3 = 0;
  std::array<uint64_t, 13> IsaS{};  // IsaS01 .. IsaS13 = IsaS[0] .. IsaS[12]
  uint64_t AlmRed = 0, AlmGrn = 0, AlmBlu = 0, AlmSld = 0, AlmBln = 0, AlmBuz = 0, AlmRo1 = 0,
           AlmRo2 = 0;
  uint64_t MomRed = 0, MomGrn = 0, MomBlu = 0, MomSld = 0, MomBln = 0, MomBuz = 0, MomRo1 = 0,
           MomRo2 = 0;
  uint64_t AckRed = 0, AckGrn = 0, AckBlu = 0, AckSld = 0, AckBln = 0, AckBuz = 0, AckRo1 = 0,
           AckRo2 = 0;
  uint64_t RngRed = 0, RngGrn = 0, RngBlu = 0, RngSld = 0, RngBln = 0, RngBuz = 0, RngRo1 = 0,
           RngRo2 = 0;
  uint64_t SilLck = 0, AutRes = 0, InpInv = 0;
  uint16_t AlmTim = 0, RngTim = 0, TstBtn = 0, HrnBtn = 0;
  int32_t SelRst = 0, SelHrn = 0, SelTst = 0, SelAck = 0, SelUnm = 0;
  uint16_t DimBrg = 0, DimLev = 0, DimOpt = 0, DimTim = 0;
  uint16_t GraChn = 0, GraFun = 0;
  int32_t GraDet = 0, GraClr = 0;
  uint16_t GrbChn = 0, GrbFun = 0;
  int32_t GrbDet = 0, GrbClr = 0;
  uint16_t GrpOpt = 0;
  friend bool operator==(const tIsa18&, const tIsa18&) = default;
};

// The per-input masks that are stored (devices and model files), in model-file key order:
// the 32 state masks, SilLck, AutRes (InpInv is listed separately).
struct tIsaMask {
  const char* name;
  uint64_t tIsa18::*mask;
};
extern const std::array<tIsaMask, 34> cIsaMasks;
// The mask of a device group word (AlmRed.., AckSil -> SilLck, RnbRes -> AutRes); nullptr
// for a name that is no per-input setting.
uint64_t tIsa18::*IsaMaskOf(const std::string& deviceWord);

// ---- delays ----------------------------------------------------------------------------------
// Seconds to whole milliseconds: clamped to 0.003..60 s, divided by 0.001 in extended
// precision, truncated, clamped to 3..60000 (0.3 s gives 299 ms).
int32_t DelayToMs(double seconds);
// Milliseconds to seconds, clamped to 0.003..60.
double MsToDelay(int32_t ms);
// The texts of the delay choice list ("3 ms" .. "60 s", 49 entries).
const std::array<const char*, 49>& DelayChoices();
// A delay in milliseconds as a choice-list style text ("5 ms", "10 s", "1.5 s").
std::string DelayText(int32_t ms);

// ---- lamp state of one input -----------------------------------------------------------------
enum eIsaState { isAlm = 0, isMom, isAck, isRng };
struct tIsaSet {  // one input, one state, as list positions
  int color = 0, flash = 0, sound = 0, relay = 0;
  friend bool operator==(const tIsaSet&, const tIsaSet&) = default;
};
tIsaSet GetState(const tIsa18& s, eIsaState st, int input);
void SetState(tIsa18& s, eIsaState st, int input, const tIsaSet& v);
int GetColor(const tIsa18& s, eIsaState st, int input);
void SetColor(tIsa18& s, eIsaState st, int input, int color);

// ---- classification --------------------------------------------------------------------------
// What the whole-mask options depend on: the option controls as currently shown.
struct tIsaShown {
  bool toggleSilence = false;  // HORN "Toggle Silence" ticked
  int almTim = 0;              // "Auto Alarm Silence:" as a number (0 when not a number)
  int rngTim = 0;              // "Auto Ringback Silence:"
  bool dimAny = false;         // any of "Dim Alarms", "Dim Active", "Dim Normal" ticked
};
// Clears AutRes where the Ring Back lamp is lit, then recomputes IsaAA1 .. IsaS13 for inputs
// 1..siz (other bits of the derived masks are cleared).
void Classify(tIsa18& s, int siz, const tIsaShown& shown);
// Captions of the derived masks.
extern const std::array<const char*, 6> cIsaSeqCaps;   // A, M, R, F1, F2, F3
extern const std::array<const char*, 13> cIsaOptCaps;  // 01 .. 13

// ---- conversion between device records and tIsa18 -------------------------------------------
namespace isaconv {

template <class T>
constexpr bool IsGrpArray = false;
template <size_t N>
constexpr bool IsGrpArray<std::array<tIsaGrp, N>> = true;

struct GroupIn {  // device group word -> mask bits 16g..16g+15
  tIsa18* s;
  int g;
  void operator()(const char* name, size_t, const uint16_t& w) const {
    if (auto m = IsaMaskOf(name)) s->*m |= uint64_t(w) << (16 * g);
  }
};
struct GroupOut {
  const tIsa18* s;
  int g;
  void operator()(const char* name, size_t, uint16_t& w) const {
    if (auto m = IsaMaskOf(name)) w = uint16_t(s->*m >> (16 * g));
  }
};

// One scalar field of a device record into tIsa18, and the value of one such field from tIsa18
// (false: the conversion leaves that field 0).
void ScalarIn(const std::string& name, uint64_t dev, tIsa18& s, tIsaTraits tr);
bool ScalarOut(const std::string& name, const tIsa18& s, tIsaTraits tr, uint64_t& dev);

template <bool In, class S>
struct Visit {
  S* s;
  tIsaTraits tr;
  template <class T>
  void operator()(const char* name, size_t, T& f) const {
    if constexpr (IsGrpArray<std::remove_const_t<T>>) {
      for (size_t g = 0; g < f.size(); ++g) {
        if constexpr (In)
          tIsaGrp::Fields(GroupIn{s, int(g)}, f[g]);
        else
          tIsaGrp::Fields(GroupOut{s, int(g)}, f[g]);
      }
    } else if constexpr (std::is_same_v<std::remove_const_t<T>, tIsaShort>) {
      if constexpr (In)
        tIsaShort::Fields(GroupIn{s, 0}, f);
      else
        tIsaShort::Fields(GroupOut{s, 0}, f);
    } else if constexpr (std::is_integral_v<std::remove_const_t<T>>) {
      if constexpr (In) {
        ScalarIn(name, uint64_t(std::make_unsigned_t<std::remove_const_t<T>>(f)), *s, tr);
      } else {
        uint64_t v = 0;
        if (ScalarOut(name, *s, tr, v)) f = std::remove_const_t<T>(v);  // 8-bit: truncated
      }
    }
  }
};

}  // namespace isaconv

// Device record -> tIsa18 (cleared first). Bits a record does not carry stay 0.
template <class R>
void IsaFromDevice(const R& r, tIsa18& s) {
  s = tIsa18{};
  R::Fields(isaconv::Visit<true, tIsa18>{&s, R::kIsa}, r);
}
// tIsa18 -> a zero-filled device record.
template <class R>
R IsaToDevice(const tIsa18& s) {
  R r{};
  R::Fields(isaconv::Visit<false, const tIsa18>{&s, R::kIsa}, r);
  return r;
}

}  // namespace vek
