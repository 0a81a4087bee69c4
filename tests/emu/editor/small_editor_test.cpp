// The small panels' configuration editors (271, 272, 381, 382, 383) against the emulator,
// in-process through its request handling: each firmware path read -> change -> write ->
// store -> restart -> read with the requests and registers checked, refusals that send
// nothing, model files and backups, and the older firmware's horn/bell boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "common/basics.h"
#include "common/ini.h"
#include "common/paths.h"
#include "comms/master.h"
#include "editors/editortable.h"
#include "editors/vek7xxcfg.h"
#include "emuinproc.h"
#include "linkcontrols.h"
#include "tempdir.h"
#include "vekemu/device/device.h"

using namespace vek;

namespace {

// One request as the panel saw it.
struct tReq {
  // fn is the Modbus function code. reg and count are the big-endian words that follow it in the
  // request.
  uint8_t fn;
  uint16_t reg, count;
  friend bool operator==(const tReq&, const tReq&) = default;
};
// Prints a request as, for example, "R14x1" or "W16x4" in gtest failure messages. Any function
// other than 3 prints as "W".
std::ostream& operator<<(std::ostream& o, const tReq& r) {
  return o << (r.fn == 3 ? "R" : "W") << r.reg << "x" << r.count;
}

using vektest::EmuClock;
using vektest::EmuTransactor;

// The requests the panel saw, as function, register and count.
std::vector<tReq> Log(const EmuTransactor& tx) {
  // Byte 0 of each request is skipped. Byte 1 is the function, and bytes 2–3 and 4–5 are the
  // register and count, high byte first. For example, bytes 01 03 00 0E 00 01 give {3, 14, 1}.
  // at() throws on a request shorter than six bytes.
  std::vector<tReq> v;
  for (const Bytes& q : tx.requests)
    v.push_back({q.at(1), uint16_t(q.at(2) << 8 | q.at(3)), uint16_t(q.at(4) << 8 | q.at(5))});
  return v;
}
// The requests since `from`, without the 0x03 reads (the writes a flow sent).
std::vector<tReq> WritesSince(const EmuTransactor& tx, size_t from) {
  // from is an index into the request log taken before the flow started. Every function other than
  // 0x03 counts as a write.
  std::vector<tReq> v;
  const std::vector<tReq> log = Log(tx);
  for (size_t i = from; i < log.size(); ++i)
    if (log[i].fn != 3) v.push_back(log[i]);
  return v;
}

// botRev -1 is Rig's default, used when a case gives no boot revision.
vekemu::DeviceOptions Options(int appRev, int64_t serial, int botRev) {
  vekemu::DeviceOptions o;
  o.AppRev = appRev;
  o.BotRev = botRev;
  o.Serial = serial;
  o.RestartMs = 300;
  return o;
}

// The same wiring as the 7xx tests' InProcess, with a choice of serial and boot revision. maps()
// shortens access to the host's ISA maps.
struct Rig {
  Rig(const char* model, const tVek7xxDesc& desc, int appRev, int64_t serial = 321, int botRev = -1)
      : dev(*vekemu::FindModel(model), Options(appRev, serial, botRev)),
        tx(dev),
        clock(tx),
        ops(tx),
        det(ops, link, clock, report),
        host(ops, det, link, report),
        ed(desc, host) {
    ed.Show();
  }
  vekemu::Device dev;
  EmuTransactor tx;
  vektest::CountingLinkControl link;
  EmuClock clock;
  CollectingReport report;
  TModOps ops;
  TDetector det;
  TPlainEditorHost host;
  TVek7xxCfg ed;
  TIsaMaps& maps() { return host.maps; }
};

// Modbus function codes: 0x10 writes multiple registers and 0x03 reads holding registers.
constexpr uint16_t W = 0x10, R = 0x03;

struct PathCase {
  const char* name;
  const char* model;
  const tVek7xxDesc* desc;
  int rev;
  const char* eeprom;        // "Eprom State:" after the first read
  // Compared only with the tail of the log, because the detection's requests come before the
  // configuration reads.
  std::vector<tReq> reads;   // the configuration reads ending "Read Config"
  std::vector<tReq> writes;  // every write of "Write Config"
  bool bits;                 // older firmware: the boxes are HrnSel/BelSel
  uint16_t timers;           // first timer register
  bool configurator;         // "ISA 18.1 Configurator" enabled after the read
};
class SmallPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SmallPath, ReadChangeWriteStoreRestartRead) {
  const PathCase& c = GetParam();
  vektest::TempHome home;
  Rig p(c.model, *c.desc, c.rev);
  p.ed.Button1Click();
  ASSERT_EQ(p.host.status, "Read Config Complete");
  const std::vector<tReq> log = Log(p.tx);
  ASSERT_GE(log.size(), c.reads.size());
  // Takes the last reads.size() requests logged during Button1Click.
  EXPECT_EQ(std::vector<tReq>(log.end() - long(c.reads.size()), log.end()), c.reads);
  EXPECT_EQ(p.ed.ModbusId.Text(), "1");
  EXPECT_EQ(p.ed.Detection.Text(), "5");
  EXPECT_EQ(p.ed.Clearance.Text(), "20");
  EXPECT_EQ(p.ed.EpromState.Text(), c.eeprom);
  EXPECT_EQ(p.ed.Get("Button10").Enabled(), c.configurator);
  if (c.bits) {
    // The factory selection: horn on every input, no bell.
    for (const auto& in : p.ed.Inputs) {
      EXPECT_TRUE(in.horn.Checked());
      EXPECT_FALSE(in.bell.Checked());
      EXPECT_TRUE(in.horn.Enabled());
    }
    // On the older firmware, checking an input's bell clears its horn, as the next line expects
    // for input 3.
    p.ed.BellClick(3, true);
    EXPECT_FALSE(p.ed.Inputs[2].horn.Checked());
    p.ed.HornClick(5, false);
  } else if (c.configurator) {
    // Turns input 3 green. After the restart, AlmGrn bit 2 (value 4) is expected set and the same
    // AlmRed bit clear.
    p.maps().SetColors(false, true, 3);
  }
  p.ed.ModbusId.SetText("31");
  p.ed.Detection.SetText("8");
  // 250 is the upper edge of the accepted [3~250] range, so the write must accept it.
  p.ed.Clearance.SetText("250");
  const tIsa18 written = p.maps().Isa;
  const size_t from = p.tx.requests.size();
  p.ed.Button2Click();
  ASSERT_EQ(p.host.status, "Write Config Complete");
  EXPECT_EQ(WritesSince(p.tx, from), c.writes);
  // Register 14 holds the Modbus ID. The detection time is at c.timers and the clearance at the
  // register after it.
  EXPECT_EQ(p.dev.Reg(14), 31);
  EXPECT_EQ(p.dev.Reg(c.timers), 8);
  EXPECT_EQ(p.dev.Reg(uint16_t(c.timers + 1)), 250);
  if (c.bits) {
    // Inputs 3 and 5 without horn; the 381 has 8 inputs.
    EXPECT_EQ(p.dev.Reg(16), c.desc->inputs == 8 ? 0x00EB : 0xFFEB);
    // Bit 2 (0x0004) is input 3, whose bell was checked.
    EXPECT_EQ(p.dev.Reg(17), 0x0004);  // input 3 bell
  }
  EXPECT_EQ(p.dev.EepState(), 4);
  p.ed.Button3Click();
  EXPECT_EQ(p.host.status, "Write Eeprom Complete");
  EXPECT_EQ(p.dev.EepState(), 2);
  p.ed.Button4Click();
  EXPECT_EQ(p.host.status, "Reset Complete");
  // Moves past the emulator's 300 ms restart so the second read is answered.
  p.tx.now += 500;  // past the restart

