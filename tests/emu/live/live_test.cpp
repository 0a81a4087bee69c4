// The live working of the emulated devices, driven with protocol data units at chosen times:
// status records, keys, remote inputs, numbered events, the samples at 2560 and the 494 log.
#include "vekemu/live/live.h"

#include <gtest/gtest.h>

#include "isa/isa18.h"  // the lamp colour numbers, as the master reads them
#include "models/vekmodels.h"
#include "vekemu/device/device.h"

using vekemu::Bytes;
using vekemu::Device;
using vekemu::DeviceOptions;

namespace {

// 2025-01-31 10:00:00.000 on the device clock (days since 2000: 9162).
constexpr int64_t kWall = 9162LL * 86'400'000 + 10LL * 3'600'000;

struct Emu {
  int64_t now = 0;
  Device dev;
  Emu(const char* model, const std::string& inputs = "", int app = -1)
      : dev(*vekemu::FindModel(model), Opts(inputs, app, &now)) {}
  static DeviceOptions Opts(const std::string& inputs, int app, const int64_t* now) {
    DeviceOptions o;
    o.AppRev = app;
    o.Inputs = inputs;
    o.StartMs = 0;
    o.WallMs = [now] { return kWall + *now; };  // the device clock runs with the test's time
    return o;
  }
  Bytes Ask(const Bytes& pdu) {
    auto r = dev.Handle(pdu, now);
    EXPECT_TRUE(r.has_value());
    return r.value_or(Bytes{});
  }
  std::vector<uint16_t> Read(uint16_t a, uint16_t n) {
    Bytes r = Ask({3, uint8_t(a >> 8), uint8_t(a), uint8_t(n >> 8), uint8_t(n)});
    if (r.size() != 2u + 2 * n) {
      ADD_FAILURE() << "read of " << a << " refused";
      return std::vector<uint16_t>(n, 0);
    }
    std::vector<uint16_t> v;
    for (size_t i = 0; i < n; ++i) v.push_back(uint16_t(r[2 + 2 * i] << 8 | r[3 + 2 * i]));
    return v;
  }
  uint16_t Reg(uint16_t a) { return Read(a, 1)[0]; }
  // Reads at time t (so that everything due by then has happened).
  uint16_t RegAt(int64_t t, uint16_t a) {
    now = t;
    return Reg(a);
  }
  int Write(uint16_t a, std::vector<uint16_t> v) {
    Bytes b{0x10, uint8_t(a >> 8), uint8_t(a), 0, uint8_t(v.size()), uint8_t(2 * v.size())};
    for (auto w : v) b.push_back(uint8_t(w >> 8)), b.push_back(uint8_t(w));
    Bytes r = Ask(b);
    return r.size() == 2 && (r[0] & 0x80) ? r[1] : 0;
  }
  void Key(uint16_t code) {
    ASSERT_EQ(Write(15, {0}), 0);
    ASSERT_EQ(Write(15, {code}), 0);
  }
  void Unlocked(uint16_t code) {
    ASSERT_EQ(Write(15, {0}), 0);
    ASSERT_EQ(Write(15, {vek::xCmdEnb}), 0);
    ASSERT_EQ(Write(15, {code}), 0);
  }
  void Coil(uint16_t c, bool on) {
    Bytes r = Ask({5, uint8_t(c >> 8), uint8_t(c), uint8_t(on ? 0xFF : 0), 0});
    ASSERT_EQ(r.size(), 5u);
  }
  vek::tVekEvn Sample(int k = 0) {
    return vek::FromRegs<vek::tVekEvn>(Read(uint16_t(2560 + 13 * k), 13));
  }
  // The 494 log from sequence number s, at most n bytes.
  Bytes Sekans(uint32_t s, uint8_t n) {
    Bytes r = Ask({0x14, 6, 5, uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s), n});
    EXPECT_GE(r.size(), 3u);
    EXPECT_EQ(r[0], 0x14);
    EXPECT_EQ(r[1], r.size() - 2);
    EXPECT_EQ(r[2], r.size() - 3);
    return Bytes(r.begin() + 3, r.end());
  }
};

