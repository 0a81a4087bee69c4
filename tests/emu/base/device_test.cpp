// Request handling of the emulated devices, driven directly with protocol data units.
#include "vekemu/device/device.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/errors.h"
#include "models/vekcmd.h"
#include "tempdir.h"
#include "vekemu/wire/frames.h"

using vekemu::Bytes;
using vekemu::Device;
using vekemu::DeviceOptions;

namespace {

const vekemu::ModelDesc& M(const char* name) {
  const auto* m = vekemu::FindModel(name);
  EXPECT_NE(m, nullptr) << name;
  return *m;
}

DeviceOptions Opts(int app = -1) {
  DeviceOptions o;
  o.AppRev = app;
  o.WallMs = [] { return int64_t{0}; };
  return o;
}

Bytes ReadReq(uint16_t a, uint16_t n, uint8_t fc = 3) {
  return {fc, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a), static_cast<uint8_t>(n >> 8),
          static_cast<uint8_t>(n)};
}
Bytes WriteReq(uint16_t a, std::vector<uint16_t> v) {
  Bytes b{0x10, static_cast<uint8_t>(a >> 8),   static_cast<uint8_t>(a),
          0,    static_cast<uint8_t>(v.size()), static_cast<uint8_t>(2 * v.size())};
  for (auto w : v) b.push_back(static_cast<uint8_t>(w >> 8)), b.push_back(static_cast<uint8_t>(w));
  return b;
}

// The reply to a request, or a two-byte exception.
Bytes Ask(Device& d, const Bytes& pdu, int64_t now = 0) {
  auto r = d.Handle(pdu, now);
  EXPECT_TRUE(r.has_value());
  return r.value_or(Bytes{});
}
int ExceptionOf(const Bytes& r) {
  return r.size() == 2 && (r[0] & 0x80) ? r[1] : 0;
}

// Reads one register; -1 - code when the device refuses it.
int Read(Device& d, uint16_t a, int64_t now = 0) {
  Bytes r = Ask(d, ReadReq(a, 1), now);
  if (ExceptionOf(r)) return -ExceptionOf(r);
  return r[2] << 8 | r[3];
}
int Write(Device& d, uint16_t a, std::vector<uint16_t> v, int64_t now = 0) {
  return ExceptionOf(Ask(d, WriteReq(a, std::move(v)), now));
}
void Command(Device& d, uint16_t code, bool unlock, int64_t now = 0) {
  ASSERT_EQ(Write(d, 15, {0}, now), 0);
  if (unlock) {
    ASSERT_EQ(Write(d, 15, {vek::xCmdEnb}, now), 0);
  }
  if (code) {
    ASSERT_EQ(Write(d, 15, {code}, now), 0);
  }
}

struct IdentityCase {
  const char* model;
  int reg0, reg1, reg2;  // -2: not present
};

TEST(EmuIdentity, EveryModelAnswersItsIdentity) {
  const IdentityCase cases[] = {
      {"271", 0x4316, 0x4109, -2},
      {"272", 102 << 8 | 70, 9 << 8 | 70, 102 << 8 | 70},
      {"381", 102 << 8 | 88, 11 << 8 | 88, 102 << 8 | 88},
      {"382", 105 << 8 | 81, 17 << 8 | 81, 105 << 8 | 81},
      {"383", 103 << 8 | 84, 11 << 8 | 84, 103 << 8 | 84},
      {"384", 101 << 8 | 87, 2 << 8 | 87, 101 << 8 | 87},
      {"751", 101 << 8 | 132, 9 << 8 | 132, 101 << 8 | 132},
      {"752", 101 << 8 | 131, 9 << 8 | 131, 101 << 8 | 131},
      {"753", 101 << 8 | 138, 9 << 8 | 138, 101 << 8 | 138},
      {"493", 101 << 8 | 99, 10 << 8 | 99, 101 << 8 | 99},
      {"494", 101 << 8 | 110, 6 << 8 | 110, 101 << 8 | 110},
      {"rtu", 101 << 8 | 96, 34 << 8 | 0x61, 101 << 8 | 96},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    Device d(M(c.model), Opts());
    EXPECT_EQ(Read(d, 0), c.reg0);
    EXPECT_EQ(Read(d, 1), c.reg1);
    EXPECT_EQ(Read(d, 2), c.reg2);
    EXPECT_EQ(Read(d, 15), 0);  // boot state: application running
    // Register 10 (lot number) belongs to the 384 alone.
    EXPECT_EQ(Read(d, 10) >= 0, std::string(c.model) == "384");
  }
}

