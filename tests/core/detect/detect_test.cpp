// Target detection against register images of every model, and the procedures around it.
#include "device/detect.h"

#include <gtest/gtest.h>

#include "clocks.h"
#include "common/basics.h"
#include "linkcontrols.h"
#include "opsfakes.h"

using namespace vek;

namespace {

// Detector under test wired to a fake register device, a recording link control and a retry clock
// that does not move by itself. The member order matters: ops is built from dev and det from ops,
// link, clock and report, so these must stay declared first.
struct Rig {
  vektest::RegisterDevice dev;
  vektest::RecordingLinkControl link;
  vektest::StillRetryClock clock;
  CollectingReport report;
  TModOps ops{dev};
  TDetector det{ops, link, clock, report};
  std::string tab;
  int rtuHook = 0;
  Rig() {
    // Records the tab the detector asks to show and counts the RTU network hook calls.
    det.ActivateTab = [this](const std::string& t) { tab = t; };
    det.RtuNetHook = [this] { ++rtuHook; };
  }
  // Register image: 0 and 2 hold the same boot word, 1 the application word, 3 the application
  // CRC, 11 and 12 the manufacturing time 0x15180 (12 as high word), 13 the unit number 17, 14 the
  // Modbus id 1 and 15 boot state 0.
  void Image(uint16_t botReg, uint16_t appReg) {
    dev.regs = {{0, botReg},  {1, appReg}, {2, botReg}, {3, 0xBEEF}, {11, 0x5180},
                {12, 0x0001}, {13, 17},    {14, 1},     {15, 0}};
  }
};

struct ModelCase {
  const char* name;
  uint16_t botReg, appReg;
  std::string bootId, appId, tab, model;
  int32_t segSiz;
};

// Lets gtest print a parameter by its name.
void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.name;
}

// The boot word's low byte is the module and its high byte the boot revision: 0x8C8A gives module
// 0x8A and revision 0x8C = 140, shown as "8A.140". Rows whose model text does not yield a Vek name
// expect an empty model, and an unknown module gets the About tab and segment 32.
std::vector<ModelCase> Models() {
  return {
      {"Vek271", 0x4316, 0x4105, "4316, Model=Vek272, Segment=32", "4105, App=MX release 5  ",
       "Vek272", "Vek272", 32},
      {"Vek272", 0x6546, 0x0946,
       "46.101, Model= Vek272-MX board R1 boot 101, Boot= 101, Segment=64",
       "46.009  Release 9 for boot 101/102 CRC=$BEEF", "Vek272v2", "Vek272-MX board R1 boot 101",
       64},
      {"Vek381", 0x6758, 0x0E58,
       "58.103, Model= Vek381-SX board R3 boot 103, Boot= 103, Segment=64",
       "58.014  Release 14 for boot 104 CRC=$BEEF", "Vek381", "Vek381-SX board R3 boot 103", 64},
      {"Vek382", 0x6951, 0x1151, "51.105, Model= Vek382-SX R5.N104.5Q43, Boot= 105, Segment=64",
       "51.017  SX release 17 for boot 105 CRC=$BEEF", "Vek382", "Vek382-SX R5.N104.5Q43", 64},
      {"Vek383", 0x7854, 0x1454, "54.120, Model= Vek383-EX board boot 120, Boot= 120, Segment=64",
       "54.020  EX release 20 for boot 120 CRC=$BEEF", "Vek383", "Vek383-EX board boot 120", 64},
      {"Vek384", 0xBE57, 0x0157,
       "57.190, Model= Vek384-PX prototype board boot 190, Boot= 190, Segment=64",
       "57.001  Prototype release 1 for boot 190 CRC=$BEEF, LN-250315", "Vek384",
       "Vek384-PX prototype board boot 190", 64},
      {"Vek751", 0x7884, 0x2884, "84.120, Model= Vek751-EX, Boot= 120, Segment=64",
       "84.040  DX release 40 CRC=$BEEF", "Vek751", "Vek751-EX", 64},
      {"Vek752", 0x0183, 0x0183, "83.001, Model= Vek752-MX, Boot= 001, Segment=32",
       "83.001  Release 1 CRC=$BEEF", "Vek752", "Vek752-MX", 32},
      {"Vek753", 0x8C8A, 0x098A, "8A.140, Model= Vek753-DX, Boot= 140, Segment=64",
       "8A.009  Release 9 CRC=$BEEF", "Vek753", "Vek753-DX", 64},
      {"Karv5", 0x6563, 0x0A63, "63.101, Model= Karv55, Boot= 101, Segment=64",
       "63.010  Karv5 release 10 CRC=$BEEF", "Karv5", "", 64},
      {"Loma60", 0x656E, 0x066E, "6E.101, Model= Loma60, Boot= 101, Segment=64",
       "6E.006  Loma60 release 6 CRC=$BEEF", "Loma60", "", 64},
      {"Dorn9", 0x0260, 0x0960, "60.002, Model= Dorn9000, Boot= 002, Segment=64",
       "60.009  Dorn9000 release 8-11", "Dorn9", "", 64},
      {"Unknown", 0x0112, 0x0112, "12.001, Unknown Model?", "12.001", "About", "", 32},
  };
}