TEST(EmuLive, AlarmShowsInTheStatusRecordAndAsNumberedEvents) {
  Emu e("753", "1:on@100ms");
  // Power-up: a POWER event, EEPROM "Good", horn enabled, nothing in alarm.
  auto sta = vek::FromRegs<vek::tVek753sta>(e.Read(48, 37));
  EXPECT_EQ(sta.StaFlg, vek::cTstGod | vek::cHrnEnb);
  EXPECT_EQ(sta.Dat, 9162);
  EXPECT_EQ(sta.Tim, 10u * 3'600'000);
  auto ev = e.Sample();
  EXPECT_EQ(ev.Seq, 1u);
  EXPECT_EQ(ev.Typ, vekemu::kEvnPower);

  e.now = 200;  // the contact closed at 100 and was detected after the 5 ms detection time
  sta = vek::FromRegs<vek::tVek753sta>(e.Read(48, 37));
  EXPECT_EQ(sta.Gir[0].Onn, 1);
  EXPECT_EQ(sta.Gir[0].Akt, 1);
  EXPECT_EQ(sta.Gir[0].Hld, 1);
  EXPECT_EQ(sta.Gir[0].Alm, 1);
  EXPECT_EQ(sta.Color(1), vek::lcRed);  // 2 Hz flash, lit at 200 ms
  EXPECT_EQ(sta.StaFlg, vek::cTstGod | vek::cHrnEnb | vek::cOt1Onn | vek::cOtsOnn);
  e.now = 300;
  EXPECT_EQ(vek::FromRegs<vek::tVek753sta>(e.Read(48, 37)).Color(1), vek::lcBlack);
  ev = e.Sample();
  EXPECT_EQ(ev.Seq, 2u);
  EXPECT_EQ(ev.Typ, vekemu::kEvnAlarm);
  EXPECT_EQ(ev.Dif01, 1);
  EXPECT_EQ(ev.Reg01, 1);
  EXPECT_EQ(ev.Dat, 9162);
  EXPECT_EQ(ev.Tim, 10u * 3'600'000 + 105);

  e.Key(vek::cKeyAck);
  e.now = 400;
  sta = vek::FromRegs<vek::tVek753sta>(e.Read(48, 37));
  EXPECT_EQ(sta.Gir[0].Akt, 0);
  EXPECT_EQ(sta.Gir[0].Ack, 1);
  EXPECT_EQ(sta.StaFlg & vek::cOt1Onn, 0);
  ev = e.Sample();
  EXPECT_EQ(ev.Seq, 3u);
  EXPECT_EQ(ev.Typ, vekemu::kEvnAcknowledge);
  EXPECT_EQ(ev.Tim, 10u * 3'600'000 + 300);
}

struct KeyCase {
  const char* model;
  int app;
  uint16_t ack;
  uint16_t aktReg;  // where GirAkt is read
};

TEST(EmuLive, EveryPanelAcknowledgesWithItsOwnKeyCode) {
  const KeyCase cases[] = {
      {"271", -1, vek::cKeyAck271, 33}, {"272", -1, vek::cKeyAck, 53},
      {"272", 11, vek::cKeyAck, 33},    {"272", 1, vek::cKeyAck, 37},
      {"381", -1, vek::cKeyAck, 53},    {"382", -1, vek::cKeyAck, 33},
      {"383", -1, vek::cKeyAck, 53},    {"384", -1, vek::cKeyAck, 53},
      {"751", 5, vek::cKeyAck, 53},     {"752", -1, vek::cKeyAck, 53},
      {"753", 8, vek::cKeyAck, 53},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " app " + std::to_string(c.app));
    Emu e(c.model, "2:on", c.app);
    EXPECT_EQ(e.RegAt(100, c.aktReg), 2);
    e.Key(c.ack);
    EXPECT_EQ(e.RegAt(200, c.aktReg), 0);
    EXPECT_EQ(e.Reg(uint16_t(c.aktReg + 1)), 2);  // still held
  }
}

