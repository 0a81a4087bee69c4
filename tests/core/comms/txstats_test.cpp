// The transaction counters: counts, failures by text, last/mean/max time and their text; and
// the master reporting every transaction's time and error text.
#include "comms/txstats.h"

#include <gtest/gtest.h>

#include "bytes.h"
#include "comms/master.h"
#include "linkfake.h"

namespace vek {
namespace {

// Nanoseconds per millisecond; all times are given in nanoseconds.
constexpr int64_t kMs = 1000000;

TEST(TxStats, EmptyCountersSayNoTransactions) {
  TTxStats s;
  EXPECT_EQ(s.Text(), "Transactions: 0");
  EXPECT_EQ(s.MeanNs(), 0);
}

// Failures are grouped by their text and listed in order of first sight: "No Response" comes
// before the CRC error although it occurs twice.
TEST(TxStats, CountsFailuresByTextInOrderOfFirstSight) {
  TTxStats s;
  s.Add(40 * kMs, "");
  s.Add(200 * kMs, "No Response");
  s.Add(12'340'000, "Result CRC error");
  s.Add(201 * kMs, "No Response");
  s.Add(15 * kMs, "");
  EXPECT_EQ(s.Count(), 5);
  EXPECT_EQ(s.Failed(), 3);
  EXPECT_EQ(s.LastNs(), 15 * kMs);
  EXPECT_EQ(s.MaxNs(), 201 * kMs);
  // Worked mean: (40 + 200 + 12.34 + 201 + 15) ms = 468.34 ms over 5 transactions is 93.668 ms,
  // shown rounded as 93.7 ms.
  EXPECT_EQ(s.MeanNs(), 93'668'000);
  EXPECT_EQ(s.Text(),
            "Transactions: 5, failed: 3 (No Response: 2, Result CRC error: 1); last 15.0 ms, "
            "mean 93.7 ms, max 201.0 ms");
}

// The cases straddle the rounding points: 49,999 ns gives 0.0 ms and 50,000 ns gives 0.1 ms, so
// halves round up; 1,949,999 ns gives 1.9 ms and 1,950,000 ns gives 2.0 ms.
TEST(TxStats, TimesRoundToTheNearestTenth) {
  struct Case {
    int64_t ns;
    const char* text;
  } cases[] = {
      {0, "Transactions: 1, failed: 0; last 0.0 ms, mean 0.0 ms, max 0.0 ms"},
      {49'999, "Transactions: 1, failed: 0; last 0.0 ms, mean 0.0 ms, max 0.0 ms"},
      {50'000, "Transactions: 1, failed: 0; last 0.1 ms, mean 0.1 ms, max 0.1 ms"},
      {1'949'999, "Transactions: 1, failed: 0; last 1.9 ms, mean 1.9 ms, max 1.9 ms"},
      {1'950'000, "Transactions: 1, failed: 0; last 2.0 ms, mean 2.0 ms, max 2.0 ms"},
      {25'000 * kMs,
       "Transactions: 1, failed: 0; last 25000.0 ms, mean 25000.0 ms, max 25000.0 ms"},
  };
  for (const Case& c : cases) {
    TTxStats s;
    s.Add(c.ns, "");
    EXPECT_EQ(s.Text(), c.text) << c.ns;
  }
}

TEST(TxStats, ResetStartsOver) {
  TTxStats s;
  s.Add(300 * kMs, "No Response");
  s.Reset();
  EXPECT_EQ(s.Text(), "Transactions: 0");
  EXPECT_EQ(s.MaxNs(), 0);
  EXPECT_TRUE(s.Failures().empty());
  s.Add(10 * kMs, "");
  EXPECT_EQ(s.Text(), "Transactions: 1, failed: 0; last 10.0 ms, mean 10.0 ms, max 10.0 ms");
}

// The clock moves only when the test or the scripted link moves it, so the reported times are
// exact.
TEST(TxStats, MasterReportsEachTransactionsTimeAndError) {
  vektest::StillLinkClock clock;
  vektest::ScriptedLink link(clock);
  TModMaster master;
  master.SetClock(&clock);
  master.SetSerialLink(&link);
  master.SetComNod(0xEE);
  master.ComBln = 200;
  std::vector<std::pair<int64_t, std::string>> seen;
  master.OnTransaction = [&](int64_t ns, const std::string& e) { seen.emplace_back(ns, e); };
  const Bytes req = {0xEE, 0x03, 0x00, 0x0F, 0x00, 0x01};
  // a reply 30 ms after the write: 5 ms silence + 30 ms + the 1.5 characters (at 9600 Bd)
  // after its last byte that end it
  link.Answer({{30 * kMs, vektest::WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34})}});
  master.ModTxRx(req, false);
  clock.now += 10 * kMs;  // the silence has passed: the next write goes at once
  link.Answer(std::vector<vektest::ScriptedLink::Piece>{});
  EXPECT_THROW(master.ModTxRx(req, false), std::exception);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].second, "");
  // The 1.5 characters are 1,562,500 ns: 15 bit times at 9600 Bd, with a character counted as 10
  // bits.
  EXPECT_EQ(seen[0].first, 35 * kMs + 1562500 + 1);
  EXPECT_EQ(seen[1].second, "No Response");
  // A silent device is reported with the full 200 ms reply window (ComBln) and its error text; no
  // silence precedes the write because the clock was moved past it.
  EXPECT_EQ(seen[1].first, 200 * kMs + 1);
}

}  // namespace
}  // namespace vek