class DetectModel : public ::testing::TestWithParam<ModelCase> {};

// With the default rig the first port and speed tried answer, so the hit is /dev/ttyUSB0 at 38400.
TEST_P(DetectModel, IdentificationTexts) {
  const ModelCase& c = GetParam();
  Rig r;
  r.Image(c.botReg, c.appReg);
  r.dev.regs[10] = 12094;  // lot number LN-250315, read on the 384 only
  const tScanHit hit = r.det.AutoDetection();
  EXPECT_EQ(hit.port, "/dev/ttyUSB0");
  EXPECT_EQ(hit.baud, 38400);
  EXPECT_EQ(r.det.BootIdTxt, c.bootId);
  EXPECT_EQ(r.det.AppIdTxt, c.appId);
  EXPECT_EQ(r.tab, c.tab);
  EXPECT_EQ(r.det.VekModel(), c.model);
  EXPECT_EQ(r.det.SegSiz, c.segSiz);
  // Only a detection that identified the model decides the segment size.
  EXPECT_EQ(r.det.SegKnown, std::string(c.name) != "Unknown");
  EXPECT_EQ(r.det.BotMod, c.botReg & 0xFF);
  EXPECT_EQ(r.det.BotRev, c.botReg >> 8);
  // Only the 0x0260 boot word triggers the RTU network hook.
  EXPECT_EQ(r.rtuHook, c.botReg == 0x0260 ? 1 : 0);
  EXPECT_EQ(r.report.status, "Target Found...");
  if (std::string(c.name) == "Unknown") {
    EXPECT_EQ(r.det.BootStateTxt, "");  // detection stops before the boot state
  } else {
    EXPECT_EQ(r.det.BootStateTxt, "0, Application Running");
    EXPECT_EQ(r.det.ModbusIdTxt, "1");
    EXPECT_EQ(r.det.UniqeIdTxt, "00017");
    // The 0x4316 boot word reports no manufacturing date.
    EXPECT_EQ(r.det.MfgDateTxt, c.botReg == 0x4316 ? "n/a" : InttoBase(0x15180));
  }
}

// The name generator turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(Models, DetectModel, ::testing::ValuesIn(Models()),
                         [](const auto& i) { return std::string(i.param.name); });

// Register 10 is read because the module is 0x57; its value 0 leaves the lot number out of the
// application text. The CRC comes from register 3.
TEST(Detector, RegisterOrder) {
  Rig r;
  r.Image(0xBE57, 0x0157);
  r.dev.regs[10] = 0;
  r.det.Detector();
  EXPECT_EQ(r.dev.ReadAddrs(), (std::vector<uint16_t>{0, 2, 1, 10, 3, 15, 13, 11, 14}));
  EXPECT_EQ(r.det.AppIdTxt, "57.001  Prototype release 1 for boot 190 CRC=$BEEF");
  EXPECT_EQ(r.det.AppCrc, 0xBEEF);
  EXPECT_EQ(r.det.MfgDtm, 0x15180u);
}

