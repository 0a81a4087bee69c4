// Production of whole units against the emulator served in-process: a 753 and a 384 from new to
// "Production complete..." with their log lines, already produced units (update and cancel),
// erased units, the 271, the unit-number checks, and failures at every stage that must leave the
// number sequence and the log consistent.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bootfake.h"
#include "common/basics.h"
#include "common/ini.h"
#include "common/report.h"
#include "editors/editortable.h"
#include "editors/vek384cfg.h"
#include "emuinproc.h"
#include "firmware/image.h"
#include "linkcontrols.h"
#include "production/prodhost.h"
#include "production/prodmodel.h"
#include "tempdir.h"
#include "vekemu/device/device.h"

using namespace vek;
using vektest::EmuTransactor;
using vektest::FakeBootUnit;

namespace {

// Passes each request to the unit attached now, so that one production window meets several
// units in turn, as on a production bench.
class Bench : public ITransactor {
 public:
  EmuTransactor* unit = nullptr;
  Bytes ModTxRx(const Bytes& q, bool log) override { return unit->ModTxRx(q, log); }
  uint8_t ComNod() const override { return 0xEE; }
  bool ComBsy() const override { return false; }
};

class BenchClock : public IRetryClock {
 public:
  explicit BenchClock(Bench& b) : b_(b) {}
  int64_t NowMs() override { return b_.unit->now; }
  void Delay(int64_t ms) override {
    b_.unit->now += ms;
    if (onDelay) onDelay();
  }
  std::function<void()> onDelay;

 private:
  Bench& b_;
};

struct Unit {
  Unit(const char* model, vekemu::DeviceOptions o) : dev(*vekemu::FindModel(model), Opt(o)), tx(dev) {}
  static vekemu::DeviceOptions Opt(vekemu::DeviceOptions o) {
    o.RestartMs = 300;
    return o;
  }
  vekemu::Device dev;
  EmuTransactor tx;
  // A register as the unit holds it, whatever the link does.
  uint16_t Reg(uint16_t r) {
    const bool dead = tx.dead;
    tx.dead = false;
    tx.now += 3000;  // past any restart
    TModOps ops(tx);
    const uint16_t v = ops.ModRead(r, false);
    tx.dead = dead;
    return v;
  }
};

// Writes that reached a production, configuration or command register (8-47); the clock (48)
// is not the unit's data.
size_t DataWrites(const EmuTransactor& tx) {
  return size_t(std::count_if(tx.requests.begin(), tx.requests.end(), [](const Bytes& q) {
    const uint8_t fn = q.at(1);
    const int reg = q.size() >= 4 ? q[2] << 8 | q[3] : -1;
    return (fn == 0x06 || fn == 0x10) && reg >= 8 && reg < 48;
  }));
}

vekemu::DeviceOptions NewUnit() {
  vekemu::DeviceOptions o;
  o.Unit = "new";
  return o;
}

vekemu::DeviceOptions Produced(int64_t serial, int node = -1) {
  vekemu::DeviceOptions o;
  o.Serial = serial;
  o.Node = node;
  return o;
}

// An application image of n segments with identity ver.
Bytes App(size_t segments, size_t seg, uint16_t ver) {
  Bytes app(segments * seg);
  for (size_t i = 8; i < app.size(); ++i) app[i] = uint8_t(i * 29 + 3);
  app[6] = uint8_t(ver), app[7] = uint8_t(ver >> 8);
  return app;
}

struct Rig {
  explicit Rig(const char* model)
      : clock(bench),
        ops(bench),
        det(ops, link, clock, report),
        host(ops, det, link, clock, report),
        prod(*ProdDescOf(model), host) {
    host.window = &prod;
    host.now = [] { return EncodeDateTime(2026, 12, 13, 10, 20, 30); };
    host.fastCalib = true;
    prod.ShowOrRaise();
    prod.FormShow();
    prod.OnStage = [this](int stage, const std::string& name, const std::string& status) {
      stages.push_back(IntToStr(stage) + " " + name + ": " + status);
      if (onStage) onStage(stage);
    };
  }
  void Attach(Unit& u) { bench.unit = &u.tx; }
  // "Produce"; the error text, or empty when it completed.
  std::string Produce() {
    try {
      prod.Produce.Click();
    } catch (const std::exception& e) {
      return e.what();
    }
    return prod.Complete() ? "" : "incomplete";
  }
  TIniFile Log() const { return TIniFile(prod.LogPath()); }

