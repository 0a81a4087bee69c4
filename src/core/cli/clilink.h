#pragma once
// The real link of vekcli: the master, a link session with the options as its settings, and
// the steady clock for the retry limits. The engine's log lines go to the report given.
#include <string>

#include "cli/cli.h"

namespace vek {

// sysTty and devDir are where "scan" looks for serial ports.
tCliLink MakeCliSession(const tCliOptions& options, IReport& report,
                        const std::string& sysTty = "/sys/class/tty",
                        const std::string& devDir = "/dev");

}  // namespace vek
