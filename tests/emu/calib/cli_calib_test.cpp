// vekcli's calibration commands as a process against the emulated 384 over loopback TCP.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "common/ini.h"
#include "emuproc.h"
#include "tempdir.h"

namespace {

// code stays -1 when popen fails or the child did not exit normally.
struct Out {
  int code = -1;
  std::string text;
};

// Runs VEKCLI_PATH through the shell with err appended. Because err comes last, a redirection or
// pipe inside args ends up applying it to the pipe's last command.
Out Run(const std::string& args, const char* err) {
  Out o;
  FILE* f = popen((std::string(VEKCLI_PATH) + " " + args + err).c_str(), "r");
  if (!f) return o;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) o.text.append(buf, n);
  // pclose waits for the shell and returns its wait status.
  const int st = pclose(f);
  o.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}
// stdout and stderr together.
Out Vekcli(const std::string& args) {
  return Run(args, " 2>&1");
}

TEST(CliCalib, ReadWriteBurnAndReadAgain) {
  vektest::TempHome home;
  const std::string state = home.Path("unit.ini");
  emutest::EmuProcess emu({"--model", "384", "--tcp", "127.0.0.1:0", "--serial", "77",
                           "--restart-ms", "200", "--state", state});
  ASSERT_NE(emu.Ready(), "");
  // For TCP, Ready() gives the host:port that vekcli's --tcp takes.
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
  // In the saved file, LabeledEdit502 holds the 24v set voltage and LabeledEdit511 the reference
  // current, matching the 17 and 347 printed.
  EXPECT_EQ(ini.ReadString("Vek384cfg1", "LabeledEdit502", ""), "17");
  EXPECT_EQ(ini.ReadString("Vek384cfg1", "LabeledEdit511", ""), "347");
  EXPECT_EQ(ini.ReadString("Vek384cfg1", "TrmLow", ""), "100,100,100");
  ini.WriteString("Vek384cfg1", "LabeledEdit502", "15");  // set voltage of 24v
  ini.WriteString("Vek384cfg1", "LabeledEdit401", "80");  // blue
  // UpdateFile writes the edited values back to disk before vekcli reads the file.
  ini.UpdateFile();

  r = Vekcli(link + "calib write " + file);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "Write Calibration Complete\n");
  // After a write and before a burn, register 47 reads 4.
  r = Vekcli(link + "read 47 1");
  EXPECT_EQ(r.text, "4\n");
  r = Vekcli(link + "calib burn");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "Burn Calibration Complete.\n");
  r = Vekcli(link + "read 47 1");
  EXPECT_EQ(r.text, "1\n");
  // The emulator itself restarted: the burnt record comes from its state file.
  emu.Stop();
  // No --serial and no restart option this time: everything compared comes from the state file.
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
  // An erase is confirmed with --yes, as the other erases are; without it nothing is sent.
  Out r = Vekcli(link + "calib erase");
  // Status 2 marks a refused command line; register 47 still reads 1 afterwards, so nothing was
  // sent.
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.text.find("calib erase erases the unit's stored calibration: confirm with --yes"),
            std::string::npos)
      << r.text;
  EXPECT_EQ(Vekcli(link + "read 47 1").text, "1\n");
  r = Vekcli(link + "calib burn --yes");
  // A burn given --yes is refused with status 2 as well.
  EXPECT_EQ(r.code, 2);
  r = Vekcli(link + "calib erase --yes");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "Erase Calibration Complete\n");
  EXPECT_EQ(Vekcli(link + "read 47 1").text, "0\n");
  // A file without the section writes nothing.
  const std::string other = home.Path("other.eem");
  vek::TIniFile ini(other);
  ini.WriteString("Vek753cfg1", "LabeledEdit1", "1");
  ini.UpdateFile();
  r = Vekcli(link + "calib write " + other);
  // Status 1 marks a refusal at run time; the text names the file and the missing section.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.text, "Model file " + other +
                        " holds no section [Vek384cfg1]; nothing was written to the device.\n");
  r = Vekcli(link + "calib read");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.text.find("calib read needs --out FILE"), std::string::npos);
  // This emulator is not checked for readiness; only the wrong-model message is compared.
  emutest::EmuProcess p753({"--model", "753", "--tcp", "127.0.0.1:0"});
  r = Vekcli("--tcp " + p753.Ready() + " calib burn");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.text, "Attached device is a Vek753-MX, not a Vek384\n");
}

}  // namespace

