// The 272/381 monitor's own functions against the emulator: "Set Time" (a clock write every
// 9.9 s, the samples read back at most every 200 ms, the clock line and the key samples in the
// event viewer once each), "Virtual DX" by firmware, and the oscillator panel.
#include <gtest/gtest.h>

#include "models/vek272type.h"
#include "monitorrig.h"

namespace {

// The moments at which writes to (or reads of) register a reached the panel.
std::vector<int64_t> Moments(const Rig& r, uint8_t fc, uint16_t a) {
  std::vector<int64_t> at;
  for (const auto& [t, q] : r.tx.sent)
    if (q.at(1) == fc && (q.at(2) << 8 | q.at(3)) == a) at.push_back(t);
  return at;
}
std::vector<int64_t> Writes(const Rig& r, uint16_t a) {
  return Moments(r, 0x10, a);
}
std::vector<int64_t> Reads(const Rig& r, uint16_t a) {
  return Moments(r, 0x03, a);
}

// The box is enabled by the firmware found at "Start Scan": only EX firmware (20, 22) has the
// samples, the simulated inputs and the events; only 22 the oscillator panel.
TEST(Monitor272, ControlsByFirmware) {
  const struct {
    const char* model;
    const tMonitorDesc* desc;
    int app;
    bool ex, osc;
  } cases[] = {{"272", &cVek272Mon, 20, true, false},  {"272", &cVek272Mon, 22, true, true},
               {"381", &cVek381Mon, 22, true, true},   {"272", &cVek272Mon, 9, false, false},
               {"381", &cVek381Mon, 40, false, false}, {"381", &cVek381Mon, 21, false, false}};
  for (const auto& c : cases) {
    Rig r(c.model, *c.desc, "", 0, 0, c.app);
    r.host.eventsVisible = true;
    r.mon.SetTimeBox->SetChecked(true);
    r.mon.StartScan.SetChecked(false);
    r.mon.StartScan.SetChecked(true);
    const std::string what = std::string(c.model) + "/" + std::to_string(c.app);
    EXPECT_EQ(r.mon.SetTimeBox->Enabled(), c.ex) << what;
    EXPECT_EQ(r.mon.SetTimeBox->Checked(), c.ex) << what;  // a disabled box is unchecked
    EXPECT_EQ(r.mon.VirtualDx->Enabled(), c.ex) << what;
    EXPECT_EQ(r.mon.ShowEvents.Enabled(), c.ex) << what;
    EXPECT_EQ(r.host.eventsVisible, c.ex) << what;  // else the viewer is hidden
    EXPECT_EQ(r.mon.OscTuneBox->Enabled(), c.osc) << what;
    EXPECT_TRUE(r.mon.ClockLine.Visible());
    EXPECT_FALSE(r.mon.SyncTime.Visible());
  }
}

// "Set Time": the first poll writes the PC's milliseconds of the day modulo 16384 to 2304 and
// nothing else; then the samples are read at most every 200 ms and the status in between;
// the next write comes once 9.9 s have run out. Checking the box stops the simulation log.
TEST(Monitor272, SetTimeEvery9900AndSamplesEvery200) {
  Rig r("272", cVek272Mon, "", 0, 0, 22);
  EXPECT_TRUE(r.host.logFlow);
  EXPECT_FALSE(r.mon.ClockLine.Enabled());
  r.mon.SetTimeBox->SetChecked(true);
  EXPECT_FALSE(r.host.logFlow);
  EXPECT_TRUE(r.mon.ClockLine.Enabled());
  const size_t before = r.tx.sent.size();
  r.mon.DoSimul();
  ASSERT_EQ(r.tx.sent.size(), before + 1);  // the write alone
  ASSERT_EQ(Writes(r, 2304).size(), 1u);
  uint16_t dat = 0;
  uint32_t ms = 0;
  DateTimetoZone(r.mon.SetMoment(), dat, ms);
  EXPECT_EQ(r.mon.SetValue(), ms % 16384);
  EXPECT_EQ(r.dev.Reg(2304), r.mon.SetValue());
  const int64_t t0 = Writes(r, 2304)[0];
  r.PollFor(9800);
  EXPECT_EQ(Writes(r, 2304).size(), 1u);
  const std::vector<int64_t> reads = Reads(r, 2304);
  ASSERT_GE(reads.size(), 45u);
  ASSERT_LE(reads.size(), 50u);
  for (size_t i = 1; i < reads.size(); ++i) {
    EXPECT_GE(reads[i] - reads[i - 1], 200) << i;
    EXPECT_LE(reads[i] - reads[i - 1], 240) << i;
  }
  EXPECT_GT(Reads(r, 32).size(), 100u);  // the status read between
  r.PollFor(400);
  const std::vector<int64_t> w = Writes(r, 2304);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_GE(w[1] - t0, 9900);
  EXPECT_LE(w[1] - t0, 9950);
  // The device time is the write's moment plus what the counter has counted since: the
  // line shows it within a few milliseconds of the PC.
  r.PollFor(300);
  const std::string line = r.mon.ClockLine.Text();
  EXPECT_EQ(line.substr(0, 17), "Read=13/12/26 07:") << line;
  EXPECT_NE(line.find(" Difference=00:00:00.00"), std::string::npos) << line;
  EXPECT_EQ(r.mon.ClockLine.Color(), clLightGreen) << line;
  // Unchecking stops the writes and the reads.
  r.mon.SetTimeBox->SetChecked(false);
  EXPECT_FALSE(r.mon.ClockLine.Enabled());
  const size_t n = Reads(r, 2304).size();
  r.PollFor(11000);
  EXPECT_EQ(Writes(r, 2304).size(), 2u);
  EXPECT_EQ(Reads(r, 2304).size(), n);
}

// A time of day of 0 modulo 16384 is not written; the next poll tries again.
TEST(Monitor272, ZeroCounterValueIsNotWritten) {
  Rig r("272", cVek272Mon, "", 0, 0, 20);
  // 07:00:00.000 is 1408 modulo 16384; the poll reads the PC clock once, then waits for its
  // step (two more reads): the stamp is 14976 ms after 07:00.
  r.now = 16384 - 1408 - 3;
  r.mon.SetTimeBox->SetChecked(true);
  r.mon.DoSimul();
  EXPECT_TRUE(Writes(r, 2304).empty());
  r.mon.DoSimul();
  ASSERT_EQ(Writes(r, 2304).size(), 1u);
  EXPECT_NE(r.mon.SetValue(), 0);
  EXPECT_EQ(r.dev.Reg(2304), r.mon.SetValue());
}

// The key samples reach the viewer through the time-setting reads, each once over hundreds of
// reads, numbered by the monitor; none while the viewer is closed, and the ones taken then
// are not shown later.
TEST(Monitor272, KeySamplesOnceEachThroughThePoll) {
  Rig r("272", cVek272Mon, "1:on@500ms,3:on@500ms,1:off@3000ms,5:on@8000ms", 0, 0, 22);
  r.host.eventsVisible = true;
  r.mon.SetTimeBox->SetChecked(true);
  r.PollFor(6000);
  r.host.eventsVisible = false;
  r.PollFor(3000);
  r.host.eventsVisible = true;
  r.PollFor(3000);
  const auto& lines = r.host.Events().Lines();
  ASSERT_EQ(lines.size(), 3u) << r.host.Events().Text();
  const char* want[] = {" -  Seq=1 SET Channel=1", " -  Seq=2 SET Channel=3",
                        " -  Seq=3 CLEAR Channel=1"};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].substr(lines[i].find(" - ")), want[i]);
  // The moments reckoned back from the counters: the contact's change, less the link's time.
  const auto ms = [](const std::string& l) {
    return std::stoi(l.substr(15, 2)) * 1000 + std::stoi(l.substr(18, 3));
  };
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].substr(0, 15), "13/12/26 07:00:") << lines[i];
  EXPECT_NEAR(ms(lines[0]), 500, 20) << lines[0];
  EXPECT_EQ(lines[1].substr(0, 21), lines[0].substr(0, 21));
  EXPECT_NEAR(ms(lines[2]), 3000, 30) << lines[2];
}

