// The rack modules' configuration editors (493 "Karv-5 - Configuration", 494 "Loma60 -
// Configuration") against the emulated modules in-process: read, change, write, store, restart
// and read again with the registers checked; writes refused before anything reaches the
// module; model files, backups and files of the original Windows utility; the idle close.
#include "editors/rackcfg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/basics.h"
#include "common/errors.h"
#include "common/ini.h"
#include "common/paths.h"
#include "editors/editortable.h"
#include "emuinproc.h"
#include "linkcontrols.h"
#include "tempdir.h"

using namespace vek;
using vektest::EmuTransactor;

namespace {

// Binary mode writes the text byte for byte, so the \r\n pairs and 8-bit bytes of the
// Windows-style files below reach the file exactly as given.
void Put(const std::string& f, const std::string& text) {
  std::ofstream o(f, std::ios::binary);
  o << text;
}

// A restart of 300 ms stays short in emulated time; the flow test moves the transactor clock 500
// on to get past it.
vekemu::DeviceOptions Options(int serial) {
  vekemu::DeviceOptions o;
  o.Serial = serial;
  o.RestartMs = 300;
  return o;
}

// A rack module served in-process with the editor of a row over it.
struct Rack {
  // Members are built in declaration order, not list order, and each one is built over those
  // declared above it. The default serial 7 is what the tests expect to see as the Uniqe ID
  // "00007". Show makes the window visible, which the idle test needs before DoIdle can close it.
  Rack(const char* model, const tRackDesc& desc, int serial = 7)
      : dev(*vekemu::FindModel(model), Options(serial)),
        tx(dev),
        clock(tx),
        ops(tx),
        det(ops, link, clock, report),
        host(ops, det, link, report),
        ed(desc, host) {
    ed.Show();
  }
  // A write request as (register, values).
  struct Write {
    // Compared with the defaulted ==, so a whole list of decoded writes can be checked in one
    // EXPECT_EQ.
    uint16_t reg;
    std::vector<uint16_t> values;
    bool operator==(const Write&) const = default;
  };
  // Decodes every recorded request with function code 0x10, Write Multiple Registers: bytes 2-3
  // hold the first register, bytes 4-5 the count, byte 6 the byte count (skipped), and the values
  // start at byte 7. Example: ..,0x10,0x00,0x0F,0x00,0x01,0x02,0x5A,0xA5 becomes {15, {0x5AA5}}.
  // Requests with any other function code are left out.
  std::vector<Write> Writes() const {
    std::vector<Write> v;
    for (const Bytes& q : tx.requests) {
      if (q.at(1) != 0x10) continue;
      Write w{uint16_t(q[2] << 8 | q[3]), {}};
      const int n = q[4] << 8 | q[5];
      for (int i = 0; i < n; ++i) w.values.push_back(uint16_t(q.at(7 + 2 * i) << 8 | q[8 + 2 * i]));
      v.push_back(w);
    }
    return v;
  }
  // First register and count of every register read since the list was cleared.
  std::vector<std::pair<int, int>> Reads() const {
    // Only function 0x03 requests (Read Holding Registers) are listed, as pairs of first register
    // and count, e.g. {18, 6} for the Karv5 timer block.
    std::vector<std::pair<int, int>> v;
    for (const Bytes& q : tx.requests)
      if (q.at(1) == 0x03) v.push_back({q[2] << 8 | q[3], q[4] << 8 | q[5]});
    return v;
  }
  // Reads the emulated device's registers directly with dev.Reg, not through the transactor, so
  // these checks never add to tx.requests.
  std::vector<uint16_t> Regs(uint16_t a, int n) const {
    std::vector<uint16_t> v;
    for (int i = 0; i < n; ++i) v.push_back(dev.Reg(uint16_t(a + i)));
    return v;
  }
  // Text and Set go through the editor's field looked up by its form key, the same key the model
  // files use.
  std::string Text(const char* key) { return ed.Field(key).Text(); }
  void Set(const char* key, const std::string& t) { ed.Field(key).SetText(t); }

