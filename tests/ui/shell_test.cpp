// The launcher window over its model: tabs, buttons, mode rules, and that the widgets follow
// the model and forward clicks to it.
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "shell/vekapp.h"
#include "tempdir.h"

class ShellTest : public QObject {
  Q_OBJECT
 private slots:
  void WindowsCreatedHiddenLauncherShown() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    QVERIFY(app.Main1());
    QVERIFY(app.Ports1());
    QVERIFY(!app.Ports1()->isVisible());
    QVERIFY(!app.Main1()->isVisible());
    app.Start();
    QVERIFY(app.Main1()->isVisible());
    QVERIFY(!app.Ports1()->isVisible());
    QCOMPARE(app.Main1()->Tabs()->tabText(app.Main1()->Tabs()->currentIndex()), QString("About"));
  }

  void EveryTabHasItsButtons() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    QTabWidget* tabs = app.Main1()->Tabs();
    int checked = 0;
    for (const auto& t : vek::LaunchTabs()) {
      QWidget* page = tabs->findChild<QWidget*>(QString::fromStdString("Tab." + t.name));
      QVERIFY2(page, t.name.c_str());
      QCOMPARE(tabs->tabText(tabs->indexOf(page)), QString::fromStdString(t.name));
      for (int i = 1; i <= 3; ++i) {
        auto* l =
            page->findChild<QLabel*>(QString::fromStdString(t.name + ".Panel" + std::to_string(i)));
        QVERIFY(l);
        QCOMPARE(l->text(), QString::fromStdString(t.panel[size_t(i - 1)]));
      }
      for (const auto& b : t.buttons) {
        auto* pb = page->findChild<QPushButton*>(QString::fromStdString(t.name + "." + b));
        QVERIFY2(pb, (t.name + "." + b).c_str());
        QCOMPARE(pb->text(), QString::fromStdString(b));
        // the sibling program and the 7xx editors work; the windows of later subsystems
        // are not in this build yet
        const bool works = b == "Configuration" && (t.name == "Dorn9" || t.name == "Vek751" ||
                                                    t.name == "Vek752" || t.name == "Vek753");
        QCOMPARE(pb->isEnabled(), works);
        if (!works) QCOMPARE(pb->toolTip(), QString("not available in this build"));
        ++checked;
      }
    }
    QCOMPARE(checked, 3 + 4 * 9 + 5 + 3);
    QVERIFY(!tabs->isTabVisible(tabs->indexOf(tabs->findChild<QWidget*>("Tab.Vek382"))));
    for (const char* n : {"Button1", "Button2"})
      QVERIFY(app.Main1()->findChild<QPushButton*>(n)->isEnabled());
    QCOMPARE(app.Main1()->findChild<QPushButton*>("Button1")->text(), QString("Detect Target"));
    QCOMPARE(app.Main1()->findChild<QPushButton*>("Button2")->text(), QString("Port Settings"));
    QCOMPARE(app.Main1()->findChild<QPushButton*>("Button3")->text(), QString("Boot Mixer"));
  }

  void ModesFromSettingsFile() {
    vektest::TempHome home;
    QFile f(QString::fromStdString(home.Path("modes.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Kestrom]\nService=1\n");
    f.close();
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    auto* prod = app.Main1()->findChild<QPushButton*>("Vek753.Production");
    QVERIFY(!prod->isHidden());
    QCOMPARE(app.Main1()->findChild<QLabel*>("StatusPanel0")->text(), QString("Rev 2.086.r34S"));
    vekui::TVekApp plain("/usr/bin", home.Path("none.ini"));
    QVERIFY(plain.Main1()->findChild<QPushButton*>("Vek753.Production")->isHidden());
  }

  void WidgetsFollowModelAndClicksRunActions() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    auto& m = app.MainModel();
    m.Get("About.Notice").SetCaption("changed");
    QCOMPARE(app.Main1()->findChild<QLabel*>("About.Notice")->text(), QString("changed"));
    // "Port Settings" shows the port window beside the launcher
    QTest::mouseClick(app.Main1()->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QVERIFY(app.Ports1()->isVisible());
    QVERIFY(app.PortsModel().Visible());
    QVERIFY(app.Ports1()->x() > app.Main1()->x());
    // the status bar follows the port window's status in the idle pass
    app.PortsModel().Mesaj("Hello");
    m.IdlePass();
    QCOMPARE(app.Main1()->findChild<QLabel*>("StatusBar1")->text(), QString("COM Closed, Hello"));
    // an error of a button goes to the port window's error line
    QTest::mouseClick(app.Main1()->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QVERIFY(!app.PortsModel().Get("LastError").Text().empty());
    // closing the port window hides it in the model too
    app.Ports1()->close();
    QVERIFY(!app.PortsModel().Visible());
    app.Main1()->grab().save("/tmp/veksim-main1.png");
  }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
