#pragma once
// The live monitors ("Simulator" windows) of the panels: one model for the family, driven by a
// per-model table. While "Start Scan" is checked the monitor polls the attached panel back to
// back, shows its lamps, horn and outputs and its clock against the PC clock, presses its keys
// remotely (TEST held while the mouse button is down), sets its clock, erases its event log,
// feeds the event viewer and, on the 7xx, drives its inputs from the PC ("DX Mode",
// "DX Dorn-9"). The launcher, the master and the event viewer are reached through
// IMonitorHost, so that the same flows run in the window, in vekcli and in tests.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "forms/uimodel.h"
#include "isa/event.h"
#include "monitors/keysamples.h"

namespace vek {

// Colours of the monitor lamps.
constexpr TColor clSkyBlue = Rgb(166, 202, 240);
constexpr TColor clAmber = Rgb(255, 135, 15);
constexpr TColor clLightGreen = Rgb(208, 255, 208);
constexpr TColor clAzure = Rgb(64, 128, 255);
constexpr TColor clLampOff = clBtnFace;  // the window's neutral face

// The lamp colour table: index = first plane + 2 x second + 4 x third.
extern const std::array<TColor, 8> cLampColor;
// Its names, as the alarm-sequence configurator gives them ("Disabled", "Red", ...).
const char* LampColorName(int index);

// What a monitor needs of the launcher, the master and the event viewer.
class IMonitorHost {
 public:
  virtual ~IMonitorHost() = default;
  // The launcher's check before every click: true while a transaction is running (the click
  // of sender is then replayed later); with autoConnect an unconnected port is connected by
  // "Discovery" first.
  virtual bool IsBusy(TField* sender, bool autoConnect) = 0;
  // A transaction is running (ComBsy).
  virtual bool ComBsy() = 0;
  // The port window's "Connect Port".
  virtual bool Connected() = 0;
  virtual TDetector& Detector() = 0;
  virtual TModOps& Ops() = 0;
  virtual void StatBar(TField& bar) = 0;
  // The PC clock (local time).
  virtual TDateTime Now() = 0;
  // Asks for one poll cycle (DoSimul) once the pending events have run (WM_POLL).
  virtual void PostPoll() = 0;
  // The event viewer "Vek Events".
  virtual bool EventsVisible() = 0;
  virtual void ShowEvents() = 0;
  virtual TEventLog& Events() = 0;
  // A warning with OK and Cancel: true for OK.
  virtual bool Confirm(const std::string& text) = 0;
  // Unchecks the port window's "Connect Port" (the rack monitors when their scan stops).
  virtual void DisconnectPort() = 0;
  // The port window's "Log Simulation Flow" (the 272/381 "Set Time" unticks it) and hiding
  // the event viewer (a 272/381 without the event samples).
  virtual void SetLogFlow(bool) {}
  virtual void HideEvents() {}
  // The 250 ms tick counter that paces the 384's work items, and the 2 Hz blink phase of the
  // monitors that blink with the application (the launcher's Tim250 and Tim2Hz in the
  // windows; a host without a launcher counts them from its own clock).
  virtual uint16_t Tick() = 0;
  virtual bool Blink2Hz() = 0;
  // The port window's trace line (written only while tracing is on).
  virtual void Trace(const std::string&) {}
};

// A host without windows (vekcli, tests): the link is free whenever no transaction runs, the
// event "window" is a flag over its own log, a posted poll is only counted.
class TPlainMonitorHost : public IMonitorHost {
 public:
  TPlainMonitorHost(TModOps& ops, TDetector& det, ILinkControl& link)
      : ops_(ops), det_(det), link_(link) {}
  bool eventsVisible = false;
  bool confirm = true;               // the answer to Confirm
  std::vector<std::string> asked;    // the questions asked
  int posted = 0;                    // PostPoll calls
  std::function<TDateTime()> clock;  // default: the local clock

