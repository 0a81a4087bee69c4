// vekcli's configuration commands over a register-image panel: config read, write, store,
// restart, and the command lines they refuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/ini.h"
#include "panelcli.h"
#include "tempdir.h"

using namespace vek;

namespace {

using vektest::CliRun;

struct CliBench {
  std::shared_ptr<vektest::FakePanel> panel;
  explicit CliBench(uint8_t model = 138, uint8_t rev = 9, int words = 119)
      : panel(std::make_shared<vektest::FakePanel>(model, rev, words, words == 119)) {}
  CliRun Cli(const std::vector<std::string>& args) { return vektest::RunCli(panel, args); }
};

TEST(CliConfig, ReadWritesTheModelFileAsSaveModel) {
  vektest::TempHome home;
  CliBench b;
  b.panel->regs[14] = 3;
  b.panel->regs[16] = 7;
  const std::string file = home.Path("read.eem");
  const CliRun r = b.Cli({"config", "read", "--out", file});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Read Config Complete"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Modbus ID <1~255>: 3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Eprom State: $01, Good"), std::string::npos) << r.out;
  const TIniFile ini(file);
  // The file holds two sections, and the model's own section is the second. The first section is
  // not checked here.
  ASSERT_EQ(ini.Sections().size(), 2u);
  EXPECT_EQ(ini.Sections()[1], "Vek753cfg1");
  EXPECT_EQ(ini.ReadString("Vek753cfg1", "LabeledEdit1", ""), "04242");
  EXPECT_EQ(ini.ReadString("Vek753cfg1", "LabeledEdit10", ""), "3");
  EXPECT_EQ(ini.ReadString("Vek753cfg1", "LabeledEdit11", ""), "7");
  EXPECT_TRUE(ini.ValueExists("Vek753cfg1", "SelRst"));
  EXPECT_TRUE(ini.ValueExists("Vek753cfg1", "AlmRo2"));
}

TEST(CliConfig, WriteStoreRestart) {
  vektest::TempHome home;
  const std::string file = home.Path("w.eem");
  {
    // The file gives only some keys. The three LabeledEdit values go to registers 14, 16 and 17,
    // and AlmRed goes to register 128.
    std::ofstream o(file);
    o << "[Vek753cfg1]\nLabeledEdit10=9\nLabeledEdit11=12\nLabeledEdit12=40\nAlmRed=$3\n"
         "TstBtn=$0007\nHrnBtn=$0007\n";
  }
  CliBench b;
  CliRun r = b.Cli({"config", "write", file});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Write Config Complete\n");
  EXPECT_EQ(b.panel->Reg(14), 9);
  EXPECT_EQ(b.panel->Reg(16), 12);
  EXPECT_EQ(b.panel->Reg(17), 40);
  EXPECT_EQ(b.panel->Reg(128), 3);  // group 1 AlmRed
  EXPECT_EQ(b.panel->Reg(51) & 7, 4);
  EXPECT_EQ(b.panel->stores, 0);
  r = b.Cli({"config", "store"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Write Eeprom Complete\n");
  EXPECT_EQ(b.panel->stores, 1);
  r = b.Cli({"restart"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Reset Complete\n");
  EXPECT_EQ(b.panel->restarts, 1);
  // The value written before "config store" is still in register 14 after the restart.
  EXPECT_EQ(b.panel->Reg(14), 9);  // kept by the store
}

TEST(CliConfig, RefusesFilesThatWouldWriteNonsense) {
  vektest::TempHome home;
  CliBench b;
  const std::string foreign = home.Path("f.eem");
  {
    std::ofstream o(foreign);
    o << "[Vek752cfg1]\nLabeledEdit10=9\n";
  }
  struct Case {
    std::string file, says;
  };
  // A file without the model's section and a missing file both exit with 1, and the write count
  // stays as it was, so nothing reached the panel.
  for (const Case& c : {Case{foreign, "holds no section [Vek753cfg1]"},
                        Case{home.Path("missing.eem"), "Model File not Found, "}}) {
    const size_t before = b.panel->writes.size();
    const CliRun r = b.Cli({"config", "write", c.file});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(b.panel->writes.size(), before);
  }
}

TEST(CliConfig, OtherModelsAreRefused) {
  vektest::TempHome home;
  // The RTU has no configuration editor.
  CliBench b(96, 34, 117);
  const CliRun r = b.Cli({"config", "read", "--out", home.Path("x.eem")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("No configuration editor serves the attached device (Boot ID: "),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(home.Path("x.eem")));
}

TEST(CliConfig, WriteFailureSaysWhatStays) {
  vektest::TempHome home;
  // Model 131 with the full record. The first read writes a matching file, so the later write
  // fails only at the injected fault.
  CliBench b(131, 9, 119);
  const std::string file = home.Path("r.eem");
  ASSERT_EQ(b.Cli({"config", "read", "--out", file}).code, 0);
  // The fault hits only function 0x10, the Modbus multiple-register write, starting at 158, which
  // is the second block of the record. The message must name that block and say that registers
  // 128-157, already written, stay in the device.
  b.panel->fault = [](uint8_t fn, uint16_t a, int) -> std::string {
    return fn == 0x10 && a == 158 ? "Result CRC mismatch" : "";
  };
  const CliRun r = b.Cli({"config", "write", file});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Write Config failed at the alarm sequence record, registers 158-187"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Result CRC mismatch"), std::string::npos);
  EXPECT_NE(r.err.find("alarm sequence registers 128-157"), std::string::npos);
}

TEST(CliConfig, UsageErrors) {
  CliBench b;
  const std::vector<std::vector<std::string>> bad = {
      {"config"},
      {"config", "read"},
      {"config", "read", "extra", "--out", "x.eem"},
      {"config", "write"},
      {"config", "store", "now"},
      {"config", "erase"},
      {"restart", "now"},
      {"read", "14", "1", "--out", "x.eem"},
      {"config", "store", "--out", "x.eem"},
      {"config", "read", "--out"},
  };
  for (const auto& a : bad) {
    const CliRun r = b.Cli(a);
    // The a[1] guard keeps the one-word command {"config"} from indexing past its end.
    EXPECT_EQ(r.code, 2) << a[0] << " " << (a.size() > 1 ? a[1] : "") << ": " << r.err;
  }
  EXPECT_EQ(b.panel->transactions, 0);
  // --help lists the read command together with its required --out FILE.
  const CliRun h = b.Cli({"--help"});
  EXPECT_NE(h.out.find("config read --out FILE"), std::string::npos);
}

}  // namespace
