// The emulated RTU's file system as its README describes it, request by request: the write
// reply's count, appends and rewrites, back copies only, reads bounded by the size, the busy
// phase and the check that sets the slot's state, the erase commands and their progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "vekemu/device/device.h"
#include "vekemu/rtu/files.h"
#include "vekemu/wire/frames.h"

using vekemu::Bytes;

namespace {

struct Rtu {
  explicit Rtu(vekemu::RtuFileOptions f = {}) : dev(*vekemu::FindModel("rtu"), Opts(f)) {}
  static vekemu::DeviceOptions Opts(vekemu::RtuFileOptions f) {
    vekemu::DeviceOptions o;
    o.RtuFiles = std::move(f);
    return o;
  }
  vekemu::Device dev;
  int64_t now = 1000;
  Bytes Ask(const Bytes& pdu) { return *dev.Handle(pdu, now += 10); }
  Bytes Write(uint8_t f, uint32_t a, const Bytes& data) {
    Bytes q(8 + data.size());
    const uint8_t head[8] = {0x15,       uint8_t(data.size() + 6), 5,
                             f,          uint8_t(a >> 16),         uint8_t(a >> 8),
                             uint8_t(a), uint8_t(data.size())};
    std::copy(std::begin(head), std::end(head), q.begin());
    std::copy(data.begin(), data.end(), q.begin() + 8);
    return Ask(q);
  }
  Bytes Read(uint8_t f, uint32_t a, uint8_t n) {
    return Ask({0x14, 6, 5, f, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a), n});
  }
  std::vector<uint16_t> Regs(uint16_t a, uint16_t n) {
    const Bytes r = Ask({0x03, uint8_t(a >> 8), uint8_t(a), 0, uint8_t(n)});
    std::vector<uint16_t> w;
    for (size_t i = 2; i + 1 < r.size(); i += 2) w.push_back(uint16_t(r[i] << 8 | r[i + 1]));
    return w;
  }
  uint32_t Long(uint16_t a) {
    const auto w = Regs(a, 2);
    return uint32_t(w[0]) | uint32_t(w[1]) << 16;
  }
};