  Bench bench;
  BenchClock clock;
  vektest::CountingLinkControl link;
  CollectingReport report;
  TModOps ops;
  TDetector det;
  TPlainProdHost host;
  TProdModel prod;
  std::vector<std::string> stages;
  std::function<void(int)> onStage;
};

std::vector<std::string> Split(const std::string& s, const std::string& seps) {
  std::vector<std::string> out(1);
  for (char c : s)
    if (seps.find(c) != std::string::npos)
      out.emplace_back();
    else
      out.back() += c;
  return out;
}

// A model file read from a unit of the model by its editor.
std::string ModelFileOf(const char* model, const std::string& path) {
  Unit u(model, {});
  vektest::CountingLinkControl link;
  vektest::EmuClock clock(u.tx);
  CollectingReport report;
  TModOps ops(u.tx);
  TDetector det(ops, link, clock, report);
  TPlainEditorHost host(ops, det, link, report);
  det.Discovery();
  auto ed = MakeEditorFor(det.BotMod, det.BotReg, host);
  ed->ShowOrRaise();
  ed->ReadConfig();
  ed->SaveModelTo(path);
  return path;
}

std::string HexFile(const vektest::TempHome& home, const std::string& name, size_t seg,
                    uint16_t ver) {
  const std::string path = home.Path(name);
  FakeBootUnit::WriteHex(path, App(8, seg, ver), 0x0800);
  return path;
}

// The unit runs exactly the image of a HEX file (identity and checksum).
void RunImage(Unit& u, const std::string& hex, size_t seg) {
  TFwImage img;
  img.HexLoader(hex, false, uint32_t(seg));
  const tIdf h = img.Idf();
  u.dev.SetApplication(h.Ver, uint16_t((h.Crh & 0xFF) << 8 | (h.Crl & 0xFF)), true);
}

// ---- the 753 --------------------------------------------------------------------------------

struct Plan753 {
  vektest::TempHome home;
  std::string model = ModelFileOf("753", home.Path("plan753.eem"));
  std::string same = HexFile(home, "app753r9.hex", 64, 0x098A);   // what the unit runs
  std::string newer = HexFile(home, "app753r10.hex", 64, 0x0A8A);  // a newer application
};

TEST(Production753, NewUnitFromUploadToLogLine) {
  Plan753 p;
  Rig r("753");
  Unit u("753", NewUnit());
  r.Attach(u);
  EXPECT_EQ(r.prod.NextID.Text(), "00001");
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText(p.newer);
  EXPECT_EQ(r.Produce(), "");
  EXPECT_EQ(r.prod.Status.Text(), "Production complete...");
  EXPECT_EQ(r.prod.Status.Color(), clLime);
  EXPECT_EQ(r.host.uploads, 1);
  EXPECT_TRUE(r.host.questions.empty());
  EXPECT_EQ(u.Reg(13), 1);
  EXPECT_EQ(u.Reg(1), 0x0A8A);
  EXPECT_EQ(u.Reg(14), 1);
  EXPECT_EQ(r.prod.ProdID.Text(), "00001");
  EXPECT_EQ(r.prod.NextID.Text(), "00002");
  EXPECT_EQ(r.prod.GivenID(), 1);
  EXPECT_FALSE(r.link.open);  // "Connect Port" unticked at the end

  const TIniFile log = r.Log();
  EXPECT_EQ(r.prod.LogPath(), r.prod.LogPath());
  EXPECT_NE(r.prod.LogPath().find("/Vek700/Vek7xxProd.ini"), std::string::npos);
  EXPECT_EQ(log.ReadString("Factory", "NextID", ""), "00002");
  EXPECT_EQ(log.ReadString("Vek753", "Modelfile", ""), p.model);
  EXPECT_EQ(log.ReadString("Vek753", "Firmware", ""), p.newer);
  ASSERT_EQ(log.Keys("Products"), std::vector<std::string>{"8A00001"});
  const std::vector<std::string> f = Split(log.ReadString("Products", "8A00001", ""), ";,");
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[0], r.prod.ProdDate.Text());
  EXPECT_EQ(f[0], "2026/12/13 10:20:30");
  EXPECT_EQ(f[1], "8A.101");  // boot identity
  EXPECT_EQ(f[2], "8A.010");  // the application now running
  EXPECT_EQ(f[3], "Vek753-MX");
  EXPECT_EQ(f[4], "plan753.eem");
  EXPECT_EQ(f[5], "app753r10.hex");
  EXPECT_FALSE(log.SectionExists("Failed"));
  // The steps, in order, with the status each began with.
  ASSERT_EQ(r.stages.size(), 11u);
  EXPECT_EQ(r.stages[0], "1 Discovery: Discovering Target");
  EXPECT_EQ(r.stages[3], "4 Firmware: Processing Firmware");
  EXPECT_EQ(r.stages[4], "5 Read: Processing Configuration");
  EXPECT_EQ(r.stages[9], "10 Log: Processing Configuration");
  EXPECT_EQ(r.stages[10], "10 Log: Production complete...");
  // The backup of the produced unit is in the model's configuration folder.
  EXPECT_TRUE(std::filesystem::exists(p.home.Dir() + "/data/Vek753/Config/SN00001.eep"));
}

// An image with the identity the unit runs but another checksum is another build: it is
// uploaded, and the log names the file the unit now runs.
TEST(Production753, SameIdentityOtherChecksumIsUploaded) {
  Plan753 p;
  Rig r("753");
  Unit u("753", NewUnit());
  r.Attach(u);
  TFwImage img;
  img.HexLoader(p.same, false, 64);
  const uint16_t crc = uint16_t((img.Idf().Crh & 0xFF) << 8 | (img.Idf().Crl & 0xFF));
  ASSERT_EQ(u.Reg(1), 0x098A);
  ASSERT_NE(u.Reg(3), crc);
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText(p.same);
  EXPECT_EQ(r.Produce(), "");
  EXPECT_EQ(r.host.uploads, 1);
  EXPECT_EQ(u.Reg(1), 0x098A);
  EXPECT_EQ(u.Reg(3), crc);
  const std::vector<std::string> f =
      Split(r.Log().ReadString("Products", "8A00001", ""), ";,");
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[5], "app753r9.hex");
}

TEST(Production753, AlreadyProducedCancelChangesNothing) {
  Plan753 p;
  Rig r("753");
  Unit u("753", Produced(17));
  r.Attach(u);
  RunImage(u, p.same, 64);
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText(p.same);
  EXPECT_EQ(r.Produce(), "Target Already Produced");
  EXPECT_EQ(r.host.questions, std::vector<std::string>{"Already Produced, Update Configuration?"});
  EXPECT_EQ(r.prod.Status.Text(), "Error: Target Already Produced");
  EXPECT_EQ(r.prod.Status.Color(), Rgb(255, 128, 128));
  EXPECT_EQ(u.tx.Writes(), 0u);
  EXPECT_EQ(r.prod.NextID.Text(), "00001");
  EXPECT_TRUE(r.prod.Produce.Enabled());
  const TIniFile log = r.Log();
  EXPECT_FALSE(log.SectionExists("Products"));
  EXPECT_EQ(log.ReadString("Factory", "NextID", "none"), "none");
  ASSERT_EQ(log.Keys("Failed").size(), 1u);
  EXPECT_EQ(log.ReadString("Failed", log.Keys("Failed")[0], ""),
            "Stage 5 Read;8A00017;Target Already Produced");
}

TEST(Production753, AlreadyProducedUpdateKeepsItsNumberAndMendsItsAddress) {
  Plan753 p;
  Rig r("753");
  Unit u("753", Produced(17, 40));
  r.Attach(u);
  r.host.ask = [](const std::string&) { return true; };
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText(p.same);
  RunImage(u, p.same, 64);
  EXPECT_EQ(r.Produce(), "");
  EXPECT_EQ(r.host.uploads, 0);  // the unit already runs the planned application
  EXPECT_EQ(u.Reg(13), 17);
  EXPECT_EQ(u.Reg(14), 1);  // an address above 31 becomes 1
  EXPECT_EQ(r.prod.NextID.Text(), "00001");
  const TIniFile log = r.Log();
  EXPECT_EQ(log.Keys("Products"), std::vector<std::string>{"8A00017"});
}

