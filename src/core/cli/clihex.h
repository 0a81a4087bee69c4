#pragma once
// vekcli's firmware file commands, which need no link:
//   hex info FILE [--seg N]               load an application file, print the loader's report
//   hex mix BOOT.hex APP.hex OUT.hex [--seg N]   the boot mixer: write the combined file
#include <iosfwd>

#include "cli/cli.h"

namespace vek {

// Runs "hex ..." with the report lines on out; raises EVekError on failure.
void RunHex(const tCliOptions& o, std::ostream& out);

}  // namespace vek
