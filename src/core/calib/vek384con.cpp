/*
 * Drives the calibration console's fields. The constructor builds the labels and buttons and wires
 * their clicks to the Start, Ready and Result flags. AppSetup resets the flags before each run,
 * and AppProcess shows the progress the workshop's poll reports; once a run is done it disables
 * START and enables OK. START sets both Start and Ready; the poll clears Start after acting on it.
 * OK or Cancel hides the form, and Result records which one was used.
 */
#include "calib/vek384con.h"

#include "common/basics.h"

namespace vek {

TVek384Console::TVek384Console()
    : TFormModel("Vek384cal1", "Calibration Console"),
      Panel(Add("Panel1", TFieldKind::Panel)),
      Voltage(Add("Label1", TFieldKind::Label)),
      Status(Add("Label6", TFieldKind::Label)),
      Progress(Add("ProgressBar1", TFieldKind::Label)),
      StartBtn(Add("Button1", TFieldKind::Button, "START")),
      CancelBtn(Add("Button2", TFieldKind::Button, "Cancel")),
      OkBtn(Add("Button3", TFieldKind::Button, "OK")),
      FastMode(Add("CheckBox1", TFieldKind::CheckBox, "Fast Mode")) {
  Add("Label2", TFieldKind::Label, "Set Test Voltage to");
  Add("Label3", TFieldKind::Label, "Apply Test Voltage to ALL Inputs");
  Add("Label4", TFieldKind::Label, "Press START to begin Calibration");
  Add("Label5", TFieldKind::Label, "Press OK to complete Calibration");
  StartBtn.OnClick = [this](TField&) {
    // START disables itself on the first press, so a second click in the same run does nothing
    // until AppSetup enables it again.
    if (!StartBtn.Enabled()) return;
    Start = Ready = true;
    StartBtn.SetEnabled(false);
  };
  OkBtn.OnClick = [this](TField&) {
    if (!OkBtn.Enabled()) return;
    Result = mrOk;
    form.SetVisible(false);
  };
  CancelBtn.OnClick = [this](TField&) {
    // Cancel has no enabled check, so it closes the dialog at any stage, also after the run is
    // done.
    Result = mrCancel;
    form.SetVisible(false);
  };
  FastMode.OnClick = [this](TField& f) {
    if (OnFast) OnFast(f.Checked());
  };
}

void TVek384Console::SetProgress(int pos) {
  ProgressPos = pos;
  // The text is pos over ProgressMax: pos 40 with a maximum of 130 shows "40/130".
  Progress.SetText(IntToStr(pos) + "/" + IntToStr(ProgressMax));
}

void TVek384Console::AppSetup(const std::string& voltage, int maximum) {
  Start = Ready = false;
  Panel.SetCaption(voltage + "v");
  Voltage.SetCaption(voltage + "v");
  DoOnShow = false;
  ProgressMax = maximum;
  SetProgress(0);
  Status.SetCaption("Ready, Press Start.");
  OkBtn.SetEnabled(false);
  OkBtn.SetDefault(false);
  StartBtn.SetEnabled(true);
  StartBtn.SetDefault(true);
  Result = mrNone;
}

void TVek384Console::AppProcess(int count, bool done, const std::string& failure) {
  if (done) {
    Start = Ready = false;
    // START stays off once the run is over: a second run needs a new set-up.
    StartBtn.SetEnabled(false);
    StartBtn.SetDefault(false);
    OkBtn.SetEnabled(true);
    OkBtn.SetDefault(true);
    SetProgress(ProgressMax);
    Status.SetCaption(failure.empty() ? "Complete." : failure);
    return;
  }
  // Only the bar is clamped. A count of 150 with a maximum of 130 shows 130/130 on the bar, while
  // the status line below still reads "Processing: 150/130...".
  SetProgress(std::min(count, ProgressMax));
  Status.SetCaption("Processing: " + IntToStr(count) + "/" + IntToStr(ProgressMax) + "...");
}

void TVek384Console::Poll(uint16_t tick) {
  // traced_ starts at 0xFFFF, so the first tick other than 0xFFFF logs. Repeated calls with the
  // same tick log nothing.
  if (tick == traced_) return;
  traced_ = tick;
  if (OnTrace) OnTrace("Calib.Check");
}

}  // namespace vek
