// "Bus Monitor" over a line heard on a clock of its own: the listener's thread fills the table,
// the filters, pause, clear and save act on what it shows, its settings are checked before the
// port is opened, and a port that goes away stops it with the reason.
#include "busmon/busmon1.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "bytes.h"
#include "heardline.h"
#include "raised.h"
#include "tempdir.h"

namespace vek {
namespace {

using vektest::FromHex;
using vektest::Message;
using vektest::WithCrc;

constexpr int64_t kMs = 1000000;

struct Rig {
  TBusMon1Model m;
  std::shared_ptr<vektest::HeardLine> line = std::make_shared<vektest::HeardLine>();
  std::string opened;
  int resets = 0, appends = 0;
  Rig() {
    m.OpenPort = [this](const std::string& port, int speed, int format) {
      opened = port + " " + std::to_string(speed) + " " + std::to_string(format);
      return line;
    };
    m.Clock = line.get();
    m.OnRows = [this](bool reset) { ++(reset ? resets : appends); };
    // Address 1 answers a write; address 2 answers nothing.
    const int64_t t = line->now;
    line->At(t + 10 * kMs, WithCrc(FromHex("01 10 00 0F 00 01 02 5A A5")));
    line->At(t + 20 * kMs, WithCrc(FromHex("01 10 00 0F 00 01")));
    line->At(t + 40 * kMs, WithCrc(FromHex("02 03 00 30 00 02")));
  }
  // Polls the window's model until the listener has handed over n rows (held ones count).
  bool Heard(size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      m.Poll();
      if (m.StatusBar.Text().find(": " + std::to_string(n) + " transaction") != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

TEST(BusMon1, SettingsAreCheckedBeforeListening) {
  Rig r;
  EXPECT_EQ(r.m.StatusBar.Text(), "Choose the port to listen on and tick Listen");
  EXPECT_EQ(Message([&] { r.m.Listen.SetChecked(true); }), "Choose the port to listen on");
  EXPECT_FALSE(r.m.Listen.Checked());
  r.m.Port.SetText("/dev/ttyS9");
  r.m.Models.SetText("753@1, 753");
  EXPECT_EQ(Message([&] { r.m.Listen.SetChecked(true); }),
            "Models: '753' is not MODEL@ADDRESS, such as 753@1");
  r.m.Models.SetText("753@1");
  r.m.Window.SetText("0");
  EXPECT_EQ(Message([&] { r.m.Listen.SetChecked(true); }), "Window (ms): '0' is out of range [1..60000]");
  EXPECT_FALSE(r.m.Listen.Checked());
  EXPECT_TRUE(r.opened.empty());
  EXPECT_FALSE(r.m.Listening());
  // Shown with a port chosen: it stays; shown with none: the port window's line.
  r.m.DefaultLine = [] { return TBusMon1Model::tLine{"/dev/ttyUSB3", 7, 2}; };
  r.m.FormShow();
  EXPECT_EQ(r.m.Port.Text(), "/dev/ttyS9");
  r.m.Port.SetText("");
  r.m.FormShow();
  EXPECT_EQ(r.m.Port.Text(), "/dev/ttyUSB3");
  EXPECT_EQ(r.m.Baud.Text(), "115200");
  EXPECT_EQ(r.m.Parity.Text(), "8o1");
}

TEST(BusMon1, ListensFiltersAndSaves) {
  vektest::TempHome home;
  Rig r;
  r.m.Port.SetText("/dev/ttyS9");
  r.m.Baud.SetIndex(3);  // 9600
  r.m.Parity.SetIndex(1);  // 8e1
  r.m.Models.SetText("753@1");
  r.m.Listen.SetChecked(true);
  EXPECT_EQ(r.opened, "/dev/ttyS9 3 1");
  EXPECT_FALSE(r.m.Port.Enabled());
  ASSERT_TRUE(r.Heard(2)) << r.m.StatusBar.Text();
  EXPECT_EQ(r.m.StatusBar.Text(), "Listening on /dev/ttyS9, 9600, 8e1: 2 transactions heard");
  ASSERT_EQ(r.m.ShownCount(), 2u);
  EXPECT_EQ(r.m.Cell(0, 1), "1");
  EXPECT_EQ(r.m.Cell(0, 2), "10");
  EXPECT_EQ(r.m.Cell(0, 3), "753@1 write 15 = $5AA5 unlock");
  EXPECT_EQ(r.m.Cell(0, 4), "10.0 ms");
  EXPECT_EQ(r.m.Cell(0, 5), "");
  EXPECT_FALSE(r.m.Failed(0));
  EXPECT_EQ(r.m.Cell(1, 3), "read 48..49");
  EXPECT_EQ(r.m.Cell(1, 5), "no reply");
  EXPECT_TRUE(r.m.Failed(1));
  EXPECT_EQ(r.m.Stats.Items(),
            (std::vector<std::string>{
                "address 1: 1 transaction, 0 failed, reply min/mean/max 10.0/10.0/10.0 ms",
                "address 2: 1 transaction, 1 failed (no reply 1), reply min/mean/max -/-/- ms"}));

  // The filters.
  r.m.Address.UserText("2");
  ASSERT_EQ(r.m.ShownCount(), 1u);
  EXPECT_EQ(r.m.Cell(0, 1), "2");
  r.m.Address.UserText("x");
  EXPECT_EQ(r.m.Address.Color(), clFail);
  EXPECT_EQ(r.m.ShownCount(), 2u);
  r.m.Address.UserText("");
  EXPECT_EQ(r.m.Address.Color(), clWindow);
  r.m.Function.UserIndex(9);  // 10 Write Multiple Registers
  ASSERT_EQ(r.m.ShownCount(), 1u);
  EXPECT_EQ(r.m.Cell(0, 2), "10");

  // Save: what is shown.
  const std::string csv = home.Path("heard.csv"), jsonl = home.Path("heard.jsonl");
  r.m.AskSaveFile = [&](const std::string&, const std::string&) { return csv; };
  r.m.SaveBtn.Click();
  EXPECT_EQ(r.m.StatusBar.Text(), "Saved 1 transaction to " + csv);
  std::stringstream c;
  c << std::ifstream(csv).rdbuf();
  const std::string table = c.str();
  EXPECT_EQ(table.substr(0, table.find('\n')), "time,node,function,request,reply,replyMs,decoded,error");
  EXPECT_NE(table.find(",1,16,01 10 00 0F 00 01 02 5A A5 5C 74,01 10 00 0F 00 01 31 CA,10.000,753@1 write 15 = $5AA5 unlock,\n"),
            std::string::npos)
      << table;
  r.m.Function.UserIndex(0);
  EXPECT_EQ(r.m.SaveTo(jsonl), 2u);
  std::stringstream j;
  j << std::ifstream(jsonl).rdbuf();
  const std::string lines = j.str();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
  EXPECT_NE(lines.find("\"error\": \"no reply\"}\n"), std::string::npos);

  // Clear, then stop.
  r.m.ClearBtn.Click();
  EXPECT_EQ(r.m.ShownCount(), 0u);
  EXPECT_TRUE(r.m.Stats.Items().empty());
  r.m.Listen.SetChecked(false);
  EXPECT_FALSE(r.m.Listening());
  EXPECT_TRUE(r.m.Port.Enabled());
  EXPECT_EQ(r.m.StatusBar.Text(), "Stopped: 0 transactions heard");
  EXPECT_EQ(r.line->writes, 0);
  EXPECT_GT(r.resets, 0);
  EXPECT_GT(r.appends, 0);
}

TEST(BusMon1, PauseHoldsTheTableAndAPortThatGoesAwayStops) {
  Rig r;
  // The port goes away once the no-reply window of the last request has passed.
  r.line->At(r.line->now + 400 * kMs, {});
  r.line->lost = true;
  r.m.Port.SetText("/dev/ttyS9");
  r.m.Pause.SetChecked(true);
  r.m.Listen.SetChecked(true);
  // The listener hears both transactions, then the port goes away.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (r.m.Listening() && std::chrono::steady_clock::now() < end) {
    r.m.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(r.m.Listen.Checked());
  EXPECT_EQ(r.m.StatusBar.Text(), "Stopped: The port is not open");
  EXPECT_EQ(r.m.ShownCount(), 0u);  // held while paused
  EXPECT_EQ(r.m.Stats.Items().size(), 2u);
  r.m.Pause.SetChecked(false);
  EXPECT_EQ(r.m.ShownCount(), 2u);
  EXPECT_EQ(r.m.RowCount(), 2u);
}

}  // namespace
}  // namespace vek