  bool IsBusy(TField* sender, bool autoConnect) override;
  bool ComBsy() override { return ops_.Transactor().ComBsy(); }
  bool Connected() override { return link_.IsOpen(); }
  TDetector& Detector() override { return det_; }
  TModOps& Ops() override { return ops_; }
  void StatBar(TField&) override {}
  TDateTime Now() override { return clock ? clock() : NowLocal(); }
  void PostPoll() override { ++posted; }
  bool EventsVisible() override { return eventsVisible; }
  void ShowEvents() override { eventsVisible = true; }
  TEventLog& Events() override { return log_; }
  bool Confirm(const std::string& text) override {
    asked.push_back(text);
    return confirm;
  }
  void DisconnectPort() override {
    if (link_.IsOpen()) link_.Disconnect();
  }
  bool logFlow = true;  // "Log Simulation Flow"
  void SetLogFlow(bool v) override { logFlow = v; }
  void HideEvents() override { eventsVisible = false; }
  TField* replay = nullptr;  // the click the busy check stored
  // The tick counter; default: one tick per 250 ms of the clock above, so that the 384's work
  // items come round in vekcli as they do under the launcher. Tim2Hz changes every second
  // tick, as the launcher's does.
  std::function<uint16_t()> tick;
  uint16_t Tick() override { return tick ? tick() : uint16_t(Now().ms / 250); }
  bool Blink2Hz() override { return (Tick() >> 1) & 1; }

 private:
  TModOps& ops_;
  TDetector& det_;
  ILinkControl& link_;
  TEventLog log_;
};

// Where a model's status comes from.
enum class tStatusKind {
  Sta48,    // the clock and status record at 48 (staCount registers)
  Sim271,   // the 271's six words at 32: GirOnn, GirAkt, GirHld, StaFlg, SelHrn, SelBel
  Small,    // 272, 381, 382: the full record (14 registers) or the short one (9 at 32) by revision
  Rack493,  // the 493's 25 registers at 48: inputs, outputs, faults, commands, module types
  Rack494,  // the 494's 7 registers at 48, or (application revision above 4) its log read
};
// The remote key codes of a model: RESET, HORN, TEST pressed, TEST released, ACK.
struct tKeyCodes {
  uint16_t res, hrn, td, tu, ack;
};

// What tells the monitors apart.
struct tMonitorDesc {
  const char* instance;     // window instance: "Vek753sim1"
  const char* windowClass;  // "TVek753sim1"
  const char* caption;      // "Vek753 Simulator"
  const char* model;        // the model as detection names it: "Vek753"
  uint8_t fid;              // model code that keeps the window open (BotMod)
  int inputs;               // lamps of the input grid
  uint16_t staCount;        // registers of the status record read at 48 each poll
  uint16_t dxWords;         // remote-input block at 3328 (8 or 6 words); 0: no DX modes
  bool skyBlueT;            // the "T" lamp shows the DX mode in sky blue (7xx)
  bool loggedRepeat;        // the held TEST key and the event read are logged transactions
  bool ownElapsed;          // the clock line counts "Elapsed" from its own Sync Time
  const char* output3;      // caption of the third output lamp: "WDstat", "FAULT"
  const char* syncCaption;  // "Sync Time", "Set Time"
  bool appBlink;            // lamps blink with the launcher's Tim2Hz, not the monitor's own
  bool stateHints;          // the state lamps carry hints ("Input State", ...)
  bool portClock;           // the clock line is the port window's form (single blanks)
  bool sliced;              // 384: each 250 ms tick sliced into status, TEST and event work
  tStatusKind status = tStatusKind::Sta48;
  uint16_t botReg = 0;  // the whole boot identity that keeps the window open (271); 0: fid
  tKeyCodes keys = {0x81, 0x82, 0x83, 0x85, 0x84};
  bool redGreen = false;  // large lamps red, else green, else off (the small panels)
  bool clock = true;      // a clock line, "Sync Time", events and "Erase Events"
  bool rack = false;      // 48 input lamps, red when set; "STATUS" and "POWER" lamps
  bool syncTime = true;   // "Sync Time" and "Erase Events" (not on the 493)
  bool inspector = false;  // 382: the "Inspector" box (administrator) and its poll
  bool timeSample = false;  // 272, 381: "Set Time" at 2304, "Virtual DX", the oscillator panel
  bool eraseEvents = true;  // an "Erase Events" button (not on the 383 and 384)
  bool showEvents = true;   // "Show Events" shown (the 384 has it hidden)
};
extern const tMonitorDesc cVek753Mon, cVek752Mon, cVek751Mon, cVek383Mon, cVek384Mon, cVek382Mon,
    cVek381Mon, cVek272Mon, cVek271Mon, cVek493Mon, cVek494Mon;
// The 493's module type text: "$15, Input-16x", "$00, Empty", "$07, Undef".
std::string ModuleTypeText(uint16_t typ);
// The status read of a small panel by model code and application revision: address, count
// and whether it is the full record (else the short one at 32).
struct tStatusRead {
  uint16_t addr, count;
  bool full;
};
tStatusRead SmallStatusRead(uint8_t botMod, int appSof);
// The monitor of an attached model code (and boot identity, for the 271); nullptr when none
// serves it.
const tMonitorDesc* MonitorDescOf(uint8_t botMod, uint16_t botReg = 0);
// Every monitor row, in the launcher's order.
const std::vector<const tMonitorDesc*>& MonitorDescs();

// The eight state lamps beside each input's large lamp: letter k ("I", "A", ... "R") and what
// it shows ("Input State", ...); the legend names them all on one line.
const char* StateLampLetter(int k);
const char* StateLampHint(int k);
std::string StateLampLegend();

// A lamp of the input grid: its field and what it shows, packed as in the window's tags
// (byte 0 bit, byte 1 first plane word, bytes 2 and 3 the other planes of a large lamp).
struct tLamp {
  TField* field;
  uint32_t tag;
  bool large;
};
constexpr uint32_t LampTag(int bit, int w1, int w2 = 0, int w3 = 0) {
  return uint32_t(bit) | uint32_t(w1) << 8 | uint32_t(w2) << 16 | uint32_t(w3) << 24;
}

// One input's state as the last status read shows it.
struct tInputState {
  int n = 0;
  bool input = false, alarm = false, hold = false, silence = false, first = false,
       momentary = false, ack = false, ringback = false;
  int colour = 0;  // lamp colour index as lit at the read
};

// The shared "Elapsed" origin of the 7xx, 493 and 494 monitors: the last "Sync Time" pressed
// on any of them (or the last start of a scan on the rack modules).
TDateTime& SharedTimElp();

class TMonitor : public TFormModel {
 public:
  // Stops polling as unticking "Start Scan" does (TEST released); nothing when not scanning.
  // An editor calls it before "Set Eeprom" and "Restart".
  void StopScan();
  TMonitor(const tMonitorDesc& desc, IMonitorHost& host);