TEST(EmuIdentity, OptionsSetRevisionsSerialAndDate) {
  DeviceOptions o = Opts();
  o.BotRev = 140, o.AppRev = 40, o.Serial = 4321, o.MfgDate = 0x12345678, o.Node = 7;
  Device d(M("753"), o);
  EXPECT_EQ(Read(d, 2), 140 << 8 | 0x8A);
  EXPECT_EQ(Read(d, 1), 40 << 8 | 0x8A);
  EXPECT_EQ(Read(d, 13), 4321);
  EXPECT_EQ(Read(d, 11), 0x5678);
  EXPECT_EQ(Read(d, 12), 0x1234);
  EXPECT_EQ(Read(d, 14), 7);
  EXPECT_TRUE(d.Accepts(7, 0));
  EXPECT_TRUE(d.Accepts(0xEE, 0));
  EXPECT_FALSE(d.Accepts(1, 0));
}

TEST(EmuRequests, ExceptionsLikeADevice) {
  Device d(M("753"), Opts());
  struct Case {
    Bytes pdu;
    int exc;
  } cases[] = {
      {{0x07}, 1},                           // unknown function
      {{0x06, 0, 14, 0, 1}, 1},              // single-register write is not offered
      {{0x08, 0, 1, 0, 0}, 1},               // only echo of the diagnostics
      {ReadReq(0, 0), 3},                    // count 0
      {ReadReq(0, 126), 3},                  // count too big
      {{0x03, 0, 0, 0}, 3},                  // short request
      {ReadReq(4, 1), 2},                    // register the model does not have
      {ReadReq(14, 3), 0},                   // 14..16 all present
      {ReadReq(120, 9), 2},                  // 120..127 absent before the sequence record
      {ReadReq(128, 119), 0},                // the whole sequence record
      {ReadReq(3328, 1), 2},                 // remote inputs are written, not read
      {WriteReq(0, {1}), 2},                 // identity is read-only
      {WriteReq(51, {0}), 2},                // status is read-only
      {{0x10, 0, 16, 0, 2, 3, 0, 5, 0}, 3},  // byte count does not match
      {ReadReq(0xB000, 37, 1), 2},           // 36 remote-input coils
      {ReadReq(0xB000, 0, 1), 3},
      {{0x05, 0xB0, 0x00, 0xFF, 0x01}, 3},  // coil value low byte must be 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vekemu::HexText(c.pdu));
    EXPECT_EQ(ExceptionOf(Ask(d, c.pdu)), c.exc);
  }
}

// A 753 with a block of 130 freely written registers at 1024, so that a write-multiple request
// can reach the protocol's limit inside registers the device has.
vekemu::ModelDesc WideModel() {
  vekemu::ModelDesc m = M("753");
  m.Map = [](uint16_t app) {
    vekemu::RegisterMap map = vekemu::FindModel("753")->Map(app);
    map.Regs.push_back({1024, 130, vekemu::RegKind::Live});
    return map;
  };
  return m;
}