// EX firmware with "Virtual DX": a number toggles what the monitor commanded and writes
// (word, word, 0, 0); an "A" writes (0, 15, bit, bit). Without the box: the input command.
TEST(Monitor272, VirtualDxOnExFirmware) {
  Rig r("272", cVek272Mon, "", 0, 0, 22);
  r.mon.NumberClick(2);
  EXPECT_EQ(r.tx.commands, (std::vector<uint16_t>{0, 2}));
  r.mon.NumberClick(2);  // back open
  r.mon.AlarmClick(3);   // nothing without the box
  EXPECT_TRUE(Writes(r, cRegDxs).empty());
  r.mon.VirtualDx->SetChecked(true);
  r.mon.NumberClick(2);
  r.mon.NumberClick(4);
  const auto block = [&r] {
    return std::vector<uint16_t>{r.dev.Reg(3328), r.dev.Reg(3329), r.dev.Reg(3330),
                                 r.dev.Reg(3331)};
  };
  EXPECT_EQ(block(), (std::vector<uint16_t>{0x000A, 0x000A, 0, 0}));
  r.PollFor(100);
  EXPECT_TRUE(r.mon.Input(2).input);
  EXPECT_TRUE(r.mon.Input(4).input);
  EXPECT_EQ(r.mon.LampDx.Color(), Rgb(255, 128, 128));
  r.mon.NumberClick(2);
  EXPECT_EQ(block(), (std::vector<uint16_t>{0x0008, 0x0008, 0, 0}));
  r.PollFor(100);
  EXPECT_FALSE(r.mon.Input(2).input);
  r.mon.AlarmClick(3);
  EXPECT_EQ(block(), (std::vector<uint16_t>{0, 15, 0x0004, 0x0004}));
  r.PollFor(100);
  EXPECT_TRUE(r.mon.Input(3).input);  // the activation request closes it for a while
  EXPECT_TRUE(r.mon.Input(4).input);  // what was commanded stays
  EXPECT_EQ(Writes(r, cRegDxs).size(), 4u);
}