namespace {

// stdout only, and the exit status.
Out VekcliOut(const std::string& args) {
  return Run(args, " 2>/dev/null");
}

TEST(CliCalibrate, FastCalibrationConvergesAndWritesTheRecord) {
  emutest::EmuProcess emu({"--model", "384", "--tcp", "127.0.0.1:0", "--serial", "9"});
  ASSERT_NE(emu.Ready(), "");
  const std::string link = "--tcp " + emu.Ready() + " ";
  // Only stdout is compared here, so progress on stderr does not affect the result.
  const Out r = VekcliOut(link + "calibrate --range 24 --fast");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "Calibration Complete.\nWrite Calibration Complete\n");
  // The unit's record now holds the captured thresholds (no longer the factory's 128) and
  // is edited, not yet burnt.
  const Out ths = Vekcli(link + "read 1828 1");
  // Register 1828 is the first threshold register, and its low byte is group A's first low-range
  // threshold. Before calibration it is the factory's 128.
  const int low = std::stoi(ths.text) & 0xFF;
  EXPECT_GT(low, 120);
  EXPECT_NE(low, 128);
  // The captured record is written but not burnt, so register 47 reads 4.
  EXPECT_EQ(Vekcli(link + "read 47 1").text, "4\n");
  // Burnt and read back: the range not calibrated keeps its thermistor references.
  ASSERT_EQ(Vekcli(link + "calib burn").code, 0);
  vektest::TempHome home;
  const Out rd = VekcliOut(link + "calib read --out " + home.Path("r.eem"));
  ASSERT_EQ(rd.code, 0) << rd.text;
  EXPECT_NE(rd.text.find("Thm.High A,B,C: 100, 100, 100\n"), std::string::npos) << rd.text;
  // Thm.Low changed from the factory 100s and is not 0, while Thm.High still reads 100, 100, 100.
  EXPECT_EQ(rd.text.find("Thm.Low A,B,C: 100, 100, 100\n"), std::string::npos) << rd.text;
  EXPECT_EQ(rd.text.find("Thm.Low A,B,C: 0,"), std::string::npos) << rd.text;
}

TEST(CliCalibrate, FailingBenchesExitWithTheirReason) {
  struct Case {
    std::vector<std::string> faults;
    std::string before;         // a vekcli command run first
    std::string error;          // the start of the last line
    // Group C starts at 1828 + 24 = 1852 (channels 25..36), which is why the dead=30 case checks
    // 1852.
    uint16_t untouched = 1828;  // a threshold register of a group that was not captured
  };
  const Case cases[] = {
      {{"--analogue", "novoltage"}, "", "Calibration Failed: Group A not captured: no input"},
      {{"--analogue", "dead=30"}, "", "Calibration Failed: Group C not captured: Chn-30=0", 1852},
      {{"--analogue", "jitter=2"},
       "",
       "Calibration did not finish within 4000 polls: the reference current did not settle"},
      {{}, "write 1542 10", "Calibration Failed: Group A: nothing captured at the 2V ADC range"},
      {{}, "", "The unit's feature word $0000 selects the 24v range; --range 110 does not fit"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--model", "384", "--tcp", "127.0.0.1:0"};
    args.insert(args.end(), c.faults.begin(), c.faults.end());
    emutest::EmuProcess emu(args);
    ASSERT_NE(emu.Ready(), "");
    const std::string link = "--tcp " + emu.Ready() + " ";
    if (!c.before.empty()) {
      ASSERT_EQ(Vekcli(link + c.before).code, 0);
    }
    // Only the case whose message names 110 asks for range 110; with feature word $0000 that range
    // does not fit.
    const std::string range = c.error.find("110") != std::string::npos ? "110" : "24";
    // Run adds " 2>&1" after "| tail -1", so vekcli's stdout is discarded, its stderr goes into
    // tail, and only the last error line is kept.
    const Out r = Vekcli(link + "calibrate --fast --range " + range + " 2>&1 >/dev/null | tail -1");
    EXPECT_EQ(r.text.substr(0, c.error.size()), c.error) << r.text;
    // A group that was not captured keeps the unit's thresholds (the factory's 128).
    const Out rec = Vekcli(link + "read " + std::to_string(c.untouched) + " 1");
    // 128 | 128 << 8 = 32896: both bytes of the untouched register keep the factory 128.
    EXPECT_EQ(rec.text, std::to_string(128 | 128 << 8) + "\n") << c.error;
  }
}

TEST(CliCalibrate, Usage) {
  // A missing --range, a range outside 24|48|110|220, and --fast without calibrate each end with
  // status 2.
  EXPECT_EQ(Vekcli("--tcp 127.0.0.1:1 calibrate").text,
            "vekcli: calibrate needs --range 24|48|110|220\n"
            "Try 'vekcli --help' for more information.\n");
  EXPECT_EQ(Vekcli("--tcp 127.0.0.1:1 calibrate --range 12").code, 2);
  EXPECT_EQ(Vekcli("--tcp 127.0.0.1:1 --fast detect").code, 2);
}

}  // namespace

