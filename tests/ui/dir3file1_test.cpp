// The RTU file manager window: opened from the launcher's RTU tab, its fields, buttons and
// grid, the file dialogs on a double click, the mode rules, and its file names kept when it
// closes.
#include "rtu/dir3file1.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "rtu/rtufiles.h"
#include "shell/vekapp.h"
#include "tempdir.h"

class Dir3file1Test : public QObject {
  Q_OBJECT
 private slots:
  void LauncherOpensTheManager() {
    vektest::TempHome home;
    std::ofstream(home.Path("modes.ini")) << "[Ormiscal]\nProducts=0\n[Veksim]\nDesign=0\n";
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    std::filesystem::create_directories(home.Path("sys/class/tty"));
    std::filesystem::create_directories(home.Path("dev"));
    app.PortsModel().SetPortRoots(home.Path("sys/class/tty"), home.Path("dev"));
    app.Start();
    auto* open = app.Main1()->findChild<QPushButton*>("Dorn9.Fw Upload");
    QVERIFY(open);
    QVERIFY(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    vekui::TDir3file1* w = app.Dir3file1();
    QTRY_VERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QString("File Upload / Download Manager"));
    // The grid: titles in the first row and column.
    QTableWidget* g = w->Grid();
    QCOMPARE(g->rowCount(), 7);
    QCOMPARE(g->columnCount(), 9);
    QCOMPARE(g->item(0, 1)->text(), QString("Version"));
    QCOMPARE(g->item(0, 8)->text(), QString("Age"));
    QCOMPARE(g->item(1, 0)->text(), QString("F1- Applic File"));
    QCOMPARE(g->item(6, 0)->text(), QString("B3- Encaps Back"));
    // Buttons by their captions; the wiping ones and the file builders are hidden in this mode.
    auto button = [&](const char* name) { return w->findChild<QPushButton*>(name); };
    QCOMPARE(button("Button1")->text(), QString("Upload File"));
    QCOMPARE(button("Button4")->text(), QString("Download File"));
    QCOMPARE(button("Button7")->text(), QString("Check Files"));
    QCOMPARE(button("Button8")->text(), QString("Cancel"));
    QVERIFY(!button("Button8")->isEnabled());
    QCOMPARE(button("Button9")->text(), QString("Erase Applic File"));
    QVERIFY(!button("Button9")->isHidden());
    QCOMPARE(button("Button13")->text(), QString("Erase All Flash"));
    QVERIFY(button("Button13")->isHidden());
    QVERIFY(button("Button14")->isHidden());
    QVERIFY(button("Button19")->isHidden());
    QCOMPARE(button("Button16")->text(), QString("Reboot System"));
    // The grid follows the model.
    vek::TDir3file1Model& m = app.RtuFilesModel();
    m.Grid[2][3] = "130";
    m.OnGrid();
    QCOMPARE(g->item(2, 3)->text(), QString("130"));
    // A double click opens the field's dialog; the chosen name goes into the field.
    std::string title, start;
    m.Dialog = [&](bool, const std::string& t, const std::string&, const std::string& s) {
      title = t, start = s;
      return std::string("/tmp/chosen.rtum");
    };
    QTest::mouseDClick(w->FileEdit(5), Qt::LeftButton);
    QCOMPARE(QString::fromStdString(title), QString("Save DORN Encapsulated Modul File"));
    QCOMPARE(QString::fromStdString(std::filesystem::path(start).filename().string()),
             QString("Stn00001-Down.rtum"));
    QCOMPARE(w->FileEdit(5)->text(), QString("/tmp/chosen.rtum"));
    // The "…" beside a field does what the double click does.
    title.clear();
    auto* choose = w->findChild<QToolButton*>("LabeledEdit31.Choose");
    QVERIFY(choose);
    QTest::mouseClick(choose, Qt::LeftButton);
    QVERIFY(!title.empty());
    QCOMPARE(w->FileEdit(0)->text(), QString("/tmp/chosen.rtum"));
    w->FileEdit(0)->clear();
    // Each row is captioned by its file; the field itself holds the path.
    const char* captions[6] = {
        "Applic File:",          "Config File:",          "Encaps File:",
        "Download Applic File:", "Download Config File:", "Download Encaps File:"};
    for (int i = 0; i < 6; ++i) {
      QLabel* label = nullptr;
      for (QLabel* l : w->findChildren<QLabel*>())
        if (l->buddy() == w->FileEdit(i)) label = l;
      QVERIFY2(label, captions[i]);
      QCOMPARE(label->text(), QString(captions[i]));
    }
    // Closing keeps the six names in the RTU's settings.
    QTest::keyClicks(w->FileEdit(0), "/tmp/app.rtua");
    w->close();
    QTRY_VERIFY(!w->isVisible());
    std::string ini;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home.Dir()))
      if (e.path().filename() == "Dorn9prod.ini") ini = e.path().string();
    QVERIFY(!ini.empty());
    std::ifstream in(ini);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QVERIFY(text.find("[RtuFiles]") != std::string::npos);
    QVERIFY(text.find("LabeledEdit31=/tmp/app.rtua") != std::string::npos);
    QVERIFY(text.find("LabeledEdit36=/tmp/chosen.rtum") != std::string::npos);
  }
};

QTEST_MAIN(Dir3file1Test)
#include "dir3file1_test.moc"
