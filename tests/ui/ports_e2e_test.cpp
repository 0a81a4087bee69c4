// End to end: the real port window, its master and detector against the device emulator, once
// over a pseudo-terminal (Modbus RTU) and once over loopback TCP (Modbus-TCP). "Discovery"
// connects the link and shows the 753's identification on the "Details" page.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>
#include <cstdlib>

#include "shell/vekapp.h"
#include "tempdir.h"

namespace {

// The emulator as a child process; the first line it prints says where it listens.
class Emulator {
 public:
  explicit Emulator(const QStringList& args) {
    proc_.setProgram(VEKEMU_PATH);
    proc_.setArguments(QStringList{"--model", "753"} + args);
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.start();
  }
  ~Emulator() {
    proc_.terminate();
    if (!proc_.waitForFinished(3000)) {
      proc_.kill();
      proc_.waitForFinished(3000);
    }
  }
  // Where it listens (pty path or host:port); empty when it did not start.
  QString Where() {
    if (!proc_.waitForStarted(5000)) return {};
    for (int i = 0; i < 50 && !proc_.canReadLine(); ++i) proc_.waitForReadyRead(100);
    return QString::fromLocal8Bit(proc_.readLine()).trimmed();
  }

 private:
  QProcess proc_;
};

}  // namespace

class PortsE2ETest : public QObject {
  Q_OBJECT
  template <class W>
  W* Find(vekui::TVekApp& app, const char* name) {
    W* w = app.Ports1()->findChild<W*>(name);
    if (!w) qFatal("no widget %s", name);
    return w;
  }
  QString Text(vekui::TVekApp& app, const char* name) {
    if (auto* l = app.Ports1()->findChild<QLabel*>(name)) return l->text();
    return Find<QLineEdit>(app, name)->text();
  }

  // The identification of the emulator's 753 (boot 101, application 9, address 1).
  void Check753(vekui::TVekApp& app) {
    QVERIFY2(Text(app, "LastError").isEmpty(), qPrintable(Text(app, "LastError")));
    QCOMPARE(Text(app, "BootId"), QString("8A.101, Model= Vek753-MX, Boot= 101, Segment=64"));
    QVERIFY2(Text(app, "AppId").contains(".009  "), qPrintable(Text(app, "AppId")));
    QCOMPARE(Text(app, "BootState"), QString("0, Application Running"));
    QCOMPARE(Text(app, "ModbusId"), QString("1"));
    QVERIFY(!Text(app, "UniqeId").isEmpty());
    QVERIFY(!Text(app, "MfgDate").isEmpty());
    QCOMPARE(app.PortsModel().BotMod(), 138);
    QVERIFY(Find<QCheckBox>(app, "CheckBox1")->isChecked());
    QVERIFY(!Find<QTabWidget>(app, "PageControl1")->isEnabled());
  }

  void Clear(vekui::TVekApp& app) {
    for (const char* n : {"BootId", "AppId", "BootState", "ModbusId", "UniqeId", "MfgDate"})
      app.PortsModel().Get(n).SetText("");
  }

 private slots:
  void DiscoveryOverPtyAndTcp() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    app.MainModel().PortSettings();
    QVERIFY(QTest::qWaitForWindowExposed(app.Ports1()));