  p.ed.Button1Click();
  ASSERT_EQ(p.host.status, "Read Config Complete");
  EXPECT_EQ(p.ed.ModbusId.Text(), "31");
  EXPECT_EQ(p.ed.Detection.Text(), "8");
  EXPECT_EQ(p.ed.Clearance.Text(), "250");
  EXPECT_EQ(p.ed.EpromState.Text().substr(0, 9), "$01, Good");
  if (c.bits) {
    // Indices are 0-based: Inputs[2] is input 3 and Inputs[4] is input 5.
    EXPECT_TRUE(p.ed.Inputs[2].bell.Checked());
    EXPECT_FALSE(p.ed.Inputs[2].horn.Checked());
    EXPECT_FALSE(p.ed.Inputs[4].horn.Checked());
    EXPECT_TRUE(p.ed.Inputs[5].horn.Checked());
  } else if (c.configurator) {
    for (const auto& m : cIsaMasks) EXPECT_EQ(p.maps().Isa.*m.mask, written.*m.mask) << m.name;
    EXPECT_EQ(p.maps().Isa.AlmGrn & 4u, 4u);
    EXPECT_EQ(p.maps().Isa.AlmRed & 4u, 0u);
  }
}

// The older firmware reads and writes the boxes as 16x4 with no record at 128. The newer ones add
// 18x2 and a three-block record: 10+10+12 = 32 registers on the 272 rev 5 and 33 on 33-register
// firmware. The 383 uses 71 registers below rev 8 and 80 at rev 8, reads 51 and 46 first, and puts
// its timers at 16.
const PathCase kPaths[] = {
    {"v272_rev1_older",
     "272",
     &cVek272Desc,
     1,
     "$01, Good",
     {{R, 35, 1}, {R, 14, 1}, {R, 16, 4}},
     {{W, 15, 1}, {W, 15, 1}, {W, 14, 1}, {W, 16, 4}},
     true,
     18,
     false},
    {"v272_rev5",
     "272",
     &cVek272Desc,
     5,
     "$01, Good",
     {{R, 35, 1}, {R, 14, 1}, {R, 18, 2}, {R, 128, 10}, {R, 138, 10}, {R, 148, 12}},
     {{W, 15, 1}, {W, 15, 1}, {W, 14, 1}, {W, 18, 2}, {W, 128, 10}, {W, 138, 10}, {W, 148, 12}},
     false,
     18,
     true},
    {"v272_rev9",
     "272",
     &cVek272Desc,
     9,
     "$01, Good",
     {{R, 35, 1}, {R, 14, 1}, {R, 18, 2}, {R, 128, 11}, {R, 139, 11}, {R, 150, 11}},
     {{W, 15, 1}, {W, 15, 1}, {W, 14, 1}, {W, 18, 2}, {W, 128, 11}, {W, 139, 11}, {W, 150, 11}},
     false,
     18,
     true},
    {"v381_rev12_older",
     "381",
     &cVek381Desc,
     12,
     "$01, Good",
     {{R, 35, 1}, {R, 14, 1}, {R, 16, 4}},
     {{W, 15, 1}, {W, 15, 1}, {W, 14, 1}, {W, 16, 4}},
     true,
     18,
     false},
    {"v381_rev16",
     "381",
     &cVek381Desc,
     16,
     "$01, Good",
     {{R, 35, 1}, {R, 14, 1}, {R, 18, 2}, {R, 128, 11}, {R, 139, 11}, {R, 150, 11}},
     {{W, 15, 1}, {W, 15, 1}, {W, 14, 1}, {W, 18, 2}, {W, 128, 11}, {W, 139, 11}, {W, 150, 11}},
     false,
     18,
     true},
    {"v382_rev16_older",
     "382",
     &cVek382Desc,
     16,
     "$01, Good",
     {{R, 35, 1}, {R, 14, 1}, {R, 16, 4}},
     {{W, 15, 1}, {W, 15, 1}, {W, 14, 1}, {W, 16, 4}},
     true,
     18,
     false},
    {"v382_rev17",
     "382",
     &cVek382Desc,
     17,
     "$01, Good",
     {{R, 35, 1}, {R, 14, 1}, {R, 18, 2}, {R, 128, 11}, {R, 139, 11}, {R, 150, 11}},
     {{W, 15, 1}, {W, 15, 1}, {W, 14, 1}, {W, 18, 2}, {W, 128, 11}, {W, 139, 11}, {W, 150, 11}},
     false,
     18,
     true},
    {"v383_rev3",
     "383",
     &cVek383Desc,
     3,
     "$01, Good",  // no register 46 on this firmware
     {{R, 51, 1}, {R, 46, 1}, {R, 14, 1}, {R, 16, 2}, {R, 128, 23}, {R, 151, 23}, {R, 174, 25}},
     {{W, 15, 1}, {W, 15, 1}, {W, 14, 1}, {W, 16, 2}, {W, 128, 23}, {W, 151, 23}, {W, 174, 25}},
     false,
     16,
     true},
    {"v383_rev4",
     "383",
     &cVek383Desc,
     4,
     "$01, Good",
     {{R, 51, 1}, {R, 46, 1}, {R, 14, 1}, {R, 16, 2}, {R, 128, 23}, {R, 151, 23}, {R, 174, 25}},
     {{W, 15, 1}, {W, 15, 1}, {W, 14, 1}, {W, 16, 2}, {W, 128, 23}, {W, 151, 23}, {W, 174, 25}},
     false,
     16,
     true},
    {"v383_rev8",
     "383",
     &cVek383Desc,
     8,
     "$01, Good 126,174,80",
     {{R, 51, 1}, {R, 46, 1}, {R, 14, 1}, {R, 16, 2}, {R, 128, 26}, {R, 154, 26}, {R, 180, 28}},
     {{W, 15, 1}, {W, 15, 1}, {W, 14, 1}, {W, 16, 2}, {W, 128, 26}, {W, 154, 26}, {W, 180, 28}},
     false,
     16,
     true},
    {"v383_rev12_no_record",
     "383",
     &cVek383Desc,
     12,
     "$01, Good",
     {{R, 51, 1}, {R, 46, 1}, {R, 14, 1}, {R, 16, 2}},
     {{W, 15, 1}, {W, 15, 1}, {W, 14, 1}, {W, 16, 2}},
     false,
     16,
     false},
    {"v271",
     "271",
     &cVek271Desc,
     -1,
     "$01, Good",
     {{R, 35, 1}, {R, 14, 1}, {R, 16, 4}},
     {{W, 15, 1}, {W, 15, 1}, {W, 14, 1}, {W, 16, 4}},
     true,
     18,
     false},
};
INSTANTIATE_TEST_SUITE_P(Small, SmallPath, ::testing::ValuesIn(kPaths),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- refusals: nothing reaches the device ---------------------------------------------------

struct RefusalCase {
  // spoil damages the form after a good read. says is the exact text Button2Click must throw.
  const char* name;
  const char* model;
  const tVek7xxDesc* desc;
  int rev;
  std::function<void(Rig&)> spoil;
  const char* says;
};
class SmallRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SmallRefusal, SendsNothing) {
  const RefusalCase& c = GetParam();
  vektest::TempHome home;
  Rig p(c.model, *c.desc, c.rev);
  p.ed.Button1Click();
  ASSERT_EQ(p.host.status, "Read Config Complete");
  c.spoil(p);
  const size_t from = p.tx.requests.size();
  // Button2Click must throw EVekError; returning normally is recorded as a failure.
  try {
    p.ed.Button2Click();
    ADD_FAILURE() << "written";
  } catch (const EVekError& e) {
    EXPECT_EQ(std::string(e.what()), c.says);
  }
  // No write is sent from the refused click on, and register 14 keeps the factory ID 1.
  EXPECT_EQ(WritesSince(p.tx, from), std::vector<tReq>{});
  EXPECT_EQ(p.dev.Reg(14), 1);
}

