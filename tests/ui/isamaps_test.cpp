// The configurator window shows its core model and hands the user's actions to it.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "forms/globals.h"
#include "isa/isadiagram.h"
#include "isa/isamaps1.h"

using namespace vek;

namespace {
// A 753 with revision 9: 36 inputs, remote keys on 24-28 and 32-36, no dimmer.
void Setup753(TIsaMaps& m) {
  m.Setup(36, true, true, true, false, 0xFE, nullptr, nullptr);
  m.SetRemote(0x3E, 5, 28, 5, 36);
}
}  // namespace

class IsaMapsTest : public QObject {
  Q_OBJECT
 private slots:
  void boundToTheModel() {
    TIsaMaps m;
    Setup753(m);
    TIsaMaps1Model form(m);
    vekui::TIsaMaps1 w(form);
    bool ctrl = false;
    SetKeyStateSource([&] { return uint16_t(ctrl ? ssCtrl : 0); });
    SetIsBusyHandler([](TField*, bool) {
      ComShf = KeyState();
      return false;
    });
    w.resize(1400, 900);
    form.form.SetVisible(true);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(m.Visible);
    QCOMPARE(w.windowTitle(), QString("ISA-18.1-1979 (R1992) Alarm State Machine Configurator"));
    QCOMPARE(w.Inputs()->count(), 36);

    // A preset button reaches the model and its result shows.
    auto* presetT = w.Control<QPushButton>("PresetT");
    QCOMPARE(presetT->text(), QString("Default - T"));
    QTest::mouseClick(presetT, Qt::LeftButton);
    QCOMPARE(m.Isa.AlmRed, cIsaAll48);
    QCOMPARE(w.Inputs()->item(0)->text(), QString::fromUtf8("01 = R-10 = R2A1N.R1A1.R½SNM.RSSN"));
    QCOMPARE(w.Control<QComboBox>("AlmColor")->currentText(), QString("Red"));
    QCOMPARE(w.Swatch(isAlm)->palette().color(QPalette::Window), QColor(0xFF, 0, 0));

    // Selecting two inputs in the list selects them in the model.
    w.Inputs()->item(1)->setSelected(true);
    QCOMPARE(m.SelectedInputs(), (std::vector<int>{1, 2}));

    // Choosing a colour writes First Alarm only; with Ctrl all four states.
    QComboBox* color = w.Control<QComboBox>("AlmColor");
    color->setCurrentIndex(2);
    emit color->activated(2);
    QCOMPARE(GetColor(m.Isa, isAlm, 2), int(lcGreen));
    QCOMPARE(GetColor(m.Isa, isMom, 2), int(lcRed));
    ctrl = true;
    QComboBox* mom = w.Control<QComboBox>("MomColor");
    mom->setCurrentIndex(4);
    emit mom->activated(4);
    for (eIsaState st : {isAlm, isMom, isAck, isRng}) QCOMPARE(GetColor(m.Isa, st, 1), int(lcBlue));
    QCOMPARE(w.Control<QComboBox>("RngColor")->currentText(), QString("Blue"));
    ctrl = false;

    // A change made to the model from outside (an editor's "H" box) shows at once.
    m.SetColors(false, false, 1);
    m.SetColors(false, false, 2);
    QCOMPARE(w.Inputs()->item(0)->text(), QString("01 ---"));
    QCOMPARE(w.Control<QComboBox>("AlmColor")->currentText(), QString("Disabled"));
    QVERIFY(!w.Control<QComboBox>("AckColor")->isEnabled());
    QVERIFY(!w.Control<QComboBox>("AlmFlash")->isEnabled());
    for (int i = 0; i < 12; ++i) QCOMPARE(m.TransColor(i), clSilver);

    // Remote keys follow the focused input.
    w.Inputs()->setCurrentRow(32);
    auto* reset = w.Control<QRadioButton>("RemReset");
    QVERIFY(reset->isEnabled());
    reset->click();
    QCOMPARE(m.Isa.SelRst, 33);
    QCOMPARE(w.Control<QGroupBox>("StateAlarm")->title(), QString("RESET Key"));
    QVERIFY(reset->isChecked());

    QVERIFY(w.Control<QPushButton>("PresetRK")->isEnabled());
    QVERIFY(!w.Control<QPushButton>("PresetN")->isEnabled());      // no delays on the 753
    QVERIFY(!w.Control<QPushButton>("PresetCalib")->isVisible());  // administrator only

    // An option box and a silence timer reach the record.
    auto* toggle = w.Control<QCheckBox>(TIsaMaps1Model::BoxName("Hrn", bHrnTgl));
    QCOMPARE(toggle->text(), QString("Toggle Silence"));
    toggle->click();
    QCOMPARE(m.Isa.HrnBtn & bHrnTgl, 0);
    QVERIFY(!w.Control<QCheckBox>(TIsaMaps1Model::BoxName("Hrn", bHrnBuz))->isEnabled());
    auto* alm = w.Control<QLineEdit>("AlmTim");
    QTest::keyClicks(alm, "5");  // "05"
    QCOMPARE(m.Isa.AlmTim, 5);
    QVERIFY(w.Control<QCheckBox>(TIsaMaps1Model::BoxName("Hrn", bHrnAo1))->isEnabled());

    // Preset T with Ctrl held (as seen by the busy check) makes every input green.
    ctrl = true;
    QTest::mouseClick(presetT, Qt::LeftButton);
    ctrl = false;
    QCOMPARE(m.Isa.AlmGrn, cIsaAll48);

    // A picture to look at, when asked for: VEK_SCREENSHOT=file.png
    w.Inputs()->setCurrentRow(3);
    QTest::mouseClick(presetT, Qt::LeftButton);
    const QString shot = qEnvironmentVariable("VEK_SCREENSHOT");
    if (!shot.isEmpty()) QVERIFY(w.grab().save(shot));
    w.close();
    QVERIFY(!m.Visible);
    SetKeyStateSource(nullptr);
    SetIsBusyHandler(nullptr);
  }

  // An editor's "Compare…" marks the inputs whose sequence differs from the file, in orange
  // with the file named; the marks go when it takes them off.
  void comparedInputsAreMarked() {
    TIsaMaps m;
    Setup753(m);
    TIsaMaps1Model form(m);
    vekui::TIsaMaps1 w(form);
    form.form.SetVisible(true);
    m.MarkDiffering({5, 7}, "/home/u/unit.eem");
    for (int i : {4, 6}) {
      QCOMPARE(w.Inputs()->item(i)->background().color(), QColor(0xFF, 0xA0, 0x50));
      QCOMPARE(w.Inputs()->item(i)->toolTip(), QString("Differs from /home/u/unit.eem"));
    }
    for (int i : {3, 5, 7}) {
      QCOMPARE(w.Inputs()->item(i)->background().style(), Qt::NoBrush);
      QCOMPARE(w.Inputs()->item(i)->toolTip(), QString());
    }
    m.MarkDiffering({}, "");
    QCOMPARE(w.Inputs()->item(4)->background().style(), Qt::NoBrush);
    QCOMPARE(w.Inputs()->item(4)->toolTip(), QString());
    w.close();
  }

  void unboundWhenGone() {
    TIsaMaps m;
    Setup753(m);
    {
      TIsaMaps1Model form(m);
      vekui::TIsaMaps1 w(form);
    }
    m.PresetT({});  // no window left to show it: must not crash
    QVERIFY(!m.OnChange);
  }
};

QTEST_MAIN(IsaMapsTest)
#include "isamaps_test.moc"
