// A listener's frames: the silence that ends a frame at each speed, the lengths of requests
// and replies by function, the cutting by arrival time at both edges of the gap, the first
// silence after the start, and blocks run together by an adapter taken apart by their CRCs.
#include "comms/busframes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"

namespace vek {
namespace {

using vektest::FromHex;
using vektest::Hex;
using vektest::WithCrc;

TEST(BusFrames, FrameGapByLine) {
  struct Case {
    int32_t baud;
    int bits;
    int64_t ns;
  };
  const Case cases[] = {
      {9600, 10, 3645834},   // 3.5 x 10 bits, rounded up
      {19200, 10, 1822917},  // 8n1
      {19200, 11, 2005209},  // 8e1, 8n2
      {1200, 12, 35000000},  // 8e2
      {38400, 10, 1750000},  // above 19200: 1.75 ms
      {115200, 11, 1750000},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameGapNs(c.baud, c.bits), c.ns) << c.baud << " " << c.bits;
  EXPECT_EQ(BitsPerChar(8, false, 1), 10);
  EXPECT_EQ(BitsPerChar(8, true, 2), 12);
}

TEST(BusFrames, ShapesAndReplyLengths) {
  struct Case {
    std::string head;  // the first bytes of a frame
    size_t request, reply;
  };
  const Case cases[] = {
      {"01 03 00 30 00 25", 8, 0x00 + 5},  // a request's third byte is no byte count
      {"01 03 4A", 8, 79},                 // a reply of 37 registers
      {"01 01 03", 8, 8},
      {"01 05 B0 00 FF 00", 8, 8},
      {"01 08 00 00 00 0F", 8, 8},
      {"01 10 00 0F 00 01 02", 11, 8},
      {"01 10 00 80 00 1E 3C", 69, 8},
      {"01 14 06 05 F1 00", 11, 11},       // RTU file read request: byte count 6
      {"01 14 42 41 05", 71, 71},          // its reply with 64 bytes
      {"01 83 02", 0, 5},
      {"01 2B 0E", 0, 0},                  // a function the listener does not know
      {"01", 0, 0},
  };
  for (const Case& c : cases) {
    const tFrameShape s = ShapeOf(FromHex(c.head));
    EXPECT_EQ(s.request, c.request) << c.head;
    EXPECT_EQ(s.reply, c.reply) << c.head;
  }
  EXPECT_EQ(ReplyLengthOf(FromHex("01 03 00 30 00 25")), 79u);
  EXPECT_EQ(ReplyLengthOf(FromHex("01 01 B0 00 00 11")), 8u);   // 17 coils: 3 bytes
  EXPECT_EQ(ReplyLengthOf(FromHex("01 01 B0 00 00 10")), 7u);   // 16 coils: 2 bytes
  EXPECT_EQ(ReplyLengthOf(FromHex("01 10 00 0F 00 01 02 00 00")), 8u);
  EXPECT_EQ(ReplyLengthOf(FromHex("01 14 06 05 F1 00 00 00 40")), 0u);  // the reply tells
}

constexpr int64_t kGap = 2000000;

std::vector<std::string> Texts(const std::vector<tBusFrame>& frames) {
  std::vector<std::string> v;
  for (const auto& f : frames) v.push_back(Hex(f.bytes) + (f.crcOk ? "" : " !crc"));
  return v;
}

TEST(BusFrames, CutsWhereTheLineWasQuietForTheGap) {
  const Bytes q = WithCrc(FromHex("01 03 00 30 00 02")), r = WithCrc(FromHex("01 03 04 00 11 00 22"));
  TFrameCutter c(kGap);
  // Two pieces of the request a hair less than the gap apart stay one frame.
  c.Feed(q.data(), 3, 1000);
  c.Feed(q.data() + 3, q.size() - 3, 1000 + kGap - 1);
  EXPECT_TRUE(c.Take(1000 + 2 * kGap - 2).empty());
  EXPECT_EQ(c.Deadline(), 1000 + 2 * kGap - 1);
  // The reply a whole gap after the request's last byte is a frame of its own.
  const int64_t t = 1000 + 2 * kGap - 1;
  c.Feed(r.data(), r.size(), t);
  auto f = c.Take(t);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(Hex(f[0].bytes), Hex(q));
  EXPECT_TRUE(f[0].crcOk);
  EXPECT_EQ(f[0].startNs, 1000);
  EXPECT_EQ(f[0].endNs, 1000 + kGap - 1);
  EXPECT_TRUE(c.Take(t + kGap - 1).empty());
  f = c.Take(t + kGap);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(Hex(f[0].bytes), Hex(r));
  EXPECT_EQ(c.Deadline(), -1);
}

TEST(BusFrames, DropsTheRestOfAFrameHeardInPartAtTheStart) {
  const Bytes tail = FromHex("00 25 84 1E"), q = WithCrc(FromHex("01 03 00 30 00 02"));
  TFrameCutter c(kGap);
  c.Start(0);
  c.Feed(tail.data(), tail.size(), kGap - 1);  // still inside a frame that began before us
  EXPECT_EQ(c.Dropped(), 4u);
  EXPECT_EQ(c.Deadline(), 2 * kGap - 1);
  c.Feed(q.data(), q.size(), 2 * kGap - 1);  // a whole gap after: a frame of its own
  EXPECT_EQ(Texts(c.Take(3 * kGap)), (std::vector<std::string>{Hex(q)}));
  EXPECT_EQ(c.Dropped(), 4u);
}

TEST(BusFrames, BlocksRunTogetherAreTakenApartByTheirCrcs) {
  const Bytes q = WithCrc(FromHex("01 03 00 30 00 02")), r = WithCrc(FromHex("01 03 04 00 11 00 22"));
  const Bytes w = WithCrc(FromHex("01 10 00 0F 00 01 02 5A A5")), e = WithCrc(FromHex("01 90 04"));
  Bytes all = q;
  for (const Bytes* b : {&r, &w, &e}) all.insert(all.end(), b->begin(), b->end());
  std::vector<int64_t> at(all.size());
  for (size_t i = 0; i < at.size(); ++i) at[i] = int64_t(i) * 10;
  const auto parts = SplitBlock(all, at);
  EXPECT_EQ(Texts(parts), (std::vector<std::string>{Hex(q), Hex(r), Hex(w), Hex(e)}));
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[1].startNs, 80);  // the reply's first byte is the block's ninth
  EXPECT_EQ(parts[1].endNs, 80 + 10 * int64_t(r.size() - 1));
  // One byte wrong anywhere: no way to take it apart, one frame with a bad CRC.
  all[10] ^= 1;
  EXPECT_EQ(Texts(SplitBlock(all, at)), (std::vector<std::string>{Hex(all) + " !crc"}));
  // A frame whose CRC holds is never taken apart.
  const Bytes one = WithCrc(FromHex("01 03 00 30 00 02"));
  EXPECT_EQ(Texts(SplitBlock(one, std::vector<int64_t>(one.size()))),
            (std::vector<std::string>{Hex(one)}));
}

TEST(BusFrames, AFrameDeliveredInTwoBlocksIsJoined) {
  const Bytes r = WithCrc(FromHex("01 03 04 00 11 00 22")), q = WithCrc(FromHex("01 03 00 30 00 02"));
  // The reply's first three bytes, then the rest 3 ms later (more than the gap).
  TFrameCutter c(kGap);
  c.Feed(r.data(), 3, 0);
  EXPECT_TRUE(c.Take(kGap).empty());  // held: too short for the reply it begins
  EXPECT_EQ(c.Deadline(), TFrameCutter::kJoinNs);
  c.Feed(r.data() + 3, r.size() - 3, 3000000);
  auto f = c.Take(3000000 + kGap);
  EXPECT_EQ(Texts(f), (std::vector<std::string>{Hex(r)}));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].startNs, 0);
  EXPECT_EQ(f[0].endNs, 3000000);
  // A damaged frame in two blocks: shown once, as one frame with a bad CRC.
  Bytes bad = r;
  bad[5] ^= 1;
  c.Feed(bad.data(), 4, 10 * kGap);
  c.Feed(bad.data() + 4, bad.size() - 4, 12 * kGap);
  EXPECT_EQ(Texts(c.Take(14 * kGap)), (std::vector<std::string>{Hex(bad) + " !crc"}));
  // A short piece of noise and then a whole frame: the frame stays whole, the noise alone.
  const Bytes noise{0x55, 0x01};
  c.Feed(noise.data(), noise.size(), 20 * kGap);
  c.Feed(q.data(), q.size(), 22 * kGap);
  EXPECT_EQ(Texts(c.Take(24 * kGap)), (std::vector<std::string>{"55 01 !crc", Hex(q)}));
  // A piece nothing follows is shown as it is once the join has waited long enough.
  c.Feed(r.data(), 3, 30 * kGap);
  EXPECT_TRUE(c.Take(30 * kGap + TFrameCutter::kJoinNs - 1).empty());
  EXPECT_EQ(Texts(c.Take(30 * kGap + TFrameCutter::kJoinNs)), (std::vector<std::string>{"01 03 04 !crc"}));
  EXPECT_EQ(c.Deadline(), -1);
  // A damaged frame as long as the longer form of its function is not held.
  Bytes crc = r;
  crc.back() ^= 0xFF;
  c.Feed(crc.data(), crc.size(), 100 * kGap);
  EXPECT_EQ(Texts(c.Take(101 * kGap)), (std::vector<std::string>{Hex(crc) + " !crc"}));
}

}  // namespace
}  // namespace vek
