// The live monitor of the panels against the emulator, in-process through its request handling
// (the rig: monitorrig.h).
#include "monitors/monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>

#include "monitorrig.h"
#include "tempdir.h"

namespace {

// ---- lamps ------------------------------------------------------------------------------------

struct ModelCase {
  const char* name;
  const char* model;
  const tMonitorDesc* desc;
  int inputs;
  int lastInput;  // the last input of the panel, driven with input 1
};
class MonitorLamps : public ::testing::TestWithParam<ModelCase> {};

// Inputs 1 and the last one in First Alarm: their lamps flash red (the factory sequence's
// 2 Hz), their I/A/H/F state lamps are sky blue, the others stay dark; the horn lamp blinks
// with the monitor's own 2 Hz phase, HORN and WDstat are lit, T is steady lime.
TEST_P(MonitorLamps, FirstAlarmLampsAndPhases) {
  const ModelCase& c = GetParam();
  const std::string last = std::to_string(c.lastInput);
  Rig r(c.model, *c.desc, "1:on," + last + ":on");
  ASSERT_EQ(r.mon.Lamps.size(), size_t(9 * c.inputs));
  ASSERT_EQ(r.mon.Numbers.size(), size_t(c.inputs));
  r.PollFor(100);  // past the detection time
  std::set<TColor> seen1, seenLast;
  int tim2Changes = 0;
  bool tim2 = r.mon.Tim2Hz();
  int64_t lastChange = -1, period = 0;
  std::set<TColor> seenH;
  uint16_t tick = 0;  // the host's tick counter: two ticks are one 2 Hz phase
  r.host.tick = [&tick] { return tick; };
  for (int i = 0; i < 200; ++i) {
    if (i % 25 == 0) tick = uint16_t(tick + 2);
    r.mon.DoSimul();
    seenH.insert(r.mon.LampH.Color());
    for (int n : {1, c.lastInput}) {
      const tInputState s = r.mon.Input(n);
      EXPECT_TRUE(s.input && s.alarm && s.hold && s.first) << n;
      EXPECT_FALSE(s.silence || s.momentary || s.ack || s.ringback) << n;
      const size_t at = size_t(n - 1) * 9;
      const TColor big = r.mon.Lamps[at].field->Color();
      (n == 1 ? seen1 : seenLast).insert(big);
      // The large lamp shows the colour the panel has lit right now.
      EXPECT_EQ(big, s.colour == 1 ? Rgb(255, 0, 0) : Rgb(128, 128, 128)) << n;
      EXPECT_EQ(s.colour == 0 || s.colour == 1, true);
      for (size_t k : {1, 2, 3, 5})
        EXPECT_EQ(r.mon.Lamps[at + k].field->Color(), Rgb(166, 202, 240));
      for (size_t k : {4, 6, 7, 8}) EXPECT_EQ(r.mon.Lamps[at + k].field->Color(), clBtnFace);
    }
    // Input 2 is quiet: its lamp is grey ("Disabled" colour index 0 while unlit).
    EXPECT_EQ(r.mon.Lamps[9].field->Color(), Rgb(128, 128, 128));
    EXPECT_EQ(r.mon.Lamps[10].field->Color(), clBtnFace);
    EXPECT_EQ(r.mon.LampT.Color(), clLime);
    // The 383 blinks with the launcher's phase, the 7xx with their own.
    const bool phase = c.desc->appBlink ? r.host.Blink2Hz() : r.mon.Tim2Hz();
    EXPECT_EQ(r.mon.LampH.Color(), phase ? clLime : clBtnFace);
    EXPECT_EQ(r.mon.LampOut1.Color(), clRed);
    EXPECT_EQ(r.mon.LampOut3.Color(), Rgb(166, 202, 240));
    EXPECT_EQ(r.mon.LampSync.Color(), clBtnFace);
    if (r.mon.Tim2Hz() != tim2) {
      tim2 = r.mon.Tim2Hz();
      ++tim2Changes;
      if (lastChange >= 0) period = r.mon.Stamp().ms - lastChange;
      lastChange = r.mon.Stamp().ms;
    }
  }
  // Both phases of the 2 Hz flash were seen on both lamps.
  EXPECT_EQ(seen1, (std::set<TColor>{Rgb(255, 0, 0), Rgb(128, 128, 128)}));
  EXPECT_EQ(seenLast, (std::set<TColor>{Rgb(255, 0, 0), Rgb(128, 128, 128)}));
  // The monitor's own Tim2Hz changes every 500 ms (two 250 ms steps, each a little after the
  // step is due since a poll takes time).
  EXPECT_GE(tim2Changes, 2);
  EXPECT_GE(period, 500);
  EXPECT_LE(period, 540);
  EXPECT_EQ(seenH, (std::set<TColor>{clLime, clBtnFace}));
}

const ModelCase kModels[] = {
    {"v753", "753", &cVek753Mon, 36, 36},
    {"v752", "752", &cVek752Mon, 32, 32},
    {"v751", "751", &cVek751Mon, 24, 24},
    {"v383", "383", &cVek383Mon, 24, 24},
};
INSTANTIATE_TEST_SUITE_P(Monitor, MonitorLamps, ::testing::ValuesIn(kModels),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MonitorTable, RowsByModelCode) {
  EXPECT_EQ(MonitorDescOf(138), &cVek753Mon);
  EXPECT_EQ(MonitorDescOf(131), &cVek752Mon);
  EXPECT_EQ(MonitorDescOf(132), &cVek751Mon);
  EXPECT_EQ(MonitorDescOf(84), &cVek383Mon);
  EXPECT_EQ(MonitorDescOf(0), nullptr);
  EXPECT_EQ(MonitorDescOf(139), nullptr);
  EXPECT_STREQ(cVek753Mon.caption, "Vek753 Simulator");
  EXPECT_STREQ(cVek752Mon.caption, "Vek752 Simulator");
  EXPECT_STREQ(cVek751Mon.caption, "Vek751 Simulator");
}

// The lamp tags: input 1 bit 0 of planes 12-14, input 17 bit 0 of 23-25, input 36 bit 3 of
// 34-36; its "A" lamp bit 3 of word 27.
TEST(MonitorTable, LampTags753) {
  Rig r("753", cVek753Mon);
  EXPECT_EQ(r.mon.Lamps[0].tag, 0x0E0D0C00u);
  EXPECT_EQ(r.mon.Lamps[16 * 9].tag, 0x19181700u);
  EXPECT_EQ(r.mon.Lamps[35 * 9].tag, 0x24232203u);
  EXPECT_EQ(r.mon.Lamps[35 * 9 + 2].tag, 0x00001B03u);
  EXPECT_EQ(r.mon.Lamps[35 * 9 + 2].field->Caption(), "A");
}

// ---- keys ---------------------------------------------------------------------------------------

TEST(MonitorKeys, AckAndResetReachThePanel) {
  Rig r("753", cVek753Mon, "1:pulse=300ms@0");
  r.PollFor(600);
  EXPECT_TRUE(r.mon.Input(1).momentary);
  r.tx.commands.clear();
  r.mon.Ack.Click();
  EXPECT_EQ(r.tx.commands, (std::vector<uint16_t>{0, 132}));
  r.mon.DoSimul();
  const tInputState s = r.mon.Input(1);
  // The factory sequence lights its ring-back lamp: acknowledged with the input back to
  // normal, the input rings back and waits for RESET.
  EXPECT_TRUE(s.ringback);
  EXPECT_TRUE(s.hold);
  EXPECT_FALSE(s.alarm);
  r.mon.Reset.Click();
  r.mon.DoSimul();
  EXPECT_FALSE(r.mon.Input(1).hold);
  EXPECT_EQ(r.tx.commands, (std::vector<uint16_t>{0, 132, 0, 129}));
}

// TEST held: every poll re-sends 0 and 131 (not logged); the release sends 133 once and the
// panel leaves lamp test.
TEST(MonitorKeys, TestHeldAndReleased) {
  Rig r("753", cVek753Mon);
  r.mon.TestDown();
  EXPECT_TRUE(r.mon.TstOnn());
  for (int i = 0; i < 3; ++i) r.mon.DoSimul();
  EXPECT_TRUE(r.mon.StaFlg() & cTstPnd);
  EXPECT_EQ(r.tx.commands, (std::vector<uint16_t>{0, 131, 0, 131, 0, 131, 0, 131}));
  EXPECT_EQ(r.tx.commandLogged,
            (std::vector<bool>{true, true, false, false, false, false, false, false}));
  // Lamp test: every lamp white.
  EXPECT_EQ(r.mon.Lamps[0].field->Color(), Rgb(255, 255, 255));
  r.mon.TestUp();
  EXPECT_FALSE(r.mon.TstOnn());
  r.mon.DoSimul();
  EXPECT_FALSE(r.mon.StaFlg() & cTstPnd);
  EXPECT_EQ(r.tx.commands.size(), 10u);
  EXPECT_EQ(r.tx.commands[9], 133);
}

// The mouse-up arrives while the poll's status read is running: the key is released at once
// (no more repeats) and the release goes out on the next idle pass, not through the replay.
TEST(MonitorKeys, ReleaseDuringABusyTransactionIsNotLost) {
  Rig r("753", cVek753Mon);
  r.mon.TestDown();
  r.mon.DoSimul();
  r.tx.commands.clear();
  r.tx.during = [&] { r.mon.TestUp(); };
  r.mon.DoSimul();
  EXPECT_FALSE(r.mon.TstOnn());
  EXPECT_TRUE(r.mon.ReleasePending());
  EXPECT_EQ(r.host.replay, nullptr);
  EXPECT_TRUE(r.tx.commands.empty());  // the poll did not repeat the key
  r.mon.AppIdle();
  EXPECT_FALSE(r.mon.ReleasePending());
  EXPECT_EQ(r.tx.commands, (std::vector<uint16_t>{0, 133}));
  for (int i = 0; i < 5; ++i) r.mon.DoSimul();
  EXPECT_FALSE(r.mon.StaFlg() & cTstPnd);
  EXPECT_EQ(r.tx.commands, (std::vector<uint16_t>{0, 133}));
}

// The mouse goes down on TEST while the scan's poll is running: the key is held from then on
// (the launcher's replay of stored clicks plays no part), every poll repeats it for as long as
// the mouse stays down, longer than the unit holds a single press, and the mouse-up releases
// it once. The emulator's notes tell what reached the unit.
struct HoldCase {
  const char* name;
  const char* model;
  const tMonitorDesc* desc;
  const char* repeat;  // the unit's note of a repeat
  std::vector<std::string> notes;
};
class MonitorHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(MonitorHold, PressDuringThePollStaysHeldUntilTheRelease) {
  const HoldCase& c = GetParam();
  Rig r(c.model, *c.desc);
  r.dev.TakeNotes();
  r.tx.during = [&] { r.mon.TestDown(); };
  r.mon.DoSimul();
  EXPECT_TRUE(r.mon.TstOnn());
  if (TField* f = r.host.replay) {  // what the launcher's idle pass would replay
    r.host.replay = nullptr;
    f->Click();
  }
  EXPECT_TRUE(r.mon.TstOnn());
  for (int i = 0; i < 50; ++i) {  // 5 s of scanning, the idle pass between the polls
    r.mon.AppIdle();
    r.PollFor(100);
    ASSERT_TRUE(r.mon.TstOnn()) << i;
  }
  EXPECT_TRUE(r.mon.StaFlg() & cTstPnd);
  EXPECT_EQ(r.mon.Lamps[0].field->Color(), Rgb(255, 255, 255));  // lamp test: white
  r.mon.TestUp();
  r.mon.AppIdle();
  r.PollFor(100);
  EXPECT_FALSE(r.mon.StaFlg() & cTstPnd);
  // The notes about TEST, a run of equal ones counted as one.
  std::vector<std::string> keys;
  int repeats = 0;
  for (const std::string& n : r.dev.TakeNotes()) {
    if (n.rfind("key TEST", 0) != 0) continue;
    if (n == c.repeat) ++repeats;
    if (keys.empty() || keys.back() != n) keys.push_back(n);
  }
  EXPECT_EQ(keys, c.notes);
  EXPECT_GE(repeats, 10);
}

const HoldCase kHoldCases[] = {
    {"v753", "753", &cVek753Mon, "key TEST pressed", {"key TEST pressed", "key TEST released"}},
    {"v384",
     "384",
     &cVek384Mon,
     "key TEST repeated",
     {"key TEST pressed", "key TEST repeated", "key TEST released"}},
};
INSTANTIATE_TEST_SUITE_P(MonitorKeys, MonitorHold, ::testing::ValuesIn(kHoldCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Stopping the scan or hiding the window lets go of a held key.
TEST(MonitorKeys, StopAndHideRelease) {
  for (int way = 0; way < 2; ++way) {
    Rig r("753", cVek753Mon);
    r.mon.TestDown();
    r.mon.DoSimul();
    if (way == 0)
      r.mon.StartScan.SetChecked(false);
    else
      r.mon.FormClose();
    EXPECT_FALSE(r.mon.TstOnn()) << way;
    EXPECT_EQ(r.tx.commands.back(), 133) << way;
    EXPECT_FALSE(r.Read(cRegStaFlg) & cTstPnd) << way;
  }
}

// ---- events -----------------------------------------------------------------------------------

// With the viewer open, 100 polls show each event once: the power-up event and the alarms of
// a pulsed input, in order.
TEST(MonitorEvents, NoDuplicatesOver100Polls) {
  Rig r("753", cVek753Mon, "2:pulse=200ms@0/400ms");
  r.host.eventsVisible = true;
  for (int i = 0; i < 100; ++i) r.mon.DoSimul();
  const auto& lines = r.host.Events().Lines();
  ASSERT_GE(lines.size(), 3u);
  std::set<std::string> unique(lines.begin(), lines.end());
  EXPECT_EQ(unique.size(), lines.size());
  // Sequence numbers rise from line to line.
  uint32_t prev = 0;
  for (const auto& l : lines) {
    const size_t at = l.find("Seq=");
    ASSERT_NE(at, std::string::npos) << l;
    const uint32_t seq = uint32_t(std::stoul(l.substr(at + 4)));
    EXPECT_GT(seq, prev) << l;
    prev = seq;
  }
  EXPECT_EQ(r.mon.LastSeq(), prev);
}

// The sequence numbers of the viewer's lines, in order.
std::vector<uint32_t> SeqsOf(const std::deque<std::string>& lines) {
  std::vector<uint32_t> v;
  for (const std::string& l : lines) {
    const size_t at = l.find(" -  Seq=");
    if (at != std::string::npos) v.push_back(uint32_t(std::stoul(l.substr(at + 8))));
  }
  return v;
}

// The rack modules show their four newest events at once. A unit that lists them newest first
// still has each shown once, oldest first; after "Erase Events" the filter starts again, so a
// unit that numbers its events from 1 again is shown too.
TEST(MonitorEvents, FilterOrdersBySequenceAndStartsAgainAfterErase) {
  // A 494 with firmware 4 (its four newest events at 2560), ten events logged before the
  // power-up (11).
  Rig r("494", cVek494Mon, "", 0, 10, 4);
  r.host.eventsVisible = true;
  bool erased = false;
  r.tx.reshape = [&erased](const Bytes& q, Bytes& a) {
    if (q.at(1) != 0x03 || (q.at(2) << 8 | q.at(3)) != cRegEvent || a.size() < 3 + 4 * 26) return;
    const Bytes recs(a.begin() + 3, a.begin() + 3 + 4 * 26);
    for (size_t k = 0; k < 4; ++k) {  // newest first
      const auto from = recs.begin() + long(26 * (3 - k));
      std::copy(from, from + 26, a.begin() + 3 + long(26 * k));
      if (!erased) continue;
      uint8_t* seq = &a[3 + 26 * k + 2];  // Seq, low word first, each word high byte first
      const uint32_t v = uint32_t(seq[0] << 8 | seq[1]) | uint32_t(seq[2] << 8 | seq[3]) << 16;
      const uint32_t n = v > 11 ? v - 11 : 0;  // numbered from 1 again
      seq[0] = uint8_t(n >> 8), seq[1] = uint8_t(n), seq[2] = uint8_t(n >> 24),
      seq[3] = uint8_t(n >> 16);
    }
  };
  for (int i = 0; i < 5; ++i) r.mon.DoSimul();
  EXPECT_EQ(SeqsOf(r.host.Events().Lines()), (std::vector<uint32_t>{8, 9, 10, 11}));
  r.mon.EraseEvents.Click();
  erased = true;
  for (int i = 0; i < 5; ++i) r.mon.DoSimul();
  const std::deque<std::string>& lines = r.host.Events().Lines();
  EXPECT_EQ(SeqsOf(lines), (std::vector<uint32_t>{8, 9, 10, 11, 1}));
  EXPECT_EQ(lines.back().substr(lines.back().find(" - ")), " -  Seq=1 ERASELOG");
}

TEST(MonitorEvents, EraseAsksFirst) {
  Rig r("753", cVek753Mon);
  r.host.confirm = false;
  r.mon.EraseEvents.Click();
  EXPECT_EQ(r.host.asked, (std::vector<std::string>{
                              "All Non-Volatile Events will be Erased on Target Device, Are you "
                              "sure?"}));
  EXPECT_TRUE(r.tx.commands.empty());
  r.host.confirm = true;
  r.mon.EraseEvents.Click();
  EXPECT_EQ(r.tx.commands, (std::vector<uint16_t>{0, 0x5AA5, 0xF417}));
  r.host.eventsVisible = true;
  r.mon.DoSimul();
  ASSERT_FALSE(r.host.Events().Lines().empty());
  const std::string l = r.host.Events().Lines().back();
  EXPECT_EQ(l.substr(l.find(" - ")), " -  Seq=" + std::to_string(r.mon.LastSeq()) + " ERASELOG");
}

// ---- clock --------------------------------------------------------------------------------------

TEST(MonitorClock, LineTextAndColours) {
  const TDateTime d = EncodeDateTime(2026, 12, 13, 7, 0, 0, 0);
  const TDateTime from = EncodeDateTime(2026, 12, 13, 5, 59, 58, 500);
  EXPECT_EQ(TMonitor::ClockText(d, d, from),
            "Read=13/12/26 07:00:00.000  Elapsed=01:00:01.500  Difference=00:00:00.000  [---]");
  EXPECT_EQ(TMonitor::ClockText(TDateTime{d.ms + 1}, d, d),
            "Read=13/12/26 07:00:00.001  Elapsed=00:00:00.000  Difference=00:00:00.001  [+++]");
  EXPECT_EQ(TMonitor::ClockText(TDateTime{d.ms - 2500}, d, d),
            "Read=13/12/26 06:59:57.500  Elapsed=00:00:00.000  Difference=00:00:02.500  [---]");
  // Light green under 100 ms, neutral under 500 ms, azure from 500 ms up.
  const struct {
    int64_t diff;
    TColor c;
  } cases[] = {{0, Rgb(208, 255, 208)},  {99, Rgb(208, 255, 208)}, {-99, Rgb(208, 255, 208)},
               {100, clWindow},          {499, clWindow},          {500, Rgb(64, 128, 255)},
               {-500, Rgb(64, 128, 255)}};
  for (const auto& c : cases)
    EXPECT_EQ(TMonitor::ClockColor(TDateTime{d.ms + c.diff}, d), c.c) << c.diff;
}

// "Sync Time" on the 7xx: the panel takes the clock at 48, the difference falls under 100 ms
// and the Time Sync lamp lights.
TEST(MonitorClock, SyncTimeSetsThePanelClock) {
  Rig r("753", cVek753Mon, "", 5000);
  r.mon.DoSimul();
  EXPECT_EQ(r.mon.ClockLine.Color(), Rgb(64, 128, 255));
  EXPECT_NE(r.mon.ClockLine.Text().find("[+++]"), std::string::npos) << r.mon.ClockLine.Text();
  r.mon.SyncTime.Click();
  r.mon.DoSimul();
  EXPECT_EQ(r.mon.ClockLine.Color(), Rgb(208, 255, 208)) << r.mon.ClockLine.Text();
  EXPECT_TRUE(r.mon.StaFlg() & cTimSyn);
  EXPECT_EQ(r.mon.LampSync.Color(), clLime);
  EXPECT_LT(std::llabs(r.mon.DeviceTime().ms - r.mon.Stamp().ms), 100);
}

// ---- DX modes ---------------------------------------------------------------------------------

// Input 1 is inverted (normally closed): it alarms with no remote contact. "DX Mode" toggles
// what the monitor commanded: the first click closes the contact (coil on), the second opens
// it again, whatever the input word shows.
TEST(MonitorDx, DxModeTogglesTheCommandedStateOfAnInvertedInput) {
  Rig r("753", cVek753Mon);
  // InpInv of the full sequence record (word 108 from 128) after the unlock.
  r.ops.ModWrite(cRegCmd, 0, true);
  r.ops.ModWrite(cRegCmd, xCmdEnb, true);
  r.ops.ModWrite(128 + 108, 1, true);
  r.PollFor(100);
  ASSERT_TRUE(r.mon.Input(1).input);
  r.mon.DxMode.SetChecked(true);
  EXPECT_FALSE(r.Coil(1));
  r.mon.Numbers[0]->Click();
  EXPECT_TRUE(r.Coil(1));
  r.PollFor(100);
  EXPECT_FALSE(r.mon.Input(1).input);  // closed contact of an inverted input: normal
  EXPECT_EQ(r.mon.Commanded()[0], 1);
  r.mon.Numbers[0]->Click();
  EXPECT_FALSE(r.Coil(1));
  r.PollFor(100);
  EXPECT_TRUE(r.mon.Input(1).input);
  // The "A" label asks for an activation of input 5.
  r.mon.Lamps[4 * 9 + 2].field->Click();
  r.PollFor(50);
  EXPECT_TRUE(r.mon.Input(5).alarm);
}

// The remote-input coils (0xB000, 0xB100) are written only: the monitor reads none of them,
// and a click toggles what the window itself commanded, kept over the box and the scan going
// off and on. The 7xx's "DX Mode" and the 272's DX firmware alike.
TEST(MonitorDx, CoilsAreWrittenOnlyAndTheCommandedStateIsKept) {
  const struct {
    const char* model;
    const tMonitorDesc* desc;
    int app;
  } cases[] = {{"753", &cVek753Mon, -1}, {"272", &cVek272Mon, 40}};
  for (const auto& c : cases) {
    Rig r(c.model, *c.desc, "", 0, 0, c.app);
    const auto coilReads = [&r] {
      return std::count_if(r.tx.sent.begin(), r.tx.sent.end(),
                           [](const auto& s) { return s.second.at(1) == 0x01; });
    };
    const auto again = [&r, &c] {  // the box and the scan off and on again
      if (c.desc->dxWords) {
        r.mon.DxMode.SetChecked(false);
        r.mon.DxMode.SetChecked(true);
      }
      r.mon.StartScan.SetChecked(false);
      r.mon.StartScan.SetChecked(true);
    };
    if (c.desc->dxWords) r.mon.DxMode.SetChecked(true);
    r.mon.Numbers[2]->Click();
    EXPECT_EQ(r.mon.Commanded()[0], 4) << c.model;
    again();
    EXPECT_EQ(r.mon.Commanded()[0], 4) << c.model;
    r.mon.Numbers[3]->Click();
    r.mon.Numbers[2]->Click();
    EXPECT_EQ(r.mon.Commanded()[0], 8) << c.model;
    again();
    r.PollFor(50);
    EXPECT_EQ(coilReads(), 0) << c.model;
    EXPECT_FALSE(r.Coil(3)) << c.model;
    EXPECT_TRUE(r.Coil(4)) << c.model;
  }
}

// "DX Dorn-9" with an inverted input in alarm: a click on input 2 commands input 2 only; the
// real alarm of input 1 is not copied into the remote block (it stays in alarm).
TEST(MonitorDx, DornBlockCarriesOnlyWhatWasCommanded) {
  Rig r("753", cVek753Mon);
  r.ops.ModWrite(cRegCmd, 0, true);
  r.ops.ModWrite(cRegCmd, xCmdEnb, true);
  r.ops.ModWrite(128 + 108, 1, true);
  r.PollFor(100);
  r.mon.DxMode.SetChecked(true);
  r.mon.DxDorn.SetChecked(true);
  EXPECT_FALSE(r.mon.DxMode.Checked());
  r.mon.Numbers[1]->Click();
  r.mon.Numbers[35]->Click();
  r.PollFor(100);
  EXPECT_TRUE(r.mon.Input(1).input);
  EXPECT_TRUE(r.mon.Input(2).input);
  EXPECT_TRUE(r.mon.Input(36).input);
  EXPECT_EQ(r.mon.Commanded(), (std::array<uint16_t, 3>{2, 0, 8}));
  // Scanning off: two clicks on the same label come back to the first state.
  r.mon.StartScan.SetChecked(false);
  r.mon.Numbers[1]->Click();
  r.mon.Numbers[1]->Click();
  EXPECT_EQ(r.mon.Commanded(), (std::array<uint16_t, 3>{2, 0, 8}));
  r.mon.Numbers[1]->Click();
  r.mon.StartScan.SetChecked(true);
  r.PollFor(100);
  EXPECT_FALSE(r.mon.Input(2).input);
  EXPECT_TRUE(r.mon.Input(36).input);
}

// Neither box: the label sends the input command (0, then n); the "A" label sends nothing.
TEST(MonitorDx, PlainLabelsSendInputCommands) {
  Rig r("751", cVek751Mon);
  r.mon.Numbers[23]->Click();
  EXPECT_EQ(r.tx.commands, (std::vector<uint16_t>{0, 24}));
  r.mon.Lamps[23 * 9 + 2].field->Click();
  EXPECT_EQ(r.tx.commands.size(), 2u);
  r.PollFor(100);
  EXPECT_TRUE(r.mon.Input(24).input);
}

// ---- life cycle -------------------------------------------------------------------------------

TEST(MonitorLife, AnotherModelClosesTheWindowNoneKeepsItIdle) {
  Rig r("753", cVek753Mon);
  r.host.posted = 0;
  r.mon.AppIdle();
  EXPECT_EQ(r.host.posted, 1);
  r.det.BotMod = 0;
  r.mon.AppIdle();
  EXPECT_TRUE(r.mon.Visible());
  EXPECT_EQ(r.host.posted, 1);
  r.det.BotMod = 131;
  r.mon.AppIdle();
  EXPECT_FALSE(r.mon.Visible());
}

TEST(MonitorLife, DisconnectedPortUnchecksStartScanAndCleans) {
  Rig r("753", cVek753Mon, "1:on");
  r.PollFor(100);
  EXPECT_EQ(r.mon.LampT.Color(), clLime);
  r.link.open = false;
  r.mon.AppIdle();
  EXPECT_FALSE(r.mon.StartScan.Checked());
  EXPECT_EQ(r.mon.LampT.Color(), clBtnFace);
  EXPECT_EQ(r.mon.Lamps[0].field->Color(), clBtnFace);
  // the clock line read last is no longer current: grey, not a confident colour
  EXPECT_NE(r.mon.ClockLine.Text().find("Read="), std::string::npos) << r.mon.ClockLine.Text();
  EXPECT_EQ(r.mon.ClockLine.Color(), clSilver);
  // A poll with the box unchecked does nothing.
  const size_t before = r.tx.requests.size();
  r.mon.DoSimul();
  EXPECT_EQ(r.tx.requests.size(), before);
}

}  // namespace

// ---- the 384 ------------------------------------------------------------------------------------

namespace {


// With the event viewer open and TEST held, one tick serves the status, the held key (a
// single 131, logged, no 0), the newest event, then the workshop for every further poll.
TEST(Monitor384, TickSlicesByStamp) {
  Rig r("384", cVek384Mon, "1:on");
  uint16_t tick = 7;  // the host's tick counter, held still
  r.host.tick = [&tick] { return tick; };
  r.host.eventsVisible = true;
  int workshop = 0;
  bool wants = false;
  r.mon.Workshop = [&] { ++workshop; };
  r.mon.WorkshopActive = [&] { return wants; };
  r.mon.TestDown();
  r.tx.commands.clear();
  std::vector<std::string> work;
  for (int i = 0; i < 4; ++i) {
    r.mon.DoSimul();
    work.push_back(r.mon.LastWork());
  }
  EXPECT_EQ(work, (std::vector<std::string>{"State", "TstOnn", "Event", ""}));
  EXPECT_EQ(r.tx.commands, (std::vector<uint16_t>{131}));
  EXPECT_EQ(r.tx.commandLogged, (std::vector<bool>{true, true, true}));
  // Nothing due: the idle pass posts no poll (no pass back to back without I/O).
  EXPECT_FALSE(r.mon.SlotDue());
  r.host.posted = 0;
  r.mon.AppIdle();
  EXPECT_EQ(r.host.posted, 0);
  // The workshop takes the spare polls when it wants them.
  wants = true;
  r.mon.AppIdle();
  EXPECT_EQ(r.host.posted, 1);
  r.mon.DoSimul();
  r.mon.DoSimul();
  EXPECT_EQ(workshop, 2);
  // The next tick: the status again.
  wants = false;
  tick = 8;
  EXPECT_TRUE(r.mon.SlotDue());
  r.mon.AppIdle();
  EXPECT_EQ(r.host.posted, 2);
  r.mon.DoSimul();
  EXPECT_EQ(r.mon.LastWork(), "State");
  EXPECT_TRUE(r.mon.StaFlg() & cTstPnd);
  r.mon.TestUp();
  EXPECT_EQ(r.tx.commands, (std::vector<uint16_t>{131, 0, 133}));
}

// Output labels act only with Ctrl held; the key lamps show the remote key.
TEST(Monitor384, OutputTogglesNeedCtrlAndKeyLamps) {
  Rig r("384", cVek384Mon);
  ASSERT_EQ(r.mon.OutLamps.size(), 4u);
  ASSERT_EQ(r.mon.KeyLamps.size(), 10u);
  EXPECT_EQ(r.mon.OutLamps[0]->Caption(), "OUT3");
  EXPECT_EQ(r.mon.LampOut3.Caption(), "FAULT");
  vek::ComShf = 0;
  r.mon.OutLamps[0]->Click();
  EXPECT_TRUE(r.tx.commands.empty());
  vek::ComShf = ssCtrl;
  r.mon.OutLamps[0]->Click();  // OUT3: 147
  vek::ComShf = 0;
  EXPECT_EQ(r.tx.commands, (std::vector<uint16_t>{0, 147}));
  r.mon.Reset.Click();
  r.mon.DoSimul();
  EXPECT_EQ(r.mon.OutLamps[0]->Color(), clLime);
  EXPECT_EQ(r.mon.OutLamps[1]->Color(), clBtnFace);
  EXPECT_EQ(r.mon.KeyLamps[1]->Color(), clRed);      // R of RESET
  EXPECT_EQ(r.mon.KeyLamps[3]->Color(), clBtnFace);  // R of HORN
  EXPECT_EQ(r.mon.KeyLamps[0]->Color(), clBtnFace);  // P of RESET: the panel's own key
  // The port window's form of the clock line.
  EXPECT_EQ(r.mon.ClockLine.Text().substr(0, 23), "Read=13/12/26 07:00:00.")
      << r.mon.ClockLine.Text();
  EXPECT_EQ(r.mon.ClockLine.Text().find(" Elapsed="), 26u) << r.mon.ClockLine.Text();
}

// A key press with the scan off starts it.
TEST(Monitor384, KeyStartsTheScan) {
  Rig r("384", cVek384Mon);
  r.mon.StartScan.SetChecked(false);
  r.mon.Ack.Click();
  EXPECT_TRUE(r.mon.StartScan.Checked());
  EXPECT_EQ(r.mon.Lamps[0].field->Hint(), "");
  EXPECT_EQ(r.mon.Lamps[1].field->Hint(), "Input State");
  EXPECT_EQ(r.mon.Lamps[8].field->Hint(), "Ringback");
}

TEST(MonitorClock, PortFormOfTheLine) {
  const TDateTime d = EncodeDateTime(2026, 12, 13, 7, 0, 0, 0);
  EXPECT_EQ(TMonitor::PortClockText(TDateTime{d.ms + 20}, d, d),
            "Read=13/12/26 07:00:00.020 Elapsed=00:00:00.000 Difference=00:00:00.020 [+++]");
  const struct {
    int64_t diff;
    TColor c;
  } cases[] = {{9, Rgb(208, 255, 208)}, {10, clWindow}, {99, clWindow}, {100, Rgb(255, 128, 128)}};
  for (const auto& c : cases)
    EXPECT_EQ(TMonitor::PortClockColor(TDateTime{d.ms - c.diff}, d), c.c) << c.diff;
}

}  // namespace

// ---- the small panels ---------------------------------------------------------------------------

namespace {

// The 271's lamps are worked out by the monitor: input 1 in alarm and on blinks with the 4 Hz
// phase in the horn colour; a quiet input stays off; with TEST held every lamp is lit.
TEST(MonitorSmall, Vek271ComputedFlashing) {
  Rig r("271", cVek271Mon, "1:on");
  EXPECT_EQ(r.det.BotReg, 17174);
  r.PollFor(100);
  std::set<TColor> seen;
  for (int i = 0; i < 100; ++i) {
    r.mon.DoSimul();
    ASSERT_TRUE(r.mon.Input(1).alarm && r.mon.Input(1).input);
    const TColor c = r.mon.Lamps[0].field->Color();
    seen.insert(c);
    EXPECT_EQ(c, r.mon.Tim4Hz() ? clRed : clBtnFace) << i;
    EXPECT_EQ(r.mon.Lamps[9].field->Color(), clBtnFace);
  }
  EXPECT_EQ(seen, (std::set<TColor>{clRed, clBtnFace}));
  r.mon.TestDown();
  EXPECT_EQ(r.tx.commands, (std::vector<uint16_t>{0, 51}));
  r.PollFor(50);
  EXPECT_TRUE(r.mon.StaFlg() & cTstPnd);
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(r.mon.Lamps[size_t(n - 1) * 9].field->Color(), clRed);
  r.mon.TestUp();
  EXPECT_EQ(r.tx.commands.back(), 85);
  // Another panel's identity closes the window.
  r.det.BotReg = 0x5846;
  r.mon.AppIdle();
  EXPECT_FALSE(r.mon.Visible());
}

// Which record the small panels read, by model and revision.
TEST(MonitorSmall, StatusReadByRevision) {
  const struct {
    uint8_t mod;
    int app;
    uint16_t addr, count;
    bool full;
  } cases[] = {{81, 17, 48, 14, true}, {81, 16, 32, 9, false}, {88, 1, 32, 14, true},
               {88, 2, 48, 14, true},  {88, 10, 48, 14, true}, {88, 11, 32, 9, false},
               {88, 12, 48, 14, true}, {88, 15, 48, 14, true}, {88, 16, 32, 9, false},
               {70, 40, 48, 14, true}, {70, 42, 48, 14, true}, {70, 41, 32, 9, false},
               {70, 20, 32, 9, false}};
  for (const auto& c : cases) {
    const tStatusRead s = SmallStatusRead(c.mod, c.app);
    EXPECT_EQ(s.addr, c.addr) << int(c.mod) << "/" << c.app;
    EXPECT_EQ(s.count, c.count) << int(c.mod) << "/" << c.app;
    EXPECT_EQ(s.full, c.full) << int(c.mod) << "/" << c.app;
  }
}

struct SmallCase {
  const char* name;
  const char* model;
  const tMonitorDesc* desc;
  int app;  // the emulator's default revision: the full record on the 272 and 382, the short
            // one on the 381
  int inputs;
};
class MonitorSmallLamps : public ::testing::TestWithParam<SmallCase> {};

// Input 1 in First Alarm: its lamp shows red while the panel lights it and off between, never
// green or grey; the last input stays off.
TEST_P(MonitorSmallLamps, RedThenGreen) {
  const SmallCase& c = GetParam();
  Rig r(c.model, *c.desc, "1:on");
  ASSERT_EQ(r.mon.Numbers.size(), size_t(c.inputs));
  r.PollFor(100);
  std::set<TColor> seen;
  for (int i = 0; i < 100; ++i) {
    r.mon.DoSimul();
    ASSERT_TRUE(r.mon.Input(1).input);
    seen.insert(r.mon.Lamps[0].field->Color());
    EXPECT_EQ(r.mon.Lamps[size_t(c.inputs - 1) * 9].field->Color(), clBtnFace);
  }
  EXPECT_EQ(seen, (std::set<TColor>{clRed, clBtnFace}));
  EXPECT_FALSE(r.mon.SyncTime.Visible());
  EXPECT_EQ(r.mon.ClockLine.Visible(), c.desc->timeSample);  // the 272/381 "Set Time" line
}

const SmallCase kSmall[] = {
    {"v272", "272", &cVek272Mon, 9, 16},
    {"v381", "381", &cVek381Mon, 11, 8},
    {"v382", "382", &cVek382Mon, 17, 16},
};
INSTANTIATE_TEST_SUITE_P(Monitor, MonitorSmallLamps, ::testing::ValuesIn(kSmall),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

// ---- the rack modules ---------------------------------------------------------------------------

namespace {

// The event buttons each monitor has: "Erase Events" on the 7xx and the 494 (not on the 383,
// the 384 or the 493), "Show Events" everywhere with a clock line but hidden on the 384. A
// monitor without the button erases nothing.
TEST(MonitorTable, EventButtons) {
  const struct {
    const char* model;
    const tMonitorDesc* desc;
    bool erase, show;
  } cases[] = {{"753", &cVek753Mon, true, true},  {"751", &cVek751Mon, true, true},
               {"383", &cVek383Mon, false, true}, {"384", &cVek384Mon, false, false},
               {"494", &cVek494Mon, true, true},  {"493", &cVek493Mon, false, true}};
  for (const auto& c : cases) {
    Rig r(c.model, *c.desc);
    EXPECT_EQ(r.mon.EraseEvents.Visible(), c.erase) << c.model;
    EXPECT_EQ(r.mon.ShowEvents.Visible(), c.show) << c.model;
    r.tx.commands.clear();
    r.mon.EraseEventsClick();
    EXPECT_EQ(r.tx.commands.empty(), !c.erase) << c.model;
  }
}

// Bit 7 of the flag word rising restarts the blink phase of the small panels (all three
// flags on); the rack modules blink with their own clock only. Two rigs run the same polls,
// one with bit 7 rising in the status replies at poll 7: the phases part on the 272 and stay
// equal on the 493.
TEST(MonitorRack, BlinkRestartOnlyOnTheSmallPanels) {
  const struct {
    const char* model;
    const tMonitorDesc* desc;
    int app;
    bool restarts;
  } cases[] = {{"272", &cVek272Mon, 9, true}, {"493", &cVek493Mon, -1, false}};
  for (const auto& c : cases) {
    Rig plain(c.model, *c.desc, "", 0, 0, c.app), edge(c.model, *c.desc, "", 0, 0, c.app);
    bool rise = false;
    edge.tx.reshape = [&rise](const Bytes& q, Bytes& a) {
      if (rise && q.at(1) == 0x03 && (q.at(2) << 8 | q.at(3)) == cRegStatus && a.size() > 10)
        a[3 + 7] |= 0x80;  // StaFlg, word 3, low byte
    };
    const auto phases = [](const TMonitor& m) {
      return std::array<bool, 3>{m.Tim4Hz(), m.Tim2Hz(), m.Tim1Hz()};
    };
    bool parted = false;
    const auto poll = [&] {
      plain.mon.DoSimul();
      edge.mon.DoSimul();
      ASSERT_EQ(plain.tx.now, edge.tx.now) << c.model;
      if (phases(plain.mon) != phases(edge.mon)) parted = true;
    };
    // Until the 4 Hz phase is off (the first poll switches all three on).
    for (int i = 0; i < 200 && (i < 2 || plain.mon.Tim4Hz()); ++i) poll();
    ASSERT_FALSE(plain.mon.Tim4Hz()) << c.model;
    rise = true;
    for (int i = 0; i < 5; ++i) {
      poll();
      if (i == 0 && c.restarts) {
        EXPECT_EQ(phases(edge.mon), (std::array<bool, 3>{true, true, true})) << c.model;
      }
    }
    EXPECT_EQ(parted, c.restarts) << c.model;
  }
}

TEST(MonitorRack, ModuleTypeTexts) {
  const struct {
    uint16_t typ;
    const char* text;
  } cases[] = {{0, "$00, Empty"},       {21, "$15, Input-16x"},   {38, "$26, SSR-4x6A"},
               {76, "$4C, Relay-8x5A"}, {131, "$83, Relay-8x8A"}, {1, "$01, Undef"},
               {255, "$FF, Undef"}};
  for (const auto& c : cases) EXPECT_EQ(ModuleTypeText(c.typ), c.text) << c.typ;
}

// The 493: input lamps red when set, the module types, four events per poll each shown once,
// an output command carried out by the next poll (a second click replaces the first).
TEST(MonitorRack, Vek493LampsTypesEventsAndCommands) {
  Rig r("493", cVek493Mon, "1:on,48:on,20:pulse=100ms@0/300ms");
  r.host.eventsVisible = true;
  ASSERT_EQ(r.mon.Lamps.size(), 48u);
  EXPECT_FALSE(r.mon.SyncTime.Visible());
  EXPECT_EQ(r.mon.Test.Caption(), "LAMP TEST");
  r.PollFor(100);
  EXPECT_EQ(r.mon.Lamps[0].field->Color(), clRed);
  EXPECT_EQ(r.mon.Lamps[47].field->Color(), clRed);
  EXPECT_EQ(r.mon.Lamps[1].field->Color(), clBtnFace);
  ASSERT_EQ(r.mon.ModuleTypes.size(), 3u);
  EXPECT_EQ(r.mon.ModuleTypes[0]->Caption(), "Modul-1 Type:");
  EXPECT_EQ(r.mon.ModuleTypes[0]->Text(), "$15, Input-16x");
  EXPECT_EQ(r.mon.ModuleTypes[1]->Text(), "$4C, Relay-8x5A");
  EXPECT_EQ(r.mon.ModuleTypes[2]->Text(), "$83, Relay-8x8A");
  r.PollFor(3000);
  const auto& lines = r.host.Events().Lines();
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
  // Lamp test: every lamp red.
  r.mon.TestDown();
  r.mon.DoSimul();
  for (const tLamp& l : r.mon.Lamps) EXPECT_EQ(l.field->Color(), clRed);
  r.mon.TestUp();
  // Output commands.
  r.mon.OutputCommand(1, 2, true, false);
  r.mon.OutputCommand(1, 3, true, false);  // replaces the first
  EXPECT_TRUE(r.mon.CommandPending());
  r.mon.DoSimul();
  EXPECT_FALSE(r.mon.CommandPending());
  EXPECT_EQ(r.Read(65), 8);
  r.mon.OutputCommand(1, 5, true, false);
  r.mon.DoSimul();
  EXPECT_EQ(r.Read(65), 8 + 32);
  r.mon.OutputCommand(1, 3, false, false);
  r.mon.DoSimul();
  EXPECT_EQ(r.Read(65), 32);
  r.mon.OutputCommand(2, 0, true, true);
  r.mon.DoSimul();
  EXPECT_EQ(r.Read(72), 1);
  // Stopping the scan of a rack module also disconnects the port; closing the window stops it.
  r.mon.StartScan.SetChecked(false);
  EXPECT_FALSE(r.link.open);
  r.link.open = true;
  r.mon.StartScan.SetChecked(true);
  r.mon.FormClose();
  EXPECT_FALSE(r.mon.StartScan.Checked());
  EXPECT_FALSE(r.link.open);
}

// The 494 reads its log by sequence number: a history of 20 events and the power-up come in
// order, six at most per read, each once; then only what is new.
TEST(MonitorRack, Vek494LogBySequenceNumber) {
  Rig r("494", cVek494Mon, "", 0, 20);
  r.host.eventsVisible = true;
  ASSERT_GT(r.det.AppSof, 4);
  for (int i = 0; i < 3; ++i) r.mon.DoSimul();
  EXPECT_EQ(r.mon.Seq(), 18u);  // three reads of six
  for (int i = 0; i < 10; ++i) r.mon.DoSimul();
  EXPECT_EQ(r.mon.Seq(), 21u);
  const auto& lines = r.host.Events().Lines();
  ASSERT_EQ(lines.size(), 21u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string l = lines[i];
    const std::string text = l.substr(l.find(" - "));
    if (i == 20)
      EXPECT_EQ(text, " -  Seq=21 POWER");
    else
      EXPECT_EQ(text, " -  Seq=" + std::to_string(i + 1) + (i < 48 ? " SET" : " CLEAR") +
                          " Channel=" + std::to_string(i + 1));
  }
  // The head of the log read is the status: STATUS lamp lime (EEPROM good).
  EXPECT_EQ(r.mon.LampT.Color(), clLime);
  EXPECT_EQ(r.mon.ClockLine.Text().substr(0, 5), "Read=");
  // A new event after the history.
  r.ops.ModWrite(cRegCmd, 0, true);
  r.ops.ModWrite(cRegCmd, 5, true);  // input command: toggles input 5
  r.PollFor(100);
  EXPECT_EQ(lines.size(), 22u);
  EXPECT_NE(lines.back().find(" Seq=22 SET Channel=5"), std::string::npos) << lines.back();
  // At the largest sequence number the read does not wrap to the start of the log.
  r.mon.SetSeq(UINT32_MAX);
  r.PollFor(100);
  EXPECT_EQ(lines.size(), 22u);
  EXPECT_EQ(r.mon.Seq(), UINT32_MAX);
}

// The 272's key samples read 100 times show each sample once, as the device's own records
// would: one line per input, numbered by the monitor. The moments are reckoned back from the
// device time passed in, taken before the read (the fake link's 10 ms are not reckoned in; the
// release is seen 20 ms after the contact opens).
TEST(MonitorEvents, SmallPanelKeySamplesOnceEach) {
  Rig r("272", cVek272Mon, "1:on@100ms,3:on@100ms,1:off@2000ms");
  r.mon.StartScan.SetChecked(false);
  r.host.eventsVisible = true;
  for (int i = 0; i < 100; ++i) {
    r.now += 20;
    r.mon.ReadKeySamples(r.host.Now());
  }
  EXPECT_EQ(r.host.Events().Text(),
            "13/12/26 07:00:00.095 -  Seq=1 SET Channel=1\n"
            "13/12/26 07:00:00.095 -  Seq=2 SET Channel=3\n"
            "13/12/26 07:00:02.010 -  Seq=3 CLEAR Channel=1");
  EXPECT_EQ(r.mon.KeySamples().RunningSeq(), 3u);
}

// A model without the sample registers: one QUERY FAIL record at the PC time.
TEST(MonitorEvents, KeySampleReadFailureShowsQueryFail) {
  Rig r("753", cVek753Mon);
  r.mon.StartScan.SetChecked(false);
  r.host.Events().Clear();
  r.mon.ReadKeySamples(r.host.Now());
  const TDateTime pc{ZonetoDateTime(0, 0).ms + Start() + r.now};
  EXPECT_EQ(r.host.Events().Text(),
            FormatDateTime("dd/mm/yy hh:nn:ss.zzz", pc) + " -  Seq=1 QUERY FAIL");
}

}  // namespace
