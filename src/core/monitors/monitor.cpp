// The live monitor family: poll, lamps, clock line, keys, events and the DX input modes.
#include "monitors/monitor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/basics.h"
#include "common/errors.h"
#include "forms/globals.h"
#include "isa/isa18.h"
#include "models/vek384type.h"
#include "models/vek7xxtype.h"
#include "models/vekpanel.h"

namespace vek {

const std::array<TColor, 8> cLampColor = {Rgb(128, 128, 128), Rgb(255, 0, 0),    Rgb(0, 255, 0),
                                          Rgb(255, 135, 15),  Rgb(16, 128, 255), Rgb(128, 64, 128),
                                          Rgb(0, 255, 255),   Rgb(255, 255, 255)};

const char* LampColorName(int index) {
  return cRenks[size_t(index & 7)];
}

bool TPlainMonitorHost::IsBusy(TField* sender, bool autoConnect) {
  if (ComBsy()) {
    replay = sender;
    return true;
  }
  if (autoConnect && !link_.IsOpen()) det_.Discovery();
  return ComBsy();
}

// ---- the table ----------------------------------------------------------------------------------

const tMonitorDesc cVek753Mon = {
    .instance = "Vek753sim1",
    .windowClass = "TVek753sim1",
    .caption = "Vek753 Simulator",
    .model = "Vek753",
    .fid = 138,
    .inputs = 36,
    .staCount = 37,
    .dxWords = 8,
    .skyBlueT = true,
    .loggedRepeat = false,
    .ownElapsed = false,
    .output3 = "WDstat",
    .syncCaption = "Sync Time",
    .appBlink = false,
    .stateHints = false,
    .portClock = false,
    .sliced = false,
};
const tMonitorDesc cVek752Mon = {
    .instance = "Vek752sim1",
    .windowClass = "TVek752sim1",
    .caption = "Vek752 Simulator",
    .model = "Vek752",
    .fid = 131,
    .inputs = 32,
    .staCount = 26,
    .dxWords = 6,
    .skyBlueT = true,
    .loggedRepeat = false,
    .ownElapsed = false,
    .output3 = "WDstat",
    .syncCaption = "Sync Time",
    .appBlink = false,
    .stateHints = false,
    .portClock = false,
    .sliced = false,
};
const tMonitorDesc cVek751Mon = {
    .instance = "Vek751sim1",
    .windowClass = "TVek751sim1",
    .caption = "Vek751 Simulator",
    .model = "Vek751",
    .fid = 132,
    .inputs = 24,
    .staCount = 26,
    .dxWords = 6,
    .skyBlueT = true,
    .loggedRepeat = false,
    .ownElapsed = false,
    .output3 = "WDstat",
    .syncCaption = "Sync Time",
    .appBlink = false,
    .stateHints = false,
    .portClock = false,
    .sliced = false,
};
const tMonitorDesc cVek383Mon = {
    .instance = "Vek383sim1",
    .windowClass = "TVek383sim1",
    .caption = "Vek383 Simulator",
    .model = "Vek383",
    .fid = 84,
    .inputs = 24,
    .staCount = 26,
    .dxWords = 0,
    .skyBlueT = false,
    .loggedRepeat = true,
    .ownElapsed = true,
    .output3 = "FAULT",
    .syncCaption = "Set Time",
    .appBlink = true,
    .stateHints = true,
    .portClock = false,
    .sliced = false,
    .eraseEvents = false,
};
const tMonitorDesc cVek384Mon = {
    .instance = "Vek384sim1",
    .windowClass = "TVek384sim1",
    .caption = "Vek384 - Simulator",
    .model = "Vek384",
    .fid = 87,
    .inputs = 36,
    .staCount = 38,
    .dxWords = 0,
    .skyBlueT = false,
    .loggedRepeat = true,
    .ownElapsed = true,
    .output3 = "FAULT",
    .syncCaption = "Set Time",
    .appBlink = true,
    .stateHints = true,
    .portClock = true,
    .sliced = true,
    .eraseEvents = false,
    .showEvents = false,
};

// The small panels: no clock line, events or DX modes of their own here.
constexpr tMonitorDesc Small(const char* instance, const char* windowClass, const char* caption,
                             const char* model, uint8_t fid, int inputs) {
  return {.instance = instance,
          .windowClass = windowClass,
          .caption = caption,
          .model = model,
          .fid = fid,
          .inputs = inputs,
          .staCount = 14,
          .dxWords = 0,
          .skyBlueT = false,
          .loggedRepeat = false,
          .ownElapsed = true,
          .output3 = "FAULT",
          .syncCaption = "Set Time",
          .appBlink = false,
          .stateHints = false,
          .portClock = true,
          .sliced = false,
          .status = tStatusKind::Small,
          .redGreen = true,
          .clock = false};
}
const tMonitorDesc cVek382Mon = [] {
  tMonitorDesc d = Small("Vek382sim1", "TVek382sim1", "Vek382 Simulator", "Vek382", 81, 16);
  d.inspector = true;
  return d;
}();
const tMonitorDesc cVek381Mon = [] {
  tMonitorDesc d = Small("Vek381sim1", "TVek381sim1", "Vek381 Simulator", "Vek381", 88, 8);
  d.timeSample = true;
  return d;
}();
const tMonitorDesc cVek272Mon = [] {
  tMonitorDesc d = Small("Vek272sim1", "TVek272sim1", "Vek272v2 Simulator", "Vek272", 70, 16);
  d.timeSample = true;
  return d;
}();
const tMonitorDesc cVek271Mon = [] {
  tMonitorDesc d = Small("Vek271sim1", "TVek271sim1", "Vek272 Simulator", "Vek271", 0x16, 16);
  d.output3 = "WDstat";
  d.staCount = 6;
  d.status = tStatusKind::Sim271;
  d.botReg = 17174;
  d.keys = {17, 34, 51, 85, 68};
  return d;
}();

// The rack modules: the 494 window's clock line, shared with the 7xx.
const tMonitorDesc cVek494Mon = [] {
  tMonitorDesc d = cVek753Mon;
  d.instance = "Vek494sim1", d.windowClass = "TVek494sim1", d.caption = "Vek494 Simulator";
  d.model = "Loma60", d.fid = 110, d.inputs = 48, d.staCount = 7, d.dxWords = 0;
  d.skyBlueT = false, d.loggedRepeat = true, d.output3 = "FAULT";
  d.status = tStatusKind::Rack494, d.rack = true;
  return d;
}();
const tMonitorDesc cVek493Mon = [] {
  tMonitorDesc d = cVek494Mon;
  d.instance = "Vek493sim1", d.windowClass = "TVek493sim1", d.caption = "Karv-5 Simulator";
  d.model = "Karv55", d.fid = 99, d.staCount = 25, d.loggedRepeat = false;
  d.status = tStatusKind::Rack493, d.syncTime = false;
  return d;
}();

std::string ModuleTypeText(uint16_t typ) {
  const char* name = typ == 0     ? "Empty"
                     : typ == 21  ? "Input-16x"
                     : typ == 38  ? "SSR-4x6A"
                     : typ == 76  ? "Relay-8x5A"
                     : typ == 131 ? "Relay-8x8A"
                                  : "Undef";
  return "$" + IntToHex(typ & 0xFF, 2) + ", " + name;
}

const std::vector<const tMonitorDesc*>& MonitorDescs() {
  static const std::vector<const tMonitorDesc*> all = {
      &cVek381Mon, &cVek271Mon, &cVek272Mon, &cVek382Mon, &cVek383Mon, &cVek384Mon,
      &cVek493Mon, &cVek494Mon, &cVek751Mon, &cVek752Mon, &cVek753Mon};
  return all;
}

const tMonitorDesc* MonitorDescOf(uint8_t botMod, uint16_t botReg) {
  for (const tMonitorDesc* d : MonitorDescs())
    if (d->botReg ? d->botReg == botReg : d->fid == botMod) return d;
  return nullptr;
}

tStatusRead SmallStatusRead(uint8_t botMod, int app) {
  bool full = false, at32 = false;
  if (botMod == 81) {  // 382
    full = app == 17;
  } else if (app == 1) {  // 272, 381: the first firmware keeps its full record at 32
    full = at32 = true;
  } else {
    full = (app >= 2 && app <= 10) || app == 12 || app == 15 || app == 40 || app == 42;
  }
  if (!full) return {cRegLive, 9, false};
  return {uint16_t(at32 ? cRegLive : cRegStatus), 14, true};
}

TDateTime& SharedTimElp() {
  static TDateTime t = NowLocal();
  return t;
}

// ---- the window model -------------------------------------------------------------------------

namespace {
// The eight state lamps beside each large lamp: caption and word offset in the group.
constexpr std::array<const char*, 8> kStateLamps = {"I", "A", "H", "S", "F", "M", "K", "R"};
constexpr std::array<const char*, 8> kStateHints = {
    "Input State", "Alarm Interlock", "Holding Interlock", "Silence Interlock",
    "First Alarm", "Momentary",       "Acknowledged",      "Ringback"};
// 384: the keys with their codes and their panel / remote bits in KeySta / RmkSta.
struct tKey384 {
  const char* caption;
  uint8_t pan, rem;
};
constexpr std::array<tKey384, 5> kKeys384 = {{{"RESET", cPanRes, cRemRes},
                                              {"HORN", cPanHrn, cRemHrn},
                                              {"TEST", cPanTst, cRemTst},
                                              {"ACK", cPanAck, cRemAck},
                                              {"UNMN", cPanUnm, cRemUnm}}};
// Word of the first group's words in the status record; groups are 11 words apart.
constexpr int kGroupBase = 4, kGroupWords = 11;
constexpr int kRed = 8, kGrn = 9, kBlu = 10;

std::string Duration(int64_t ms) {
  if (ms < 0) ms = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", (long long)(ms / 3600000),
                (long long)(ms / 60000 % 60), (long long)(ms / 1000 % 60), (long long)(ms % 1000));
  return buf;
}
}  // namespace