// Register 2 is asked for twice; after that the detector goes on with register 0's boot word and
// still decides model and segment.
TEST(Detector, Register2FailsRegister0Counts) {
  Rig r;
  r.Image(0x8C8A, 0x098A);
  r.dev.regs.erase(2);
  r.det.Detector();
  EXPECT_EQ(r.dev.ReadAddrs()[1], 2);
  EXPECT_EQ(r.dev.ReadAddrs()[2], 2);  // tried twice
  EXPECT_EQ(r.det.BotMod, 138);
  EXPECT_EQ(r.det.BotRev, 140);
  EXPECT_EQ(r.det.SegSiz, 64);
  EXPECT_EQ(r.det.BootIdTxt, "8A.140, Model= Vek753-DX, Boot= 140, Segment=64");
  EXPECT_EQ(r.det.VekModel(), "Vek753-DX");
}

// A unit number of 0 shows "n/a" for both unit and date, and the date registers are then never
// read.
TEST(Detector, First271WithoutUnitNumber) {
  Rig r;
  r.Image(0x4316, 0x4003);
  r.dev.regs[13] = 0;
  r.det.Detector();
  EXPECT_EQ(r.det.UniqeIdTxt, "n/a");
  EXPECT_EQ(r.det.MfgDateTxt, "n/a");
  for (uint16_t a : r.dev.ReadAddrs()) EXPECT_NE(a, 11);
  EXPECT_EQ(r.det.AppSof, 0);
  EXPECT_EQ(r.det.AppIdTxt, "4003, App=MX prototype 3  ");
}

// 65531 and 65535 show as -5 and -1, while 65000 is shown as it stands. Slave ids show in decimal
// up to 31 and as $-hex from 32 on.
TEST(Detector, BootStateSignedAndSlaveId) {
  const struct {
    uint16_t reg15, reg14;
    std::string state, slave;
  } cases[] = {
      {65531, 31, "-5, Boot Programming Mode", "31"},
      {65000, 238, "65000, Undefined Result", "$EE"},
      {65535, 32, "-1, Bootloader ready", "$20"},
      {0, 0, "0, Application Running", "0"},
  };
  for (const auto& c : cases) {
    Rig r;
    r.Image(0x8C8A, 0x098A);
    r.dev.regs[15] = c.reg15;
    r.dev.regs[14] = c.reg14;
    r.det.Detector();
    EXPECT_EQ(r.det.BootStateTxt, c.state);
    EXPECT_EQ(r.det.ModbusIdTxt, c.slave);
  }
}

// Registers 1, 3 and 13 are missing but detection completes; only the step each belonged to loses
// its fields.
TEST(Detector, OptionalRegistersMayFail) {
  Rig r;
  r.Image(0x8C8A, 0x098A);
  r.dev.regs.erase(1);
  r.dev.regs.erase(3);
  r.dev.regs.erase(13);
  r.det.Detector();
  EXPECT_EQ(r.det.AppIdTxt, "   <empty>");
  EXPECT_EQ(r.det.UniqeIdTxt, "");
  EXPECT_EQ(r.det.ModbusIdTxt, "");  // the first failure ends the last step
  EXPECT_EQ(r.det.BootStateTxt, "0, Application Running");
}

TEST(Detector, RequiredRegistersRaise) {
  for (uint16_t reg : {0, 15}) {
    Rig r;
    r.Image(0x8C8A, 0x098A);
    r.dev.regs.erase(reg);
    try {
      r.det.Detector();
      FAIL() << reg;
    } catch (const EVekError& e) {
      EXPECT_STREQ(e.what(), "Modbus Register not Present");
    }
    // The boot state is read after the segment size was decided; register 0 before.
    EXPECT_EQ(r.det.SegKnown, reg == 15) << reg;
  }
}

// ---- identification reads lost on the link ---------------------------------------------------

