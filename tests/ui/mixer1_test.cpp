// The boot mixer window: opened modally by the launcher's "Boot Mixer" in design and
// administrator mode, its fields and dialogs, and "Create Mixed Hex File" closing it.
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/ini.h"
#include "common/paths.h"
#include "common/report.h"
#include "firmware/mixer1view.h"
#include "shell/vekapp.h"
#include "tempdir.h"

namespace {
// kApp16 and kBoot16 of the core tests, and their combined file.
const char* const kApp =
    ";PIC16F1938\n"
    ":10004800000000000000050201020304050607087D\n"
    ":10005800090A0B0C0D0E0F10111213141516171890\n"
    ":04400E00E43FFF1E6E\n"
    ":00000001FF\n";
const char* const kBoot =
    ":10000000A0A1A2A3A4A5A6A7A8A9AAABACADAEAF78\n"
    ":04001000B0B1B2B326\n"
    ":04400E00E43FFF1E6E\n"
    ":00000001FF\n"
    ";PIC16F1938\n";
const char* const kMixed =
    ":10000000A0A1A2A3A4A5A6A7A8A9AAABACADAEAF78\r\n"
    ":10001000B0B1B2B33F3F3F3F3F3F3F3F3F3F3F3F26\r\n"
    ":100020003F3F3F3F3F3F3F3F3F3F3F3F3F3F3F3FE0\r\n"
    ":100030003F3F3F3F3F3F3F3F3F3F3F3F3F3F3F3FD0\r\n"
    ":100040003F3F3F3F3F3F3F3FC400C100010005022B\r\n"
    ":100050000102030405060708090A0B0C0D0E0F1018\r\n"
    ":1000600011121314151617183F3F3F3F3F3F3F3FF4\r\n"
    ":04400E00E43FFF1E6E\r\n"
    ":00000001FF\r\n"
    ";PIC16F1938\r\n";
}  // namespace

class Mixer1Test : public QObject {
  Q_OBJECT
 private slots:
  void LauncherOpensItModallyAndItsErrorReachesThePortWindow() {
    vektest::TempHome home;
    std::ofstream(home.Path("modes.ini")) << "[Ormiscal]\nProducts=1\n[Veksim]\nDesign=1\n";
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    std::filesystem::create_directories(home.Path("sys/class/tty"));
    std::filesystem::create_directories(home.Path("dev"));
    app.PortsModel().SetPortRoots(home.Path("sys/class/tty"), home.Path("dev"));
    app.Start();
    auto* button = app.Main1()->findChild<QPushButton*>("Button3");
    QVERIFY(!button->isHidden());
    QVERIFY(button->isEnabled());
    QCOMPARE(app.Main1()->findChild<QLabel*>("StatusPanel0")->text(), QString("Rev 2.086.r34AD"));
    vekui::TMixer1* w = app.Mixer1();
    QVERIFY(!w->isVisible());
    bool sawModal = false;
    // While the modal window runs its own loop: check it and press "Create Mixed Hex File".
    // No detection has identified a target, so the segment size is undetermined.
    QTimer::singleShot(0, [&] {
      sawModal = w->isVisible() && w->isModal();
      QCOMPARE(w->windowTitle(), QString("Create Bootable Application"));
      QCOMPARE(w->Edit(0)->text(), QString("/usr/bin"));  // the default
      QTest::mouseClick(w->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(sawModal);
    QVERIFY(!w->isVisible());
    QVERIFY(!app.MixerModel().Visible());
    // In administrator mode the first idle pass also runs "Detect Target" (over an empty test
    // sysfs here), which writes its own error afterwards: the mixer's is in the log.
    const auto& log = app.PortsModel().Get("Memo1").Items();
    QVERIFY(std::find(log.begin(), log.end(), "Error: Seg Size Undetermined") != log.end());
    QCOMPARE(*std::find(log.begin(), log.end(), "Mixing..."), std::string("Mixing..."));
    // The names went to the settings when it closed.
    vek::TIniFile ini(vek::paths::SettingsIni());
    QCOMPARE(ini.ReadString("Mixer", "LabeledEdit3", ""), std::string("/usr/bin"));
  }

  void WithoutDesignModeThereIsNoBootMixer() {
    vektest::TempHome home;
    std::ofstream(home.Path("modes.ini")) << "[Ormiscal]\nProducts=1\n";
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    QVERIFY(app.Main1()->findChild<QPushButton*>("Button3")->isHidden());
  }

  void FieldsDialogsAndMixing() {
    vektest::TempHome home;
    std::ofstream(home.Path("app.hex")) << kApp;
    std::ofstream(home.Path("boot.hex")) << kBoot;
    vek::CollectingReport report;
    vek::TFwImage image([&report](const std::string& s) { report.Mesaj(s); });
    vek::TMixer1Model model(
        image, report, [] { return 32; }, home.Dir());
    vekui::TMixer1 w(model);
    // Captions beside the fields.
    auto* form = w.findChild<QFormLayout*>();
    QVERIFY(form);
    const char* captions[] = {"Bootcode Hex File:", "Firmware Hex File:", "Destination Hex File:"};
    for (int i = 0; i < 3; ++i) {
      auto* label = qobject_cast<QLabel*>(form->labelForField(w.Edit(i)));
      QVERIFY(label);
      QCOMPARE(label->text(), QString(captions[i]));
    }
    // A double click opens the dialog (a stand-in here) from the field's text.
    std::vector<std::pair<bool, std::string>> asked;
    model.Dialog = [&](bool save, const std::string&, const std::string&, std::string& file) {
      asked.emplace_back(save, file);
      file = home.Path(save ? "out.hex" : asked.size() == 1 ? "boot.hex" : "app.hex");
      return true;
    };
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    model.BootFile.SetText("start.hex");
    for (int i = 0; i < 3; ++i) QTest::mouseDClick(w.Edit(i), Qt::LeftButton);
    QCOMPARE(int(asked.size()), 3);
    QCOMPARE(asked[0].second, std::string("start.hex"));
    QVERIFY(!asked[0].first && !asked[1].first && asked[2].first);
    QCOMPARE(w.Edit(0)->text().toStdString(), home.Path("boot.hex"));
    QCOMPARE(w.Edit(2)->text().toStdString(), home.Path("out.hex"));
    QTest::mouseClick(w.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTRY_VERIFY(!w.isVisible());
    QFile out(QString::fromStdString(home.Path("out.hex")));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), QByteArray(kMixed));
    QCOMPARE(report.log.back(), "Saving " + home.Path("out.hex"));
    if (const char* shot = std::getenv("VEK_SCREENSHOT")) QVERIFY(w.grab().save(shot));
  }
};

QTEST_MAIN(Mixer1Test)
#include "mixer1_test.moc"