const char* StateLampLetter(int k) {
  return k >= 0 && k < int(kStateLamps.size()) ? kStateLamps[size_t(k)] : "";
}

const char* StateLampHint(int k) {
  return k >= 0 && k < int(kStateHints.size()) ? kStateHints[size_t(k)] : "";
}

std::string StateLampLegend() {
  std::string s;
  for (size_t k = 0; k < kStateLamps.size(); ++k) {
    if (k) s += "   ";
    s += std::string(kStateLamps[k]) + " " + kStateHints[k];
  }
  return s;
}

TMonitor::TMonitor(const tMonitorDesc& desc, IMonitorHost& host)
    : TFormModel(desc.instance, desc.caption),
      Desc(desc),
      StartScan(Add("StartScan", TFieldKind::CheckBox, "Start Scan")),
      ClockLine(Add("ClockLine", TFieldKind::Edit)),
      StatusBar(Add("StatusBar1", TFieldKind::StatusBar)),
      Reset(Add("Reset", TFieldKind::Button, "RESET")),
      Horn(Add("Horn", TFieldKind::Button, "HORN")),
      Test(Add("Test", TFieldKind::Button, "TEST")),
      Ack(Add("Ack", TFieldKind::Button, "ACK")),
      SyncTime(Add("SyncTime", TFieldKind::Button, desc.syncCaption)),
      EraseEvents(Add("EraseEvents", TFieldKind::Button, "Erase Events")),
      ShowEvents(Add("ShowEvents", TFieldKind::Button, "Show Events")),
      DxMode(Add("DxMode", TFieldKind::CheckBox, "DX Mode")),
      DxDorn(Add("DxDorn", TFieldKind::CheckBox, "DX Dorn-9")),
      LampT(Add("LampT", TFieldKind::Panel, "T")),
      LampH(Add("LampH", TFieldKind::Panel, "H")),
      LampSync(Add("LampSync", TFieldKind::Panel, "Time Sync")),
      LampDx(Add("LampDx", TFieldKind::Panel, "DX Mode")),
      LampOut1(Add("LampOut1", TFieldKind::Panel, "HORN")),
      LampOut2(Add("LampOut2", TFieldKind::Panel, "BELL")),
      LampOut3(Add("LampOut3", TFieldKind::Panel, desc.output3)),
      host_(host) {
  StartScan.OnClick = [this](TField& f) { ScanChanged(f.Checked()); };
  Reset.OnClick = [this](TField& f) { KeyClick(f, Desc.keys.res); };
  Horn.OnClick = [this](TField& f) { KeyClick(f, Desc.keys.hrn); };
  Ack.OnClick = [this](TField& f) { KeyClick(f, Desc.keys.ack); };
  SyncTime.SetVisible(desc.clock);
  EraseEvents.SetVisible(desc.clock && desc.eraseEvents);
  ShowEvents.SetVisible(desc.clock && desc.showEvents);
  ClockLine.SetVisible(desc.clock);
  // A click that reaches "TEST" as a whole (the keyboard, a replayed click) is a short press:
  // pressed and released at once, never a key left held.
  Test.OnClick = [this](TField&) {
    TestDown();
    if (tstOnn_) TestUp();
  };
  SyncTime.OnClick = [this](TField&) { SyncTimeClick(); };
  EraseEvents.OnClick = [this](TField&) { EraseEventsClick(); };
  ShowEvents.OnClick = [this](TField&) { ShowEventsClick(); };
  DxMode.OnClick = [this](TField& f) { DxChanged(f, DxDorn); };
  DxDorn.OnClick = [this](TField& f) { DxChanged(f, DxMode); };
  DxMode.SetVisible(desc.dxWords != 0);
  DxDorn.SetVisible(false);
  LampDx.SetVisible(desc.dxWords != 0);
  for (int n = 1; n <= desc.inputs; ++n) {
    const std::string s = std::to_string(n);
    TField& num = Add("Number" + s, TFieldKind::Label, s);
    num.SetTag(n);
    num.OnClick = [this, n](TField&) { NumberClick(n); };
    Numbers.push_back(&num);
    const int g = (n - 1) / 16, bit = (n - 1) % 16, base = kGroupBase + kGroupWords * g;
    if (desc.rack) {  // one lamp per input: GirOnn, GirOn2, GirOn3 are words 4, 5, 6
      TField& lamp = Add("Lamp" + s, TFieldKind::Panel);
      lamp.SetTag(int(LampTag(bit, kGroupBase + g)));
      Lamps.push_back({&lamp, LampTag(bit, kGroupBase + g), true});
      continue;
    }
    TField& big = Add("Lamp" + s, TFieldKind::Panel);
    big.SetTag(int(LampTag(bit, base + kRed, base + kGrn, base + kBlu)));
    Lamps.push_back({&big, LampTag(bit, base + kRed, base + kGrn, base + kBlu), true});
    for (size_t k = 0; k < kStateLamps.size(); ++k) {
      TField& small = Add("Lamp" + s + "." + kStateLamps[k], TFieldKind::Panel, kStateLamps[k]);
      if (desc.stateHints) small.SetHint(kStateHints[k]);
      const uint32_t tag = LampTag(bit, base + int(k));
      small.SetTag(int(tag));
      if (k == 1) small.OnClick = [this, n](TField&) { AlarmClick(n); };
      Lamps.push_back({&small, tag, false});
    }
  }
  if (desc.rack) {
    LampT.SetCaption("STATUS");
    LampH.SetCaption("POWER");
    LampSync.SetCaption("IrigB Sync");
    Test.SetCaption("LAMP TEST");
    for (TField* f : {&LampDx, &LampOut1, &LampOut2, &LampOut3, &Reset, &Horn, &Ack})
      f->SetVisible(false);
    for (TField* f : {&SyncTime, &EraseEvents}) f->SetVisible(desc.syncTime);
    if (desc.status == tStatusKind::Rack493)
      for (int k = 1; k <= 3; ++k)
        ModuleTypes.push_back(&Add("Modul" + std::to_string(k), TFieldKind::Edit,
                                   "Modul-" + std::to_string(k) + " Type:"));
  }
  if (desc.sliced) {
    Unmn = &Add("Unmn", TFieldKind::Button, "UNMN");
    Unmn->OnClick = [this](TField& f) { KeyClick(f, cKeyUnm); };
    FreezeLeds = &Add("FreezeLeds", TFieldKind::Button, "Freeze Leds");
    FreezeLeds->OnClick = [this](TField& f) { KeyClick(f, cLedTog); };
    ToggleOut6 = &Add("ToggleOut6", TFieldKind::Button, "Toggle Out6");  // no action
    FreezeLeds->SetVisible(false);
    ToggleOut6->SetVisible(false);
    LampOut3.OnClick = [this](TField& f) { OutputClick(f, cOtsTog); };
    LampOut1.OnClick = [this](TField& f) { OutputClick(f, cOt1tog); };
    LampOut2.OnClick = [this](TField& f) { OutputClick(f, uint16_t(cOt1tog + 1)); };
    for (int k = 3; k <= 6; ++k) {
      TField& o =
          Add("LampOut" + std::to_string(k + 1), TFieldKind::Panel, "OUT" + std::to_string(k));
      o.OnClick = [this, k](TField& f) { OutputClick(f, uint16_t(cOt1tog + k - 1)); };
      OutLamps.push_back(&o);
    }
    for (const tKey384& k : kKeys384) {
      KeyLamps.push_back(&Add(std::string("KeyP.") + k.caption, TFieldKind::Panel, "P"));
      KeyLamps.push_back(&Add(std::string("KeyR.") + k.caption, TFieldKind::Panel, "R"));
    }
  }
  if (desc.inspector) {
    InspectorBox = &Add("CheckBox99", TFieldKind::CheckBox, "Inspector");
    InspectorBox->SetVisible(false);
    InspectorBox->OnClick = [this](TField& f) {
      if (f.Checked() && ShowInspector) ShowInspector();
    };
  }
  if (desc.timeSample) BuildSmall();
  if (desc.status == tStatusKind::Rack493) BuildRack493();
  timElp_ = host_.Now();
  AppClean();
}

