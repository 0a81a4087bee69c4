// The launcher's wiring of the 384 windows, offscreen with the whole application against the
// emulated 384 over loopback TCP: the workshop takes the monitor's spare polls while both scan,
// "Burn Calib" stops the monitor's scan and restores it afterwards; and a new unit is produced
// through the whole application, its calibration stage included.
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <set>

#include "bootfake.h"
#include "calib/vek384desk.h"
#include "editors/vek384cfg.h"
#include "emuproc.h"
#include "production/prodmodel.h"
#include "forms/globals.h"
#include "monitors/monitor.h"
#include "shell/vekapp.h"
#include "tempdir.h"

namespace {

// Connects the application's port window to host:port over Modbus-TCP ("Discovery").
void ConnectTcp(vekui::TVekApp& app, int port) {
  QWidget* w = app.Ports1();
  w->findChild<QTabWidget*>("PageControl2")->setCurrentIndex(0);
  w->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
  auto* ip = w->findChild<QLineEdit*>("LabeledEdit30");
  auto* p = w->findChild<QLineEdit*>("LabeledEdit31");
  ip->clear();
  p->clear();
  QTest::keyClicks(ip, "127.0.0.1");
  QTest::keyClicks(p, QString::number(port));
  QTest::mouseClick(w->findChild<QPushButton*>("Button2"), Qt::LeftButton);  // "Discovery"
}

// One launcher tick and the events it posts (the monitor's polls).
void Tick(vekui::TVekApp& app) {
  app.MainModel().OnPoll();
  app.MainModel().IdlePass();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// The whole application in a home of its own, connected over loopback TCP to an emulated 384
// with the given unit number.
struct App384 {
  explicit App384(const char* serial)
      : emu({"--model", "384", "--tcp", "127.0.0.1:0", "--serial", serial, "--restart-ms", "300"}),
        app("/usr/bin", home.Path("modes.ini")) {
    app.Start();
    if (!emu.Ready().empty()) ConnectTcp(app, emu.Port());
  }
  bool Connected() { return app.Wiring().master.NetOpn; }
  const char* Why() { return app.PortsModel().LastError.Text().c_str(); }
  vektest::TempHome home;  // first: the application's settings live in it
  emutest::EmuProcess emu;
  vekui::TVekApp app;
};

}  // namespace

class Vek384WireTest : public QObject {
  Q_OBJECT
 private slots:
  void WorkshopTakesTheMonitorsSparePolls() {
    App384 a("41");
    QVERIFY(!a.emu.Ready().empty());
    QVERIFY2(a.Connected(), a.Why());
    vekui::TVekApp& app = a.app;
    vek::TMain1Model& m = app.MainModel();
    auto* mon = dynamic_cast<vek::TMonitor*>(m.Window("Vek384sim1"));
    auto* desk = dynamic_cast<vek::TVek384Desk*>(m.Window("Vek384desk1"));
    QVERIFY(mon && desk);
    m.OpenSimulator("384");
    QVERIFY(mon->Visible());
    QVERIFY(mon->StartScan.Checked());

    // The workshop shown and scanning: its polls ride on the monitor's spare slots.
    desk->ShowOrRaise();
    desk->StartScan.SetChecked(true);
    desk->StartScan.Click();
    QVERIFY(mon->StartScan.Checked());
    const int monPolls = mon->Polls(), deskPolls = desk->Polls;
    std::set<std::string> work;
    for (int i = 0; i < 40; ++i) {
      Tick(app);
      work.insert(mon->LastWork());
    }
    QCOMPARE(app.PortsModel().LastError.Text(), std::string());
    QVERIFY(mon->Polls() > monPolls);
    QVERIFY2(desk->Polls > deskPolls + 40, std::to_string(desk->Polls - deskPolls).c_str());
    QVERIFY(work.count("Workshop"));
    QVERIFY(!desk->Bzv.Text().empty());  // the control block was read

    // "Burn Calib" stops the monitor's scan around the burn and switches it on again.
    desk->Calib.BurnBtn.Click();
    QVERIFY(mon->StartScan.Checked());
    QCOMPARE(app.PortsModel().LastError.Text(), std::string());
    for (int i = 0; i < 10; ++i) Tick(app);
    QCOMPARE(app.PortsModel().LastError.Text(), std::string());

    // The workshop hidden: the monitor keeps its spare polls to itself.
    desk->form.SetVisible(false);
    Tick(app);
    const int after = desk->Polls;
    for (int i = 0; i < 5; ++i) Tick(app);
    QCOMPARE(desk->Polls, after);
  }

