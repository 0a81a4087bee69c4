// The 272 and 381 monitors' own functions: the clock kept set from the PC ("Set Time") with
// the key samples read back, the virtual inputs ("Virtual DX") and the oscillator panel.
#include <algorithm>
#include <string>

#include "common/basics.h"
#include "common/errors.h"
#include "forms/globals.h"
#include "models/vek272type.h"
#include "monitors/monitor.h"
#include "monitors/oscillator.h"

namespace vek {

namespace {

// The oscillator panel's fields, in the order OscFields holds them.
constexpr const char* cOscCaptions[] = {
    "OscTune:", "TimDif:",  "TimLap:",   "TimVar, Minor:", "OscNxt:",     "OscNxt1:",
    "OscNxt2:", "OscNxt3:", "EepSiz:",   "OscCon1,2:",     "Con3, Stat:", "OscEn,Frq:",
    "OscErr:",  "OscOfs:",  "TimMinor:", "TimMean:"};

// Firmware that takes simulated inputs at 3328 and has the key samples, and firmware with the
// 7xx coils.
bool ExFirmware(int app) {
  return app == 20 || app == 22;
}
bool DxFirmware(int app) {
  return app == 40 || app == 42;
}

constexpr TColor clLightRed = Rgb(255, 128, 128);

}  // namespace

void TMonitor::BuildSmall() {
  SetTimeBox = &Add("SetTime", TFieldKind::CheckBox, "Set Time");
  VirtualDx = &Add("VirtualDx", TFieldKind::CheckBox, "Virtual DX");
  OscTuneBox = &Add("OscTune", TFieldKind::CheckBox, "OscTune");
  LampTimVld = &Add("LampTimVld", TFieldKind::Panel, "Time Valid");
  LampExq = &Add("LampExq", TFieldKind::Panel, "ExQ");
  LampSync.SetCaption("Sync");
  LampDx.SetVisible(true);
  ShowEvents.SetVisible(true);
  ClockLine.SetVisible(true);
  ClockLine.SetEnabled(false);
  // Enabled by the firmware found when the scan starts.
  for (TField* f : {SetTimeBox, VirtualDx, OscTuneBox, &ShowEvents}) f->SetEnabled(false);
  OscTuneBox->SetVisible(false);
  for (const char* c : cOscCaptions) {
    TField& f = Add(std::string("Osc.") + c, TFieldKind::Edit, c);
    f.SetVisible(false);
    OscFields.push_back(&f);
  }
  OscUp = &Add("OscUp", TFieldKind::Button, "\u25B2");
  OscDown = &Add("OscDown", TFieldKind::Button, "\u25BC");
  OscUp->OnClick = [this](TField&) { OscStep(1); };
  OscDown->OnClick = [this](TField&) { OscStep(-1); };
  for (TField* f : {OscUp, OscDown}) f->SetVisible(false);
  SetTimeBox->OnClick = [this](TField& f) {
    if (f.Checked()) {
      // The clock writes are many and unlogged: the log shows none of the poll's traffic.
      host_.SetLogFlow(false);
      nextSet_ = {};
      nextRead_ = {};
    }
    ClockLine.SetEnabled(f.Checked());
  };
  // The simulated inputs start from nothing commanded: the block cannot be read back.
  VirtualDx->OnClick = [this](TField&) { cmd_ = {}; };
  OscTuneBox->OnClick = [this](TField& f) {
    for (TField* o : OscFields) o->SetVisible(f.Checked());
    for (TField* o : {OscUp, OscDown}) o->SetVisible(f.Checked());
    oscTurn_ = false;
  };
}

void TMonitor::SmallScanStarted() {
  const int app = host_.Detector().AppSof;
  const bool ex = ExFirmware(app);
  for (TField* f : {SetTimeBox, VirtualDx}) {
    f->SetEnabled(ex);
    if (!ex) f->SetChecked(false);
  }
  ShowEvents.SetEnabled(ex);
  if (!ex) host_.HideEvents();
  OscTuneBox->SetEnabled(app == 22);
  if (app != 22) OscTuneBox->SetChecked(false);
  samples_.Restart();
  cmd_ = {};
}

void TMonitor::SmallClean() {
  ClockLine.SetText("");
  ClockLine.SetColor(clWindow);
  std::fill(dat_.begin(), dat_.end(), uint16_t(0));
  for (TField* f : {LampTimVld, LampExq})
    if (f) f->SetColor(clLampOff);
}

void TMonitor::PaintSmall() {
  const uint16_t f = StaFlg();
  LampTimVld->SetColor(f & cTimVld ? clLime : clLampOff);
  LampSync.SetColor(f & cTimSyn272 ? clLime : clLampOff);
  LampExq->SetColor(f & cOscExt ? clLime : clLampOff);
  LampDx.SetColor(f & cVirMod ? clLightRed : clLampOff);
}

// One poll of the 272/381. With "Set Time": when the 9.9 s have run out the poll writes the
// clock and does nothing else; otherwise, at most every 200 ms, it reads the samples and does
// nothing else. The other polls read the status, or every second one the oscillator panel.
// A PC clock set back behind the last write does not hold the writes off until it catches up.
void TMonitor::DoSmall() {
  const TDateTime now = host_.Now();
  if (SetTimeBox->Checked() && SetTimeBox->Enabled()) {
    if (now.ms >= nextSet_.ms || now.ms < setAt_.ms) {
      stamp_ = ClockStep();
      uint16_t dat = 0;
      uint32_t ms = 0;
      DateTimetoZone(stamp_, dat, ms);
      const uint16_t v = uint16_t(ms % 16384);
      if (v != 0) {  // a 0 is not written: the next poll tries again
        host_.Ops().ModWrite(cReg272Smp, v, false);
        setAt_ = stamp_;
        setVal_ = v;
        nextSet_.ms = stamp_.ms + cSetEveryMs;
      }
      return;
    }
    if (now.ms >= nextRead_.ms || now.ms + cSampleEveryMs < nextRead_.ms) {
      nextRead_.ms = now.ms + cSampleEveryMs;
      TimeSample();
      return;
    }
  }
  if (OscTuneBox->Checked() && OscTuneBox->Enabled()) {
    oscTurn_ = !oscTurn_;
    if (oscTurn_) {
      ReadOscillator();
      return;
    }
  }
  ReadStatus();
  if (tstOnn_) Command(Desc.keys.td, Desc.loggedRepeat);
}

// The samples read back: the device time is the moment of the last write plus what its counter
// has counted since (modulo 16384 ms); the samples not shown before go to the event viewer.
void TMonitor::TimeSample() {
  stamp_ = ClockStep();
  std::vector<uint16_t> w;
  if (!ReadSampleWords(w)) return;
  TDateTime dev = setAt_;
  dev.ms += (int64_t(w[1] & 0x3FFF) - setVal_) & 0x3FFF;
  ClockLine.SetText(PortClockText(dev, stamp_, TimElp()));
  ClockLine.SetColor(PortClockColor(dev, stamp_));
  // Taken whether shown or not: the viewer opened later shows only what is new from then.
  const std::vector<tVekSek> recs = samples_.Take(w, dev);
  if (host_.EventsVisible())
    for (const tVekSek& s : recs) host_.Events().ShowSekans(s);
}

void TMonitor::ReadOscillator() {
  std::vector<uint16_t> tw(13), xw(6);
  TModOps& ops = host_.Ops();
  ops.ModReadMulti(cReg272Tun, 13, tw, false);
  ops.ModReadMulti(cReg272Exo, 6, xw, false);
  const tVek272tun t = FromRegs<tVek272tun>(tw);
  const tVek272exo x = FromRegs<tVek272exo>(xw);
  ++polls_;
  oscTun_ = t.OscTun;
  const auto n = [](int v) { return std::to_string(v); };
  const uint8_t c1 = uint8_t(x.OscCon1), c2 = uint8_t(x.OscCon2), c3 = uint8_t(x.OscCon3),
                st = uint8_t(x.OscStat), en = uint8_t(x.OscEnb), fq = uint8_t(x.OscFrq);
  const std::string values[] = {
      n(t.OscTun), n(t.TimDif),     n(t.TimLap),     n(t.TimVar) + ", " + n(t.TimMnr),
      n(t.OscNxt), n(t.OscNx1),     n(t.OscNx2),     n(t.OscNx3),
      n(t.EepSiz), OscHex2(c1, c2), OscHex2(c3, st), OscHex2(en, fq),
      n(t.OscErr), n(t.OscOfs),     n(t.TimMnr),     n(t.TimMea)};
  for (size_t k = 0; k < OscFields.size(); ++k) OscFields[k]->SetText(values[k]);
  OscFields[9]->SetHint(OscConHint(c1, c2));
  OscFields[10]->SetHint(OscStatHint(c3, st));
  OscFields[11]->SetHint(OscFrqHint(en, fq));
}

void TMonitor::OscStep(int delta) {
  if (!OscTuneBox || !OscTuneBox->Checked() || !OscTuneBox->Enabled()) return;
  if (host_.IsBusy(OscFields[0], true)) return;
  const int v = std::clamp(oscTun_ + delta, -32, 31);
  if (v == oscTun_) return;
  host_.Ops().ModWrite(cReg272Tun + 1, uint16_t(int16_t(v)), true);
  oscTun_ = v;
  OscFields[0]->SetText(std::to_string(v));
}

const std::array<uint16_t, 3>& TMonitor::Commanded() const {
  const bool coils = Desc.timeSample ? DxFirmware(host_.Detector().AppSof)
                                     : Desc.dxWords && !DxDorn.Checked();
  return coils ? coil_ : cmd_;
}

// An input label: DX firmware toggles the commanded coil whatever the box; EX firmware with
// "Virtual DX" toggles the commanded simulated input and writes (word, word, 0, 0). Otherwise
// the plain input command (false: not handled here).
bool TMonitor::SmallNumberClick(int n) {
  const int app = host_.Detector().AppSof;
  const uint16_t bit = uint16_t(1u << (n - 1));
  if (DxFirmware(app)) {
    host_.Ops().ModWriteCoil(uint16_t(cCoilRem + n - 1), !(coil_[0] & bit), true);
    coil_[0] = uint16_t(coil_[0] ^ bit);
    return true;
  }
  if (ExFirmware(app) && VirtualDx->Checked()) {
    const uint16_t w = uint16_t(cmd_[0] ^ bit);
    host_.Ops().ModWrite4(cRegDxs, w, w, 0, 0, true);
    cmd_[0] = w;
    return true;
  }
  return false;
}

// An "A" label: DX firmware requests the activation by its coil; EX firmware with "Virtual DX"
// writes (0, 15, bit, bit). Otherwise nothing.
bool TMonitor::SmallAlarmClick(int n) {
  const int app = host_.Detector().AppSof;
  const bool dx = DxFirmware(app), ex = ExFirmware(app) && VirtualDx->Checked();
  if (!dx && !ex) return false;
  if (host_.IsBusy(Lamps[size_t(n - 1) * 9 + 2].field, true)) return true;
  const uint16_t bit = uint16_t(1u << (n - 1));
  if (dx)
    host_.Ops().ModWriteCoil(uint16_t(cCoilAkt + n - 1), true, true);
  else
    host_.Ops().ModWrite4(cRegDxs, 0, 15, bit, bit, true);
  return true;
}

}  // namespace vek