// ---- the poll -----------------------------------------------------------------------------------

void TMonitor::AppIdle() {
  host_.StatBar(StatusBar);
  // A TEST press or release that met a running transaction goes out as soon as the link is
  // free.
  SendPendingTest();
  const TDetector& det = host_.Detector();
  const uint16_t id = Desc.botReg ? det.BotReg : det.BotMod;
  if (id == 0) return;
  if (id != (Desc.botReg ? Desc.botReg : Desc.fid)) {
    Close();
    return;
  }
  if (!host_.Connected()) {
    StartScan.SetChecked(false);
    return;
  }
  if (!StartScan.Checked()) return;
  // The 384 asks for a pass only while a slot of this tick is due or the workshop wants one:
  // otherwise the next tick brings the next pass, and the thread stays idle in between.
  if (Desc.sliced && !SlotDue() && !(WorkshopActive && WorkshopActive())) return;
  if (!Overrides.empty()) Chase();
  host_.PostPoll();
}

bool TMonitor::SlotDue() const {
  const uint16_t tick = host_.Tick();
  return slots_[0] != tick || (tstOnn_ && slots_[1] != tick) ||
         (host_.EventsVisible() && slots_[2] != tick);
}

TDateTime TMonitor::ClockStep() {
  const TDateTime t0 = host_.Now();
  TDateTime t = t0;
  while (t == t0) t = host_.Now();
  return t;
}