// A 384 (it also reads the lot number) whose replies to one register are lost or damaged.
struct LostCase {
  // Case name, also used as the test name.
  const char* name;
  // The register whose reads go wrong.
  uint16_t reg;
  std::deque<std::string> errors;  // what the first reads of reg get, in order
  std::vector<uint16_t> reads;     // registers asked for, in order
  // Expected texts for App ID, Uniqe ID, Mfg Date and Modbus ID.
  std::string appId, uniqe, mfg, modbus;
  std::string lost;  // LostText
};

void PrintTo(const LostCase& c, std::ostream* os) {
  *os << c.name;
}

// The application text with both the CRC and the lot number appended.
const char* const kApp384 = "57.001  Prototype release 1 for boot 190 CRC=$BEEF, LN-250315";
const char* const kMfg = "2000/01/02 00:00:00";  // 0x15180 s: one day

// One failure costs one extra read of the register and nothing is missing. Two failures empty the
// field and every later field of the same step, and LostText names them with the last error:
// losing 13 twice also loses the date and Modbus id, while losing 3 twice only drops the CRC from
// the application text. An absent register is asked once, ends its step and is not named.
std::vector<LostCase> LostCases() {
  return {
      // One lost reply: asked again, nothing missing.
      {"AppOnce",
       1,
       {"No Response"},
       {0, 2, 1, 1, 10, 3, 15, 13, 11, 14},
       kApp384,
       "00017",
       kMfg,
       "1",
       ""},
      {"LotOnce",
       10,
       {"Result CRC mismatch"},
       {0, 2, 1, 10, 10, 3, 15, 13, 11, 14},
       kApp384,
       "00017",
       kMfg,
       "1",
       ""},
      {"CrcOnce",
       3,
       {"No Response"},
       {0, 2, 1, 10, 3, 3, 15, 13, 11, 14},
       kApp384,
       "00017",
       kMfg,
       "1",
       ""},
      {"UnitOnce",
       13,
       {"No Response"},
       {0, 2, 1, 10, 3, 15, 13, 13, 11, 14},
       kApp384,
       "00017",
       kMfg,
       "1",
       ""},
      {"DateOnce",
       11,
       {"Result adress mismatch"},
       {0, 2, 1, 10, 3, 15, 13, 11, 11, 14},
       kApp384,
       "00017",
       kMfg,
       "1",
       ""},
      {"SlaveOnce",
       14,
       {"No Response"},
       {0, 2, 1, 10, 3, 15, 13, 11, 14, 14},
       kApp384,
       "00017",
       kMfg,
       "1",
       ""},
      // Lost twice: the field stays empty and is named; the step ends there.
      {"UnitTwice",
       13,
       {"No Response", "No Response"},
       {0, 2, 1, 10, 3, 15, 13, 13},
       kApp384,
       "",
       "",
       "",
       "\"Uniqe ID:\", \"Mfg Date:\", \"Modbus ID:\" not read: No Response"},
      {"DateTwice",
       11,
       {"No Response", "Result CRC mismatch"},
       {0, 2, 1, 10, 3, 15, 13, 11, 11},
       kApp384,
       "00017",
       "",
       "",
       "\"Mfg Date:\", \"Modbus ID:\" not read: Result CRC mismatch"},
      {"SlaveTwice",
       14,
       {"No Response", "No Response"},
       {0, 2, 1, 10, 3, 15, 13, 11, 14, 14},
       kApp384,
       "00017",
       kMfg,
       "",
       "\"Modbus ID:\" not read: No Response"},
      {"CrcTwice",
       3,
       {"No Response", "No Response"},
       {0, 2, 1, 10, 3, 3, 15, 13, 11, 14},
       "57.001  Prototype release 1 for boot 190, LN-250315",
       "00017",
       kMfg,
       "1",
       "\"App CRC\" not read: No Response"},
      {"LotTwice",
       10,
       {"No Response", "No Response"},
       {0, 2, 1, 10, 10, 3, 15, 13, 11, 14},
       "57.001  Prototype release 1 for boot 190 CRC=$BEEF",
       "00017",
       kMfg,
       "1",
       "\"Lot number\" not read: No Response"},
      // Firmware without the register: asked once, silent, the step ends.
      {"UnitAbsent",
       13,
       {"Modbus Register not Present"},
       {0, 2, 1, 10, 3, 15, 13},
       kApp384,
       "",
       "",
       "",
       ""},
      {"UnitLostThenAbsent",
       13,
       {"No Response", "Modbus Register not Present"},
       {0, 2, 1, 10, 3, 15, 13, 13},
       kApp384,
       "",
       "",
       "",
       ""},
  };
}

