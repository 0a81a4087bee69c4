#pragma once
// vekcli's "diff A B" (each a model file or "device") and "report": the configuration
// comparison and the commissioning report over the editors' models.
#include <iosfwd>

#include "cli/cli.h"

namespace vek {

// "diff A B": one line per difference (or --json); 0 when equal, 1 when they differ, 2 when
// the comparison could not be made (the reason on err).
int RunDiff(const tCliOptions& o, const tLinkFactory& factory, std::ostream& out,
            std::ostream& err);
// "report --out FILE [--from MODEL.eem]": the commissioning report; prints the file written and,
// for a unit that could not be read completely, what is missing. Raises on failure.
void RunReport(const tCliOptions& o, const tCliLink* link, IReport& report, std::ostream& out);
// The link settings as the report names them ("Modbus-TCP 127.0.0.1:1502, node 1").
std::string LinkText(const tCliOptions& o);
// A side of "diff" that is the attached unit.
inline bool IsDeviceSide(const std::string& a) { return a == "device"; }

}  // namespace vek