void TMonitor::DoSimul() {
  fullBlock_ = false;
  if (!StartScan.Checked() || host_.ComBsy()) return;
  SendPendingTest();
  if (Desc.sliced) {
    DoSliced();
    return;
  }
  if (Desc.timeSample) {
    DoSmall();
    return;
  }
  if (Desc.status == tStatusKind::Rack494 && host_.Detector().AppSof > 4) {
    DoSekans();  // WM_SEKANS in place of WM_POLL
    return;
  }
  ReadStatus();
  if (tstOnn_) Command(Desc.keys.td, Desc.loggedRepeat);
  if (Desc.clock && host_.EventsVisible()) ReadEvent();
  if (cmdFlg_) DoCommand();
  if (Inspector && InspectorActive && InspectorActive()) Inspector();
}

void TMonitor::OutputCommand(int module, int bit, bool on, bool pulse) {
  if (module < 0 || module > 2 || bit < 0 || bit > 15) return;
  cmdModule_ = module, cmdBit_ = bit, cmdOn_ = on, cmdPulse_ = pulse;
  cmdFlg_ = true;
}

void TMonitor::DoCommand() {
  TModOps& ops = host_.Ops();
  if (cmdPulse_) {
    ops.ModWrite(uint32_t(70 + cmdModule_), cmdOn_ ? uint16_t(1u << cmdBit_) : 0, true);
  } else {
    const uint16_t w = ops.ModRead(uint32_t(64 + cmdModule_), true);
    ops.ModWrite(uint32_t(64 + cmdModule_),
                 cmdOn_ ? uint16_t(w | (1u << cmdBit_)) : uint16_t(w & ~(1u << cmdBit_)), true);
  }
  cmdFlg_ = false;
}

// The 494's log read: the records after the highest sequence number received. At the largest
// number there is nothing after it: the read asks for that number again and shows nothing
// old, rather than wrapping to 0 and reading the whole log again.
void TMonitor::DoSekans() {
  stamp_ = ClockStep();
  const uint32_t from = seq_ == UINT32_MAX ? seq_ : seq_ + 1;
  std::vector<uint8_t> b(124);
  int c = host_.Ops().ModReadSekans(from, 124, b, false);
  ++polls_;
  fullBlock_ = c == int(b.size());
  if (c <= 15) return;
  const auto word = [&b](int at) { return uint16_t(b[size_t(at)] | b[size_t(at + 1)] << 8); };
  std::vector<uint16_t> d(37, 0);
  d[0] = word(2), d[1] = word(4), d[2] = word(6), d[3] = word(8);
  d[4] = word(10), d[5] = word(12), d[6] = word(14);
  dat_ = std::move(d);
  ShowRack(StaFlg());
  c -= 16;
  if (!host_.EventsVisible()) return;
  for (int k = 0; k < 6 && c > 17; ++k, c -= 18) {
    const std::vector<uint8_t> e(b.begin() + 16 + 18 * k, b.begin() + 16 + 18 * (k + 1));
    const tVekSek s = FromBytes<tVekSek>(e);
    if (s.Seq <= seq_ && seq_ != 0) continue;
    host_.Events().ShowSekans(s);
    if (s.Seq > seq_) seq_ = s.Seq;
  }
}

// One tick of the 384: the first poll reads the status, the next repeats a held TEST key, the
// next reads the newest event, every later one goes to the workshop.
void TMonitor::DoSliced() {
  const uint16_t tick = host_.Tick();
  const auto freeSlot = [tick](uint16_t& stamp) {
    if (stamp == tick) return false;
    stamp = tick;
    return true;
  };
  if (freeSlot(slots_[0])) {
    lastWork_ = "State";
    host_.Trace("DoSimul.State");
    ReadStatus();
  } else if (tstOnn_ && freeSlot(slots_[1])) {
    lastWork_ = "TstOnn";
    host_.Trace("DoSimul.TstOnn");
    host_.Ops().ModWrite(cRegCmd, cKeyTst, true);  // a repeat without the 0
  } else if (host_.EventsVisible() && freeSlot(slots_[2])) {
    lastWork_ = "Event";
    host_.Trace("DoSimul.Event");
    ReadEvent();
  } else if (Workshop && WorkshopActive && WorkshopActive()) {
    lastWork_ = "Workshop";
    Workshop();
  } else {
    lastWork_.clear();
  }
}

