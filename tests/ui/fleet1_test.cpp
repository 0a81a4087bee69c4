// "Fleet" end to end: opened from the launcher, a plan of a pseudo-terminal bus (753 and 493)
// and a Modbus-TCP 752 is loaded, inventoried, dry-run, applied and stored; the grid shows
// each unit's state while the workers run, the launcher's loop keeps running, and "Save
// Report" writes the report.
#include "fleet/fleet1.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <fstream>

#include "common/ini.h"
#include "emuproc.h"
#include "shell/vekapp.h"
#include "tempdir.h"
#include "vekcliproc.h"

class Fleet1Test : public QObject {
  Q_OBJECT
  template <class W>
  static W* In(QWidget* w, const char* name) {
    W* c = w->findChild<W*>(name);
    if (!c) qFatal("no widget %s", name);
    return c;
  }

 private slots:
  void InventoryDryRunApplyAndReport() {
    vektest::TempHome home;
    // One pty bus carries a 753 at node 1 and a 493 at node 5, with serial 31 on node 1; the 752
    // listens on TCP port 0, so the system picks the port that gw.Port() reports.
    emutest::EmuProcess bus(
        {"--bus", "753@1,493@5", "--pty", home.Path("bus"), "--serial@1", "31"});
    emutest::EmuProcess gw({"--model", "752", "--tcp", "127.0.0.1:0", "--serial", "32"});
    // A non-empty Ready line from each emulator means both have started.
    QVERIFY(!bus.Ready().empty() && !gw.Ready().empty());
    const std::string tcp = "--tcp 127.0.0.1:" + std::to_string(gw.Port());
    // Each unit's configuration is read through vekcli into its .eem file. LabeledEdit11 is then
    // set to 12 in every section whose name has no dot, so each unit has one change to make, shown
    // later as "5 → 12".
    for (const auto& [file, link] : {std::pair<std::string, std::string>{
                                         "753.eem", "--port " + home.Path("bus") + " --node 1"},
                                     {"493.eem", "--port " + home.Path("bus") + " --node 5"},
                                     {"752.eem", tcp}}) {
      const auto r = emutest::Vekcli(home, link + " config read --out " + home.Path(file));
      QVERIFY2(r.status == 0, r.err.c_str());
      vek::TIniFile ini(home.Path(file));
      for (const std::string& sec : ini.Sections())
        if (sec.find('.') == std::string::npos) ini.WriteString(sec, "LabeledEdit11", "12");
      ini.UpdateFile();
    }
    const std::string plan = home.Path("plant.ini");
    // Two Link sections and three Unit sections, matching the "2 links, 3 units" status; units
    // refer to links by name.
    std::ofstream(plan) << "[Link:bus1]\nPort=" << home.Path("bus") << "\nNodes=1,5\n"
                        << "[Link:gw1]\nTcp=127.0.0.1:" << gw.Port() << "\n"
                        << "[Unit:feeder]\nLink=bus1\nNode=1\nModelFile=753.eem\n"
                        << "[Unit:rack]\nLink=bus1\nNode=5\nModelFile=493.eem\n"
                        << "[Unit:pump]\nLink=gw1\nNode=1\nModelFile=752.eem\n";

    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    auto* button = In<QPushButton>(app.Main1(), "Button5");
    QCOMPARE(button->text(), QString("Fleet"));
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    vekui::TFormView* win = app.Window("Fleet1");
    QVERIFY(win);
    QVERIFY(QTest::qWaitForWindowExposed(win));
    QCOMPARE(win->windowTitle(), QString("Fleet"));
    auto& model = static_cast<vek::TFleet1Model&>(win->Model());
    // The open dialog is replaced by one that returns the plan path.
    model.AskOpenFile = [&](const std::string&, const std::string&) { return plan; };
    auto* inventory = In<QPushButton>(win, "InventoryButton");
    // Inventory stays disabled until a plan is loaded.
    QVERIFY(!inventory->isEnabled());
    QTest::mouseClick(In<QPushButton>(win, "OpenButton"), Qt::LeftButton);
    QTableView* table = In<QTableView>(win, "FleetTable");
    const auto cell = [table](int r, int c) {
      return table->model()->index(r, c).data().toString();
    };
    QCOMPARE(table->model()->rowCount(), 3);
    QCOMPARE(cell(0, 0), QString("feeder"));
    QCOMPARE(cell(1, 1), QString("bus1"));
    QCOMPARE(cell(1, 2), QString("5"));
    QCOMPARE(cell(2, 4), QString("752.eem"));
    auto* status = win->findChild<QLabel*>("StatusBar1");
    QCOMPARE(status->text(), QString::fromStdString("Plan " + plan + ": 2 links, 3 units"));

    // The launcher's loop runs while the workers do: a timer of the loop fires meanwhile.
    int ticks = 0;
    // A 10 ms timer counts ticks; a count above zero after a run shows the event loop kept running
    // while the workers did.
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    QTest::mouseClick(inventory, Qt::LeftButton);
    // While a run is in progress, Stop is enabled and Inventory is not; Inventory being enabled
    // again marks the end, waited for up to 20 s.
    QVERIFY(In<QPushButton>(win, "StopButton")->isEnabled());
    QVERIFY(!inventory->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(inventory->isEnabled(), 20000);
    QVERIFY(ticks > 0);
    QCOMPARE(cell(0, 3), QString("753"));
    // The unit numbers 00031 and 00032 are the serials given to the emulators.
    QCOMPARE(cell(0, 5), QString("answered: app 8A.009, unit 00031, EEPROM Good"));
    QCOMPARE(cell(1, 3), QString("493"));
    QCOMPARE(cell(2, 5), QString("answered: app 83.009, unit 00032, EEPROM Good"));
    QCOMPARE(status->text(), QString("Inventory complete: 3 of 3 addresses answered"));

    QTest::mouseClick(In<QPushButton>(win, "DryRunButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(inventory->isEnabled(), 20000);
    QCOMPARE(cell(0, 5), QString("would change: Detection: 5 → 12"));
    // The 493 reports the same change under the name "Detection Time".
    QCOMPARE(cell(1, 5), QString("would change: Detection Time: 5 → 12"));
    QCOMPARE(cell(2, 5), QString("would change: Detection: 5 → 12"));

    // With StoreBox checked, Apply also stores, which adds "stored" to each row.
    QTest::mouseClick(In<QCheckBox>(win, "StoreBox"), Qt::LeftButton);
    QVERIFY(model.StoreBox.Checked());
    // Resetting the count makes the next check cover only the Apply run.
    ticks = 0;
    QTest::mouseClick(In<QPushButton>(win, "ApplyButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(inventory->isEnabled(), 30000);
    QVERIFY(ticks > 0);
    QCOMPARE(cell(0, 5), QString("written and verified, stored: Detection: 5 → 12"));
    QCOMPARE(cell(1, 5), QString("written and verified, stored: Detection Time: 5 → 12"));
    QCOMPARE(cell(2, 5), QString("written and verified, stored: Detection: 5 → 12"));
    QCOMPARE(In<QProgressBar>(win, "ProgressBar")->value(), 100);
    QVERIFY2(status->text().startsWith(
                 "Apply complete: units=3 unchanged=0 written=3 would-change=0 failed=0 not-run=0; "
                 "report in "),
             qPrintable(status->text()));
    // Apply leaves report.html and a backup of each unit's file under ReportDir.
    QVERIFY(std::ifstream(model.ReportDir() + "/report.html").good());
    QVERIFY(std::ifstream(model.ReportDir() + "/backups/feeder.eem").good());

    const std::string saved = home.Path("saved.json");
    // Saving writes the chosen JSON file with "written": 3, and an HTML file with the same stem
    // beside it.
    model.AskSaveFile = [&](const std::string&, const std::string&) { return saved; };
    QTest::mouseClick(In<QPushButton>(win, "SaveButton"), Qt::LeftButton);
    QVERIFY(emutest::ReadFile(saved).find("\"written\": 3") != std::string::npos);
    QVERIFY(std::ifstream(home.Path("saved.html")).good());
  }
};

QTEST_MAIN(Fleet1Test)
#include "fleet1_test.moc"
