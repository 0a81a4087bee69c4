// The 384's calibration workshop and console windows driven offscreen through a whole fast
// calibration against the emulator over loopback TCP through the real master: "Read Calib" is
// clicked, then "Calibrate"; the console's START and OK are clicked in its window while the
// workshop polls from the console's nested loop.
#include "calib/vek384desk1.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include "comms/master.h"
#include "emurig.h"
#include "forms/globals.h"
#include "shell/ports1.h"

namespace {

struct Rig : vektest::EmuMasterRig {
  Rig()
      : EmuMasterRig({"--model", "384", "--tcp", "127.0.0.1:0", "--serial", "38"}),
        host(
            ops, [this]() -> vek::TDetector& { return det; },
            [this](const std::string& t) { messages.push_back(t); }),
        desk(host),
        deskView(desk),
        consoleView(desk.Console) {
    consoleView.Workshop = &deskView;
    host.desk = &desk;
    host.console = &consoleView;
    host.busy = [](vek::TField*) { return false; };
    host.tick = [this] { return uint16_t(ticks++ / 4); };
    host.pollMs = 1;
  }
  template <class W>
  W* In(QWidget* w, const char* name) {
    return w->findChild<W*>(name);
  }

  std::vector<std::string> messages;
  int ticks = 0;
  vekui::TQtDeskHost host;
  vek::TVek384Desk desk;
  vekui::TVek384desk1 deskView;
  vekui::TVek384cal1 consoleView;
};

}  // namespace

