// vekcli: the command-line front end. Everything but the transport lives in the core.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "link_factory.h"

namespace {

// "report --out FILE.pdf": the PDF is written by vekreport (beside this program), which runs
// the same command line with a PDF writer; vekcli has no window toolkit to lay out a page.
void HandPdfReport(char** argv, const std::vector<std::string>& args) {
  bool report = false, pdf = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "report") report = true;
    const std::string& a = args[i];
    std::string out;
    if (a == "--out" && i + 1 < args.size()) out = args[i + 1];
    if (a.rfind("--out=", 0) == 0) out = a.substr(6);
    if (out.size() >= 4 && (out.substr(out.size() - 4) == ".pdf" || out.substr(out.size() - 4) == ".PDF"))
      pdf = true;
  }
  if (!report || !pdf) return;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  const std::string tool = (self.parent_path() / "vekreport").string();
  argv[0] = const_cast<char*>(tool.c_str());
  execv(tool.c_str(), argv);
  // Not there: vekcli's own message ("No PDF writer ...") follows.
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  HandPdfReport(argv, args);
  return vek::CliMain(args, MakeCliLink, std::cout, std::cerr);
}
