#pragma once
// vekcli's main run in-process against a fake panel: what it printed and its exit status.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "panelfake.h"

namespace vektest {

struct CliRun {
  int code = -1;
  std::string out, err;
};

// The link vekcli asks for is the panel (the address given is never dialled), with a link
// control that always opens and a clock that moves on every reading.
inline CliRun RunCli(std::shared_ptr<FakePanel> panel, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"--tcp", "127.0.0.1:1502"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::ostringstream out, err;
  CliRun r;
  r.code = vek::CliMain(
      argv,
      [&](const vek::tCliOptions&, vek::IReport&) {
        return vek::tCliLink{panel, std::make_shared<CountingLinkControl>(),
                             std::make_shared<TickingRetryClock>()};
      },
      out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace vektest
