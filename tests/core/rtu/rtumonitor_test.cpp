// The RTU live monitor over a register image: the state and quality texts, the whole poll
// cycle, a refused record that must not stall the cycle, the held test keys, the commands and
// "SetTime by PC".
#include "rtu/rtumonitor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/errors.h"

using namespace vek;

namespace {

// Answers 0x03 from an image, takes 0x10 writes into it and records them; reads that start at
// a register of `refuse` fail.
class RtuImage : public ITransactor {
 public:
  // Reading an unset register through operator[] inserts it with 0, so any register the fill
  // leaves out reads as zero.
  std::map<uint16_t, uint16_t> regs;
  std::set<uint16_t> refuse;
  std::vector<std::pair<uint16_t, std::vector<uint16_t>>> writes;
  std::vector<uint16_t> reads;  // start registers
  // Reported both through ComBsy and through Host's busy checks.
  bool busy = false;

  Bytes ModTxRx(const Bytes& q, bool) override {
    // The code reads the request as q[1] for the function, then the start register at q[2..3] and
    // the register count at q[4..5], each big-endian.
    const uint16_t a = uint16_t(q[2] << 8 | q[3]), n = uint16_t(q[4] << 8 | q[5]);
    if (q[1] == 0x03) {
      reads.push_back(a);
      // The start register is recorded before the throw, so refused reads still appear in reads.
      if (refuse.count(a)) throw EVekError("Modbus Device Failure");
      // The reply is the node, the function, a byte count of 2n, then each word high byte first.
      Bytes r{q[0], 0x03, uint8_t(2 * n)};
      for (uint16_t i = 0; i < n; ++i) {
        const uint16_t v = regs[uint16_t(a + i)];
        r.push_back(uint8_t(v >> 8));
        r.push_back(uint8_t(v));
      }
      return r;
    }
    // Any function other than 0x03 is treated as a multi-register write. Its values start at q[7],
    // after the byte count at q[6], and they also update regs.
    std::vector<uint16_t> w;
    for (uint16_t i = 0; i < n; ++i) {
      const uint16_t v = uint16_t(q[7 + 2 * i] << 8 | q[8 + 2 * i]);
      w.push_back(v);
      regs[uint16_t(a + i)] = v;
    }
    writes.emplace_back(a, w);
    // A write is answered with the first six bytes of its request.
    return Bytes(q.begin(), q.begin() + 6);
  }
  uint8_t ComNod() const override { return 1; }
  bool ComBsy() const override { return busy; }
};

class Host : public IRtuHost {
 public:
  explicit Host(RtuImage& d) : dev(d), ops(d) {}
  RtuImage& dev;
  TModOps ops;
  int botMod = 96;
  bool connected = true;
  int discoveries = 0, disconnects = 0;
  std::string discoveryError;
  // IsBusy overwrites this slot, so only the last sender refused while busy is kept.
  TField* replay = nullptr;  // the launcher's one replay slot
  std::vector<std::string> errors;
  std::vector<std::function<void()>> posted;
  // 2025-01-01 00:00:10, which SetTime turns into the registers 10, 0, 9132.
  TDateTime now = EncodeDateTime(2025, 1, 1, 0, 0, 10);

  // The sender is stored only when the device is busy, so a free line leaves replay unchanged.
  bool IsBusy(TField* sender, bool) override {
    if (dev.busy) replay = sender;
    return dev.busy;
  }
  bool Busy() override { return dev.busy; }
  TModOps& Ops() override { return ops; }
  int BotMod() override { return botMod; }
  bool Connected() override { return connected; }
  void Discovery() override {
    ++discoveries;
    if (!discoveryError.empty()) throw EVekError(discoveryError);
  }
  void Disconnect() override { ++disconnects; }
  void StatBar(TField& bar) override { bar.SetText("Status"); }
  // Each reported exception is kept as its message text for comparison.
  void HandleError(std::exception_ptr e) override {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(x.what());
    }
  }
  TDateTime Now() override { return now; }
  // Posted calls are queued and never run here; a test runs them by hand.
  void Post(std::function<void()> f) override { posted.push_back(std::move(f)); }
};

