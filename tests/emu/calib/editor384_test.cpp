// The 384 configuration editor against the emulator served in-process: the round trip with the
// memory states and "FindAPP", the feature word, the model file with the calibration keys and
// the faults it must not repeat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/basics.h"
#include "common/report.h"
#include "editors/editortable.h"
#include "editors/vek384cfg.h"
#include "emuinproc.h"
#include "linkcontrols.h"
#include "tempdir.h"
#include "vekemu/device/device.h"

using namespace vek;
using vektest::EmuTransactor;

namespace {

vekemu::DeviceOptions Options() {
  vekemu::DeviceOptions o;
  o.Serial = 384;
  o.RestartMs = 300;
  return o;
}

struct Unit {
  Unit()
      : dev(*vekemu::FindModel("384"), Options()),
        tx(dev),
        clock(tx),
        ops(tx),
        det(ops, link, clock, report),
        host(ops, det, link, report),
        ed(host) {
    ed.ShowOrRaise();
  }
  vekemu::Device dev;
  EmuTransactor tx;
  vektest::CountingLinkControl link;
  vektest::EmuClock clock;
  CollectingReport report;
  TModOps ops;
  TDetector det;
  TPlainEditorHost host;
  TVek384Cfg ed;
  int Reg(uint16_t r) { return ops.ModRead(r, false); }
};

TEST(Editor384, TheTableGivesThe384ItsEditor) {
  Unit u;
  auto ed = MakeEditorFor(87, 0x6557, u.host);
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(std::string(ed->EditorDesc().instance), "Vek384cfg1");
  EXPECT_EQ(ed->form.Caption(), "Vek384 - Configuration");
}

TEST(Editor384, ReadWriteStoreRestartRoundTrip) {
  vektest::TempHome home;
  Unit u;
  u.ed.Button1Click();
  EXPECT_EQ(u.host.status, "Read Config/Calib Complete");
  EXPECT_EQ(u.ed.UniqeId.Text(), "00384");
  EXPECT_EQ(u.ed.ModbusId.Text(), "1");
  EXPECT_EQ(u.ed.Detection.Text(), "5");
  EXPECT_EQ(u.ed.ModelFutures.Text(), "$0000, 24V");
  EXPECT_EQ(u.ed.EpromState.Text(), "$01, Good");
  EXPECT_EQ(u.ed.CalState.Text(), "$01, Good");
  EXPECT_EQ(u.ed.BuzzerPwm.Text(), "0, 0");
  // "Read Config" read the calibration too: the 24v group is selected and filled.
  EXPECT_EQ(u.ed.Calib().Selected(), 0);
  EXPECT_EQ(u.ed.Calib().Range[0].RefUa->Text(), "347");

  u.ed.Detection.SetText("30");
  u.ed.ModbusId.SetText("31");  // the top of the range checked (the caption says 1-255)
  u.ed.Button2Click();
  EXPECT_EQ(u.host.status, "Write Config Complete");
  EXPECT_EQ(u.ed.EpromState.Text(), "$04, Edited");
  u.ed.Button3Click();
  EXPECT_EQ(u.host.status, "Write Eeprom Complete");
  EXPECT_EQ(u.ed.EpromState.Text(), "$02, Saved");
  u.ed.Button4Click();  // the unit restarts on address 31; "FindAPP" waits for it
  EXPECT_EQ(u.host.status, "Restart Complete");
  EXPECT_EQ(u.ed.EpromState.Text(), "$01, Good");
  EXPECT_EQ(u.dev.Node(), 31);
  u.ed.Button1Click();
  EXPECT_EQ(u.ed.Detection.Text(), "30");
  EXPECT_EQ(u.ed.ModbusId.Text(), "31");
}

TEST(Editor384, SetEepromRestoresTheMonitorScanOnEveryWayOut) {
  struct Case {
    bool scanning, dead;
    std::vector<std::string> calls;
    std::string status;
  };
  for (const Case& c : {Case{true, false, {"stop", "start"}, "Write Eeprom Complete"},
                        Case{false, false, {"stop"}, "Write Eeprom Complete"},
                        Case{true, true, {"stop", "start"}, "Write Eeprom Pending..."},
                        Case{false, true, {"stop"}, "Write Eeprom Pending..."}}) {
    Unit u;
    u.ed.Button1Click();
    std::vector<std::string> calls;
    u.ed.StopMonitor = [&] {
      calls.push_back("stop");
      u.tx.dead = c.dead;
      return c.scanning;
    };
    u.ed.StartMonitor = [&] { calls.push_back("start"); };
    if (c.dead)
      EXPECT_THROW(u.ed.Button3Click(), EVekError);
    else
      u.ed.Button3Click();
    EXPECT_EQ(calls, c.calls) << c.scanning << c.dead;
    EXPECT_EQ(u.host.status, c.status) << c.scanning << c.dead;
  }
}

TEST(Editor384, CalibrationCommandsRestoreTheMonitorScanThroughTheEditor) {
  Unit u;
  u.ed.Button1Click();
  int stops = 0, starts = 0;
  u.ed.StopMonitor = [&] {
    ++stops;
    return true;
  };
  u.ed.StartMonitor = [&] { ++starts; };
  u.ed.Calib().BurnCalib();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(starts, 1);
  u.tx.dead = true;
  EXPECT_THROW(u.ed.Calib().EraseCal(), EVekError);
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(starts, 2);
}

TEST(Editor384, ModbusIdEdgesAndTimesBeforeAnyWrite) {
  struct Case {
    const char* id;
    const char* det;
    bool ok;
  };
  for (const Case c : {Case{"1", "3", true}, Case{"31", "250", true}, Case{"0", "5", false},
                       Case{"32", "5", false}, Case{"40", "5", false}, Case{"255", "5", false},
                       Case{"1", "2", false}, Case{"1", "251", false}}) {
    Unit u;
    u.ed.Button1Click();
    u.ed.ModbusId.SetText(c.id);
    u.ed.Detection.SetText(c.det);
    u.tx.requests.clear();
    if (c.ok) {
      u.ed.Button2Click();
      EXPECT_EQ(u.Reg(14), std::stoi(c.id));
    } else {
      EXPECT_THROW(u.ed.Button2Click(), EVekError) << c.id << " " << c.det;
      EXPECT_EQ(u.tx.Writes(), 0u) << c.id << " " << c.det;
    }
  }
}

TEST(Editor384, FeatureWordDisplayAndBoxes) {
  struct Case {
    const char* text;
    const char* shown;
    int range;  // the calibration range selected
  };
  for (const Case c : {Case{"$4000", "$4000, 110V", 2}, Case{"$C000", "$C000, 220V", 3},
                       Case{"$8000", "$8000, 48V", 1}, Case{"$0201", "$0201, 24V", 0}}) {
    Unit u;
    u.ed.ModelFutures.SetText(c.text);
    EXPECT_EQ(u.ed.ModelFutures.Text(), c.shown);
    EXPECT_EQ(u.ed.Calib().Selected(), c.range) << c.text;
  }
  Unit u;
  u.ed.ModelFutures.SetText("$4000");
  for (int b = 0; b < 16; ++b) EXPECT_EQ(u.ed.Futures[size_t(b)]->Checked(), b == 14) << b;
  EXPECT_FALSE(u.ed.Calib().Range[0].Button->Enabled());
  EXPECT_TRUE(u.ed.Calib().Range[3].Button->Enabled());
  u.ed.Futures[9]->UserChecked(true);  // "Rtcc"
  EXPECT_EQ(u.ed.ModelFutures.Text(), "$4200, 110V");
}

// A model file does not re-declare the unit's input range: a file whose range differs is
// refused with both ranges named and nothing written; one of the same range is written as shown;
// a word the user typed or ticked is the user's declaration and is written as shown.
TEST(Editor384, AModelFileDoesNotRedeclareTheInputRange) {
  vektest::TempHome home;
  Unit u;
  u.ed.Button1Click();  // a 24 V unit
  const std::string other = home.Path("m220.eem"), same = home.Path("m24.eem");
  u.ed.ModelFutures.SetText("$C200");  // 220 V with the clock, as another unit had it
  u.ed.SaveModelTo(other);
  u.ed.ModelFutures.SetText("$0201");
  u.ed.SaveModelTo(same);

  u.ed.LoadModelFrom(other);
  u.tx.requests.clear();
  try {
    u.ed.Button2Click();
    ADD_FAILURE() << "written";
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(),
                 "Write Config refused: the unit's input range is 24V ($0000), the loaded "
                 "\"Model Futures:\" $C200 declares 220V. Tick \"High.Range\" / "
                 "\"High.Threshold\" to change the unit's range; nothing was written.");
  }
  EXPECT_EQ(u.tx.Writes(), 0u);
  EXPECT_NE(u.host.status, "Write Config Complete");
  EXPECT_EQ(u.Reg(8), 0x0000);

