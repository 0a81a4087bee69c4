// The 272/381 key and time samples as event records: each sample once, by the device's count.
#include "monitors/keysamples.h"

#include <gtest/gtest.h>

using namespace vek;

namespace {

// 2025-01-31 10:00:00.000 device time (days since 2000: 9162).
TDateTime At(uint32_t ms) {
  return ZonetoDateTime(9162, 36'000'000 + ms);
}

// A sample block: counter, count, then entries (Tim, Key), newest first.
std::vector<uint16_t> Block(uint16_t counter, uint16_t sqq,
                            std::vector<std::pair<uint16_t, uint16_t>> entries) {
  std::vector<uint16_t> w{0, counter, sqq};
  for (const auto& [t, k] : entries) w.push_back(t), w.push_back(k);
  w.resize(19, 0);
  return w;
}

struct Rec {
  uint32_t seq;
  uint16_t typ;
  uint32_t tim;
  uint16_t dif;
};

std::vector<Rec> Recs(const std::vector<tVekSek>& v) {
  std::vector<Rec> r;
  for (const auto& s : v) {
    EXPECT_EQ(s.Dat, 9162);
    EXPECT_EQ(s.Dif23, 0);
    EXPECT_EQ(s.Dif45, 0);
    r.push_back({s.Seq, s.Typ, s.Tim, s.Dif01});
  }
  return r;
}

bool operator==(const Rec& a, const Rec& b) {
  return a.seq == b.seq && a.typ == b.typ && a.tim == b.tim && a.dif == b.dif;
}

void PrintTo(const Rec& r, std::ostream* os) {
  *os << "{" << r.seq << "," << r.typ << "," << r.tim << "," << r.dif << "}";
}

TEST(KeySamples, KindsGiveTheirEventTypes) {
  EXPECT_EQ(KeySampleType(0x0000), 2);
  EXPECT_EQ(KeySampleType(0x3FFF), 2);
  EXPECT_EQ(KeySampleType(0x4000), 20);
  EXPECT_EQ(KeySampleType(0x8000), 18);
  EXPECT_EQ(KeySampleType(0xC000), 1);
  EXPECT_EQ(KeySampleType(0xFFFF), 1);
}

TEST(KeySamples, EachSampleShownOnceOldestFirstOneRecordPerInput) {
  TKeySamples k;
  const auto b1 = Block(1000, 2, {{0xC000 | 990, 0x0005}, {0x8000 | 500, 0x0002}});
  EXPECT_EQ(
      Recs(k.Take(b1, At(0))),
      (std::vector<Rec>{{1, 18, 35'999'500, 2}, {2, 1, 35'999'990, 1}, {3, 1, 35'999'990, 4}}));
  // The same samples read again, many times: nothing new.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(k.Take(b1, At(uint32_t(i))).empty());
  // One more sample in front.
  const auto b2 = Block(1300, 3, {{1200, 0x8000}, {0xC000 | 990, 0x0005}, {0x8000 | 500, 2}});
  EXPECT_EQ(Recs(k.Take(b2, At(0))), (std::vector<Rec>{{4, 2, 35'999'900, 0x8000}}));
  EXPECT_EQ(k.RunningSeq(), 4u);
}

TEST(KeySamples, CountersWrap) {
  TKeySamples k;
  // The 14-bit counter passed 0 since the sample: 16380 -> 5 is 9 ms.
  EXPECT_EQ(Recs(k.Take(Block(5, 65535, {{0x4000 | 16380, 1}}), At(100))),
            (std::vector<Rec>{{1, 20, 36'000'091, 1}}));
  // The device's count wraps from 65535 to 0: one new sample.
  EXPECT_EQ(Recs(k.Take(Block(10, 0, {{0x4000 | 8, 2}, {0x4000 | 16380, 1}}), At(100))),
            (std::vector<Rec>{{2, 20, 36'000'098, 2}}));
}

TEST(KeySamples, MoreThanEightNewGiveTheEightHeld) {
  TKeySamples k;
  EXPECT_TRUE(k.Take(Block(0, 0, {}), At(0)).empty());
  std::vector<std::pair<uint16_t, uint16_t>> e;
  for (uint16_t i = 0; i < 8; ++i) e.push_back({uint16_t(0xC000 | (100 - i)), uint16_t(1u << i)});
  const auto recs = k.Take(Block(100, 12, e), At(0));
  ASSERT_EQ(recs.size(), 8u);
  EXPECT_EQ(recs.front().Dif01, 0x80);  // the oldest held
  EXPECT_EQ(recs.front().Tim, 35'999'993u);
  EXPECT_EQ(recs.back().Dif01, 0x01);
  EXPECT_EQ(recs.back().Seq, 8u);
}

TEST(KeySamples, CountGoingBackStartsAfreshAndRestartForgets) {
  TKeySamples k;
  EXPECT_EQ(k.Take(Block(50, 10, {{0xC000 | 40, 1}}), At(0)).size(), 1u);
  // The device restarted: two samples counted since.
  EXPECT_EQ(Recs(k.Take(Block(50, 2, {{0xC000 | 45, 2}, {0xC000 | 40, 1}}), At(0))),
            (std::vector<Rec>{{2, 1, 35'999'990, 1}, {3, 1, 35'999'995, 2}}));
  k.Restart();
  EXPECT_EQ(k.Take(Block(50, 2, {{0xC000 | 45, 2}, {0xC000 | 40, 1}}), At(0)).size(), 2u);
  // Fewer than eight held and a first read: only the counted ones.
  TKeySamples f;
  EXPECT_EQ(f.Take(Block(50, 1, {{0xC000 | 45, 2}, {0xC000 | 40, 1}}), At(0)).size(), 1u);
}

}  // namespace
