// The calibration workshop's automatic calibration against the emulated 384 in-process: the
// console is pressed by the test's host, the launcher's tick moves once per four polls.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "calib/vek384desk.h"
#include "common/report.h"
#include "device/detect.h"
#include "forms/globals.h"
#include "emuinproc.h"
#include "linkcontrols.h"
#include "tempdir.h"
#include "vekemu/device/device.h"

using namespace vek;
using vektest::EmuTransactor;

namespace {

struct Bench : IDeskHost {
  explicit Bench(const std::string& faults)
      : dev(*vekemu::FindModel("384"), Options(faults)),
        tx(dev),
        clock(tx),
        ops(tx),
        det(ops, link, clock, report),
        desk(*this) {
    det.Discovery();
  }
  static vekemu::DeviceOptions Options(const std::string& faults) {
    vekemu::DeviceOptions o;
    o.Serial = 500;
    o.RestartMs = 300;
    o.Analogue = faults;
    return o;
  }
  vekemu::Device dev;
  EmuTransactor tx;
  vektest::CountingLinkControl link;
  vektest::EmuClock clock;
  CollectingReport report;
  TModOps ops;
  TDetector det;
  TVek384Desk desk;

  int polls = 0, maxPolls = 2000, cancelAt = -1, startAt = 3;
  std::vector<std::string> messages, traces, statuses;

  bool IsBusy(TField*) override { return false; }
  TModOps& Ops() override { return ops; }
  void Mesaj(const std::string& t) override { messages.push_back(t); }
  void FindAPP() override { det.FindAPP(); }
  std::string UnitId() override { return det.UniqeIdTxt; }
  uint16_t Tick() override { return uint16_t(polls / 4); }
  void Discovery() override { det.Discovery(); }
  void Trace(const std::string& t) override { traces.push_back(t); }
  uint8_t model = 87;
  bool connected = true;
  uint8_t Model() override { return model; }
  bool Connected() override { return connected; }
  bool producing = false;
  bool Producing() override { return producing; }
  int fronts = 0;
  void WorkshopDesk() override { ++fronts; }
  void RunConsole(TVek384Console& c) override {
    for (int i = 0; c.Visible(); ++i) {
      if (i == startAt) c.StartBtn.Click();
      if (i == cancelAt || i == maxPolls) c.CancelBtn.Click();
      if (!c.Visible()) break;
      ++polls;
      desk.DoSimul();
      if (statuses.empty() || statuses.back() != c.Status.Caption())
        statuses.push_back(c.Status.Caption());
      if (c.OkBtn.Enabled()) c.OkBtn.Click();
    }
  }

  // Writes of the capture: thermistor references and thresholds.
  std::vector<uint16_t> CaptureWrites() const {
    std::vector<uint16_t> regs;
    for (const auto& q : tx.requests) {
      const uint16_t a = uint16_t(q.at(2) << 8 | q.at(3));
      if (q.at(1) == 0x10 && ((a >= 1543 && a <= 1548) || (a >= 1828 && a <= 1863)))
        regs.push_back(a);
    }
    return regs;
  }
  int Reg(uint16_t r) { return ops.ModRead(r, false); }