  u.ed.LoadModelFrom(same);
  u.ed.Button2Click();
  EXPECT_EQ(u.host.status, "Write Config Complete");
  EXPECT_EQ(u.Reg(8), 0x0201);
  EXPECT_EQ(u.ed.ModelFutures.Text(), "$0201, 24V");

  // A click on the range box is the user's choice.
  u.ed.LoadModelFrom(other);
  u.ed.Futures[14]->UserChecked(false);
  u.ed.Futures[14]->UserChecked(true);
  u.ed.Button2Click();
  EXPECT_EQ(u.Reg(8), 0xC200);
  EXPECT_EQ(u.ed.ModelFutures.Text(), "$C200, 220V");

  // So is a typed word: what the field shows is what the unit gets.
  Unit t;
  t.ed.Button1Click();
  t.ed.ModelFutures.SetText("$4001");
  t.ed.Button2Click();
  EXPECT_EQ(t.host.status, "Write Config Complete");
  EXPECT_EQ(t.Reg(8), 0x4001);
  EXPECT_EQ(t.ed.ModelFutures.Text(), "$4001, 110V");
}

// A model file saved while production runs: the current section first, then the history copy
// stamped with the unit's manufacturing date-time, none when the unit has no date; outside
// production the history copy carries the time of saving.
TEST(Editor384, SavedSectionsAndTheirStamps) {
  struct Case {
    bool producing;
    int64_t mfg;  // the unit's date, seconds since 2000-01-01
    std::vector<std::string> sections;
  };
  const int64_t date = 851000000;  // 2026-12-19 12:53:20
  for (const Case& c :
       {Case{true, date, {"Vek384cfg1", "Vek384cfg1.20261219125320"}},
        Case{true, 0, {"Vek384cfg1"}},
        Case{false, 0, {"Vek384cfg1", "Vek384cfg1.20261213102030"}}}) {
    SCOPED_TRACE(std::to_string(c.producing) + " " + std::to_string(c.mfg));
    vektest::TempHome home;
    vekemu::DeviceOptions o = Options();
    o.MfgDate = c.mfg;
    vekemu::Device dev(*vekemu::FindModel("384"), o);
    EmuTransactor tx(dev);
    vektest::CountingLinkControl link;
    vektest::EmuClock clock(tx);
    CollectingReport report;
    TModOps ops(tx);
    TDetector det(ops, link, clock, report);
    TPlainEditorHost host(ops, det, link, report);
    host.clock = [] { return EncodeDateTime(2026, 12, 13, 10, 20, 30); };
    TVek384Cfg ed(host);
    ed.ShowOrRaise();
    ed.Button1Click();
    ed.Producting = [&c] { return c.producing; };
    const std::string file = home.Path("SN00384.eep");
    ed.SaveModelTo(file);
    EXPECT_EQ(TIniFile(file).Sections(), c.sections);
  }
}