// Low word first: 0x0A01A8C0 puts 0xA8C0 at reg and 0x0A01 at reg+1.
void Put32(RtuImage& d, uint16_t reg, uint32_t v) {
  d.regs[reg] = uint16_t(v & 0xFFFF);
  d.regs[uint16_t(reg + 1)] = uint16_t(v >> 16);
}

// An RTU with every record set to values whose texts are known.
void Fill(RtuImage& d) {
  Put32(d, 256, 0x0A01A8C0);  // 192.168.1.10
  Put32(d, 258, 0x0101A8C0);  // 192.168.1.1
  Put32(d, 260, 0x00FFFFFF);  // 255.255.255.0
  // The MAC is shown low byte first within each word, so 0x3412, 0x7856, 0xBC9A read as
  // 12:34:56:78:9A:BC.
  d.regs[266] = 0x3412, d.regs[267] = 0x7856, d.regs[268] = 0xBC9A;
  // Milliseconds of the day: 12*3600000 + 34*60000 + 56789 = 45296789.
  Put32(d, 512, 45296789);  // 12:34:56.789
  // This day count is days since 2000-01-01, as the SetTime test shows. 9131 and 9133 are the days
  // before and after it.
  d.regs[514] = 9132;       // 2025-01-01
  // The RTC time is in seconds, not milliseconds: 3600 + 60 + 1 = 3661, and it is shown without a
  // fraction.
  Put32(d, 516, 3661);      // 01:01:01
  d.regs[518] = 9131;
  Put32(d, 520, 5);  // 00:00:00.005
  d.regs[522] = 9133;
  // Quality code 16, which the monitor shows as "16 - Comm Blind".
  d.regs[527] = 16;
  // tDir3err: RegIni RegErr RamErr NvrErr EepErr EepSta SfmErr SfmSta CfgErr RtcErr WdtErr
  // WdtCnt PrnErr PrnSta SysSta
  const uint16_t err[15] = {0, 11, 20, 0, 42, 0, 52, 0, 999, 84, 162, 3, 0, 0, 153};
  // The fifteen status words are written in the listed order. WdtErr 162 and WdtCnt 3 together
  // give "162 - watchdog occured c:3".
  for (uint16_t i = 0; i < 15; ++i) d.regs[uint16_t(3328 + i)] = err[i];
  // The file-erase code 132 and the event-erase code 0.
  d.regs[784] = 132, d.regs[785] = 0;
  // Eleven socket records, 16 registers apart, starting at 1024.
  for (uint16_t k = 0; k < 11; ++k) {
    const uint16_t b = uint16_t(1024 + 16 * k);
    d.regs[b] = uint16_t(k + 1);
    // Only the first socket gets state 101 ("connected"). The rest get 0, shown as "0 - unused".
    d.regs[b + 1] = k == 0 ? 101 : 0;
    d.regs[b + 2] = 0x1AF;
    d.regs[b + 3] = 7;
    // Taken low byte first, 0x0200007F reads as 127.0.0.2.
    Put32(d, uint16_t(b + 4), 0x0200007F);
    d.regs[b + 6] = 502;
    d.regs[b + 7] = 0xBEEF;
    Put32(d, uint16_t(b + 8), 70000);
    Put32(d, uint16_t(b + 10), 2);
  }
}

struct Fixture : ::testing::Test {
  RtuImage dev;
  Host host{dev};
  TDir3sim1Model m{host};
  void SetUp() override {
    Fill(dev);
    // Scanning is switched on before any test polls.
    m.StartScan.SetChecked(true);
  }
  void Cycle() {
    // Fifteen polls make one cycle: the four records, then the eleven sockets, one read per poll.
    for (int i = 0; i < 15; ++i) m.Poll();
  }
  std::vector<uint16_t> WritesTo(uint16_t reg) const {
    std::vector<uint16_t> v;
    for (const auto& [a, w] : dev.writes)
      if (a == reg) v.push_back(w.at(0));
    return v;
  }
};

}  // namespace