  // The device holds the registers; tx serves requests from it and records them; ops, det and host
  // build on tx, link, clock and report; ed is built last, over host.
  vekemu::Device dev;
  EmuTransactor tx;
  vektest::CountingLinkControl link;
  vektest::EmuClock clock;
  CollectingReport report;
  TModOps ops;
  TDetector det;
  TPlainEditorHost host;
  TRackCfg ed;
};

// Returns the message of any std::exception the call throws, or "(nothing raised)" when it returns
// normally. A refusal that fails to happen therefore shows up as a readable mismatch rather than a
// crash. Exceptions not derived from std::exception are not caught here.
std::string Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// ---- read, change, write, store, restart, read ------------------------------------------------

struct FlowCase {
  const char* name;
  const char* model;
  const tRackDesc* desc;
  std::vector<std::pair<const char*, const char*>> factory;  // key, text after the first read
  std::vector<std::pair<const char*, const char*>> change;   // key, new text
  // Compared against the last three reads of a second "Read Config"; the reads before those belong
  // to identifying the module.
  std::vector<std::pair<int, int>> reads;                    // the reads of "Read Config"
  // Expected values from register 18 on, in field order. For the Karv5: detection, clearance,
  // pulse, then Block-1 to Block-3.
  std::vector<uint16_t> timers;                              // registers from 18 afterwards
};

void PrintTo(const FlowCase& c, std::ostream* os) {
  *os << c.name;
}

// The change lists match the timer lists in order. The Karv5's LabeledEdit11, 12 and 20-23 land in
// registers 18-23, giving {3, 250, 65000, 0, 1234, 64999}. For the Loma60, LabeledEdit11=250 and
// 12=3 give {250, 3}. LabeledEdit10 is the address and goes to register 14.
const FlowCase kFlow[] = {
    {"Karv5",
     "493",
     &cVek493Desc,
     {{"LabeledEdit10", "1"},
      {"LabeledEdit11", "5"},
      {"LabeledEdit12", "20"},
      {"LabeledEdit20", "500"},
      {"LabeledEdit21", "500"},
      {"LabeledEdit22", "500"},
      {"LabeledEdit23", "500"}},
     {{"LabeledEdit10", "9"},
      {"LabeledEdit11", "3"},
      {"LabeledEdit12", "250"},
      {"LabeledEdit20", "65000"},
      {"LabeledEdit21", "0"},
      {"LabeledEdit22", "1234"},
      {"LabeledEdit23", "64999"}},
     {{51, 1}, {14, 1}, {18, 6}},
     {3, 250, 65000, 0, 1234, 64999}},
    {"Loma60",
     "494",
     &cVek494Desc,
     {{"LabeledEdit10", "1"}, {"LabeledEdit11", "5"}, {"LabeledEdit12", "20"}},
     {{"LabeledEdit10", "31"}, {"LabeledEdit11", "250"}, {"LabeledEdit12", "3"}},
     {{51, 1}, {14, 1}, {18, 2}},
     {250, 3}},
};

class RackFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(RackFlow, ChangeSurvivesStoreAndRestart) {
  const FlowCase& c = GetParam();
  vektest::TempHome home;
  Rack r(c.model, *c.desc);
  r.ed.Button1Click();
  ASSERT_EQ(r.host.status, "Read Config Complete");
  EXPECT_EQ(r.ed.UniqeId.Text(), "00007");
  EXPECT_NE(r.ed.MfgDate.Text(), "");
  EXPECT_EQ(r.ed.EpromState.Text(), "$01, Good");
  EXPECT_EQ(r.ed.EpromState.Color(), clWindow);
  for (const auto& [key, text] : c.factory) EXPECT_EQ(r.Text(key), text) << key;

  // "Write Config": the unlock, the address, then the timers in one request.
  for (const auto& [key, text] : c.change) r.Set(key, text);
  // Cleared so that Writes lists only the requests of this click.
  r.tx.requests.clear();
  r.ed.Button2Click();
  EXPECT_EQ(r.host.status, "Write Config Complete");
  // Relies on change[0] being LabeledEdit10 in both cases, so its text is the address expected in
  // register 14.
  const uint16_t id = uint16_t(StrToInt(c.change[0].second));
  // Each write starts with 0 and then 0x5AA5 to register 15. The address follows in its own
  // request, then the whole timer block in one request starting at 18.
  EXPECT_EQ(r.Writes(),
            (std::vector<Rack::Write>{{15, {0}}, {15, {0x5AA5}}, {14, {id}}, {18, c.timers}}));
  // A written configuration leaves the EEPROM state at 4. The next read shows it as "$04, Edited"
  // in lime.
  EXPECT_EQ(r.dev.EepState(), 4);
  EXPECT_EQ(r.dev.Reg(14), id);
  EXPECT_EQ(r.Regs(18, int(c.timers.size())), c.timers);

  r.ed.Button1Click();
  EXPECT_EQ(r.ed.EpromState.Text(), "$04, Edited");
  EXPECT_EQ(r.ed.EpromState.Color(), clLime);

  r.tx.requests.clear();
  r.ed.Button3Click();  // "Write Eeprom"
  EXPECT_EQ(r.host.status, "Write Eeprom Complete");
  // Store uses the same unlock pair on register 15, then 0x8888; afterwards the state is 2,
  // "Saved", shown on the normal window colour.
  EXPECT_EQ(r.Writes(), (std::vector<Rack::Write>{{15, {0}}, {15, {0x5AA5}}, {15, {0x8888}}}));
  EXPECT_EQ(r.dev.EepState(), 2);
  r.ed.Button1Click();
  EXPECT_EQ(r.ed.EpromState.Text(), "$02, Saved");
  EXPECT_EQ(r.ed.EpromState.Color(), clWindow);

