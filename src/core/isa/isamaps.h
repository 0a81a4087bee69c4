#pragma once
// Core model of the alarm sequence configurator (window IsaMaps1): owns the record tIsa18,
// the model context set by the editor that opened it, the option fields and tick boxes that
// ReadOpt and WriteOpt read and write, the presets and the model-file keys. The window only
// lays these out and binds them.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// One drop-down list of the window: its entries, the selected position (-1: blank, the
// selected inputs differ), its enabling and the "changed" mark used while writing a selection.
struct tIsaCombo {
  std::vector<std::string> items;
  int index = -1;
  bool enabled = true;
  bool changed = false;
};

// The lists of one state box, in the order shown.
enum eIsaList { ilColor = 0, ilFlash, ilSound, ilRelay };

// A tick box that can show a third, greyed state (the selected inputs differ).
enum eTriState : uint8_t { tsOff = 0, tsOn = 1, tsGrey = 2 };
struct tTriBox {
  const char* caption = "";
  eTriState state = tsOff;
  bool enabled = true;
};

// One radio button of "Remote Keys": "Input" (kNone) and the five key functions.
struct tRemRadio {
  std::string caption;
  bool enabled = false;
  bool checked = false;
};

// Boxes of the state diagram and its transitions, in the order of the window's labels.
enum eIsaBox { ibNormal = 0, ibAlarm, ibMomentary, ibAck, ibRingBack };
struct tIsaTransition {
  const char* label;
  eIsaBox from, to;
};
extern const std::array<tIsaTransition, 12> cIsaTransitions;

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
    ++IsaTag;
    WriteOpt();
    Reload();
  }
  template <class R>
  R ReadIsa() {
    ReadOpt();
    Reload();
    return IsaToDevice<R>(Isa);
  }

  // ---- the window's own state -------------------------------------------------------------
  bool Visible = false;  // the window is showing (SetChannel only acts then)

  // State boxes: First Alarm, Momentary, Acknowledged, Ring Back (eIsaState order), each with
  // colour, flash, sound and relay lists; the lock list sits in First Alarm, the reset list
  // in Acknowledged.
  std::array<std::array<tIsaCombo, 4>, 4> Lists;
  tIsaCombo LockList, ResetList;
  std::vector<int> ColorPos;       // colour-list position -> TRenk ("Disabled" first)
  std::string AlmCaption;          // "First Alarm", or the key's name on a remote key
  std::vector<std::string> Lines;  // "Device Input Channels:", one line per input
  std::vector<bool> Selected;      // selected lines
  // The inputs (1-based) whose sequence differs from the file an editor's "Compare…" compared
  // with, and that file; the list marks them. MarkDiffering({}, "") takes the marks off.
  std::vector<int> Differing;
  std::string DifferingFrom;
  void MarkDiffering(std::vector<int> inputs, const std::string& file);
  int Focus = 0;                   // focused line (0-based)
  tTriBox InvBox{"Inverse Input Logic"};
  std::array<tTriBox, 6> SeqBoxes;     // A, M, R, F1, F2, F3 (read-only)
  std::array<tTriBox, 13> OptDescs;    // 01 .. 13 (read-only)
  std::array<tRemRadio, 6> RemRadios;  // indexed by TRemKey
  std::array<bool, 12> TransBlack{};   // cIsaTransitions that can happen now
  bool PresetRKEnb = false, PresetNEnb = false, CalibVisible = false;
  bool DimStepEnb = false, GraStepEnb = false, GrbStepEnb = false;

  // The inputs (1-based) selected in the list, in list order.
  std::vector<int> SelectedInputs() const;
  // A click in the list: the selected inputs and the focused one (1-based). With several
  // lines selected, remote keys are deselected (a key can only be edited alone).
  void ListClick(const std::vector<int>& inputs, int focus);
  // Selects input t alone when the window is showing.
  void SetChannel(int input);
  // The user chose position index of a state's list; ctrl: Ctrl was held (a colour list then
  // sets all four states). Only the changed control is written to the selected inputs.
  void ListChange(eIsaState st, eIsaList which, int index, bool ctrl = false);
  void LockChange(int index);
  void ResetChange(int index);
  // "Inverse Input Logic" clicked into state: on sets, off clears, grey toggles per input.
  void InverseClick(eTriState state);
  // A "Remote Keys" radio button chosen for the focused input.
  void RemoteKeyClick(TRemKey f);
  // Any option field or box changed: validate (errors only colour the field) and reload.
  void OptionChanged();
  // "+"/"-" next to "Brightness:", "Dim Level:", "Group-A:" or "Group-B:".
  void StepClick(PlainField& field, int step, tShift mods);
  // A delay field is being edited: failure colour while it is no delay of 3 ms .. 60 s.
  void DelayEdited(PlainField& field);
  // Swatch of a state's colour list: the entry's screen colour, or the face colour.
  TColor Swatch(eIsaState st) const;
  // Colour of transition i of the diagram: black when it can happen, silver otherwise.
  TColor TransColor(int i) const;
  // Text of the input list line of input n.
  std::string LineText(int input) const;
  // Name of a key function as the First Alarm box shows it ("RESET Key", ...).
  std::string KeyCaption(TRemKey f) const;
  // Lines, selection, remote-key buttons, enabling and diagram from the record; ends with
  // OnChange, which the window uses to show the new state.
  void Refresh();
  std::function<void()> OnChange;
  static constexpr const char* cInvHint =
      "Channel input active condition inversed. Unchecked = NO contact. Checked = NC contact";

  // The editors' mirrors of "Comm Diagnostic", "Virtual Mode Lock" and "InvIO Mini Config"
  // (bTstDia, bTstVir, bTstInv): the state of the configurator's box, and a click that puts
  // the same state on it (revalidated and reloaded like a click in the window).
  bool TstOption(uint16_t bit) { return Box(TstBoxes, bit).checked; }
  void SetTstOption(uint16_t bit, bool checked);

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
  void ReadSelection();
  void UpdateRemote();
  void UpdateEnabling();
  void WriteSelection();
  void FillColors();
  void InitWindow();
};

// The one configurator every editor shares (IsaMaps1).
TIsaMaps& IsaMaps1();

}  // namespace vek