TEST(Dir3State, CodesAndTheErrorFreeText) {
  const struct {
    uint16_t code;
    const char* zero;
    const char* want;
  } cases[] = {
      {0, "ok", "0 - ok"},
      {0, "unused", "0 - unused"},
      {1, "ok", "1 - undeclared function code"},
      {4, "ok", "4 - device failure"},
      {5, "ok", "5 - Undef"},
      {31, "ok", "31 - nvram inefficiently (odd)located"},
      {76, "ok", "76 - file checksum"},
      {110, "ok", "110 - query purged"},
      {136, "ok", "136 - nvram/events erased"},
      {162, "ok", "162 - watchdog occured"},
      {164, "ok", "164 - network restarted"},
      {165, "ok", "165 - Undef"},
      {200, "ok", "200 - start of menu"},
      {216, "ok", "216 - end of menu"},
      {217, "ok", "217 - Undef"},
      {999, "ok", "999 - Undef"},
      {65535, "ok", "65535 - Undef"},
  };
  // Code 0 takes the text passed in, and codes with no entry give "Undef", including the gaps at
  // 5, 165 and 217 between known codes.
  for (const auto& c : cases) EXPECT_EQ(Dir3State(c.code, c.zero), c.want) << c.code;
}

TEST(Dir3State, IrigQualityTexts) {
  // 1 to 7 are Sync grades and 8 to 11 are Weak grades. 12 to 14 and everything from 18 up are
  // Undefined, apart from 15, 16 and 17.
  const std::pair<uint16_t, const char*> cases[] = {
      {0, "Best Lock"},    {1, "Sync <1ns"},      {7, "Sync <1ms"},  {8, "Weak <10ms"},
      {11, "Weak <10sec"}, {12, "Undefined"},     {14, "Undefined"}, {15, "Failure"},
      {16, "Comm Blind"},  {17, "Manual <Rtcc>"}, {18, "Undefined"}, {65535, "Undefined"}};
  for (const auto& [q, t] : cases) EXPECT_EQ(Dir3IrgQuality(q), t) << q;
}

TEST(Dir3State, SetTimeRegistersInSeconds) {
  // Seconds of the day, low word first, then days since 2000-01-01.
  EXPECT_EQ(Dir3AdjRegs(EncodeDateTime(2025, 1, 1, 0, 0, 10)),
            (std::array<uint16_t, 3>{10, 0, 9132}));
  // Milliseconds are dropped: 86399 seconds is 0x1517F, which splits into 0x517F = 20863 low and 1
  // high.
  EXPECT_EQ(Dir3AdjRegs(EncodeDateTime(2000, 1, 1, 23, 59, 59, 999)),
            (std::array<uint16_t, 3>{20863, 1, 0}));  // 86399 = 0x1517F
  EXPECT_EQ(Dir3AdjRegs(EncodeDateTime(2000, 1, 2)), (std::array<uint16_t, 3>{0, 0, 1}));
  // A time before 2000-01-01 gives all three registers as 0.
  EXPECT_EQ(Dir3AdjRegs(EncodeDateTime(1999, 12, 31, 23, 59, 59)),
            (std::array<uint16_t, 3>{0, 0, 0}));
}