TEST(Production753, UnitNumbersAreCheckedBeforeAnythingIsWritten) {
  Plan753 p;
  Rig r("753");
  Unit u("753", NewUnit());
  r.Attach(u);
  RunImage(u, p.same, 64);
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText(p.same);
  struct tCase {
    const char* userId;
    bool box;
    const char* nextId;
  };
  for (const tCase c : {tCase{"70000", true, "00001"}, tCase{"0", true, "00001"},
                        tCase{"12a", true, "00001"}, tCase{"", false, "65000"},
                        tCase{"", false, "0"}}) {
    SCOPED_TRACE(std::string(c.userId) + "/" + c.nextId);
    u.tx.requests.clear();
    r.prod.UserIDBox.SetChecked(c.box);
    r.prod.UserID.SetText(c.userId);
    r.prod.NextID.SetText(c.nextId);
    const std::string e = r.Produce();
    EXPECT_NE(e.find("Valid Range:  [1 ~ 64999]"), std::string::npos) << e;
    EXPECT_EQ(u.tx.Writes(), 0u);
    EXPECT_EQ(u.Reg(13), 0);
  }
  // The edges are taken: a user number of 64999 leaves "Next ID:" alone.
  r.prod.UserIDBox.SetChecked(true);
  r.prod.UserID.SetText("64999");
  r.prod.NextID.SetText("00007");
  EXPECT_EQ(r.Produce(), "");
  EXPECT_EQ(u.Reg(13), 64999);
  EXPECT_EQ(r.prod.NextID.Text(), "00007");
  EXPECT_FALSE(r.prod.UserIDBox.Checked());
}

TEST(Production753, UserNumberEqualToNextIdAdvancesIt) {
  Plan753 p;
  Rig r("753");
  Unit u("753", NewUnit());
  r.Attach(u);
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText(p.same);
  r.prod.NextID.SetText("00041");
  r.prod.UserIDBox.SetChecked(true);
  r.prod.UserID.SetText("41");
  EXPECT_EQ(r.Produce(), "");
  EXPECT_EQ(u.Reg(13), 41);
  EXPECT_EQ(r.prod.UserID.Text(), "00041");
  EXPECT_EQ(r.prod.NextID.Text(), "00042");
}

// Two windows on one log (the 751, 752 and 753 share one; vekcli writes it too): a window whose
// "Next ID:" is behind the log neither gives a number again nor winds the log back, and a number
// an operator gave through "User ID:" is passed over when "Next ID:" reaches it.
TEST(Production753, WindowsOfOneLogNeverGiveANumberTwice) {
  Plan753 p;
  Rig a("753"), b("753");
  for (Rig* r : {&a, &b}) {
    r->prod.ModelFile.SetText(p.model);
    r->prod.FirmwareFile.SetText(p.same);
    r->host.ask = [](const std::string&) { return true; };
  }
  const auto produceNew = [](Rig& r) {
    Unit u("753", NewUnit());
    r.Attach(u);
    EXPECT_EQ(r.Produce(), "");
    return u.Reg(13);
  };
  EXPECT_EQ(produceNew(a), 1);
  EXPECT_EQ(b.prod.NextID.Text(), "00001");  // shown before a's run
  EXPECT_EQ(produceNew(b), 2);
  EXPECT_EQ(b.prod.NextID.Text(), "00003");
  // a's field says 00002; an update of a produced unit through it keeps the log at 00003.
  {
    Unit u("753", Produced(40, 1));
    a.Attach(u);
    EXPECT_EQ(a.Produce(), "");
  }
  EXPECT_EQ(a.Log().ReadString("Factory", "NextID", ""), "00003");
  // An operator's number ahead of the sequence, then the sequence reaching it.
  a.prod.UserIDBox.SetChecked(true);
  a.prod.UserID.SetText("4");
  EXPECT_EQ(produceNew(a), 4);
  a.prod.UserIDBox.SetChecked(false);
  EXPECT_EQ(produceNew(a), 3);
  EXPECT_EQ(produceNew(b), 5);
  EXPECT_EQ(a.Log().ReadString("Factory", "NextID", ""), "00006");
  EXPECT_EQ(a.Log().Keys("Products"),
            (std::vector<std::string>{"8A00001", "8A00002", "8A00040", "8A00004", "8A00003",
                                      "8A00005"}));
}

// "Next ID:" as typed with a stray character is given as its number and still moves on.
// Every number the log shows as given is skipped, however many follow each other.
TEST(Production753, SkipsEveryNumberAlreadyGivenInARow) {
  Plan753 p;
  Rig r("753");
  {
    TIniFile log(r.prod.LogPath());
    log.WriteString("Factory", "NextID", "00001");
    log.WriteString("Products", "8A00001", "2026/12/01 08:00:00;8A.101,8A.009,Vek753-MX,a,b");
    log.WriteString("Failed", "20261201090000", "Stage 8 Write;8A00002;No Response");
    log.WriteString("Products", "8A00004", "2026/12/01 10:00:00;8A.101,8A.009,Vek753-MX,a,b");
    log.UpdateFile();
  }
  r.prod.NextID.SetText("00001");
  Unit u("753", NewUnit());
  r.Attach(u);
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText(p.same);
  EXPECT_EQ(r.Produce(), "");
  EXPECT_EQ(u.Reg(13), 3);
  EXPECT_EQ(r.prod.NextID.Text(), "00004");
}

TEST(Production753, NextIdTypedWithAStrayCommaStillMovesOn) {
  Plan753 p;
  Rig r("753");
  Unit u("753", NewUnit());
  r.Attach(u);
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText(p.same);
  r.prod.NextID.SetText("00010,");
  EXPECT_EQ(r.Produce(), "");
  EXPECT_EQ(u.Reg(13), 10);
  EXPECT_EQ(r.prod.NextID.Text(), "00011");
  EXPECT_EQ(r.Log().ReadString("Factory", "NextID", ""), "00011");
}