// Each value sits just outside an accepted range (ID 1–31, detection and clearance 3–250, option
// times 0–250) or is not a number. The messages differ by check, including "mS" against "ms".
const RefusalCase kRefusals[] = {
    {"id_zero", "272", &cVek272Desc, 9, [](Rig& p) { p.ed.ModbusId.SetText("0"); },
     "Write Config: Modbus ID <1~31>: 0 is out of range [1~31]; nothing was written to the "
     "device."},
    {"id_32", "271", &cVek271Desc, -1, [](Rig& p) { p.ed.ModbusId.SetText("32"); },
     "Write Config: Modbus ID <1~31>: 32 is out of range [1~31]; nothing was written to the "
     "device."},
    {"detection_2", "381", &cVek381Desc, 16, [](Rig& p) { p.ed.Detection.SetText("2"); },
     "Write Config: Detection <3~250mS>: 2 is out of range [3~250]; nothing was written to the "
     "device."},
    {"clearance_251", "383", &cVek383Desc, 8, [](Rig& p) { p.ed.Clearance.SetText("251"); },
     "Write Config: Clearance <3~250ms>: 251 is out of range [3~250]; nothing was written to "
     "the device."},
    {"clearance_text", "382", &cVek382Desc, 16, [](Rig& p) { p.ed.Clearance.SetText("abc"); },
     "Write Config: Clearance <3~250ms>: 'abc' is not a valid integer value; nothing was written "
     "to the device."},
    {"options_272", "272", &cVek272Desc, 9, [](Rig& p) { p.maps().AlmTimEdit.text = "300"; },
     "Write Config failed at the check of the alarm sequence options: Auto Alarm Silence Range "
     "Exceed [0~250]. Nothing of the configuration was written to the device."},
    {"options_381", "381", &cVek381Desc, 5, [](Rig& p) { p.maps().RngTimEdit.text = "251"; },
     "Write Config failed at the check of the alarm sequence options: Auto Ringback Silence "
     "Range Exceed [0~250]. Nothing of the configuration was written to the device."},
    {"options_382", "382", &cVek382Desc, 17, [](Rig& p) { p.maps().AlmTimEdit.text = "-1"; },
     "Write Config failed at the check of the alarm sequence options: Auto Alarm Silence Range "
     "Exceed [0~250]. Nothing of the configuration was written to the device."},
    {"options_383", "383", &cVek383Desc, 11, [](Rig& p) { p.maps().AlmTimEdit.text = "251"; },
     "Write Config failed at the check of the alarm sequence options: Auto Alarm Silence Range "
     "Exceed [0~250]. Nothing of the configuration was written to the device."},
};
INSTANTIATE_TEST_SUITE_P(Small, SmallRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& i) { return std::string(i.param.name); });