TEST(EmuLive, ShortImagesCarryTheHornAndBellSelection) {
  Emu e("271", "1:on");
  e.now = 100;
  const auto v = vek::FromRegs<vek::tVek271sim>(e.Read(32, 6));
  EXPECT_EQ(v.GirOnn, 1);
  EXPECT_EQ(v.StaFlg & 7, 1);
  EXPECT_EQ(v.SelHrn, 0xFFFF);  // factory HrnSel
  EXPECT_EQ(v.SelBel, 0);
  Emu f("382", "3:on", 16);  // firmware without a sequence record: short image and status at 48
  f.now = 100;
  const auto r = vek::FromRegs<vek::tVek272rtu>(f.Read(32, 9));
  EXPECT_EQ(r.GirOnn, 4);
  EXPECT_EQ(r.GirRed, 4);  // fast flash, lit at 100 ms
  const auto s = vek::FromRegs<vek::tVek272sta>(f.Read(48, 14));
  EXPECT_EQ(s.GirAlm, 4);
  EXPECT_EQ(s.StaFlg, r.StaFlg);
}

TEST(EmuLive, SequenceRecordWritesChangeTheLamps) {
  Emu e("753", "1:on@50ms");
  e.Read(48, 1);
  // First Alarm of group 1 green instead of red, steady.
  ASSERT_EQ(e.Write(15, {0}), 0);
  ASSERT_EQ(e.Write(15, {vek::xCmdEnb}), 0);
  ASSERT_EQ(e.Write(128, {0, 0xFFFF, 0, 0, 0}), 0);
  e.now = 100;
  auto sta = vek::FromRegs<vek::tVek753sta>(e.Read(48, 37));
  EXPECT_EQ(sta.Color(1), vek::lcGreen);
  e.now = 350;
  sta = vek::FromRegs<vek::tVek753sta>(e.Read(48, 37));
  EXPECT_EQ(sta.Color(1), vek::lcGreen);
  EXPECT_EQ(sta.StaFlg & 7, 4);  // edited
}

TEST(EmuLive, DxCoilsDriveTheInputs) {
  Emu e("753");
  e.Coil(uint16_t(vek::cCoilRem + 34), true);  // input 35
  e.now = 10;
  e.Read(48, 1);  // the device takes the coil now; detection 5 ms
  e.now = 20;
  auto sta = vek::FromRegs<vek::tVek753sta>(e.Read(48, 37));
  EXPECT_EQ(sta.Gir[2].Onn, 1 << 2);
  EXPECT_EQ(sta.Gir[2].Alm, 1 << 2);
  EXPECT_NE(sta.StaFlg & vek::cVirMod, 0);
  e.Coil(uint16_t(vek::cCoilRem + 34), false);
  e.now = 30;
  e.Read(48, 1);
  e.now = 100;
  sta = vek::FromRegs<vek::tVek753sta>(e.Read(48, 37));  // clearance 20 ms
  EXPECT_EQ(sta.Gir[2].Mom, 1 << 2);
  // An activation request closes the contact for a moment.
  e.Coil(uint16_t(vek::cCoilAkt + 0), true);
  e.now = 200;
  e.Read(48, 1);
  EXPECT_EQ(e.RegAt(300, 52), 1);
  EXPECT_EQ(e.RegAt(1300, 52), 0);
  EXPECT_EQ(e.Reg(57), 1);  // momentary
}