class LostRead : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostRead, AskedOnceMoreThenNamed) {
  const LostCase& c = GetParam();
  Rig r;
  r.Image(0xBE57, 0x0157);
  r.dev.regs[10] = 12094;
  // Each successive read of the register consumes the next error in its queue; once the queue is
  // empty the register answers normally.
  r.dev.lose[c.reg] = c.errors;
  r.det.Detector();
  EXPECT_EQ(r.dev.ReadAddrs(), c.reads);
  EXPECT_EQ(r.det.AppIdTxt, c.appId);
  EXPECT_EQ(r.det.UniqeIdTxt, c.uniqe);
  EXPECT_EQ(r.det.MfgDateTxt, c.mfg);
  EXPECT_EQ(r.det.ModbusIdTxt, c.modbus);
  EXPECT_EQ(r.det.BootStateTxt, "0, Application Running");
  EXPECT_EQ(r.det.LostText(), c.lost);
  EXPECT_EQ(r.det.LostReads().empty(), c.lost.empty());

  // The next detection over a sound link starts afresh.
  r.dev.lose.clear();
  // Misses and texts from the damaged run must not carry over into this one.
  r.det.Detector();
  EXPECT_TRUE(r.det.Misses.empty());
  EXPECT_EQ(r.det.LostText(), "");
  EXPECT_EQ(r.det.AppIdTxt, kApp384);
  EXPECT_EQ(r.det.UniqeIdTxt, "00017");
  EXPECT_EQ(r.det.MfgDateTxt, kMfg);
  EXPECT_EQ(r.det.ModbusIdTxt, "1");
}

INSTANTIATE_TEST_SUITE_P(Detector, LostRead, ::testing::ValuesIn(LostCases()),
                         [](const auto& i) { return std::string(i.param.name); });

// RequireFields raises the recorded error of the first required field that was lost; fields that
// were read, or not required, do not raise. A lost App ID also leaves AppSof at 0.
TEST(Detector, MissesRecordFieldRegisterErrorAndAbsence) {
  Rig r;
  r.Image(0x8C8A, 0x098A);
  r.dev.lose[1] = {"No Response", "No Response"};
  r.dev.lose[14] = {"No Response", "Result adress mismatch"};
  r.det.Detector();
  ASSERT_EQ(r.det.Misses.size(), 1u + 1u);
  EXPECT_EQ(r.det.Misses[0].field, "App ID:");
  EXPECT_EQ(r.det.Misses[0].reg, 1);
  EXPECT_EQ(r.det.Misses[0].error, "No Response");
  EXPECT_FALSE(r.det.Misses[0].absent);
  EXPECT_EQ(r.det.Misses[1].field, "Modbus ID:");
  EXPECT_EQ(r.det.Misses[1].reg, 14);
  EXPECT_EQ(r.det.Misses[1].error, "Result adress mismatch");
  EXPECT_EQ(r.det.LostText(),
            "\"App ID:\" not read: No Response; \"Modbus ID:\" not read: Result adress mismatch");
  EXPECT_EQ(r.det.AppSof, 0);
  try {
    r.det.RequireFields({"Uniqe ID:", "Modbus ID:"});
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Result adress mismatch");
  }
  EXPECT_NO_THROW(r.det.RequireFields({"Uniqe ID:", "Mfg Date:"}));

  // An absent register is recorded as such and required by nobody.
  Rig a;
  a.Image(0x8C8A, 0x098A);
  a.dev.regs.erase(13);
  a.det.Detector();
  ASSERT_EQ(a.det.Misses.size(), 1u);
  EXPECT_EQ(a.det.Misses[0].field, "Uniqe ID:");
  EXPECT_EQ(a.det.Misses[0].error, "Modbus Register not Present");
  EXPECT_TRUE(a.det.Misses[0].absent);
  EXPECT_TRUE(a.det.LostReads().empty());
  // Even a required field raises nothing when its register was absent rather than lost.
  EXPECT_NO_THROW(a.det.RequireFields({"Uniqe ID:", "Mfg Date:", "Modbus ID:"}));
}