namespace {

// A status record read into the working layout: a longer record (the 384's 38 words) makes the
// layout longer, a shorter one fills its start.
void CopyRecord(const std::vector<uint16_t>& w, std::vector<uint16_t>& d) {
  if (w.size() > d.size()) d.resize(w.size(), 0);
  std::copy(w.begin(), w.end(), d.begin());
}

}  // namespace

void TMonitor::ReadStatus() {
  stamp_ = ClockStep();
  // Every record is kept in the 753's word layout: Tim, Dat, StaFlg, then the group words.
  std::vector<uint16_t> d(37, 0);
  uint16_t selHrn = 0, selBel = 0;
  if (Desc.status == tStatusKind::Sta48) {
    std::vector<uint16_t> w(Desc.staCount);
    host_.Ops().ModReadMulti(cRegStatus, Desc.staCount, w, false);
    CopyRecord(w, d);
  } else if (Desc.status == tStatusKind::Rack493 || Desc.status == tStatusKind::Rack494) {
    std::vector<uint16_t> w(Desc.staCount);
    host_.Ops().ModReadMulti(cRegStatus, Desc.staCount, w, false);
    CopyRecord(w, d);
  } else if (Desc.status == tStatusKind::Sim271) {
    std::vector<uint16_t> w(6);
    host_.Ops().ModReadMulti(cRegLive, 6, w, false);
    d[4] = w[0], d[5] = w[1], d[6] = w[2], d[3] = w[3];
    selHrn = w[4], selBel = w[5];
  } else {
    const tStatusRead r = SmallStatusRead(Desc.fid, host_.Detector().AppSof);
    std::vector<uint16_t> w(r.count);
    host_.Ops().ModReadMulti(r.addr, r.count, w, false);
    if (r.full) {
      CopyRecord(w, d);
    } else {  // GirOnn, GirAkt, GirHld, StaFlg, SelHrn, SelBel, SelBlu, GirRed, GirGrn
      d[4] = w[0], d[5] = w[1], d[6] = w[2], d[3] = w[3], d[12] = w[7], d[13] = w[8];
    }
  }
  dat_ = std::move(d);
  ++polls_;
  if (Desc.status == tStatusKind::Sim271 || Desc.status == tStatusKind::Small) {
    // The small panels restart their blink phase with bit 7 of their flag word: follow it.
    // (The rack modules blink with their own clock only.)
    const bool p7 = StaFlg() & 0x80;
    if (p7 && !phase7_) {
      tim4_ = tim2_ = tim1_ = true;
      tim250_.ms = stamp_.ms + 250;
    }
    phase7_ = p7;
  }
  const TDateTime dev = DeviceTime();
  if (!Desc.clock) {
  } else if (Desc.portClock) {
    ClockLine.SetText(PortClockText(dev, stamp_, TimElp()));
    ClockLine.SetColor(PortClockColor(dev, stamp_));
  } else {
    ClockLine.SetText(ClockText(dev, stamp_, TimElp()));
    ClockLine.SetColor(ClockColor(dev, stamp_));
  }
  if (stamp_ > tim250_) {
    tim250_.ms = stamp_.ms + 250;
    tim4_ = !tim4_;
    if (tim4_) {
      tim2_ = !tim2_;
      if (tim2_) tim1_ = !tim1_;
    }
  }
  if (Desc.status == tStatusKind::Sim271) Flash271(selHrn, selBel);
  if (Desc.rack) {
    ShowRack(StaFlg());
    return;
  }
  PaintPanel();
  PaintGrid();
  if (Desc.sliced) Paint384();
  if (Desc.timeSample) PaintSmall();
}

// The rack modules: "STATUS" lime when good, off while edited, else blinking; "POWER" lime
// once the clock is synchronised, else blinking; IRIG-B amber; every input lamp red when set
// (all of them while the lamp test is held); the module types.
void TMonitor::ShowRack(uint16_t f) {
  if (Desc.status == tStatusKind::Rack494) {  // the log read brings no clock line of its own
    const TDateTime dev = DeviceTime();
    ClockLine.SetText(ClockText(dev, stamp_, TimElp()));
    ClockLine.SetColor(ClockColor(dev, stamp_));
    if (stamp_ > tim250_) {
      tim250_.ms = stamp_.ms + 250;
      tim4_ = !tim4_;
    }
  }
  LampT.SetColor(f & cTstGod ? clLime : f & cTstCfg ? clLampOff : tim4_ ? clLime : clLampOff);
  LampH.SetColor(f & cTimSyn ? clLime : tim4_ ? clLime : clLampOff);
  LampSync.SetColor(f & 0x40 ? clAmber : clLampOff);
  for (const tLamp& l : Lamps)
    l.field->SetColor(tstOnn_ || Bit(int(l.tag >> 8 & 0xFF), int(l.tag & 0xFF)) ? clRed
                                                                                : clLampOff);
  for (size_t k = 0; k < ModuleTypes.size(); ++k)
    ModuleTypes[k]->SetText(ModuleTypeText(Word(19 + int(k))));
  if (!OutBoxes.empty()) ShowOutputs();
}

// The 271 reports only its input words: the lamp pattern is worked out here. Held and
// acknowledged inputs are lit steadily while off and blink at 1 Hz while on; inputs in alarm
// blink at 2 Hz while off and 4 Hz while on; the horn selection lights red, the bell green.
void TMonitor::Flash271(uint16_t selHrn, uint16_t selBel) {
  const uint16_t onn = dat_[4], akt = dat_[5], hld = dat_[6];
  uint16_t lit = hld & ~akt & ~onn;
  if (tim1_) lit |= hld & ~akt & onn;
  if (tim2_) lit |= akt & ~onn;
  if (tim4_) lit |= akt & onn;
  if (StaFlg() & cTstPnd) lit = 0xFFFF;
  dat_[12] = lit & selHrn;
  dat_[13] = lit & selBel;
}