    // over a pseudo-terminal, Modbus RTU at the default 19200 8n1, node $EE
    {
      Emulator emu({"--pty", QString::fromStdString(home.Path("emu753"))});
      const QString pty = emu.Where();
      QVERIFY2(!pty.isEmpty(), "the emulator did not start on a pty");
      Find<QComboBox>(app, "ComboBox1")->setEditText(pty);
      QTest::mouseClick(Find<QPushButton>(app, "Button2"), Qt::LeftButton);  // "Discovery"
      Check753(app);
      QVERIFY(Text(app, "Status").startsWith(pty + ", 19200, 8n1, Id=$EE Open"));
      // a test button over the same link: register 14 holds the address
      Find<QTabWidget>(app, "PageControl2")->setCurrentIndex(4);
      auto* start = Find<QLineEdit>(app, "LabeledEdit301");
      auto* count = Find<QLineEdit>(app, "LabeledEdit302");
      start->clear();
      count->clear();
      QTest::keyClicks(start, "14");
      QTest::keyClicks(count, "1");
      QTest::mouseClick(Find<QPushButton>(app, "Send03"), Qt::LeftButton);
      QVERIFY2(Text(app, "LastError").isEmpty(), qPrintable(Text(app, "LastError")));
      QVERIFY(Text(app, "Query03").startsWith("EE 03 00 0E 00 01"));
      QVERIFY(!Text(app, "Result03").isEmpty());
      QCOMPARE(Find<QListWidget>(app, "Values03")->count(), 1);
      QCOMPARE(Find<QListWidget>(app, "Values03")->item(0)->text(), QString("0x0001"));
      QTest::mouseClick(Find<QCheckBox>(app, "CheckBox1"), Qt::LeftButton);  // close the port
      QVERIFY(!Find<QCheckBox>(app, "CheckBox1")->isChecked());
      QVERIFY(Find<QTabWidget>(app, "PageControl1")->isEnabled());

      // with the port closed the button connects through "Discovery" first, and the request
      // still carries what was typed (Discovery's own reads pass through this group)
      start->clear();
      count->clear();
      QTest::keyClicks(start, "0");
      QTest::keyClicks(count, "3");
      QTest::mouseClick(Find<QPushButton>(app, "Send03"), Qt::LeftButton);
      QVERIFY2(Text(app, "LastError").isEmpty(), qPrintable(Text(app, "LastError")));
      QVERIFY2(Text(app, "Query03").startsWith("EE 03 00 00 00 03"),
               qPrintable(Text(app, "Query03")));
      auto* values = Find<QListWidget>(app, "Values03");
      QCOMPARE(values->count(), 1);
      QVERIFY2(QRegularExpression("^0x658A 0x[0-9A-F]{4} 0x[0-9A-F]{4}$")
                   .match(values->item(0)->text())
                   .hasMatch(),
               qPrintable(values->item(0)->text()));
      // and the box is back as it was: unticked, the port closed
      QVERIFY(!Find<QCheckBox>(app, "CheckBox1")->isChecked());
      QVERIFY(!app.Wiring().master.Comm1.Enabled());
    }

    // over loopback TCP, Modbus-TCP, node 1
    {
      Emulator emu({"--tcp", "127.0.0.1:0"});
      const QString where = emu.Where();
      QVERIFY2(where.startsWith("127.0.0.1:"), qPrintable(where));
      Clear(app);
      Find<QTabWidget>(app, "PageControl2")->setCurrentIndex(0);
      Find<QTabWidget>(app, "PageControl1")->setCurrentIndex(1);
      QVERIFY(app.Wiring().master.Network);
      auto* ip = Find<QLineEdit>(app, "LabeledEdit30");
      auto* port = Find<QLineEdit>(app, "LabeledEdit31");
      ip->clear();
      port->clear();
      QTest::keyClicks(ip, "127.0.0.1");
      QTest::keyClicks(port, where.section(':', 1));
      QTest::mouseClick(Find<QPushButton>(app, "Button2"), Qt::LeftButton);  // "Discovery"
      Check753(app);
      QVERIFY2(Text(app, "Status").startsWith(where + ", Id=1, Online"),
               qPrintable(Text(app, "Status")));
      // the idle loop brings the status to the window's status bar
      QTRY_VERIFY(app.PortsModel().Get("StatusBar1").Text().find("Online, Slave ID= 1") !=
                  std::string::npos);
      if (const char* shot = std::getenv("VEK_SCREENSHOT")) app.Ports1()->grab().save(shot);
      // the emulator goes away: the socket's close unticks "Connect Port"
    }
    QTRY_VERIFY_WITH_TIMEOUT(!Find<QCheckBox>(app, "CheckBox1")->isChecked(), 5000);
    QVERIFY(!app.Wiring().master.NetOpn);
    QVERIFY(Find<QTabWidget>(app, "PageControl1")->isEnabled());
  }

  // The launcher's "Detect Target" with the port named at start (veksim --port): the scan
  // finds the panel on that pseudo-terminal and shows its launcher tab.
  void DetectTargetWithPresetPort() {
    vektest::TempHome home;
    Emulator emu({"--pty", QString::fromStdString(home.Path("emu753"))});
    const QString pty = emu.Where();
    QVERIFY2(!pty.isEmpty(), "the emulator did not start on a pty");
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.PortsModel().PresetPort(pty.toStdString());
    app.Start();
    QCOMPARE(Find<QComboBox>(app, "ComboBox1")->currentText(), pty);
    app.MainModel().Get("Button1").Click();  // "Detect Target"
    QVERIFY(app.Ports1()->isVisible());
    QVERIFY2(Text(app, "LastError").isEmpty(), qPrintable(Text(app, "LastError")));
    QVERIFY(Text(app, "BootId").contains("Vek753-MX"));
    auto& tabs = app.MainModel().Get("PageControl1");
    QCOMPARE(tabs.Items().at(size_t(tabs.Index())), std::string("Vek753"));
    QVERIFY(Text(app, "Status").endsWith("Target Found..."));
    QVERIFY(!Find<QCheckBox>(app, "CheckBox1")->isChecked());  // closed again after the scan
  }
};

QTEST_MAIN(PortsE2ETest)
#include "ports_e2e_test.moc"