  // "Read Calib", the unit's range, fast mode: ready to calibrate.
  void Prepare() {
    desk.Calib.ReadCalib();
    desk.Calib.AppSetup(uint16_t(Reg(8)));
    desk.Console.FastMode.SetChecked(true);
  }
  std::string Run() {
    try {
      desk.Calibrate();
    } catch (const EVekError& e) {
      return e.what();
    }
    return messages.back();
  }
};

TEST(Desk384, AFastCalibrationConvergesAndCapturesEveryGroup) {
  Bench b("");
  b.Prepare();
  EXPECT_EQ(b.Run(), "Calibration Complete.");
  EXPECT_EQ(b.messages.at(1), "Auto Calibration Started.");
  EXPECT_EQ(b.Reg(1549), 348);  // (17 - 0.70) / 47 kOhm = 346.8 uA, to a multiple of 4
  EXPECT_EQ(b.statuses.front(), "Ready, Press Start.");
  EXPECT_EQ(b.statuses.back(), "Complete.");
  EXPECT_FALSE(b.desk.Console.StartBtn.Enabled());  // START stays off once done
  EXPECT_EQ(b.desk.Captured, (std::array<bool, 3>{true, true, true}));
  // Fast mode: group C needs more than 50 + 10 cycles.
  EXPECT_GT(b.desk.MeaCnt[2], 60);
  // The unit holds what was captured: thresholds are the inputs' means at the 1 V range.
  for (int n = 0; n < 36; ++n) {
    const int ths = b.Reg(uint16_t(1828 + n)) & 0xFF;
    EXPECT_EQ(ths, b.desk.Calib.ThsLow[size_t(n)]) << n + 1;
    EXPECT_GT(ths, 120) << n + 1;
    EXPECT_LT(ths, 230) << n + 1;
  }
  EXPECT_EQ(b.Reg(1543), b.desk.Calib.ThmMeL[0]);
  EXPECT_GT(b.desk.Calib.ThmMeL[0], 0);
  // The trace of the set point write.
  EXPECT_EQ(b.traces.front(), "384.Desk.Write.RefSet $060D,015C");
  // The table is this unit's: "Write Calib" and "Burn Calib" keep it over a restart.
  b.desk.Calib.WriteCalib();
  b.desk.Calib.BurnCalib();
  TVek384Calib again(b);
  again.ReadCalib();
  EXPECT_EQ(again.ThsLow, b.desk.Calib.ThsLow);
  EXPECT_EQ(again.ThmMeL, b.desk.Calib.ThmMeL);
}

TEST(Desk384, IdleWaitsForDetectionClosesOnAnotherModelAndStopsOnAClosedPort) {
  struct Case {
    uint8_t model;
    bool connected;
    bool visible, scanning;
    int polls;
  };
  for (const Case c :
       {Case{0, true, true, true, 0}, Case{0, false, true, true, 0}, Case{87, true, true, true, 1},
        Case{87, false, true, false, 0}, Case{86, true, false, true, 0},
        Case{88, true, false, true, 0}, Case{131, false, false, true, 0}}) {
    Bench b("");
    b.desk.ShowOrRaise();
    b.desk.StartScan.SetChecked(true);
    b.model = c.model;
    b.connected = c.connected;
    b.desk.AppIdle();
    EXPECT_EQ(b.desk.Visible(), c.visible) << int(c.model) << " " << c.connected;
    EXPECT_EQ(b.desk.StartScan.Checked(), c.scanning) << int(c.model) << " " << c.connected;
    EXPECT_EQ(b.desk.Polls, c.polls) << int(c.model) << " " << c.connected;
  }
}

TEST(Desk384, LimitsComeFromTheSettingsFileAndGoBackWhenClosed) {
  vektest::TempHome home;
  {
    Bench b("");
    b.desk.LoadLimits();  // no settings file yet: the defaults
    EXPECT_EQ(b.desk.Find("LabeledEdit901")->Text(), "4.0");
    EXPECT_EQ(b.desk.Find("LabeledEdit931")->Text(), "100");
    EXPECT_EQ(b.desk.Find("LabeledEdit966")->Text(), "1.3");
    EXPECT_EQ(b.desk.Find("LabeledEdit975")->Text(), "20");
    EXPECT_EQ(b.desk.Lim.refH, 1000);
    EXPECT_EQ(b.desk.Lim.calEndH, 100);
    b.desk.Find("LabeledEdit931")->SetText("0");  // both edges of 0..1300
    b.desk.Find("LabeledEdit932")->SetText("1300");
    b.desk.Find("LabeledEdit911")->SetText("1.0");  // both edges of 1.0..6.0
    b.desk.Find("LabeledEdit912")->SetText("6.0");
    b.desk.Find("LabeledEdit972")->SetText("500");
    b.desk.FormClose();
  }
  std::ifstream in(home.Path("veksim.ini"));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[Limits]"), std::string::npos) << text;
  EXPECT_NE(text.find("LabeledEdit932=1300"), std::string::npos) << text;
  EXPECT_NE(text.find("LabeledEdit975=20"), std::string::npos) << text;
  Bench b("");
  EXPECT_EQ(b.desk.Find("LabeledEdit932")->Text(), "1000");  // nothing read before LoadLimits
  b.desk.LoadLimits();
  EXPECT_EQ(b.desk.Find("LabeledEdit931")->Text(), "0");
  EXPECT_EQ(b.desk.Find("LabeledEdit932")->Text(), "1300");
  EXPECT_EQ(b.desk.Find("LabeledEdit911")->Text(), "1.0");
  EXPECT_EQ(b.desk.Find("LabeledEdit912")->Text(), "6.0");
  EXPECT_EQ(b.desk.Find("LabeledEdit901")->Text(), "4.0");
  EXPECT_EQ(b.desk.Lim.refL, 0);
  EXPECT_EQ(b.desk.Lim.refH, 1300);
  EXPECT_DOUBLE_EQ(b.desk.Lim.pv1L, 1.0);
  EXPECT_DOUBLE_EQ(b.desk.Lim.pv1H, 6.0);
  EXPECT_EQ(b.desk.Lim.calEndH, 500);
}

TEST(Desk384, QuickButtonsSetVoltageAndImpedanceAndWriteTheSetPoint) {
  Bench b("");
  std::vector<std::string> captions;
  for (TField* q : b.desk.QuickVolt) captions.push_back(q->Caption());
  EXPECT_EQ(captions,
            (std::vector<std::string>{"10", "12", "15", "17", "20", "24", "30", "34", "50", "55",
                                      "65", "70", "100", "110", "130", "140"}));
  EXPECT_EQ(b.desk.Quick47K.Caption(), "47K");
  EXPECT_EQ(b.desk.Quick225K.Caption(), "225K");
  b.desk.InLoss.SetText("0");
  b.desk.Quick225K.Click();
  EXPECT_EQ(b.desk.InImpedance.Text(), "225");
  b.desk.QuickVolt[15]->Click();  // 140 V over 225 K: 622 uA, written as 624
  EXPECT_EQ(b.desk.InVoltage.Text(), "140");
  EXPECT_EQ(b.traces.back(), "384.Desk.Write.RefSet $060D,0270");
  b.desk.QuickVolt[0]->Click();  // 10 V: 44 uA
  EXPECT_EQ(b.desk.InVoltage.Text(), "10");
  EXPECT_EQ(b.traces.back(), "384.Desk.Write.RefSet $060D,002C");
  b.desk.Quick47K.Click();  // 10 V over 47 K: 213 uA, written as 212
  EXPECT_EQ(b.desk.InImpedance.Text(), "47");
  EXPECT_EQ(b.traces.back(), "384.Desk.Write.RefSet $060D,00D4");
  EXPECT_EQ(b.ops.ModRead(1549, false), 212);
}

TEST(Desk384, StepsKeepToTheFieldsRangeAndWriteAtOnce) {
  Bench b("");
  struct Row {
    TField& f;
    std::string start;
    int dir;
    std::string result;
  };
  const Row rows[] = {{b.desk.BuzFreq, "1000", -1, "1000"}, {b.desk.BuzFreq, "1000", 1, "1010"},
                      {b.desk.BuzFreq, "9995", 1, "10000"}, {b.desk.BuzFreq, "10000", 1, "10000"},
                      {b.desk.DimLevel, "30", 1, "30"},     {b.desk.DimLevel, "29", 1, "30"},
                      {b.desk.DimLevel, "0", -1, "0"},      {b.desk.DimLevel, "1", -1, "0"},
                      {b.desk.InVoltage, "x", 1, "1"},      {b.desk.PwmRed, "99", 1, "99"},
                      {b.desk.Ccp1, "998", 1, "999"},       {b.desk.InLoss, "0.70", 1, "0.71"},
                      {b.desk.InLoss, "2.55", 1, "2.55"},   {b.desk.InLoss, "0.01", -1, "0.00"},
                      {b.desk.InImpedance, "255", 1, "255"}};
  for (const Row& r : rows) {
    try {
      r.f.SetText(r.start);
    } catch (const ERefused&) {
      // "x" in a reference field is refused as typed; the step then starts from the low end.
    }
    b.traces.clear();
    b.desk.Step(r.f, r.dir);
    EXPECT_EQ(r.f.Text(), r.result) << r.f.Caption() << " " << r.start << " " << r.dir;
  }
  b.desk.BuzFreq.SetText("2000");
  b.traces.clear();
  b.desk.Step(b.desk.BuzFreq, 1);
  EXPECT_EQ(b.traces, (std::vector<std::string>{"384.Desk.Write.Buz.Freq $060E,07DA"}));
  EXPECT_EQ(b.ops.ModRead(1550, false), 2010);
}

TEST(Desk384, FailingBenchesFailWithTheirReasonAndCaptureNothingWrong) {
  struct Case {
    const char* name;
    const char* faults;
    int cancelAt;       // the operator cancels at this poll (-1: never)
    bool range2V;       // the ADC range is set to 2 V by hand
    const char* error;  // the start of the error
    std::vector<bool> captured;
  };
  const Case cases[] = {
      {"no test voltage",
       "novoltage",
       -1,
       false,
       "Calibration Failed: Group A not captured: no input of the group reads above 5, "
       "Chn-1=0  Ctr.Limits=[20..300]",
       {false, false, false}},
      {"dead input",
       "dead=5",
       -1,
       false,
       "Calibration Failed: Group A not captured: Chn-5=0  Ctr.Limits=[20..300].",
       {false, true, true}},
      {"weak input",
       "weak=20",
       -1,
       false,
       "Calibration Failed: Group B not captured: Chn-20=",
       {true, false, true}},
      {"jitter",
       "jitter=2",
       1200,
       false,
       "Auto Calibration Cancelled By User.",
       {false, false, false}},
      {"2 V range",
       "",
       -1,
       true,
       "Calibration Failed: Group A: nothing captured at the 2V ADC range (thresholds are "
       "captured at 1V and 4V only).",
       {false, false, false}},
      {"cancel", "", 40, false, "Auto Calibration Cancelled By User.", {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b(c.faults);
    b.Prepare();
    b.cancelAt = c.cancelAt;
    if (c.range2V) {
      b.ops.ModWrite(1542, 10, false);  // manual, 2 V
    }
    const size_t before = b.tx.requests.size();
    const std::string e = b.Run();
    EXPECT_EQ(e.substr(0, std::string(c.error).size()), c.error) << e;
    // The text ends saying which groups stay written in the unit, and the window shows it.
    std::string groups;
    int n = 0;
    for (int g = 0; g < 3; ++g)
      if (c.captured[size_t(g)]) groups += std::string(n++ ? ", " : "") + "ABC"[g];
    const std::string tail =
        n ? (n == 1 ? "Group " : "Groups ") + groups + (n == 1 ? " was" : " were") +
                " written to the unit and stay there."
        : e.rfind("Calibration Failed: ", 0) == 0 ? "No group was written to the unit."
                                                  : "Auto Calibration Cancelled By User.";
    EXPECT_EQ(e.substr(e.size() - std::min(e.size(), tail.size())), tail) << e;
    EXPECT_EQ(b.desk.StatusBar.Text(), e);
    for (int g = 0; g < 3; ++g) EXPECT_EQ(b.desk.Captured[size_t(g)], c.captured[size_t(g)]) << g;
    // Only the groups captured were written: 1 reference and 1 threshold block each.
    size_t want = 0;
    for (bool x : c.captured) want += x ? 2 : 0;
    EXPECT_EQ(b.CaptureWrites().size(), want);
    EXPECT_GT(b.tx.requests.size(), before);
  }
}

// A group box unticked by hand says what it did: too early, nothing; later, the capture and
// what it wrote.
TEST(Desk384, AManualCaptureSaysWhatItDid) {
  Bench b("");
  b.Prepare();
  b.desk.InImpedance.SetText("47");
  b.desk.InLoss.SetText("0.70");
  b.desk.InVoltage.SetText("17");
  b.desk.StartScan.SetChecked(true);
  const auto poll = [&b] {
    ++b.polls;
    b.desk.DoSimul();
  };
  for (int i = 0; i < 400 && !b.desk.CurStable.Checked(); ++i) poll();
  ASSERT_TRUE(b.desk.CurStable.Checked());
  TField& a = *b.desk.Measure[0];
  a.UserChecked(true);
  while (b.desk.MeaCnt[0] < 3) poll();
  a.UserChecked(false);
  EXPECT_EQ(b.desk.StatusBar.Text(), "Group A: nothing captured after 3 cycles; more than 20 are needed.");
  EXPECT_FALSE(b.desk.Captured[0]);
  a.UserChecked(true);
  while (b.desk.MeaCnt[0] < 25) poll();
  a.UserChecked(false);
  EXPECT_EQ(b.desk.StatusBar.Text(),
            "Group A captured at the 1V ADC range: thresholds and thermistor reference written to "
            "the unit.");
  EXPECT_TRUE(b.desk.Captured[0]);
  EXPECT_EQ(b.Reg(1543), b.desk.Calib.ThmMeL[0]);
  // The other range keeps what the unit holds.
  EXPECT_EQ(b.Reg(1546), 100);
  EXPECT_EQ(b.desk.Calib.ThmMeH[0], 100);
}

// Each read of a tick is traced once by its name; the console's own poll ("Calib.Check") runs
// after the values only while a production calibrates.
TEST(Desk384, ReadsAreTracedOncePerTickAndTheConsoleCheckedInProduction) {
  for (bool producing : {false, true}) {
    SCOPED_TRACE(producing);
    Bench b("");
    b.producing = producing;
    b.Prepare();
    b.maxPolls = 12;  // three ticks, then Cancel
    b.startAt = 100;
    b.polls = 3;  // the polls of the run start a tick: four reads each
    b.traces.clear();
    b.Run();
    std::vector<std::string> reads;
    for (const std::string& t : b.traces)
      if (t.rfind("384.Desk.Write", 0) != 0) reads.push_back(t);
    std::vector<std::string> want;
    for (int tick = 0; tick < 3; ++tick) {
      want.insert(want.end(), {"Desk.Control", "Desk.Values"});
      if (producing) want.push_back("Calib.Check");
      want.insert(want.end(), {"Level.Values", "Threshold.Values"});
    }
    EXPECT_EQ(reads, want);
  }
}

// The value displays beside the checks: "Value Check", "PV1-Psu (V):" and the thermistors' lines.
TEST(Desk384, ValueDisplays) {
  Bench b("");
  b.Prepare();
  b.desk.InImpedance.SetText("47");
  b.desk.InLoss.SetText("0.70");
  b.desk.InVoltage.SetText("17");
  b.desk.StartScan.SetChecked(true);
  for (int i = 0; i < 80; ++i) {
    ++b.polls;
    b.desk.DoSimul();
  }
  EXPECT_EQ(b.desk.ValueCheck.Text(), "4.48v");  // 62 counts of 18 V over 249
  EXPECT_EQ(b.desk.Pv1Psu.Text(), "5.01");
  EXPECT_EQ(b.desk.Pv1Psu.Text(), b.desk.Pv1.Text());
  // 348 uA: the group A thermistor reads 208 counts at the 1.024 V range.
  EXPECT_EQ(b.desk.ThermVal[0]->Caption(), "Therm-A-[1..12]  (V):");
  EXPECT_EQ(b.desk.ThermVal[2]->Caption(), "Therm-C-[25..36]  (V):");
  EXPECT_EQ(b.desk.ThermVal[0]->Text().substr(0, 5), "208, ");
  EXPECT_NE(b.desk.ThermVal[0]->Text().find("u, "), std::string::npos);
  EXPECT_EQ(b.desk.ThermVal[0]->Text().back(), '%');
  // "AppClean" empties the entry fields and the grid and unticks the boxes.
  b.desk.AppClean();
  EXPECT_FALSE(b.desk.StartScan.Checked());
  EXPECT_EQ(b.desk.Bzv.Text(), "");
  EXPECT_EQ(b.desk.ThermVal[0]->Text(), "");
  EXPECT_EQ(b.desk.Grid[0].adc, "");
  EXPECT_EQ(b.desk.Limits[0]->Text(), "4.0");  // the limits stay
}

// The reference current fields are read within their ranges before anything is written.
TEST(Desk384, ReferenceFieldsAreRangeChecked) {
  struct Case {
    const char* v;
    const char* k;
    const char* loss;
    const char* error;
  };
  for (const Case c :
       {Case{"256", "47", "0", "Input Voltage (V): Range Check, Valid Range: [0 ~ 255]."},
        Case{"17", "300", "0", "Input Empedance (K): Range Check, Valid Range: [0 ~ 255]."},
        Case{"17", "47", "2.56",
             "Input Diode Loss (V): Range Check, Valid Range: [0.00 ~ 2.55]."},
        Case{"17", "4x", "0", "Input Empedance (K): Range Check, Valid Range: [0 ~ 255]."}}) {
    Bench b("");
    b.desk.InLoss.SetText("0");
    b.desk.InImpedance.SetText("47");
    b.tx.requests.clear();
    try {
      b.desk.InLoss.SetText(c.loss);
      b.desk.InImpedance.SetText(c.k);
      b.desk.InVoltage.SetText(c.v);
      ADD_FAILURE() << "taken: " << c.error;
    } catch (const ERefused& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_EQ(b.tx.Writes(), 0u) << c.error;
  }
}

// After a production's calibration the workshop closes, unless the administrator watches: then
// it comes to the front; outside production it stays as it was.
TEST(Desk384, AfterAProductionsCalibrationTheWorkshopClosesUnlessAdministrator) {
  struct Case {
    bool producing, adm, visible;
    int fronts;
  };
  for (const Case c : {Case{true, false, false, 0}, Case{true, true, true, 1},
                       Case{false, false, true, 0}, Case{false, true, true, 1}}) {
    SCOPED_TRACE(std::to_string(c.producing) + std::to_string(c.adm));
    AdmMod = c.adm;
    Bench b("");
    b.producing = c.producing;
    b.Prepare();
    b.desk.ShowOrRaise();
    EXPECT_EQ(b.Run(), "Calibration Complete.");
    EXPECT_EQ(b.desk.Visible(), c.visible);
    EXPECT_EQ(b.fronts, c.fronts);
  }
  AdmMod = false;
}

TEST(Desk384, EraseCalOnlyInAdministratorMode) {
  for (bool adm : {false, true}) {
    SCOPED_TRACE(adm);
    AdmMod = adm;
    Bench b("");
    b.desk.FormShow();
    EXPECT_EQ(b.desk.Calib.EraseBtn.Visible(), adm);
    if (adm) {
      b.desk.Calib.EraseBtn.Click();
      EXPECT_EQ(b.messages.back(), "Erase Calibration Complete");
      EXPECT_EQ(b.Reg(47), 0);
    } else {
      EXPECT_THROW(b.desk.Calib.EraseBtn.Click(), ERefused);
      EXPECT_EQ(b.tx.Writes(), 0u);
      EXPECT_EQ(b.Reg(47), 1);
    }
  }
  AdmMod = false;
}

TEST(Desk384, NoRangeOrNoImpedanceStopsBeforeAnyWrite) {
  Bench b("");
  EXPECT_EQ(b.Run(), "Calibration Voltage Range NOT selected.");
  b.desk.Calib.AppSetup(0x4000);  // 110v: nothing read for it
  b.tx.requests.clear();
  EXPECT_EQ(b.Run(),
            "Calibration: \"Input K:\" of the 110v range is empty; no reference current can be "
            "set.");
  EXPECT_EQ(b.tx.Writes(), 0u);
}

TEST(Desk384, SetPointRoundsToFour) {
  struct Case {
    const char* v;
    const char* k;
    const char* loss;
    int written;
  };
  // 1000 uA stays 1000, 1001 gives 1000, 1002 gives 1004; a negative one 0.
  for (const Case c : {Case{"47", "47", "0", 1000}, Case{"47", "46.953", "0", 1000},
                       Case{"100", "99.8", "0", 1004}, Case{"1", "47", "2", 0}}) {
    Bench b("");
    b.desk.InLoss.SetText(c.loss);
    b.desk.InImpedance.SetText(c.k);
    b.desk.InVoltage.SetText(c.v);
    EXPECT_EQ(b.Reg(1549), c.written) << c.v << "/" << c.k;
  }
}

}  // namespace

namespace {

TEST(Desk384, ControlFieldsAreWrittenWithTheirTrace) {
  struct Case {
    const char* field;
    const char* text;
    int reg;
    const char* trace;  // empty: refused, nothing written
  };
  const Case cases[] = {
      {"LabeledEdit1", "250", 1536, "384.Desk.Write.Ccp1Set $0600,00FA"},
      {"LabeledEdit1", "999", 1536, "384.Desk.Write.Ccp1Set $0600,03E7"},
      {"LabeledEdit1", "1000", 1536, ""},
      {"LabeledEdit2", "0", 1537, "384.Desk.Write.BuzSet $0601,0000"},
      {"LabeledEdit3", "99", 1538, "384.Desk.Write.Blue $0602,0063"},
      {"LabeledEdit4", "100", 1539, ""},
      {"LabeledEdit5", "7", 1540, "384.Desk.Write.Green $0604,0007"},
      {"LabeledEdit6", "30", 1541, "384.Desk.Write.Dimmer $0605,001E"},
      {"LabeledEdit6", "31", 1541, ""},
      {"LabeledEdit7", "1000", 1550, "384.Desk.Write.Buz.Freq $060E,03E8"},
      {"LabeledEdit7", "999", 1550, ""},
      {"LabeledEdit7", "10001", 1550, ""},
  };
  for (const Case& c : cases) {
    Bench b("");
    b.tx.requests.clear();
    const int before = b.Reg(uint16_t(c.reg));
    if (*c.trace) {
      b.desk.Get(c.field).SetText(c.text);
      EXPECT_EQ(b.traces.back(), c.trace);
      EXPECT_EQ(b.Reg(uint16_t(c.reg)), std::stoi(c.text));
    } else {
      EXPECT_THROW(b.desk.Get(c.field).SetText(c.text), EVekError) << c.field << c.text;
      EXPECT_TRUE(b.traces.empty());
      EXPECT_EQ(b.Reg(uint16_t(c.reg)), before);
    }
  }
  // A poll shows the control block without writing it back.
  Bench b("");
  b.desk.StartScan.SetChecked(true);
  b.tx.requests.clear();
  b.desk.DoSimul();
  EXPECT_EQ(b.desk.Ccp1.Text(), "0");
  EXPECT_EQ(b.tx.Writes(), 0u);
}

}  // namespace

namespace {

// A Ctrl+click on a range group loads its clear and set voltages into the quick buttons of its
// row and its impedance, loss and set voltage into the fields, writing the set point once.
TEST(Desk384, CtrlClickOnARangeGroupLoadsItsVoltages) {
  Bench b("");
  b.desk.Calib.ReadCalib();  // 24v: clear 12 V, set 17 V, 47 K, 0.70 V
  uint16_t keys = 0;
  SetKeyStateSource([&] { return keys; });
  b.traces.clear();
  b.desk.Calib.Range[0].Group->Click();  // no Ctrl: nothing
  EXPECT_EQ(b.desk.QuickVolt[1]->Caption(), "12");
  EXPECT_EQ(b.desk.QuickVolt[2]->Caption(), "15");
  EXPECT_TRUE(b.traces.empty());
  b.desk.Calib.Range[0].ClrV->SetText("11");
  keys = ssCtrl;
  b.desk.Calib.Range[0].Group->Click();
  SetKeyStateSource(nullptr);
  EXPECT_EQ(b.desk.QuickVolt[1]->Caption(), "11");
  EXPECT_EQ(b.desk.QuickVolt[2]->Caption(), "17");
  EXPECT_EQ(b.desk.QuickVolt[0]->Caption(), "10");  // the row's other buttons stay
  EXPECT_EQ(b.desk.QuickVolt[3]->Caption(), "17");
  EXPECT_EQ(b.desk.QuickVolt[5]->Caption(), "24");  // other rows stay
  EXPECT_EQ(b.desk.InImpedance.Text(), "47");
  EXPECT_EQ(b.desk.InLoss.Text(), "0.70");
  EXPECT_EQ(b.desk.InVoltage.Text(), "17");
  // (17 - 0.7) V / 47 K = 347 uA, written once as 348.
  EXPECT_EQ(b.traces, std::vector<std::string>{"384.Desk.Write.RefSet $060D,015C"});
  EXPECT_EQ(b.Reg(1549), 348);
  // The loaded quick button sets the voltage it shows.
  b.desk.QuickVolt[1]->Click();
  EXPECT_EQ(b.desk.InVoltage.Text(), "11");
}

// Shift+click on "Input Check" shows or hides both limit panels; a plain click does nothing.
TEST(Desk384, ShiftClickOnInputCheckTogglesTheLimitPanels) {
  Bench b("");
  uint16_t keys = 0;
  SetKeyStateSource([&] { return keys; });
  EXPECT_EQ(b.desk.ValueLimits.Caption(), "Value Limits");
  EXPECT_EQ(b.desk.ChannelLimits.Caption(), "Channel Limits");
  EXPECT_TRUE(b.desk.ValueLimits.Visible());
  b.desk.InputCheckBox.Click();
  EXPECT_TRUE(b.desk.ValueLimits.Visible());
  keys = ssShift;
  b.desk.InputCheckBox.Click();
  EXPECT_FALSE(b.desk.ValueLimits.Visible());
  EXPECT_FALSE(b.desk.ChannelLimits.Visible());
  b.desk.InputCheckBox.Click();
  EXPECT_TRUE(b.desk.ValueLimits.Visible());
  EXPECT_TRUE(b.desk.ChannelLimits.Visible());
  SetKeyStateSource(nullptr);
}

// The grid's columns and row names; "Pwm Duty by Dim" and "Fvr Adc" from the values read, and
// the window told after each read.
TEST(Desk384, GridNamesAndTheValuesLine) {
  std::vector<std::string> cols(TVek384Desk::cGridColumns.begin(),
                                TVek384Desk::cGridColumns.end());
  EXPECT_EQ(cols, (std::vector<std::string>{"Cn.Gr", "Ctr%", "uA", "Adc", "Lo.Lev", "Hi.Lev",
                                            "Lo.Ths", "Hi.Ths"}));
  const std::pair<int, const char*> rows[] = {{1, "01  1.A"},  {2, "02  2"},   {12, "12  12"},
                                              {13, "13  1.B"}, {24, "24  12"}, {25, "25  1.C"},
                                              {36, "36  12"}};
  for (const auto& [n, name] : rows) EXPECT_EQ(TVek384Desk::RowName(n), name) << n;

  Bench b("");
  int grids = 0;
  b.desk.OnGrid = [&] { ++grids; };
  b.desk.StartScan.SetChecked(true);
  for (int i = 0; i < 4; ++i) b.desk.DoSimul();  // one tick: control, values, levels, thresholds
  EXPECT_EQ(grids, 4);
  b.desk.DoSimul();  // the same tick: nothing read
  EXPECT_EQ(grids, 4);
  const tVek384val& v = b.desk.Val;
  EXPECT_EQ(b.desk.PwmDuty.Caption(), "Pwm Duty by Dim: <B,R,G>");
  EXPECT_EQ(b.desk.PwmDuty.Text(), std::to_string(v.PwmVal1) + ", " +
                                       std::to_string(v.PwmVal2) + ", " +
                                       std::to_string(v.PwmVal3));
  EXPECT_EQ(b.desk.FvrAdc.Caption(), "Fvr Adc (A/V):");
  EXPECT_EQ(b.desk.FvrAdc.Text(), std::to_string(b.Reg(1287)));
  EXPECT_FALSE(b.desk.Grid[0].adc.empty());
  EXPECT_FALSE(b.desk.Grid[35].hiThs.empty());
}

}  // namespace