TDateTime TMonitor::DeviceTime() const {
  return ZonetoDateTime(Word(2), uint32_t(Word(0)) | uint32_t(Word(1)) << 16);
}

std::string TMonitor::ClockText(TDateTime device, TDateTime stamp, TDateTime elapsedFrom) {
  return "Read=" + FormatDateTime("dd/mm/yy hh:nn:ss.zzz", device) +
         "  Elapsed=" + Duration(stamp.ms - elapsedFrom.ms) +
         "  Difference=" + Duration(std::llabs(device.ms - stamp.ms)) + "  [" +
         (device > stamp ? "+++" : "---") + "]";
}

std::string TMonitor::PortClockText(TDateTime device, TDateTime stamp, TDateTime elapsedFrom) {
  return "Read=" + FormatDateTime("dd/mm/yy hh:nn:ss.zzz", device) +
         " Elapsed=" + Duration(stamp.ms - elapsedFrom.ms) +
         " Difference=" + Duration(std::llabs(device.ms - stamp.ms)) + " [" +
         (device > stamp ? "+++" : "---") + "]";
}

TColor TMonitor::PortClockColor(TDateTime device, TDateTime stamp) {
  const int64_t d = std::llabs(device.ms - stamp.ms);
  return d < 10 ? clLightGreen : d < 100 ? clWindow : Rgb(255, 128, 128);
}

TColor TMonitor::ClockColor(TDateTime device, TDateTime stamp) {
  const int64_t d = std::llabs(device.ms - stamp.ms);
  return d < 100 ? clLightGreen : d < 500 ? clWindow : clAzure;
}

void TMonitor::PaintPanel() {
  const uint16_t f = StaFlg();
  const bool blink = Desc.appBlink ? host_.Blink2Hz() : tim2_;
  const bool vir = Desc.skyBlueT && (f & cVirMod);
  TColor t;
  if (f & cTstGod)
    t = vir ? clSkyBlue : clLime;
  else if (f & cTstSav)
    t = clRed;
  else if (!blink)
    t = clLampOff;
  else if (f & cTstCfg)
    t = vir ? clSkyBlue : clLime;
  else
    t = clRed;
  LampT.SetColor(t);
  const bool akt = Word(kGroupBase + 1) != 0;
  LampH.SetColor((akt && !blink) || (f & cTstCfg) ? clLampOff : (f & cHrnEnb) ? clLime : clRed);
  if (!Desc.sliced && !Desc.timeSample) {  // the 384's "Time Valid", "DX Mode", "Sync" and "ExQ" are not driven
    LampSync.SetColor(f & cTimSyn ? clLime : clLampOff);
    LampDx.SetColor(f & cVirMod ? clAmber : clLampOff);
  }
  LampOut1.SetColor(f & cOt1Onn ? clRed : clLampOff);
  LampOut2.SetColor(f & cOt2Onn ? clLime : clLampOff);
  LampOut3.SetColor(f & cOtsOnn ? clSkyBlue : clLampOff);
}

void TMonitor::Paint384() {
  const uint16_t f = StaFlg();
  const uint16_t bits[] = {cOt3Onn, cOt4Onn, cOt5Onn, cOt6Onn};
  for (size_t i = 0; i < OutLamps.size(); ++i)
    OutLamps[i]->SetColor(f & bits[i] ? clLime : clLampOff);
  const tVek384sta sta = FromRegs<tVek384sta>(dat_);
  for (size_t k = 0; k < kKeys384.size(); ++k) {
    KeyLamps[2 * k]->SetColor(sta.KeySta & kKeys384[k].pan ? clLime : clLampOff);
    KeyLamps[2 * k + 1]->SetColor(sta.RmkSta & kKeys384[k].rem ? clRed : clLampOff);
  }
}

void TMonitor::PaintGrid() {
  for (const tLamp& l : Lamps) {
    const int bit = int(l.tag & 0xFF);
    const int w1 = int(l.tag >> 8 & 0xFF);
    TColor c;
    if (l.large) {
      const int w2 = int(l.tag >> 16 & 0xFF), w3 = int(l.tag >> 24 & 0xFF);
      if (Desc.redGreen)
        c = Bit(w1, bit) ? clRed : Bit(w2, bit) ? clLime : clLampOff;
      else
        c = cLampColor[size_t(int(Bit(w1, bit)) | int(Bit(w2, bit)) << 1 | int(Bit(w3, bit)) << 2)];
    } else {
      c = Bit(w1, bit) ? clSkyBlue : clLampOff;
    }
    l.field->SetColor(c);  // repainted only when the colour changed
  }
}

void TMonitor::ReadEvent() {
  // The newest event stays at 2560 until the next one (the rack modules show their four
  // newest): each is shown once, by its sequence number, and the records of a read go by
  // their numbers, whatever order the device lists them in.
  const int records = Desc.rack ? 4 : 1;
  std::vector<uint16_t> w(size_t(13 * records));
  host_.Ops().ModReadMulti(cRegEvent, 13 * records, w, Desc.loggedRepeat);
  std::vector<tVekEvn> es;
  for (int k = 0; k < records; ++k) {
    const tVekEvn e =
        FromRegs<tVekEvn>(std::vector<uint16_t>(w.begin() + 13 * k, w.begin() + 13 * (k + 1)));
    if (e.Seq != 0) es.push_back(e);
  }
  std::stable_sort(es.begin(), es.end(),
                   [](const tVekEvn& a, const tVekEvn& b) { return a.Seq < b.Seq; });
  for (const tVekEvn& e : es) {
    if (e.Seq <= lastSeq_) continue;
    lastSeq_ = e.Seq;
    host_.Events().ShowEvent(e);
  }
}

