#pragma once
// The transport vekcli runs over: the master and link session of the core.
#include "cli/cli.h"

vek::tCliLink MakeCliLink(const vek::tCliOptions& options, vek::IReport& report);