TEST(Editor384, ModelFileCarriesTheCalibrationKeysWithoutDividingByZero) {
  vektest::TempHome home;
  Unit u;
  u.ed.Button1Click();
  const std::string file = home.Path("m.eem");
  u.ed.SaveModelTo(file);  // the AC pair has no "Input K:": its "Ref uA:" stays empty
  const TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Vek384cfg1", "LabeledEdit41", ""), "$0000, 24V");
  EXPECT_EQ(ini.ReadString("Vek384cfg1", "LabeledEdit511", ""), "347");
  EXPECT_EQ(ini.ReadString("Vek384cfg1", "LabeledEdit711", "x"), "");
  EXPECT_EQ(ini.ReadString("Vek384cfg1", "ThsLow", "").substr(0, 8), "128,128,");
  EXPECT_EQ(ini.ReadString("Vek384cfg1", "LabeledEdit40", ""), "0, 0");
  Unit other;
  other.ed.LoadModelFrom(file);
  EXPECT_EQ(other.ed.Calib().Range[0].SetV->Text(), "17");
  EXPECT_EQ(other.ed.Calib().Range[0].RefUa->Text(), "347");
  EXPECT_EQ(other.ed.Calib().ThsLow[0], 0);  // thresholds come only from a unit
}

// "Save Model" leaves "Uniqe ID:" as it is; "Load Stored" loads a chosen file.
TEST(Editor384, SaveModelKeepsTheUniqeIdAndLoadStoredLoads) {
  vektest::TempHome home;
  Unit u;
  u.ed.Button1Click();
  u.ed.UniqeId.SetText("384");
  const std::string file = home.Path("m.eem");
  u.host.chooser = [&](const std::string&, const std::string&) { return file; };
  u.ed.Button9Click();
  EXPECT_EQ(u.ed.UniqeId.Text(), "384");
  EXPECT_EQ(TIniFile(file).ReadString("Vek384cfg1", "LabeledEdit1", ""), "384");
  EXPECT_EQ(u.ed.Get("Button5").Caption(), "Load Stored");
  u.ed.Detection.SetText("77");
  u.ed.Get("Button5").Click();
  EXPECT_EQ(u.ed.Detection.Text(), "5");
  EXPECT_EQ(u.host.status, "Loaded " + file);
}

