// "vekcli produce" as a process against the emulator: a line per stage on stderr, the log in the
// data folder as the window writes it, exit status 0 only for a completed unit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bootfake.h"
#include "common/ini.h"
#include "emuproc.h"
#include "tempdir.h"
#include "vekcliproc.h"

using emutest::EmuProcess;
using emutest::CliRun;
using emutest::Vekcli;
using vektest::FakeBootUnit;

namespace {

// Builds an application of 8 segments of 64 bytes and writes it as a HEX file at 0x0800 in the
// temporary home, returning its path. Bytes from 8 on hold the low byte of i * 7, and bytes 6-7
// hold the identity word, low byte first.
std::string AppHex(const vektest::TempHome& home, const std::string& name, uint16_t ver) {
  vek::Bytes app(8 * 64);
  for (size_t i = 8; i < app.size(); ++i) app[i] = uint8_t(i * 7);
  // For example, ver 0x0A8A puts 0x8A in byte 6 and 0x0A in byte 7.
  app[6] = uint8_t(ver), app[7] = uint8_t(ver >> 8);
  const std::string file = home.Path(name);
  FakeBootUnit::WriteHex(file, app, 0x0800);
  return file;
}

TEST(CliProduce, NewThenProducedUnit) {
  vektest::TempHome home;
  // The emulator runs as its own process on port 0. Ready() gives the address it listens on, or
  // empty when it failed to start, and every later command is aimed at that address.
  EmuProcess emu({"--model", "753", "--unit", "new", "--restart-ms", "300", "--tcp",
                  "127.0.0.1:0"});
  ASSERT_FALSE(emu.Ready().empty());
  const std::string link = "--tcp " + emu.Ready() + " --node 1 ";
  const std::string model = home.Path("plan.eem");
  // The plan's model file is read from the emulated unit itself, so it fits the unit that is
  // produced.
  ASSERT_EQ(Vekcli(home, link + "config read --out " + model).status, 0);
  const std::string plan =
      "produce --model-file " + model + " --firmware " + AppHex(home, "app.hex", 0x0A8A);

  CliRun r = Vekcli(home, link + plan);
  EXPECT_EQ(r.status, 0) << r.err;
  // The production date is the run's own time, so the expected text copies the 19 characters after
  // "Prod Date: " from the output. The comparison covers everything before "Log: ".
  EXPECT_EQ(r.out.substr(0, r.out.find("Log: ")),
            "Production complete...\nProd ID: 00001\nProd Date: " +
                r.out.substr(r.out.find("Prod Date: ") + 11, 19) + "\nNext ID: 00002\n");
  EXPECT_NE(r.err.find("Stage 1/10 Discovery: Discovering Target\n"), std::string::npos);
  EXPECT_NE(r.err.find("Stage 4/10 Firmware: Processing Firmware\n"), std::string::npos);
  EXPECT_NE(r.err.find("Stage 10/10 Log: Production complete...\n"), std::string::npos);
  // The CLI writes the same log file under the home's data folder as the production window does.
  const std::string logFile = home.Dir() + "/data/Vek700/Vek7xxProd.ini";
  EXPECT_NE(r.out.find("Log: " + logFile + "\n"), std::string::npos);
  {
    const vek::TIniFile log(logFile);
    // The key is the identity's model byte 8A followed by the five-digit unit number.
    EXPECT_EQ(log.Keys("Products"), std::vector<std::string>{"8A00001"});
    EXPECT_EQ(log.ReadString("Factory", "NextID", ""), "00002");
  }

  // The unit is produced now: without --yes the run stops, with it the unit is updated.
  r = Vekcli(home, link + plan);
  // The unit now holds a number, so a run without --yes is cancelled with status 1 and recorded as
  // a failed run.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Already Produced, Update Configuration? Cancel (no --yes)\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("Target Already Produced"), std::string::npos);
  // With --yes the unit keeps 00001, and NextID stays at 00002 because no new number is given.
  r = Vekcli(home, link + plan + " --yes");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Prod ID: 00001\n"), std::string::npos);
  EXPECT_NE(r.out.find("Next ID: 00002\n"), std::string::npos);
  const vek::TIniFile log(logFile);
  EXPECT_EQ(log.Keys("Products"), std::vector<std::string>{"8A00001"});
  EXPECT_EQ(log.Keys("Failed").size(), 1u);
}

TEST(CliProduce, The384WithLotAndVariant) {
  vektest::TempHome home;
  EmuProcess emu({"--model", "384", "--unit", "new", "--restart-ms", "300", "--tcp",
                  "127.0.0.1:0"});
  ASSERT_FALSE(emu.Ready().empty());
  const std::string link = "--tcp " + emu.Ready() + " --node 1 ";
  const std::string model = home.Path("plan384.eem");
  ASSERT_EQ(Vekcli(home, link + "config read --out " + model).status, 0);
  const CliRun r = Vekcli(home, link + "produce --model-file " + model + " --firmware " +
                                    AppHex(home, "app384.hex", 0x0257) +
                                    " --lot LN-261213 --variant 48 --fast");
  EXPECT_EQ(r.status, 0) << r.err;
  // rfind at position 0 checks a prefix; a new 384 takes 60000 as its first number.
  EXPECT_EQ(r.out.rfind("Production complete...\nProd ID: 60000\n", 0), 0u) << r.out;
  EXPECT_NE(r.err.find("Stage 7/9 Calib-2: Calibration Second Stage\n"), std::string::npos);
  EXPECT_NE(r.err.find("Stage 9/9 Tests: Production complete...\n"), std::string::npos);
  const vek::TIniFile log(home.Dir() + "/data/Vek384/Vek384prod.ini");
  const std::string line = log.ReadString("Products", "5760000", "");
  // The product line carries the lot number given on the command line and the values the 48
  // variant produces.
  EXPECT_NE(line.find(";LN-261213,$8000,$0000,57.101,57.002,"), std::string::npos) << line;
}

TEST(CliProduce, UsageAndWrongUnit) {
  vektest::TempHome home;
  // These usage errors end with status 2.
  EXPECT_EQ(Vekcli(home, "--tcp 127.0.0.1:1 produce --model-file a.eem").status, 2);
  EXPECT_EQ(Vekcli(home, "--tcp 127.0.0.1:1 detect --lot LN-261213").status, 2);
  EXPECT_EQ(
      Vekcli(home, "--tcp 127.0.0.1:1 produce --model-file a --firmware b --variant 12").status,
      2);
  EmuProcess emu({"--model", "753", "--unit", "new", "--tcp", "127.0.0.1:0"});
  ASSERT_FALSE(emu.Ready().empty());
  // Variant 24 passes the argument checks and reaches a 753, which refuses 384-only options with
  // status 1.
  const CliRun r = Vekcli(home, "--tcp " + emu.Ready() +
                                    " --node 1 produce --model-file a --firmware b --variant 24");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--lot, --variant and --both-ranges apply to the Vek384 only"),
            std::string::npos)
      << r.err;
}

}  // namespace
