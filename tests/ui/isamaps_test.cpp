// The configurator window shows its core model and hands the user's actions to it.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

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
    vekui::TIsaMaps1 w(m);
    bool ctrl = false;
    w.Modifiers = [&] { return tShift{ctrl, false, false}; };
    w.resize(1400, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QString("ISA-18.1-1979 (R1992) Alarm State Machine Configurator"));
    QCOMPARE(w.Inputs()->count(), 36);

    // A preset button reaches the model and its result shows.
    QTest::mouseClick(w.Preset(0), Qt::LeftButton);
    QCOMPARE(m.Isa.AlmRed, cIsaAll48);
    QCOMPARE(w.Inputs()->item(0)->text(), QString::fromUtf8("01 = R-10 = R2A1N.R1A1.R½SNM.RSSN"));
    QCOMPARE(w.List(isAlm, ilColor)->currentText(), QString("Red"));
    QCOMPARE(w.Swatch(isAlm)->palette().color(QPalette::Window), QColor(0xFF, 0, 0));

    // Selecting two inputs in the list selects them in the model.
    w.Inputs()->item(1)->setSelected(true);
    QCOMPARE(m.SelectedInputs(), (std::vector<int>{1, 2}));

    // Choosing a colour writes First Alarm only; with Ctrl all four states.
    QComboBox* color = w.List(isAlm, ilColor);
    color->setCurrentIndex(2);
    emit color->activated(2);
    QCOMPARE(GetColor(m.Isa, isAlm, 2), int(lcGreen));
    QCOMPARE(GetColor(m.Isa, isMom, 2), int(lcRed));
    ctrl = true;
    QComboBox* mom = w.List(isMom, ilColor);
    mom->setCurrentIndex(4);
    emit mom->activated(4);
    for (eIsaState st : {isAlm, isMom, isAck, isRng}) QCOMPARE(GetColor(m.Isa, st, 1), int(lcBlue));
    QCOMPARE(w.List(isRng, ilColor)->currentText(), QString("Blue"));
    ctrl = false;

    // A change made to the model from outside (an editor's "H" box) shows at once.
    m.SetColors(false, false, 1);
    m.SetColors(false, false, 2);
    QCOMPARE(w.Inputs()->item(0)->text(), QString("01 ---"));
    QCOMPARE(w.List(isAlm, ilColor)->currentText(), QString("Disabled"));
    QVERIFY(!w.List(isAck, ilColor)->isEnabled());
    QVERIFY(!w.List(isAlm, ilFlash)->isEnabled());
    for (int i = 0; i < 12; ++i) QCOMPARE(m.TransColor(i), clSilver);

    // Remote keys follow the focused input.
    w.Inputs()->setCurrentRow(32);
    QVERIFY(w.RemoteKey(kReset)->isEnabled());
    w.RemoteKey(kReset)->click();
    QCOMPARE(m.Isa.SelRst, 33);
    QCOMPARE(w.StateBox(ibAlarm)->title(), QString("RESET Key"));

    QVERIFY(w.Preset(3)->isEnabled());   // "Default - RK"
    QVERIFY(!w.Preset(2)->isEnabled());  // "Default - N": no delays on the 753
    QVERIFY(!w.Preset(4)->isVisible());  // "Default - Calib": administrator only

    // A picture to look at.
    w.Inputs()->setCurrentRow(3);
    QTest::mouseClick(w.Preset(0), Qt::LeftButton);
    const QString shot = qEnvironmentVariable("VEK_SCREENSHOT", "/tmp/isamaps.png");
    QVERIFY(w.grab().save(shot));
    w.hide();
  }

  void unboundWhenGone() {
    TIsaMaps m;
    Setup753(m);
    { vekui::TIsaMaps1 w(m); }
    m.PresetT({});  // no window left to show it: must not crash
    QVERIFY(!m.OnChange);
  }
};

QTEST_MAIN(IsaMapsTest)
#include "isamaps_test.moc"
