// vekcli's configuration commands on the rack modules, as a process against the emulator over
// loopback TCP: config read --out, config write, config store and restart pick the module's
// editor from the editor table; a file with a value out of range writes nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ini.h"
#include "emuproc.h"
#include "tempdir.h"

namespace {

struct Out {
  int code = -1;
  std::string out;  // stdout
  std::string all;  // stdout and stderr
};

Out Vekcli(const std::string& args, const std::string& errFile) {
  Out o;
  FILE* f = popen((std::string(VEKCLI_PATH) + " " + args + " 2>" + errFile).c_str(), "r");
  if (!f) return o;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) o.out.append(buf, n);
  const int st = pclose(f);
  o.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  o.all = o.out + emutest::Shell("cat " + errFile);
  return o;
}

struct CliCase {
  const char* name;
  const char* model;
  const char* section;
  std::string readout;  // what "config read" prints before the status lines
  std::vector<std::pair<const char*, const char*>> change;
  const char* node;    // the new address
  std::string timers;  // "read 18 N" after the restart
  int timerWords;
  const char* badKey;  // a value the write refuses
  const char* badValue;
  std::string refusal;
};

void PrintTo(const CliCase& c, std::ostream* os) {
  *os << c.name;
}

const CliCase kCli[] = {
    {"Karv5",
     "493",
     "Vek493cfg1",
     "Model: Karv55\n"
     "Uniqe ID: 00007\n"
     "Mfg Date: 2024/05/02 08:00:00\n"
     "Modbus ID <1~31>: 1\n"
     "Detection Time <3~250mS>: 5\n"
     "Clearance Time <3~250ms>: 20\n"
     "Pulse Timer <0~65000mS>: 500\n"
     "Block-1 Timer <0~65000mS>: 500\n"
     "Block-2 Timer <0~65000mS>: 500\n"
     "Block-3 Timer <0~65000mS>: 500\n"
     "Eprom State: $01, Good\n",
     {{"LabeledEdit10", "9"},
      {"LabeledEdit11", "13"},
      {"LabeledEdit20", "65000"},
      {"LabeledEdit23", "0"}},
     "9",
     "13\n20\n65000\n500\n500\n0\n",
     6,
     "LabeledEdit21",
     "70000",
     "Write Config: Block-1 Timer <0~65000mS>: 70000 is out of range [0~65000]; nothing was "
     "written to the device.\n"},
    {"Loma60",
     "494",
     "Vek494cfg1",
     "Model: Loma60\n"
     "Uniqe ID: 00007\n"
     "Mfg Date: 2024/05/02 08:00:00\n"
     "Detection Time <3~250mS>: 5\n"
     "Clearance Time <3~250ms>: 20\n"
     "Modbus ID <1~31>: 1\n"
     "Eprom State: $01, Good\n",
     {{"LabeledEdit10", "31"}, {"LabeledEdit12", "250"}},
     "31",
     "5\n250\n",
     2,
     "LabeledEdit10",
     "32",
     "Write Config: Modbus ID <1~31>: 32 is out of range [1~31]; nothing was written to the "
     "device.\n"},
};

class CliRack : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliRack, ConfigReadWriteStoreRestart) {
  const CliCase& c = GetParam();
  vektest::TempHome home;
  emutest::EmuProcess emu(
      {"--model", c.model, "--tcp", "127.0.0.1:0", "--serial", "7", "--restart-ms", "300"});
  ASSERT_NE(emu.Ready(), "");
  const std::string link = "--tcp " + emu.Ready() + " ";
  const std::string err = home.Path("err.txt");
  const std::string file = home.Path("rack.eem");

  Out r = Vekcli(link + "config read --out " + file, err);
  ASSERT_EQ(r.code, 0) << r.all;
  EXPECT_EQ(r.out, c.readout + "Read Config Complete\nSaved " + file + " [" + c.section + "]\n");
  {
    vek::TIniFile ini(file);
    EXPECT_EQ(ini.ReadString(c.section, "LabeledEdit1", ""), "00007");
    for (const auto& [key, value] : c.change) ini.WriteString(c.section, key, value);
    ini.UpdateFile();
  }

  // A bad value in the file: nothing is written, the module keeps its timers.
  const std::string bad = home.Path("bad.eem");
  std::filesystem::copy_file(file, bad);
  {
    vek::TIniFile ini(bad);
    ini.WriteString(c.section, c.badKey, c.badValue);
    ini.UpdateFile();
  }
  r = Vekcli(link + "config write " + bad, err);
  EXPECT_EQ(r.code, 1) << r.all;
  EXPECT_EQ(r.all, c.refusal);
  r = Vekcli(link + "read 14 1", err);
  EXPECT_EQ(r.out, "1\n");

  r = Vekcli(link + "config write " + file, err);
  ASSERT_EQ(r.code, 0) << r.all;
  EXPECT_EQ(r.out, "Write Config Complete\n");
  r = Vekcli(link + "config store", err);
  ASSERT_EQ(r.code, 0) << r.all;
  EXPECT_EQ(r.out, "Write Eeprom Complete\n");
  r = Vekcli(link + "restart", err);
  ASSERT_EQ(r.code, 0) << r.all;
  EXPECT_EQ(r.out, "Reset Complete\n");

  // Silent while it restarts, then on its new address only: ask until it answers (the limit
  // only ends a broken run).
  const std::string read = link + "--node " + c.node + " read 18 " + std::to_string(c.timerWords);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    r = Vekcli(read, err);
  } while (r.code != 0 && std::chrono::steady_clock::now() < end);
  ASSERT_EQ(r.code, 0) << r.all;
  EXPECT_EQ(r.out, c.timers);
  r = Vekcli(link + "--node " + c.node + " read 14 1", err);
  EXPECT_EQ(r.out, std::string(c.node) + "\n");
  EXPECT_EQ(emu.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rack, CliRack, ::testing::ValuesIn(kCli),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