// Both edges of the small panels' address range reach register 14.
TEST(SmallEditor, AddressEdgesOneAndThirtyOne) {
  // Each edge gets its own Rig, so both start from a factory device.
  vektest::TempHome home;
  for (const char* id : {"1", "31"}) {
    Rig p("272", cVek272Desc, 9);
    p.ed.Button1Click();
    p.ed.ModbusId.SetText(id);
    p.ed.Button2Click();
    EXPECT_EQ(p.dev.Reg(14), StrToInt(id));
  }
}

// ---- setup of the configurator per model and revision ---------------------------------------

struct SetupCase {
  const char* name;
  const char* model;
  const tVek7xxDesc* desc;
  int rev;
  // Expected InvEnb, DiaEnb, DimEnb and DlyEnb/GrbEnb of the maps after a read.
  bool inv, dia, dim, delays;
  uint8_t colors;
  int siz;
  // Only the two boxes are disabled; the maps' flags still follow inv and dia.
  bool boxesOff = false;  // "InvIO Mini Config" and "Comm Diagnostic" disabled all the same
};
class SmallSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(SmallSetup, OptionsFollowTheRevision) {
  const SetupCase& c = GetParam();
  vektest::TempHome home;
  Rig p(c.model, *c.desc, c.rev);
  p.ed.Button1Click();
  // The InvIO box needs both inv and not boxesOff, while maps().InvEnb follows inv alone.
  EXPECT_EQ(p.ed.InvIO.Enabled(), c.inv && !c.boxesOff);
  EXPECT_EQ(p.ed.CommDiag.Enabled(), c.dia && !c.boxesOff);
  EXPECT_EQ(p.maps().InvEnb, c.inv);
  EXPECT_EQ(p.maps().DiaEnb, c.dia);
  // DxMode stays disabled on every small model and revision.
  EXPECT_FALSE(p.ed.DxMode.Enabled());
  EXPECT_EQ(p.maps().DimEnb, c.dim);
  EXPECT_EQ(p.maps().DlyEnb, c.delays);
  EXPECT_EQ(p.maps().GrbEnb, c.delays);
  if (c.delays) {
    // Dly and Dbs are checked only where the delays are enabled; elsewhere their values are not
    // asserted.
    EXPECT_EQ(p.maps().Dly, (std::array<int, 4>{8, 8, 0, 0}));
    EXPECT_EQ(p.maps().Dbs, (std::array<int, 4>{12, 24, 0, 0}));
  }
  EXPECT_EQ(p.maps().Colors, c.colors);
  EXPECT_EQ(p.maps().Siz, c.siz);
  for (const auto& in : p.ed.Inputs) EXPECT_EQ(in.inverse.Enabled(), c.inv);
}