  const tMonitorDesc& Desc;

  TField& StartScan;  // "Start Scan"
  TField& ClockLine;  // the clock line ("Read=...")
  TField& StatusBar;
  TField& Reset;        // "RESET"
  TField& Horn;         // "HORN"
  TField& Test;         // "TEST": held while the mouse button is down
  TField& Ack;          // "ACK"
  TField& SyncTime;     // "Sync Time"
  TField& EraseEvents;  // "Erase Events"
  TField& ShowEvents;   // "Show Events"
  TField& DxMode;       // "DX Mode"
  TField& DxDorn;       // "DX Dorn-9" (administrator)
  // Panel lamps.
  TField& LampT;     // "T"
  TField& LampH;     // "H"
  TField& LampSync;  // "Time Sync"
  TField& LampDx;    // "DX Mode"
  TField& LampOut1;  // "HORN"
  TField& LampOut2;  // "BELL"
  TField& LampOut3;  // "WDstat" / "FAULT"
  // 384: "UNMN", "Freeze Leds" and "Toggle Out6" (administrator), the outputs "OUT3".."OUT6"
  // (OutLamps) and the key state lamps, "P" (panel key) and "R" (remote key) per key RESET,
  // HORN, TEST, ACK, UNMN (KeyLamps[2k] and [2k + 1]). nullptr / empty on the other models.
  TField* Unmn = nullptr;
  TField* FreezeLeds = nullptr;
  TField* ToggleOut6 = nullptr;
  std::vector<TField*> OutLamps;
  std::vector<TField*> KeyLamps;
  // 493: "Modul-1 Type:" .. "Modul-3 Type:".
  std::vector<TField*> ModuleTypes;
  // 493: an output command for the next poll (after its status and event reads): output bit
  // of module k (0..2) on or off, or its pulse output. A second one before that poll replaces
  // the first.
  void OutputCommand(int module, int bit, bool on, bool pulse);
  bool CommandPending() const { return cmdFlg_; }
  // 494 (application revision above 4): the highest sequence number received.
  uint32_t Seq() const { return seq_; }
  // Goes on reading the log after seq (a viewer that already shows the records up to seq).
  void SetSeq(uint32_t seq) { seq_ = seq; }
  void DoSekans();
  // 272, 381: one read of the key and time sample at 2304; the samples not shown before go to
  // the event viewer as numbered records, their moments reckoned back from deviceNow. A failed
  // read shows one QUERY FAIL record at the PC time instead.
  void ReadKeySamples(TDateTime deviceNow);
  const TKeySamples& KeySamples() const { return samples_; }
  // 272, 381 (see vek272sim.cpp). "Set Time" keeps the panel's 14-bit millisecond counter set
  // from the PC clock (a write every 9.9 s) and reads it back with the key samples (at most
  // every 200 ms); "Virtual DX" drives the inputs through the remote block at 3328 (firmware 20
  // and 22; 40 and 42 use the coils whatever the box); "OscTune" (administrator and designer
  // mode) shows the oscillator panel, read on every second poll.
  TField* SetTimeBox = nullptr;  // "Set Time"
  TField* VirtualDx = nullptr;   // "Virtual DX"
  TField* OscTuneBox = nullptr;  // "OscTune"
  TField* LampTimVld = nullptr;  // "Time Valid"
  TField* LampExq = nullptr;     // "ExQ"
  // The oscillator panel: "OscTune:", "TimDif:", ... in that order (cOscCaptions).
  std::vector<TField*> OscFields;
  TField* OscUp = nullptr;    // "▲"
  TField* OscDown = nullptr;  // "▼"
  // "▲" / "▼" / the mouse wheel on "OscTune:": the value moves by delta within -32..31 and
  // each change is written to register 113.
  void OscStep(int delta);
  int OscTune() const { return oscTun_; }
  // The last clock write of "Set Time": its PC moment and the 14-bit value written.
  TDateTime SetMoment() const { return setAt_; }
  uint16_t SetValue() const { return setVal_; }
  static constexpr int64_t cSetEveryMs = 9900, cSampleEveryMs = 200;
  // 493 (see vek493sim.cpp): per output n (1..48, module (n - 1) / 16, bit (n - 1) % 16) its
  // lamp, its fault lamp, its "Out" and "Pulse" boxes; the override chasers "09-16 override",
  // "25-32 override", "41-48 override" (administrator; Index 0 unchecked, 1 checked,
  // 2 greyed; grey at first) and the count of lit input lamps (LitBar's text, "0".."48").
  std::vector<TField*> OutputLamps, FaultLamps, OutBoxes, PulseBoxes, Overrides;
  TField* LitBar = nullptr;
  TField* LampIrgLock = nullptr;  // "Irig-B Lock", amber with "IrigB Sync"
  // Entering an "Out" box hands its module back to the operator: its override turns grey.
  void OutEntered(int module);
  // One pass of the override chasers: a checked one checks the first unchecked "Out" box of
  // its module's outputs 9..16, an unchecked one unchecks the first checked; grey ones rest.
  void Chase();
  // 384: the calibration workshop's poll, handed the spare polls of a tick while
  // WorkshopActive says it wants them. Unset: nothing is handed on.
  std::function<void()> Workshop;
  std::function<bool()> WorkshopActive;
  // 384: runs after "Start Scan" changed (true: ticked, after the scan started), so that the
  // workshop's scan box follows this one.
  std::function<void(bool on)> ScanFollowers;
  // 382: the "Inspector" box (administrator mode; nullptr on the other models). While
  // InspectorActive says so (the inspector window shows), every poll is followed by Inspector;
  // AppClean also runs InspectorClean. A click that ticks the box runs ShowInspector.
  TField* InspectorBox = nullptr;
  std::function<void()> Inspector, InspectorClean, ShowInspector;
  std::function<bool()> InspectorActive;
  // The input grid: per input its number label, its large lamp and eight state lamps
  // ("I", "A", "H", "S", "F", "M", "K", "R"); Numbers[n - 1] is input n.
  std::vector<TField*> Numbers;
  std::vector<tLamp> Lamps;