namespace {

// "inspect" against the emulated 382: the test conditions written, then one poll printed.
TEST(CliInspect, WritesConditionsAndPrintsOnePoll) {
  emutest::EmuProcess emu({"--model", "382", "--tcp", "127.0.0.1:0"});
  ASSERT_NE(emu.Ready(), "");
  const std::string link = "--tcp " + emu.Ready() + " ";
  // volt, res and div are written into registers 1537..1539 and checked afterwards as 24, 47 and
  // 1000.
  Out r = Vekcli(link + "inspect volt=24 res=47 div=1000");
  ASSERT_EQ(r.code, 0) << r.text;
  for (const char* line :
       {"\n1.Opto: 512\n2.Down: 498\n3.Fix: 505\n4.Top: 520\nRefSet b: 256\nRefAdc b: 1000\n"
        "RefVal mV: 4.096\nLthAdc b: 128\nLthVal mV: 2.048\nCurSet uA: 495.7\n",
        "\nDvsCur uA: 24.0\nPwmVal %: 50.0\n", "\nCtrVal %: 60.00\n",
        "\nSupAdc b: 200\nSupVal mV: 5.000\nCopy Values: 2.048,60.00,"})
    EXPECT_NE(r.text.find(line), std::string::npos) << line << "\n---\n" << r.text;
  // The poll's output begins with "1: ", and a later "* Mean *" line is expected too.
  EXPECT_EQ(r.text.rfind("1: ", 0), 0u) << r.text;
  EXPECT_NE(r.text.find("\n* Mean *: "), std::string::npos);
  r = Vekcli(link + "read 1537 3");
  EXPECT_EQ(r.text, "24\n47\n1000\n");

  // Refused before anything is written; an unknown condition is a usage error.
  r = Vekcli(link + "inspect fvr=5000");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.text.find("Fvr Calibration (mV): Range Check, Valid Range:  [3900 ~ 4200]."),
            std::string::npos)
      << r.text;
  r = Vekcli(link + "read 1536 1");
  EXPECT_EQ(r.text, "4096\n");
  // An unknown key is refused with a non-zero status, and the message lists the keys inspect
  // accepts.
  r = Vekcli(link + "inspect amps=3");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.text.find("inspect: expected fvr=, volt=, res= or div=, not 'amps=3'"),
            std::string::npos)
      << r.text;
}

TEST(CliInspect, RefusesAnotherModel) {
  emutest::EmuProcess emu({"--model", "384", "--tcp", "127.0.0.1:0"});
  ASSERT_NE(emu.Ready(), "");
  // A 384 is refused; the message ends by naming the Vek382 that inspect needs.
  const Out r = Vekcli("--tcp " + emu.Ready() + " inspect volt=24");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.text.find(", not a Vek382"), std::string::npos) << r.text;
}

}  // namespace