// File names go into the log: a line break is refused before the unit is touched, and "," and
// ";" do not shift the fields of the unit's line.
TEST(Production753, FileNamesCannotBreakTheLog) {
  Plan753 p;
  const std::string odd = p.home.Path("plan 753, rev;B.eem");
  std::filesystem::copy_file(p.model, odd);
  Rig r("753");
  Unit u("753", NewUnit());
  r.Attach(u);
  r.prod.ModelFile.SetText(p.model + "\n[Factory]\nNextID=00001");
  r.prod.FirmwareFile.SetText(p.same);
  EXPECT_EQ(r.Produce(), "Model File: holds a line break; rename the file");
  EXPECT_EQ(DataWrites(u.tx), 0u);
  r.prod.ModelFile.SetText(odd);
  EXPECT_EQ(r.Produce(), "");
  const std::string line = r.Log().ReadString("Products", "8A00001", "");
  EXPECT_NE(line.find(",plan 753_ rev_B.eem,app753r9.hex"), std::string::npos) << line;
}

TEST(Production753, AnErasedUnitIsANewUnit) {
  Plan753 p;
  Rig r("753");
  Unit u("753", [] {
    vekemu::DeviceOptions o;
    o.Unit = "erased";
    return o;
  }());
  r.Attach(u);
  ASSERT_EQ(u.Reg(13), 0xFFFF);
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText(p.same);
  EXPECT_EQ(r.Produce(), "");
  EXPECT_TRUE(r.host.questions.empty());
  EXPECT_EQ(u.Reg(13), 1);
  EXPECT_EQ(r.prod.NextID.Text(), "00002");
}

TEST(Production753, MissingFilesStopBeforeTheUnitIsTouched) {
  Plan753 p;
  Rig r("753");
  Unit u("753", NewUnit());
  r.Attach(u);
  r.prod.ModelFile.SetText(p.home.Path("none.eem"));
  r.prod.FirmwareFile.SetText(p.same);
  EXPECT_EQ(r.Produce(), "Model file missing");
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText("");
  EXPECT_EQ(r.Produce(), "Firmware file missing");
  EXPECT_EQ(u.tx.Writes(), 0u);
  const TIniFile log = r.Log();
  for (const std::string& k : log.Keys("Failed"))
    EXPECT_EQ(log.ReadString("Failed", k, "").rfind("Stage 3 Files;-;", 0), 0u);
}

TEST(Production753, AnotherModelOrAWrongImageIsRefused) {
  Plan753 p;
  {
    Rig r("753");
    Unit u("752", NewUnit());
    r.Attach(u);
    r.prod.ModelFile.SetText(p.model);
    r.prod.FirmwareFile.SetText(p.same);
    EXPECT_EQ(r.Produce(), "Target model incompatible");
  }
  {
    Rig r("753");
    Unit u("753", [] {
      vekemu::DeviceOptions o = NewUnit();
      o.BotRev = 103;
      return o;
    }());
    r.Attach(u);
    r.prod.ModelFile.SetText(p.model);
    r.prod.FirmwareFile.SetText(p.same);
    EXPECT_EQ(r.Produce(), "Boot version incompatible");
  }
  {
    Rig r("753");
    Unit u("753", NewUnit());
    r.Attach(u);
    r.prod.ModelFile.SetText(p.model);
    r.prod.FirmwareFile.SetText(HexFile(p.home, "app752.hex", 64, 0x0983));
    EXPECT_EQ(r.Produce(), "Firmware model mismatch");
    EXPECT_EQ(u.tx.Writes(), 0u);
  }
}

// A link that goes dead as a step begins stops the run there or at the next step that talks to
// the unit. Whatever the unit received, no number is ever given twice, "Next ID:" in the log is
// past every number a unit holds, and the log names the stage of every failed run.
TEST(Production753, FailureAtEveryStepNeverGivesANumberTwice) {
  Plan753 p;
  Rig r("753");
  std::vector<std::unique_ptr<Unit>> units;
  std::set<int> numbers;
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE("dead from step " + std::to_string(k));
    units.push_back(std::make_unique<Unit>("753", NewUnit()));
    Unit& u = *units.back();
    r.Attach(u);
    r.prod.ModelFile.SetText(p.model);
    r.prod.FirmwareFile.SetText(p.newer);
    r.onStage = [&u, k](int stage) {
      if (stage == k) u.tx.dead = true;
    };
    EXPECT_NE(r.Produce(), "");
    EXPECT_FALSE(r.prod.Complete());
    const int held = u.Reg(13);
    const int next = StrToInt(r.Log().ReadString("Factory", "NextID", "00001"));
    if (held != 0) {
      EXPECT_TRUE(numbers.insert(held).second) << "number " << held << " given twice";
      EXPECT_GT(next, held);
    }
    EXPECT_EQ(r.prod.NextID.Text(), InttoZero(next, 5));
    const TIniFile log = r.Log();
    EXPECT_FALSE(log.SectionExists("Products"));
    ASSERT_EQ(log.Keys("Failed").size(), size_t(k));
    const std::string last = log.ReadString("Failed", log.Keys("Failed").back(), "");
    // The stage named is the one the link died in, or a later one when that step has nothing
    // to say to the unit (steps 2 and 3 check what detection found and the files).
    ASSERT_EQ(last.rfind("Stage ", 0), 0u) << last;
    const int at = StrToInt(last.substr(6, last.find(' ', 6) - 6));
    EXPECT_GE(at, k) << last;
    EXPECT_EQ(at, k == 2 || k == 3 ? 4 : at) << last;
  }
  EXPECT_FALSE(numbers.empty());
  // The next good run gives a number no failed unit holds.
  r.onStage = {};
  Unit good("753", NewUnit());
  r.Attach(good);
  EXPECT_EQ(r.Produce(), "");
  EXPECT_EQ(numbers.count(good.Reg(13)), 0u);
  EXPECT_EQ(r.Log().Keys("Products").size(), 1u);
}