// DX firmware uses the coils whatever the box, toggling what was commanded: an input whose
// word shows it on (closed by the script) is still commanded on by the first click.
TEST(Monitor272, DxFirmwareUsesTheCoils) {
  Rig r("381", cVek381Mon, "2:on", 0, 0, 40);
  r.PollFor(100);
  ASSERT_TRUE(r.mon.Input(2).input);
  r.mon.NumberClick(2);
  EXPECT_TRUE(r.Coil(2));
  r.mon.NumberClick(2);
  EXPECT_FALSE(r.Coil(2));
  r.mon.NumberClick(5);
  EXPECT_TRUE(r.Coil(5));
  r.mon.AlarmClick(6);  // the activation request closes input 6 for a while
  r.PollFor(50);
  EXPECT_TRUE(r.mon.Input(6).input);
  EXPECT_TRUE(r.tx.commands.empty());
  EXPECT_TRUE(Writes(r, cRegDxs).empty());
  // A new scan starts from the coils as they are.
  r.mon.StartScan.SetChecked(false);
  r.mon.StartScan.SetChecked(true);
  r.mon.NumberClick(5);
  EXPECT_FALSE(r.Coil(5));
}

// The oscillator panel (administrator and designer mode, firmware 22): every second poll reads
// it; "OscTune:" steps within -32..31 and each change is written to 113.
TEST(Monitor272, OscillatorPanel) {
  AdmMod = DesMod = true;
  Rig r("272", cVek272Mon, "", 0, 0, 22);
  r.mon.FormShow();
  AdmMod = DesMod = false;
  ASSERT_TRUE(r.mon.OscTuneBox->Visible());
  EXPECT_FALSE(r.mon.OscFields[0]->Visible());
  r.mon.OscTuneBox->SetChecked(true);
  ASSERT_EQ(r.mon.OscFields.size(), 16u);
  EXPECT_TRUE(r.mon.OscFields[0]->Visible());
  EXPECT_TRUE(r.mon.OscUp->Visible());
  EXPECT_EQ(r.mon.OscFields[0]->Caption(), "OscTune:");
  EXPECT_EQ(r.mon.OscFields[15]->Caption(), "TimMean:");
  for (int i = 0; i < 10; ++i) r.mon.DoSimul();
  EXPECT_EQ(Reads(r, 112).size(), 5u);
  EXPECT_EQ(Reads(r, 96).size(), 5u);
  EXPECT_EQ(Reads(r, 32).size(), 5u);
  std::vector<std::string> texts;
  for (const TField* f : r.mon.OscFields) texts.push_back(f->Text());
  EXPECT_EQ(texts, (std::vector<std::string>{"0", "0", "0", "0, 0", "0", "0", "0", "0", "256",
                                             "$60 $60", "$00 $10", "$00 $06", "0", "0", "0", "0"}));
  EXPECT_EQ(r.mon.OscFields[9]->Hint(), "OSCCON1=[HFINT, 1].   OSCCON2=[HFINT, 1].");
  EXPECT_EQ(r.mon.OscFields[10]->Hint(), "OSCCON3=[].    OSCSTAT=[4.ORDY].");
  EXPECT_EQ(r.mon.OscFields[11]->Hint(), "OSCEN=[].    OSCFRQ=[32mhz].");
  r.mon.OscUp->Click();
  EXPECT_EQ(r.dev.Reg(113), 1);
  r.mon.OscStep(-40);
  EXPECT_EQ(r.mon.OscTune(), -32);
  EXPECT_EQ(r.dev.Reg(113), 0xFFE0);
  r.mon.OscDown->Click();  // at the bottom: nothing written
  r.mon.OscStep(100);
  EXPECT_EQ(r.mon.OscTune(), 31);
  EXPECT_EQ(Writes(r, 113).size(), 3u);
  r.mon.DoSimul();
  r.mon.DoSimul();
  EXPECT_EQ(r.mon.OscFields[0]->Text(), "31");  // read back
  // Unticked: the panel hides and the polls read only the status.
  r.mon.OscTuneBox->SetChecked(false);
  EXPECT_FALSE(r.mon.OscFields[3]->Visible());
  const size_t n = Reads(r, 112).size();
  for (int i = 0; i < 4; ++i) r.mon.DoSimul();
  EXPECT_EQ(Reads(r, 112).size(), n);
}

