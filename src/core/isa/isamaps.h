#pragma once
// Core model of the alarm sequence configurator (window IsaMaps1): owns the record tIsa18,
// the model context set by the editor that opened it, the option fields and tick boxes that
// ReadOpt and WriteOpt read and write, the presets and the model-file keys. The window only
// lays these out and binds them.
#include <array>
#include <cstdint>
#include <string>

#include "common/field.h"
#include "common/ini.h"
#include "isa/isa18.h"

namespace vek {

// Keyboard modifiers held while a preset was chosen.
struct tShift {
  bool Ctrl = false, Shift = false, Alt = false;
};

// One option tick box: its caption, the bit it stands for, and its state.
struct tOptBox {
  const char* caption = "";
  uint16_t bit = 0;
  bool checked = false;
  bool enabled = true;
};

class TIsaMaps {
 public:
  TIsaMaps();

  tIsa18 Isa;
  int IsaTag = 0;  // change counter the editors watch

  // ---- model context ----
  int Siz = 36;
  int DimMid = 7;
  std::array<int, 4> Dly{}, Dbs{};  // delayable channels and end input of groups A..D
  uint8_t RemKeys = 0;              // allowed key functions, bit k = TRemKey k
  int Rem1 = 0, Rbs1 = 0, Rem2 = 0, Rbs2 = 0;
  uint8_t Colors = 0xFE;          // selectable colours, bit c = TRenk c
  std::array<TRemKey, 64> Key{};  // input -> remote key function, rebuilt by Reload
  bool DiaEnb = true, VirEnb = true, InvEnb = true, DimEnb = true;
  ILabelledField* Detect = nullptr;  // the editor's detection and clearance fields
  ILabelledField* Clear = nullptr;

  // ---- option fields ----
  PlainField AlmTimEdit{"Auto Alarm Silence:"}, RngTimEdit{"Auto Ringback Silence:"};
  PlainField DimBrgEdit{"Brightness:"}, DimLevEdit{"Dim Level:"}, DimTimEdit{"Dim Timer:"};
  PlainField GraChnEdit{"Group-A:"}, GraDetEdit{"Detection-A:"}, GraClrEdit{"Clearance-A:"};
  PlainField GrbChnEdit{"Group-B:"}, GrbDetEdit{"Detection-B:"}, GrbClrEdit{"Clearance-B:"};
  std::string BrightnessHint, DimLevelHint;

  // ---- option tick boxes (in bit order) ----
  std::array<tOptBox, 8> TstBoxes;  // TEST button, options and inverse outputs (TstBtn)
  std::array<tOptBox, 8> HrnBoxes;  // HORN button and silence timers (HrnBtn)
  std::array<tOptBox, 4> DimBoxes;  // "Dim Normal" .. "Panel Config" (DimOpt 0x10..0x80)
  std::array<tOptBox, 3> GrpBoxes;  // "Echo Blue", "Echo Inputs", "Panel Config" (GrpOpt)

  // ---- enabling of option groups ----
  bool DlyEnb = false;  // "Input Delay Options" (group A has delayable channels)
  bool GrbEnb = false;  // group B's fields
  bool RemEnb = false;  // "Remote Keys"

  // ---- operations ----
  void Setup(int siz, bool dia, bool vir, bool inv, bool dim, uint8_t colors,
             ILabelledField* detect, ILabelledField* clear);
  void SetDelays(int d1, int b1, int d2, int b2, int d3 = 0, int b3 = 0, int d4 = 0, int b4 = 0);
  void SetRemote(uint8_t remKeys, int rem1, int rbs1, int rem2, int rbs2);
  void SetDimer(int mid);
  // Validates the option fields in order and stores them into Isa; raises the first range
  // error (the failing field is coloured and focused).
  void ReadOpt();
  // Shows the options of Isa in the fields and boxes.
  void WriteOpt();
  // Rebuilds Key, re-classifies inputs 1..Siz and updates the option enabling.
  void Reload();
  void SaveIni(const std::string& section, TIniFile& ini);
  void LoadIni(const std::string& section, const TIniFile& ini);
  void SetColors(bool red, bool green, int input);
  void SetInverse(int input);
  TRemKey IsRemKey(int input) const;
  bool HasRemoteKeys() const { return RemEnb; }

  // Presets ("Default - T", "- A", "- N", "- RK", "- Calib").
  void PresetT(tShift mods);
  void PresetA();
  void PresetN();
  void PresetRK(tShift mods);
  void PresetCalib(tShift mods, bool fromButton);

  // The conversions the editors run after a device read and before a device write.
  template <class R>
  void WriteIsa(const R& r) {
    IsaFromDevice(r, Isa);
    WriteOpt();
    Reload();
  }
  template <class R>
  R ReadIsa() {
    ReadOpt();
    Reload();
    return IsaToDevice<R>(Isa);
  }

  // Option-box enabling that depends on other options (HORN "Buzzer", silence timer outputs).
  void UpdateOptEnabling();
  // The option state the classification reads.
  tIsaShown Shown() const;
  tOptBox& Box(std::array<tOptBox, 8>& boxes, uint16_t bit);

 private:
  // Delay texts as WriteOpt showed them, so an untouched field keeps its exact value.
  struct tShownDelay {
    std::string text;
    int32_t ms = 0;
  };
  std::array<tShownDelay, 4> shownDelay_;
  int32_t ReadDelay(PlainField& f, tShownDelay& shown);
};

}  // namespace vek
