// Revision tables: which identities have their own text, and the fall-backs of each table.
#include "device/modeltable.h"

#include <gtest/gtest.h>

#include <set>

using namespace vek;

namespace {

const tCrcReader kCrc = [](uint16_t& v) {
  v = 0x1A2B;
  return true;
};
// This reader fails every read. The tests use it to show that a text drops its checksum part when
// the reader returns false.
const tCrcReader kNoCrc = [](uint16_t&) { return false; };

// Both ends are included: Range(101, 105) gives the five values 101 to 105, and a greater than b
// gives an empty set.
std::set<int> Range(int a, int b) {
  std::set<int> s;
  for (int i = a; i <= b; ++i) s.insert(i);
  return s;
}
// The result is the union of the sets. A value listed twice is kept once, because std::set holds
// each value only once.
std::set<int> Join(std::initializer_list<std::set<int>> l) {
  std::set<int> s;
  for (const auto& x : l) s.insert(x.begin(), x.end());
  return s;
}

// Every revision 1..255 either has its own text or gets the fall-back, exactly as listed.
void CheckKeys(const std::set<int>& keys, const std::function<std::string(int)>& text,
               const std::string& fallback, const char* what) {
  std::set<std::string> texts;
  // Only revisions 1 to 255 are scanned. The zero word is checked separately where a table gives
  // it its own "<empty>" text.
  for (int rev = 1; rev <= 255; ++rev) {
    const std::string t = text(rev);
    if (keys.count(rev)) {
      EXPECT_NE(t, fallback) << what << " " << rev;
      EXPECT_FALSE(t.empty()) << what << " " << rev;
      texts.insert(t);
    } else {
      EXPECT_EQ(t, fallback) << what << " " << rev;
    }
  }
}

TEST(ModelTable, ProductionModelTexts) {
  struct {
    uint8_t model;
    std::set<int> keys;
    std::string fallback, prefix;
  } cases[] = {
      {cVek384Fid, {101, 120, 140, 190}, "Vek384 <unknown>", "Vek384-"},
      {cVek383Fid, Join({Range(101, 105), {120, 140}}), "Vek383 <unknown>", "Vek383-"},
      {cVek381Fid, Join({{20, 40}, Range(101, 105)}), "Vek381-SX <generic>", "Vek381-"},
      {cVek272Fid, Join({{1, 20, 40}, Range(101, 105), {142, 145}}), "Vek272-MX <generic>",
       "Vek272-"},
  };
  // For each model, every revision outside its keys must give exactly the fall-back string, and
  // the 381 and 272 fall-backs name a generic variant.
  for (const auto& c : cases) {
    // The revision is cast to uint8_t, and since it stays within 1 to 255 it never wraps.
    CheckKeys(
        c.keys, [&](int r) { return ModelText(c.model, uint8_t(r)); }, c.fallback, "model");
    for (int k : c.keys) {
      const std::string t = ModelText(c.model, uint8_t(k));
      // The model name must survive VekModel: it starts the text and no comma cuts it.
      EXPECT_EQ(t.rfind(c.prefix, 0), 0u) << t;
      EXPECT_EQ(t.find(','), std::string::npos) << t;
    }
  }
}

// The application word carries the revision in its high byte and the model in its low byte. For
// example, revision 3 gives 3 << 8 | model = 0x03 followed by the model byte.
TEST(ModelTable, ProductionApplicationTexts) {
  struct {
    uint8_t model;
    std::set<int> keys;
  } cases[] = {
      {cVek384Fid, {1, 2, 20, 40}},
      {cVek383Fid, Join({Range(1, 11), {20, 40}})},
      {cVek381Fid, Join({Range(1, 11), {14, 16, 20, 22, 40, 42}})},
      {cVek272Fid, Join({Range(1, 10), {12, 15, 20, 22, 40, 42, 43}})},
  };
  for (const auto& c : cases) {
    // Only the 272's fall-back lacks a checksum. The other three append " CRC=$1A2B" even to
    // "<unknown>", because kCrc succeeds.
    const bool is272 = c.model == cVek272Fid;
    CheckKeys(
        c.keys, [&](int r) { return AplicText(c.model, uint16_t(r << 8 | c.model), kCrc); },
        is272 ? "<unknown>" : "<unknown> CRC=$1A2B", "aplic");
    // *c.keys.begin() is the smallest key, since std::set is ordered. Here the low byte is 0
    // instead of the model, yet a known text is still expected, so the high byte alone picks the
    // entry.
    const std::string known = AplicText(c.model, uint16_t(*c.keys.begin() << 8), kCrc);
    // substr(size() - 10) takes the last ten characters, and " CRC=$1A2B" is exactly ten long.
    EXPECT_EQ(known.substr(known.size() - 10), " CRC=$1A2B");
    EXPECT_EQ(AplicText(c.model, uint16_t(*c.keys.begin() << 8), kNoCrc).find("CRC"),
              std::string::npos);
  }
  // The zero word reads "<empty>" on the 381 but " <empty>" with a leading space on the 384 and
  // the 272.
  EXPECT_EQ(AplicText(cVek381Fid, 0, kNoCrc), "<empty>");
  EXPECT_EQ(AplicText(cVek384Fid, 0, kNoCrc), " <empty>");
  EXPECT_EQ(AplicText(cVek272Fid, 0, kNoCrc), " <empty>");
}

TEST(ModelTable, RevisionTables) {
  // The rtu keys run from 4 to 34 with 13 missing. An unkeyed revision such as 13 or 35 must read
  // "<unknown>".
  CheckKeys(
      {4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 15, 16, 17, 18, 19,
       20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34},
      [](int r) { return Dir3soft(uint16_t(r << 8)); }, "<unknown>", "rtu");
  // 0x08 and 0x0B are both keys yet share one text, as do 0x1D and 0x20. CheckKeys only requires
  // them to differ from the fall-back.
  EXPECT_EQ(Dir3soft(0x0800), Dir3soft(0x0B00));
  EXPECT_EQ(Dir3soft(0x1D00), Dir3soft(0x2000));
  EXPECT_EQ(Dir3soft(0), " <empty>");
  CheckKeys(
      Join({Range(1, 9), {20, 40}}), [](int r) { return Vek7XXsoft(uint16_t(r << 8), kNoCrc); },
      "<unknown>", "7xx");
  CheckKeys(
      Range(1, 10), [](int r) { return Vek493soft(uint16_t(r << 8), kNoCrc); }, "<unknown>", "493");
  CheckKeys(
      Range(1, 6), [](int r) { return Vek494soft(uint16_t(r << 8), kNoCrc); }, "<unknown>", "494");
  EXPECT_EQ(Vek7XXsoft(0, kNoCrc), " <empty>");
  // Revision 0x30 is not a 7xx key, yet the successful reader still adds the checksum to
  // "<unknown>".
  EXPECT_EQ(Vek7XXsoft(0x3000, kCrc), "<unknown> CRC=$1A2B");
  // The 382 reads no checksum for an application it does not know.
  int reads = 0;
  const tCrcReader counting = [&](uint16_t& v) {
    ++reads;
    v = 1;
    return true;
  };
  EXPECT_EQ(Vek382soft(0x1000, counting), "<unknown>");
  EXPECT_EQ(reads, 0);
  EXPECT_NE(Vek382soft(0x1100, counting), "<unknown>");
  EXPECT_EQ(reads, 1);
}

TEST(ModelTable, First271Table) {
  std::set<int> keys = Join({Range(0x4001, 0x4003), Range(0x4104, 0x4109), Range(0x4110, 0x4114)});
  EXPECT_EQ(keys.size(), 14u);
  // The scan from 0x3F00 to 0x42FF covers the four high bytes 0x3F to 0x42. Unkeyed words of page
  // 0x40 and page 0x41 each get their own fall-back text, and the pages on either side get the
  // empty string.
  for (int v = 0x3F00; v <= 0x42FF; ++v) {
    const std::string t = Vek272soft(uint16_t(v));
    if (keys.count(v))
      EXPECT_TRUE(t != "" && t != "MX Prototype Unknown" && t != "Unexpected Application") << v;
    else if ((v >> 8) == 0x40)
      EXPECT_EQ(t, "MX Prototype Unknown") << v;
    else if ((v >> 8) == 0x41)
      EXPECT_EQ(t, "Unexpected Application") << v;
    else
      EXPECT_EQ(t, "") << v;
  }
}

// In these rows the low byte picks the family and the high byte the variant. For example, 0x83
// with 0x8C, 0x78 or 0x65 gives Vek752-DX, -EX and -MX, and 0x84 gives the 751.
TEST(ModelTable, ModelTextsAndTabs) {
  const struct {
    uint16_t botReg;
    std::string model, tab;
  } cases[] = {
      {0x6951, "Vek382-SX R5.N104.5Q43", "Vek382"},
      {0x6851, "Vek382-SX <generic>", "Vek382"},
      {0x8C83, "Vek752-DX", "Vek752"},
      {0x7883, "Vek752-EX", "Vek752"},
      {0x6583, "Vek752-MX", "Vek752"},
      {0x8C84, "Vek751-DX", "Vek751"},
      {0x788A, "Vek753-EX", "Vek753"},
      {0x0160, "Dorn9000", "Dorn9"},
      {0x0163, "Karv55", "Karv5"},
      {0x016E, "Loma60", "Loma60"},
      {0x0946, "Vek272-MX <generic>", "Vek272v2"},
      {0x0157, "Vek384 <unknown>", "Vek384"},
      {0x0154, "Vek383 <unknown>", "Vek383"},
      {0x0158, "Vek381-SX <generic>", "Vek381"},
      {0x0100, "", "About"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModelTextOf(c.botReg), c.model) << c.botReg;
    EXPECT_EQ(LauncherTab(c.botReg), c.tab) << c.botReg;
  }
  // cVek271Bid opens the "Vek272" tab, while the 0x0946 row above opens "Vek272v2".
  EXPECT_EQ(LauncherTab(cVek271Bid), "Vek272");
}

}  // namespace