// Only the device's exception texts count: the four named ones and the "Modbus, Unknown Error="
// form. Bare "Modbus", link errors and the empty text do not.
TEST(Texts, ExceptionReplies) {
  const std::pair<const char*, bool> cases[] = {
      {"Modbus Undeclared Function", true},
      {"Modbus Register not Present", true},
      {"Modbus Count Mismatch", true},
      {"Modbus Device Busy", true},
      {"Modbus, Unknown Error=$05", true},
      {"Modbus, Unknown Error=$FF", true},
      {"No Response", false},
      {"Result CRC mismatch", false},
      {"Result adress mismatch", false},
      {"Result too short", false},
      {"Transaction mismatch", false},
      {"Modbus", false},
      {"", false},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(IsExceptionReply(t), want) << t;
}

// A fake boot id of two hex digits for the module and three decimal digits for the revision
// replaces registers 0 and 2: "8A140" gives 140 = 0x8C, so 0x8C8A. The rejected forms have a
// non-hex module, are too short, have a non-digit in the revision, or have a revision of 999,
// which does not fit in a byte.
TEST(Detector, FakeBootId) {
  Rig r;
  r.Image(0x0112, 0x098A);
  r.det.FakeVisible = true;
  r.det.FakeBootID = "8A140";
  r.det.Detector();
  EXPECT_EQ(r.det.BotReg, 0x8C8A);
  EXPECT_EQ(r.dev.ReadAddrs()[0], 1);  // registers 0 and 2 are not read
  for (const char* bad : {"ZZ140", "8A", "8Ax40", "8A999"}) {
    r.det.FakeBootID = bad;
    try {
      r.det.Detector();
      FAIL() << bad;
    } catch (const EVekError& e) {
      EXPECT_STREQ(e.what(), "Invalid Fake BootID");
    }
  }
  r.det.FakeVisible = false;  // hidden: the device is asked
  r.det.Detector();
  EXPECT_EQ(r.det.BotReg, 0x0112);
}

// While the master is busy, nothing is sent and earlier results stay as they were.
TEST(Detector, BusyMasterDoesNothing) {
  Rig r;
  r.dev.busy = true;
  r.det.BootIdTxt = "kept";
  r.det.Detector();
  EXPECT_TRUE(r.dev.sent.empty());
  EXPECT_EQ(r.det.BootIdTxt, "kept");
}

// Each attempt costs 200 ms of clock; 8 attempts take 1600 ms, which falls inside the expected
// 1500 to 1700 ms window.
TEST(Discovery, GivesUpAfterAboutOneAndAHalfSeconds) {
  Rig r;
  r.dev.allFail = "No Response";
  r.dev.onTx = [&] { r.clock.now += 200; };  // every attempt waits out the reply window
  const int64_t start = r.clock.now;
  try {
    r.det.Discovery();
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "No Response");
  }
  EXPECT_GT(r.clock.now - start, 1500);
  EXPECT_LE(r.clock.now - start, 1700);
  EXPECT_EQ(r.dev.sent.size(), 8u);
}

// An open failure raises at once, with the port in its text, after one link event and no request.
TEST(Discovery, StopsAtOnceWhenThePortCannotBeOpened) {
  Rig r;
  r.link.failOpen = true;
  r.link.port = "/dev/ttyUSB7";
  try {
    r.det.Discovery();
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Error /dev/ttyUSB7 : Open error");
  }
  EXPECT_EQ(r.link.events.size(), 1u);
  EXPECT_TRUE(r.dev.sent.empty());
}