TEST_F(Fixture, OneCycleFillsEveryArea) {
  Cycle();
  // After fifteen steps the sequence is back at step 0.
  EXPECT_EQ(m.Seq(), 0);
  EXPECT_EQ(dev.reads, (std::vector<uint16_t>{256, 512, 3328, 784, 1024, 1040, 1056, 1072, 1088,
                                              1104, 1120, 1136, 1152, 1168, 1184}));
  EXPECT_EQ(m.IpAdr.Text(), "192.168.1.10");
  EXPECT_EQ(m.Gateway.Text(), "192.168.1.1");
  EXPECT_EQ(m.Mask.Text(), "255.255.255.0");
  EXPECT_EQ(m.Mac.Text(), "12:34:56:78:9A:BC");
  EXPECT_EQ(m.SysTime.Text(), "2025/01/01 - 12:34:56.789");
  // Day 9131 is the day before 2025-01-01, and the RTC time carries no milliseconds.
  EXPECT_EQ(m.RtcTime.Text(), "2024/12/31 - 01:01:01");
  EXPECT_EQ(m.IrgTime.Text(), "2025/01/02 - 00:00:00.005");
  EXPECT_EQ(m.IrgQlt.Text(), "16 - Comm Blind");
  EXPECT_EQ(m.SysSta.Text(), "153 - running");
  EXPECT_EQ(m.CfgErr.Text(), "999 - Undef");
  EXPECT_EQ(m.SfmErr.Text(), "52 - flash identification fail");
  EXPECT_EQ(m.RamErr.Text(), "20 - sram test fail");
  EXPECT_EQ(m.NvrErr.Text(), "0 - ok");
  EXPECT_EQ(m.EepErr.Text(), "42 - eeprom identification fail");
  EXPECT_EQ(m.RegErr.Text(), "11 - registry odd located");
  EXPECT_EQ(m.RtcErr.Text(), "84 - rtcc power fail");
  EXPECT_EQ(m.WdtErr.Text(), "162 - watchdog occured c:3");
  EXPECT_EQ(m.PrnErr.Text(), "0 - ok");
  EXPECT_EQ(m.FilErs.Text(), "132 - all files erased");
  EXPECT_EQ(m.EvnErs.Text(), "0 - ok");
  const auto& g = m.Grid();
  EXPECT_EQ(g[0][0], "Socket");
  EXPECT_EQ(g[0][8], "Error Count");
  // Grid columns do not follow register order: b+2 ($01AF) comes before b+7 ($BEEF), which comes
  // before b+3 (7).
  EXPECT_EQ(g[1], (std::array<std::string, 9>{"1 - 1", "101 - connected", "$01AF", "$BEEF", "7",
                                              "127.0.0.2", "502", "70000", "2"}));
  EXPECT_EQ(g[11][0], "11 - 11");
  EXPECT_EQ(g[11][1], "0 - unused");
  EXPECT_TRUE(host.errors.empty());
  // The reads of a poll cycle pass the log flag false: nothing is written.
  EXPECT_TRUE(dev.writes.empty());
}

TEST_F(Fixture, ARefusedRecordMarksItsAreaAndTheCycleGoesOn) {
  dev.refuse = {3328};
  Cycle();
  Cycle();
  // Every step ran twice: the refused one did not hold the cycle.
  EXPECT_EQ(dev.reads.size(), 30u);
  EXPECT_EQ(std::count(dev.reads.begin(), dev.reads.end(), 3328), 2);
  // One error for each refused read, so one per cycle.
  EXPECT_EQ(host.errors,
            (std::vector<std::string>{"Modbus Device Failure", "Modbus Device Failure"}));
  EXPECT_TRUE(m.Failed(TDir3Area::Status));
  EXPECT_EQ(m.StatusGroup.FontColor(), clRed);
  // The failed area's fields are emptied, while the other areas keep their values.
  EXPECT_EQ(m.SysSta.Text(), "");
  EXPECT_FALSE(m.Failed(TDir3Area::Timing));
  EXPECT_EQ(m.TimingGroup.FontColor(), clBlack);
  EXPECT_EQ(m.IpAdr.Text(), "192.168.1.10");
  EXPECT_EQ(m.FilErs.Text(), "132 - all files erased");
  EXPECT_EQ(m.Grid()[11][0], "11 - 11");
  // The record answers again: the mark goes.
  dev.refuse.clear();
  Cycle();
  EXPECT_FALSE(m.Failed(TDir3Area::Status));
  EXPECT_EQ(m.StatusGroup.FontColor(), clBlack);
  EXPECT_EQ(m.SysSta.Text(), "153 - running");
}

TEST_F(Fixture, ARefusedSocketMarksItsRowOnly) {
  // 1024 + 64 is socket record k = 4, which is socket 5 and grid row 5, since row 0 holds the
  // headers.
  dev.refuse = {1024 + 16 * 4};
  Cycle();
  EXPECT_TRUE(m.SocketFailed(5));
  EXPECT_FALSE(m.SocketFailed(4));
  EXPECT_TRUE(m.Failed(TDir3Area::Sockets));
  EXPECT_EQ(m.Grid()[5][0], "");
  EXPECT_EQ(m.Grid()[6][0], "6 - 6");
  dev.refuse.clear();
  Cycle();
  EXPECT_FALSE(m.Failed(TDir3Area::Sockets));
  EXPECT_EQ(m.Grid()[5][0], "5 - 5");
}

