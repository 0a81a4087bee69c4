// The 384's analogue stage and calibration record in the emulator, driven in-process.
#include "vekemu/analogue/analogue.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/errors.h"
#include "tempdir.h"
#include "vekemu/device/device.h"

using vekemu::Bytes;
using vekemu::Device;
using vekemu::DeviceOptions;

namespace {

// The wall clock is pinned at 0 so clock-derived registers never move, and RestartMs is 100, so
// after a restarting command issued at 0 the tests read at 200, once the device answers again.
DeviceOptions Opts(const std::string& faults = {}, const std::string& state = {}) {
  DeviceOptions o;
  o.WallMs = [] { return int64_t{0}; };
  o.RestartMs = 100;
  o.Analogue = faults;
  o.StateFile = state;
  return o;
}
const vekemu::ModelDesc& M384() {
  return *vekemu::FindModel("384");
}

// Function 3 with big-endian address and count; ReadReq(1280, 49) gives {3, 5, 0, 0, 49}.
Bytes ReadReq(uint16_t a, uint16_t n) {
  return {3, uint8_t(a >> 8), uint8_t(a), uint8_t(n >> 8), uint8_t(n)};
}
Bytes WriteReq(uint16_t a, std::vector<uint16_t> v) {
  // The count's high byte is fixed at 0 and the byte count is 2 × size in one byte; WriteReq(15,
  // {0x5AA5}) gives {0x10, 0, 15, 0, 1, 2, 0x5A, 0xA5}.
  Bytes b{0x10, uint8_t(a >> 8), uint8_t(a), 0, uint8_t(v.size()), uint8_t(2 * v.size())};
  for (auto w : v) b.push_back(uint8_t(w >> 8)), b.push_back(uint8_t(w));
  return b;
}
// Registers read, or {-exception}.
std::vector<int> Read(Device& d, uint16_t a, uint16_t n, int64_t now = 0) {
  // A missing reply becomes no bytes and so an empty vector, which makes Read1's at(0) throw
  // rather than return a made-up value.
  const Bytes r = d.Handle(ReadReq(a, n), now).value_or(Bytes{});
  // An exception reply is two bytes with the function's high bit set; its code is negated so it
  // cannot be mistaken for a register value, e.g. exception 2 gives {-2}.
  if (r.size() == 2 && (r[0] & 0x80)) return {-int(r[1])};
  std::vector<int> v;
  // Data starts after the function code and byte count, two bytes per register, high byte first.
  for (size_t i = 2; i + 1 < r.size(); i += 2) v.push_back(r[i] << 8 | r[i + 1]);
  return v;
}
int Read1(Device& d, uint16_t a, int64_t now = 0) {
  return Read(d, a, 1, now).at(0);
}
int Write(Device& d, uint16_t a, std::vector<uint16_t> v, int64_t now = 0) {
  const Bytes r = d.Handle(WriteReq(a, std::move(v)), now).value_or(Bytes{});
  // Both success and a missing reply give 0; only a real exception gives a nonzero code.
  return r.size() == 2 && (r[0] & 0x80) ? r[1] : 0;
}
void Command(Device& d, uint16_t code, int64_t now = 0) {
  // A 0 is written first, then the unlock word, then the code itself, all to register 15.
  Write(d, 15, {0}, now);
  Write(d, 15, {0x5AA5}, now);
  Write(d, 15, {code}, now);
}

TEST(Analogue384, CalibrationRecordNeedsTheUnlockAndMarksTheStateEdited) {
  Device d(M384(), Opts());
  EXPECT_EQ(Read1(d, 47), 1);  // stored calibration "Good" at power-up
  EXPECT_EQ(Write(d, 3072, {0x1234}), 4);
  EXPECT_EQ(Read1(d, 47), 1);
  Write(d, 15, {0});
  Write(d, 15, {0x5AA5});
  EXPECT_EQ(Write(d, 3072, {0x1234, 0x5678}), 0);
  EXPECT_EQ(Read(d, 3072, 2), (std::vector<int>{0x1234, 0x5678}));
  EXPECT_EQ(Read1(d, 47), 4);
  // The thresholds at 1828 show the record's first bytes: input 1 low 0x34, high byte from
  // ThsHig (offset 36, untouched factory 128).
  EXPECT_EQ(Read1(d, 1828), 0x34 | 128 << 8);
  // Record byte k sits in register 3072 + k/2, low byte for even k: byte 1 is the high byte 0x12
  // of 3072, and byte 37 is the high byte of 3090, still the factory 128.
  EXPECT_EQ(Read1(d, 1829), 0x12 | 128 << 8);
}

TEST(Analogue384, AThresholdWrittenAt1828GoesIntoTheRecord) {
  Device d(M384(), Opts());
  EXPECT_EQ(Write(d, 1840, {0x2211}), 0);  // input 13, group B; no unlock needed
  // Input 13: ThsLow byte 12 (register 3078 low byte), ThsHig byte 48 (register 3096 low).
  EXPECT_EQ(Read1(d, 3078) & 0xFF, 0x11);
  EXPECT_EQ(Read1(d, 3096) & 0xFF, 0x22);
  EXPECT_EQ(Write(d, 1544, {77}), 0);  // thermistor reference of group B, low range
  EXPECT_EQ(Read1(d, 3108) >> 8, 77);  // byte 73
  // A threshold written through 1840 or 1544 marks the state edited (4), just as a direct record
  // write does.
  EXPECT_EQ(Read1(d, 47), 4);
}

TEST(Analogue384, BurnKeepsTheRecordOverARestartAndTheStateFile) {
  vektest::TempHome home;
  const std::string state = home.Path("u.ini");
  {
    Device d(M384(), Opts({}, state));
    Write(d, 15, {0});
    Write(d, 15, {0x5AA5});
    Write(d, 3072, {0x0A0B});
    Command(d, 0x7753);
    EXPECT_TRUE(d.Silent(50));
    // Both reads come at 200, after the restart of RestartMs 100 that the burn command started,
    // and status 1 shows the burned record counted as good again.
    EXPECT_EQ(Read1(d, 3072, 200), 0x0A0B);
    EXPECT_EQ(Read1(d, 47, 200), 1);
  }
  // A new device on the same state file loads the burned record.
  Device again(M384(), Opts({}, state));
  EXPECT_EQ(Read1(again, 3072), 0x0A0B);
}

TEST(Analogue384, AWriteWithoutBurnIsLostAtTheRestart) {
  Device d(M384(), Opts());
  const int before = Read1(d, 3072);
  Write(d, 15, {0});
  Write(d, 15, {0x5AA5});
  Write(d, 3072, {0x0102});
  Command(d, 0x9999);
  // Read at 200 after the restart, the record shows the value from before the unburned write.
  EXPECT_EQ(Read1(d, 3072, 200), before);
}

TEST(Analogue384, EraseLeavesAnUndefinedCalibration) {
  Device d(M384(), Opts());
  Command(d, 0x5A5C);
  EXPECT_TRUE(d.Silent(50));
  EXPECT_EQ(Read(d, 3072, 3, 200), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Read1(d, 47, 200), 0);
}

// Without the unlock word the erase code causes no restart and the stored calibration stays good.
TEST(Analogue384, CalibrationCommandsWithoutUnlockDoNothing) {
  Device d(M384(), Opts());
  Write(d, 15, {0});
  Write(d, 15, {0x5A5C});
  EXPECT_FALSE(d.Silent(10));
  EXPECT_EQ(Read1(d, 47, 10), 1);
}

TEST(Analogue384, EraseConfigurationRestartsWithTheFactoryConfiguration) {
  Device d(M384(), Opts());
  Write(d, 15, {0});
  Write(d, 15, {0x5AA5});
  Write(d, 16, {100, 200});
  Command(d, 0x8888);  // stored
  Command(d, 0x5A5E);
  EXPECT_TRUE(d.Silent(50));
  // 5 and 20 are the factory values, not the stored 100 and 200.
  EXPECT_EQ(Read(d, 16, 2, 200), (std::vector<int>{5, 20}));
}

// Reads the values block after n requests with set point sp (uA).
std::vector<int> Settle(Device& d, uint16_t sp, int n) {
  // The wall clock stays at 0, so the reference current advances with each request; only the last
  // of the n reads is kept.
  Write(d, 1549, {sp});
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v = Read(d, 1280, 49);
  return v;
}

TEST(Analogue384, TheReferenceCurrentSettlesOnItsSetPoint) {
  Device d(M384(), Opts());
  auto v = Settle(d, 348, 1);
  EXPECT_LT(v[6], 87);  // still rising
  v = Settle(d, 348, 20);
  // v[6] is register 1286, the measured reference current.
  EXPECT_EQ(v[6], 87);           // 348 uA / 4
  EXPECT_EQ(Read1(d, 1542), 1);  // automatic range: 1 V for the low threshold level
}

TEST(Analogue384, InputsLandInsideTheAdcScaleAtBothRanges) {
  struct Case {
    uint16_t feature, setPoint, range;
  };
  // The feature word goes to register 8 after the unlock word; the two cases with bit 15 set use
  // higher set points and expect range 4.
  for (const Case c :
       {Case{0x0000, 348, 1}, Case{0x8000, 708, 4}, Case{0x4000, 308, 1}, Case{0xC000, 620, 4}}) {
    Device d(M384(), Opts());
    Write(d, 15, {0});
    Write(d, 15, {0x5AA5});
    Write(d, 8, {c.feature});
    auto v = Settle(d, c.setPoint, 20);
    EXPECT_EQ(Read1(d, 1542), c.range) << c.feature;
    for (int n = 0; n < 36; ++n) {
      // Inputs 1 to 36 are v[13] to v[48], the last 36 of the 49 registers.
      EXPECT_GT(v[size_t(13 + n)], 60) << "input " << n + 1;
      EXPECT_LT(v[size_t(13 + n)], 255) << "input " << n + 1;
    }
  }
}

TEST(Analogue384, FaultsOfTheBench) {
  {
    Device d(M384(), Opts("novoltage"));
    auto v = Settle(d, 348, 20);
    for (int n = 0; n < 36; ++n) EXPECT_EQ(v[size_t(13 + n)], 0);
    EXPECT_EQ(v[6], 87);  // the reference source still works
  }
  {
    Device d(M384(), Opts("dead=5,weak=20"));
    auto v = Settle(d, 348, 20);
    // dead=5 zeroes input 5 (index 13 + 4) while input 4 beside it still reads above 100, and
    // weak=20 leaves input 20 under half of input 19.
    EXPECT_EQ(v[13 + 4], 0);
    EXPECT_GT(v[13 + 3], 100);
    EXPECT_LT(v[13 + 19] * 2, v[13 + 18]);
  }
  {
    Device d(M384(), Opts("drift"));
    auto a = Settle(d, 348, 20);
    auto b = Settle(d, 348, 20);
    // Drift shows in v[3], which rises between two settles of the same device.
    EXPECT_GT(b[3], a[3]);
  }
  // 36 inputs exist, so input 37 is refused, as is an unknown word.
  EXPECT_THROW(vekemu::ParseAnalogue("dead=37"), vek::EVekError);
  EXPECT_THROW(vekemu::ParseAnalogue("hot"), vek::EVekError);
  // Faults are a comma-separated list, each with an optional =value.
  const auto f = vekemu::ParseAnalogue("jitter=2,novoltage");
  EXPECT_EQ(f.Jitter, 2);
  EXPECT_TRUE(f.NoVoltage);
}

}  // namespace
