// The emulator's boot loader driven in-process: entry by the reset request and the boot window,
// programming mode, blocks in order with the repeat of the last one, the CRC check on "test"
// and the new application's identity, the options and the state file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vekemu/device/device.h"
#include "vekemu/device/models.h"

namespace {

using vekemu::Bytes;
using vekemu::Device;
using vekemu::DeviceOptions;

const vekemu::ModelDesc& M(const char* name) {
  return *vekemu::FindModel(name);
}

DeviceOptions Opts() {
  DeviceOptions o;
  o.RestartMs = 500;
  o.Boot.WindowMs = 1000;
  o.Boot.FlashMs = 200;
  o.WallMs = [] { return int64_t(0); };
  return o;
}

// Reads one register: its value, or -1 - code for an exception, -1000 for no reply.
int Read(Device& d, uint16_t a, int64_t now) {
  const auto r = d.Handle({0x03, uint8_t(a >> 8), uint8_t(a), 0, 1}, now);
  if (!r) return -1000;
  if ((*r)[0] & 0x80) return -1 - (*r)[1];
  return (*r)[2] << 8 | (*r)[3];
}
int16_t State(Device& d, int64_t now) {
  return int16_t(Read(d, 15, now));
}
// Writes registers: 0, the exception code, or -1000 for no reply.
int Write(Device& d, uint16_t a, const std::vector<uint16_t>& v, int64_t now) {
  Bytes q{0x10, uint8_t(a >> 8), uint8_t(a), 0, uint8_t(v.size()), uint8_t(2 * v.size())};
  for (uint16_t x : v) q.push_back(uint8_t(x >> 8)), q.push_back(uint8_t(x));
  const auto r = d.Handle(q, now);
  if (!r) return -1000;
  return (*r)[0] & 0x80 ? (*r)[1] : 0;
}
int Block(Device& d, int seg, const Bytes& img, uint16_t k, int64_t now) {
  std::vector<uint16_t> v;
  for (int i = 0; i < seg; i += 2)
    v.push_back(uint16_t(img[size_t(k * seg + i)] << 8 | img[size_t(k * seg + i + 1)]));
  v.push_back(k);
  return Write(d, uint16_t(240 - seg / 2), v, now);
}
// An application of top segments with its header: CRC-16/MODBUS over byte 4 on, low byte at
// 0, high byte at 2 (written out here, not taken from the master).
Bytes Image(uint16_t top, uint16_t ver, int seg) {
  Bytes b(size_t(top) * size_t(seg));
  for (size_t i = 8; i < b.size(); ++i) b[i] = uint8_t(i * 13 + 1);
  b[4] = uint8_t(top), b[5] = uint8_t(top >> 8), b[6] = uint8_t(ver), b[7] = uint8_t(ver >> 8);
  uint16_t c = 0xFFFF;
  for (size_t i = 4; i < b.size(); ++i) {
    c ^= b[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
  }
  b[0] = uint8_t(c), b[2] = uint8_t(c >> 8);
  return b;
}
uint16_t CrcOf(const Bytes& img) {
  return uint16_t(img[0] | img[2] << 8);
}

// The reset request of the uploader: the unlock word and the restart code, no 0 first.
void ResetRequest(Device& d, int64_t now) {
  ASSERT_EQ(Write(d, 15, {0x5AA5}, now), 0);
  ASSERT_EQ(Write(d, 15, {0x9999}, now), 0);
}

TEST(BootLoader, ResetRequestOpensTheBootWindow) {
  Device d(M("753"), Opts());
  EXPECT_EQ(State(d, 0), 0);
  ResetRequest(d, 0);
  EXPECT_EQ(Read(d, 15, 499), -1000);  // restarting
  EXPECT_EQ(State(d, 500), -1);        // the boot loader waits for a command
  EXPECT_EQ(Read(d, 16, 600), -3);     // no application registers in the boot loader
  EXPECT_EQ(Read(d, 2, 600), 0x658A);
  EXPECT_EQ(State(d, 1499), -1);
  EXPECT_EQ(State(d, 1500), 0);  // nothing came: the application starts
  EXPECT_EQ(Read(d, 16, 1500), 5);
}

TEST(BootLoader, ApplicationRestartGoesStraightToTheApplication) {
  Device d(M("753"), Opts());
  ASSERT_EQ(Write(d, 15, {0}, 0), 0);
  ASSERT_EQ(Write(d, 15, {0x5AA5}, 0), 0);
  ASSERT_EQ(Write(d, 15, {0x9999}, 0), 0);
  EXPECT_EQ(Read(d, 15, 499), -1000);
  EXPECT_EQ(State(d, 500), 0);
  EXPECT_EQ(Read(d, 16, 500), 5);
}

TEST(BootLoader, BlockWindowBelow240BySegmentSize) {
  struct Case {
    const char* model;
    int bootRev, seg;
  };
  for (const Case& c :
       {Case{"753", 101, 64}, Case{"753", 199, 64}, Case{"753", 99, 32}, Case{"753", 200, 32},
        Case{"384", 190, 64}, Case{"272", 1, 32}, Case{"493", 101, 64}, Case{"271", -1, 32}}) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.bootRev));
    DeviceOptions o = Opts();
    o.BotRev = c.bootRev;
    o.Boot.StartInBoot = true;
    Device d(M(c.model), o);
    EXPECT_EQ(State(d, 0), -1);
    ASSERT_EQ(Write(d, 15, {0xFFF2}, 0), 0);
    EXPECT_EQ(State(d, 0), -5);
    const Bytes img = Image(3, 0x0901, c.seg);
    const int other = c.seg == 64 ? 32 : 64;
    EXPECT_EQ(Block(d, other, Image(3, 0x0901, other), 0, 0), 2);  // the other window
    for (uint16_t k = 0; k < 3; ++k) EXPECT_EQ(Block(d, c.seg, img, k, 0), 0);
    ASSERT_EQ(Write(d, 15, {0xFFF3}, 0), 0);
    EXPECT_EQ(State(d, 0), -13);
    EXPECT_EQ(State(d, 200), 0);
    EXPECT_EQ(Read(d, 1, 200), 0x0901);
    // The 271's application has no register 3; its checksum reads in the boot loader only.
    EXPECT_EQ(Read(d, 3, 200), std::string(c.model) == "271" ? -3 : CrcOf(img));
  }
}

