// vekcli: the command-line front end. Everything but the transport lives in the core.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "link_factory.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return vek::CliMain(args, MakeCliLink, std::cout, std::cerr);
}