// "Fw Upload" of the launcher: the chosen file, checked against the unit, uploaded attended.
// A firmware file cut short (its end record missing) is refused before anything is uploaded or
// given; the unit keeps what it runs and has no number.
TEST(Production753, AFirmwareFileCutShortIsRefused) {
  Plan753 p;
  Rig r("753");
  Unit u("753", NewUnit());
  r.Attach(u);
  const std::string whole = ReadWholeFile(p.newer);
  const size_t end = whole.find(":00000001FF");
  ASSERT_NE(end, std::string::npos);
  const std::string cut = p.home.Path("cut.hex");
  WriteFileAtomic(cut, whole.substr(0, end));
  size_t lines = 0;
  for (char c : whole.substr(0, end)) lines += c == '\n';
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText(cut);
  EXPECT_EQ(r.Produce(), "End record missing Line=" + std::to_string(lines + 1));
  EXPECT_EQ(r.host.uploads, 0);
  EXPECT_EQ(u.tx.Writes(), 0u);
  EXPECT_EQ(u.Reg(1), 0x098A);
  EXPECT_EQ(u.Reg(13), 0);
}

// ---- two stations sharing one data folder ------------------------------------------------------

// Another station holds the log while it gives a number: this one waits, then reads the number
// that station wrote back and gives the next, not the one its field showed.
TEST(ProductionLog, ASecondStationWaitsForTheLogAndTakesTheNextNumber) {
  Plan753 p;
  Rig r("753");
  Unit u("753", NewUnit());
  r.Attach(u);
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText(p.same);
  EXPECT_EQ(r.prod.NextID.Text(), "00001");
  TFileLock other(r.prod.LogPath() + ".lock");
  ASSERT_TRUE(other.TryLock());
  bool reading = false;
  int waits = 0;
  r.onStage = [&](int stage) { reading = reading || stage == 5; };
  r.clock.onDelay = [&] {
    if (!reading || !other.Held()) return;
    if (++waits < 3) return;
    TIniFile log(r.prod.LogPath());
    log.WriteString("Factory", "NextID", "00050");
    log.WriteString("Products", "8A00049", "given by the other station");
    log.UpdateFile();
    other.Unlock();
  };
  EXPECT_EQ(r.Produce(), "");
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(u.Reg(13), 50);
  EXPECT_EQ(r.prod.ProdID.Text(), "00050");
  const TIniFile log = r.Log();
  EXPECT_EQ(log.ReadString("Factory", "NextID", ""), "00051");
  EXPECT_EQ(log.Keys("Products"), (std::vector<std::string>{"8A00049", "8A00050"}));
}

// A log held longer than the wait is refused with a text that says why; no number is given.
TEST(ProductionLog, ALogHeldTooLongIsRefusedWithoutANumber) {
  Plan753 p;
  Rig r("753");
  Unit u("753", NewUnit());
  r.Attach(u);
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText(p.same);
  const std::string lock = r.prod.LogPath() + ".lock";
  TFileLock other(lock);
  ASSERT_TRUE(other.TryLock());
  const std::string want =
      "Production log in use by another station (" + lock + " held for 30 s); try again";
  EXPECT_EQ(r.Produce(), want);
  EXPECT_EQ(r.prod.Status.Text(), "Error: " + want);
  EXPECT_EQ(u.Reg(13), 0);
  EXPECT_EQ(r.prod.NextID.Text(), "00001");
  EXPECT_FALSE(r.Log().SectionExists("Products"));
  // Once the other station is done, this one goes on from the log.
  other.Unlock();
  EXPECT_EQ(r.Produce(), "");
  EXPECT_EQ(u.Reg(13), 1);
  EXPECT_EQ(r.Log().ReadString("Factory", "NextID", ""), "00002");
}

struct BadLogCase {
  const char* name;
  std::string text;
  const char* why;
};

class ProductionBadLog : public ::testing::TestWithParam<BadLogCase> {};

// A log that exists but does not read as the tool's INI file would read as empty, and numbering
// would start again at its default: it is refused before the unit is touched and kept as it is.
TEST_P(ProductionBadLog, RefusedBeforeTheUnitIsTouched) {
  Plan753 p;
  Rig r("753");
  Unit u("753", NewUnit());
  r.Attach(u);
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText(p.same);
  WriteFileAtomic(r.prod.LogPath(), GetParam().text);
  const std::string want = "Production log cannot be read: " + r.prod.LogPath() + " " +
                           GetParam().why + "; nothing was done";
  EXPECT_EQ(r.Produce(), want);
  EXPECT_EQ(r.prod.Status.Text(), "Error: " + want);
  EXPECT_EQ(u.tx.Writes(), 0u);
  EXPECT_TRUE(r.stages.empty());
  EXPECT_EQ(ReadWholeFile(r.prod.LogPath()), GetParam().text);
}

