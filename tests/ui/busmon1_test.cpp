// "Bus Monitor" end to end: opened from the launcher, it listens on the emulator's tap while
// the application's own master identifies the emulated 753 over its pseudo-terminal; the table
// shows the transactions in the family's words, the filters and "Save…" act on it, and the
// window stays responsive throughout (the listener has its own thread).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <fstream>
#include <sstream>

#include "busmon/busmon1.h"
#include "emuproc.h"
#include "shell/vekapp.h"
#include "tempdir.h"

class BusMon1Test : public QObject {
  Q_OBJECT
  template <class W>
  static W* In(QWidget* w, const char* name) {
    W* c = w->findChild<W*>(name);
    if (!c) qFatal("no widget %s", name);
    return c;
  }

 private slots:
  void ListensWhileTheMasterTalks() {
    vektest::TempHome home;
    const std::string tap = home.Path("tap");
    emutest::EmuProcess emu({"--model", "753", "--pty", "--tap", tap});
    QVERIFY2(!emu.Ready().empty(), "the emulator did not start");
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    auto* button = In<QPushButton>(app.Main1(), "Button4");
    QCOMPARE(button->text(), QString("Bus Monitor"));
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    vekui::TFormView* mon = app.Window("BusMon1");
    QVERIFY(mon);
    QVERIFY(QTest::qWaitForWindowExposed(mon));
    QCOMPARE(mon->windowTitle(), QString("Bus Monitor"));

    In<QComboBox>(mon, "PortBox")->setEditText(QString::fromStdString(tap));
    QTest::mouseClick(In<QCheckBox>(mon, "ListenBox"), Qt::LeftButton);
    QVERIFY(In<QCheckBox>(mon, "ListenBox")->isChecked());
    QVERIFY(!In<QComboBox>(mon, "PortBox")->isEnabled());
    auto* status = mon->findChild<QLabel*>("StatusBar1");
    QTRY_VERIFY2(status->text().startsWith(QString::fromStdString("Listening on " + tap + ", 19200, 8n1")),
                 qPrintable(status->text()));

    // The application's master identifies the unit: "Discovery" in the port window.
    app.MainModel().PortSettings();
    In<QComboBox>(app.Ports1(), "ComboBox1")->setEditText(QString::fromStdString(emu.Ready()));
    QTest::mouseClick(In<QPushButton>(app.Ports1(), "Button2"), Qt::LeftButton);
    QCOMPARE(app.PortsModel().Get("ModbusId").Text(), std::string("1"));

    // detect's eight reads at the service address, as the table shows them.
    QTableView* table = In<QTableView>(mon, "TransactionTable");
    QTRY_VERIFY_WITH_TIMEOUT(table->model()->rowCount() >= 8, 20000);
    const auto cell = [table](int r, int c) { return table->model()->index(r, c).data().toString(); };
    QCOMPARE(cell(0, 1), QString("238"));
    QCOMPARE(cell(0, 2), QString("03"));
    QCOMPARE(cell(0, 3), QString("753@238 read boot identity 0: 8A.101 Vek753-MX"));
    QVERIFY(cell(0, 4).endsWith(" ms"));
    QCOMPARE(cell(0, 5), QString(""));
    const int heard = table->model()->rowCount();

    // The filters: nothing for address 1, everything at 238.
    auto* address = In<QLineEdit>(mon, "AddressEdit");
    QTest::keyClicks(address, "1");
    QCOMPARE(table->model()->rowCount(), 0);
    address->clear();
    QTest::keyClicks(address, "238");
    QCOMPARE(table->model()->rowCount(), heard);

    // "Save…" as JSON lines.
    const std::string file = home.Path("heard.jsonl");
    auto& model = mon->Model();
    static_cast<vek::TBusMon1Model&>(model).AskSaveFile = [&](const std::string&, const std::string&) {
      return file;
    };
    QTest::mouseClick(In<QPushButton>(mon, "SaveButton"), Qt::LeftButton);
    std::stringstream saved;
    saved << std::ifstream(file).rdbuf();
    const std::string lines = saved.str();
    QCOMPARE(int(std::count(lines.begin(), lines.end(), '\n')), heard);
    QVERIFY(lines.find("\"decoded\": \"753@238 read address 14: address 1\"") != std::string::npos);

    // Stop listening: the settings can be changed again.
    QTest::mouseClick(In<QCheckBox>(mon, "ListenBox"), Qt::LeftButton);
    QVERIFY(!In<QCheckBox>(mon, "ListenBox")->isChecked());
    QVERIFY(In<QComboBox>(mon, "PortBox")->isEnabled());
    QVERIFY2(status->text().startsWith("Stopped: "), qPrintable(status->text()));
  }
};

QTEST_MAIN(BusMon1Test)
#include "busmon1_test.moc"