TEST_F(Fixture, HeldBellIsRepeatedAfterEveryPollAndReleasedOnce) {
  m.KeyDown(1);
  EXPECT_TRUE(m.TstOt2());
  for (int i = 0; i < 3; ++i) m.Poll();
  m.KeyUp(1);
  m.Poll();
  EXPECT_FALSE(m.TstOt2());
  // KeyDown writes 1000 once, and each of the three polls repeats it, for four writes. KeyUp
  // writes 0 once, and the poll after it writes nothing more.
  EXPECT_EQ(WritesTo(791), (std::vector<uint16_t>{1000, 1000, 1000, 1000, 0}));
  // Key 1 touches only register 791, not those of keys 0 and 2.
  EXPECT_TRUE(WritesTo(790).empty());
  EXPECT_TRUE(WritesTo(792).empty());
}

TEST_F(Fixture, AFailedReadSkipsTheRepeatedKeyWrites) {
  dev.refuse = {256};
  m.KeyDown(0);
  // The refused step skips the repeat, so only the write from KeyDown and the one after step 1
  // appear.
  m.Poll();  // step 0 refused
  m.Poll();  // step 1
  EXPECT_EQ(WritesTo(790), (std::vector<uint16_t>{1000, 1000}));
}

TEST_F(Fixture, AReleaseDuringATransactionIsWrittenWhenTheLineIsFree) {
  m.KeyDown(2);
  dev.busy = true;
  // A release while the line is busy is kept as pending. The key already reads as up, and the
  // release does not go into the replay slot.
  m.KeyUp(2);
  EXPECT_TRUE(m.ReleasePending(2));
  EXPECT_FALSE(m.TstFau());
  EXPECT_EQ(host.replay, nullptr);  // the launcher's replay slot is not used for it
  dev.busy = false;
  // AppIdle on a free line writes the pending release, the 0 after the 1000 from KeyDown.
  m.AppIdle();
  EXPECT_FALSE(m.ReleasePending(2));
  EXPECT_EQ(WritesTo(792), (std::vector<uint16_t>{1000, 0}));
}

TEST_F(Fixture, APressReplayedAfterTheReleaseDoesNotHoldTheKey) {
  dev.busy = true;
  m.KeyDown(0);
  // A press on a busy line writes nothing and parks its button in the replay slot.
  ASSERT_EQ(host.replay, &m.TestHorn);
  m.KeyUp(0);
  dev.busy = false;
  // The press is replayed after its release. The only write seen is the release's 0, and the key
  // does not stay held.
  host.replay->Click();  // the launcher replays the press later
  m.AppIdle();
  m.Poll();
  EXPECT_FALSE(m.TstOt1());
  EXPECT_EQ(WritesTo(790), (std::vector<uint16_t>{0}));
}

TEST_F(Fixture, SingleStepKeys) {
  const struct {
    TField* f;
    uint16_t reg, value;
  } cases[] = {{&m.Thd, 790, 1000}, {&m.Thu, 790, 0},    {&m.Tbd, 791, 1000},
               {&m.Tbu, 791, 0},    {&m.Tfd, 792, 1000}, {&m.Tfu, 792, 0}};
  for (const auto& c : cases) {
    dev.writes.clear();
    c.f->Click();
    ASSERT_EQ(dev.writes.size(), 1u) << c.f->Caption();
    EXPECT_EQ(dev.writes[0].first, c.reg) << c.f->Caption();
    EXPECT_EQ(dev.writes[0].second, std::vector<uint16_t>{c.value}) << c.f->Caption();
  }
}