// A failed read of the samples is shown as one QUERY FAIL record at the PC time.
bool TMonitor::ReadSampleWords(std::vector<uint16_t>& w) {
  w.assign(cKeySampleWords, 0);
  try {
    host_.Ops().ModReadMulti(cRegKeySample, cKeySampleWords, w, false);
  } catch (const EVekError&) {
    tVekSek s;
    s.Seq = samples_.NextSeq();
    s.Typ = 13;
    DateTimetoZone(host_.Now(), s.Dat, s.Tim);
    host_.Events().ShowSekans(s);
    return false;
  }
  return true;
}

void TMonitor::ReadKeySamples(TDateTime deviceNow) {
  std::vector<uint16_t> w;
  if (!ReadSampleWords(w)) return;
  for (const tVekSek& s : samples_.Take(w, deviceNow)) host_.Events().ShowSekans(s);
}

void TMonitor::AppClean() {
  for (const tLamp& l : Lamps) l.field->SetColor(clLampOff);
  for (TField* f : {&LampT, &LampH, &LampSync, &LampDx, &LampOut1, &LampOut2, &LampOut3})
    f->SetColor(clLampOff);
  for (TField* f : OutLamps) f->SetColor(clLampOff);
  for (TField* f : KeyLamps) f->SetColor(clLampOff);
  if (InspectorClean) InspectorClean();
  for (const auto* v : {&OutputLamps, &FaultLamps})
    for (TField* f : *v) f->SetColor(clLampOff);
  if (LampIrgLock) LampIrgLock->SetColor(clLampOff);
  // The clock line keeps the last time read, but no longer vouches for it: grey until the
  // next read.
  ClockLine.SetColor(clSilver);
  if (Desc.timeSample) SmallClean();
}

tInputState TMonitor::Input(int n) const {
  tInputState s;
  s.n = n;
  const int g = (n - 1) / 16, b = (n - 1) % 16, base = kGroupBase + kGroupWords * g;
  s.input = Bit(base, b);
  s.alarm = Bit(base + 1, b);
  s.hold = Bit(base + 2, b);
  s.silence = Bit(base + 3, b);
  s.first = Bit(base + 4, b);
  s.momentary = Bit(base + 5, b);
  s.ack = Bit(base + 6, b);
  s.ringback = Bit(base + 7, b);
  s.colour =
      int(Bit(base + kRed, b)) | int(Bit(base + kGrn, b)) << 1 | int(Bit(base + kBlu, b)) << 2;
  return s;
}

// ---- keys
// -----------------------------------------------------------------------------------------

void TMonitor::Command(uint16_t code, bool log) {
  TModOps& ops = host_.Ops();
  ops.ModWrite(cRegCmd, 0, log);
  ops.ModWrite(cRegCmd, code, log);
}

bool TMonitor::Busy(TField& sender) {
  if (host_.IsBusy(&sender, true)) return true;
  // On the 384 any key press starts the scan.
  if (Desc.sliced && !StartScan.Checked()) StartScan.SetChecked(true);
  return false;
}

void TMonitor::KeyClick(TField& sender, uint16_t code) {
  if (Busy(sender)) return;
  Command(code, true);
}

void TMonitor::OutputClick(TField& sender, uint16_t code) {
  if (Busy(sender)) return;
  if (!(ComShf & ssCtrl)) return;  // output labels act only with Ctrl held
  Command(code, true);
}

// TEST is held from the mouse press to the mouse release, whatever the link is doing: a press
// that meets a running transaction (the scan's poll) is kept apart from the busy check's
// one-slot replay, which replays clicks, not a held key, and is sent as soon as the link is
// free; from then on every poll repeats it until the release.
void TMonitor::TestDown() {
  if (host_.ComBsy()) {
    tstOnn_ = pressPending_ = true;
    return;
  }
  if (Busy(Test)) {
    tstOnn_ = pressPending_ = true;
    return;
  }
  pressPending_ = false;
  Command(Desc.keys.td, true);
  tstOnn_ = true;
}

void TMonitor::TestUp() {
  // The key is no longer held from this moment; the release is sent as soon as the link is
  // free, after the press if that is still waiting (a short press).
  tstOnn_ = false;
  if (!host_.Connected()) {
    pressPending_ = releasePending_ = false;
    return;
  }
  releasePending_ = true;
  if (!host_.ComBsy()) SendPendingTest();
}

void TMonitor::SendPendingTest() {
  if (host_.ComBsy()) return;
  if (pressPending_) {
    pressPending_ = false;
    if (Desc.sliced && !StartScan.Checked()) StartScan.SetChecked(true);
    try {
      Command(Desc.keys.td, true);
    } catch (...) {
      pressPending_ = true;
      throw;
    }
  }
  if (releasePending_) SendRelease();
}

void TMonitor::SendRelease() {
  releasePending_ = false;
  try {
    Command(Desc.keys.tu, true);
  } catch (...) {
    releasePending_ = true;
    throw;
  }
}

// ---- buttons ----------------------------------------------------------------------------------

void TMonitor::SyncTimeClick() {
  if (host_.IsBusy(&SyncTime, true)) return;
  TDateTime& elp = TimElp();
  elp = host_.Now();
  elp = ClockStep();
  tVekTim t;
  DateTimetoZone(elp, t.Dat, t.Tim);
  const std::vector<uint16_t> w = ToRegs(t);
  host_.Ops().ModWriteMulti(cRegStatus, 3, w, true);
}