class Vek384Desk1Test : public QObject {
  Q_OBJECT
 private slots:
  void CalibrationThroughTheWindows() {
    Rig r;
    QVERIFY(!r.emu.Ready().empty());
    r.det.Discovery();
    r.deskView.show();
    QCOMPARE(r.deskView.windowTitle(), QString("Vek384 - Calibration Workshop"));
    QTest::mouseClick(r.In<QAbstractButton>(&r.deskView, "Button401"), Qt::LeftButton);
    QCOMPARE(r.messages.back(), std::string("Read Calibration Complete"));
    r.desk.Calib.AppSetup(0);  // the unit's feature word: 24 V
    QVERIFY(r.In<QAbstractButton>(&r.deskView, "RadioButton5")->isChecked());
    QCOMPARE(r.In<QLineEdit>(&r.deskView, "LabeledEdit511")->text(), QString("347"));
    QTest::mouseClick(r.In<QCheckBox>(&r.consoleView, "CheckBox1"), Qt::LeftButton);  // fast

    // The operator: START once the console shows, OK once it is enabled.
    QStringList statuses;
    QTimer op;
    op.setInterval(2);
    QObject::connect(&op, &QTimer::timeout, [&] {
      if (!r.consoleView.isVisible()) return;
      const QString s = r.In<QLabel>(&r.consoleView, "Label6")->text();
      if (statuses.isEmpty() || statuses.back() != s) statuses << s;
      auto* start = r.In<QPushButton>(&r.consoleView, "Button1");
      auto* ok = r.In<QPushButton>(&r.consoleView, "Button3");
      if (s == "Ready, Press Start." && start->isEnabled())
        QTest::mouseClick(start, Qt::LeftButton);
      else if (ok->isEnabled())
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    op.start();
    QTest::mouseClick(r.In<QAbstractButton>(&r.deskView, "Button1"), Qt::LeftButton);
    op.stop();
    QCOMPARE(r.messages.back(), std::string("Calibration Complete."));
    QCOMPARE(statuses.front(), QString("Ready, Press Start."));
    QCOMPARE(statuses.back(), QString("Complete."));
    QVERIFY(statuses.size() > 10);  // "Processing: n/130..." on the way
    QVERIFY(!r.consoleView.isVisible());
    QVERIFY(!r.In<QPushButton>(&r.consoleView, "Button1")->isEnabled());
    QVERIFY(r.desk.Console.DoOnShow);  // the first showing placed the workshop beside it
    QVERIFY(r.deskView.isVisible());
    for (int n = 1; n <= 36; ++n) {
      QLabel* lamp = r.In<QLabel>(&r.deskView, ("Shape" + std::to_string(n)).c_str());
      QCOMPARE(lamp->toolTip(), QString());
    }
    // The thresholds the unit holds are the captured ones.
    for (int n = 0; n < 36; ++n)
      QCOMPARE(int(r.ops.ModRead(uint16_t(1828 + n), false) & 0xFF),
               int(r.desk.Calib.ThsLow[size_t(n)]));
  }

  // A click while the link is busy is deferred, and the 384 monitor's scan is switched on so
  // that a scanning window carries it out; a free link leaves the monitor alone.
  void BusyCheckSwitchesTheMonitorsScanOn() {
    Rig r;
    int starts = 0;
    r.host.startScan = [&] { ++starts; };
    bool busy = true;
    r.host.busy = [&](vek::TField*) { return busy; };
    QVERIFY(r.host.IsBusy(&r.desk.Calib.ReadBtn));
    QCOMPARE(starts, 1);
    busy = false;
    QVERIFY(!r.host.IsBusy(&r.desk.Calib.ReadBtn));
    QCOMPARE(starts, 1);
  }

  void QuickAndStepButtonsWriteAtOnce() {
    Rig r;
    QVERIFY(!r.emu.Ready().empty());
    r.det.Discovery();
    r.deskView.show();
    QTest::mouseClick(r.In<QPushButton>(&r.deskView, "SpeedButton18"), Qt::LeftButton);
    QCOMPARE(r.In<QPushButton>(&r.deskView, "SpeedButton18")->text(), QString("225K"));
    QCOMPARE(r.In<QLineEdit>(&r.deskView, "LabeledEdit22")->text(), QString("225"));
    QTest::mouseClick(r.In<QPushButton>(&r.deskView, "SpeedButton16"), Qt::LeftButton);
    QCOMPARE(r.In<QLineEdit>(&r.deskView, "LabeledEdit21")->text(), QString("140"));
    QCOMPARE(int(r.ops.ModRead(1549, false)), 624);  // 140 V over 225 K: 622 uA, by fours
    r.desk.BuzFreq.SetText("2000");
    QTest::mouseClick(r.In<QAbstractButton>(&r.deskView, "LabeledEdit7.Up"), Qt::LeftButton);
    QCOMPARE(r.In<QLineEdit>(&r.deskView, "LabeledEdit7")->text(), QString("2010"));
    QCOMPARE(int(r.ops.ModRead(1550, false)), 2010);
    QTest::mouseClick(r.In<QAbstractButton>(&r.deskView, "LabeledEdit21.Down"), Qt::LeftButton);
    QCOMPARE(r.In<QLineEdit>(&r.deskView, "LabeledEdit21")->text(), QString("139"));

    // The mouse wheel steps a numeric field like its buttons, and writes at once.
    auto* freq = r.In<QLineEdit>(&r.deskView, "LabeledEdit7");
    QWheelEvent up(QPointF(5, 5), freq->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(freq, &up);
    QCOMPARE(freq->text(), QString("2020"));
    QCOMPARE(int(r.ops.ModRead(1550, false)), 2020);

    // The idle step: the 384 is detected; a port that is not open ends the scan.
    r.desk.StartScan.SetChecked(true);
    r.host.connected = [] { return false; };
    r.desk.AppIdle();
    QVERIFY(!r.In<QCheckBox>(&r.deskView, "CheckBox1")->isChecked());
  }

  // The grid after one tick of polls; the values line; a Shift+click on "Input Check" hides and
  // shows the two limit panels.
  void GridValuesAndLimitPanels() {
    Rig r;
    QVERIFY(!r.emu.Ready().empty());
    r.det.Discovery();
    r.deskView.show();
    QTableWidget* g = r.deskView.Grid();
    QCOMPARE(g->columnCount(), 8);
    QCOMPARE(g->horizontalHeaderItem(0)->text(), QString("Cn.Gr"));
    QCOMPARE(g->horizontalHeaderItem(7)->text(), QString("Hi.Ths"));
    QCOMPARE(g->item(0, 0)->text(), QString("01  1.A"));
    QCOMPARE(g->item(24, 0)->text(), QString("25  1.C"));
    r.desk.StartScan.SetChecked(true);
    for (int i = 0; i < 4; ++i) r.desk.DoSimul();
    r.ticks += 4;
    for (int n = 0; n < 36; ++n) {
      QCOMPARE(g->item(n, 3)->text(), QString::fromStdString(r.desk.Grid[size_t(n)].adc));
      QCOMPARE(g->item(n, 7)->text(), QString::fromStdString(r.desk.Grid[size_t(n)].hiThs));
    }
    QVERIFY(!g->item(35, 6)->text().isEmpty());
    QVERIFY(!r.In<QLineEdit>(&r.deskView, "LabeledEdit37")->text().isEmpty());
    QVERIFY(!r.In<QLineEdit>(&r.deskView, "LabeledEdit38")->text().isEmpty());

    auto* values = r.In<QGroupBox>(&r.deskView, "GroupBox2");
    auto* channels = r.In<QGroupBox>(&r.deskView, "GroupBox3");
    QCOMPARE(values->title(), QString("Value Limits"));
    QVERIFY(values->findChild<QLineEdit*>("LabeledEdit901"));
    QVERIFY(channels->findChild<QLineEdit*>("LabeledEdit975"));
    QVERIFY(values->isVisible() && channels->isVisible());
    auto* check = r.In<QGroupBox>(&r.deskView, "GroupBox1");
    vek::SetKeyStateSource([] { return vek::ssShift; });
    QTest::mouseClick(check, Qt::LeftButton, Qt::ShiftModifier, QPoint(3, 3));
    QVERIFY(!values->isVisible() && !channels->isVisible());
    QTest::mouseClick(check, Qt::LeftButton, Qt::ShiftModifier, QPoint(3, 3));
    QVERIFY(values->isVisible() && channels->isVisible());
    vek::SetKeyStateSource(nullptr);
  }
};

QTEST_MAIN(Vek384Desk1Test)
#include "vek384desk1_test.moc"
