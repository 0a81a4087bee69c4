// Every window fits the smallest supported screen, and every placement keeps a window inside
// the screen's available area. The size check walks the application's own list of windows, so a
// window added later is held to it without touching this test.
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QtTest>

#include "common/screenfit.h"
#include "shell/vekapp.h"
#include "tempdir.h"

namespace {
// Whether the test's screen is at least the smallest the windows are made for (the offscreen
// platform's default screen is smaller).
bool ScreenAtLeastSmallest() {
  const QSize s = QGuiApplication::primaryScreen()->availableGeometry().size();
  return s.width() >= vekui::cSmallestScreen.width() && s.height() >= vekui::cSmallestScreen.height();
}
}  // namespace

class WindowFitTest : public QObject {
  Q_OBJECT
 private slots:
  void EveryWindowFitsTheSmallestScreen() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    const std::vector<QWidget*> all = app.Windows();
    // the launcher, the port window, the configurator and the editors at least
    QVERIFY(all.size() >= 12);
    for (const char* name : {"Main1", "Ports1", "IsaMaps1", "Vek753cfg1"})
      QVERIFY2(std::find(all.begin(), all.end(), app.Window(name)) != all.end(), name);
    for (QWidget* w : all) {
      QVERIFY(w);
      const QSize m = vekui::EffectiveMinimum(w).expandedTo(w->minimumSizeHint());
      const QByteArray what =
          (w->objectName() + QString(" minimum %1x%2").arg(m.width()).arg(m.height())).toUtf8();
      QVERIFY2(m.width() <= 1366 - 16, what.constData());
      QVERIFY2(m.height() <= 768 - 88, what.constData());
    }
  }

  // The configurator and the calibration workshop are laid out for the smallest screen: they
  // fit it whole, without a scroll area. A larger layout scrolls instead.
  void LargeLayoutScrolls() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    for (const char* name : {"IsaMaps1", "Vek384desk1"}) {
      QWidget* w = app.Window(name);
      QVERIFY2(!w->findChild<QScrollArea*>(QString(name) + "Scroll"), name);
      const QSize m = w->minimumSizeHint();
      QVERIFY2(m.width() <= vekui::cWindowBudget.width() && m.height() <= vekui::cWindowBudget.height(),
               qPrintable(QString("%1 %2x%3").arg(name).arg(m.width()).arg(m.height())));
    }
    // the port window scrolls, with its status bar kept under the scroll area
    QWidget* ports = app.Ports1();
    auto* scroll = ports->findChild<QScrollArea*>("Ports1Scroll");
    QVERIFY(scroll);
    auto* bar = ports->findChild<QWidget*>("StatusBar1");
    QVERIFY(bar);
    QVERIFY(!scroll->isAncestorOf(bar));
    QVERIFY(scroll->isAncestorOf(ports->findChild<QWidget*>("Memo1")));
  }

  void ClampTopLeft_data() {
    QTest::addColumn<QPoint>("want");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("got");
    // available area: x 0..1365, y 24..767 (a panel at the top)
    QTest::newRow("inside") << QPoint(100, 100) << QSize(400, 300) << QPoint(100, 100);
    QTest::newRow("touching right edge") << QPoint(966, 100) << QSize(400, 300) << QPoint(966, 100);
    QTest::newRow("one past right edge") << QPoint(967, 100) << QSize(400, 300) << QPoint(966, 100);
    QTest::newRow("far right") << QPoint(1500, 100) << QSize(400, 300) << QPoint(966, 100);
    QTest::newRow("touching bottom") << QPoint(0, 468) << QSize(400, 300) << QPoint(0, 468);
    QTest::newRow("one past bottom") << QPoint(0, 469) << QSize(400, 300) << QPoint(0, 468);
    QTest::newRow("under the panel") << QPoint(10, 0) << QSize(400, 300) << QPoint(10, 24);
    QTest::newRow("left of screen") << QPoint(-50, 100) << QSize(400, 300) << QPoint(0, 100);
    QTest::newRow("wider than screen") << QPoint(300, 100) << QSize(1500, 300) << QPoint(0, 100);
    QTest::newRow("taller than screen") << QPoint(5, 300) << QSize(400, 900) << QPoint(5, 24);
  }
  void ClampTopLeft() {
    QFETCH(QPoint, want);
    QFETCH(QSize, frame);
    QFETCH(QPoint, got);
    QCOMPARE(vekui::ClampTopLeft(want, frame, QRect(0, 24, 1366, 744)), got);
  }

  // The configurator opens 5 px right of its editor, but never past the screen's edge.
  void ConfiguratorStaysOnScreen() {
    if (!ScreenAtLeastSmallest())
      QSKIP("the screen is smaller than the smallest supported one (the desktop group checks it)");
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget* editor = app.Window("Vek753cfg1");
    editor->show();
    editor->move(avail.right() - editor->width() / 2, avail.top());
    auto* open = editor->findChild<QPushButton*>("Button10");  // "ISA 18.1 Configurator"
    QVERIFY(open && open->isEnabled());
    open->click();
    QVERIFY(app.Window("IsaMaps1")->isVisible());
    const QRect g = app.Window("IsaMaps1")->frameGeometry();
    QVERIFY2(avail.contains(g), qPrintable(QString("%1,%2 %3x%4 in %5x%6")
                                               .arg(g.x())
                                               .arg(g.y())
                                               .arg(g.width())
                                               .arg(g.height())
                                               .arg(avail.width())
                                               .arg(avail.height())));
  }

  // A window opened without a placement rule is still made to fit the screen whole.
  void WindowWithoutPlacementFits() {
    if (!ScreenAtLeastSmallest())
      QSKIP("the screen is smaller than the smallest supported one (the desktop group checks it)");
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(app.Open("IsaMaps1"));
    QWidget* w = app.Window("IsaMaps1");
    QVERIFY(w->isVisible());
    QVERIFY2(avail.contains(w->frameGeometry()),
             qPrintable(QString("%1x%2").arg(w->width()).arg(w->height())));
  }

  // A window placed right of the launcher at the screen's edge is pulled back onto it.
  void PortWindowStaysOnScreen() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    app.Main1()->move(avail.right() - 100, avail.top());
    app.PortsModel().form.SetVisible(true);
    QVERIFY(app.Ports1()->isVisible());
    QVERIFY(avail.contains(app.Ports1()->frameGeometry()));
  }
};

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
