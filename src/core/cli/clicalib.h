#pragma once
// vekcli's calibration commands over the 384's calibration record: "calib read|write|burn|
// erase".
#include <iosfwd>
#include <string>

#include "calib/vek384cal.h"
#include "cli/cli.h"
#include "device/detect.h"

namespace vek {

// The record's host without windows: no busy link, detection's serial as the unit, "FindAPP"
// of the detector; the status lines are kept.
class TCliCalibHost : public ICalibHost {
 public:
  TCliCalibHost(TModOps& ops, TDetector& det) : ops_(ops), det_(det) {}
  std::string status;
  bool IsBusy(TField*) override { return false; }
  TModOps& Ops() override { return ops_; }
  void Mesaj(const std::string& text) override { status = text; }
  void FindAPP() override { det_.FindAPP(); }
  std::string UnitId() override { return det_.UniqeIdTxt; }

 private:
  TModOps& ops_;
  TDetector& det_;
};

// Raises unless the last detection found a 384.
void Require384(const TDetector& det);

// "calib SUB [FILE]" against the attached unit; the lines to out.
void RunCalib(const tCliOptions& o, TModOps& ops, TDetector& det, std::ostream& out);
// "calibrate --range V [--fast]": the workshop's automatic calibration with the console's START
// pressed at once; a progress line per poll on err. Raises unless all three groups were
// captured and the record was written.
void RunCalibrate(const tCliOptions& o, TModOps& ops, TDetector& det, std::ostream& out,
                  std::ostream& err);
// "inspect [fvr=MV] [volt=V] [res=K] [div=K]": the 382 inspector's poll. The given test
// conditions go through the inspector's fields (refused as the window refuses them: nothing is
// then written), one poll writes them and reads the values; the input and value rows and the
// copy text to out.
void RunInspect(const tCliOptions& o, TModOps& ops, TDetector& det, std::ostream& out);
// Polls after which an unattended calibration gives up.
constexpr int cCalibrateMaxPolls = 4000;

}  // namespace vek
