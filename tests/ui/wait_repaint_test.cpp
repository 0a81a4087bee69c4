// A transaction waiting on a slow device: the windows keep repainting and show the busy cursor,
// while a key pressed meanwhile stays queued until the transaction is over.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "common/statustext.h"
#include "common/waitpump.h"
#include "shell/vekapp.h"
#include "tempdir.h"

namespace {

class Emulator {
 public:
  explicit Emulator(const QStringList& args) {
    proc_.setProgram(VEKEMU_PATH);
    proc_.setArguments(QStringList{"--model", "753"} + args);
    proc_.start();
  }
  ~Emulator() {
    proc_.terminate();
    if (!proc_.waitForFinished(3000)) {
      proc_.kill();
      proc_.waitForFinished(3000);
    }
  }
  QString Where() {
    if (!proc_.waitForStarted(5000)) return {};
    for (int i = 0; i < 50 && !proc_.canReadLine(); ++i) proc_.waitForReadyRead(100);
    return QString::fromLocal8Bit(proc_.readLine()).trimmed();
  }

 private:
  QProcess proc_;
};

// A window that asks to be repainted as soon as it has painted, and notes what it saw.
class Probe : public QWidget {
 public:
  explicit Probe(const vek::TModMaster& m) : master_(m) { resize(120, 40); }
  bool running = true;
  int busyPaints = 0;
  bool cursorWhileBusy = false;
  int keys = 0;
  bool keyDuringWait = false;
  bool keyPosted = false;
  QLabel* status = nullptr;  // the port window's status bar
  QString waitText;          // what it said during the wait

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::white);
    if (master_.ComBsy()) {
      ++busyPaints;
      if (QApplication::overrideCursor()) cursorWhileBusy = true;
      if (status && status->text().startsWith("Waiting")) waitText = status->text();
      if (!keyPosted) {
        keyPosted = true;
        QCoreApplication::postEvent(this,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
      }
    }
    if (running) update();
  }
  void keyPressEvent(QKeyEvent*) override {
    ++keys;
    // waiting: busy, and nothing of the reply yet (the transaction's one pass of events comes
    // after the reply and may run it)
    if (master_.ComBsy() && master_.ComBuf.empty()) keyDuringWait = true;
  }

 private:
  const vek::TModMaster& master_;
};

}  // namespace

class WaitRepaintTest : public QObject {
  Q_OBJECT
  template <class W>
  W* Find(vekui::TVekApp& app, const char* name) {
    W* w = app.Ports1()->findChild<W*>(name);
    if (!w) qFatal("no widget %s", name);
    return w;
  }

  // The port window on the emulator's TCP port, "Connect Port" ticked, the link open.
  void Connect(vekui::TVekApp& app, Emulator& emu) {
    const QString where = emu.Where();
    QVERIFY2(where.startsWith("127.0.0.1:"), qPrintable(where));
    app.MainModel().PortSettings();
    QVERIFY(QTest::qWaitForWindowExposed(app.Ports1()));
    Find<QTabWidget>(app, "PageControl1")->setCurrentIndex(1);  // "Network"
    auto* ip = Find<QLineEdit>(app, "LabeledEdit30");
    auto* port = Find<QLineEdit>(app, "LabeledEdit31");
    ip->clear();
    port->clear();
    QTest::keyClicks(ip, "127.0.0.1");
    QTest::keyClicks(port, where.section(':', 1));
    QTest::mouseClick(Find<QCheckBox>(app, "CheckBox1"), Qt::LeftButton);  // "Connect Port"
    QTRY_VERIFY_WITH_TIMEOUT(app.Wiring().master.NetOpn, 10000);
  }