  r.tx.requests.clear();
  r.ed.Button4Click();  // "Restart"
  EXPECT_EQ(r.host.status, "Reset Complete");
  // Restart is the unlock pair followed by 0x9999 to register 15.
  EXPECT_EQ(r.Writes(), (std::vector<Rack::Write>{{15, {0}}, {15, {0x5AA5}}, {15, {0x9999}}}));
  // 500 ms on is past the 300 ms RestartMs given in Options, so the module answers again.
  r.tx.now += 500;  // past the restart

  r.ed.Cleanup();
  r.tx.requests.clear();
  r.ed.Button1Click();
  EXPECT_EQ(r.host.status, "Read Config Complete");
  // After store and restart, the fields read back hold the changed values, not the factory ones.
  for (const auto& [key, text] : c.change) EXPECT_EQ(r.Text(key), text) << key;
  EXPECT_EQ(r.ed.EpromState.Text(), "$01, Good");
  // The module now answers on the address that was stored before the restart.
  EXPECT_EQ(r.dev.Node(), id);  // the stored address counts after the restart
  // The configuration reads after the identification: state, address, the timer block.
  const auto reads = r.Reads();
  ASSERT_GE(reads.size(), 3u);
  using Reads = std::vector<std::pair<int, int>>;
  // Only the final three reads are compared: EEPROM state at 51, address at 14, then the timer
  // block at 18 with the model's width.
  EXPECT_EQ(Reads(reads.end() - 3, reads.end()), c.reads);
}

INSTANTIATE_TEST_SUITE_P(Rack, RackFlow, ::testing::ValuesIn(kFlow),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- refusals ---------------------------------------------------------------------------------

struct RefuseCase {
  const char* name;
  const char* model;
  const tRackDesc* desc;
  const char* key;
  const char* text;
  const char* error;
};

void PrintTo(const RefuseCase& c, std::ostream* os) {
  *os << c.name;
}

// Each case puts one bad text into one field. The message names that field's caption and range, or
// quotes text that is not an integer, including the empty text.
const RefuseCase kRefuse[] = {
    {"PulseAboveRange", "493", &cVek493Desc, "LabeledEdit20", "65001",
     "Write Config: Pulse Timer <0~65000mS>: 65001 is out of range [0~65000]; nothing was "
     "written to the device."},
    // Written as read it would reach the register as 70000 mod 65536 = 4464.
    {"Block1Truncated", "493", &cVek493Desc, "LabeledEdit21", "70000",
     "Write Config: Block-1 Timer <0~65000mS>: 70000 is out of range [0~65000]; nothing was "
     "written to the device."},
    {"Block3Negative", "493", &cVek493Desc, "LabeledEdit23", "-1",
     "Write Config: Block-3 Timer <0~65000mS>: -1 is out of range [0~65000]; nothing was "
     "written to the device."},
    {"AddressZero", "493", &cVek493Desc, "LabeledEdit10", "0",
     "Write Config: Modbus ID <1~31>: 0 is out of range [1~31]; nothing was written to the "
     "device."},
    {"Address32", "493", &cVek493Desc, "LabeledEdit10", "32",
     "Write Config: Modbus ID <1~31>: 32 is out of range [1~31]; nothing was written to the "
     "device."},
    {"DetectionBelow", "493", &cVek493Desc, "LabeledEdit11", "2",
     "Write Config: Detection Time <3~250mS>: 2 is out of range [3~250]; nothing was written "
     "to the device."},
    {"Address32On494", "494", &cVek494Desc, "LabeledEdit10", "32",
     "Write Config: Modbus ID <1~31>: 32 is out of range [1~31]; nothing was written to the "
     "device."},
    {"AddressZeroOn494", "494", &cVek494Desc, "LabeledEdit10", "0",
     "Write Config: Modbus ID <1~31>: 0 is out of range [1~31]; nothing was written to the "
     "device."},
    {"NotANumber", "494", &cVek494Desc, "LabeledEdit11", "abc",
     "Write Config: Detection Time <3~250mS>: 'abc' is not a valid integer value; nothing was "
     "written to the device."},
    {"Empty", "494", &cVek494Desc, "LabeledEdit12", "",
     "Write Config: Clearance Time <3~250ms>: '' is not a valid integer value; nothing was "
     "written to the device."},
    {"ClearanceAbove", "494", &cVek494Desc, "LabeledEdit12", "251",
     "Write Config: Clearance Time <3~250ms>: 251 is out of range [3~250]; nothing was "
     "written to the device."},
};

class RackRefuse : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(RackRefuse, NothingReachesTheModule) {
  const RefuseCase& c = GetParam();
  vektest::TempHome home;
  Rack r(c.model, *c.desc);
  r.ed.Button1Click();
  const std::vector<uint16_t> before = r.Regs(14, 10);
  r.Set(c.key, c.text);
  r.tx.requests.clear();
  // Emptied so the check below shows that the refused write leaves no status, rather than seeing
  // the earlier "Read Config Complete".
  r.host.status = "";
  EXPECT_EQ(Raised([&] { r.ed.Button2Click(); }), c.error);
  // tx.Writes() is the transactor's own count of writes, so even the unlock on register 15 must
  // not have been sent.
  EXPECT_EQ(r.tx.Writes(), 0u);
  // Registers 14 to 23 cover the address and the Karv5's six-word timer block, and they must be
  // unchanged.
  EXPECT_EQ(r.Regs(14, 10), before);
  EXPECT_EQ(r.dev.EepState(), 1);
  // The refused field is marked in clFail. Other fields keep their colour, as the next test
  // checks.
  EXPECT_EQ(r.ed.Field(c.key).Color(), clFail);
  EXPECT_EQ(r.host.status, "");
}

INSTANTIATE_TEST_SUITE_P(Rack, RackRefuse, ::testing::ValuesIn(kRefuse),
                         [](const auto& i) { return std::string(i.param.name); });

// The edges of each range are written.
TEST(RackRefuse, RangeEdgesAreWritten) {
  struct Edge {
    const char* model;
    const tRackDesc* desc;
    std::vector<std::pair<const char*, const char*>> set;
    uint16_t id;
    std::vector<uint16_t> timers;
  };
  // The second 493 edge touches only the address, detection and clearance, so the four pulse and
  // block timers keep their factory 500.
  const Edge edges[] = {
      {"493",
       &cVek493Desc,
       {{"LabeledEdit10", "31"},
        {"LabeledEdit11", "250"},
        {"LabeledEdit12", "3"},
        {"LabeledEdit20", "0"},
        {"LabeledEdit21", "65000"},
        {"LabeledEdit22", "0"},
        {"LabeledEdit23", "65000"}},
       31,
       {250, 3, 0, 65000, 0, 65000}},
      {"493",
       &cVek493Desc,
       {{"LabeledEdit10", "1"}, {"LabeledEdit11", "3"}, {"LabeledEdit12", "250"}},
       1,
       {3, 250, 500, 500, 500, 500}},
      {"494",
       &cVek494Desc,
       {{"LabeledEdit10", "1"}, {"LabeledEdit11", "3"}, {"LabeledEdit12", "250"}},
       1,
       {3, 250}},
      {"494",
       &cVek494Desc,
       {{"LabeledEdit10", "31"}, {"LabeledEdit11", "250"}, {"LabeledEdit12", "3"}},
       31,
       {250, 3}},
  };
  // Each edge gets its own home and a fresh emulated module, so one edge's write cannot feed the
  // next.
  for (const Edge& e : edges) {
    vektest::TempHome home;
    Rack r(e.model, *e.desc);
    r.ed.Button1Click();
    for (const auto& [key, text] : e.set) r.Set(key, text);
    r.ed.Button2Click();
    EXPECT_EQ(r.host.status, "Write Config Complete") << e.model;
    EXPECT_EQ(r.dev.Reg(14), e.id) << e.model;
    EXPECT_EQ(r.Regs(18, int(e.timers.size())), e.timers) << e.model;
  }
}

TEST(RackRefuse, EveryBadFieldIsMarkedAndTheFirstNamed) {
  vektest::TempHome home;
  Rack r("493", cVek493Desc);
  r.ed.Button1Click();
  r.Set("LabeledEdit12", "1");
  r.Set("LabeledEdit22", "99999");
  r.tx.requests.clear();
  // Both bad fields are marked, but the message names only the first in form order: Clearance Time
  // comes before Block-2.
  EXPECT_EQ(Raised([&] { r.ed.Button2Click(); }),
            "Write Config: Clearance Time <3~250ms>: 1 is out of range [3~250]; nothing was "
            "written to the device.");
  EXPECT_EQ(r.tx.Writes(), 0u);
  EXPECT_EQ(r.ed.Field("LabeledEdit12").Color(), clFail);
  EXPECT_EQ(r.ed.Field("LabeledEdit22").Color(), clFail);
  EXPECT_EQ(r.ed.Field("LabeledEdit11").Color(), clWindow);
  // Corrected, the same write goes through and the marks go.
  r.Set("LabeledEdit12", "30");
  r.Set("LabeledEdit22", "9999");
  r.ed.Button2Click();
  EXPECT_EQ(r.host.status, "Write Config Complete");
  // Detection keeps its factory 5, clearance becomes 30, Block-2 becomes 9999, and the other
  // timers stay at 500.
  EXPECT_EQ(r.Regs(18, 6), (std::vector<uint16_t>{5, 30, 500, 500, 9999, 500}));
  EXPECT_EQ(r.ed.Field("LabeledEdit22").Color(), clWindow);
}

TEST(RackRefuse, AnotherModelIsNotReadNorWritten) {
  struct Case {
    const char* attached;
    const tRackDesc* desc;
    const char* error;
  };
  // The editor checks the attached model both on read and on write. The read leaves LabeledEdit11
  // empty, and a value typed in afterwards still sends nothing, with the EEPROM state left at 1.
  for (const Case& c :
       {Case{"494", &cVek493Desc, "Attached device is a Loma60, not a Karv55"},
        Case{"493", &cVek494Desc, "Attached device is a Karv55, not a Loma60"},
        Case{"753", &cVek493Desc, "Attached device is a Vek753-MX, not a Karv55"}}) {
    vektest::TempHome home;
    Rack r(c.attached, *c.desc);
    EXPECT_EQ(Raised([&] { r.ed.Button1Click(); }), c.error);
    EXPECT_EQ(r.ed.Field("LabeledEdit11").Text(), "");
    r.ed.Field("LabeledEdit11").SetText("9");
    EXPECT_EQ(Raised([&] { r.ed.Button2Click(); }), c.error);
    EXPECT_EQ(r.tx.Writes(), 0u);
    EXPECT_EQ(r.dev.EepState(), 1);
  }
}

// ---- model files --------------------------------------------------------------------------------

struct FileCase {
  const char* name;
  const char* model;
  const tRackDesc* desc;
  std::vector<std::pair<const char*, const char*>> values;  // keys after the identity, in order
  std::vector<uint16_t> timers;                             // registers from 18 once written
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

const FileCase kFiles[] = {
    {"Karv5",
     "493",
     &cVek493Desc,
     {{"LabeledEdit10", "12"},
      {"LabeledEdit11", "7"},
      {"LabeledEdit12", "40"},
      {"LabeledEdit20", "1000"},
      {"LabeledEdit21", "2000"},
      {"LabeledEdit22", "3000"},
      {"LabeledEdit23", "4000"}},
     {7, 40, 1000, 2000, 3000, 4000}},
    {"Loma60",
     "494",
     &cVek494Desc,
     {{"LabeledEdit10", "12"}, {"LabeledEdit11", "7"}, {"LabeledEdit12", "40"}},
     {7, 40}},
};

class RackFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(RackFile, SavesKeysInOrderAndRoundTrips) {
  const FileCase& c = GetParam();
  vektest::TempHome home;
  Rack s(c.model, *c.desc);
  // A fixed clock fixes both the backup section suffix "20250131142005" and the SaveDateTime text
  // "31/01/2025 14:20:05".
  s.host.clock = [] { return EncodeDateTime(2025, 1, 31, 14, 20, 5); };
  s.ed.Button1Click();
  for (const auto& [key, text] : c.values) s.Set(key, text);
  const std::string file = home.Path("rack.eem");
  s.ed.SaveModelTo(file);

  const TIniFile ini(file);
  const std::string sec = c.desc->instance;
  // The save writes a dated copy of the section first and then the plain instance section, each
  // with the same keys in the same order.
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{sec + ".20250131142005", sec}));
  std::vector<std::string> keys = {"SaveDateTime", "ModelID",      "BootID",
                                   "Program",      "LabeledEdit1", "LabeledEdit2"};
  for (const auto& kv : c.values) keys.push_back(kv.first);
  EXPECT_EQ(ini.Keys(sec), keys);
  EXPECT_EQ(ini.Keys(sec + ".20250131142005"), keys);
  EXPECT_EQ(ini.ReadString(sec, "SaveDateTime", ""), "31/01/2025 14:20:05");
  EXPECT_EQ(ini.ReadString(sec, "LabeledEdit1", ""), "00007");
  EXPECT_EQ(ini.ReadString(sec, "Program", ""), "VekSim");
  // BootID is copied from the detector's BootIdTxt.
  EXPECT_EQ(ini.ReadString(sec, "BootID", ""), s.det.BootIdTxt);
  for (const auto& [key, text] : c.values) EXPECT_EQ(ini.ReadString(sec, key, "?"), text) << key;

  // Loaded by the editor of another unit and written, the unit holds the file's values.
  Rack r(c.model, *c.desc, 8);
  r.ed.Button1Click();
  r.ed.LoadModelFrom(file);
  // Loading a model sets the Uniqe ID to "00000" instead of taking the saved "00007".
  EXPECT_EQ(r.ed.UniqeId.Text(), "00000");
  for (const auto& [key, text] : c.values) EXPECT_EQ(r.Text(key), text) << key;
  r.ed.Button2Click();
  // Register 14 gets 12 because every case's LabeledEdit10 is "12".
  EXPECT_EQ(r.dev.Reg(14), 12);
  EXPECT_EQ(r.Regs(18, int(c.timers.size())), c.timers);
}

INSTANTIATE_TEST_SUITE_P(Rack, RackFile, ::testing::ValuesIn(kFiles),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(RackFile, LoadsWindowsFilesCrlfEightBitAnyCase) {
  vektest::TempHome home;
  const std::string file = home.Path("old.eem");
  // Section and key names are matched without regard to case. Only the undated [vek493cfg1]
  // section is loaded; the dated section's labelededit10=30 does not appear in the form.
  Put(file,
      "[VEK493CFG1.20190305101112]\r\nlabelededit10=30\r\n"
      "[vek493cfg1]\r\n"
      "savedatetime=05.03.2019 10:11:12\r\n"
      "Program=Vek Sim\xFC\xE7 \xA9 2019\r\n"
      "LABELEDEDIT1=00042\r\n"
      "labelededit10=  9\r\n"
      "LabeledEdit11=12\r\n"
      "labeledEDIT12=40\r\n"
      "LABELEDEDIT20=100\r\n"
      "labelededit21=200\r\n"
      "LabeledEdit22=300\r\n"
      "[Vek494cfg1]\r\n"
      "LabeledEdit10=4\r\n"
      "LabeledEdit11=44\r\n");
  Rack r("493", cVek493Desc);
  r.ed.Button1Click();
  r.ed.LoadConfig(file);
  // The leading spaces stay in the text, yet the write later accepts it and register 14 becomes 9.
  EXPECT_EQ(r.Text("LabeledEdit10"), "  9");
  EXPECT_EQ(r.Text("LabeledEdit11"), "12");
  EXPECT_EQ(r.Text("LabeledEdit12"), "40");
  EXPECT_EQ(r.Text("LabeledEdit20"), "100");
  EXPECT_EQ(r.Text("LabeledEdit21"), "200");
  EXPECT_EQ(r.Text("LabeledEdit22"), "300");
  EXPECT_EQ(r.Text("LabeledEdit23"), "");  // absent: empty
  // The file's LABELEDEDIT1=00042 is not taken; the Uniqe ID is emptied.
  EXPECT_EQ(r.ed.UniqeId.Text(), "");      // emptied, not loaded
  // The empty Block-3 field stops the write until it is filled.
  EXPECT_EQ(Raised([&] { r.ed.Button2Click(); }),
            "Write Config: Block-3 Timer <0~65000mS>: '' is not a valid integer value; nothing "
            "was written to the device.");
  r.Set("LabeledEdit23", "400");
  r.ed.Button2Click();
  EXPECT_EQ(r.dev.Reg(14), 9);
  EXPECT_EQ(r.Regs(18, 6), (std::vector<uint16_t>{12, 40, 100, 200, 300, 400}));

  // The 494 editor reads its own [Vek494cfg1] section from the same file; its missing
  // LabeledEdit12 comes out empty.
  Rack l("494", cVek494Desc);
  l.ed.Button1Click();
  l.ed.LoadConfig(file);
  EXPECT_EQ(l.Text("LabeledEdit10"), "4");
  EXPECT_EQ(l.Text("LabeledEdit11"), "44");
  EXPECT_EQ(l.Text("LabeledEdit12"), "");
}

TEST(RackFile, AFileWithoutTheSectionIsRefusedAndTheFormKept) {
  vektest::TempHome home;
  Rack l("494", cVek494Desc);
  l.ed.Button1Click();
  const std::string file = home.Path("loma.eem");
  l.ed.SaveModelTo(file);

  Rack k("493", cVek493Desc);
  k.ed.Button1Click();
  k.Set("LabeledEdit21", "777");
  // A Loma60 model file has no [Vek493cfg1] section. The load is refused before any field changes,
  // so the hand-typed 777, the read values and the EEPROM state all stay as they were.
  EXPECT_EQ(Raised([&] { k.ed.LoadModelFrom(file); }),
            "Load Model: " + file +
                " holds no section [Vek493cfg1] for this editor; nothing was loaded.");
  EXPECT_EQ(k.Text("LabeledEdit10"), "1");
  EXPECT_EQ(k.Text("LabeledEdit21"), "777");
  EXPECT_EQ(k.Text("LabeledEdit23"), "500");
  EXPECT_EQ(k.ed.EpromState.Text(), "$01, Good");

  const std::string none = home.Path("none.eem");
  // A missing file gives its own message and also leaves the form alone.
  EXPECT_EQ(Raised([&] { k.ed.LoadModelFrom(none); }), "Model File not Found, " + none);
  EXPECT_EQ(k.Text("LabeledEdit21"), "777");
}

// ---- backups
// --------------------------------------------------------------------------------------

TEST(RackBackup, RestoreOfSerial7LoadsSN00007) {
  vektest::TempHome home;
  // The folder is given with backslashes, as the editor uses it; the files are placed where it
  // looks.
  const std::string dir = paths::ForceDataFolder("\\Vek493\\Config");
  Put(dir + "/SN00007.eep",
      "[Vek493cfg1]\r\nLabeledEdit1=00007\r\nLabeledEdit10=5\r\nLabeledEdit11=6\r\n"
      "LabeledEdit12=7\r\nLabeledEdit20=8\r\nLabeledEdit21=9\r\nLabeledEdit22=10\r\n"
      "LabeledEdit23=11\r\n");
  // A decoy without zero padding: the restore must pick SN00007.eep, the five-digit name for
  // serial 7, and ignore SN7.eep.
  Put(dir + "/SN7.eep", "[Vek493cfg1]\r\nLabeledEdit10=2\r\n");
  Rack r("493", cVek493Desc, 7);
  r.ed.Button1Click();
  r.ed.Button7Click();  // "Restore"
  const char* keys[] = {"LabeledEdit10", "LabeledEdit11", "LabeledEdit12", "LabeledEdit20",
                        "LabeledEdit21", "LabeledEdit22", "LabeledEdit23"};
  std::vector<std::string> got;
  for (const char* k : keys) got.push_back(r.Text(k));
  EXPECT_EQ(got, (std::vector<std::string>{"5", "6", "7", "8", "9", "10", "11"}));
}

TEST(RackBackup, BackupAndRestoreUseTheSameFile) {
  struct Case {
    const char* model;
    const tRackDesc* desc;
    const char* folder;
    const char* file;
  };
  for (const Case& c : {Case{"493", &cVek493Desc, "Vek493/Config", "SN00042.eep"},
                        Case{"494", &cVek494Desc, "Vek494/Config", "SN00042.eep"}}) {
    vektest::TempHome home;
    Rack r(c.model, *c.desc, 42);
    r.ed.Button1Click();
    r.Set("LabeledEdit11", "77");
    // Backup writes SN plus the five-digit serial with .eep under data/<model>/Config in the home.
    r.ed.Button6Click();  // "Backup"
    EXPECT_TRUE(
        std::filesystem::is_regular_file(home.Path("data/" + std::string(c.folder) + "/" + c.file)))
        << c.model;
    // The read puts back the module's 5, so only the restore can bring back 77.
    r.ed.Button1Click();
    EXPECT_EQ(r.Text("LabeledEdit11"), "5");
    r.ed.Button7Click();  // "Restore"
    EXPECT_EQ(r.Text("LabeledEdit11"), "77") << c.model;
  }
}

TEST(RackBackup, UnsafeUniqeIdIsRefused) {
  vektest::TempHome home;
  Rack r("493", cVek493Desc);
  r.ed.Button1Click();
  // This Uniqe ID is not at most five digits, so Backup refuses it and writes no file.
  r.ed.UniqeId.SetText("../x");
  EXPECT_EQ(Raised([&] { r.ed.Button6Click(); }),
            "Backup: the Uniqe ID '../x' is not a serial number of at most five digits; no "
            "backup was written.");
}

// ---- window life and the editor table
// -------------------------------------------------------------

TEST(RackIdle, ClosesWhenAnotherModelIsAttached) {
  struct Case {
    const tRackDesc* desc;
    uint8_t attached;
    bool open;
  };
  // Code 0 keeps both editors open. 99 keeps the 493 editor open and 110 keeps the 494 editor
  // open, matching their codes in the table test. Any other listed code closes the window.
  const Case cases[] = {{&cVek493Desc, 0, true},    {&cVek493Desc, 99, true},
                        {&cVek493Desc, 110, false}, {&cVek493Desc, 138, false},
                        {&cVek494Desc, 0, true},    {&cVek494Desc, 110, true},
                        {&cVek494Desc, 99, false},  {&cVek494Desc, 88, false}};
  for (const Case& c : cases) {
    Rack r(c.desc == &cVek493Desc ? "493" : "494", *c.desc);
    r.host.status = "Link up";
    // BotMod is set directly on the detector, with no read on the link, so DoIdle sees only this
    // code.
    r.det.BotMod = c.attached;
    r.ed.DoIdle();
    EXPECT_EQ(r.ed.Visible(), c.open) << c.desc->instance << " " << int(c.attached);
    // Closed or not, the status bar shows the host's status text.
    EXPECT_EQ(r.ed.StatusBar.Text(), "Link up");
  }
}

TEST(RackTable, RowsCaptionsAndTheEditorOfEachModule) {
  struct Case {
    const char* model;
    uint8_t code;
    const char* instance;
    const char* title;
    std::vector<std::string> boxes;
    std::vector<std::string> readout;
  };
  const Case cases[] = {
      {"493",
       99,
       "Vek493cfg1",
       "Karv-5 - Configuration",
       {"System Constants", "Basic Configuration", "Pulse Configuration"},
       {"Uniqe ID:", "Mfg Date:", "Modbus ID <1~31>:", "Detection Time <3~250mS>:",
        "Clearance Time <3~250ms>:", "Pulse Timer <0~65000mS>:", "Block-1 Timer <0~65000mS>:",
        "Block-2 Timer <0~65000mS>:", "Block-3 Timer <0~65000mS>:", "Eprom State:"}},
      {"494",
       110,
       "Vek494cfg1",
       "Loma60 - Configuration",
       {"System Constants", "Configuration"},
       {"Uniqe ID:", "Mfg Date:", "Detection Time <3~250mS>:", "Clearance Time <3~250ms>:",
        "Modbus ID <1~31>:", "Eprom State:"}},
  };
  for (const Case& c : cases) {
    vektest::TempHome home;
    // The Rack supplies only a host; the editor under test comes from MakeEditorFor with the row's
    // code.
    Rack r(c.model, cVek493Desc);
    std::unique_ptr<TCfgEditor> ed = MakeEditorFor(c.code, 0, r.host);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->Name(), c.instance);
    EXPECT_EQ(ed->form.Caption(), c.title);
    std::vector<std::string> boxes;
    // Group boxes are numbered from 1, and the scan stops at the first number Find does not
    // return.
    for (int b = 1; ed->Find("GroupBox" + std::to_string(b)); ++b)
      boxes.push_back(ed->Get("GroupBox" + std::to_string(b)).Caption());
    EXPECT_EQ(boxes, c.boxes);
    std::vector<std::string> readout;
    for (TField* f : ed->ReadoutFields()) readout.push_back(f->Caption());
    // The Loma60 lists detection and clearance before the Modbus ID, unlike the Karv5.
    EXPECT_EQ(readout, c.readout);
    std::vector<std::string> buttons;
    for (int b = 1; b <= 9; ++b) buttons.push_back(ed->Get("Button" + std::to_string(b)).Caption());
    EXPECT_EQ(buttons, (std::vector<std::string>{"Read Config", "Write Config", "Write Eeprom",
                                                 "Restart", "Load Stored", "Backup", "Restore",
                                                 "Load Model", "Save as Model"}));
    // Exactly nine buttons: Button1 to Button9 exist and Button10 does not.
    EXPECT_EQ(ed->Find("Button10"), nullptr);
  }
}

}  // namespace