  // The workshop's "Start Scan" follows the monitor's both ways; the monitor's slots and the
  // workshop's reads write their trace lines while tracing is on.
  void ScanBoxesFollowEachOtherAndTicksAreTraced() {
    App384 a("44");
    QVERIFY(!a.emu.Ready().empty());
    QVERIFY2(a.Connected(), a.Why());
    vekui::TVekApp& app = a.app;
    vek::TMain1Model& m = app.MainModel();
    auto* mon = dynamic_cast<vek::TMonitor*>(m.Window("Vek384sim1"));
    auto* desk = dynamic_cast<vek::TVek384Desk*>(m.Window("Vek384desk1"));
    QVERIFY(mon && desk);
    mon->ShowOrRaise();
    desk->ShowOrRaise();
    QVERIFY(!desk->StartScan.Checked());
    app.PortsModel().Tractor.SetChecked(true);
    app.PortsModel().LogMemo.SetItems({});
    mon->StartScan.SetChecked(true);
    QVERIFY(desk->StartScan.Checked());
    for (int i = 0; i < 12; ++i) Tick(app);
    QCOMPARE(app.PortsModel().LastError.Text(), std::string());
    QVERIFY(!desk->Bzv.Text().empty());
    std::set<std::string> traced;
    for (const std::string& l : app.PortsModel().LogMemo.Items())
      for (const char* t : {"DoSimul.State", "Desk.Control", "Desk.Values", "Level.Values",
                            "Threshold.Values"})
        if (l.find(t) != std::string::npos) traced.insert(t);
    QCOMPARE(traced.size(), size_t(5));
    mon->StopScan();
    QVERIFY(!desk->StartScan.Checked());
    QCOMPARE(desk->Bzv.Text(), std::string());  // cleaned
    app.PortsModel().Tractor.SetChecked(false);
  }

  // The editor's memory states follow the workshop's "Write Calib", "Burn Calib" and
  // "Erase Cal" on the record they share.
  void EditorStatesFollowTheWorkshopsCalibCommands() {
    App384 a("43");
    QVERIFY(!a.emu.Ready().empty());
    QVERIFY2(a.Connected(), a.Why());
    vek::TMain1Model& m = a.app.MainModel();
    auto* editor = dynamic_cast<vek::TVek384Cfg*>(m.Window("Vek384cfg1"));
    auto* desk = dynamic_cast<vek::TVek384Desk*>(m.Window("Vek384desk1"));
    QVERIFY(editor && desk);
    editor->ReadConfig();
    QCOMPARE(editor->CalState.Text(), std::string("$01, Good"));
    desk->Calib.WriteBtn.Click();
    QCOMPARE(editor->CalState.Text(), std::string("$04, Edited"));
    desk->Calib.BurnBtn.Click();
    QCOMPARE(editor->CalState.Text(), std::string("$01, Good"));
    vek::AdmMod = true;
    desk->Calib.EraseBtn.Click();
    vek::AdmMod = false;
    QVERIFY2(editor->CalState.Text().rfind("$00", 0) == 0, editor->CalState.Text().c_str());
    QCOMPARE(a.app.PortsModel().LastError.Text(), std::string());
  }

