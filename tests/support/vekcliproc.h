#pragma once
// vekcli run as a process (the built executable) with its stdout, stderr and exit status, its
// stderr and status passed through files of the test's home.
#include <fstream>
#include <sstream>
#include <string>

#include "emuproc.h"
#include "tempdir.h"

namespace emutest {

struct CliRun {
  int status = -1;
  std::string out, err;
};

inline CliRun Vekcli(const vektest::TempHome& home, const std::string& args) {
  const std::string errFile = home.Path("err.txt"), statusFile = home.Path("status.txt");
  CliRun r;
  r.out = Shell(std::string(VEKCLI_PATH) + " " + args + " 2>" + errFile + "; echo $? >" +
                statusFile);
  std::ifstream e(errFile), s(statusFile);
  std::stringstream b;
  b << e.rdbuf();
  r.err = b.str();
  s >> r.status;
  return r;
}

}  // namespace emutest
