/*
 * Tests the launcher model TMain1Model. It covers the 250 ms tick and its divided flags, clicks
 * made while the link is busy being held and replayed once, the "Connect Port" box waiting for a
 * transaction, error handling, the idle pass over registered windows, the tab and button table,
 * mode visibility, and opening configuration, production and simulator windows. The fixture wires
 * a TPorts1Model to a fake link and a fake detection, resets the global tick counters, and
 * registers FakeWindows. Every FakeWindow writes its idle calls into one shared trace. The file
 * also covers reading the modes file and starting the sibling program through a fake desktop.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/basics.h"
#include "forms/globals.h"
#include "portfakes.h"
#include "shell/main1.h"
#include "tempdir.h"

using namespace vek;

namespace {

// A window that records its idle calls and has a device button that respects the busy check.
struct FakeWindow : TFormModel {
  // Points at the fixture's shared trace; this window adds "Do <name>" or "App <name>" for each
  // idle call it gets.
  std::vector<std::string>* trace;
  // Counts only the Button1 clicks that got past the busy check.
  int clicks = 0;
  bool producting = false;
  FakeWindow(const std::string& name, std::vector<std::string>* t)
      : TFormModel(name, name), trace(t) {
    // When IsBusy reports a running transaction the handler returns without counting. The launcher
    // keeps the control as ComNxt and clicks it again later.
    Add("Button1", TFieldKind::Button, "Read Config").OnClick = [this](TField& s) {
      if (IsBusy(&s, false)) return;
      ++clicks;
    };
    Add("CheckBox1", TFieldKind::CheckBox, "Start Scan");
    Add("CheckBox2", TFieldKind::CheckBox, "Inspector");
    Add("Edit1", TFieldKind::Edit, "Value:");
  }
  void DoIdle() override { trace->push_back("Do " + Name()); }
  void AppIdle() override { trace->push_back("App " + Name()); }
  // producting feeds the launcher's workshop idle rule, which WorkshopIdleRule flips from one pass
  // to the next.
  bool Producting() const override { return producting; }
  using TFormModel::Add;
};

// The members ports, link and det are declared before main, so they already exist when main is
// built from ports.
struct LauncherTest : ::testing::Test {
  TPorts1Model ports;
  vektest::FakePortLink link;
  vektest::FakeDetection det;
  TMain1Model main{ports};
  std::vector<std::string> trace;
  std::vector<std::unique_ptr<FakeWindow>> wins;
  // Tim250 and the Hz flags are globals, so each test resets them to start from tick zero.
  LauncherTest() {
    link.report = &ports;
    ports.SetLink(&link);
    ports.SetDetection(&det);
    Tim250 = 0;
    Tim4Hz = Tim2Hz = Tim1Hz = false;
  }
  // Clears the key state source that IsBusyStoresKeyState installs, so it cannot carry over into
  // later tests.
  ~LauncherTest() override { SetKeyStateSource(nullptr); }
  // Each window lives in a unique_ptr, so its address stays the same as wins grows. This matters
  // because main keeps a reference to it.
  FakeWindow& Win(const std::string& name, bool visible = true) {
    wins.push_back(std::make_unique<FakeWindow>(name, &trace));
    wins.back()->form.SetVisible(visible);
    main.AddWindow(*wins.back());
    return *wins.back();
  }
};

// One OnPoll plus one IdlePass makes one tick. Tim1Hz reads false after ticks 1 to 3, turns true
// at tick 4, stays true through tick 7, and turns false again at tick 8.
TEST_F(LauncherTest, TickDividerChain) {
  std::vector<int> t1;
  for (int i = 0; i < 8; ++i) {
    main.OnPoll();
    main.IdlePass();
    t1.push_back(Tim1Hz);
  }
  EXPECT_EQ(Tim250, 8);
  // Tim4Hz every tick, Tim2Hz every second, Tim1Hz every fourth
  EXPECT_EQ(t1, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 0}));
}

// After 65536 ticks Tim250 is back at 123, so the counter wraps at 16 bits.
TEST_F(LauncherTest, TickWrapsAfter65536) {
  Tim250 = 123;
  for (int i = 0; i < 65536; ++i) {
    main.OnPoll();
    main.IdlePass();
  }
  EXPECT_EQ(Tim250, 123);
}

// Three polls before one pass still add only one tick, and a second pass with no new poll adds
// none.
TEST_F(LauncherTest, TicksDuringLongActionCountOnce) {
  main.OnPoll();
  main.OnPoll();
  main.OnPoll();
  main.IdlePass();
  main.IdlePass();
  EXPECT_EQ(Tim250, 1);
}

// The first pass after bsy clears replays the held click once, and the second pass finds nothing
// left to replay.
TEST_F(LauncherTest, BusyClickReplaysOnceAfterTransaction) {
  FakeWindow& w = Win("Vek753cfg1");
  link.bsy = true;
  w.Get("Button1").Click();
  EXPECT_EQ(w.clicks, 0);
  EXPECT_EQ(main.ComNxt(), &w.Get("Button1"));
  link.bsy = false;
  main.IdlePass();
  EXPECT_EQ(w.clicks, 1);
  main.IdlePass();
  EXPECT_EQ(w.clicks, 1);
}

// "Connect Port" ticked or unticked during a transaction changes the link once the
// transaction has ended; the session's ticked state follows the box then.
TEST_F(LauncherTest, ConnectPortWaitsForTheRunningTransaction) {
  // The box is ticked while a transaction runs. Nothing opens, and the session stays unticked
  // until an idle pass finds the link free.
  TField& box = ports.ConnectPort;
  ports.Port.SetText("/dev/pts/5");
  link.bsy = true;
  box.UserChecked(true);
  EXPECT_TRUE(link.opened.empty());
  EXPECT_FALSE(ports.Session().Ticked());
  EXPECT_EQ(main.ComNxt(), &box);
  link.bsy = false;
  main.IdlePass();
  ASSERT_EQ(link.opened.size(), 1u);
  EXPECT_TRUE(link.open);
  EXPECT_TRUE(ports.Session().IsOpen());
  EXPECT_TRUE(box.Checked());

  // Unticking while busy also waits for the next pass. opened still holds a single entry
  // afterwards, so closing did not open the link again.
  link.bsy = true;
  box.UserChecked(false);
  EXPECT_TRUE(link.open);
  EXPECT_EQ(main.ComNxt(), &box);
  link.bsy = false;
  main.IdlePass();
  EXPECT_FALSE(link.open);
  EXPECT_FALSE(ports.Session().Ticked());
  EXPECT_FALSE(box.Checked());
  EXPECT_EQ(link.opened.size(), 1u);
}

// Only one held control is kept: b's click replaces a's, so only b runs.
TEST_F(LauncherTest, OfTwoBusyClicksOnlyTheSecondRuns) {
  FakeWindow& a = Win("Vek753cfg1");
  FakeWindow& b = Win("Vek384cfg1");
  link.bsy = true;
  a.Get("Button1").Click();
  b.Get("Button1").Click();
  link.bsy = false;
  main.IdlePass();
  main.IdlePass();
  EXPECT_EQ(a.clicks, 0);
  EXPECT_EQ(b.clicks, 1);
}

// A replay uses up its pass: no window gets an idle call and the pending tick waits for the next
// pass. An edit field is not replayed, and the held control is cleared.
TEST_F(LauncherTest, ReplayEndsThePassAndEditsAreNotReplayed) {
  FakeWindow& w = Win("Vek753cfg1");
  link.bsy = true;
  main.OnPoll();
  main.IsBusy(&w.Get("Button1"), false);
  link.bsy = false;
  main.IdlePass();
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(Tim250, 0);  // the tick waits for the next pass
  main.IdlePass();
  EXPECT_EQ(Tim250, 1);
  link.bsy = true;
  main.IsBusy(&w.Get("Edit1"), false);
  link.bsy = false;
  trace.clear();
  main.IdlePass();
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(main.ComNxt(), nullptr);
}

// With its second argument true, IsBusy runs discovery once; onDiscovery frees the link so the
// call returns not busy. That path leaves LastError alone, while the plain call clears it. A
// failing discovery throws its EVekError out of IsBusy.
TEST_F(LauncherTest, IsBusyAutoConnectRunsDiscovery) {
  det.onDiscovery = [this] { link.bsy = false; };
  ports.Error("old");
  EXPECT_FALSE(main.IsBusy(nullptr, true));
  EXPECT_EQ(det.discoveries, 1);
  EXPECT_EQ(ports.Get("LastError").Text(), "old");  // discovery path does not clear
  EXPECT_FALSE(main.IsBusy(nullptr, false));
  EXPECT_EQ(det.discoveries, 1);
  EXPECT_EQ(ports.Get("LastError").Text(), "");
  det.failures = 1;
  EXPECT_THROW(main.IsBusy(nullptr, true), EVekError);  // reaches the caller
}

// Detection talks to the device: a click during a transaction is not lost and does not run
// into it, it runs once when the transaction has ended.
TEST_F(LauncherTest, DetectionButtonsWaitForTheRunningTransaction) {
  // Each detection button is paired with the fake's counter that its action increases.
  struct Case {
    const char* button;
    const int* runs;
  };
  const Case cases[] = {{"Button1", &det.autoRuns},
                        {"Button51", &det.detectorRuns},
                        {"Button2", &det.discoveries},
                        {"Button52", &det.findRuns},
                        {"InspectFiles", &det.inspectRuns}};
  // For every button the click must wait through a busy pass, run exactly once after the link is
  // free, and clear ComNxt.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    TField& b = ports.Get(c.button);
    link.bsy = true;
    b.Click();
    EXPECT_EQ(*c.runs, 0);
    EXPECT_EQ(main.ComNxt(), &b);
    main.IdlePass();  // still busy: it waits
    EXPECT_EQ(*c.runs, 0);
    link.bsy = false;
    main.IdlePass();
    EXPECT_EQ(*c.runs, 1);
    EXPECT_EQ(main.ComNxt(), nullptr);
    main.IdlePass();
    EXPECT_EQ(*c.runs, 1);
  }
}

// A refused field has reported itself: the error handler does not log it a second time, but
// shows it again when the error line was cleared since.
TEST_F(LauncherTest, RefusedFieldIsReportedOnce) {
  // The ports window is set as the shared report so the refused field can report itself; it is
  // reset at the end of the test.
  SetSharedReport(&ports);
  vektest::FakePortOps ops;
  ports.SetOps(&ops);
  ports.Get("CheckBox1").SetChecked(true);
  ports.ClearLog();
  // 65536 is one more than the top of the range 0 to 65535, so Send08 refuses it before any ops
  // call is made.
  ports.Get("LabeledEdit801").SetText("65536");
  const std::string m = "Requested Value: Range Check, Valid Range:  [0 ~ 65535].";
  try {
    ports.Get("Send08").Click();
    FAIL() << "not refused";
  } catch (const ERefused& e) {
    main.HandleError(e);
  }
  EXPECT_TRUE(ops.calls.empty());
  EXPECT_EQ(ports.Get("LastError").Text(), m);
  EXPECT_EQ(ports.Get("Memo1").Items(), std::vector<std::string>{"Error: " + m});
  // Once the error line is cleared, the same refusal is shown again and logged a second time.
  ports.Error("");
  main.HandleError(ERefused(m));
  EXPECT_EQ(ports.Get("LastError").Text(), m);
  EXPECT_EQ(ports.Get("Memo1").Items(), (std::vector<std::string>{"Error: " + m, "Error: " + m}));
  ports.SetOps(nullptr);
  SetSharedReport(nullptr);
}

// IsBusy copies the current key state into ComShf.
TEST_F(LauncherTest, IsBusyStoresKeyState) {
  SetKeyStateSource([] { return uint16_t(ssShift | ssCtrl); });
  main.IsBusy(nullptr, false);
  EXPECT_EQ(ComShf, ssShift | ssCtrl);
}

// Visible cfg and file windows get DoIdle and visible sim windows get AppIdle, in the launcher's
// own order rather than the order they were added. The hidden Vek752cfg1 and Ports1x get no call.
TEST_F(LauncherTest, IdleOrderAndVisibility) {
  for (const char* n :
       {"Vek753sim1", "Ports1x", "Vek271sim1", "Dir3sim1", "Vek493cfg1", "Vek271cfg1", "Dir3file1"})
    Win(n);
  Win("Vek752cfg1", false);
  main.IdlePass();
  EXPECT_EQ(trace, (std::vector<std::string>{"Do Vek271cfg1", "Do Vek493cfg1", "Do Dir3file1",
                                             "App Vek271sim1", "App Vek753sim1", "App Dir3sim1"}));
}

// The desk's AppIdle runs when the production window is producing or the desk is visible, but not
// while the sim window is visible. The four passes give 0, 1, 0 and 1 runs.
TEST_F(LauncherTest, WorkshopIdleRule) {
  FakeWindow& desk = Win("Vek384desk1", false);
  FakeWindow& sim = Win("Vek384sim1", false);
  FakeWindow& prod = Win("Vek384prod1", false);
  auto runs = [&] {
    trace.clear();
    main.IdlePass();
    return std::count(trace.begin(), trace.end(), "App Vek384desk1");
  };
  EXPECT_EQ(runs(), 0);
  prod.producting = true;
  EXPECT_EQ(runs(), 1);
  sim.form.SetVisible(true);
  EXPECT_EQ(runs(), 0);
  sim.form.SetVisible(false);
  prod.producting = false;
  desk.form.SetVisible(true);
  EXPECT_EQ(runs(), 1);
}

// An exception from an idle call goes to the error handler and appears on LastError and in Memo1.
// No other window's idle call runs in that pass.
TEST_F(LauncherTest, IdleErrorGoesToErrorHandler) {
  struct Bad : FakeWindow {
    using FakeWindow::FakeWindow;
    void AppIdle() override { throw EVekError("No Response"); }
  } bad("Vek271sim1", &trace);
  bad.form.SetVisible(true);
  main.AddWindow(bad);
  Win("Vek272sim1");
  main.IdlePass();
  EXPECT_EQ(ports.Get("LastError").Text(), "No Response");
  EXPECT_EQ(ports.Get("Memo1").Items().back(), "Error: No Response");
  EXPECT_TRUE(trace.empty());  // the pass ended there
}

// In this mode the handler also logs the exception's class name.
TEST_F(LauncherTest, ErrorHandlerAddsClassInAdministratorMode) {
  main.ApplyModes({false, true, false});
  main.HandleError(EVekError("x"));
  EXPECT_EQ(ports.Get("Memo1").Items().back(), "Error class: vek::EVekError");
  main.ApplyModes({});
}

// Each expected row gives a tab, its buttons in order, and the caption of Panel2. Rows() must hold
// the same controls in the same order, and Row() must return null for About and for unknown names.
TEST_F(LauncherTest, EveryTabHasItsButtons) {
  struct Row {
    const char* tab;
    std::vector<std::string> buttons;
    const char* p2;
  };
  const std::vector<std::string> four = {"Fw Upload", "Configuration", "Production", "Simulator"};
  const std::vector<Row> rows = {
      {"Vek272", {"Configuration", "Production", "Simulator"}, "16in/2out+Watch"},
      {"Vek272v2", four, "16in/2out+Fault"},
      {"Vek381", four, "8in/2out+Fault"},
      {"Vek382", four, "16in/2out+Fault"},
      {"Vek383", four, "24in/2out+Fault"},
      {"Vek384",
       {"Fw Upload", "Configuration", "Production", "Simulator", "Workshop Desk"},
       "36in/4out+F/W+3x485+Rtcc+Event+RemKey"},
      {"Vek751", four, "24in/2out+Fault"},
      {"Vek752", four, "32in/2out+Fault"},
      {"Vek753", four, "36in/2out+Fault"},
      {"Loma60", four, "19\" Rack Module"},
      {"Karv5", four, "19\" Rack Module"},
      {"Dorn9", {"Fw Upload", "Configuration", "Simulator"}, "5000io"}};
  ASSERT_EQ(main.Rows().size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    ASSERT_NE(main.Find(std::string("Tab.") + r.tab), nullptr) << r.tab;
    EXPECT_EQ(main.Get(std::string(r.tab) + ".Panel2").Caption(), r.p2);
    for (const auto& b : r.buttons)
      EXPECT_NE(main.Find(std::string(r.tab) + "." + b), nullptr) << r.tab << b;
    // The launcher's row holds the same controls, in the order of the table.
    const TLaunchRow& row = main.Rows()[i];
    EXPECT_EQ(row.tab.name, r.tab);
    EXPECT_EQ(main.Row(r.tab), &row);
    EXPECT_EQ(&row.page, main.Find(std::string("Tab.") + r.tab));
    EXPECT_EQ(row.panel[1], main.Find(std::string(r.tab) + ".Panel2"));
    ASSERT_EQ(row.buttons.size(), r.buttons.size()) << r.tab;
    for (size_t k = 0; k < r.buttons.size(); ++k) {
      EXPECT_EQ(row.buttons[k], main.Find(std::string(r.tab) + "." + r.buttons[k]));
      EXPECT_EQ(row.buttons[k]->Caption(), r.buttons[k]);
      EXPECT_EQ(row.Button(r.buttons[k]), row.buttons[k]);
    }
  }
  EXPECT_EQ(main.Row("About"), nullptr);
  EXPECT_EQ(main.Row("Nothing"), nullptr);
  EXPECT_EQ(main.Row("Vek272")->Button("Fw Upload"), nullptr);
  EXPECT_EQ(&main.AboutTab(), main.Find("Tab.About"));
  EXPECT_EQ(main.Get("Dorn9.Panel3").Caption(), "19\" Rack RTU");
  EXPECT_EQ(main.Get("Karv5.Panel3").Caption(), "48input/24output/12ssr");
  const TField& pc = main.Get("PageControl1");
  // The page control starts on About.
  EXPECT_EQ(pc.Items()[size_t(pc.Index())], "About");
}

// Only a known tab that can be shown becomes active; the hidden Vek382 and an unknown name leave
// Vek753 selected.
TEST_F(LauncherTest, ActivateTab) {
  main.ActivateTab("Vek753");
  const TField& pc = main.Get("PageControl1");
  EXPECT_EQ(pc.Items()[size_t(pc.Index())], "Vek753");
  main.ActivateTab("Vek382");  // hidden outside design mode
  main.ActivateTab("Nothing");
  EXPECT_EQ(pc.Items()[size_t(pc.Index())], "Vek753");
  main.ActivateTab("About");
  EXPECT_EQ(pc.Items()[size_t(pc.Index())], "About");
}

// A registered window enables its launcher button even while hidden; Vek753's simulator has no
// window, so its button is disabled and shows the hint.
TEST_F(LauncherTest, MissingWindowsDisableButtons) {
  Win("Vek753cfg1", false);
  main.UpdateAvailability();
  EXPECT_TRUE(main.Get("Vek753.Configuration").Enabled());
  EXPECT_FALSE(main.Get("Vek753.Simulator").Enabled());
  EXPECT_EQ(main.Get("Vek753.Simulator").Hint(), "not available in this build");
  EXPECT_TRUE(main.Get("Dorn9.Configuration").Enabled());
  EXPECT_FALSE(main.Get("Button3").Enabled());
}

TEST_F(LauncherTest, ModeVisibility) {
  struct Case {
    TModes m;
    bool prod, mixer;
    const char* status;
  };
  // Each mode flag adds a letter to the revision on the status panel: A, S or D, in the order ADS
  // when all are set.
  for (const Case& c : {Case{{}, false, false, "Rev 2.086.r34"},
                        Case{{false, true, false}, true, false, "Rev 2.086.r34A"},
                        Case{{false, false, true}, true, false, "Rev 2.086.r34S"},
                        Case{{true, true, true}, true, true, "Rev 2.086.r34ADS"}}) {
    main.ApplyModes(c.m);
    EXPECT_EQ(main.Get("Vek753.Production").Visible(), c.prod);
    EXPECT_EQ(main.Get("Vek384.Workshop Desk").Visible(), c.prod);
    EXPECT_EQ(main.Get("Button3").Visible(), c.mixer);
    EXPECT_EQ(main.Get("Tab.Vek382").Visible(), c.m.des);
    EXPECT_EQ(main.Get("StatusPanel0").Text(), c.status);
  }
  main.ApplyModes({});
}

// The first open shows the window, clicks Button1 once and places it below the launcher. A second
// open only brings the window to the front.
TEST_F(LauncherTest, OpenConfigurationShowsAndReads) {
  FakeWindow& w = Win("Vek753cfg1", false);
  main.OpenConfiguration("753");
  EXPECT_TRUE(w.Visible());
  EXPECT_EQ(w.clicks, 1);
  EXPECT_EQ(main.Placement("Vek753cfg1").kind, TPlacement::BelowLauncher);
  const int raises = w.form.RaiseCount();
  main.OpenConfiguration("753");
  EXPECT_EQ(w.form.RaiseCount(), raises + 1);  // brought to front, not reopened
}

// "Production" shows the model's window; the 384, 383 and 7xx windows only while their
// "Produce" button is enabled (no production running in them).
TEST_F(LauncherTest, ProductionWindowWhileNoProductionRuns) {
  struct Case {
    const char* model;
    bool produceEnabled, shown;
  };
  // Vek272 and Vek494 production windows are shown even with Produce disabled; the 384, 383 and
  // 7xx ones are shown only when Produce is enabled.
  const Case cases[] = {{"384", true, true},  {"384", false, false}, {"383", false, false},
                        {"751", false, false}, {"753", false, false}, {"753", true, true},
                        {"272", false, true},  {"494", false, true}};
  for (const Case& c : cases) {
    FakeWindow& w = Win(std::string("Vek") + c.model + "prod1", false);
    w.Add("Produce", TFieldKind::Button, "Produce").SetEnabled(c.produceEnabled);
    main.OpenProduction(c.model);
    EXPECT_EQ(w.Visible(), c.shown) << c.model << " " << c.produceEnabled;
  }
}

// Opening the 753 simulator ticks its Start Scan box but the 493 one does not, and FormActivate
// unticks it again.
TEST_F(LauncherTest, SimulatorTicksStartScanAndActivationClearsIt) {
  FakeWindow& w = Win("Vek753sim1", false);
  FakeWindow& k = Win("Vek493sim1", false);
  main.OpenSimulator("753");
  main.OpenSimulator("493");
  EXPECT_TRUE(w.Get("CheckBox1").Checked());
  EXPECT_FALSE(k.Get("CheckBox1").Checked());
  main.FormActivate();
  EXPECT_FALSE(w.Get("CheckBox1").Checked());
}

// The 382 simulator's Inspector box and its desk window are set only when the mode passed in at
// 1058 is applied.
TEST_F(LauncherTest, Simulator382SetsInspectorByMode) {
  FakeWindow& w = Win("Vek382sim1", false);
  FakeWindow& d = Win("Vek382desk1", false);
  main.OpenSimulator("382");
  EXPECT_FALSE(w.Get("CheckBox2").Checked());
  EXPECT_FALSE(d.Visible());
  main.ApplyModes({false, true, false});
  main.OpenSimulator("382");
  EXPECT_TRUE(w.Get("CheckBox2").Checked());
  EXPECT_TRUE(d.Visible());
  // Right of the launcher, just below the monitor.
  const TPlacement p = main.Placement("Vek382desk1");
  EXPECT_EQ(p.kind, TPlacement::RightOfLauncherBelow);
  EXPECT_EQ(p.dx, 5);
  EXPECT_EQ(p.dy, 0);
  EXPECT_EQ(p.other, "Vek382sim1");
  main.ApplyModes({});
}

// DetectTarget makes up to three tries. With two failures the third try succeeds and the ports
// window is shown; with three failures it throws after exactly three tries.
TEST_F(LauncherTest, DetectTargetThreeAttempts) {
  det.failures = 2;
  main.DetectTarget();
  EXPECT_EQ(det.autoRuns, 3);
  EXPECT_TRUE(ports.Visible());
  det.failures = 3;
  det.autoRuns = 0;
  EXPECT_THROW(main.DetectTarget(), EVekError);
  EXPECT_EQ(det.autoRuns, 3);
}

// Two idle passes in this mode run automatic detection only once, and PreRun then reports true.
TEST_F(LauncherTest, AdministratorModeDetectsOnce) {
  main.ApplyModes({false, true, false});
  main.IdlePass();
  main.IdlePass();
  EXPECT_TRUE(main.PreRun());
  EXPECT_EQ(det.autoRuns, 1);
  main.ApplyModes({});
}

// ---- modes
// ---------------------------------------------------------------------------------------

TEST(Modes, FromFileAndDemoInstallations) {
  // The cases show that section and key names match in any case and CRLF lines are read. A value
  // counts when it is a nonzero integer, so 2 counts and junk or yes do not. Under a directory
  // whose name contains vekdemo every flag is off, and under /opt/veksim/bin Products is ignored
  // while Service still counts.
  vektest::TempHome home;
  struct Case {
    const char* file;
    const char* dir;
    bool adm, srv, des;
  };
  const std::vector<Case> cases = {
      {nullptr, "/usr/bin", false, false, false},
      {"[Ormiscal]\nProducts=1\n", "/usr/bin", true, false, false},
      {"[ormiscal]\nproducts=0\n[Kestrom]\nService=1\n", "/usr/bin", false, true, false},
      {"[Ormiscal]\nProducts=junk\n", "/usr/bin", false, false, false},
      {"[Ormiscal]\nProducts=1\n[Kestrom]\nService=1\n", "/opt/veksim/bin", false, true, false},
      {"[Ormiscal]\nProducts=1\n", "/Opt/VekDemo", false, false, false},
      {"[Veksim]\nDesign=1\n", "/usr/bin", false, false, true},
      {"[veksim]\r\ndesign=2\r\n[Ormiscal]\r\nProducts=1\r\n", "/usr/bin", true, false, true},
      {"[Veksim]\nDesign=0\n", "/usr/bin", false, false, false},
      {"[Veksim]\nDesign=yes\n", "/usr/bin", false, false, false},
      {"[Veksim]\nDesign=1\n[Ormiscal]\nProducts=1\n", "/opt/vekdemo", false, false, false},
  };
  const std::string f = ModesFile();
  EXPECT_EQ(f, home.Path("modes.ini"));
  for (const auto& c : cases) {
    // The file is removed for each case so that the first case finds no file at all.
    std::remove(f.c_str());
    if (c.file) std::ofstream(f) << c.file;
    const TModes m = ReadModes(c.dir, f);
    EXPECT_EQ(m.adm, c.adm) << (c.file ? c.file : "none") << c.dir;
    EXPECT_EQ(m.srv, c.srv) << (c.file ? c.file : "none") << c.dir;
    EXPECT_EQ(m.des, c.des) << (c.file ? c.file : "none") << c.dir;
  }
}

// ---- sibling program
// --------------------------------------------------------------------------------

struct FakeDesktop : IDesktop {
  // Records every title it is asked to activate and every path it is asked to open; found decides
  // whether activation succeeds.
  std::vector<std::string> titles, opened;
  bool found = false;
  bool ActivateWindow(const std::string& t) override {
    titles.push_back(t);
    return found;
  }
  bool OpenDefault(const std::string& p) override {
    opened.push_back(p);
    return true;
  }
};

// With no INI the default program path is opened and no window is looked for. With an INI the
// Caption window is activated first, and Execute is opened only when no such window is found. A
// Windows-style Execute path is reduced to its file name under the default folder.
TEST(Sibling, IniAndFallbacks) {
  vektest::TempHome home;
  FakeDesktop d;
  RunSibling(home.Dir(), d);  // no INI: defaults
  EXPECT_TRUE(d.titles.empty());
  EXPECT_EQ(d.opened, std::vector<std::string>{"../Dir3ws/VekEvent/VekConfg.Exe"});
  const std::string exe = home.Path("tool.sh");
  std::ofstream(exe) << "#\n";
  std::ofstream(home.Path("VekConfg.Ini"))
      << "[Config1]\nCaption=Dorn Config\nExecute=" << exe << "\n";
  d.opened.clear();
  RunSibling(home.Dir(), d);
  EXPECT_EQ(d.titles, std::vector<std::string>{"Dorn Config"});
  EXPECT_EQ(d.opened, std::vector<std::string>{exe});
  d.found = true;
  d.opened.clear();
  RunSibling(home.Dir(), d);
  EXPECT_TRUE(d.opened.empty());
  std::ofstream(home.Path("VekConfg.Ini")) << "[Config1]\nExecute=C:\\Tools\\Cfg.exe\n";
  d.found = false;
  RunSibling(home.Dir(), d);
  EXPECT_EQ(d.opened, std::vector<std::string>{"../Dir3ws/VekEvent/Cfg.exe"});
}

}  // namespace