 private slots:
  // The pump's thresholds, on both sides: the busy cursor from 300 ms, the text from 1 s, both
  // gone when the wait is over.
  void CursorAndTextThresholds() {
    vekui::TWaitPump pump;
    QStringList texts;
    pump.OnWaitText = [&](const QString& t) { texts << t; };
    pump.Waiting(299);
    QVERIFY(!QApplication::overrideCursor());
    pump.Waiting(300);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    pump.Waiting(999);
    QVERIFY(texts.isEmpty());
    pump.Waiting(1000);
    pump.Waiting(25099);
    QCOMPARE(texts, QStringList({"Waiting for the device\u2026 1.0 s",
                                 "Waiting for the device\u2026 25.0 s"}));
    pump.WaitOver();
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(texts.size(), 3);
    QCOMPARE(texts.back(), QString());
    // a short wait leaves no cursor and says nothing
    pump.Waiting(40);
    pump.WaitOver();
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(texts.size(), 3);
  }

  // The window the user acted in says it is waiting too, and shows its own text again after.
  void WaitTextInTheWindowThatWaits() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    QWidget* editor = app.Window("Vek753cfg1");
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    auto* status = editor->findChild<vekui::TStatusText*>("StatusBar1");
    QVERIFY(status);
    app.Window("Vek753cfg1")->Model().Get("StatusBar1").SetText("Slave ID= 1");
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(5, 5));
    app.Pump().Waiting(1500);
    QCOMPARE(status->text(), QString("Waiting for the device\u2026 1.5 s"));
    app.Pump().WaitOver();
    QCOMPARE(status->text(), QString("Slave ID= 1"));
    // The user acts in another window while it waits: both lines get their own text back.
    QWidget* other = app.Window("Vek751cfg1");
    other->show();
    QVERIFY(QTest::qWaitForWindowExposed(other));
    auto* otherStatus = other->findChild<vekui::TStatusText*>("StatusBar1");
    QVERIFY(otherStatus);
    app.Window("Vek753cfg1")->Model().Get("StatusBar1").SetText("Slave ID= 1");
    app.Window("Vek751cfg1")->Model().Get("StatusBar1").SetText("Slave ID= 2");
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(5, 5));
    app.Pump().Waiting(1500);
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
    app.Pump().Waiting(1600);
    QCOMPARE(otherStatus->text(), QString("Waiting for the device\u2026 1.6 s"));
    QCOMPARE(status->text(), QString("Waiting for the device\u2026 1.5 s"));
    app.Pump().WaitOver();
    QCOMPARE(status->text(), QString("Slave ID= 1"));
    QCOMPARE(otherStatus->text(), QString("Slave ID= 2"));
  }

  // A record read in pieces says how far it is in the window the user acted in, with a
  // "Cancel" there that stops the read before its next transaction; the line shows its own
  // text again afterwards and the error line says the user broke off.
  void LongReadShowsItsPiecesAndCancelStopsBetweenTransactions() {
    vektest::TempHome home;
    Emulator emu({"--tcp", "127.0.0.1:0", "--delay", "150"});
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    Connect(app, emu);
    if (QTest::currentTestFailed()) return;
    QWidget* editor = app.Window("Vek753cfg1");
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    auto* status = editor->findChild<vekui::TStatusText*>("StatusBar1");
    auto* read = editor->findChild<QPushButton*>("Button1");  // "Read Config"
    QVERIFY(status && read);

    // First a whole read: every piece told, in order, and no "Cancel" left behind.
    QStringList seen;
    int sentAtCancel = -1;
    bool cancelAt2 = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      const QString t = status->text();
      if (t.contains("piece") || t.startsWith("Cancelling"))
        if (seen.isEmpty() || seen.back() != t) seen << t;
      QToolButton* cancel = status->CancelButton();
      if (cancelAt2 && sentAtCancel < 0 && t.startsWith("Reading piece 2 of 4") && cancel &&
          cancel->isVisible()) {
        sentAtCancel = app.Wiring().master.NetTrn;
        QTest::mouseClick(cancel, Qt::LeftButton);
        seen << status->text();
      }
    });
    watch.start(5);
    QTest::mouseClick(read, Qt::LeftButton);
    QCOMPARE(QString::fromStdString(app.PortsModel().Get("LastError").Text()), QString());
    for (int k = 1; k <= 4; ++k)
      QVERIFY2(seen.contains(QString("Reading piece %1 of 4\u2026").arg(k)), qPrintable(seen.join('|')));
    // its own text again
    const auto own = [&] {
      return QString::fromStdString(app.Window("Vek753cfg1")->Model().Get("StatusBar1").Text());
    };
    QCOMPARE(status->text(), own());
    QVERIFY(!status->text().contains("piece"));
    QVERIFY(!status->CancelButton()->isVisible());

    // Then cancelled while piece 2 is on its way: piece 3 never goes out.
    seen.clear();
    cancelAt2 = true;
    QTest::mouseClick(read, Qt::LeftButton);
    QVERIFY(sentAtCancel >= 0);
    QCOMPARE(int(app.Wiring().master.NetTrn), sentAtCancel);
    QVERIFY2(seen.contains("Cancelling\u2026"), qPrintable(seen.join('|')));
    QVERIFY2(!seen.contains("Reading piece 3 of 4\u2026"), qPrintable(seen.join('|')));
    QCOMPARE(QString::fromStdString(app.PortsModel().Get("LastError").Text()), QString("User-Break..."));
    QVERIFY(!status->CancelButton()->isVisible());
    QCOMPARE(status->text(), own());

    // The next read is not cancelled by the last one's click.
    cancelAt2 = false;
    seen.clear();
    QTest::mouseClick(read, Qt::LeftButton);
    QCOMPARE(QString::fromStdString(app.PortsModel().Get("LastError").Text()), QString());
    QVERIFY2(seen.contains("Reading piece 4 of 4\u2026"), qPrintable(seen.join('|')));
    watch.stop();
  }

  void RepaintsWhileWaitingInputStaysQueued() {
    vektest::TempHome home;
    // every reply comes 1300 ms late, inside the 2000 ms reply window of Modbus-TCP
    Emulator emu({"--tcp", "127.0.0.1:0", "--delay", "1300"});
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    Connect(app, emu);
    if (QTest::currentTestFailed()) return;

    Probe probe(app.Wiring().master);
    probe.status = app.Ports1()->findChild<QLabel*>("StatusBar1");
    QVERIFY(probe.status);
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe));
    Find<QTabWidget>(app, "PageControl2")->setCurrentIndex(4);
    auto* start = Find<QLineEdit>(app, "LabeledEdit301");
    auto* count = Find<QLineEdit>(app, "LabeledEdit302");
    start->clear();
    count->clear();
    QTest::keyClicks(start, "14");
    QTest::keyClicks(count, "1");
    QTest::mouseClick(Find<QPushButton>(app, "Send03"), Qt::LeftButton);
    // the click returns when the transaction is over
    QVERIFY(!app.Wiring().master.ComBsy());
    QCOMPARE(QString::fromStdString(app.PortsModel().Get("LastError").Text()), QString());
    QCOMPARE(Find<QListWidget>(app, "Values03")->count(), 1);
    QCOMPARE(Find<QListWidget>(app, "Values03")->item(0)->text(), QString("0x0001"));
    // it repainted while waiting, more than once, with the busy cursor after a while
    QVERIFY2(probe.busyPaints >= 2, qPrintable(QString::number(probe.busyPaints)));
    QVERIFY(probe.cursorWhileBusy);
    QVERIFY(!QApplication::overrideCursor());
    // after a second the status bar said how long it had waited, and then its own text again
    QVERIFY2(QRegularExpression("^Waiting for the device\u2026 1\\.[0-9] s$")
                 .match(probe.waitText)
                 .hasMatch(),
             qPrintable(probe.waitText));
    QCOMPARE(probe.status->text(),
             QString::fromStdString(app.PortsModel().Get("StatusBar1").Text()));
    // the key posted while waiting was not handled during the wait, but after it
    QVERIFY(probe.keyPosted);
    QVERIFY(!probe.keyDuringWait);
    QTRY_COMPARE(probe.keys, 1);
    probe.running = false;
  }
};

QTEST_MAIN(WaitRepaintTest)
#include "wait_repaint_test.moc"
