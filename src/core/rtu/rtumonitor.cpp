/*
 * Runs the rack RTU monitor window as a small state machine driven by the launcher's idle loop.
 * AppIdle queues at most one Poll at a time, and only while "Start Scan" is ticked and the link is
 * connected. Each Poll runs a single Step, reads one record through ReadRecord, and paints the
 * matching fields or grid row. Every button click and test-key write goes through the host's busy
 * check first. tst_, held_ and release_ carry the test keys' state between clicks, polls and idle
 * passes. failed_ and socFailed_ decide each group caption's colour, and every grid change bumps
 * gridVersion_ and calls OnGrid.
 */
#include "rtu/rtumonitor.h"

#include <map>

#include "common/basics.h"
#include "common/types.h"
#include "models/record.h"

namespace vek {

namespace {

// The table is a function-local static, so it is built on the first call and then shared by every
// later lookup. The codes have gaps; Dir3State turns any code that is not listed into "Undef".
const std::map<uint16_t, const char*>& States() {
  static const std::map<uint16_t, const char*> t = {
      {1, "undeclared function code"},
      {2, "register not present"},
      {3, "count mismatch"},
      {4, "device failure"},
      {10, "registry mapping fail"},
      {11, "registry odd located"},
      {20, "sram test fail"},
      {21, "sram inefficiently (odd) located"},
      {30, "nvram test fail"},
      {31, "nvram inefficiently (odd)located"},
      {40, "eeprom busy timeout"},
      {41, "eeprom chip range"},
      {42, "eeprom identification fail"},
      {43, "eeprom inefficiently (odd)located"},
      {50, "flash busy timeout"},
      {51, "flash chip range"},
      {52, "flash identification fail"},
      {60, "config header"},
      {61, "config security"},
      {62, "config service"},
      {63, "config hardware"},
      {64, "config pipe"},
      {65, "config group"},
      {66, "config modul"},
      {67, "config node"},
      {68, "config dorn"},
      {69, "config inefficiently (odd) located"},
      {70, "file busy"},
      {71, "file header"},
      {72, "file version"},
      {73, "file checksum"},
      {74, "file identification"},
      {75, "file integrity"},
      {76, "file checksum"},
      {77, "file termination"},
      {78, "file vectors"},
      {80, "rtcc adress fail"},
      {81, "rtcc read fail"},
      {82, "rtcc write fail"},
      {83, "rtcc sign fail"},
      {84, "rtcc power fail"},
      {100, "socket invalid"},
      {101, "connected"},
      {102, "validated"},
      {103, "configuration"},
      {104, "event upload"},
      {105, "sid mismatch"},
      {106, "password fail"},
      {107, "timeout"},
      {108, "closed"},
      {109, "query size"},
      {110, "query purged"},
      {130, "file erase failed"},
      {131, "sfmem erased"},
      {132, "all files erased"},
      {133, "applic file erased"},
      {134, "config file erased"},
      {135, "encaps file erased"},
      {136, "nvram/events erased"},
      {150, "initial tests"},
      {151, "safe mode request"},
      {152, "stopped"},
      {153, "running"},
      {154, "initiating files"},
      {155, "jumping application"},
      {156, "initiating comms"},
      {157, "initiating network"},
      {158, "initiating config"},
      {159, "config upgraded"},
      {160, "application upgraded"},
      {161, "encaps upgraded"},
      {162, "watchdog occured"},
      {163, "running state display-1"},
      {164, "network restarted"},
      {200, "start of menu"},
      {201, "rtcc date/time"},
      {202, "system date/time"},
      {203, "irig-b date/time"},
      {204, "printer test"},
      {205, "led test"},
      {206, "lcd test"},
      {207, "horn output test"},
      {208, "bell output test"},
      {209, "fault output test"},
      {210, "restart device"},
      {211, "restart file system"},
      {212, "network ip"},
      {213, "network gateway"},
      {214, "network mask"},
      {215, "network mac-id"},
      {216, "end of menu"},
  };
  return t;
}

// The registers of the three test keys and the single-step buttons' captions.
constexpr std::array<uint16_t, 3> kTestReg = {cRegDir3Thd, cRegDir3Tbd, cRegDir3Tfd};

// R::kSize counts bytes, so half as many 16-bit registers are read from reg onward. For example, a
// kSize of 32 reads 16 registers, which FromRegs then turns into the record.
template <class R>
R ReadRecord(TModOps& ops, uint16_t reg) {
  // The vector is pre-sized to the register count because ModReadMulti is given that size as its
  // count.
  std::vector<uint16_t> w(R::kSize / 2, 0);
  ops.ModReadMulti(reg, int32_t(w.size()), w, false);
  return FromRegs<R>(w);
}

}  // namespace

// For example, code 0 with zeroText "ok" gives "0 - ok", code 2 gives "2 - register not present",
// and code 5, which is not in the table, gives "5 - Undef".
std::string Dir3State(uint16_t code, const std::string& zeroText) {
  std::string t;
  if (code == 0) {
    t = zeroText;
  } else {
    auto it = States().find(code);
    t = it == States().end() ? "Undef" : it->second;
  }
  return IntToStr(code) + " - " + t;
}

// Codes 12 to 14 and anything above 17 have no entry and come back as "Undefined". For example, q
// = 3 gives "Sync <100ns".
std::string Dir3IrgQuality(uint16_t q) {
  static const std::map<uint16_t, const char*> t = {
      {0, "Best Lock"},  {1, "Sync <1ns"},   {2, "Sync <10ns"},    {3, "Sync <100ns"},
      {4, "Sync <1us"},  {5, "Sync <10us"},  {6, "Sync <100us"},   {7, "Sync <1ms"},
      {8, "Weak <10ms"}, {9, "Weak <100ms"}, {10, "Weak <1sec"},   {11, "Weak <10sec"},
      {15, "Failure"},   {16, "Comm Blind"}, {17, "Manual <Rtcc>"}};
  auto it = t.find(q);
  return it == t.end() ? "Undefined" : it->second;
}

// s is split into whole days and the seconds left in the day. The seconds can reach 86399, which
// does not fit in 16 bits, so they are sent as a low word and a high word. For example, s = 90061
// gives {3661, 0, 1}. The day count is cut to 16 bits by the cast.
std::array<uint16_t, 3> Dir3AdjRegs(TDateTime now) {
  const uint32_t s = DateTimetoBase(now);
  const uint32_t sec = s % 86400;
  return {uint16_t(sec & 0xFFFF), uint16_t(sec >> 16), uint16_t(s / 86400)};
}

// These captions fill row 0 of the grid in the constructor. Cleanup never clears that row.
const std::array<const char*, 9> cDir3SocTitles = {"Socket",   "Status",      "Transaction",
                                                   "Protocol", "Opera Id",    "Rem.Ip",
                                                   "Rem.Port", "Trans Count", "Error Count"};

// k is the grid row, 1 to 11, and appears before the socket's own id. A status of 0 reads "0 -
// unused". The transaction and protocol numbers are shown as four hex digits after a "$".
std::array<std::string, 9> Dir3SocRow(int k, const tDir3soc& s) {
  return {IntToStr(k) + " - " + IntToStr(s.SocIdf),
          Dir3State(s.SocSta, "unused"),
          "$" + IntToHex(s.TrnNum, 4),
          "$" + IntToHex(s.PtcNum, 4),
          IntToStr(s.RemIdf),
          InttoIPform(s.RemIpn),
          IntToStr(s.RemPor),
          IntToStr(s.TrnCnt),
          IntToStr(s.TrnErr)};
}

// Each reference member binds to the field that Add creates. The initializers run in declaration
// order, so the fields are registered in that order, and host_ is bound last.
TDir3sim1Model::TDir3sim1Model(IRtuHost& host)
    : TFormModel("Dir3sim1", "DORN-9000 Simulator"),
      SysSta(Add("SysSta", TFieldKind::Edit, "System Status:")),
      CfgErr(Add("CfgErr", TFieldKind::Edit, "Config Error:")),
      SfmErr(Add("SfmErr", TFieldKind::Edit, "SFmem Error:")),
      RamErr(Add("RamErr", TFieldKind::Edit, "ExRam Error:")),
      NvrErr(Add("NvrErr", TFieldKind::Edit, "NvRam Error:")),
      EepErr(Add("EepErr", TFieldKind::Edit, "EEprom Error:")),
      RegErr(Add("RegErr", TFieldKind::Edit, "Registry Error:")),
      RtcErr(Add("RtcErr", TFieldKind::Edit, "Rtcc Error:")),
      WdtErr(Add("WdtErr", TFieldKind::Edit, "Watchdog Error:")),
      PrnErr(Add("PrnErr", TFieldKind::Edit, "Printer Error:")),
      FilErs(Add("FilErs", TFieldKind::Edit, "File Erase Status:")),
      EvnErs(Add("EvnErs", TFieldKind::Edit, "Command Status:")),
      SysTime(Add("SysTime", TFieldKind::Edit, "System Time:")),
      RtcTime(Add("RtcTime", TFieldKind::Edit, "Rtcc Time:")),
      IrgTime(Add("IrgTime", TFieldKind::Edit, "Irig-B Time:")),
      IrgQlt(Add("IrgQlt", TFieldKind::Edit, "Irig-B Quality:")),
      SetTime(Add("SetTime", TFieldKind::Button, "SetTime by PC")),
      IpAdr(Add("IpAdr", TFieldKind::Edit, "Ip-Adress:")),
      Gateway(Add("Gateway", TFieldKind::Edit, "Gateway:")),
      Mask(Add("Mask", TFieldKind::Edit, "Subnet Mask:")),
      Mac(Add("Mac", TFieldKind::Edit, "Mac Adress:")),
      Reboot(Add("Reboot", TFieldKind::Button, "Reboot System")),
      RestartPipes(Add("RestartPipes", TFieldKind::Button, "Restart Pipes")),
      RestartNetwork(Add("RestartNetwork", TFieldKind::Button, "Restart Network")),
      SafeMode(Add("SafeMode", TFieldKind::Button, "Safe Mode Request")),
      StartScan(Add("StartScan", TFieldKind::CheckBox, "Start Scan")),
      Reset(Add("Reset", TFieldKind::Button, "RESET")),
      HornOn(Add("HornOn", TFieldKind::Button, "HORN ON")),
      HornOff(Add("HornOff", TFieldKind::Button, "HORN OFF")),
      Ack(Add("Ack", TFieldKind::Button, "ACK")),
      TestHorn(Add("TestHorn", TFieldKind::Button, "TEST HORN")),
      TestBell(Add("TestBell", TFieldKind::Button, "TEST BELL")),
      TestFault(Add("TestFault", TFieldKind::Button, "TEST FAULT")),
      Thd(Add("Thd", TFieldKind::Button, "THD")),
      Thu(Add("Thu", TFieldKind::Button, "THU")),
      Tbd(Add("Tbd", TFieldKind::Button, "TBD")),
      Tbu(Add("Tbu", TFieldKind::Button, "TBU")),
      Tfd(Add("Tfd", TFieldKind::Button, "TFD")),
      Tfu(Add("Tfu", TFieldKind::Button, "TFU")),
      LampBell(Add("LampBell", TFieldKind::Panel, "BELL", "BELL")),
      LampHorn(Add("LampHorn", TFieldKind::Panel, "HORN", "HORN")),
      LampFault(Add("LampFault", TFieldKind::Panel, "FAULT", "FAULT")),
      StatusGroup(Add("StatusGroup", TFieldKind::Group, "Status Indications")),
      TimingGroup(Add("TimingGroup", TFieldKind::Group, "Timing Indications")),
      NetworkGroup(Add("NetworkGroup", TFieldKind::Group, "Network Indications")),
      SocketGroup(Add("SocketGroup", TFieldKind::Group, "Network Sockets")),
      StatusBar(Add("StatusBar", TFieldKind::StatusBar)),
      host_(host) {
  // These two groups are created here but are not held by any member.
  Add("ControlGroup", TFieldKind::Group, "System Controls");
  Add("PanelGroup", TFieldKind::Group, "Panel Controls");
  // The lamps get tags 11, 12 and 13. Cleanup resets the colour of any field whose tag is above
  // 10, so these tags single out the lamps for that reset.
  int tag = 11;
  for (TField* l : {&LampBell, &LampHorn, &LampFault}) l->SetTag(tag++);
  for (size_t c = 0; c < 9; ++c) grid_[0][c] = cDir3SocTitles[c];

  // Each command button has its own register and value captured in its lambda. Every click then
  // goes through Command, which does nothing while a transaction runs.
  auto cmd = [this](TField& f, uint16_t reg, uint16_t v) {
    f.OnClick = [this, reg, v](TField& s) { Command(s, reg, v); };
  };
  cmd(Ack, cRegDir3Ack, 1);
  cmd(Reset, cRegDir3Res, 1);
  cmd(HornOff, cRegDir3Hof, 1);
  cmd(HornOn, cRegDir3Hon, 1);
  // The four system commands write to the same register and differ only in the value written.
  cmd(Reboot, cRegDir3Sys, 0xC10F);
  cmd(RestartPipes, cRegDir3Sys, 0xC033);
  cmd(RestartNetwork, cRegDir3Sys, 0xC011);
  cmd(SafeMode, cRegDir3Sys, 0xC022);
  // The three arrays line up index by index with kTestReg: k = 0 is horn, 1 is bell, 2 is fault.
  const std::array<TField*, 3> down = {&Thd, &Tbd, &Tfd}, up = {&Thu, &Tbu, &Tfu},
                               hold = {&TestHorn, &TestBell, &TestFault};
  for (int k = 0; k < 3; ++k) {
    down[size_t(k)]->OnClick = [this, k](TField& s) { TestDown(s, k); };
    up[size_t(k)]->OnClick = [this, k](TField& s) { TestUp(s, k); };
    // A held key's press, also when the launcher replays it later: only while still held.
    hold[size_t(k)]->OnClick = [this, k](TField& s) {
      if (held_[size_t(k)]) TestDown(s, k);
    };
  }
  // The busy check comes first. The three words from Dir3AdjRegs are then written in one
  // multi-register write.
  SetTime.OnClick = [this](TField& s) {
    if (host_.IsBusy(&s, false)) return;
    const auto r = Dir3AdjRegs(host_.Now());
    host_.Ops().ModWriteMulti(cRegDir3Adj, 3, r, true);
  };
  StartScan.OnClick = [this](TField&) { ScanClick(); };
}

// When the link is busy, the write is dropped here. The host keeps the sender so the click can be
// replayed once the line is free.
void TDir3sim1Model::Command(TField& sender, uint16_t reg, uint16_t value) {
  if (host_.IsBusy(&sender, false)) return;
  host_.Ops().ModWrite(reg, value, true);
}

// Setting tst_ makes Poll write the held value again after every successful read, for as long as
// the key stays down.
void TDir3sim1Model::TestDown(TField& sender, int k) {
  if (host_.IsBusy(&sender, false)) return;
  tst_[size_t(k)] = true;
  host_.Ops().ModWrite(kTestReg[size_t(k)], cDir3KeyHeld, true);
}

// Clearing tst_ stops Poll from rewriting the held value before the 0 goes out.
void TDir3sim1Model::TestUp(TField& sender, int k) {
  if (host_.IsBusy(&sender, false)) return;
  tst_[size_t(k)] = false;
  host_.Ops().ModWrite(kTestReg[size_t(k)], 0, true);
}

// A new press cancels any release still waiting. Without this, an older release could write 0
// after this press. The click on the hold button reaches TestDown only because held_ was set just
// above.
void TDir3sim1Model::KeyDown(int k) {
  const std::array<TField*, 3> hold = {&TestHorn, &TestBell, &TestFault};
  held_[size_t(k)] = true;
  release_[size_t(k)] = false;
  hold[size_t(k)]->Click();
}

void TDir3sim1Model::KeyUp(int k) {
  held_[size_t(k)] = false;
  // The key stops repeating at once; the 0 goes out as soon as the line is free.
  tst_[size_t(k)] = false;
  release_[size_t(k)] = true;
  RunReleases();
}

// A release that meets a busy link keeps its flag and is tried again on the next AppIdle pass. The
// flag is cleared before the write, so a failed write is reported once and not retried.
void TDir3sim1Model::RunReleases() {
  for (size_t k = 0; k < 3; ++k) {
    if (!release_[k] || host_.Busy()) continue;
    release_[k] = false;
    try {
      host_.Ops().ModWrite(kTestReg[k], 0, true);
    } catch (...) {
      host_.HandleError(std::current_exception());
    }
  }
}

// quiet_ makes any click raised by the SetChecked call in the failure path return at once. Ticking
// the box starts discovery; unticking it disconnects and clears the window.
void TDir3sim1Model::ScanClick() {
  if (quiet_) return;
  if (StartScan.Checked()) {
    if (host_.IsBusy(&StartScan, false)) return;
    try {
      host_.Discovery();
    } catch (...) {
      // After a failed discovery the box is unticked again, so the monitor does not keep polling a
      // target it never found.
      quiet_ = true;
      StartScan.SetChecked(false);
      quiet_ = false;
      host_.HandleError(std::current_exception());
    }
    return;
  }
  host_.Disconnect();
  Cleanup();
}

// Besides emptying the edits and lamps, this clears every failure flag, returns all four group
// captions to black, and clears socket rows 1 to 11.
void TDir3sim1Model::Cleanup() {
  for (TField* f : Fields()) {
    if (f->Kind() == TFieldKind::Edit) f->SetText("");
    if (f->Tag() > 10) f->SetColor(clBtnFace);
  }
  failed_.fill(false);
  socFailed_.fill(false);
  for (TField* g : {&StatusGroup, &TimingGroup, &NetworkGroup, &SocketGroup})
    g->SetFontColor(clBlack);
  for (size_t r = 1; r < grid_.size(); ++r) grid_[r].fill("");
  // Observers compare GridVersion with the value they saw last to tell that the grid has changed.
  ++gridVersion_;
  if (OnGrid) OnGrid();
}

// The status bar and pending releases are handled on every pass, before any of the early returns
// below. BotMod below 0 means nothing has been detected, so the window stays as it is. Any other
// model than cDir3Fid hides the window.
void TDir3sim1Model::AppIdle() {
  host_.StatBar(StatusBar);
  RunReleases();
  const int m = host_.BotMod();
  if (m < 0) return;
  if (m != cDir3Fid) {
    form.SetVisible(false);
    return;
  }
  if (!host_.Connected()) {
    // Losing the connection unticks "Start Scan", so polling stops until the user starts a new
    // scan.
    if (StartScan.Checked()) StartScan.SetChecked(false);
    return;
  }
  // pollPending_ keeps the queue to at most one Poll. It is cleared inside the posted call, just
  // before Poll runs. With the default Post the call runs at once, so the flag is set and cleared
  // within this pass.
  if (StartScan.Checked() && !pollPending_) {
    pollPending_ = true;
    host_.Post([this] {
      pollPending_ = false;
      Poll();
    });
  }
}

// Status and Erase share one caption, so it stays red while either area failed. For example, if
// Erase failed, a good Status read leaves it red until Erase reads well too.
void TDir3sim1Model::Mark(TDir3Area a, bool failed) {
  failed_[size_t(a)] = failed;
  TField* g = nullptr;
  switch (a) {
    case TDir3Area::Network:
      g = &NetworkGroup;
      break;
    case TDir3Area::Timing:
      g = &TimingGroup;
      break;
    case TDir3Area::Status:
    case TDir3Area::Erase:
      g = &StatusGroup;
      failed = failed_[size_t(TDir3Area::Status)] || failed_[size_t(TDir3Area::Erase)];
      break;
    case TDir3Area::Sockets:
      g = &SocketGroup;
      break;
  }
  // Every one of the five areas sets g in the switch above.
  g->SetFontColor(failed ? clRed : clBlack);
}

void TDir3sim1Model::Poll() {
  // A Poll posted before "Start Scan" was unticked does nothing.
  if (!StartScan.Checked()) return;
  const int s = seq_;
  // The cycle moves on whatever this step gives, so a refused record never stalls the rest.
  seq_ = (seq_ + 1) % cDir3Steps;
  try {
    Step(s);
  } catch (...) {
    // Steps 0 to 3 map straight onto Network to Erase. Steps 4 to 14 are sockets 1 to 11, so step
    // s marks socFailed_[s - 4].
    const TDir3Area a = s < 4 ? TDir3Area(s) : TDir3Area::Sockets;
    if (s >= 4) {
      socFailed_[size_t(s - 4)] = true;
      failed_[size_t(TDir3Area::Sockets)] = true;
      SocketGroup.SetFontColor(clRed);
      ++gridVersion_;
      if (OnGrid) OnGrid();
    } else {
      Mark(a, true);
    }
    host_.HandleError(std::current_exception());
    return;
  }
  // Held test keys: written again after every good read.
  for (size_t k = 0; k < 3; ++k) {
    if (!tst_[k]) continue;
    try {
      host_.Ops().ModWrite(kTestReg[k], cDir3KeyHeld, true);
    } catch (...) {
      host_.HandleError(std::current_exception());
      // The first failed rewrite ends this poll, so the keys after it wait for the next good read.
      return;
    }
  }
}

// The MAC address is shown as three parts joined by ":".
void TDir3sim1Model::ShowNet(const tDir3net& n) {
  IpAdr.SetText(InttoIPform(n.IpnAdr));
  Gateway.SetText(InttoIPform(n.GatWay));
  Mask.SetText(InttoIPform(n.MskAdr));
  Mac.SetText(InttoMacform(n.MacAd0) + ":" + InttoMacform(n.MacAd1) + ":" + InttoMacform(n.MacAd2));
}

// Unlike step 0, this read leaves the Network area's failure mark as it is.
tDir3net TDir3sim1Model::DoNetVars() {
  const tDir3net n = ReadRecord<tDir3net>(host_.Ops(), cRegDir3Net);
  ShowNet(n);
  return n;
}

// Each case marks its area as good only after the read and the display both succeeded. A throw
// skips the mark and goes to Poll's handler.
void TDir3sim1Model::Step(int s) {
  TModOps& ops = host_.Ops();
  switch (s) {
    case 0:
      ShowNet(ReadRecord<tDir3net>(ops, cRegDir3Net));
      Mark(TDir3Area::Network, false);
      break;
    case 1: {
      const auto t = ReadRecord<tDir3tim>(ops, cRegDir3Tim);
      SysTime.SetText(InttoDate(t.TimDat) + " - " + InttoTick(t.TimBas));
      RtcTime.SetText(InttoDate(t.RtcDat) + " - " + InttoTime(t.RtcSec));
      IrgTime.SetText(InttoDate(t.IrgDat) + " - " + InttoTick(t.IrgBas));
      IrgQlt.SetText(IntToStr(t.IrgQlt) + " - " + Dir3IrgQuality(t.IrgQlt));
      Mark(TDir3Area::Timing, false);
      break;
    }
    case 2: {
      const auto e = ReadRecord<tDir3err>(ops, cRegDir3Err);
      const std::string ok = "ok";
      SysSta.SetText(Dir3State(e.SysSta, ok));
      CfgErr.SetText(Dir3State(e.CfgErr, ok));
      SfmErr.SetText(Dir3State(e.SfmErr, ok));
      RamErr.SetText(Dir3State(e.RamErr, ok));
      NvrErr.SetText(Dir3State(e.NvrErr, ok));
      EepErr.SetText(Dir3State(e.EepErr, ok));
      RegErr.SetText(Dir3State(e.RegErr, ok));
      RtcErr.SetText(Dir3State(e.RtcErr, ok));
      WdtErr.SetText(Dir3State(e.WdtErr, ok) + " c:" + IntToStr(e.WdtCnt));
      PrnErr.SetText(Dir3State(e.PrnErr, ok));
      Mark(TDir3Area::Status, false);
      break;
    }
    case 3: {
      const auto r = ReadRecord<tDir3ers>(ops, cRegDir3Ers);
      FilErs.SetText(Dir3State(r.FilErs, "ok"));
      EvnErs.SetText(Dir3State(r.EvnErs, "ok"));
      Mark(TDir3Area::Erase, false);
      break;
    }
    default: {
      // Each socket record sits 16 registers after the one before. For example, s = 4 gives k = 1
      // at cRegDir3Soc, and s = 14 gives k = 11 at cRegDir3Soc + 160.
      const int k = s - 3;  // socket 1..11
      const auto soc = ReadRecord<tDir3soc>(ops, uint16_t(cRegDir3Soc + 16 * (k - 1)));
      grid_[size_t(k)] = Dir3SocRow(k, soc);
      socFailed_[size_t(k - 1)] = false;
      // The Sockets area is recomputed over all eleven sockets, so it turns black only once every
      // socket that failed has read well again.
      bool any = false;
      for (bool f : socFailed_) any |= f;
      failed_[size_t(TDir3Area::Sockets)] = any;
      SocketGroup.SetFontColor(any ? clRed : clBlack);
      ++gridVersion_;
      if (OnGrid) OnGrid();
      break;
    }
  }
}

}  // namespace vek