// Byte 3 of a request is the low byte of its register address. Register 0 stays silent until the
// third request for it lifts the silence.
TEST(Discovery, RetriesUntilTheDeviceAnswers) {
  Rig r;
  r.Image(0x8C8A, 0x098A);
  int fails = 2;
  r.dev.silent = {0};
  r.dev.onTx = [&] {
    if (r.dev.sent.back()[3] == 0 && --fails < 0) r.dev.silent.clear();
  };
  r.det.Discovery();
  EXPECT_EQ(r.det.BotReg, 0x8C8A);
}

// Boot state 0xFFFF means the bootloader is ready. Each poll costs 20 ms of clock, and the third
// poll sees the application running, after the initial wait of at least 2000 ms.
TEST(FindAPP, WaitsTwoSecondsThenPollsUntilRunning) {
  Rig r;
  r.dev.regs[15] = 0xFFFF;
  int polls = 0;
  r.dev.onTx = [&] {
    r.clock.now += 20;
    if (++polls == 3) r.dev.regs[15] = 0;
  };
  const int64_t start = r.clock.now;
  r.det.FindAPP();
  EXPECT_TRUE(r.link.open);
  EXPECT_EQ(polls, 3);
  EXPECT_GE(r.clock.now - start, 2000);
  EXPECT_EQ(r.det.BootStateTxt, "0, Application Running");
}

// Boot state 0xFFFB never changes; at 100 ms per poll the detector gives up just past 10 s.
TEST(FindAPP, GivesUpAfterTenSeconds) {
  Rig r;
  r.dev.regs[15] = 0xFFFB;
  r.dev.onTx = [&] { r.clock.now += 100; };
  const int64_t start = r.clock.now;
  try {
    r.det.FindAPP();
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Unable to locate application");
  }
  EXPECT_GT(r.clock.now - start, 10000);
  EXPECT_LE(r.clock.now - start, 10200);
}

// Each port is tried at 38400, 19200 and 57600 in that order, and the scan stops at the first
// answer. The link is left closed, with node $ee and format 8n1.
TEST(AutoDetection, ScansPortsAndSpeedsInOrder) {
  Rig r;
  r.Image(0x8C8A, 0x098A);
  r.link.ports = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
  // Only the second adapter at 19200 reaches the device.
  r.dev.onTx = [&] {
    // Re-evaluated on every send from the current port and speed; an empty text lets the request
    // succeed.
    r.dev.allFail = r.link.port == "/dev/ttyUSB1" && r.link.baud == 19200 ? "" : "No Response";
  };
  const tScanHit hit = r.det.AutoDetection();
  EXPECT_EQ(hit.port, "/dev/ttyUSB1");
  EXPECT_EQ(hit.baud, 19200);
  EXPECT_EQ(r.link.nodeText, "$ee");
  EXPECT_EQ(r.link.format, "8n1");
  EXPECT_FALSE(r.link.open);
  EXPECT_EQ(r.tab, "Vek753");
  const std::vector<std::string> want = {"serial",
                                         "disconnect",
                                         "refresh",
                                         "clearlog",
                                         "connect /dev/ttyUSB0 38400",
                                         "disconnect",
                                         "connect /dev/ttyUSB0 19200",
                                         "disconnect",
                                         "connect /dev/ttyUSB0 57600",
                                         "disconnect",
                                         "connect /dev/ttyUSB1 38400",
                                         "disconnect",
                                         "connect /dev/ttyUSB1 19200",
                                         "disconnect"};
  EXPECT_EQ(r.link.events, want);
}

// 2 ports times 3 speeds give 6 requests, one per combination.
TEST(AutoDetection, NothingAnswers) {
  Rig r;
  r.dev.allFail = "No Response";
  r.link.ports = {"/dev/ttyUSB0", "/dev/ttyACM0"};
  try {
    r.det.AutoDetection();
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Unable to find target");
  }
  EXPECT_EQ(r.dev.sent.size(), 6u);
  EXPECT_FALSE(r.link.open);
}

