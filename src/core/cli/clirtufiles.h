#pragma once
// vekcli's commands of the RTU file manager:
//   rtu files                 the six slots as the manager's grid shows them
//   rtu upload SLOT FILE      upload FILE into a back copy (B1, B2, B3), with resume
//   rtu download SLOT FILE    download a slot (F1 ... B3) to FILE
//   rtu erase WHAT --yes      applic, config, encaps, files, flash or events
#include <iosfwd>

#include "cli/cli.h"
#include "comms/modops.h"
#include "device/detect.h"

namespace vek {

// True for the subcommands these handle.
bool IsRtuFilesCommand(const tCliOptions& o);
// Raises EUsage for a command line these cannot run.
void CheckRtuFilesArgs(const tCliOptions& o);
// Runs the command; the progress line on the report's error stream, the result on out.
void RunRtuFiles(const tCliOptions& o, TModOps& ops, TDetector& det, const tCliLink& l,
                 IReport& report, std::ostream& out);

}  // namespace vek