namespace {

// "Save as Model", "Load Model" and "Load Stored" through the dialogs: where they start, the
// unit number with five digits, and "00000" after loading (also when the dialog is cancelled).
TEST(RackDialogs, StartInTheModelFolderAndFixTheUnitNumber) {
  struct Case {
    const char* model;
    const tRackDesc* desc;
    const char* folder;
  };
  for (const Case& c : {Case{"493", &cVek493Desc, "Vek493"}, Case{"494", &cVek494Desc, "Vek494"}}) {
    vektest::TempHome home;
    Rack r(c.model, *c.desc);
    r.ed.Button1Click();
    std::vector<std::pair<std::string, std::string>> asked;  // title, folder
    std::string answer = home.Path("m.eem");
    // Records each dialog's title and starting folder and returns answer. An empty answer acts as
    // a cancel.
    r.host.chooser = [&](const std::string& title, const std::string& dir) {
      asked.push_back({title, dir});
      return answer;
    };
    r.ed.UniqeId.SetText("42");
    r.Set("LabeledEdit11", "17");
    r.ed.Button9Click();  // "Save as Model"
    // "42" is padded to five digits on the form and in the saved file.
    EXPECT_EQ(r.ed.UniqeId.Text(), "00042");
    EXPECT_EQ(TIniFile(answer).ReadString(c.desc->instance, "LabeledEdit1", ""), "00042");

    r.Set("LabeledEdit11", "9");
    r.ed.Button8Click();  // "Load Model"
    EXPECT_EQ(r.Text("LabeledEdit11"), "17");
    EXPECT_EQ(r.ed.UniqeId.Text(), "00000");
    answer = "";
    r.ed.UniqeId.SetText("00007");
    // A cancelled Load Model still sets the Uniqe ID to "00000" but keeps the fields.
    r.ed.Button8Click();  // cancelled
    EXPECT_EQ(r.ed.UniqeId.Text(), "00000");
    EXPECT_EQ(r.Text("LabeledEdit11"), "17");
    // Load Stored asks with the title "Load Model", but it starts in the model's data folder, not
    // where the last file was.
    r.ed.Button5Click();  // "Load Stored", cancelled

    const std::string dir = home.Path(std::string("data/") + c.folder);
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{
                         {"Save as Model", dir},
                         {"Load Model", home.Dir()},  // where the last model file was
                         {"Load Model", home.Dir()},
                         {"Load Model", dir}}))
        << c.model;
  }
}

}  // namespace