// Lamps of the 272/381: "Time Valid" lime on bit 5, "Sync" on bit 6, "ExQ" on bit 10, "DX Mode"
// light red on bit 7; cleaning clears the clock line and the stored status.
TEST(Monitor272, LampsAndClean) {
  Rig r("381", cVek381Mon, "", 0, 0, 20);
  r.PollFor(50);
  EXPECT_EQ(r.mon.LampTimVld->Caption(), "Time Valid");
  EXPECT_EQ(r.mon.LampSync.Caption(), "Sync");
  EXPECT_EQ(r.mon.LampExq->Caption(), "ExQ");
  EXPECT_EQ(r.mon.LampTimVld->Color(), clLime);  // the emulated 381 always shows it
  EXPECT_EQ(r.mon.LampSync.Color(), clLampOff);
  EXPECT_EQ(r.mon.LampExq->Color(), clLampOff);
  EXPECT_EQ(r.mon.LampDx.Color(), clLampOff);
  r.mon.SetTimeBox->SetChecked(true);
  r.PollFor(300);
  EXPECT_EQ(r.mon.ClockLine.Text().substr(0, 5), "Read=");
  r.mon.StartScan.SetChecked(false);
  EXPECT_EQ(r.mon.ClockLine.Text(), "");
  EXPECT_EQ(r.mon.ClockLine.Color(), clWindow);
  EXPECT_EQ(r.mon.StaFlg(), 0);
  EXPECT_EQ(r.mon.LampTimVld->Color(), clLampOff);
}

}  // namespace
