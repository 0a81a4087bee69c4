#pragma once
// The calibration console (Vek384cal1, "Calibration Console"): the modal dialog of an automatic
// calibration. It holds no calibration logic: the workshop's poll reads its Start and Ready
// flags and reports progress to it; the operator applies the test voltage, presses START, and
// ends with OK once the workshop reports done (or Cancel at any time).
#include <functional>
#include <string>

#include "forms/uimodel.h"

namespace vek {

class TVek384Console : public TFormModel {
 public:
  TVek384Console();

  enum eResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

  TField &Panel, &Voltage, &Status, &Progress, &StartBtn, &CancelBtn, &OkBtn, &FastMode;
  bool Start = false;  // START pressed; cleared by the workshop once the groups are started
  bool Ready = false;  // progress is reported while set
  bool DoOnShow = false;
  int ProgressMax = 0, ProgressPos = 0;
  eResult Result = mrNone;  // how the dialog was closed
  // The "Fast Mode" box changed (the workshop's AppFastCalib).
  std::function<void(bool on)> OnFast;
  // The console's own poll: logs "Calib.Check" once per tick.
  std::function<void(const std::string&)> OnTrace;

  // Set up before the modal show: voltage text + "v", progress 0..maximum, START enabled.
  void AppSetup(const std::string& voltage, int maximum);
  // Progress of the workshop's poll; done: every group is finished. failure: why the run
  // did not capture everything (empty when it did); shown instead of "Complete.".
  void AppProcess(int count, bool done, const std::string& failure = {});
  // Once per launcher tick while the production runs.
  void Poll(uint16_t tick);

 private:
  void SetProgress(int pos);
  uint16_t traced_ = 0xFFFF;
};

}  // namespace vek
