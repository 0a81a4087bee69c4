// veksim --open WINDOW: the names it knows, and each kind of window opened as its launcher
// button would open it.
#include <QtTest>

#include "shell/vekapp.h"
#include "tempdir.h"

class OpenTest : public QObject {
  Q_OBJECT
 private slots:
  void NamesAreTheRegisteredWindowsSorted() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    const std::vector<std::string> names = app.WindowNames();
    QVERIFY(std::is_sorted(names.begin(), names.end()));
    for (const char* n : {"IsaMaps1", "Loader1", "Main1", "Mixer1", "Ports1", "Vek493cfg1",
                          "Vek494cfg1", "Vek753cfg1", "Vek271cfg1"})
      QVERIFY2(std::find(names.begin(), names.end(), n) != names.end(), n);
    for (const std::string& n : names) QVERIFY(app.Window(n));
  }

  void OpensByName() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    QVERIFY(!app.Open("NoSuchWindow"));
    QVERIFY(!app.Open(""));
    QVERIFY(app.Open("Ports1"));
    QVERIFY(app.Ports1()->isVisible());
    QVERIFY(app.Open("IsaMaps1"));
    QVERIFY(app.Window("IsaMaps1")->isVisible());
    // an editor reads the attached unit as "Configuration" does: with no port that fails, and
    // the error goes to the error line, not out of Open
    QVERIFY(app.Open("Vek753cfg1"));
    QVERIFY(app.Window("Vek753cfg1")->isVisible());
    QVERIFY(!app.PortsModel().Get("LastError").Text().empty());
  }
};

QTEST_MAIN(OpenTest)
#include "open_test.moc"
