// vekcli's configuration commands as a process against the emulator over loopback TCP. Skipped
// while vekcli is built without a transport.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/ini.h"
#include "emuproc.h"
#include "tempdir.h"

namespace {

struct Out {
  int code = -1;
  std::string text;
};

Out Vekcli(const std::string& args) {
  Out o;
  FILE* f = popen((std::string(VEKCLI_PATH) + " " + args + " 2>&1").c_str(), "r");
  if (!f) return o;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) o.text.append(buf, n);
  const int st = pclose(f);
  o.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

TEST(CliProcess, ConfigReadWriteStoreRestart) {
  vektest::TempHome home;
  emutest::EmuProcess emu(
      {"--model", "752", "--tcp", "127.0.0.1:0", "--serial", "812", "--restart-ms", "300"});
  ASSERT_NE(emu.Ready(), "");
  const std::string link = "--tcp " + emu.Ready() + " ";
  const std::string file = home.Path("p752.eem");
  Out r = Vekcli(link + "config read --out " + file);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_NE(r.text.find("Read Config Complete"), std::string::npos) << r.text;
  vek::TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Vek752cfg1", "LabeledEdit1", ""), "00812");
  ini.WriteString("Vek752cfg1", "LabeledEdit11", "13");
  ini.UpdateFile();

  r = Vekcli(link + "config write " + file);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_NE(r.text.find("Write Config Complete"), std::string::npos);
  ASSERT_EQ(Vekcli(link + "config store").code, 0);
  r = Vekcli(link + "restart");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_NE(r.text.find("Reset Complete"), std::string::npos);
  // The panel is silent while it restarts: ask until it answers again (the limit only ends a
  // broken run).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    r = Vekcli(link + "read 16 1");
  } while (r.code != 0 && std::chrono::steady_clock::now() < end);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "13\n");
}

}  // namespace