  // ---- the poll ----
  void AppIdle() override;  // the launcher's idle pass: posts one poll while scanning
  void DoSimul();           // one poll cycle (WM_POLL)
  void AppClean();          // lamps to neutral

  // ---- keys ----
  void KeyClick(TField& sender, uint16_t code);  // 0, then the code, to register 15
  void TestDown();                               // mouse down on "TEST"
  void TestUp();                                 // mouse up on "TEST"
  bool TstOnn() const { return tstOnn_; }
  bool ReleasePending() const { return releasePending_; }
  bool PressPending() const { return pressPending_; }

  // ---- buttons ----
  void SyncTimeClick();
  void EraseEventsClick();
  void ShowEventsClick();
  // A click on the number label / the "A" label of input n.
  void NumberClick(int input);
  void AlarmClick(int input);

  // ---- what the last poll read ----
  const std::vector<uint16_t>& Dat() const { return dat_; }  // status record words
  uint16_t StaFlg() const { return Word(3); }
  TDateTime Stamp() const { return stamp_; }
  TDateTime DeviceTime() const;
  tInputState Input(int n) const;
  uint32_t LastSeq() const { return lastSeq_; }
  // The remote state the DX modes commanded (bit n - 1 of word (n - 1) / 16): the block of
  // "DX Dorn-9" and of the 272/381's "Virtual DX", or the coils (written only, never read)
  // of "DX Mode" and of the 272/381's DX firmware, kept for the window's life.
  const std::array<uint16_t, 3>& Commanded() const;
  bool Tim4Hz() const { return tim4_; }
  bool Tim2Hz() const { return tim2_; }
  bool Tim1Hz() const { return tim1_; }
  int Polls() const { return polls_; }
  // The last tick's log read (the 494's) brought a whole block: more records wait.
  bool FullBlock() const { return fullBlock_; }
  // 384: what each poll of the current tick did ("State", "TstOnn", "Event", "Workshop").
  const std::string& LastWork() const { return lastWork_; }
  // 384: a slot of the current tick is still due (the idle pass posts a poll only then).
  bool SlotDue() const;

