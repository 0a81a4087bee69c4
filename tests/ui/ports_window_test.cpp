// The port window over its model: typed fields reach the model, model changes show, buttons
// and boxes run their actions.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <cstdlib>

#include "portfakes.h"
#include "shell/vekapp.h"
#include "tempdir.h"

// The application with the port window over fakes of the master, started and showing the
// port window; the fakes are detached again at the end.
struct FakedPorts {
  // TempHome is declared before the application because members are built in declaration order,
  // and app's constructor already uses home.Path.
  vektest::TempHome home;
  vekui::TVekApp app{"/usr/bin", home.Path("modes.ini")};
  // The fakes come after app, so they are destroyed before it; the destructor body runs before any
  // member is destroyed, so the model is detached from them while they still exist.
  vektest::FakePortLink link;
  vektest::FakePortOps ops;
  vektest::FakeDetection det;
  FakedPorts() {
    // The fake link reports into the port model, so what it reports can reach the model's error
    // line and log, as the failing-open checks below expect.
    link.report = &app.PortsModel();
    // The fakes are installed before Start, so start-up and every later click run against them and
    // not the real master.
    app.PortsModel().SetLink(&link);
    app.PortsModel().SetOps(&ops);
    app.PortsModel().SetDetection(&det);
    app.Start();
    // Opening the port window through the launcher's model makes Ports1 visible, so clicks and key
    // presses reach its widgets.
    app.MainModel().PortSettings();
  }
  ~FakedPorts() {
    app.PortsModel().SetLink(nullptr);
    app.PortsModel().SetOps(nullptr);
    app.PortsModel().SetDetection(nullptr);
  }
};

