#pragma once
// vekcli inventory and apply: the fleet tools over a plan file (fleet/plan.h); the links come
// from the plan, not from --port or --tcp.
#include <iosfwd>
#include <string>

#include "cli/cli.h"
#include "cli/clipoll.h"

namespace vek {

bool IsFleetCommand(const std::string& command);
// Checks the options that belong to inventory and apply.
void CheckFleetArgs(const tCliOptions& o);
// Runs the command; Ctrl-C (poll) stops after the units being worked on. Returns the exit
// status: inventory 0 when the plan could be read (1 otherwise), apply as FleetExitStatus.
int RunFleet(const tCliOptions& o, std::ostream& out, std::ostream& err, IPollControl& poll);

}  // namespace vek
