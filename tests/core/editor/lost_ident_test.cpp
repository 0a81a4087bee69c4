// "Read Config" and vekcli's configuration commands when identification replies are lost: one
// lost reply is asked for again and nothing is missing; a read lost twice fails the flow with
// the read's error, and nothing is reported complete or saved. Registers the firmware lacks
// stay silent.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "panelcli.h"
#include "tempdir.h"

using namespace vek;
using vektest::Bench;

namespace {

const char* const kUnit = "04242";
const char* const kDate = "2016/06/24 20:37:12";  // registers 11-12: 0x1F005678 s

// Loses the replies to the reads of one register whose running number (1 = the first read of
// that register) is in `which`, with the texts given in turn.
struct Loser {
  uint16_t reg;
  std::set<int> which;
  std::vector<std::string> errors;
  int reads = 0;
  size_t used = 0;
  std::string operator()(uint8_t fn, uint16_t a, int) {
    if (fn != 0x03 || a != reg) return "";
    if (!which.count(++reads)) return "";
    return errors.at(used++ % errors.size());
  }
};

struct LostCase {
  const char* name;
  uint16_t reg;
  std::vector<std::string> errors;  // for the first reads of reg
  std::string error;                // "Read Config" raises it; empty: completes
  std::string unit, date;           // "Uniqe ID:", "Mfg Date:" afterwards
};

void PrintTo(const LostCase& c, std::ostream* os) {
  *os << c.name;
}

const LostCase kLost[] = {
    {"UnitOnce", 13, {"No Response"}, "", kUnit, kDate},
    {"DateOnce", 11, {"Result CRC mismatch"}, "", kUnit, kDate},
    {"AppOnce", 1, {"No Response"}, "", kUnit, kDate},
    {"SlaveOnce", 14, {"No Response"}, "", kUnit, kDate},
    {"UnitTwice", 13, {"No Response", "No Response"}, "No Response", "", ""},
    {"DateTwice", 11, {"No Response", "Result adress mismatch"}, "Result adress mismatch", "", ""},
    {"AppTwice", 1, {"No Response", "No Response"}, "No Response", "", ""},
    {"SlaveTwice",
     14,
     {"Result CRC mismatch", "Result CRC mismatch"},
     "Result CRC mismatch",
     "",
     ""},
    // The checksum is not part of the configuration: its loss does not stop the editor.
    {"ChecksumTwice", 3, {"No Response", "No Response"}, "", kUnit, kDate},
    // Firmware without a unit number: silent, as before.
    {"UnitAbsent", 13, {"Modbus Register not Present"}, "", "", ""},
};

class ReadConfigLost : public ::testing::TestWithParam<LostCase> {};

TEST_P(ReadConfigLost, FailsWithTheReadsErrorOrCompletes) {
  const LostCase& c = GetParam();
  Bench b(cVek753Desc, 9, 119, true);
  std::set<int> which;
  for (size_t i = 0; i < c.errors.size(); ++i) which.insert(int(i) + 1);
  b.panel.fault = Loser{c.reg, which, c.errors};
  if (c.error.empty()) {
    b.ed.Button1Click();
    EXPECT_EQ(b.host.status, "Read Config Complete");
    EXPECT_EQ(b.ed.ModbusId.Text(), "1");
  } else {
    try {
      b.ed.Button1Click();
      FAIL() << "no error";
    } catch (const EVekError& e) {
      EXPECT_STREQ(e.what(), c.error.c_str());
    }
    EXPECT_NE(b.host.status, "Read Config Complete");
    EXPECT_EQ(b.ed.ModbusId.Text(), "");
    // Nothing of the configuration was asked for.
    for (uint16_t a : b.panel.readAddrs) EXPECT_LT(a, 16) << a;
  }
  EXPECT_EQ(b.ed.UniqeId.Text(), c.unit);
  EXPECT_EQ(b.ed.MfgDate.Text(), c.date);

  // Over a sound link the next "Read Config" completes with everything.
  b.panel.fault = nullptr;
  b.ed.Button1Click();
  EXPECT_EQ(b.host.status, "Read Config Complete");
  EXPECT_EQ(b.ed.UniqeId.Text(), kUnit);
  EXPECT_EQ(b.ed.MfgDate.Text(), kDate);
}

INSTANTIATE_TEST_SUITE_P(Editor, ReadConfigLost, ::testing::ValuesIn(kLost),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- vekcli --------------------------------------------------------------------------------

using vektest::CliRun;

CliRun Cli(std::shared_ptr<vektest::FakePanel> panel, std::vector<std::string> args) {
  return vektest::RunCli(std::move(panel), args);
}

TEST(CliLost, DetectNamesWhatIsMissingAndExitsWithOne) {
  auto panel = std::make_shared<vektest::FakePanel>(138, 9, 119, true);
  panel->fault = Loser{13, {1}, {"No Response"}};
  CliRun r = Cli(panel, {"detect"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Uniqe ID: 04242\nMfg Date: 2016/06/24 20:37:12\nModbus ID: 1\n"),
            std::string::npos)
      << r.out;

  panel->fault = Loser{13, {1, 2}, {"No Response"}};
  r = Cli(panel, {"detect"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "\"Uniqe ID:\", \"Mfg Date:\", \"Modbus ID:\" not read: No Response\n");
  EXPECT_NE(r.out.find("Boot State: 0, Application Running\nUniqe ID: \nMfg Date: \nModbus ID: \n"),
            std::string::npos)
      << r.out;

  panel->fault = Loser{1, {1, 2}, {"Result CRC mismatch"}};
  r = Cli(panel, {"detect"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "\"App ID:\" not read: Result CRC mismatch\n");
}

TEST(CliLost, ConfigReadSavesNothingWhenTheUnitNumberIsLost) {
  vektest::TempHome home;
  const std::string file = home.Path("read.eem");
  auto panel = std::make_shared<vektest::FakePanel>(138, 9, 119, true);
  // vekcli identifies the unit once, and the editor keeps that identification: both replies
  // of the unit number (the read and its one retry) lost.
  panel->fault = Loser{13, {1, 2}, {"No Response"}};
  CliRun r = Cli(panel, {"config", "read", "--out", file});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "No Response\n");
  EXPECT_FALSE(std::filesystem::exists(file));

  // One lost reply: saved with the unit number.
  panel->fault = Loser{13, {1}, {"No Response"}};
  r = Cli(panel, {"config", "read", "--out", file});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Uniqe ID: 04242\n"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(CliLost, ConfigWriteNeedsTheApplicationRevision) {
  vektest::TempHome home;
  const std::string file = home.Path("w.eem");
  auto panel = std::make_shared<vektest::FakePanel>(138, 9, 119, true);
  ASSERT_EQ(Cli(panel, {"config", "read", "--out", file}).code, 0);
  // Without register 1 the record variant is unknown: nothing may be written.
  panel->fault = Loser{1, {1, 2}, {"No Response"}};
  const size_t before = panel->writes.size();
  const CliRun r = Cli(panel, {"config", "write", file});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "No Response\n");
  EXPECT_EQ(panel->writes.size(), before);
}

}  // namespace