TEST(EmuRequests, WriteMultipleTakesOneTo123Registers) {
  const vekemu::ModelDesc wide = WideModel();
  struct Case {
    uint16_t count;
    int exc;
  } cases[] = {{0, 3}, {1, 0}, {122, 0}, {123, 0}, {124, 3}, {125, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Device d(wide, Opts());
    std::vector<uint16_t> v(c.count);
    for (uint16_t i = 0; i < c.count; ++i) v[i] = static_cast<uint16_t>(0x1000 + i);
    const Bytes r = Ask(d, WriteReq(1024, v));
    EXPECT_EQ(ExceptionOf(r), c.exc);
    if (c.exc) {
      EXPECT_EQ(r, (Bytes{0x90, static_cast<uint8_t>(c.exc)}));
      if (c.count) {
        EXPECT_EQ(Read(d, 1024), 0);  // nothing of a refused write is taken
      }
      continue;
    }
    EXPECT_EQ(r, (Bytes{0x10, 0x04, 0x00, 0x00, static_cast<uint8_t>(c.count)}));
    EXPECT_EQ(Read(d, 1024), 0x1000);
    EXPECT_EQ(Read(d, static_cast<uint16_t>(1024 + c.count - 1)), 0x1000 + c.count - 1);
    EXPECT_EQ(Read(d, static_cast<uint16_t>(1024 + c.count)), 0);
  }
  // On the real 753 the sequence record (119 words at 128) ends before 123 registers: the count
  // is taken and the missing registers refused; one more register is a bad count.
  Device d(M("753"), Opts());
  Command(d, 0, true);
  EXPECT_EQ(Write(d, 128, std::vector<uint16_t>(119, 1)), 0);
  EXPECT_EQ(Write(d, 128, std::vector<uint16_t>(123, 1)), 2);
  EXPECT_EQ(Write(d, 128, std::vector<uint16_t>(124, 1)), 3);
}

TEST(EmuRequests, RegisterSpacesAreUnified) {
  Device d(M("753"), Opts());
  EXPECT_EQ(Ask(d, ReadReq(0, 3, 4)), (Bytes{4, 6, 0x65, 0x8A, 0x09, 0x8A, 0x65, 0x8A}));
  Bytes on{0x05, 0xB0, 0x02, 0xFF, 0x00};
  EXPECT_EQ(Ask(d, on), on);
  EXPECT_EQ(Ask(d, ReadReq(0xB000, 9, 1)), (Bytes{1, 2, 0x04, 0x00}));
  EXPECT_EQ(Ask(d, ReadReq(0xB000, 9, 2)), (Bytes{2, 2, 0x04, 0x00}));
  EXPECT_EQ(Ask(d, Bytes{0x08, 0, 0, 0x12, 0x34}), (Bytes{0x08, 0, 0, 0x12, 0x34}));
}

TEST(EmuConfig, WritesNeedTheUnlockWord) {
  Device d(M("753"), Opts());
  EXPECT_EQ(Read(d, 51) & 7, 1);  // Good
  EXPECT_EQ(Write(d, 16, {9, 30}), 4);
  Command(d, 0, false);
  EXPECT_EQ(Write(d, 16, {9, 30}), 4);  // 0 alone does not unlock
  Command(d, 0, true);
  EXPECT_EQ(Write(d, 16, {9, 30}), 0);
  EXPECT_EQ(Write(d, 128, std::vector<uint16_t>(32, 0x1111)), 0);  // unlock lasts for the blocks
  EXPECT_EQ(Read(d, 16), 9);
  EXPECT_EQ(Read(d, 51) & 7, 4);  // Edited
  Command(d, 0, false);           // a new command locks again
  EXPECT_EQ(Write(d, 17, {1}), 4);
  EXPECT_EQ(Write(d, 14, {0}), 4);
  Command(d, 0, true);
  EXPECT_EQ(Write(d, 14, {0}), 3);  // address 0 is no address
}

TEST(EmuConfig, StoreRestartAndReload) {
  DeviceOptions o = Opts();
  o.RestartMs = 500;
  Device d(M("753"), o);
  Command(d, 0, true);
  ASSERT_EQ(Write(d, 16, {11, 22}), 0);
  Command(d, vek::xCmdEep, false);  // store without the unlock word: refused
  EXPECT_EQ(Read(d, 51) & 7, 4);
  Command(d, vek::xCmdEep, true);
  EXPECT_EQ(Read(d, 51) & 7, 2);  // Saved
  Command(d, 0, true);
  ASSERT_EQ(Write(d, 16, {33}), 0);  // edited again but not stored
  ASSERT_EQ(Write(d, 14, {5}), 0);
  EXPECT_TRUE(d.Accepts(1, 0));  // the new address counts from the next power-up
  EXPECT_FALSE(d.Accepts(5, 0));
  Command(d, vek::xCmdRes, true, 1000);
  EXPECT_FALSE(d.Handle(ReadReq(0, 1), 1200).has_value());
  EXPECT_TRUE(d.Silent(1499));
  EXPECT_EQ(Read(d, 16, 1500), 11);  // back to the stored configuration
  EXPECT_EQ(Read(d, 17, 1500), 22);
  EXPECT_EQ(Read(d, 14, 1500), 1);
  EXPECT_EQ(Read(d, 51, 1500) & 7, 1);
}

TEST(EmuConfig, NewAddressAfterStoreAndRestart) {
  Device d(M("753"), Opts());
  Command(d, 0, true);
  ASSERT_EQ(Write(d, 14, {31}), 0);
  Command(d, vek::xCmdEep, true);
  Command(d, vek::xCmdRes, true, 0);
  EXPECT_FALSE(d.Accepts(31, 999));  // still restarting: the stored address is not in use yet
  EXPECT_TRUE(d.Accepts(1, 999));
  // The first request after the restart completes it: no other call in between.
  EXPECT_TRUE(d.Accepts(31, 1000));
  EXPECT_FALSE(d.Accepts(1, 1000));
  EXPECT_TRUE(d.Accepts(0xEE, 1000));
  EXPECT_FALSE(d.Silent(1000));
  EXPECT_EQ(Read(d, 14, 1000), 31);
}

TEST(EmuConfig, RackModulesTakeAddressesUpTo31) {
  Device d(M("494"), Opts());
  Command(d, 0, true);
  EXPECT_EQ(Write(d, 14, {32}), 3);
  EXPECT_EQ(Write(d, 14, {31}), 0);
  EXPECT_EQ(Write(d, 18, {7, 40}), 0);
  EXPECT_EQ(Write(d, 16, {7}), 2);
}

struct SeqCase {
  const char* model;
  int app;
  int words;  // sequence record length at 128
  bool reg46;
};

TEST(EmuConfig, SequenceRecordFollowsTheRevision) {
  const SeqCase cases[] = {
      {"753", 8, 105, false}, {"753", 9, 119, true},  {"753", 0, 119, true}, {"752", 8, 71, false},
      {"752", 9, 119, true},  {"751", 1, 71, false},  {"384", 2, 117, true}, {"383", 4, 71, false},
      {"383", 7, 74, true},   {"383", 11, 80, true},  {"272", 9, 33, false}, {"272", 2, 32, false},
      {"272", 1, 0, false},   {"381", 11, 33, false}, {"381", 9, 32, false}, {"382", 17, 33, false},
      {"382", 5, 0, false},   {"271", -1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " app " + std::to_string(c.app));
    Device d(M(c.model), Opts(c.app));
    if (c.words) {
      EXPECT_EQ(ExceptionOf(Ask(d, ReadReq(128, static_cast<uint16_t>(c.words)))), 0);
      EXPECT_EQ(Read(d, static_cast<uint16_t>(128 + c.words)), -2);
    } else {
      EXPECT_EQ(Read(d, 128), -2);
    }
    EXPECT_EQ(Read(d, 46) >= 0, c.reg46);
  }
  Device d(M("753"), Opts(9));
  EXPECT_EQ(Read(d, 46), 252 | 119 << 8);
}

TEST(EmuConfig, TimersWhereTheRevisionKeepsThem) {
  Device isa(M("272"), Opts(9));
  EXPECT_EQ(Read(isa, 18), 5);
  EXPECT_EQ(Read(isa, 19), 20);
  EXPECT_EQ(Read(isa, 16), -2);
  EXPECT_EQ(Read(isa, 35) & 7, 1);
  EXPECT_EQ(Read(isa, 51) & 7, 1);
  Device old(M("272"), Opts(1));
  EXPECT_EQ(Read(old, 18), 5);  // HrnSel, BelSel, SetTmo, ClrTmo at 16-19
  EXPECT_EQ(Read(old, 16), 0xFFFF);
  Device k(M("271"), Opts());
  EXPECT_EQ(Read(k, 35) & 7, 1);
}

TEST(EmuConfig, FactorySequenceIsTheDefaultT) {
  Device d(M("753"), Opts(9));
  EXPECT_EQ(Read(d, 128), 0xFFFF);        // AlmRed
  EXPECT_EQ(Read(d, 129), 0);             // AlmGrn
  EXPECT_EQ(Read(d, 128 + 104), 0x0707);  // TstBtn, HrnBtn
}

TEST(EmuClock, StatusCarriesTheClockAndWritesSetIt) {
  int64_t wall = 3 * 86'400'000LL + 1000;
  DeviceOptions o = Opts();
  o.WallMs = [&] { return wall; };
  Device d(M("384"), o);
  EXPECT_EQ(Read(d, 48), 1000);
  EXPECT_EQ(Read(d, 50), 3);
  EXPECT_EQ(Write(d, 48, {0x0010, 0, 100}), 0);
  wall += 5;
  EXPECT_EQ(Read(d, 48), 0x15);
  EXPECT_EQ(Read(d, 50), 100);
  // The 7xx take the same clock write ("Sync Time"); the rest of their status stays read-only.
  for (const char* m : {"753", "752", "751"}) {
    Device p(M(m), o);
    EXPECT_EQ(Write(p, 48, {0x0020, 0, 200}), 0) << m;
    wall += 5;
    EXPECT_EQ(Read(p, 48), 0x25) << m;
    EXPECT_EQ(Read(p, 50), 200) << m;
    EXPECT_EQ(Write(p, 51, {0}), 2) << m;
    EXPECT_EQ(Write(p, 48, {0, 0, 0, 0}), 2) << m;
  }
}

TEST(EmuFiles, PanelFileRecords) {
  Device d(M("753"), Opts());
  Bytes w{0x15, 3 + 5, 0x04, 7, 0x01, 0x00, 3, 0xAA, 0xBB, 0xCC};
  EXPECT_EQ(Ask(d, w), (Bytes{0x15, 0x02, 0x04, 3}));
  Bytes r{0x14, 0x05, 0x04, 7, 0x01, 0x01, 4};
  EXPECT_EQ(Ask(d, r), (Bytes{0x14, 6, 5, 0x04, 0xBB, 0xCC, 0, 0}));
  EXPECT_EQ(ExceptionOf(Ask(d, Bytes{0x14, 0x05, 0x04, 7, 0, 0, 101})), 3);
  EXPECT_EQ(ExceptionOf(Ask(d, Bytes{0x14, 0x06, 0x05, 7, 0, 0, 0, 4})), 2);  // no type 5 here
}

TEST(EmuFiles, RtuFilesAndEventLog) {
  // The RTU's files are its six slots (rtu/files.h): a write to a back copy is echoed with the
  // count taken, the 24-bit address is decoded whole (one beyond the end is refused).
  DeviceOptions ro = Opts();
  ro.RtuFiles.VerifyMs = 0;
  Device rtu(M("rtu"), ro);
  Bytes w{0x15, 2 + 6, 0x05, 0xB1, 0x00, 0x00, 0x00, 2, 0x11, 0x22};
  EXPECT_EQ(Ask(rtu, w), (Bytes{0x15, 0x06, 0x05, 0xB1, 0, 0, 0, 2}));
  EXPECT_EQ(Ask(rtu, Bytes{0x14, 0x06, 0x05, 0xB1, 0, 0, 0, 2}),
            (Bytes{0x14, 4, 3, 0x05, 0x11, 0x22}));
  Bytes far{0x15, 2 + 6, 0x05, 0xB1, 0x01, 0xAB, 0xCD, 2, 0x11, 0x22};
  EXPECT_EQ(ExceptionOf(Ask(rtu, far)), 2);
  EXPECT_EQ(ExceptionOf(Ask(rtu, Bytes{0x14, 0x06, 0x05, 0xB1, 0x01, 0x00, 0x00, 2})), 2);
  Device loma(M("494"), Opts());
  // The status head and the one event so far, the power-up.
  const Bytes log = Ask(loma, Bytes{0x14, 0x06, 0x05, 0, 0, 0, 1, 124});
  ASSERT_EQ(log.size(), 3u + 16 + 18);
  EXPECT_EQ(log[1], 16 + 18 + 1);
  EXPECT_EQ(log[2], 16 + 18);
  EXPECT_EQ(log[3 + 16], 1);  // sequence number 1
  EXPECT_EQ(Ask(loma, Bytes{0x14, 0x06, 0x05, 0, 0, 0, 2, 124}).size(), 3u + 16);  // head only
  Device karv(M("493"), Opts());
  EXPECT_EQ(ExceptionOf(Ask(karv, Bytes{0x14, 0x06, 0x05, 0, 0, 0, 1, 124})), 1);
}

TEST(EmuState, StoredConfigurationSurvivesTheEmulator) {
  vektest::TempHome home;
  const std::string file = home.Path("dev.ini");
  {
    DeviceOptions o = Opts();
    o.StateFile = file;
    Device d(M("753"), o);
    Command(d, 0, true);
    ASSERT_EQ(Write(d, 16, {42}), 0);
    ASSERT_EQ(Write(d, 13, {777}), 0);  // production data is kept at once
    Command(d, 0, true);
    ASSERT_EQ(Write(d, 17, {43}), 0);
    Command(d, vek::xCmdEep, true);
    Command(d, 0, true);
    ASSERT_EQ(Write(d, 17, {99}), 0);  // not stored
  }
  DeviceOptions o = Opts();
  o.StateFile = file;
  Device d(M("753"), o);
  EXPECT_EQ(Read(d, 16), 42);
  EXPECT_EQ(Read(d, 17), 43);
  EXPECT_EQ(Read(d, 13), 777);
  EXPECT_THROW(Device(M("752"), o), vek::EVekError);
  o.StateFile = home.Path("no/such/folder/dev.ini");
  EXPECT_THROW(Device(M("753"), o), vek::EVekError);
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

}  // namespace