void TMonitor::EraseEventsClick() {
  if (!EraseEvents.Visible()) return;  // a model without the button
  if (host_.IsBusy(&EraseEvents, true)) return;
  if (!host_.Confirm("All Non-Volatile Events will be Erased on Target Device, Are you sure?"))
    return;
  TModOps& ops = host_.Ops();
  ops.ModWrite(cRegCmd, 0, true);
  ops.ModWrite(cRegCmd, xCmdEnb, true);
  ops.ModWrite(cRegCmd, xCmdErs, true);
  // A unit may number its events from the start again after the erase: the filter of events
  // already shown starts again too.
  lastSeq_ = 0;
  seq_ = 0;
}

void TMonitor::ShowEventsClick() {
  if (host_.IsBusy(&ShowEvents, true)) return;
  host_.ShowEvents();
  StartScan.SetChecked(true);
}

void TMonitor::NumberClick(int n) {
  if (n < 1 || n > Desc.inputs) return;
  if (host_.IsBusy(Numbers[size_t(n - 1)], true)) return;
  if (Desc.timeSample && SmallNumberClick(n)) return;
  const size_t g = size_t((n - 1) / 16);
  const uint16_t bit = uint16_t(1u << ((n - 1) % 16));
  if (Desc.dxWords && DxMode.Checked()) {
    // Toggles what the monitor commanded, not what the (debounced, perhaps inverted) input
    // word shows.
    const bool on = !(coil_[g] & bit);
    host_.Ops().ModWriteCoil(uint16_t(cCoilRem + n - 1), on, true);
    coil_[g] = uint16_t(coil_[g] ^ bit);
  } else if (Desc.dxWords && DxDorn.Checked()) {
    std::array<uint16_t, 3> rem = cmd_;
    rem[g] = uint16_t(rem[g] ^ bit);
    WriteDx(rem, {});
    cmd_ = rem;
  } else {
    Command(uint16_t(n), true);
  }
}

void TMonitor::AlarmClick(int n) {
  if (Desc.timeSample && n >= 1 && n <= Desc.inputs) {
    SmallAlarmClick(n);
    return;
  }
  if (n < 1 || n > Desc.inputs || !Desc.dxWords) return;
  if (!DxMode.Checked() && !DxDorn.Checked()) return;
  TField& sender = *Lamps[size_t(n - 1) * 9 + 2].field;
  if (host_.IsBusy(&sender, true)) return;
  if (DxMode.Checked()) {
    host_.Ops().ModWriteCoil(uint16_t(cCoilAkt + n - 1), true, true);
  } else {
    std::array<uint16_t, 3> akt{};
    akt[size_t((n - 1) / 16)] = uint16_t(1u << ((n - 1) % 16));
    WriteDx(cmd_, akt);
  }
}

void TMonitor::WriteDx(const std::array<uint16_t, 3>& rem, const std::array<uint16_t, 3>& akt) {
  std::vector<uint16_t> w;
  if (Desc.dxWords == 8) {
    tVek753dxs d;
    d.GirRem = rem[0], d.Gi2Rem = rem[1], d.Gi3Rem = rem[2];
    d.GirAkt = akt[0], d.Gi2Akt = akt[1], d.Gi3Akt = akt[2];
    d.Seal();
    w = ToRegs(d);
  } else {
    tVek752dxs d;
    d.GirRem = rem[0], d.Gi2Rem = rem[1];
    d.GirAkt = akt[0], d.Gi2Akt = akt[1];
    d.Seal();
    w = ToRegs(d);
  }
  host_.Ops().ModWriteMulti(cRegDxs, int32_t(w.size()), w, true);
}

void TMonitor::DxChanged(TField& box, TField& other) {
  if (dxSkip_ || !box.Checked()) return;
  dxSkip_ = true;
  other.SetChecked(false);
  dxSkip_ = false;
  // The remote block cannot be read back: "DX Dorn-9" starts from nothing commanded. The
  // coils are written only; "DX Mode" goes on from what this window commanded them.
  if (&box == &DxDorn) cmd_ = {};
}

// ---- life cycle -------------------------------------------------------------------------------

void TMonitor::StopScan() {
  if (!StartScan.Checked()) return;
  StartScan.SetChecked(false);
  ScanChanged(false);
}

void TMonitor::ScanChanged(bool checked) {
  if (!checked) {
    if (tstOnn_ || releasePending_ || pressPending_) TestUp();
    AppClean();
    if (Desc.rack) {
      seq_ = 0;
      TimElp() = host_.Now();
      host_.DisconnectPort();
    }
    if (ScanFollowers) ScanFollowers(false);
    return;
  }
  lastSeq_ = 0;
  slots_.fill(uint16_t(host_.Tick() - 1));  // every slot due at once
  if (Desc.rack) TimElp() = host_.Now();
  if (Desc.ownElapsed) timElp_ = host_.Now();
  try {
    host_.Detector().Discovery();
  } catch (...) {
    StartScan.SetChecked(false);
    throw;
  }
  if (Desc.timeSample) SmallScanStarted();
  if (ScanFollowers) ScanFollowers(true);
}

void TMonitor::FormShow() {
  if (FreezeLeds) FreezeLeds->SetVisible(AdmMod);
  if (ToggleOut6) ToggleOut6->SetVisible(AdmMod);
  if (InspectorBox) InspectorBox->SetVisible(AdmMod);
  DxDorn.SetVisible(Desc.dxWords != 0 && AdmMod);
  if (!DxDorn.Visible()) DxDorn.SetChecked(false);
  if (OscTuneBox) {
    OscTuneBox->SetVisible(AdmMod && DesMod);
    if (!OscTuneBox->Visible()) OscTuneBox->SetChecked(false);
  }
  for (TField* f : Overrides) f->SetVisible(AdmMod);
}

void TMonitor::FormClose() {
  // Hiding the window lets go of a held TEST key; the small panels and the rack modules also
  // stop scanning.
  if (tstOnn_ || releasePending_ || pressPending_) TestUp();
  if (Desc.status == tStatusKind::Small || Desc.rack) StartScan.SetChecked(false);
}

void TMonitor::Close() {
  FormClose();
  form.SetVisible(false);
}

}  // namespace vek
