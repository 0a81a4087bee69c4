// The 493 monitor's outputs: output and fault lamps, the "Out" and "Pulse" boxes that command
// the output modules, the override chasers and the count of lit lamps.
#include <string>

#include "models/vek493type.h"
#include "monitors/monitor.h"

namespace vek {

namespace {

// Words of the status record: outputs, faults, commanded outputs, pulse outputs (one per
// module).
constexpr int kOutWord = 7, kFaultWord = 10, kCmdWord = 16, kPulseWord = 22;
// A box's tag: bit in byte 0, in byte 1 the register offset from 64 of its command word
// ("Out" 0..2, "Pulse" 6..8). Tags below 1500 are "Out" boxes.
constexpr int kPulseOffset = 6;
constexpr const char* kOverrideCaptions[] = {"09-16 override", "25-32 override", "41-48 override"};
// The outputs an override chases: the upper eight of its module (9..16, 25..32, 41..48).
constexpr int kChaseFirst = 8, kChaseLast = 15;
enum { kUnchecked = 0, kChecked = 1, kGrey = 2 };

}  // namespace

void TMonitor::BuildRack493() {
  for (int n = 1; n <= 48; ++n) {
    const std::string s = std::to_string(n);
    const int k = (n - 1) / 16, b = (n - 1) % 16;
    TField& out = Add("Output" + s, TFieldKind::Panel, s);
    out.SetTag(int(LampTag(b, kOutWord + k)));
    OutputLamps.push_back(&out);
    TField& fault = Add("Fault" + s, TFieldKind::Panel, s);
    fault.SetTag(int(LampTag(b, kFaultWord + k)));
    FaultLamps.push_back(&fault);
    TField& box = Add("OutBox" + s, TFieldKind::CheckBox, "Out");
    box.SetTag(b | k << 8);
    OutBoxes.push_back(&box);
    TField& pulse = Add("PulseBox" + s, TFieldKind::CheckBox, "Pulse");
    pulse.SetTag(b | (kPulseOffset + k) << 8);
    PulseBoxes.push_back(&pulse);
    // A box the operator changes is a command for the next poll; the poll's own updates
    // (cmdSkp_) are not.
    for (TField* f : {&box, &pulse})
      f->OnClick = [this](TField& f) {
        if (cmdSkp_) return;
        const int tag = f.Tag(), off = tag >> 8;
        const bool pulse = tag >= 1500;
        OutputCommand(pulse ? off - kPulseOffset : off, tag & 0xFF, f.Checked(), pulse);
      };
  }
  for (int k = 0; k < 3; ++k) {
    TField& o = Add("Override" + std::to_string(k + 1), TFieldKind::CheckBox, kOverrideCaptions[k]);
    o.SetItems({"Unchecked", "Checked", "Grayed"});
    // Grey at first: an override chases only once the operator has ticked or cleared it.
    o.SetIndex(kGrey);
    o.SetVisible(false);
    Overrides.push_back(&o);
  }
  LampIrgLock = &Add("LampIrgLock", TFieldKind::Panel, "Irig-B Lock");
  LitBar = &Add("LitLamps", TFieldKind::Label, "0");
  LitBar->SetText("0");
}

void TMonitor::ShowOutputs() {
  // The box of a command still pending keeps the operator's state until the command is out.
  cmdSkp_ = true;
  for (size_t i = 0; i < OutBoxes.size(); ++i) {
    const int k = int(i) / 16, b = int(i) % 16;
    const bool pending = cmdFlg_ && cmdModule_ == k && cmdBit_ == b;
    if (!(pending && !cmdPulse_)) OutBoxes[i]->SetChecked(Bit(kCmdWord + k, b));
    if (!(pending && cmdPulse_)) PulseBoxes[i]->SetChecked(Bit(kPulseWord + k, b));
    OutputLamps[i]->SetColor(tstOnn_ || Bit(kOutWord + k, b) ? clRed : clLampOff);
    FaultLamps[i]->SetColor(tstOnn_ || Bit(kFaultWord + k, b) ? clRed : clLampOff);
  }
  cmdSkp_ = false;
  LampIrgLock->SetColor(StaFlg() & cTimIrg ? clAmber : clLampOff);
  int lit = 0;
  for (const tLamp& l : Lamps) lit += l.field->Color() == clRed;
  LitBar->SetText(std::to_string(lit));
}

void TMonitor::OutEntered(int module) {
  if (module >= 0 && module < int(Overrides.size())) Overrides[size_t(module)]->SetIndex(kGrey);
}

void TMonitor::Chase() {
  if (!StartScan.Checked()) return;
  for (size_t k = 0; k < Overrides.size(); ++k) {
    const int st = Overrides[k]->Index();
    if (!Overrides[k]->Visible() || st == kGrey) continue;
    for (int b = kChaseFirst; b <= kChaseLast; ++b) {
      TField* box = OutBoxes[k * 16 + size_t(b)];
      if (box->Checked() == (st == kChecked)) continue;
      box->UserChecked(st == kChecked);  // as the operator's click: a command for the next poll
      break;
    }
  }
}

}  // namespace vek
