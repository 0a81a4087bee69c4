#pragma once
// vekcli's "produce": the production window's sequence over the attached unit.
#include <iosfwd>

#include "cli/cli.h"
#include "device/detect.h"

namespace vek {

// Detects the unit, takes its model's production row and runs "Produce" with the plan from the
// options; the production log is the window's, in the data folder. A line per stage on err;
// the result to out. Raises unless the unit was completed.
void RunProduce(const tCliOptions& o, TModOps& ops, TDetector& det, const tCliLink& l,
                IReport& report, std::ostream& out, std::ostream& err);

}  // namespace vek
