#pragma once
// vekcli's live-monitor commands: "status", "events", "key", "sync-time", "erase-events". They
// run the attached model's monitor (the "Simulator" window's model) without its window.
#include <iosfwd>
#include <string>

#include "cli/cli.h"

namespace vek {

// The commands of this file.
bool IsMonitorCommand(const std::string& command);
// Checks the arguments and options of a monitor command (raises EUsage).
void CheckMonitorArgs(const tCliOptions& o);
// Runs one monitor command; poll gives the clock and the stop request of "events --follow"
// and "key test --hold".
void RunMonitorCli(const tCliOptions& o, const tCliLink& link, IReport& report, std::ostream& out,
                   IPollControl& poll);

}  // namespace vek
