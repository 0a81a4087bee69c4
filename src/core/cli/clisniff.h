#pragma once
// vekcli sniff: the passive bus monitor on a serial line. The port is opened to listen only
// (nothing is ever sent); one line per transaction heard goes to out (and to --out FILE), as
// text or, with --json, as one JSON object per line, each written as it is heard. The
// statistics per address go to err at the end (Ctrl-C) and, with --stats, every 10 s.
#include <functional>
#include <iosfwd>

#include "cli/cli.h"
#include "comms/link.h"

namespace vek {

// Checks the options that belong to sniff (--model MODEL@ADDRESS, --window, --stats).
void CheckSniffArgs(const tCliOptions& o);

// Listens on link (already open) until stop() says so. Returns the exit status: 0 when stopped,
// 1 (with the text on err) when the link failed.
int SniffOn(const tCliOptions& o, IByteLink& link, IClock& clock, std::ostream& out,
            std::ostream& err, const std::function<bool()>& stop);

// The command: opens --port to listen and runs SniffOn until Ctrl-C or SIGTERM.
int RunSniff(const tCliOptions& o, std::ostream& out, std::ostream& err, IPollControl& poll);

}  // namespace vek