class PortsWindowTest : public QObject {
  Q_OBJECT
  template <class W>
  W* Find(vekui::TVekApp& app, const char* name) {
    // Find stops the whole run with the missing name instead of returning null, so a renamed
    // widget fails loudly rather than crashing on a later dereference.
    W* w = app.Ports1()->findChild<W*>(name);
    if (!w) qFatal("no widget %s", name);
    return w;
  }
 private slots:
  void EveryControlIsThere() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    QCOMPARE(app.Ports1()->windowTitle(), QString("Port Settings & Diagnostics"));
    // Every model field except pages must have a widget whose object name is the field's name;
    // that shared name is how the window is bound to the model.
    for (vek::TField* f : app.PortsModel().Fields()) {
      if (f->Kind() == vek::TFieldKind::Page) continue;
      QVERIFY2(app.Ports1()->findChild<QWidget*>(QString::fromStdString(f->Name())),
               f->Name().c_str());
    }
    QCOMPARE(Find<QPushButton>(app, "Button1")->toolTip(),
             QString("Initialize communication port"));
    QCOMPARE(Find<QGroupBox>(app, "Group08")->title(),
             QString("Modbus Function 0x08 Diagnostic, Sub Function 0x0000 Echo Request Data"));
    auto* info = Find<QTabWidget>(app, "PageControl2");
    QCOMPARE(info->tabText(info->currentIndex()), QString("Details"));
    QStringList pages;
    for (int i = 0; i < info->count(); ++i) pages << info->tabText(i);
    QCOMPARE(pages, QStringList({"Details", "Files", "Log", "Coil Functions", "Register Functions",
                                 "Diagnostic Functions"}));
    // A fresh home gives the defaults: 19200 baud and node $EE.
    QCOMPARE(Find<QComboBox>(app, "ComboBox2")->currentText(), QString("19200"));
    QCOMPARE(Find<QLineEdit>(app, "LabeledEdit1")->text(), QString("$EE"));
  }

  void TypedFieldReachesModelAndBack() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    app.MainModel().PortSettings();
    // The binding works both ways: typing updates the model field, and SetText on the model
    // updates the widget.
    auto* node = Find<QLineEdit>(app, "LabeledEdit32");
    node->clear();
    QTest::keyClicks(node, "17");
    QCOMPARE(app.PortsModel().Get("LabeledEdit32").Text(), std::string("17"));
    app.PortsModel().Get("LabeledEdit32").SetText("5");
    QCOMPARE(node->text(), QString("5"));
    // the coil address: typing updates the hint and the default button
    auto* out = Find<QLineEdit>(app, "LabeledEdit501");
    // After "0x0013" is typed, the count field's hint reads "0x001" and Coil3 becomes the default
    // button; Coil9 then rewrites the address as "0x0019".
    QTest::keyClicks(out, "0x0013");
    QCOMPARE(Find<QLineEdit>(app, "LabeledEdit503")->placeholderText(), QString("0x001"));
    QVERIFY(Find<QPushButton>(app, "Coil3")->isDefault());
    QTest::mouseClick(Find<QPushButton>(app, "Coil9"), Qt::LeftButton);
    QCOMPARE(out->text(), QString("0x0019"));
    // speed list: the time-out pair follows
    auto* baud = Find<QComboBox>(app, "ComboBox2");
    baud->setCurrentIndex(5);
    // setCurrentIndex alone does not emit activated, which QComboBox emits only for a user's
    // choice, so the signal is emitted by hand to act like one.
    emit baud->activated(5);
    QCOMPARE(app.PortsModel().Get("ComboBox2").Index(), 5);
    // At speed index 5 the LabeledEdit10 time-out is hidden and LabeledEdit20 is shown in its
    // place.
    QVERIFY(Find<QLineEdit>(app, "LabeledEdit10")->isHidden());
    QVERIFY(!Find<QLineEdit>(app, "LabeledEdit20")->isHidden());
    // a typed port path
    auto* port = Find<QComboBox>(app, "ComboBox1");
    port->setEditText("/dev/pts/9");
    QCOMPARE(app.PortsModel().Get("ComboBox1").Text(), std::string("/dev/pts/9"));
  }

  void ButtonsAndBoxesRunActions() {
    // The aliases keep the same names in every test that uses FakedPorts; [[maybe_unused]] covers
    // the ones a test does not touch.
    FakedPorts r;
    [[maybe_unused]] auto& app = r.app;
    [[maybe_unused]] auto& link = r.link;
    [[maybe_unused]] auto& ops = r.ops;
    [[maybe_unused]] auto& det = r.det;
    Find<QComboBox>(app, "ComboBox1")->setEditText("/dev/pts/4");
    auto* connect = Find<QCheckBox>(app, "CheckBox1");
    QTest::mouseClick(connect, Qt::LeftButton);
    QVERIFY(link.open);
    QCOMPARE(link.opened.back().device, std::string("/dev/pts/4"));
    // While the port is open, PageControl1 is disabled; it is enabled again once the port is
    // closed.
    QVERIFY(!Find<QTabWidget>(app, "PageControl1")->isEnabled());
    QCOMPARE(Find<QLineEdit>(app, "Status")->text(),
             QString("/dev/pts/4, 19200, 8n1, Id=$EE Open"));
    QTest::mouseClick(connect, Qt::LeftButton);
    QVERIFY(!link.open);
    QVERIFY(Find<QTabWidget>(app, "PageControl1")->isEnabled());
    // a failing open: the box goes back, the error shows red
    link.failOpen = true;
    QTest::mouseClick(connect, Qt::LeftButton);
    QVERIFY(!connect->isChecked());
    auto* err = Find<QLineEdit>(app, "LastError");
    QVERIFY(err->text().startsWith("Error /dev/pts/4 : Open failed"));
    QCOMPARE(err->palette().color(QPalette::Base), QColor(255, 0, 0));
    // a test button runs its operation with the typed fields
    Find<QLineEdit>(app, "LabeledEdit301")->setText("");
    QTest::keyClicks(Find<QLineEdit>(app, "LabeledEdit301"), "100");
    QTest::keyClicks(Find<QLineEdit>(app, "LabeledEdit302"), "3");
    // The port is closed at this point, so the button first runs one Discovery through the fake
    // detection and then sends; the recorded call "03 100 3" is the function code, start and count
    // as typed.
    QTest::mouseClick(Find<QPushButton>(app, "Send03"), Qt::LeftButton);
    QCOMPARE(det.discoveries, 1);  // not connected: the test button runs "Discovery" first
    QVERIFY(!ops.calls.empty());
    QCOMPARE(ops.calls.back(), std::string("03 100 3"));
    // the log shows in the widget and "Clear" empties it
    auto* memo = Find<QPlainTextEdit>(app, "Memo1");
    QVERIFY(memo->toPlainText().contains("Error: Error /dev/pts/4"));
    // Clear empties both the widget and the model's Memo1 items, so the view cannot show stale
    // lines.
    QTest::mouseClick(Find<QPushButton>(app, "Clear"), Qt::LeftButton);
    QVERIFY(memo->toPlainText().isEmpty());
    QVERIFY(app.PortsModel().Get("Memo1").Items().empty());
    // A screenshot is saved only when VEK_SCREENSHOT names a file.
    if (const char* shot = std::getenv("VEK_SCREENSHOT")) app.Ports1()->grab().save(shot);
  }

  void BusyClickIsReplayedByTheIdleLoop() {
    FakedPorts r;
    [[maybe_unused]] auto& app = r.app;
    [[maybe_unused]] auto& link = r.link;
    [[maybe_unused]] auto& ops = r.ops;
    [[maybe_unused]] auto& det = r.det;
    // Index 5 is "Diagnostic Functions" in the page list checked above, where Send08 and
    // LabeledEdit801 live.
    Find<QTabWidget>(app, "PageControl2")->setCurrentIndex(5);
    QTest::keyClicks(Find<QLineEdit>(app, "LabeledEdit801"), "7");
    // While the link is busy the click sends nothing; once bsy is cleared, QTRY_COMPARE polls
    // until the idle loop has replayed it.
    link.bsy = true;
    QTest::mouseClick(Find<QPushButton>(app, "Send08"), Qt::LeftButton);
    QVERIFY(ops.calls.empty());
    link.bsy = false;
    QTRY_COMPARE(ops.calls.size(), size_t(1));
    QCOMPARE(ops.calls[0], std::string("08 7"));
    // The extra wait gives the idle loop further ticks, proving the deferred click is dropped
    // after it has run once.
    QTest::qWait(600);  // more ticks: it ran exactly once
    QCOMPARE(ops.calls.size(), size_t(1));
  }

  // A field refused for a value that cannot go out turns light red, the error line names its
  // range and nothing is sent; corrected, the field is back to its normal colour and the value
  // goes out. The same for a link setting: the port stays closed until it is corrected.
  void RefusedFieldTurnsRedAndBackWhenCorrected() {
    FakedPorts r;
    [[maybe_unused]] auto& app = r.app;
    [[maybe_unused]] auto& link = r.link;
    [[maybe_unused]] auto& ops = r.ops;
    [[maybe_unused]] auto& det = r.det;
    Find<QComboBox>(app, "ComboBox1")->setEditText("/dev/pts/4");
    auto* connect = Find<QCheckBox>(app, "CheckBox1");
    auto* err = Find<QLineEdit>(app, "LastError");
    auto* memo = Find<QPlainTextEdit>(app, "Memo1");

    // a link setting: node 300 would go out as 44
    auto* node = Find<QLineEdit>(app, "LabeledEdit1");
    // The normal Base colour is taken before any refusal, so the field can be compared with it
    // after the correction.
    const QColor normal = node->palette().color(QPalette::Active, QPalette::Base);
    node->clear();
    // 300 is above 255 and would go out as 300 - 256 = 44, so the connect click refuses it: no
    // open is attempted, the field turns (255, 128, 128) and the log gets exactly one entry.
    QTest::keyClicks(node, "300");
    QTest::mouseClick(connect, Qt::LeftButton);
    QVERIFY(!connect->isChecked());
    QVERIFY(link.opened.empty());
    QCOMPARE(node->palette().color(QPalette::Active, QPalette::Base), QColor(255, 128, 128));
    QCOMPARE(err->text(), QString("Node ID: Range Check, Valid Range:  [0 ~ 255]."));
    QCOMPARE(memo->toPlainText().count("Error: Node ID: Range Check"), 1);
    node->clear();
    QTest::keyClicks(node, "255");
    // 255 is the top of the range: the port opens once with node 255, the colour goes back and the
    // error line is cleared.
    QTest::mouseClick(connect, Qt::LeftButton);
    QVERIFY(connect->isChecked());
    QCOMPARE(link.opened.size(), size_t(1));
    QCOMPARE(int(link.opened[0].node), 255);
    QCOMPARE(node->palette().color(QPalette::Active, QPalette::Base), normal);
    QCOMPARE(err->text(), QString());

    // a test field: 70000 would go out as 0x1170
    Find<QTabWidget>(app, "PageControl2")->setCurrentIndex(4);
    auto* addr = Find<QLineEdit>(app, "LabeledEdit601");
    QCOMPARE(addr->palette().color(QPalette::Active, QPalette::Base), normal);
    QTest::keyClicks(addr, "70000");
    QTest::keyClicks(Find<QLineEdit>(app, "LabeledEdit602"), "5");
    QTest::mouseClick(Find<QPushButton>(app, "Send06"), Qt::LeftButton);
    QVERIFY(ops.calls.empty());
    QCOMPARE(addr->palette().color(QPalette::Active, QPalette::Base), QColor(255, 128, 128));
    QCOMPARE(err->text(), QString("Register Address: Range Check, Valid Range:  [0 ~ 65535]."));
    QCOMPARE(memo->toPlainText().count("Error: Register Address: Range Check"), 1);
    QVERIFY(connect->isChecked());  // the open port stays open
    addr->clear();
    QTest::keyClicks(addr, "65535");
    QTest::mouseClick(Find<QPushButton>(app, "Send06"), Qt::LeftButton);
    // The corrected send is the only call: function 06, address 65535, value 5.
    QCOMPARE(ops.calls, std::vector<std::string>{"06 65535 5"});
    QCOMPARE(addr->palette().color(QPalette::Active, QPalette::Base), normal);
    QCOMPARE(err->text(), QString());
  }

  // Detection talks to the device: a click during a transaction runs once it has ended.
  void BusyDetectionClickIsReplayed() {
    FakedPorts r;
    [[maybe_unused]] auto& app = r.app;
    [[maybe_unused]] auto& link = r.link;
    [[maybe_unused]] auto& ops = r.ops;
    [[maybe_unused]] auto& det = r.det;
    // The same deferral holds for the detection button Button52: no find runs while busy, and
    // exactly one runs after.
    link.bsy = true;
    QTest::mouseClick(Find<QPushButton>(app, "Button52"), Qt::LeftButton);  // "FindAPP.B52"
    QCOMPARE(det.findRuns, 0);
    link.bsy = false;
    QTRY_COMPARE(det.findRuns, 1);
    QTest::qWait(600);  // more ticks: it ran exactly once
    QCOMPARE(det.findRuns, 1);
  }

  void LogViewFollowsTrimmedLog() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    auto* memo = Find<QPlainTextEdit>(app, "Memo1");
    auto& p = app.PortsModel();
    auto joined = [&] {
      QStringList l;
      for (const auto& s : p.Get("Memo1").Items()) l << QString::fromStdString(s);
      return l.join('\n');
    };
    // 600 lines are logged so the model's trimming comes into play; the view must equal the
    // model's kept items joined by newlines and still end with the newest line.
    for (int i = 0; i < 600; ++i) p.Log("line " + std::to_string(i));
    QCOMPARE(memo->toPlainText(), joined());
    QVERIFY(memo->toPlainText().endsWith("line 599"));
    // After ClearLog the view is empty, and a new entry shows alone, so nothing trimmed earlier
    // comes back.
    p.ClearLog();
    QCOMPARE(memo->toPlainText(), QString());
    p.Log("again");
    QCOMPARE(memo->toPlainText(), QString("again"));
  }

  void TractorOnlyInAdministratorMode() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    app.MainModel().PortSettings();
    // With no modes file, administrator mode is off, so CheckBox3 is hidden and unticked.
    QVERIFY(Find<QCheckBox>(app, "CheckBox3")->isHidden());
    QVERIFY(!Find<QCheckBox>(app, "CheckBox3")->isChecked());
  }

  void SettingsWrittenOnClose() {
    vektest::TempHome home;
    {
      vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
      app.Start();
      app.MainModel().PortSettings();
      QTest::keyClicks(Find<QLineEdit>(app, "LabeledEdit30"), "10.1.2.3");
      app.Ports1()->close();
    }
    vekui::TVekApp again("/usr/bin", home.Path("modes.ini"));
    QCOMPARE(Find<QLineEdit>(again, "LabeledEdit30")->text(), QString("10.1.2.3"));
  }
};

// QTEST_MAIN provides main and runs each private slot in turn; the .moc include supplies the
// meta-object code for Q_OBJECT classes defined in this .cpp.
QTEST_MAIN(PortsWindowTest)
#include "ports_window_test.moc"