  void FormShow() override;
  void FormClose() override;
  void Close();

  // The clock line's text of a device time against a poll stamp and the elapsed origin.
  static std::string ClockText(TDateTime device, TDateTime stamp, TDateTime elapsedFrom);
  static TColor ClockColor(TDateTime device, TDateTime stamp);
  // The port window's form of the line: single blanks, 10 ms / 100 ms thresholds.
  static std::string PortClockText(TDateTime device, TDateTime stamp, TDateTime elapsedFrom);
  static TColor PortClockColor(TDateTime device, TDateTime stamp);

 private:
  uint16_t Word(int i) const { return i < int(dat_.size()) ? dat_[size_t(i)] : 0; }
  bool Bit(int word, int bit) const { return (Word(word) >> bit) & 1; }
  TDateTime ClockStep();
  TDateTime& TimElp() { return Desc.ownElapsed ? timElp_ : SharedTimElp(); }
  void Command(uint16_t code, bool log);
  void SendRelease();
  void SendPendingTest();
  void PaintPanel();
  void PaintGrid();
  void ReadEvent();
  void WriteDx(const std::array<uint16_t, 3>& rem, const std::array<uint16_t, 3>& akt);
  void ScanChanged(bool checked);
  bool Busy(TField& sender);
  void ReadStatus();
  void DoSliced();
  void Paint384();
  void OutputClick(TField& sender, uint16_t code);
  void Flash271(uint16_t selHrn, uint16_t selBel);
  void DxChanged(TField& box, TField& other);

  IMonitorHost& host_;
  std::vector<uint16_t> dat_;
  TDateTime stamp_{}, tim250_{}, timElp_{};
  bool tim4_ = false, tim2_ = false, tim1_ = false;
  bool tstOnn_ = false, releasePending_ = false, pressPending_ = false;
  uint32_t lastSeq_ = 0;
  std::array<uint16_t, 3> cmd_{}, coil_{};
  int polls_ = 0;
  bool fullBlock_ = false;
  bool dxSkip_ = false;
  std::array<uint16_t, 3> slots_{};
  bool phase7_ = false;
  bool cmdFlg_ = false, cmdOn_ = false, cmdPulse_ = false;
  int cmdModule_ = 0, cmdBit_ = 0;
  uint32_t seq_ = 0;
  TKeySamples samples_;
  void ShowRack(uint16_t staFlg);
  // 272, 381.
  void BuildSmall();
  void DoSmall();
  void SmallScanStarted();
  void SmallClean();
  void PaintSmall();
  void TimeSample();
  void ReadOscillator();
  bool ReadSampleWords(std::vector<uint16_t>& w);
  bool SmallNumberClick(int n);
  bool SmallAlarmClick(int n);
  TDateTime nextSet_{}, nextRead_{}, setAt_{};
  uint16_t setVal_ = 0;
  bool oscTurn_ = false;
  int oscTun_ = 0;
  // 493.
  void BuildRack493();
  void ShowOutputs();
  bool cmdSkp_ = false;
  void DoCommand();  // bit 7 of StaFlg at the previous poll (the small panels' blink phase)
  std::string lastWork_;
};

}  // namespace vek
