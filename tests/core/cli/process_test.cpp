// vekcli as a process: exit status and where the texts go.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Result {
  int rc = -1;
  std::string out;
};

// Runs vekcli with the arguments; stdout (and stderr when merged) is captured.
Result Vekcli(const std::string& args, bool mergeErr) {
  const std::string cmd =
      std::string(VEKCLI_PATH) + " " + args + (mergeErr ? " 2>&1" : " 2>/dev/null");
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(VekcliProcess, ExitStatus) {
  const Result help = Vekcli("--help", false);
  EXPECT_EQ(help.rc, 0);
  EXPECT_NE(help.out.find("Usage: vekcli"), std::string::npos);

  const Result usage = Vekcli("--port /dev/null read 0", true);
  EXPECT_EQ(usage.rc, 2);
  EXPECT_NE(usage.out.find("vekcli: "), std::string::npos);
  EXPECT_EQ(Vekcli("--port /dev/null read 0", false).out, "");  // the reason goes to stderr

  // A port that does not exist is a link failure, whatever the transport build.
  const Result link = Vekcli("--port /nonexistent/ttyVEK detect", false);
  EXPECT_EQ(link.rc, 1);
  EXPECT_EQ(link.out, "");
}

}  // namespace