TEST(BootLoader, BlocksInOrderWithTheLastRepeated) {
  DeviceOptions o = Opts();
  o.Boot.StartInBoot = true;
  Device d(M("753"), o);
  ASSERT_EQ(Write(d, 15, {0xFFF2}, 0), 0);
  const Bytes img = Image(4, 0x0A8A, 64);
  EXPECT_EQ(Block(d, 64, img, 0, 0), 0);
  EXPECT_EQ(Block(d, 64, img, 1, 0), 0);
  EXPECT_EQ(Block(d, 64, img, 1, 0), 0);  // a retry after a lost reply
  EXPECT_EQ(State(d, 0), -5);
  EXPECT_EQ(Block(d, 64, img, 0, 0), 3);  // two back: out of order
  EXPECT_EQ(State(d, 0), -4);
  // The interrupted upload starts again with programming mode.
  ASSERT_EQ(Write(d, 15, {0xFFF2}, 0), 0);
  EXPECT_EQ(State(d, 0), -5);
  EXPECT_EQ(Block(d, 64, img, 1, 0), 3);  // must start at block 0
  ASSERT_EQ(Write(d, 15, {0xFFF2}, 0), 0);
  for (uint16_t k = 0; k < 4; ++k) EXPECT_EQ(Block(d, 64, img, k, 0), 0);
  ASSERT_EQ(Write(d, 15, {0xFFF3}, 0), 0);
  EXPECT_EQ(State(d, 200), 0);
  EXPECT_EQ(Read(d, 1, 200), 0x0A8A);
}

TEST(BootLoader, BadCrcStaysInTheBootLoader) {
  DeviceOptions o = Opts();
  o.Boot.StartInBoot = true;
  Device d(M("753"), o);
  ASSERT_EQ(Write(d, 15, {0xFFF2}, 0), 0);
  Bytes img = Image(4, 0x0A8A, 64);
  img[70] ^= 1;
  for (uint16_t k = 0; k < 4; ++k) EXPECT_EQ(Block(d, 64, img, k, 0), 0);
  ASSERT_EQ(Write(d, 15, {0xFFF3}, 0), 0);
  EXPECT_EQ(State(d, 0), -2);
  EXPECT_EQ(State(d, 60000), -2);
  EXPECT_EQ(Read(d, 1, 60000), 0);
  // A restart does not help: the application fails its check.
  ASSERT_EQ(Write(d, 15, {0x9999}, 60000), 0);
  EXPECT_EQ(State(d, 60500), -2);
  EXPECT_EQ(State(d, 70000), -2);
}

TEST(BootLoader, ShortImageFailsTheCheck) {
  DeviceOptions o = Opts();
  o.Boot.StartInBoot = true;
  Device d(M("753"), o);
  ASSERT_EQ(Write(d, 15, {0xFFF2}, 0), 0);
  const Bytes img = Image(4, 0x0A8A, 64);
  for (uint16_t k = 0; k < 3; ++k) EXPECT_EQ(Block(d, 64, img, k, 0), 0);
  ASSERT_EQ(Write(d, 15, {0xFFF3}, 0), 0);
  EXPECT_EQ(State(d, 0), -2);
}

