// The report of a unit that cannot be read completely: it says so on its first page and
// leaves out what it did not read.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "panelcli.h"
#include "tempdir.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(DeviceReport, AnUnreadSequenceIsSaidOnPageOneAndNotDrawn) {
  vektest::TempHome home;
  auto panel = std::make_shared<vektest::FakePanel>(138, 9, 119, true);
  // The sequence record does not answer.
  panel->fault = [](uint8_t fn, uint16_t reg, int) {
    return fn == 3 && reg == 128 ? std::string("No Response") : std::string();
  };
  const std::string html = home.Path("unit.html");
  const vektest::CliRun r = vektest::RunCli(panel, {"report", "--out", html});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Incomplete: Configuration: not read (No Response)\n"), std::string::npos)
      << r.out;
  const std::string page = ReadAll(html);
  const size_t warn = page.find("Incomplete: this unit could not be read completely");
  ASSERT_NE(warn, std::string::npos);
  EXPECT_LT(warn, page.find("<h2>Identity</h2>"));
  EXPECT_NE(page.find("<br>Configuration: not read (No Response)"), std::string::npos);
  EXPECT_EQ(page.find("<h2>Configuration</h2>"), std::string::npos);
  EXPECT_EQ(page.find("<h2>Alarm sequences</h2>"), std::string::npos);
  EXPECT_EQ(page.find("<h2>Options</h2>"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>Uniqe ID</th><td>04242</td></tr>"), std::string::npos);
}

// An identification read lost on the link is said on page one too, and its row is left out
// rather than shown empty.
TEST(DeviceReport, ALostIdentityReadIsSaidAndItsRowLeftOut) {
  vektest::TempHome home;
  auto panel = std::make_shared<vektest::FakePanel>(138, 9, 119, true);
  panel->fault = [](uint8_t fn, uint16_t reg, int) {
    return fn == 3 && reg == 13 ? std::string("No Response") : std::string();
  };
  const std::string html = home.Path("unit.html");
  const vektest::CliRun r = vektest::RunCli(panel, {"report", "--out", html});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Incomplete: Identity: Uniqe ID not read (No Response)\n"),
            std::string::npos)
      << r.out;
  const std::string page = ReadAll(html);
  EXPECT_NE(page.find("<br>Identity: Uniqe ID not read (No Response)"), std::string::npos);
  EXPECT_EQ(page.find("<tr><th>Uniqe ID</th>"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>Model</th><td>Vek753-MX</td></tr>"), std::string::npos) << page;
}

TEST(DeviceReport, AReportIsPdfOrHtmlOnly) {
  vektest::TempHome home;
  auto panel = std::make_shared<vektest::FakePanel>(138, 9, 119, true);
  const vektest::CliRun r = vektest::RunCli(panel, {"report", "--out", home.Path("unit.txt")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "A report is written as FILE.pdf or FILE.html, not " + home.Path("unit.txt") +
                       "\n");
}

}  // namespace
