#pragma once
// vekcli's "rtu" commands of the rack RTU's monitor and file builders: status, the system
// commands, set-time, and the two container files (encap, app), which need no link.
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "comms/modops.h"
#include "device/detect.h"

namespace vek {

// Checks the arguments after "rtu" (raises EUsage).
void ParseRtu(const tCliOptions& o);
// True for the sub-commands that build files and need no link.
bool RtuOffline(const tCliOptions& o);
// Builds a file (encap, app).
void RunRtuOffline(const tCliOptions& o, std::ostream& out, std::ostream& err);
// status, command, set-time over the link.
void RunRtu(const tCliOptions& o, TModOps& ops, TDetector& det, ILinkControl& link,
            std::ostream& out, std::ostream& err);

}  // namespace vek
