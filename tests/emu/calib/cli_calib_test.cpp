// vekcli's calibration commands as a process against the emulated 384 over loopback TCP.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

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

TEST(CliCalib, ReadWriteBurnAndReadAgain) {
  vektest::TempHome home;
  const std::string state = home.Path("unit.ini");
  emutest::EmuProcess emu({"--model", "384", "--tcp", "127.0.0.1:0", "--serial", "77",
                           "--restart-ms", "200", "--state", state});
  ASSERT_NE(emu.Ready(), "");
  const std::string link = "--tcp " + emu.Ready() + " ";
  const std::string file = home.Path("cal.eem");
  Out r = Vekcli(link + "calib read --out " + file);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_NE(r.text.find("24v: Clear V: 12 Set V: 17 Clear %: 201 Set %: 50 Input K: 47 "
                        "Loss V: 0.70 Opto K: 4 Ref uA: 347\n"),
            std::string::npos)
      << r.text;
  EXPECT_NE(r.text.find("Read Calibration Complete\nSaved " + file + " [Vek384cfg1]\n"),
            std::string::npos);
  vek::TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Vek384cfg1", "LabeledEdit502", ""), "17");
  EXPECT_EQ(ini.ReadString("Vek384cfg1", "LabeledEdit511", ""), "347");
  EXPECT_EQ(ini.ReadString("Vek384cfg1", "TrmLow", ""), "100,100,100");
  ini.WriteString("Vek384cfg1", "LabeledEdit502", "15");  // set voltage of 24v
  ini.WriteString("Vek384cfg1", "LabeledEdit401", "80");  // blue
  ini.UpdateFile();

  r = Vekcli(link + "calib write " + file);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "Write Calibration Complete\n");
  r = Vekcli(link + "read 47 1");
  EXPECT_EQ(r.text, "4\n");
  r = Vekcli(link + "calib burn");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "Burn Calibration Complete.\n");
  r = Vekcli(link + "read 47 1");
  EXPECT_EQ(r.text, "1\n");
  // The emulator itself restarted: the burnt record comes from its state file.
  emu.Stop();
  emutest::EmuProcess again({"--model", "384", "--tcp", "127.0.0.1:0", "--state", state});
  ASSERT_NE(again.Ready(), "");
  r = Vekcli("--tcp " + again.Ready() + " calib read --out " + home.Path("b.eem"));
  ASSERT_EQ(r.code, 0) << r.text;
  // 15 V over 47 kOhm less 0.70 V: 304.3 uA; the set ratio follows no more (typed in the file).
  EXPECT_NE(r.text.find("24v: Clear V: 12 Set V: 15 Clear %: 201 Set %: 50 Input K: 47 "
                        "Loss V: 0.70 Opto K: 4 Ref uA: 304\n"),
            std::string::npos)
      << r.text;
  EXPECT_NE(r.text.find("Blue %: 80\n"), std::string::npos) << r.text;
}

TEST(CliCalib, EraseAndRefusals) {
  vektest::TempHome home;
  emutest::EmuProcess emu({"--model", "384", "--tcp", "127.0.0.1:0", "--restart-ms", "200"});
  ASSERT_NE(emu.Ready(), "");
  const std::string link = "--tcp " + emu.Ready() + " ";
  Out r = Vekcli(link + "calib erase");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "Erase Calibration Complete\n");
  EXPECT_EQ(Vekcli(link + "read 47 1").text, "0\n");
  // A file without the section writes nothing.
  const std::string other = home.Path("other.eem");
  vek::TIniFile ini(other);
  ini.WriteString("Vek753cfg1", "LabeledEdit1", "1");
  ini.UpdateFile();
  r = Vekcli(link + "calib write " + other);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.text, "Model file " + other +
                        " holds no section [Vek384cfg1]; nothing was written to the device.\n");
  r = Vekcli(link + "calib read");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.text.find("calib read needs --out FILE"), std::string::npos);
  emutest::EmuProcess p753({"--model", "753", "--tcp", "127.0.0.1:0"});
  r = Vekcli("--tcp " + p753.Ready() + " calib burn");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.text, "Attached device is a Vek753-MX, not a Vek384\n");
}

}  // namespace