TEST(EmuLive, RemoteInputBlockNeedsItsCheckWords) {
  Emu e("753");
  vek::tVek753dxs b;
  b.GirRem = 0x0001, b.Gi3Rem = 0x0008;
  b.Seal();
  auto bad = b;
  bad.SumRem ^= 1;
  ASSERT_EQ(e.Write(3328, vek::ToRegs(bad)), 0);
  EXPECT_EQ(e.RegAt(50, 52), 0);
  ASSERT_EQ(e.Write(3328, vek::ToRegs(b)), 0);
  e.now = 100;
  auto sta = vek::FromRegs<vek::tVek753sta>(e.Read(48, 37));
  EXPECT_EQ(sta.Gir[0].Onn, 1);
  EXPECT_EQ(sta.Gir[2].Onn, 8);

  Emu f("752");
  vek::tVek752dxs d;
  d.Gi2Rem = 0x8000;  // input 32
  d.Seal();
  ASSERT_EQ(f.Write(3328, vek::ToRegs(d)), 0);
  EXPECT_EQ(f.RegAt(100, 63), 0x8000);
}

TEST(EmuLive, InputCommandTogglesAnInput) {
  Emu e("384");
  e.Key(7);
  EXPECT_EQ(e.RegAt(100, 52), 1 << 6);
  e.Key(7);
  EXPECT_EQ(e.RegAt(200, 52), 0);
}

TEST(EmuLive, Vek384KeyBytesTestRepeatAndOutputToggles) {
  Emu e("384");
  e.Key(vek::cKeyTst);
  auto sta = vek::FromRegs<vek::tVek384sta>(e.Read(48, 38));
  EXPECT_EQ(sta.RmkSta, vek::cRemTst);
  EXPECT_NE(sta.StaFlg & vek::cTstPnd, 0);
  EXPECT_EQ(sta.Color(36), vek::lcWhite);
  // The 384 monitor repeats TEST without a 0 before it: the test stays held.
  e.now = 1500;
  ASSERT_EQ(e.Write(15, {vek::cKeyTst}), 0);
  e.now = 3000;
  EXPECT_NE(e.Reg(51) & vek::cTstPnd, 0);
  e.now = 5000;
  EXPECT_EQ(e.Reg(51) & vek::cTstPnd, 0);
  e.Key(vek::cKeyUnm);
  sta = vek::FromRegs<vek::tVek384sta>(e.Read(48, 38));
  EXPECT_EQ(sta.KeySta, vek::cPanUnm);
  EXPECT_EQ(sta.RmkSta, vek::cRemUnm);
  e.Key(vek::cOt1tog + 5);  // output 6
  EXPECT_NE(e.Reg(51) & vek::cOt6Onn, 0);
}

// The notes of the verbose log about TEST: the press, a repeat without the 0, a hold that
// runs out 2 s after the last press (noted once, at the next request), the release.
TEST(EmuLive, TestKeyNotes) {
  Emu e("384");
  const auto notes = [&e] {
    std::vector<std::string> v;
    for (const std::string& n : e.dev.TakeNotes())
      if (n.rfind("key TEST", 0) == 0) v.push_back(n);
    return v;
  };
  e.Key(vek::cKeyTst);
  e.now = 1500;
  ASSERT_EQ(e.Write(15, {vek::cKeyTst}), 0);
  EXPECT_EQ(notes(), (std::vector<std::string>{"key TEST pressed", "key TEST repeated"}));
  e.now = 3499;
  e.Reg(51);
  EXPECT_EQ(notes(), std::vector<std::string>{});
  e.now = 3500;
  e.Reg(51);
  e.Reg(51);
  EXPECT_EQ(notes(),
            std::vector<std::string>{"key TEST let go: not pressed again within 2 s"});
  e.Key(vek::cKeyTst);
  e.Key(vek::cKeyTsx);
  e.now = 9000;
  e.Reg(51);
  EXPECT_EQ(notes(), (std::vector<std::string>{"key TEST pressed", "key TEST released"}));
}