TEST(BootLoader, CommandsOutOfPlace) {
  DeviceOptions o = Opts();
  o.Boot.StartInBoot = true;
  Device d(M("753"), o);
  ASSERT_EQ(Write(d, 15, {0xFFF3}, 0), 0);  // test without programming mode
  EXPECT_EQ(State(d, 0), -3);
  EXPECT_EQ(Block(d, 64, Image(1, 1, 64), 0, 0), 4);  // a block without programming mode
  EXPECT_EQ(State(d, 0), -3);
  ASSERT_EQ(Write(d, 15, {0x1234}, 0), 0);
  EXPECT_EQ(State(d, 0), -3);
  ASSERT_EQ(Write(d, 15, {0xFFF2}, 0), 0);
  EXPECT_EQ(State(d, 0), -5);
}

TEST(BootLoader, EraseTimeShowsErasureStates) {
  DeviceOptions o = Opts();
  o.Boot.StartInBoot = true;
  o.Boot.EraseMs = 400;
  Device d(M("753"), o);
  ASSERT_EQ(Write(d, 15, {0xFFF2}, 1000), 0);
  EXPECT_EQ(State(d, 1000), -12);
  EXPECT_EQ(State(d, 1049), -12);
  EXPECT_EQ(State(d, 1050), -6);
  EXPECT_EQ(State(d, 1399), -6);
  EXPECT_EQ(Block(d, 64, Image(1, 1, 64), 0, 1399), 4);  // still erasing
  EXPECT_EQ(State(d, 1400), -5);
}

TEST(BootLoader, RejectedBlock) {
  DeviceOptions o = Opts();
  o.Boot.StartInBoot = true;
  o.Boot.RejectBlock = 2;
  Device d(M("753"), o);
  ASSERT_EQ(Write(d, 15, {0xFFF2}, 0), 0);
  const Bytes img = Image(4, 0x0A8A, 64);
  EXPECT_EQ(Block(d, 64, img, 0, 0), 0);
  EXPECT_EQ(Block(d, 64, img, 1, 0), 0);
  EXPECT_EQ(Block(d, 64, img, 2, 0), 4);
  EXPECT_EQ(State(d, 0), -4);
}

TEST(BootLoader, DroppedBlockRepliesAreTaken) {
  DeviceOptions o = Opts();
  o.Boot.StartInBoot = true;
  o.Boot.DropEvery = 2;
  Device d(M("753"), o);
  ASSERT_EQ(Write(d, 15, {0xFFF2}, 0), 0);
  const Bytes img = Image(3, 0x0A8A, 64);
  EXPECT_EQ(Block(d, 64, img, 0, 0), 0);
  EXPECT_EQ(Block(d, 64, img, 1, 0), -1000);  // taken, reply lost
  EXPECT_EQ(Block(d, 64, img, 1, 0), 0);      // the retry: the repeat of the last block
  EXPECT_EQ(Block(d, 64, img, 2, 0), -1000);
  ASSERT_EQ(Write(d, 15, {0xFFF3}, 0), 0);
  EXPECT_EQ(State(d, 200), 0);
  EXPECT_EQ(Read(d, 3, 200), CrcOf(img));
}

TEST(BootLoader, ErasedApplicationAtPowerUp) {
  DeviceOptions o = Opts();
  o.Boot.Erased = true;
  Device d(M("384"), o);
  EXPECT_EQ(State(d, 0), -2);
  EXPECT_EQ(Read(d, 1, 0), 0);
  EXPECT_EQ(Read(d, 2, 0), 0x6557);
  EXPECT_EQ(State(d, 100000), -2);
}

TEST(BootLoader, NewApplicationKeptInTheStateFile) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("vek_boot_state_" + std::to_string(::getpid()) + ".ini");
  std::filesystem::remove(file);
  DeviceOptions o = Opts();
  o.StateFile = file.string();
  const Bytes img = Image(2, 0x0C8A, 64);
  {
    Device d(M("753"), o);
    ResetRequest(d, 0);
    EXPECT_EQ(State(d, 500), -1);
    ASSERT_EQ(Write(d, 15, {0xFFF2}, 600), 0);
    EXPECT_EQ(State(d, 5000), -5);  // programming mode holds past the window
    for (uint16_t k = 0; k < 2; ++k) EXPECT_EQ(Block(d, 64, img, k, 5000), 0);
    ASSERT_EQ(Write(d, 15, {0xFFF3}, 5000), 0);
    EXPECT_EQ(State(d, 5200), 0);
  }
  {
    Device d(M("753"), o);
    EXPECT_EQ(State(d, 0), 0);
    EXPECT_EQ(Read(d, 1, 0), 0x0C8A);
    EXPECT_EQ(Read(d, 3, 0), CrcOf(img));
  }
  {
    // An upload cut short leaves the application erased, also for the next power-up.
    Device d(M("753"), o);
    ResetRequest(d, 0);
    ASSERT_EQ(Write(d, 15, {0xFFF2}, 600), 0);
  }
  {
    Device d(M("753"), o);
    EXPECT_EQ(State(d, 0), -2);
  }
  std::filesystem::remove(file);
}

}  // namespace