  // A workshop scan started while the monitor shows without scanning switches the monitor's
  // scan on with one "Discovery", not two.
  void WorkshopScanStartsTheMonitorsWithOneDiscovery() {
    App384 a("42");
    QVERIFY(!a.emu.Ready().empty());
    QVERIFY2(a.Connected(), a.Why());
    vekui::TVekApp& app = a.app;
    vek::TMain1Model& m = app.MainModel();
    auto* mon = dynamic_cast<vek::TMonitor*>(m.Window("Vek384sim1"));
    auto* desk = dynamic_cast<vek::TVek384Desk*>(m.Window("Vek384desk1"));
    QVERIFY(mon && desk);
    // The transactions of one "Discovery".
    int n = 0;
    auto chained = app.Wiring().master.OnTransaction;
    app.Wiring().master.OnTransaction = [&](int64_t ns, const std::string& e) {
      ++n;
      if (chained) chained(ns, e);
    };
    app.Wiring().detector.Discovery();
    const int one = n;
    QVERIFY(one > 0);
    mon->ShowOrRaise();
    QVERIFY(!mon->StartScan.Checked());
    desk->ShowOrRaise();
    n = 0;
    desk->StartScan.SetChecked(true);
    QVERIFY(mon->StartScan.Checked());
    QCOMPARE(n, one);
    for (int i = 0; i < 20; ++i) Tick(app);
    QCOMPARE(app.PortsModel().LastError.Text(), std::string());
    QVERIFY(desk->Polls > 20);
    // Stopping the monitor (as "Set Eeprom" does) cleans it once and leaves the link alone.
    n = 0;
    mon->StopScan();
    QVERIFY(!mon->StartScan.Checked());
    QCOMPARE(n, 0);
    app.Wiring().master.OnTransaction = chained;
    // A 382 monitor left scanning: closing it at exit cleans its inspector, which still exists.
    auto* m382 = dynamic_cast<vek::TMonitor*>(m.Window("Vek382sim1"));
    QVERIFY(m382 && m382->InspectorBox);
    m382->ShowOrRaise();
    // Its "Start Scan" identifies the unit first; a reply a busy machine delivers after the
    // window leaves the box off, so it is asked again (the limit only ends a broken run).
    for (int i = 0; i < 5 && !m382->StartScan.Checked(); ++i) m382->StartScan.SetChecked(true);
    QVERIFY2(m382->StartScan.Checked(), app.PortsModel().LastError.Text().c_str());
  }

  // A new 384 produced through the whole application: the calibration stages run the
  // workshop from the console's loop while the launcher's idle pass goes on, and the unit is
  // complete.
  void ProductionThroughTheApplication() {
    App384 a("0");
    QVERIFY(!a.emu.Ready().empty());
    QVERIFY2(a.Connected(), a.Why());
    vekui::TVekApp& app = a.app;
    vektest::TempHome& home = a.home;
    vek::TMain1Model& m = app.MainModel();
    auto* editor = dynamic_cast<vek::TVek384Cfg*>(m.Window("Vek384cfg1"));
    auto* prod = dynamic_cast<vek::TProdModel*>(m.Window("Vek384prod1"));
    QVERIFY(editor && prod);
    // The plan: this unit's configuration and its own application (no upload).
    editor->ReadConfig();
    const std::string plan = home.Path("plan384.eem"), hex = home.Path("app384.hex");
    editor->SaveModelTo(plan);
    vek::Bytes img(size_t(8 * 64));
    for (size_t i = 8; i < img.size(); ++i) img[i] = uint8_t(i * 29 + 3);
    img[6] = 0x57, img[7] = 0x02;
    vektest::FakeBootUnit::WriteHex(hex, img, 0x0800);
    prod->ShowOrRaise();
    prod->ModelFile.SetText(plan);
    prod->FirmwareFile.SetText(hex);
    prod->LotNumber.SetText("LN-261213");
    prod->Variants[3]->SetChecked(true);  // 24 V
    // The operator at the console: fast mode, START, then OK once it is done.
    QWidget* console = app.Window("Vek384cal1");
    QVERIFY(console);
    QTimer op;
    op.setInterval(2);
    int presses = 0;
    QObject::connect(&op, &QTimer::timeout, [&] {
      if (!console->isVisible()) return;
      auto* fast = console->findChild<QCheckBox*>("CheckBox1");
      auto* start = console->findChild<QPushButton*>("Button1");
      auto* ok = console->findChild<QPushButton*>("Button3");
      if (fast && !fast->isChecked()) QTest::mouseClick(fast, Qt::LeftButton);
      if (start && start->isEnabled())
        QTest::mouseClick(start, Qt::LeftButton), ++presses;
      else if (ok && ok->isEnabled())
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    op.start();
    // The launcher's ticks go on while the production runs, as in the application.
    QTimer ticks;
    ticks.setInterval(50);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      m.OnPoll();
      m.IdlePass();
    });
    ticks.start();
    bool done = false;
    QTimer::singleShot(0, [&] {
      prod->Produce.Click();
      done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    op.stop();
    ticks.stop();
    QCOMPARE(prod->Status.Text(), std::string("Production complete..."));
    QVERIFY(presses >= 1);
  }
};

QTEST_MAIN(Vek384WireTest)
#include "vek384wire_test.moc"
