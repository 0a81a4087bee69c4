// vekcli's configuration commands as a process against the emulator over loopback TCP. Skipped
// while vekcli is built without a transport.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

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

namespace {

// Every small panel's editor through vekcli: read into a model file, change the detection
// time in the file, write, store, restart, and find the time in the unit's timer register.
struct CliCase {
  const char* name;
  const char* model;
  const char* appRev;  // nullptr: the emulator's default
  const char* section;
  const char* uniqe;   // "LabeledEdit1" of the file "config read" writes for unit 812
  int timerReg;        // register of the detection time on this firmware
  const char* eeprom;  // "Eprom State:" printed by the read
};
class CliSmall : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliSmall, ConfigReadWriteStoreRestart) {
  const CliCase& c = GetParam();
  vektest::TempHome home;
  std::vector<std::string> args = {"--model",  c.model, "--tcp",        "127.0.0.1:0",
                                   "--serial", "812",   "--restart-ms", "300"};
  if (c.appRev) args.insert(args.end(), {"--app-rev", c.appRev});
  emutest::EmuProcess emu(args);
  ASSERT_NE(emu.Ready(), "");
  const std::string link = "--tcp " + emu.Ready() + " ";
  const std::string file = home.Path("small.eem");
  Out r = Vekcli(link + "config read --out " + file);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_NE(r.text.find("Read Config Complete"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find(std::string("Eprom State: ") + c.eeprom + "\n"), std::string::npos)
      << r.text;
  EXPECT_NE(r.text.find(std::string("Saved ") + file + " [" + c.section + "]"), std::string::npos)
      << r.text;
  vek::TIniFile ini(file);
  EXPECT_EQ(ini.ReadString(c.section, "LabeledEdit1", ""), c.uniqe);
  EXPECT_EQ(ini.ReadString(c.section, "LabeledEdit11", ""), "5");
  ini.WriteString(c.section, "LabeledEdit11", "13");
  ini.UpdateFile();

  r = Vekcli(link + "config write " + file);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "Write Config Complete\n");
  r = Vekcli(link + "config store");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "Write Eeprom Complete\n");
  r = Vekcli(link + "restart");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "Reset Complete\n");
  // The panel is silent while it restarts: ask until it answers again (the limit only ends a
  // broken run).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const std::string read = link + "read " + std::to_string(c.timerReg) + " 1";
  do {
    r = Vekcli(read);
  } while (r.code != 0 && std::chrono::steady_clock::now() < end);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "13\n");
}

const CliCase kCli[] = {
    {"v271", "271", nullptr, "Vek271cfg1", "000812", 18, "$01, Good"},
    {"v272_rev1", "272", "1", "Vek272cfg1", "000812", 18, "$01, Good"},
    {"v272_rev9", "272", "9", "Vek272cfg1", "000812", 18, "$01, Good"},
    {"v381_rev16", "381", "16", "Vek381cfg1", "000812", 18, "$01, Good"},
    {"v382_rev17", "382", "17", "Vek382cfg1", "000812", 18, "$01, Good"},
    {"v383_rev8", "383", "8", "Vek383cfg1", "00812", 16, "$01, Good 126,174,80"},
};
INSTANTIATE_TEST_SUITE_P(Cli, CliSmall, ::testing::ValuesIn(kCli),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
