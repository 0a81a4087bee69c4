// Event records as viewer lines.
#include "isa/event.h"

#include <gtest/gtest.h>

namespace {

using namespace vek;

// Every event built here has the same date and time, so all expected lines share one prefix.
tVekEvn Evn(uint32_t seq, uint16_t typ, uint16_t d01, uint16_t d23 = 0, uint16_t d45 = 0) {
  tVekEvn e;
  e.Seq = seq;
  e.Typ = typ;
  e.Dat = 9162;     // 2025-01-31
  e.Tim = 3723004;  // 01:02:03.004
  e.Dif01 = d01;
  e.Dif23 = d23;
  e.Dif45 = d45;
  return e;
}

TEST(EventLines, ShowEvent) {
  struct Case {
    const char* what;
    tVekEvn e;
    std::vector<std::string> lines;
  };
  // The prefix ends in a space and each line adds its own " Seq=", which gives the double space.
  const std::string at = "31/01/25 01:02:03.004 - ";
  // Dif01, Dif23 and Dif45 hold channel bits low bit first, 16 channels each. 0x0005 in Dif01 is
  // channels 1 and 3, 0x0001 in Dif45 is 33, and 0x8000 in Dif23 is 32. Sequence 0 gives no lines,
  // and system event types ignore channel bits.
  const Case cases[] = {
      {"alarm on channels 1, 3, 33",
       Evn(12, 16, 0x0005, 0, 0x0001),
       {at + " Seq=12 ALARM Channel=1", at + " Seq=12 ALARM Channel=3",
        at + " Seq=12 ALARM Channel=33"}},
      {"system event ignores channels", Evn(13, 3, 0xFFFF), {at + " Seq=13 POWER"}},
      {"no event", Evn(0, 16, 0x0001), {}},
      {"undefined system type", Evn(14, 14, 0x0001), {at + " Seq=14 UNDEF"}},
      {"undefined channel type", Evn(15, 40, 0, 0x8000), {at + " Seq=15 UNDEF Channel=32"}},
      {"channel event without channels", Evn(16, 1, 0), {}},
      {"released", Evn(4294967295u, 33, 0x8000), {at + " Seq=4294967295 RELEASED Channel=16"}},
  };
  for (const auto& c : cases) {
    // A fresh log for each case keeps lines from piling up.
    TEventLog log;
    log.ShowEvent(c.e);
    EXPECT_EQ(std::vector<std::string>(log.Lines().begin(), log.Lines().end()), c.lines) << c.what;
  }
}

TEST(EventLines, TypeTable) {
  const std::pair<uint16_t, const char*> t[] = {
      {0, "UNDEF"},       {1, "SET"},         {2, "CLEAR"},        {4, "TIME VALID"},
      {5, "CONFIG"},      {6, "USER"},        {7, "HUGETEST"},     {8, "HUGEFIN"},
      {9, "ERASELOG"},    {10, "TIME SHIFT"}, {11, "IRIG-B SYNC"}, {12, "IRIG-B FAIL"},
      {13, "QUERY FAIL"}, {15, "UNDEF"},      {17, "MOMENTARY"},   {18, "ACKNOWLEDGE"},
      {19, "RINGBACK"},   {20, "RESET"},      {21, "NORMAL"},      {22, "UNDEF"},
      {31, "UNDEF"},      {32, "FORCED"},     {34, "UNDEF"},       {65535, "UNDEF"}};
  for (const auto& [typ, text] : t) EXPECT_STREQ(EventTypeText(typ), text) << typ;
  EXPECT_TRUE(IsSystemEvent(3));
  EXPECT_TRUE(IsSystemEvent(15));
  EXPECT_FALSE(IsSystemEvent(2));
  EXPECT_FALSE(IsSystemEvent(16));
}

TEST(EventLines, TimeBase) {
  // Day 9162 is 2025-01-31 and time 0 is midnight.
  const auto p = DecodeDateTime(EventMoment(9162, 0));
  EXPECT_EQ(p.year, 2025);
  EXPECT_EQ(p.month, 1);
  EXPECT_EQ(p.day, 31);
  EXPECT_EQ(p.hour, 0);
  // Day 0 shows as 01/01/00, and 86399999 ms is the last millisecond of that day.
  EXPECT_EQ(FormatDateTime("dd/mm/yy hh:nn:ss.zzz", EventMoment(0, 86399999)),
            "01/01/00 23:59:59.999");
}

TEST(EventLines, ShowSekansAndLimit) {
  TEventLog log;
  size_t added = 0, removed = 0;
  // OnAdd reports each added line together with how many old lines went with it.
  log.OnAdd = [&](const std::string&, size_t r) {
    ++added;
    removed += r;
  };
  tVekSek s;
  s.Seq = 9;
  s.Typ = 2;
  // In a sekans, bit 0 of Dif23 is channel 17.
  s.Dif23 = 0x0001;
  log.ShowSekans(s);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], "01/01/00 00:00:00.000 -  Seq=9 CLEAR Channel=17");
  // 1 + 399 = 400 lines are added and 99 are removed, leaving 301 with the newest, x398, last.
  for (int i = 0; i < 399; ++i) log.AddEvent(" x" + std::to_string(i), TDateTime{});
  EXPECT_EQ(log.Lines().size(), 301u);
  EXPECT_EQ(added, 400u);
  EXPECT_EQ(removed, 99u);
  EXPECT_NE(log.Lines().back().find(" x398"), std::string::npos);
  log.Clear();
  EXPECT_TRUE(log.Lines().empty());
  // Clear empties both the line list and the text.
  EXPECT_EQ(log.Text(), "");
}

}  // namespace