// Only the 383 rev 8 enables dim and delays. The 383 rows expect Colors 0xFE and the rest 0x06.
// The 382 rev 17 keeps inv and dia but with both boxes off.
const SetupCase kSetups[] = {
    {"v272_rev9", "272", &cVek272Desc, 9, true, true, false, false, 0x06, 16},
    {"v272_rev5", "272", &cVek272Desc, 5, false, false, false, false, 0x06, 16},
    {"v381_rev16", "381", &cVek381Desc, 16, true, true, false, false, 0x06, 8},
    {"v381_rev5", "381", &cVek381Desc, 5, false, false, false, false, 0x06, 8},
    {"v382_rev17", "382", &cVek382Desc, 17, true, true, false, false, 0x06, 16, true},
    {"v383_rev4", "383", &cVek383Desc, 4, false, true, false, false, 0xFE, 24},
    {"v383_rev6", "383", &cVek383Desc, 6, true, true, false, false, 0xFE, 24},
    {"v383_rev8", "383", &cVek383Desc, 8, true, true, true, true, 0xFE, 24},
    {"v383_rev12", "383", &cVek383Desc, 12, false, false, false, false, 0xFE, 24},
    {"v271", "271", &cVek271Desc, -1, false, false, false, false, 0x06, 16},
};
INSTANTIATE_TEST_SUITE_P(Small, SmallSetup, ::testing::ValuesIn(kSetups),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- the older firmware's boxes ---------------------------------------------------------------

TEST(SmallEditor, IdleRefreshKeepsTheDevicesBitsOnOlderFirmware) {
  vektest::TempHome home;
  // Revision 1 of the 272 is an older-firmware path, where the boxes are horn and bell bits.
  Rig p("272", cVek272Desc, 1);
  p.ed.Button1Click();
  p.ed.BellClick(2, true);
  // The configurator changes (its First Alarm colours say nothing about these bits).
  p.maps().SetColors(false, false, 1);
  // After the configurator changes and IsaTag is bumped, DoIdle must keep input 2's bell and
  // cleared horn and input 1's horn. Meanwhile input 1 is expected red and input 2 green.
  ++p.maps().IsaTag;
  p.ed.DoIdle();
  EXPECT_TRUE(p.ed.Inputs[0].horn.Checked());
  EXPECT_TRUE(p.ed.Inputs[1].bell.Checked());
  EXPECT_FALSE(p.ed.Inputs[1].horn.Checked());
  EXPECT_EQ(p.ed.Inputs[1].swatch.Color(), cRenk[lcGreen]);
  EXPECT_EQ(p.ed.Inputs[0].swatch.Color(), cRenk[lcRed]);
}

// On the 382 rev 17 the horn boxes are disabled. On the 383 rev 12, which has no record, both
// boxes are disabled and Button10 does not show the configurator.
TEST(SmallEditor, SequenceGridOffOn382AndBoxesOffOn383WithoutRecord) {
  vektest::TempHome home;
  Rig a("382", cVek382Desc, 17);
  a.ed.Button1Click();
  for (const auto& in : a.ed.Inputs) EXPECT_FALSE(in.horn.Enabled());
  Rig b("383", cVek383Desc, 12);
  b.ed.Button1Click();
  for (const auto& in : b.ed.Inputs) {
    EXPECT_FALSE(in.horn.Enabled());
    EXPECT_FALSE(in.bell.Enabled());
  }
  b.ed.Button10Click();
  EXPECT_FALSE(b.host.configVisible);
}

// "Set Eeprom" and "Restart" first stop the scan of the model's monitor: the 272 and the 382
// do, the 271, 381 and 383 do not.
TEST(SmallEditor, StoreAndRestartStopTheMonitorsScan) {
  vektest::TempHome home;
  const struct {
    const char* model;
    const tVek7xxDesc* desc;
    int app;
    // One expected name per stopped scan: Button3Click and Button4Click each add one on the 272
    // and 382, hence two entries.
    std::vector<std::string> stopped;
  } cases[] = {
      {"272", &cVek272Desc, 9, {"Vek272sim1", "Vek272sim1"}},
      {"382", &cVek382Desc, 17, {"Vek382sim1", "Vek382sim1"}},
      {"381", &cVek381Desc, 8, {}},
      {"383", &cVek383Desc, 12, {}},
  };
  for (const auto& c : cases) {
    Rig p(c.model, *c.desc, c.app);
    p.ed.Button1Click();
    p.ed.Button3Click();
    p.ed.Button4Click();
    EXPECT_EQ(p.host.stoppedScans, c.stopped) << c.model;
  }
}

// The window stays open while nothing or its own model is attached; the 271 is told by its
// whole boot identity word (a 272-family word with the same model byte closes it).
TEST(SmallEditor, IdleClosesWhenAnotherModelIsAttached) {
  struct Case {
    const tVek7xxDesc* desc;
    uint8_t botMod;
    uint16_t botReg;
    bool open;
  };
  // In every row the low byte of botReg equals botMod (0x46 = 70, 0x58 = 88, 0x8A = 138). The 271
  // rows differ only in the high byte, 0x43 against 0x44. The 0/0 rows mean nothing is attached.
  const Case cases[] = {
      {&cVek272Desc, 0, 0, true},         {&cVek272Desc, 70, 0x6646, true},
      {&cVek272Desc, 88, 0x6658, false},  {&cVek381Desc, 88, 0x6658, true},
      {&cVek382Desc, 81, 0x6951, true},   {&cVek382Desc, 84, 0x6754, false},
      {&cVek383Desc, 84, 0x6754, true},   {&cVek383Desc, 138, 0x658A, false},
      {&cVek271Desc, 0x16, 0x4316, true}, {&cVek271Desc, 0x16, 0x4416, false},
      {&cVek271Desc, 0, 0, true},         {&cVek271Desc, 70, 0x6646, false},
  };
  vektest::TempHome home;
  for (const Case& c : cases) {
    // The emulator is a 272 in every row. det.BotMod and BotReg are set directly, so DoIdle judges
    // only the row's identity.
    Rig p("272", *c.desc, 9);
    p.host.configVisible = true;
    p.det.BotMod = c.botMod;
    p.det.BotReg = c.botReg;
    p.ed.DoIdle();
    EXPECT_EQ(p.ed.Visible(), c.open) << c.desc->instance << " " << c.botReg;
    EXPECT_EQ(p.host.configVisible, c.open) << c.desc->instance << " " << c.botReg;
  }
}

// ---- model files --------------------------------------------------------------------------

struct FileCase {
  // uniqe is the expected "Uniqe ID:" text: six digits on most models and five on the 383.
  const char* name;
  const char* model;
  const tVek7xxDesc* desc;
  int rev;
  const char* section;
  bool bits;
  const char* uniqe;  // "Uniqe ID:" after "Save Model" of unit 42
};
class SmallFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(SmallFile, RoundTripIntoAFreshEditor) {
  const FileCase& c = GetParam();
  vektest::TempHome home;
  Rig s(c.model, *c.desc, c.rev, 42);
  s.ed.Button1Click();
  s.ed.ModbusId.SetText("9");
  s.ed.Detection.SetText("33");
  s.ed.Clearance.SetText("44");
  if (c.bits) {
    s.ed.BellClick(1, true);
    s.ed.HornClick(2, false);
  } else {
    s.maps().SetColors(false, true, 2);
  }
  const std::string file = home.Path("m.eem");
  // The chooser returns the file directly, so no dialog is involved.
  s.host.chooser = [&](const std::string&, const std::string&) { return file; };
  s.ed.Button9Click();
  EXPECT_EQ(s.ed.UniqeId.Text(), c.uniqe);
  EXPECT_EQ(s.host.status, "Model saved to " + file);
  const TIniFile ini(file);
  EXPECT_TRUE(ini.SectionExists(c.section));
  EXPECT_EQ(ini.ReadString(c.section, "LabeledEdit1", ""), c.uniqe);
  EXPECT_EQ(ini.ReadString(c.section, "LabeledEdit10", ""), "9");
  // BellClick(1, true) clears horn bit 0 and HornClick(2, false) clears bit 1, so 0xFFFF becomes
  // $FFFC. The bell of input 1 gives $0001. Firmware without the bits writes neither key.
  EXPECT_EQ(ini.ReadString(c.section, "HornSelect", ""), c.bits ? "$FFFC" : "");
  EXPECT_EQ(ini.ReadString(c.section, "BellSelect", ""), c.bits ? "$0001" : "");

  Rig r(c.model, *c.desc, c.rev, 42);
  r.ed.Button1Click();
  r.host.chooser = [&](const std::string&, const std::string&) { return file; };
  r.ed.Button8Click();
  EXPECT_EQ(r.host.status, "Model loaded from " + file);
  // After the load the ID field shows only zeros, as many as the model's uniqeDigits, not the
  // file's ID.
  EXPECT_EQ(r.ed.UniqeId.Text(), std::string(size_t(c.desc->uniqeDigits), '0'));
  EXPECT_EQ(r.ed.ModbusId.Text(), "9");
  EXPECT_EQ(r.ed.Detection.Text(), "33");
  EXPECT_EQ(r.ed.Clearance.Text(), "44");
  if (c.bits) {
    EXPECT_TRUE(r.ed.Inputs[0].bell.Checked());
    EXPECT_FALSE(r.ed.Inputs[1].horn.Checked());
    EXPECT_TRUE(r.ed.Inputs[2].horn.Checked());
  } else {
    EXPECT_EQ(r.maps().Isa.AlmGrn & 2u, 2u);
  }
  // Written to the unit, the file is what it holds.
  r.ed.Button2Click();
  // The write must put the file's ID 9 and, on bits firmware, its masks into registers 14, 16 and
  // 17.
  EXPECT_EQ(r.dev.Reg(14), 9);
  if (c.bits) {
    EXPECT_EQ(r.dev.Reg(16), 0xFFFC);
    EXPECT_EQ(r.dev.Reg(17), 0x0001);
  }

  // Backup and Restore meet at the same file, whatever digits "Uniqe ID:" was written with.
  s.ed.Button6Click();
  // The backup name uses five serial digits even where "Uniqe ID:" has six, so save and restore
  // agree on SN00042.eep.
  const std::string backup = paths::DataFolder(std::string(c.desc->config)) + "/SN00042.eep";
  EXPECT_EQ(s.host.status, "Backup saved to " + backup);
  // Changing the ID to 3 first shows that Restore replaced it with the backup's 9.
  r.ed.ModbusId.SetText("3");
  r.ed.Button7Click();
  EXPECT_EQ(r.host.status, "Restored from " + backup);
  EXPECT_EQ(r.ed.ModbusId.Text(), "9");
}

const FileCase kFiles[] = {
    {"v271", "271", &cVek271Desc, -1, "Vek271cfg1", true, "000042"},
    {"v272_rev1", "272", &cVek272Desc, 1, "Vek272cfg1", true, "000042"},
    {"v272_rev9", "272", &cVek272Desc, 9, "Vek272cfg1", false, "000042"},
    {"v381_rev16", "381", &cVek381Desc, 16, "Vek381cfg1", false, "000042"},
    {"v382_rev16", "382", &cVek382Desc, 16, "Vek382cfg1", true, "000042"},
    {"v382_rev17", "382", &cVek382Desc, 17, "Vek382cfg1", false, "000042"},
    {"v383_rev8", "383", &cVek383Desc, 8, "Vek383cfg1", false, "00042"},
};
INSTANTIATE_TEST_SUITE_P(Small, SmallFile, ::testing::ValuesIn(kFiles),
                         [](const auto& i) { return std::string(i.param.name); });

void Put(const std::string& f, const std::string& text) {
  // Binary mode keeps the CRLF line ends and 8-bit bytes exactly as given.
  std::ofstream o(f, std::ios::binary);
  o << text;
}

// As the original Windows utility wrote them: CRLF, 8-bit text, section and keys in any case.
TEST(SmallEditor, LoadsWindowsFiles) {
  struct Case {
    const char* model;
    const tVek7xxDesc* desc;
    int rev;
    const char* section;  // as that file spells it
    uint16_t timerReg;
  };
  const Case cases[] = {
      {"271", &cVek271Desc, -1, "VEK271CFG1", 18}, {"272", &cVek272Desc, 9, "vek272cfg1", 18},
      {"381", &cVek381Desc, 16, "Vek381Cfg1", 18}, {"382", &cVek382Desc, 17, "vek382CFG1", 18},
      {"383", &cVek383Desc, 8, "VEK383cfg1", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    vektest::TempHome home;
    const std::string file = home.Path("old.eem");
    // A dated section with the same prefix comes first with ID 4. Only the plain section's ID 7
    // (written "  7", with leading spaces) may reach register 14. Keys appear in mixed case, and
    // the Program value carries 8-bit bytes.
    Put(file, std::string("[") + c.section +
                  ".20190305101112]\r\nlabelededit10=4\r\n"
                  "[" +
                  c.section +
                  "]\r\n"
                  "savedatetime=05.03.2019 10:11:12\r\n"
                  "Program=Vek Sim\xFC\xE7 \xA9 2019\r\n"
                  "LABELEDEDIT1=000042\r\n"
                  "labelededit10=  7\r\n"
                  "LabeledEdit11=12\r\n"
                  "labeledEDIT12=40\r\n"
                  "almred=$0000000F\r\n"
                  "ALMGRN=$00000030\r\n"
                  "tstbtn=$0003\r\n");
    Rig r(c.model, *c.desc, c.rev);
    r.ed.Button1Click();
    r.ed.LoadModelFrom(file);
    EXPECT_EQ(r.ed.Detection.Text(), "12");
    EXPECT_EQ(r.ed.Clearance.Text(), "40");
    // The "$" prefix marks hex: $0000000F gives 0xF, $00000030 gives 0x30 and $0003 gives 3.
    EXPECT_EQ(r.maps().Isa.AlmRed, 0xFu);
    EXPECT_EQ(r.maps().Isa.AlmGrn, 0x30u);
    EXPECT_EQ(r.maps().Isa.TstBtn, 3);
    r.ed.Button2Click();
    EXPECT_EQ(r.host.status, "Write Config Complete");
    EXPECT_EQ(r.dev.Reg(14), 7);
    EXPECT_EQ(r.dev.Reg(c.timerReg), 12);
    if (c.desc == &cVek272Desc) {
      EXPECT_TRUE(r.ed.Inputs[0].horn.Checked());
      EXPECT_TRUE(r.ed.Inputs[4].bell.Checked());
    }
  }
}

// The file holds only another model's section. The error names the section this editor needs, and
// the ID, unique ID and colours stay as read.
TEST(SmallEditor, LoadModelWithoutTheSectionSaysSoAndKeepsTheForm) {
  vektest::TempHome home;
  const std::string file = home.Path("other.eem");
  Put(file, "[Vek753cfg1]\nLabeledEdit10=5\n");
  Rig r("381", cVek381Desc, 16);
  r.ed.Button1Click();
  r.maps().SetColors(false, true, 4);
  const tIsa18 before = r.maps().Isa;
  r.host.chooser = [&](const std::string&, const std::string&) { return file; };
  try {
    r.ed.Button8Click();
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_EQ(std::string(e.what()), "Load Model: " + file +
                                         " holds no section [Vek381cfg1] for this editor; nothing "
                                         "was loaded.");
  }
  EXPECT_EQ(r.ed.ModbusId.Text(), "1");
  EXPECT_EQ(r.ed.UniqeId.Text(), "00321");
  EXPECT_EQ(r.maps().Isa.AlmGrn, before.AlmGrn);
}

TEST(SmallEditor, FailedRestoreOrLoadKeepsWhatTheWindowShowed) {
  vektest::TempHome home;
  Rig r("272", cVek272Desc, 9);
  r.ed.Button1Click();
  r.maps().SetColors(false, true, 4);
  const tIsa18 before = r.maps().Isa;
  // No backup of this unit yet.
  try {
    r.ed.Button7Click();
    FAIL();
  } catch (const EVekError& e) {
    // Restore looks for SN00321.eep under the model's data folder and throws if it is missing.
    EXPECT_EQ(std::string(e.what()),
              "Model File not Found, " + paths::DataFolder("\\Vek272\\Config") + "/SN00321.eep");
  }
  EXPECT_EQ(r.ed.ModbusId.Text(), "1");
  EXPECT_EQ(r.ed.Detection.Text(), "5");
  // A file that breaks half-way (a mask that is no number) puts everything back.
  const std::string file = home.Path("bad.eem");
  // AlmRed=$1 parses but AlmGrn=green does not. The checks after it expect neither that AlmRed nor
  // the earlier ID 3 and detection 9 to remain.
  Put(file, "[Vek272cfg1]\nLabeledEdit10=3\nLabeledEdit11=9\nAlmRed=$1\nAlmGrn=green\n");
  EXPECT_THROW(r.ed.LoadModelFrom(file), EConvertError);
  EXPECT_EQ(r.ed.ModbusId.Text(), "1");
  EXPECT_EQ(r.ed.Detection.Text(), "5");
  EXPECT_EQ(r.maps().Isa.AlmGrn, before.AlmGrn);
  EXPECT_EQ(r.maps().Isa.AlmRed, before.AlmRed);
  EXPECT_TRUE(r.ed.Inputs[3].bell.Checked());
}

// ---- the family -----------------------------------------------------------------------------

// An editor opened on another model's unit says so and reads nothing after the detection.
TEST(EditorFamily, RequireAttachedReadsNothingAfterTheDetection) {
  vektest::TempHome home;
  // This rig only runs a detection to count its requests. A second rig with the same setup must
  // send that many and no more before refusing.
  Rig d("753", cVek751Desc, 9);
  d.det.Discovery();
  const size_t detection = d.tx.requests.size();
  Rig p("753", cVek751Desc, 9);
  try {
    p.ed.Button1Click();
    FAIL();
  } catch (const EVekError& e) {
    // The 7xx names its variant by the boot revision (101: "-MX").
    EXPECT_STREQ(e.what(), "Attached device is a Vek753-MX, not a Vek751");
  }
  EXPECT_EQ(p.tx.requests.size(), detection);
  EXPECT_EQ(p.ed.ModbusId.Text(), "");
  // A 383 editor on a 272 unit. Both read and write throw, and no write is ever sent.
  Rig q("272", cVek383Desc, 9);
  try {
    q.ed.Button1Click();
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Attached device is a Vek272-MX board R2 boot 102, not a Vek383");
  }
  EXPECT_THROW(q.ed.Button2Click(), EVekError);
  EXPECT_EQ(WritesSince(q.tx, 0), std::vector<tReq>{});
}

// The table picks each editor by the detected identity (the small panels, the 7xx, the 384 and
// the rack modules); the 271 by its whole boot identity word.
TEST(EditorFamily, TableRowsOfTheSmallPanels) {
  struct Row {
    uint8_t botMod;
    uint16_t botReg;
    const char* instance;
  };
  // Each row's low byte equals botMod. 0x16/0x4416 and 96/0x6560 have no editor row.
  const Row rows[] = {{0x16, 0x4316, "Vek271cfg1"}, {70, 0x6646, "Vek272cfg1"},
                      {88, 0x6658, "Vek381cfg1"},   {81, 0x6951, "Vek382cfg1"},
                      {84, 0x6754, "Vek383cfg1"},   {0x16, 0x4416, nullptr},
                      {131, 0x6583, "Vek752cfg1"},  {132, 0x6584, "Vek751cfg1"},
                      {138, 0x658A, "Vek753cfg1"},  {87, 0x6557, "Vek384cfg1"},
                      {99, 0x6563, "Vek493cfg1"},   {110, 0x656E, "Vek494cfg1"},
                      {96, 0x6560, nullptr}};
  for (const Row& r : rows) {
    const tEditorRow* e = EditorRowOf(r.botMod, r.botReg);
    if (!r.instance) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    ASSERT_NE(e, nullptr) << r.instance;
    vektest::TempHome home;
    // The rig only supplies a host. Any editor the table makes is built on it, whatever model the
    // emulator is.
    Rig p("272", cVek272Desc, 9);
    std::unique_ptr<TCfgEditor> ed = e->make(p.host);
    EXPECT_EQ(ed->EditorDesc().instance, std::string(r.instance));
  }
}

}  // namespace