TEST_F(Fixture, CommandsWriteTheirRegister) {
  const struct {
    const char* caption;
    uint16_t reg, value;
  } cases[] = {{"ACK", 786, 1},
               {"RESET", 787, 1},
               {"HORN OFF", 788, 1},
               {"HORN ON", 789, 1},
               {"Reboot System", 785, 49423},
               {"Restart Pipes", 785, 49203},
               {"Restart Network", 785, 49169},
               {"Safe Mode Request", 785, 49186}};
  for (const auto& c : cases) {
    dev.writes.clear();
    // Buttons are looked up by their caption.
    TField* f = m.Find(c.caption);
    ASSERT_NE(f, nullptr) << c.caption;
    f->Click();
    ASSERT_EQ(dev.writes.size(), 1u) << c.caption;
    EXPECT_EQ(dev.writes[0].first, c.reg) << c.caption;
    EXPECT_EQ(dev.writes[0].second, std::vector<uint16_t>{c.value}) << c.caption;
  }
  // During a transaction the click waits in the launcher's replay slot.
  dev.writes.clear();
  // On a busy line the click writes nothing, and the button waits in the replay slot.
  dev.busy = true;
  m.Reboot.Click();
  EXPECT_TRUE(dev.writes.empty());
  EXPECT_EQ(host.replay, &m.Reboot);
}

TEST_F(Fixture, SetTimeByPcWritesSecondsAndDays) {
  m.SetTime.Click();
  ASSERT_EQ(dev.writes.size(), 1u);
  // The three registers from 544 get the seconds of the day in two words and the day count, taken
  // from host.now.
  EXPECT_EQ(dev.writes[0].first, 544);
  EXPECT_EQ(dev.writes[0].second, (std::vector<uint16_t>{10, 0, 9132}));
}

TEST_F(Fixture, IdlePostsOnePollAndFollowsTheDetectedModel) {
  m.AppIdle();
  m.AppIdle();
  // A second AppIdle posts nothing while the first posted poll has not run yet.
  ASSERT_EQ(host.posted.size(), 1u);  // one poll message at a time
  // Running the posted poll advances the step to 1 and lets the host set the status bar.
  host.posted[0]();
  EXPECT_EQ(m.Seq(), 1);
  EXPECT_EQ(m.StatusBar.Text(), "Status");
  // The port closed: scanning stops, the port is released and the window cleaned.
  host.connected = false;
  m.AppIdle();
  EXPECT_FALSE(m.StartScan.Checked());
  EXPECT_EQ(host.disconnects, 1);
  EXPECT_EQ(m.IpAdr.Text(), "");
  // Another model detected: the window closes.
  m.form.SetVisible(true);
  // A bottom model other than 96 makes the next AppIdle hide the window.
  host.botMod = 138;
  m.AppIdle();
  EXPECT_FALSE(m.Visible());
}

TEST_F(Fixture, StartScanRunsDiscoveryAndFailsBackOff) {
  m.StartScan.SetChecked(false);
  host.discoveries = 0;
  host.discoveryError = "No Response";
  // A user check runs discovery once. Its error is reported and the box is unchecked again.
  m.StartScan.UserChecked(true);
  EXPECT_EQ(host.discoveries, 1);
  EXPECT_FALSE(m.StartScan.Checked());
  EXPECT_EQ(host.errors, std::vector<std::string>{"No Response"});
}

TEST_F(Fixture, CleanupEmptiesFieldsAndLamps) {
  Cycle();
  m.LampHorn.SetColor(clRed);
  // Unchecking the scan disconnects once and clears the window.
  m.StartScan.SetChecked(false);
  EXPECT_EQ(host.disconnects, 1);
  for (TField* f : m.Fields()) {
    if (f->Kind() == TFieldKind::Edit) {
      EXPECT_EQ(f->Text(), "") << f->Name();
    }
  }
  EXPECT_EQ(m.LampHorn.Color(), clBtnFace);
  EXPECT_EQ(m.Grid()[1][0], "");
  // Socket rows are cleared, but the header row is kept.
  EXPECT_EQ(m.Grid()[0][0], "Socket");
}

TEST_F(Fixture, DoNetVarsReadsTheNetworkRecord) {
  const tDir3net n = m.DoNetVars();
  // IpnAdr joins the low word 0xA8C0 and the high word 0x0A01 into one 32-bit value.
  EXPECT_EQ(n.IpnAdr, 0x0A01A8C0u);
  EXPECT_EQ(m.IpAdr.Text(), "192.168.1.10");
}