TEST(EmuLive, RackModuleShowsItsFourNewestEventsOldestFirst) {
  Emu e("494", "1:on@100ms,1:off@200ms,48:on@300ms,48:off@400ms");
  e.now = 1000;
  const auto sta = vek::FromRegs<vek::tVek494sta>(e.Read(48, 7));
  EXPECT_EQ(sta.GirOn3, 0);
  // POWER 1, SET 2, CLEAR 3, SET 4, CLEAR 5: the newest four are 2..5.
  for (int k = 0; k < 4; ++k) {
    const auto ev = e.Sample(k);
    EXPECT_EQ(ev.Seq, uint32_t(k + 2));
    EXPECT_EQ(ev.Typ, k % 2 == 0 ? vekemu::kEvnSet : vekemu::kEvnClear);
  }
  EXPECT_EQ(e.Sample(2).Dif45, 0x8000);
  EXPECT_EQ(e.Sample(2).Reg45, 0x8000);
  EXPECT_EQ(e.Sample(2).Tim, 10u * 3'600'000 + 305);  // 300 ms + detection 5 ms

  Emu f("493");
  EXPECT_EQ(f.Sample(3).Seq, 1u);  // only POWER yet: the newest sits last
  EXPECT_EQ(f.Sample(0).Seq, 0u);
}

TEST(EmuLive, Vek494LogReadBySequenceNumber) {
  Emu e("494", "5:on@100ms,5:off@200ms,6:on@300ms");
  e.now = 1000;
  e.Read(48, 1);  // events 1 POWER, 2 SET, 3 CLEAR, 4 SET
  Bytes r = e.Sekans(2, 124);
  ASSERT_EQ(r.size(), 16u + 3 * 18);
  const auto sek = vek::FromBytes<vek::tVek494sek>(r);
  EXPECT_EQ(sek.UnqIdf, 1);
  EXPECT_EQ(sek.Dat, 9162);
  EXPECT_EQ(sek.GirOnn, 1 << 5);
  EXPECT_EQ(sek.Sek[0].Seq, 2u);
  EXPECT_EQ(sek.Sek[0].Typ, vekemu::kEvnSet);
  EXPECT_EQ(sek.Sek[0].Dif01, 1 << 4);
  EXPECT_EQ(sek.Sek[2].Seq, 4u);
  EXPECT_EQ(sek.Sek[2].Dif01, 1 << 5);
  EXPECT_EQ(e.Sekans(2, 40).size(), 16u + 18);  // as many whole entries as fit
  EXPECT_EQ(e.Sekans(5, 124).size(), 16u);      // nothing new: the head only
  EXPECT_EQ(e.Sekans(1, 10).size(), 10u);
  // More than six: six per read.
  Emu f("494", "1:toggle@0/100ms");
  f.now = 1000;
  f.Read(48, 1);
  const auto many = vek::FromBytes<vek::tVek494sek>(f.Sekans(3, 124));
  EXPECT_EQ(many.Sek[0].Seq, 3u);
  EXPECT_EQ(many.Sek[5].Seq, 8u);
}

TEST(EmuLive, EraseEventsNeedsTheUnlockAndKeepsNumbering) {
  Emu e("494", "1:on@10ms");
  e.now = 100;
  e.Read(48, 1);
  ASSERT_EQ(e.Write(15, {0}), 0);
  ASSERT_EQ(e.Write(15, {vek::xCmdErs}), 0);  // without the unlock: refused
  EXPECT_EQ(e.Sekans(1, 124).size(), 16u + 2 * 18);
  ASSERT_EQ(e.Write(15, {vek::xCmdEnb}), 0);  // the monitor's form: unlock, then the code
  ASSERT_EQ(e.Write(15, {vek::xCmdErs}), 0);
  const Bytes r = e.Sekans(1, 124);
  ASSERT_EQ(r.size(), 16u + 18);
  const auto sek = vek::FromBytes<vek::tVek494sek>(r);
  EXPECT_EQ(sek.Sek[0].Seq, 3u);
  EXPECT_EQ(sek.Sek[0].Typ, vekemu::kEvnEraseLog);
}