std::string Utf16(const std::string& a) {
  std::string w = "\xFF\xFE";
  for (char c : a) w += {c, '\0'};
  return w;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductionBadLog,
    ::testing::Values(
        BadLogCase{"CrOnly", "[Factory]\rNextID=00050\r", "has line ends of CR alone (line 1)"},
        BadLogCase{"Utf16", Utf16("[Factory]\r\nNextID=00050\r\n"),
                   "holds NUL bytes (not 8-bit text: UTF-16?)"},
        BadLogCase{"ByteOrderMark", "\xEF\xBB\xBF[Factory]\r\nNextID=00050\r\n",
                   "starts with a byte-order mark"},
        BadLogCase{"NotIni", "[Factory]\nNextID=00050\nthis is no key\n",
                   "line 3 is not an INI line: this is no key"},
        BadLogCase{"NextIdNoNumber", "[Factory]\nNextID=5O\n", "holds NextID=5O, not a unit number"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Production753, FwUploadChecksTheImageAgainstTheUnit) {
  Plan753 p;
  Rig r("753");
  Unit u("753", Produced(17));
  r.Attach(u);
  std::string offered;
  r.host.chooser = [&](const std::string& title, const std::string& dir) {
    offered = title + " in " + dir.substr(dir.size() - 16);
    return p.home.Path("app752.hex");
  };
  HexFile(p.home, "app752.hex", 64, 0x0983);
  EXPECT_THROW(r.prod.UploadFirm.Click(), EVekError);
  EXPECT_EQ(offered, "Select Application File in /Vek753/Firmware");
  EXPECT_EQ(r.host.uploads, 0);
  r.host.chooser = [&](const std::string&, const std::string&) { return p.newer; };
  r.prod.UploadFirm.Click();
  EXPECT_EQ(r.host.uploads, 1);
  EXPECT_EQ(u.Reg(1), 0x0A8A);
  EXPECT_EQ(u.Reg(13), 17);  // nothing but the application changed
  r.host.chooser = [&](const std::string&, const std::string&) { return std::string(); };
  r.prod.UploadFirm.Click();  // cancelled: nothing happens
  EXPECT_EQ(r.host.uploads, 1);
}

// The window fills its plan from the log when it is first shown, and keeps edits afterwards.
TEST(Production753, FormShowFillsFromTheLogOnlyWhileNextIdIsEmpty) {
  vektest::TempHome home;
  {
    Rig r("751");
    TIniFile log(r.prod.LogPath());
    log.WriteString("Factory", "NextID", "00123");
    log.WriteString("Vek751", "Modelfile", "/plans/a.eem");
    log.WriteString("Vek753", "Modelfile", "/plans/b.eem");
    log.UpdateFile();
  }
  Rig r("751");
  EXPECT_EQ(r.prod.NextID.Text(), "00123");
  EXPECT_EQ(r.prod.ModelFile.Text(), "/plans/a.eem");
  r.prod.NextID.SetText("00200");
  r.prod.FormShow();
  EXPECT_EQ(r.prod.NextID.Text(), "00200");
  EXPECT_EQ(r.prod.form.Caption(), "Vek751 Production");
  EXPECT_FALSE(r.prod.LotNumber.Visible());
}

// ---- other models -----------------------------------------------------------------------------

TEST(ProductionTable, EveryModelHasItsRowAndThe383StartsInsideItsRange) {
  const std::vector<std::pair<const char*, const char*>> want = {
      {"384", "Produce Vek384"}, {"753", "Produce Vek753"}, {"752", "Produce Vek752"},
      {"751", "Produce Vek751"}, {"383", "Produce Vek383"}, {"382", "Produce Vek382"},
      {"381", "Produce Vek381"}, {"272", "Produce Vek272"}, {"271", "Produce Vek272"},
      {"493", "Produce Karv5"},  {"494", "Produce Loma60"}};
  for (const auto& [m, button] : want) {
    const tProdDesc* d = ProdDescOf(m);
    ASSERT_NE(d, nullptr) << m;
    EXPECT_STREQ(d->button, button);
    const int first = StrToInt(d->nextIdDefault);
    EXPECT_GE(first, 1) << m;
    EXPECT_LE(first, d->writeMax) << m;
  }
  EXPECT_EQ(ProdDescOf("rtu"), nullptr);
  EXPECT_STREQ(ProdDescOf("383")->nextIdDefault, "60000");
}

TEST(Production383, NewUnitTakesTheDefaultFirstNumber) {
  vektest::TempHome home;
  const std::string model = ModelFileOf("383", home.Path("plan383.eem"));
  Rig r("383");
  Unit u("383", NewUnit());
  r.Attach(u);
  EXPECT_EQ(r.prod.NextID.Text(), "60000");
  r.prod.ModelFile.SetText(model);
  r.prod.FirmwareFile.SetText(HexFile(home, "app383.hex", 64, 0x0B54));
  EXPECT_EQ(r.Produce(), "");
  EXPECT_EQ(u.Reg(13), 60000);
  EXPECT_EQ(r.Log().Keys("Products"), std::vector<std::string>{"5460000"});
}

TEST(Production271, WholeIdentityWord) {
  vektest::TempHome home;
  const std::string model = ModelFileOf("271", home.Path("plan271.eem"));
  Rig r("271");
  // A unit that already runs an application with the 271's image identity: nothing to upload.
  vekemu::DeviceOptions o;
  o.AppRev = 0x4316;
  Unit u("271", o);
  r.Attach(u);
  r.prod.ModelFile.SetText(model);
  // Same model byte, another identity word: not a 271 image.
  r.prod.FirmwareFile.SetText(HexFile(home, "other.hex", 32, 0x4416));
  EXPECT_EQ(r.Produce(), "Firmware model mismatch");
  EXPECT_EQ(u.tx.Writes(), 0u);
  r.prod.FirmwareFile.SetText(HexFile(home, "app271.hex", 32, 0x4316));
  EXPECT_EQ(r.Produce(), "") << r.stages.back();
  EXPECT_EQ(r.host.uploads, 0);
  EXPECT_EQ(u.Reg(13), 1);
  EXPECT_EQ(r.Log().Keys("Products"), std::vector<std::string>{"1600001"});
}

TEST(Production494, SyncTimeAfterTheRestart) {
  vektest::TempHome home;
  const std::string model = ModelFileOf("494", home.Path("plan494.eem"));
  Rig r("494");
  Unit u("494", NewUnit());
  r.Attach(u);
  r.prod.ModelFile.SetText(model);
  r.prod.FirmwareFile.SetText(HexFile(home, "app494.hex", 64, 0x066E));
  EXPECT_EQ(r.Produce(), "");
  EXPECT_EQ(u.Reg(13), 1);
  // The clock (three registers at 48) was written after the restart command (0x9999 to 15).
  const auto& q = u.tx.requests;
  const auto isRestart = [](const Bytes& b) {  // one register written, 0x06 or 0x10
    const size_t v = b.size() >= 9 && b[1] == 0x10 ? 7 : 4;
    return b.size() >= v + 2 && (b[1] == 0x06 || b[1] == 0x10) && b[2] == 0 && b[3] == 15 &&
           b[v] == 0x99 && b[v + 1] == 0x99;
  };
  const auto isClock = [](const Bytes& b) {
    return b.size() >= 6 && b[1] == 0x10 && b[2] == 0 && b[3] == 48 && b[5] == 3;
  };
  const auto restart = std::find_if(q.rbegin(), q.rend(), isRestart);
  ASSERT_NE(restart, q.rend());
  EXPECT_TRUE(std::any_of(q.rbegin(), restart, isClock));
}

// ---- the 384 ----------------------------------------------------------------------------------

struct Plan384 {
  vektest::TempHome home;
  std::string model = ModelFileOf("384", home.Path("plan384.eem"));
  std::string same = HexFile(home, "app384.hex", 64, 0x0257);
};

void Plan(Rig& r, const Plan384& p, int volts, const char* lot = "LN-261213") {
  r.prod.ModelFile.SetText(p.model);
  r.prod.FirmwareFile.SetText(p.same);
  r.prod.LotNumber.SetText(lot);
  for (size_t i = 0; i < 4; ++i)
    r.prod.Variants[i]->SetChecked(cVek384Variants[i].volts == volts);
}

TEST(Production384, NewUnitThroughTheNineStages) {
  Plan384 p;
  Rig r("384");
  Unit u("384", NewUnit());
  r.Attach(u);
  EXPECT_EQ(r.prod.NextID.Text(), "60000");
  Plan(r, p, 24);
  bool producting = false;
  r.onStage = [&](int) { producting = producting || r.prod.Producting(); };
  EXPECT_EQ(r.Produce(), "");
  EXPECT_TRUE(producting);
  EXPECT_FALSE(r.prod.Producting());
  EXPECT_EQ(r.prod.Status.Text(), "Production complete...");
  EXPECT_EQ(r.prod.Progress.Text(), "9");
  for (TField* s : r.prod.Steps) EXPECT_TRUE(s->Checked()) << s->Caption();
  EXPECT_EQ(r.host.calibrations, 1);  // the low range of the 24 V unit only
  EXPECT_EQ(u.Reg(13), 60000);
  EXPECT_EQ(u.Reg(8), 0x0000);
  EXPECT_EQ(u.Reg(9), 0);
  EXPECT_EQ(LotnotoStr(u.Reg(10), true), "LN-261213");
  EXPECT_EQ(u.Reg(14), 1);
  EXPECT_EQ(r.prod.NextID.Text(), "60001");
  const TIniFile log = r.Log();
  EXPECT_NE(r.prod.LogPath().find("/Vek384/Vek384prod.ini"), std::string::npos);
  ASSERT_EQ(log.Keys("Products"), std::vector<std::string>{"5760000"});
  const std::vector<std::string> f = Split(log.ReadString("Products", "5760000", ""), ";,");
  ASSERT_EQ(f.size(), 9u);
  EXPECT_EQ(f[0], "2026/12/13 10:20:30");
  EXPECT_EQ(f[1], "LN-261213");
  EXPECT_EQ(f[2], "$0000");
  EXPECT_EQ(f[3], "$0000");
  EXPECT_EQ(f[4], "57.101");
  EXPECT_EQ(f[5], "57.002");
  EXPECT_EQ(f[6], "Vek384-SX board R1 boot 101");  // the model name detection gives
  EXPECT_EQ(f[7], "plan384.eem");
  EXPECT_EQ(f[8], "app384.hex");
  EXPECT_EQ(log.ReadString("Factory", "NextID", ""), "60001");
  EXPECT_EQ(log.ReadString("Factory", "Modelfile", ""), p.model);
  const std::vector<std::string> want = {
      "1 Discovery: Discovering Target",
      "2 Firmware: Processing Firmware",
      "3 Product: Processing Production",
      "4 Config: Processing Configuration",
      "5 Reset: Waiting Device to Reset",
      "6 Calib-1: Calibration First Stage",
      "7 Calib-2: Calibration Second Stage",
      "8 Backup: Backup Config and Calibration",
      "9 Tests: Device Under Test",
      "9 Tests: Production complete..."};
  EXPECT_EQ(r.stages, want);
  // The backups: the current section first, the history copy stamped with the unit's
  // manufacturing date-time (the run's start).
  const std::string backup = r.host.Editor(r.prod.Desc).BackupFile("60000");
  EXPECT_EQ(TIniFile(backup).Sections(),
            (std::vector<std::string>{"Vek384cfg1", "Vek384cfg1.20261213102030"}));
}

// The thermistor references of the burnt record: a range calibrated holds what its capture
// measured, a range not calibrated keeps what the unit held (the factory's 100), whichever
// order the stages run in.
TEST(Production384, EachRangeKeepsItsThermistorReferences) {
  struct Case {
    int volts;
    bool both;
    bool low, high;  // calibrated
  };
  for (const Case& c : {Case{24, false, true, false}, Case{48, false, false, true},
                        Case{24, true, true, true}, Case{48, true, true, true}}) {
    SCOPED_TRACE(std::to_string(c.volts) + (c.both ? " both" : ""));
    Plan384 p;
    Rig r("384");
    Unit u("384", NewUnit());
    r.Attach(u);
    Plan(r, p, c.volts);
    r.prod.BothRange.SetChecked(c.both);
    ASSERT_EQ(r.Produce(), "");
    EXPECT_EQ(r.host.calibrations, c.both ? 2 : 1);
    // The record as burnt: stage 8 restarted the unit, which took its stored copy again.
    std::array<int, 6> burnt{};
    for (int i = 0; i < 6; ++i) {
      const uint16_t w = u.Reg(uint16_t(3072 + 36 + i / 2));
      burnt[size_t(i)] = i % 2 ? w >> 8 : w & 0xFF;
    }
    const TVek384Calib& cal = r.host.Workshop()->Calib;
    for (int g = 0; g < 3; ++g) {
      const int lo = burnt[size_t(g)], hi = burnt[size_t(3 + g)];
      if (c.low) {
        EXPECT_EQ(lo, cal.ThmMeL[size_t(g)]) << g;
        EXPECT_GT(lo, 100) << g;  // measured at the 1 V range
      } else {
        EXPECT_EQ(lo, 100) << g;
      }
      if (c.high) {
        EXPECT_EQ(hi, cal.ThmMeH[size_t(g)]) << g;
        EXPECT_GT(hi, 0) << g;
        EXPECT_NE(hi, 100) << g;
      } else {
        EXPECT_EQ(hi, 100) << g;
      }
    }
  }
}

TEST(Production384, HighRangeUnitRunsTheSecondStageAndEndsInItsRange) {
  Plan384 p;
  Rig r("384");
  Unit u("384", NewUnit());
  r.Attach(u);
  Plan(r, p, 48);
  EXPECT_EQ(r.Produce(), "");
  EXPECT_EQ(r.host.calibrations, 1);
  EXPECT_EQ(u.Reg(8), 0x8000);
}

TEST(Production384, NoVariantNoRun) {
  Plan384 p;
  Rig r("384");
  Unit u("384", NewUnit());
  r.Attach(u);
  Plan(r, p, 0);
  EXPECT_EQ(r.Produce(), "Production.B1: Model not Selected.");
  EXPECT_EQ(r.prod.Status.Text(), "Error: Production.B1: Model not Selected.");
  EXPECT_EQ(r.prod.Status.Color(), Rgb(255, 128, 128));
  EXPECT_EQ(u.tx.Writes(), 0u);
  EXPECT_TRUE(r.prod.Produce.Enabled());
}

TEST(Production384, BadLotStopsBeforeAnyWrite) {
  Plan384 p;
  Rig r("384");
  Unit u("384", NewUnit());
  r.Attach(u);
  RunImage(u, p.same, 64);
  Plan(r, p, 24, "LN-26x");
  EXPECT_EQ(r.Produce().rfind("Invalid Lot-Number", 0), 0u);
  EXPECT_EQ(DataWrites(u.tx), 0u);
  EXPECT_EQ(r.prod.NextID.Text(), "60000");
}

// The identity is judged on a detection of the unit now attached: a 753 swapped in after a 384
// was detected is refused, and the first run after start needs no earlier detection.
TEST(Production384, DetectsBeforeJudgingTheIdentity) {
  Plan384 p;
  Rig r("384");
  Unit first("384", NewUnit());
  r.Attach(first);
  r.det.Discovery();
  Unit other("753", NewUnit());
  r.Attach(other);
  Plan(r, p, 24);
  EXPECT_EQ(r.Produce(), "Target model incompatible");
  EXPECT_EQ(other.tx.Writes(), 0u);
  Rig fresh("384");
  Unit u("384", NewUnit());
  fresh.Attach(u);
  Plan(fresh, p, 24);
  EXPECT_EQ(fresh.Produce(), "");
}

// Two units on one bench: the second, a one-range unit of the other range, keeps its own
// thresholds for the range it is not calibrated in, not the first unit's.
TEST(Production384, EachUnitKeepsItsOwnCalibrationTable) {
  Plan384 p;
  Rig r("384");
  Unit a("384", NewUnit());
  r.Attach(a);
  Plan(r, p, 24);
  ASSERT_EQ(r.Produce(), "");
  const uint16_t aLow = a.Reg(1828);
  EXPECT_NE(aLow & 0xFF, 128);  // calibrated
  Unit b("384", NewUnit());
  r.Attach(b);
  Plan(r, p, 48);
  ASSERT_EQ(r.Produce(), "");
  EXPECT_EQ(b.Reg(13), 60001);
  for (uint16_t i = 0; i < 36; ++i) EXPECT_EQ(b.Reg(uint16_t(1828 + i)) & 0xFF, 128) << i;
  EXPECT_NE(b.Reg(1828) >> 8, 128);  // its own range was calibrated
}

// A unit that loses its new number over the restart is caught by the check after it: the run
// stops with "ID mismatch", nothing is logged as produced, and the number is not offered again.
TEST(Production384, ANumberLostOverTheRestartIsAMismatch) {
  Plan384 p;
  Rig r("384");
  vekemu::DeviceOptions o = NewUnit();
  o.LoseNumber = true;
  Unit u("384", o);
  r.Attach(u);
  Plan(r, p, 24);
  EXPECT_EQ(r.Produce(), "ID mismatch");
  EXPECT_EQ(r.prod.Status.Text(), "Error: ID mismatch");
  EXPECT_EQ(r.prod.StageName(), "Reset");
  EXPECT_EQ(u.Reg(13), 0);
  const TIniFile log = r.Log();
  EXPECT_FALSE(log.SectionExists("Products"));
  ASSERT_EQ(log.Keys("Failed").size(), 1u);
  EXPECT_EQ(log.ReadString("Failed", log.Keys("Failed")[0], ""),
            "Stage 5 Reset;5760000;ID mismatch");
  EXPECT_EQ(r.prod.NextID.Text(), "60001");
}

// A produced unit keeps its address within the editor's range 1-31; one above leaves at 1.
TEST(Production384, AddressOfAProducedUnitIsKeptUnless238) {
  {
    Plan384 p;
    Rig r("384");
    r.host.ask = [](const std::string&) { return true; };
    Unit u("384", Produced(60012, 40));
    r.Attach(u);
    Plan(r, p, 24);
    EXPECT_EQ(r.Produce(), "");
    EXPECT_EQ(u.Reg(14), 1);
  }
  Plan384 p;
  Rig r("384");
  r.host.ask = [](const std::string&) { return true; };
  Unit u("384", Produced(60012, 31));
  r.Attach(u);
  Plan(r, p, 24);
  EXPECT_EQ(r.Produce(), "");
  EXPECT_EQ(u.Reg(14), 31);
  EXPECT_EQ(u.Reg(13), 60012);
  EXPECT_EQ(r.prod.NextID.Text(), "60000");
  EXPECT_EQ(r.Log().Keys("Products"), std::vector<std::string>{"5760012"});
}

TEST(Production384, FailureAtEveryStageNeverGivesANumberTwice) {
  Plan384 p;
  Rig r("384");
  std::vector<std::unique_ptr<Unit>> units;
  std::set<int> numbers;
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE("dead from stage " + std::to_string(k));
    units.push_back(std::make_unique<Unit>("384", NewUnit()));
    Unit& u = *units.back();
    r.Attach(u);
    Plan(r, p, 24);
    r.onStage = [&u, k](int stage) {
      if (stage == k) u.tx.dead = true;
    };
    EXPECT_NE(r.Produce(), "");
    const int held = u.Reg(13);
    const int next = StrToInt(r.Log().ReadString("Factory", "NextID", "60000"));
    if (held != 0) {
      EXPECT_TRUE(numbers.insert(held).second) << "number " << held << " given twice";
      EXPECT_GT(next, held);
    }
    const TIniFile log = r.Log();
    EXPECT_FALSE(log.SectionExists("Products") && k < 6);
    ASSERT_EQ(log.Keys("Failed").size(), size_t(k));
    const std::string last = log.ReadString("Failed", log.Keys("Failed").back(), "");
    EXPECT_EQ(last.rfind("Stage " + std::to_string(k) + " " + cVek384Stages[size_t(k - 1)], 0),
              0u)
        << last;
  }
  EXPECT_GE(numbers.size(), 5u);
}

}  // namespace
