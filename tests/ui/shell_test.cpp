// The launcher window over its model: tabs, buttons, mode rules, and that the widgets follow
// the model and forward clicks to it.
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/hints.h"
#include "shell/main1.h"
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
    struct Row {
      const char* tab;
      std::vector<const char*> panel;
      std::vector<const char*> buttons;
    };
    const std::vector<const char*> four = {"Fw Upload", "Configuration", "Production", "Simulator"};
    const Row rows[] = {
        {"Vek272",
         {"  Vek272", "16in/2out+Watch", "Announciator"},
         {"Configuration", "Production", "Simulator"}},
        {"Vek272v2", {"  Vek272v2", "16in/2out+Fault", "Announciator"}, four},
        {"Vek381", {"  Vek381", "8in/2out+Fault", "Announciator"}, four},
        {"Vek382", {"  Vek382", "16in/2out+Fault", "Announciator"}, four},
        {"Vek383", {"  Vek383", "24in/2out+Fault", "Announciator"}, four},
        {"Vek384",
         {"  Vek384", "36in/4out+F/W+3x485+Rtcc+Event+RemKey", "Announciator"},
         {"Fw Upload", "Configuration", "Production", "Simulator", "Workshop Desk"}},
        {"Vek751", {"  Vek751", "24in/2out+Fault", "Announciator"}, four},
        {"Vek752", {"  Vek752", "32in/2out+Fault", "Announciator"}, four},
        {"Vek753", {"  Vek753", "36in/2out+Fault", "Announciator"}, four},
        {"Loma60", {"  LOMA-60", "19\" Rack Module", "48input"}, four},
        {"Karv5", {"  KARV-5", "19\" Rack Module", "48input/24output/12ssr"}, four},
        {"Dorn9",
         {"  DORN-9000", "5000io", "19\" Rack RTU"},
         {"Fw Upload", "Configuration", "Simulator"}},
    };
    int checked = 0;
    for (const auto& t : rows) {
      const std::string name = t.tab;
      QWidget* page = tabs->findChild<QWidget*>(QString::fromStdString("Tab." + name));
      QVERIFY2(page, t.tab);
      QCOMPARE(tabs->tabText(tabs->indexOf(page)), QString(t.tab));
      for (int i = 1; i <= 3; ++i) {
        auto* l =
            page->findChild<QLabel*>(QString::fromStdString(name + ".Panel" + std::to_string(i)));
        QVERIFY(l);
        QCOMPARE(l->text(), QString(t.panel[size_t(i - 1)]));
      }
      QCOMPARE(int(page->findChildren<QPushButton*>().size()), int(t.buttons.size()));
      for (const char* b : t.buttons) {
        auto* pb = page->findChild<QPushButton*>(QString::fromStdString(name + "." + b));
        QVERIFY2(pb, (name + "." + b).c_str());
        QCOMPARE(pb->text(), QString(b));
        // the sibling program, the 7xx, small panels', rack modules' and 384 editors, the 384
        // workshop, every model's production window ("Production", and "Fw Upload" in it; on
        // the RTU tab the file manager), the panel monitors and the RTU monitor work; the
        // windows of later subsystems are not in this build yet
        const std::string button = b;
        const bool works =
            (button == "Configuration" &&
             (name == "Dorn9" || name == "Vek751" || name == "Vek752" || name == "Vek753" ||
              name == "Vek272" || name == "Vek272v2" || name == "Vek381" || name == "Vek382" ||
              name == "Vek383" || name == "Loma60" || name == "Karv5")) ||
            button == "Fw Upload" || button == "Simulator" || button == "Production" ||
            (name == "Vek384" && (button == "Configuration" || button == "Workshop Desk"));
        QCOMPARE(pb->isEnabled(), works);
        if (!works) QCOMPARE(pb->toolTip(), QString("not available in this build"));
        ++checked;
      }
    }
    QCOMPARE(tabs->count(), 13);  // the twelve model tabs and "About"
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

  // The small panels' editors exist from the start, hidden, with their titles.
  void SmallPanelEditorsAreCreated() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    const char* rows[][2] = {{"Vek381cfg1", "Vek381 - Configuration"},
                             {"Vek271cfg1", "Vek272 - Configuration"},
                             {"Vek272cfg1", "Vek272v2 - Configuration"},
                             {"Vek382cfg1", "Vek382 - Configuration"},
                             {"Vek383cfg1", "Vek383 - Configuration"}};
    for (const auto& r : rows) {
      vekui::TFormView* w = app.Window(r[0]);
      QVERIFY2(w, r[0]);
      QCOMPARE(w->windowTitle(), QString(r[1]));
      QVERIFY(!w->isVisible());
      QCOMPARE(app.MainModel().Window(r[0]), &w->Model());
    }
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
    // an error of a button goes to the port window's error line: "Detect Target" over an
    // empty test sysfs finds no port (and never touches this machine's adapters)
    std::filesystem::create_directories(home.Path("sys/class/tty"));
    std::filesystem::create_directories(home.Path("dev"));
    app.PortsModel().SetPortRoots(home.Path("sys/class/tty"), home.Path("dev"));
    QTest::mouseClick(app.Main1()->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QCOMPARE(app.PortsModel().Get("LastError").Text(),
             std::string("Unable to detect suitable COM ports, Try Manually"));
    QVERIFY(!app.PortsModel().Get("CheckBox1").Checked());
    // closing the port window hides it in the model too
    app.Ports1()->close();
    QVERIFY(!app.PortsModel().Visible());
    // For a look at the window: VEK_SCREENSHOT=file.png
    if (const char* shot = std::getenv("VEK_SCREENSHOT")) QVERIFY(app.Main1()->grab().save(shot));
  }

  // "Configuration" on the "Dorn9" tab reads "VekConfg.Ini" beside the program: its
  // "Execute" file is opened.
  void SiblingIniBesideTheProgram() {
    vektest::TempHome home;
    const std::string exeDir = home.Path("bin"), tool = home.Path("cfgtool");
    std::filesystem::create_directories(exeDir);
    std::ofstream(tool) << "tool\n";
    std::ofstream(exeDir + "/VekConfg.Ini") << "[Config1]\nExecute=" << tool << "\n";
    vekui::TVekApp app(exeDir, home.Path("modes.ini"));
    app.Start();
    struct Desktop : vek::IDesktop {
      std::vector<std::string> opened;
      bool ActivateWindow(const std::string&) override { return false; }
      bool OpenDefault(const std::string& path) override {
        opened.push_back(path);
        return true;
      }
    } desktop;
    app.MainModel().SetDesktop(&desktop);
    app.MainModel().Get("Dorn9.Configuration").Click();
    QCOMPARE(desktop.opened, std::vector<std::string>{tool});
  }

  // A hint stays up 10 000 ms whatever its length; a control without a hint of its own
  // leaves the event to its parent.
  void HintsHideAfterTenSeconds() {
    vekui::THintTimes hints;
    QString shown;
    int msecs = -1;
    hints.show = [&](const QPoint&, const QString& text, QWidget*, int ms) {
      shown = text;
      msecs = ms;
    };
    QLabel label("x"), bare("y");
    label.setToolTip(QString(300, 'h'));
    label.installEventFilter(&hints);
    bare.installEventFilter(&hints);
    QHelpEvent e(QEvent::ToolTip, QPoint(1, 1), QPoint(10, 10));
    QVERIFY(hints.eventFilter(&label, &e));
    QCOMPARE(shown, QString(300, 'h'));
    QCOMPARE(msecs, 10000);
    QVERIFY(!hints.eventFilter(&bare, &e));
    QCOMPARE(vekui::cHintShowMs, 100);
  }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