TEST(EmuLive, ClockSetAndStoredConfigurationAreEvents) {
  Emu e("383");
  e.Read(48, 1);
  EXPECT_EQ(e.Reg(51) & vek::cTimSyn, 0);
  ASSERT_EQ(e.Write(48, {0, 0, 9000}), 0);
  EXPECT_NE(e.Reg(51) & vek::cTimSyn, 0);
  EXPECT_EQ(e.Sample().Typ, vekemu::kEvnTimeValid);
  EXPECT_EQ(e.Sample().Dat, 9000);
  ASSERT_EQ(e.Write(48, {0, 0, 9001}), 0);
  EXPECT_EQ(e.Sample().Typ, vekemu::kEvnTimeShift);
  e.now = 1000;
  e.Unlocked(vek::xCmdEep);
  e.now = 3000;
  EXPECT_EQ(e.Sample().Typ, vekemu::kEvnConfig);
  EXPECT_EQ(e.Sample().Seq, 4u);
  EXPECT_EQ(e.Sample().Tim, 1000u);  // when it was stored (the clock was set to 0:00 at 0)
  EXPECT_EQ(e.Sample().Dat, 9001);
}

TEST(EmuLive, Vek493OutputsFollowCommandsAndPulses) {
  Emu e("493");
  const auto sta = vek::FromRegs<vek::tVek493sta>(e.Read(48, 25));
  EXPECT_EQ(sta.TypId1, vek::cModTyp);
  ASSERT_EQ(e.Write(64, {0x0005}), 0);
  EXPECT_EQ(e.Reg(55), 0x0005);
  ASSERT_EQ(e.Write(71, {0x0002}), 0);  // pulse output 2 of slot 2: 500 ms
  EXPECT_EQ(e.RegAt(400, 56), 0x0002);
  EXPECT_EQ(e.RegAt(600, 56), 0);
  EXPECT_EQ(e.Reg(71), 0);
}

TEST(EmuLive, RestartLogsPowerAgain) {
  Emu e("752", "1:on");
  e.now = 100;
  e.Read(48, 1);
  EXPECT_EQ(e.Sample().Seq, 2u);
  e.Unlocked(vek::xCmdRes);
  e.now = 5000;
  EXPECT_EQ(e.Sample().Seq, 3u);  // POWER
  EXPECT_EQ(e.Sample().Typ, vekemu::kEvnPower);
  EXPECT_EQ(e.RegAt(5100, 53), 1);  // the contact is still closed: alarm again
  EXPECT_EQ(e.Sample().Seq, 4u);
  EXPECT_EQ(e.Sample().Typ, vekemu::kEvnAlarm);
}

TEST(EmuLive, SmallPanelsTakeRemoteInputsByFirmware) {
  // EX firmware: four words at 3328, (word, word, 0, 0) or (0, 15, mask, mask).
  Emu ex("272", "", 20);
  ASSERT_EQ(ex.Write(3328, {0x0003, 0x0003, 0, 0}), 0);
  EXPECT_EQ(ex.RegAt(100, 32), 0x0003);
  EXPECT_NE(ex.Reg(35) & vek::cVirMod, 0);
  ASSERT_EQ(ex.Write(3328, {0, 15, 0x0010, 0x0010}), 0);
  EXPECT_EQ(ex.RegAt(200, 32), 0x0013);  // input 5 closes for a moment
  EXPECT_EQ(ex.RegAt(1500, 32), 0x0003);
  // DX firmware: the coils of the 7xx.
  Emu dx("381", "", 40);
  dx.Coil(uint16_t(vek::cCoilRem + 7), true);
  dx.now = 10;
  dx.Read(32, 1);
  EXPECT_EQ(dx.RegAt(100, 52), 0x80);
  // Other firmware has neither.
  Emu mx("381", "", 11);
  EXPECT_EQ(mx.Write(3328, {1, 1, 0, 0}), vekemu::kExcAddress);
}

