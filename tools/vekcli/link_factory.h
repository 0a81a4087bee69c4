#pragma once
// The transport vekcli runs over. This is the one file to replace when the real serial and
// TCP engine is linked in.
#include "cli/cli.h"

vek::tCliLink MakeCliLink(const vek::tCliOptions& options, vek::IReport& report);
