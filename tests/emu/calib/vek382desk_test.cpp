// The 382 inspector against the emulated 382 in-process.
#include <gtest/gtest.h>

#include "calib/vek382desk.h"
#include "common/errors.h"
#include "common/report.h"
#include "emuinproc.h"
#include "forms/globals.h"
#include "linkcontrols.h"
#include "monitors/monitor.h"
#include "vekemu/device/device.h"

using namespace vek;

namespace {

struct Unit {
  Unit() : dev(*vekemu::FindModel("382"), {}), tx(dev), ops(tx), desk(ops) {}
  vekemu::Device dev;
  vektest::EmuTransactor tx;
  TModOps ops;
  TVek382Desk desk;
};

TEST(Inspector382, ReadingsStatisticsAndCopyText) {
  Unit u;
  u.desk.DoSimul();  // no test current: no input above 5
  EXPECT_EQ(u.desk.InputValues[0], "0");
  EXPECT_EQ(u.desk.InputValues[16], "");
  EXPECT_EQ(u.desk.InputValues[17], "");
  EXPECT_EQ(u.desk.InputValues[18], "");
  EXPECT_EQ(u.desk.InputValues[19], "512");  // "1.Opto"
  EXPECT_EQ(u.desk.Values[2], "4.096");      // "RefVal mV", 3 decimals
  u.desk.Voltage.SetText("24");
  u.desk.Resistor.SetText("47");
  EXPECT_TRUE(u.desk.Pending[1]);
  u.tx.requests.clear();
  u.desk.DoSimul();
  EXPECT_FALSE(u.desk.Pending[1]);
  EXPECT_EQ(u.tx.Writes(), 2u);  // voltage, then resistor
  EXPECT_EQ(u.dev.Reg(1537), 24);
  EXPECT_EQ(u.dev.Reg(1538), 47);
  // (24 - 0.7) / 47 = 495.7 uA; inputs at 60 % +-10 % / 4: 67..82 counts.
  int mx = 0, mn = 1000;
  for (int n = 0; n < 16; ++n) {
    const int v = std::stoi(u.desk.InputValues[size_t(n)]);
    mx = std::max(mx, v), mn = std::min(mn, v);
  }
  int64_t sum = 0;
  for (int n = 0; n < 16; ++n) sum += std::stoi(u.desk.InputValues[size_t(n)]);
  const int mean = int(sum / 16);
  EXPECT_EQ(u.desk.InputValues[16], std::to_string(mean));
  EXPECT_EQ(u.desk.InputValues[17],
            std::to_string(mx) + " %" + std::to_string((mx - mean) * 100 / mean));
  EXPECT_EQ(u.desk.InputValues[18],
            std::to_string(mn) + " %" + std::to_string((mn - mean) * 100 / mean));
  EXPECT_EQ(u.desk.Values[5], "495.7");  // "CurSet uA": 4957 tenths of a uA
  EXPECT_EQ(u.desk.Values[11], "60.00");
  EXPECT_EQ(u.desk.Copy.Text(), u.desk.Values[4] + ",60.00," + u.desk.Values[9] + "," +
                                    u.desk.InputValues[16] + "," + u.desk.InputValues[17] + "," +
                                    u.desk.InputValues[18]);
  EXPECT_EQ(u.desk.ClipboardText().find(','), std::string::npos);
}

TEST(Inspector382, RefusedValuesAreNotWrittenAndAFailedWriteStaysPending) {
  Unit u;
  EXPECT_THROW(u.desk.Fvr.SetText("3899"), EVekError);
  EXPECT_THROW(u.desk.Fvr.SetText("4201"), EVekError);
  EXPECT_FALSE(u.desk.Pending[0]);
  u.desk.Fvr.SetText("4200");
  EXPECT_TRUE(u.desk.Pending[0]);
  u.desk.Divisor.SetText("10000");
  // The register the write goes to is refused: the value stays pending for the next poll.
  vekemu::Device other(*vekemu::FindModel("753"), {});
  vektest::EmuTransactor tx(other);
  TModOps ops(tx);
  TVek382Desk desk(ops);
  desk.Fvr.SetText("4000");
  EXPECT_THROW(desk.DoSimul(), EVekError);
  EXPECT_TRUE(desk.Pending[0]);
  u.desk.DoSimul();
  EXPECT_EQ(u.dev.Reg(1536), 4200);
  EXPECT_EQ(u.dev.Reg(1539), 10000);
  u.desk.AppClean();
  EXPECT_EQ(u.desk.Values[0], "");
  EXPECT_EQ(u.desk.Set[0], 0);
}

// The 382 monitor with its inspector hooked in as the launcher wires them.
struct MonitorRig {
  MonitorRig()
      : dev(*vekemu::FindModel("382"), {}),
        tx(dev),
        clock(tx),
        ops(tx),
        det(ops, link, clock, report),
        host(ops, det, link),
        mon(cVek382Mon, host),
        desk(ops) {
    mon.Inspector = [this] { desk.DoSimul(); };
    mon.InspectorActive = [this] { return desk.Visible(); };
    mon.InspectorClean = [this] { desk.AppClean(); };
    mon.ShowInspector = [this] { ++shown; };
    mon.ShowOrRaise();
    mon.StartScan.SetChecked(true);
  }
  // The registers each request of the last poll read (0x03) or wrote (0x06, 0x10), in order.
  std::vector<std::string> Poll() {
    tx.requests.clear();
    mon.DoSimul();
    std::vector<std::string> out;
    for (const Bytes& q : tx.requests)
      out.push_back((q.at(1) == 0x03 ? "R" : "W") + std::to_string(q.at(2) << 8 | q.at(3)));
    return out;
  }
  vekemu::Device dev;
  vektest::EmuTransactor tx;
  vektest::EmuClock clock;
  vektest::CountingLinkControl link;
  CollectingReport report;
  TModOps ops;
  TDetector det;
  TPlainMonitorHost host;
  TMonitor mon;
  TVek382Desk desk;
  int shown = 0;
};

TEST(Inspector382, PolledAfterEachMonitorPollWhileItShows) {
  MonitorRig r;
  // Hidden: the monitor's own status read only (revision 17: the full record at 48).
  EXPECT_EQ(r.Poll(), (std::vector<std::string>{"R48"}));
  EXPECT_EQ(r.desk.Values[2], "");
  r.desk.ShowOrRaise();
  EXPECT_EQ(r.Poll(), (std::vector<std::string>{"R48", "R1280"}));
  EXPECT_EQ(r.desk.Values[2], "4.096");
  // A pending value goes out with the next poll, after the monitor's read.
  r.desk.Voltage.SetText("24");
  EXPECT_EQ(r.Poll(), (std::vector<std::string>{"R48", "W1537", "R1280"}));
  EXPECT_EQ(r.dev.Reg(1537), 24);
  EXPECT_FALSE(r.desk.Pending[1]);
  // Stopping the scan cleans the monitor and the inspector with it.
  r.mon.StopScan();
  EXPECT_EQ(r.desk.Values[2], "");
  EXPECT_EQ(r.desk.InputValues[19], "");
  EXPECT_EQ(r.desk.Set[1], 0);
  r.desk.form.SetVisible(false);
  r.mon.StartScan.SetChecked(true);
  EXPECT_EQ(r.Poll(), (std::vector<std::string>{"R48"}));
}

TEST(Inspector382, TheMonitorsInspectorBox) {
  MonitorRig r;
  ASSERT_NE(r.mon.InspectorBox, nullptr);
  EXPECT_EQ(r.mon.InspectorBox->Caption(), "Inspector");
  EXPECT_EQ(r.mon.Find("Inspector"), r.mon.InspectorBox);
  // Shown in administrator mode only.
  AdmMod = true;
  r.mon.FormShow();
  EXPECT_TRUE(r.mon.InspectorBox->Visible());
  AdmMod = false;
  r.mon.FormShow();
  EXPECT_FALSE(r.mon.InspectorBox->Visible());
  // Ticking it (by a click or as the launcher does) opens the inspector; unticking does nothing.
  r.mon.InspectorBox->SetChecked(true);
  EXPECT_EQ(r.shown, 1);
  r.mon.InspectorBox->SetChecked(false);
  EXPECT_EQ(r.shown, 1);
  // No other monitor has one.
  TMonitor other(cVek381Mon, r.host);
  EXPECT_EQ(other.InspectorBox, nullptr);
  EXPECT_EQ(other.Find("Inspector"), nullptr);
}

// The ▲/▼ buttons and the mouse wheel move a set value by one within its range and leave it
// pending; an empty field starts at the low end of the range; at an end nothing changes.
TEST(Inspector382, StepsStayInRange) {
  Unit u;
  const struct {
    TField* f;
    const char* from;
    int dir;
    const char* to;
  } cases[] = {{&u.desk.Fvr, "", 1, "3901"},        {&u.desk.Fvr, "4200", 1, "4200"},
               {&u.desk.Fvr, "3900", -1, "3900"},   {&u.desk.Voltage, "24", 1, "25"},
               {&u.desk.Voltage, "300", 1, "300"},  {&u.desk.Resistor, "0", -1, "0"},
               {&u.desk.Resistor, "100", -1, "99"}, {&u.desk.Divisor, "9999", 1, "10000"}};
  for (const auto& c : cases) {
    if (*c.from) c.f->SetText(c.from);  // else the field as it starts: empty
    u.desk.Pending = {};
    u.desk.Step(*c.f, c.dir);
    EXPECT_EQ(c.f->Text(), c.to) << c.f->Caption() << " " << c.from;
    const bool pending =
        std::find(u.desk.Pending.begin(), u.desk.Pending.end(), true) != u.desk.Pending.end();
    EXPECT_EQ(pending, std::string(c.from) != c.to) << c.f->Caption() << " " << c.from;
  }
  u.desk.DoSimul();  // the last step's value goes out
  EXPECT_EQ(u.dev.Reg(1539), 10000);
}

// A click on the window brings the monitor and the inspector to the front only while the port
// window shows.
TEST(Inspector382, WindowClickBringsBothToFront) {
  Unit u;
  bool ports = false;
  int raised = 0;
  u.desk.PortsVisible = [&] { return ports; };
  u.desk.BringToFront = [&] { ++raised; };
  u.desk.WindowClick();
  ports = true;
  u.desk.WindowClick();
  EXPECT_EQ(raised, 1);
}

}  // namespace