TEST(EmuLive, SmallPanelKeySamplesCountedAndClockCounterSet) {
  Emu e("272", "1:on@100ms,3:on@300ms,1:off@1000ms", 20);
  EXPECT_EQ(e.Read(2304, 19), std::vector<uint16_t>(19, 0));
  // The written value's low 14 bits become the counter: 0x7FFF at 50 ms is 16383, so the
  // counter passes 0 at 51 ms.
  e.now = 50;
  ASSERT_EQ(e.Write(2304, {0x7FFF}), 0);
  e.now = 51;
  EXPECT_EQ(e.Reg(2305), 0);
  e.now = 200;  // input 1 was detected at 105 ms
  EXPECT_EQ(e.Read(2304, 7), (std::vector<uint16_t>{0x7FFF, 149, 1, 0xC036, 1, 0, 0}));
  e.now = 400;  // input 3 at 305 ms
  EXPECT_EQ(e.Read(2305, 6), (std::vector<uint16_t>{349, 2, 0xC0FE, 4, 0xC036, 1}));
  e.Key(vek::cKeyAck);  // at 400 ms: inputs 1 and 3 acknowledged
  e.now = 500;
  EXPECT_EQ(e.Read(2305, 4), (std::vector<uint16_t>{449, 3, 0x815D, 5}));
  e.now = 1200;  // input 1 cleared, seen at 1020 ms; the three earlier samples follow it
  EXPECT_EQ(e.Read(2305, 10),
            (std::vector<uint16_t>{1149, 4, 0x03C9, 1, 0x815D, 5, 0xC0FE, 4, 0xC036, 1}));
  // Six more samples (input 5 set and cleared three times from the remote block): only the
  // newest eight are served, Sqq counts on.
  for (int k = 0; k < 6; ++k) {
    e.now = 1300 + 100 * k;
    ASSERT_EQ(e.Write(3328, {uint16_t(k % 2 ? 0 : 0x10), uint16_t(k % 2 ? 0 : 0x10), 0, 0}), 0);
  }
  e.now = 2000;
  const auto r = e.Read(2306, 17);
  EXPECT_EQ(r[0], 10);
  EXPECT_EQ(r[1] & 0xC000, 0x0000);  // the newest: input 5 cleared
  EXPECT_EQ(r[2], 0x10);
  EXPECT_EQ(r[3] & 0xC000, 0xC000);  // before it: input 5 set
  EXPECT_EQ(r[4], 0x10);
  EXPECT_EQ(r[15], 0x815D);  // the eighth newest: the acknowledgement
  EXPECT_EQ(r[16], 5);
}

TEST(EmuLive, SmallPanelOscillatorAndTuningRecords) {
  for (const auto& [model, app] : {std::pair<const char*, int>{"272", 22}, {"381", 11}}) {
    SCOPED_TRACE(model);
    Emu e(model, "", app);
    EXPECT_EQ(e.Read(96, 6), (std::vector<uint16_t>{0x60, 0x60, 0, 0x10, 0, 6}));
    EXPECT_EQ(e.Read(112, 13), (std::vector<uint16_t>{256, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(e.Write(113, {0xFFE0}), 0);  // OscTun -32
    EXPECT_EQ(e.Reg(113), 0xFFE0);
    ASSERT_EQ(e.Write(113, {31}), 0);
    EXPECT_EQ(e.Reg(113), 31);
    EXPECT_NE(e.Write(112, {1}), 0);
    EXPECT_NE(e.Write(2305, {1}), 0);
  }
  Emu p("753");
  EXPECT_EQ(p.Write(2304, {1}), vekemu::kExcAddress);
}

}  // namespace