TEST(Editor384, EraseEepRestartsWithTheFactoryConfiguration) {
  Unit u;
  u.ed.Button1Click();
  u.ed.Detection.SetText("44");
  u.ed.Button2Click();
  u.ed.Button3Click();
  u.ed.Button11Click();
  EXPECT_EQ(u.host.status, "Erase Eeprom Complete");
  u.ed.Button1Click();
  EXPECT_EQ(u.ed.Detection.Text(), "5");
}

}  // namespace

namespace {

// "Horn/Bell  Selection" of the 384: 36 inputs in three groups, drawn from the configurator's
// record after "Read Config", and clicks that change only the clicked input.
TEST(Editor384, HornBellIndicators) {
  Unit u;
  ASSERT_EQ(u.ed.Inputs.size(), 36u);
  EXPECT_EQ(u.ed.Get("GroupBox4").Caption(), "Horn/Bell  Selection");
  EXPECT_EQ(u.ed.Get("GroupLabel1").Caption(), "Group A");
  EXPECT_EQ(u.ed.Get("GroupLabel3").Caption(), "Group C");
  EXPECT_EQ(u.ed.Find("GroupLabel4"), nullptr);
  EXPECT_EQ(u.ed.Inputs[0].number.Caption(), "01");
  EXPECT_EQ(u.ed.Inputs[35].number.Caption(), "36");
  u.ed.Button1Click();
  u.ed.DoIdle();  // the configurator's record changed: the indicators follow it
  TIsaMaps& m = u.host.maps;
  for (int n = 1; n <= 36; ++n) {
    const tCfgInput& in = u.ed.Inputs[size_t(n - 1)];
    const int c = GetColor(m.Isa, isAlm, n);
    EXPECT_EQ(in.swatch.Color(), cRenk[size_t(c)]) << n;
    EXPECT_EQ(in.horn.Checked(), c == lcRed) << n;
    EXPECT_EQ(in.bell.Checked(), c == lcGreen) << n;
  }
  // "B" then "H" on input 36: green, then red with "B" unticked, in all four states.
  const tIsa18 before = m.Isa;
  u.ed.BellClick(36, true);
  EXPECT_TRUE(u.ed.Inputs[35].bell.Checked());
  EXPECT_EQ(u.ed.Inputs[35].swatch.Color(), cRenk[lcGreen]);
  u.ed.HornClick(36, true);
  EXPECT_TRUE(u.ed.Inputs[35].horn.Checked());
  EXPECT_FALSE(u.ed.Inputs[35].bell.Checked());
  EXPECT_EQ(u.ed.Inputs[35].swatch.Color(), cRenk[lcRed]);
  for (eIsaState st : {isAlm, isMom, isAck, isRng}) EXPECT_EQ(GetColor(m.Isa, st, 36), lcRed);
  for (int n = 1; n <= 35; ++n)
    for (eIsaState st : {isAlm, isMom, isAck, isRng})
      EXPECT_EQ(GetColor(m.Isa, st, n), GetColor(before, st, n)) << n;
  // While refreshing, a box takes its state and writes nothing.
  const tIsa18 now = m.Isa;
  Skip = true;
  u.ed.BellClick(10, true);
  Skip = false;
  EXPECT_EQ(m.Isa, now);
  // The number selects the input in the configurator.
  u.ed.NumberClick(12);
  EXPECT_EQ(u.host.channels, std::vector<int>{12});
  // Revision 2 inverts inputs: the label toggles "no" / "NC".
  EXPECT_TRUE(u.ed.Inputs[4].inverse.Enabled());
  EXPECT_EQ(u.ed.Inputs[4].inverse.Text(), "no");
  u.ed.InverseClick(5);
  EXPECT_EQ(u.ed.Inputs[4].inverse.Text(), "NC");
  EXPECT_TRUE(u.ed.Inputs[4].inverseBold);
  EXPECT_EQ(m.Isa.InpInv & 0x10, 0x10u);
  // Remote-key inputs have no boxes.
  m.PresetRK({});
  u.ed.DoIdle();
  for (int n = 32; n <= 36; ++n) {
    EXPECT_FALSE(u.ed.Inputs[size_t(n - 1)].horn.Enabled()) << n;
    EXPECT_FALSE(u.ed.Inputs[size_t(n - 1)].horn.Checked()) << n;
  }
  EXPECT_TRUE(u.ed.Inputs[30].horn.Enabled());
}

}  // namespace
