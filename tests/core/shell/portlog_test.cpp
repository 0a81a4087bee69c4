// The port window's transaction counters ("Clear" resets them with the log) and "Save Log…".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/errors.h"
#include "shell/ports1.h"
#include "tempdir.h"

using namespace vek;

namespace {

// Durations given to CountTransaction are multiplied by this, so 20 * kMs shows as 20.0 ms in the
// counters line.
constexpr int64_t kMs = 1000000;

// Reads the file in binary so the comparison sees each line's trailing newline exactly as written.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PortLog, CountersFollowTransactionsAndClearResetsThem) {
  TPorts1Model p;
  EXPECT_EQ(p.Get("Counters").Text(), "Transactions: 0");
  EXPECT_EQ(p.Get("Counters").Caption(), "Counters:");
  p.CountTransaction(20 * kMs, "");
  // Two transactions, of 20 ms and 200 ms, with the second failed as "No Response": the mean is
  // (20 + 200) / 2 = 110.0 ms, the max and last are both 200.0 ms, and the failure is counted by
  // its text.
  p.CountTransaction(200 * kMs, "No Response");
  EXPECT_EQ(p.Get("Counters").Text(),
            "Transactions: 2, failed: 1 (No Response: 1); last 200.0 ms, mean 110.0 ms, "
            "max 200.0 ms");
  p.Log("Tx[8]= EE 03 00 0F 00 01 A2 96");
  // One click empties both the counters and the log; the line logged just before shows the log
  // side is cleared too.
  p.Get("Clear").Click();
  EXPECT_EQ(p.Get("Counters").Text(), "Transactions: 0");
  EXPECT_EQ(p.Stats().Count(), 0);
  EXPECT_TRUE(p.Get("Memo1").Items().empty());
  // and they count again from there
  p.CountTransaction(30 * kMs, "");
  EXPECT_EQ(p.Get("Counters").Text(),
            "Transactions: 1, failed: 0; last 30.0 ms, mean 30.0 ms, max 30.0 ms");
}

TEST(PortLog, SaveLogWritesEveryLineToTheChosenFile) {
  vektest::TempHome home;
  TPorts1Model p;
  EXPECT_EQ(p.Get("SaveLog").Caption(), "Save Log\u2026");
  p.Log("Tx[8]= EE 03 00 0F 00 01 A2 96");
  p.Log("Rx[7]= EE 03 02 12 34 F1 2C");
  const std::string path = home.Path("port.log");
  int asked = 0;
  // AskLogFile supplies the path the save writes to. Counting its calls shows that one click asks
  // exactly once.
  p.AskLogFile = [&] {
    ++asked;
    return path;
  };
  p.Get("SaveLog").Click();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadAll(path), "Tx[8]= EE 03 00 0F 00 01 A2 96\nRx[7]= EE 03 02 12 34 F1 2C\n");
  // the log then says where it went
  ASSERT_EQ(p.Get("Memo1").Items().size(), 3u);
  EXPECT_EQ(p.Get("Memo1").Items().back(), "Log saved to " + path);
}

TEST(PortLog, CancelledSaveWritesNothing) {
  vektest::TempHome home;
  TPorts1Model p;
  p.Log("line");
  // An empty path from AskLogFile is taken as a cancel: no file appears under the temporary home.
  p.AskLogFile = [] { return std::string(); };
  p.Get("SaveLog").Click();
  EXPECT_FALSE(std::ifstream(home.Path("port.log")).good());
}

TEST(PortLog, UnwritableFileRaises) {
  TPorts1Model p;
  p.Log("line");
  // A directory that does not exist makes SaveLogTo raise EVekError rather than fail silently.
  EXPECT_THROW(p.SaveLogTo("/nonexistent-dir/x/port.log"), EVekError);
}

}  // namespace

namespace {

TEST(PortLog, ErrorLineKeepsItsTextAndTheMeaningComesBeside) {
  TPorts1Model p;
  // The error line keeps the raw text, the log gets it with an "Error: " prefix, and both the
  // Meaning field and the error line's hint explain the [Error=5] code, quoting the closed status.
  p.Error("Write error [Error=5]");
  EXPECT_EQ(p.Get("LastError").Text(), "Write error [Error=5]");
  EXPECT_EQ(p.Get("Memo1").Items().back(), "Error: Write error [Error=5]");
  const std::string words =
      "The device stopped answering on its port (on COM Closed): is the USB adapter unplugged "
      "or the device powered off?";
  EXPECT_EQ(p.Get("Meaning").Text(), words);
  EXPECT_EQ(p.Get("LastError").Hint(), words);
  // a second error keeps the first, and its meaning
  p.Error("No Response");
  EXPECT_EQ(p.Get("Meaning").Text(), words);
  p.Error("");
  EXPECT_EQ(p.Get("Meaning").Text(), "");
  EXPECT_EQ(p.Get("LastError").Hint(), "");
}

}  // namespace