// The port-list error ends the scan before any request is sent.
TEST(AutoDetection, PortListErrorEndsTheScan) {
  Rig r;
  r.link.portsError = "Unable to detect suitable COM ports, Try Manually";
  EXPECT_THROW(r.det.AutoDetection(), EVekError);
  EXPECT_TRUE(r.dev.sent.empty());
}

// File headers live at file*256 + i. The text takes the model word 0x8C8A as "8A.140", size 1234
// in decimal, then blocks (word 4), CRC (word 2) and calibration 0x1234 in hex without a prefix,
// and finally status (word 3).
TEST(Files, HeaderTextAndInspect) {
  Rig r;
  r.Image(0x8C8A, 0x098A);
  const uint16_t head[6] = {0x8C8A, 1234, 0xBEEF, 1, 40, 0x1234};
  for (uint16_t f : {241, 242, 243})
    for (uint16_t i = 0; i < 6; ++i) r.dev.regs[uint16_t(f * 256 + i)] = head[i];
  EXPECT_EQ(r.det.FileText(241), "Mdl=8A.140, Siz=1234, Blk=40, Crc=BEEF, Cal=1234, Sta=1");
  r.det.FileTxt[5] = "old";
  r.det.InspectFiles();  // not connected: runs Discovery first
  EXPECT_TRUE(r.link.open);
  EXPECT_EQ(r.det.BootIdTxt, "8A.140, Model= Vek753-DX, Boot= 140, Segment=64");
  // Files 241 to 243 share one header, so their texts match. Entries with no header registers are
  // emptied, including the stale "old".
  EXPECT_EQ(r.det.FileTxt[2], r.det.FileTxt[0]);
  EXPECT_EQ(r.det.FileTxt[3], "");
  EXPECT_EQ(r.det.FileTxt[5], "");
  // Without file 241's header the inspection raises.
  for (uint16_t i = 0; i < 6; ++i) r.dev.regs.erase(uint16_t(241 * 256 + i));
  EXPECT_THROW(r.det.InspectFiles(), EVekError);
}

// Codes 0 to -6 and -12 to -15 are named; -7, -16 and the positive 1 fall to Undefined Result.
TEST(Texts, BootText) {
  const std::pair<int, const char*> cases[] = {
      {0, "Application Running"},
      {-1, "Bootloader ready"},
      {-2, "Application Crc Mismatch"},
      {-3, "Invalid Command State"},
      {-4, "Segment Range Failure"},
      {-5, "Boot Programming Mode"},
      {-6, "Erasure Mode"},
      {-7, "Undefined Result"},
      {-12, "Erasure Entry"},
      {-13, "Restart Boot Test"},
      {-14, "Slave Program Entry"},
      {-15, "Reset Cpu"},
      {-16, "Undefined Result"},
      {1, "Undefined Result"},
  };
  for (const auto& [v, t] : cases) EXPECT_EQ(BootText(v), t) << v;
  EXPECT_EQ(BootText(eBotIni), "Bootloader ready");
  EXPECT_EQ(BootText(eBotCrc), "Application Crc Mismatch");
  EXPECT_EQ(BootText(eBotPrg), "Boot Programming Mode");
}

// The model name is taken from the text after "Model=" with or without a space, a lone Vek name
// passes as it is, and a non-Vek model or empty text gives an empty result.
TEST(Texts, VekModel) {
  EXPECT_EQ(VekModelOf("8A.140, Model= Vek753-DX, Boot= 140, Segment=64"), "Vek753-DX");
  EXPECT_EQ(VekModelOf("4316, Model=Vek272, Segment=32"), "Vek272");
  EXPECT_EQ(VekModelOf("63.101, Model= Karv55, Boot= 101"), "");
  EXPECT_EQ(VekModelOf("Vek384"), "Vek384");
  EXPECT_EQ(VekModelOf(""), "");
}

}  // namespace