Bytes Seq(size_t n, uint8_t from = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(from + i);
  return b;
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// 64-byte header, 8 body bytes (words 1 and 2), trailer: a container the RTU calls valid.
Bytes Valid() {
  Bytes f(80, 0);
  Put32(f, 64, 1), Put32(f, 68, 2);
  Put32(f, 72, 8), Put32(f, 76, 0xFFFFFFFC);
  Put32(f, 44, 16), Put32(f, 48, 0xFFFFFFFC);
  f[52] = 0x22, f[53] = 0x61, f[54] = 64;
  const uint16_t crc = vekemu::Crc16(f.data(), 62);
  f[62] = uint8_t(crc), f[63] = uint8_t(crc >> 8);
  return f;
}

TEST(RtuEmulator, WriteReplyCarriesTheCountTaken) {
  vekemu::RtuFileOptions o;
  o.AcceptMax = 10;
  Rtu r(o);
  EXPECT_EQ(r.Write(0xB1, 0, Seq(64)), (Bytes{0x15, 6, 5, 0xB1, 0, 0, 0, 10}));
  EXPECT_EQ(r.Long(0x0B12), 10u);
  EXPECT_EQ(r.Write(0xB1, 10, Seq(4, 10)), (Bytes{0x15, 6, 5, 0xB1, 0, 0, 10, 4}));
  Rtu all;
  EXPECT_EQ(all.Write(0xB2, 0, Seq(64)), (Bytes{0x15, 6, 5, 0xB2, 0, 0, 0, 64}));
  vekemu::RtuFileOptions none;
  none.AcceptMax = 0;
  Rtu zero(none);
  EXPECT_EQ(zero.Write(0xB3, 0, Seq(64)), (Bytes{0x15, 6, 5, 0xB3, 0, 0, 0, 0}));
  EXPECT_EQ(zero.Long(0x0B32), 0u);
}

TEST(RtuEmulator, AppendRewriteAndRefusals) {
  Rtu r;
  r.Write(0xB1, 0, Seq(64));
  r.Write(0xB1, 64, Seq(64, 64));
  EXPECT_EQ(r.Long(0x0B12), 128u);
  r.Write(0xB1, 32, Seq(8, 200));  // cuts at 32, then 8 bytes
  EXPECT_EQ(r.Long(0x0B12), 40u);
  EXPECT_EQ(r.Write(0xB1, 41, Seq(1)), (Bytes{0x95, 2}));  // beyond the end
  EXPECT_EQ(r.Write(0xF1, 0, Seq(1)), (Bytes{0x95, 4}));   // active copy
  EXPECT_EQ(r.Write(0xC1, 0, Seq(1)), (Bytes{0x95, 2}));   // no such file
  vekemu::RtuFileOptions small;
  small.Capacities["B2"] = 100;
  Rtu s(small);
  s.Write(0xB2, 0, Seq(64));
  EXPECT_EQ(s.Write(0xB2, 64, Seq(64)), (Bytes{0x15, 6, 5, 0xB2, 0, 0, 64, 36}));  // what fits
  EXPECT_EQ(s.Write(0xB2, 100, Seq(1)), (Bytes{0x95, 2}));
}

TEST(RtuEmulator, BusyThenCheckedStatesAndBoundedReads) {
  vekemu::RtuFileOptions o;
  o.VerifyMs = 500;
  Rtu r(o);
  const Bytes v = Valid();
  r.Write(0xB1, 0, v);
  EXPECT_EQ(r.Regs(0x0B19, 1)[0], 2);  // being written
  EXPECT_GT(r.Long(0x0B1A), 0u);       // busy
  EXPECT_EQ(r.Read(0xB1, 0, 4), (Bytes{0x94, 6}));
  r.now += 500;
  EXPECT_EQ(r.Regs(0x0B19, 1)[0], 1);  // valid
  EXPECT_EQ(r.Long(0x0B1A), 0u);
  EXPECT_EQ(r.Regs(0x0B18, 1)[0], 0x6122);
  EXPECT_EQ(r.Long(0x0B16), 0xFFFFFFFCu);  // stored
  EXPECT_EQ(r.Long(0x0B1C), 0xFFFFFFFCu);  // calculated
  Bytes got = r.Read(0xB1, 76, 4);
  EXPECT_EQ(got, (Bytes{0x14, 6, 5, 5, 0xFC, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(r.Read(0xB1, 77, 4), (Bytes{0x94, 2}));  // past the end
  // A changed body word: checksum bad; a changed header byte: header bad.
  Bytes bad = v;
  bad[64] = 9;
  r.Write(0xB1, 0, bad);
  r.now += 600;
  EXPECT_EQ(r.Regs(0x0B19, 1)[0], 5);
  EXPECT_EQ(r.Long(0x0B1C), 0xFFFFFFF4u);
  bad = v;
  bad[1] = 'x';
  r.Write(0xB1, 0, bad);
  r.now += 600;
  EXPECT_EQ(r.Regs(0x0B19, 1)[0], 4);
}

// The reboot's promotion, on a file system of its own over a device's registers.
TEST(RtuEmulator, PromoteMovesValidBackCopiesOnly) {
  vekemu::RtuFileOptions o;
  o.VerifyMs = 0;
  vekemu::Device dev(*vekemu::FindModel("rtu"), Rtu::Opts(o));
  vekemu::RtuFiles fs;
  fs.Reset(dev);
  uint8_t took = 0;
  fs.Refresh(dev, 10);
  EXPECT_EQ(fs.FileWriteCount(dev, 0xB1, 0, Valid(), took), 0);
  EXPECT_EQ(fs.FileWriteCount(dev, 0xB2, 0, Seq(20), took), 0);  // no header
  fs.Refresh(dev, 20);
  fs.Promote(dev);
  EXPECT_EQ(fs.Contents("F1"), Valid());
  EXPECT_TRUE(fs.Contents("B1").empty());
  EXPECT_TRUE(fs.Contents("F2").empty());
  EXPECT_EQ(fs.Contents("B2"), Seq(20));
  EXPECT_EQ(dev.Reg(0x0F19), 1);  // F1 valid
  EXPECT_EQ(dev.Reg(0x0F12), 80);
  EXPECT_EQ(dev.Reg(0x0B12), 0);
}

TEST(RtuEmulator, BadResumeReadsTooFarWhileWriting) {
  vekemu::RtuFileOptions o;
  o.BadResume = 1000;
  Rtu r(o);
  r.Write(0xB3, 0, Seq(64));
  EXPECT_EQ(r.Long(0x0B32), 1064u);
  r.now += 1000;
  EXPECT_EQ(r.Long(0x0B32), 64u);
}

TEST(RtuEmulator, EraseRunsThenShowsItsEndCodeAndClearsItsSlots) {
  vekemu::RtuFileOptions o;
  o.EraseMs = 1000;
  o.VerifyMs = 0;
  Rtu r(o);
  r.Write(0xB1, 0, Seq(64));
  r.Write(0xB2, 0, Seq(64));
  EXPECT_EQ(r.Regs(784, 2), (std::vector<uint16_t>{0, 0}));
  r.Ask({0x10, 0x03, 0x10, 0, 1, 2, 0xEA, 0xF1});
  EXPECT_EQ(r.Regs(784, 1)[0], 0);
  EXPECT_GT(r.Long(0x0B1A), 0u);  // every slot busy
  EXPECT_EQ(r.Write(0xB2, 64, Seq(1)), (Bytes{0x95, 6}));
  r.now += 470;
  EXPECT_EQ(r.Regs(784, 1)[0], 0);  // still erasing
  r.now += 600;
  EXPECT_EQ(r.Regs(784, 2), (std::vector<uint16_t>{133, 0}));  // "applic file erased"
  EXPECT_EQ(r.Long(0x0B12), 0u);   // B1 erased
  EXPECT_EQ(r.Long(0x0B22), 64u);  // B2 kept
  r.Ask({0x10, 0x03, 0x10, 0, 1, 2, 0xEB, 0xB0});
  EXPECT_EQ(r.Regs(784, 2), (std::vector<uint16_t>{133, 0}));
  r.now += 1100;
  EXPECT_EQ(r.Regs(784, 2), (std::vector<uint16_t>{133, 136}));  // "nvram/events erased"
  EXPECT_EQ(r.Long(0x0B22), 64u);
  // Each command's end code; one the RTU could not do ends with 130 and keeps the files.
  const std::pair<uint8_t, uint16_t> ends[] = {{0xF2, 134}, {0xF3, 135}, {0xE0, 132}, {0xEF, 131}};
  for (const auto& [low, code] : ends) {
    r.Ask({0x10, 0x03, 0x10, 0, 1, 2, 0xEA, low});
    r.now += 1100;
    EXPECT_EQ(r.Regs(784, 1)[0], code) << int(low);
  }
  o.EraseFail = true;
  Rtu f(o);
  f.Write(0xB2, 0, Seq(64));
  f.Ask({0x10, 0x03, 0x10, 0, 1, 2, 0xEA, 0xF2});
  f.now += 1100;
  EXPECT_EQ(f.Regs(784, 1)[0], 130);
  EXPECT_EQ(f.Long(0x0B22), 64u);
}

// The whole RTU: a back copy uploaded and checked becomes the active copy when the RTU reboots,
// and reads back byte for byte; 785 shows the event erase's progress until a system command
// answers there.
TEST(RtuEmulator, UploadRebootDownload) {
  vekemu::RtuFileOptions o;
  o.VerifyMs = 0;
  o.EraseMs = 100;
  Rtu r(o);
  const Bytes file = Valid();
  EXPECT_EQ(r.Write(0xB1, 0, Bytes(file.begin(), file.begin() + 64)),
            (Bytes{0x15, 6, 5, 0xB1, 0, 0, 0, 64}));
  EXPECT_EQ(r.Write(0xB1, 64, Bytes(file.begin() + 64, file.end())),
            (Bytes{0x15, 6, 5, 0xB1, 0, 0, 64, 16}));
  r.now += 10;
  EXPECT_EQ(r.Regs(0x0B19, 1)[0], 1);               // B1 valid
  EXPECT_EQ(r.Read(0xF1, 0, 1), (Bytes{0x94, 2}));  // nothing active yet

  r.Ask({0x10, 0x03, 0x10, 0, 1, 2, 0xEB, 0xB0});  // erase events
  r.now += 200;
  EXPECT_EQ(r.Regs(785, 1)[0], 136);
  EXPECT_EQ(r.Ask({0x10, 0x03, 0x11, 0, 1, 2, 0xC1, 0x0F}),  // reboot
            (Bytes{0x10, 0x03, 0x11, 0, 1}));
  r.now += 5000;  // past the restart
  EXPECT_EQ(r.Regs(785, 1)[0], 0);
  EXPECT_EQ(r.Regs(0x0F19, 1)[0], 1);  // F1 valid
  EXPECT_EQ(r.Long(0x0F12), 80u);
  EXPECT_EQ(r.Long(0x0B12), 0u);  // B1 empty again
  Bytes got;
  for (uint32_t a = 0; a < 80; a += 40) {
    const Bytes part = r.Read(0xF1, a, 40);
    ASSERT_EQ(part.size(), 44u) << a;
    got.insert(got.end(), part.begin() + 4, part.end());
  }
  EXPECT_EQ(got, file);
}

}  // namespace
