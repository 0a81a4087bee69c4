// Status bar texts: a long text is elided in the middle, the whole text is the tooltip, and the
// window does not grow for it.
#include <QtTest>

#include "common/statustext.h"
#include "shell/vekapp.h"
#include "tempdir.h"

namespace {
const QString cLong =
    "Lost port /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0: the device "
    "disappeared (USB adapter unplugged?) [Error=5]";
}

class StatusTextTest : public QObject {
  Q_OBJECT
 private slots:
  void ShortTextShownWhole() {
    vekui::TStatusText t;
    t.resize(400, 20);
    t.SetFullText("COM Closed");
    QCOMPARE(t.Shown(), QString("COM Closed"));
    QVERIFY(!t.Elided());
    QCOMPARE(t.toolTip(), QString());
  }

  void LongTextElidedInTheMiddle() {
    vekui::TStatusText t;
    t.resize(200, 20);
    t.show();
    t.SetFullText(cLong);
    QCOMPARE(t.text(), cLong);
    QVERIFY(t.Elided());
    const QString shown = t.Shown();
    QVERIFY2(shown.startsWith("Lost"), qPrintable(shown));
    QVERIFY2(shown.endsWith("=5]"), qPrintable(shown));
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QCOMPARE(t.toolTip(), cLong);
    // room enough again: shown whole, no tooltip
    t.resize(t.fontMetrics().horizontalAdvance(cLong) + 40, 20);
    QVERIFY(!t.Elided());
    QCOMPARE(t.Shown(), cLong);
    QCOMPARE(t.toolTip(), QString());
    // narrow again: the tooltip comes back
    t.resize(150, 20);
    QCOMPARE(t.toolTip(), cLong);
  }

  // Both sides of the edge: two pixels more than the text needs show it whole, two fewer
  // elide it.
  void EdgeOfFitting() {
    vekui::TStatusText t;
    t.SetFullText("Hello, port");
    t.show();
    const int w = t.fontMetrics().horizontalAdvance("Hello, port");
    t.resize(w + 2, 20);
    QVERIFY(!t.Elided());
    QCOMPARE(t.toolTip(), QString());
    t.resize(w - 2, 20);
    QVERIFY(t.Elided());
    QCOMPARE(t.toolTip(), QString("Hello, port"));
  }

  // Through the binding: the port window's status bar keeps the window's width.
  void PortWindowStatusDoesNotWiden() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    app.Start();
    app.PortsModel().form.SetVisible(true);
    QWidget* w = app.Ports1();
    const int width = w->width();
    app.PortsModel().Get("StatusBar1").SetText(cLong.toStdString() + cLong.toStdString());
    QCoreApplication::processEvents();  // the layout's pending update
    auto* label = w->findChild<vekui::TStatusText*>("StatusBar1");
    QVERIFY(label);
    QCOMPARE(label->text(), cLong + cLong);
    QCOMPARE(label->toolTip(), cLong + cLong);
    QCOMPARE(w->width(), width);
    QVERIFY(w->minimumSizeHint().width() < 1366);
  }

  // No window's size follows the length of its status text: every registered window with a
  // status line asks for the same size with a short and with a very long text.
  void NoWindowGrowsWithItsStatus() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    int checked = 0;
    for (QWidget* w : app.Windows()) {
      auto* view = qobject_cast<vekui::TFormView*>(w);
      if (!view) continue;
      vek::TField* status = view->Model().Find("StatusBar1");
      if (!status) continue;
      status->SetText("Slave ID= 1");
      QCoreApplication::processEvents();
      const QSize before = w->sizeHint(), least = w->minimumSizeHint();
      status->SetText((cLong + cLong + cLong).toStdString());
      QCoreApplication::processEvents();
      const QByteArray what = w->objectName().toUtf8();
      QVERIFY2(w->sizeHint().width() == before.width(), what.constData());
      QVERIFY2(w->minimumSizeHint().width() == least.width(), what.constData());
      ++checked;
    }
    // the launcher, the port window, the editors, the monitors, the 384 windows at least
    QVERIFY(checked >= 20);
  }
};

QTEST_MAIN(StatusTextTest)
#include "status_text_test.moc"
