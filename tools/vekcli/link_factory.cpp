// The real transport: the master over the serial port or the TCP socket, set up from the
// options by the core.
#include "link_factory.h"

#include "cli/clilink.h"

vek::tCliLink MakeCliLink(const vek::tCliOptions& options, vek::IReport& report) {
  return vek::MakeCliSession(options, report);
}
