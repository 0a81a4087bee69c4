// Every window as a user meets it on the smallest screen (1366x768) under a real window
// manager, which frames and places windows: opened from the launcher's buttons in the order a
// user would, each framed window (title bar included) lies whole on the screen, the large
// windows need no sideways scrolling, and no text whose whole matters is cut short.
// Run by on-desktop.sh (a virtual display with openbox); the window manager's work is waited
// for, never timed.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <fstream>
#include <memory>

#include "common/statustext.h"
#include "shell/vekapp.h"
#include "tempdir.h"

namespace {

QRect Avail() {
  return QGuiApplication::primaryScreen()->availableGeometry();
}

QString Rect(const QRect& r) {
  return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// True once the window manager has framed w and w shows.
bool Framed(const QWidget* w) {
  const QWindow* h = w->windowHandle();
  return w->isVisible() && h && h->isExposed() && !h->frameMargins().isNull();
}

// Waits until the window manager has framed w and its frame has come to lie on the screen
// (the window manager's placement and the application's are both done); false when w was
// never framed. A frame that stays off the screen is the caller's to see.
bool Settled(QWidget* w) {
  if (!QTest::qWaitFor([w] { return Framed(w); }, 10000)) return false;
  (void)QTest::qWaitFor([w] { return Avail().contains(w->frameGeometry()); }, 2000);
  return true;
}

// Where w's frame is not on the screen; empty when it is.
QString OffScreen(QWidget* w) {
  const QRect f = w->frameGeometry();
  if (Avail().contains(f)) return {};
  return w->objectName() + " frame " + Rect(f) + " outside " + Rect(Avail());
}

int TextWidth(const QWidget* w, QString text) {
  text.remove('&');
  return w->fontMetrics().horizontalAdvance(text);
}

// The texts in w drawn shorter than they are (labels, buttons, tick boxes, group titles,
// lists, read-only fields and tabs). A status line is exempt: it elides its middle on purpose
// and carries its whole text as its tooltip.
QStringList Cut(QWidget* w) {
  QStringList out;
  auto shows = [w](const QWidget* c) { return c->isVisibleTo(w) && c->width() > 0; };
  for (QLabel* l : w->findChildren<QLabel*>()) {
    if (!shows(l)) continue;
    if (qobject_cast<vekui::TStatusText*>(l) && !l->wordWrap()) continue;
    if (l->wordWrap()) {
      // a wrapped text needs the height of all its lines
      if (!l->text().isEmpty() && l->height() < l->heightForWidth(l->width()))
        out << QString("wrapped label %1 \"%2\" (%3 of %4 px high)")
                   .arg(l->objectName(), l->text())
                   .arg(l->height())
                   .arg(l->heightForWidth(l->width()));
      continue;
    }
    if (l->text().isEmpty() || l->textFormat() == Qt::RichText || !l->pixmap().isNull()) continue;
    if (l->text().contains('\n')) continue;
    const int room = l->contentsRect().width() - 2 * std::max(0, l->indent());
    if (TextWidth(l, l->text()) > room)
      out << QString("label %1 \"%2\" (%3 of %4 px)")
                 .arg(l->objectName(), l->text())
                 .arg(room)
                 .arg(TextWidth(l, l->text()));
  }
  for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
    if (!shows(b) || b->text().isEmpty()) continue;
    // a push or tool button centres its text inside a small margin; a tick box or radio
    // button needs its mark beside the text
    const int need = qobject_cast<QPushButton*>(b)   ? TextWidth(b, b->text()) + 6
                     : qobject_cast<QToolButton*>(b) ? TextWidth(b, b->text()) + 4
                                                     : b->sizeHint().width();
    if (need > b->width())
      out << QString("button %1 \"%2\" (%3 of %4 px)")
                 .arg(b->objectName(), b->text())
                 .arg(b->width())
                 .arg(need);
  }
  for (QGroupBox* g : w->findChildren<QGroupBox*>()) {
    if (!shows(g) || g->title().isEmpty()) continue;
    if (TextWidth(g, g->title()) + 16 > g->width())
      out << QString("group %1 \"%2\" (%3 px)").arg(g->objectName(), g->title()).arg(g->width());
  }
  for (QComboBox* c : w->findChildren<QComboBox*>()) {
    if (!shows(c) || c->isEditable() || c->currentText().isEmpty()) continue;
    if (TextWidth(c, c->currentText()) + 24 > c->width())
      out << QString("list %1 \"%2\" (%3 px)").arg(c->objectName(), c->currentText()).arg(c->width());
  }
  for (QLineEdit* e : w->findChildren<QLineEdit*>()) {
    if (!shows(e) || !e->isReadOnly() || e->text().isEmpty()) continue;
    if (TextWidth(e, e->text()) + 8 > e->width())
      out << QString("field %1 \"%2\" (%3 px)").arg(e->objectName(), e->text()).arg(e->width());
  }
  for (QTabBar* t : w->findChildren<QTabBar*>()) {
    if (!shows(t) || t->count() == 0) continue;
    int first = t->count(), last = -1;
    for (int i = 0; i < t->count(); ++i)
      if (t->isTabVisible(i)) first = std::min(first, i), last = std::max(last, i);
    if (last < 0) continue;
    const bool across = t->shape() == QTabBar::RoundedNorth || t->shape() == QTabBar::RoundedSouth ||
                        t->shape() == QTabBar::TriangularNorth ||
                        t->shape() == QTabBar::TriangularSouth;
    const QRect a = t->tabRect(first), b = t->tabRect(last);
    if (across ? a.left() < 0 || b.right() >= t->width() : a.top() < 0 || b.bottom() >= t->height())
      out << QString("tabs %1 scrolled (%2 px)").arg(t->parentWidget()->objectName()).arg(t->width());
  }
  return out;
}

// A horizontal scroll bar that shows in w's own scroll area (its layout wider than the window).
bool ScrollsSideways(QWidget* w) {
  for (QScrollArea* a : w->findChildren<QScrollArea*>())
    if (a->objectName() == w->objectName() + "Scroll" && a->horizontalScrollBar()->isVisible())
      return true;
  return false;
}

// Each fault on a line of its own (a test message is cut short), then false when any.
bool Report(const QStringList& faults) {
  for (const QString& f : faults) qWarning().noquote() << f;
  return faults.isEmpty();
}

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<vektest::TempHome> home_;
  std::unique_ptr<vekui::TVekApp> app_;
  // Modal windows opened by a button (the boot mixer, file and message boxes): each is
  // checked on the screen, then closed as a user who changed his mind would.
  QTimer closer_;
  QStringList modalFaults_;
  QStringList modalsSeen_;

  vekui::TVekApp& App() { return *app_; }

  // Checks every window that shows: whole on the screen, no text cut. Returns the faults.
  QStringList CheckShowing(const QString& after) {
    // the layouts' pending updates first (a text that changed asks for room)
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QStringList faults;
    for (QWidget* w : App().Windows()) {
      if (!w->isVisible()) continue;
      if (!Settled(w)) {
        faults << after + ": " + w->objectName() + " was never framed";
        continue;
      }
      const QString off = OffScreen(w);
      if (!off.isEmpty()) faults << after + ": " + off;
      for (const QString& c : Cut(w)) faults << after + ": " + w->objectName() + " " + c;
    }
    return faults;
  }

  void CloseAllBut(std::initializer_list<QWidget*> keep) {
    for (QWidget* w : App().Windows())
      if (w->isVisible() && std::find(keep.begin(), keep.end(), w) == keep.end()) w->close();
  }

  QPushButton* Button(QWidget* w, const std::string& name) {
    return w->findChild<QPushButton*>(QString::fromStdString(name));
  }

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != "xcb")
      QSKIP("needs a desktop with a window manager (run through on-desktop.sh)");
    home_ = std::make_unique<vektest::TempHome>();
    // Every button shows: administrator, service and design modes.
    std::ofstream(home_->Path("modes.ini"))
        << "[Ormiscal]\nProducts=1\n[Kestrom]\nService=1\n[Veksim]\nDesign=1\n";
    app_ = std::make_unique<vekui::TVekApp>("/usr/bin", home_->Path("modes.ini"));
    // No device: every device action fails at once on a port that is not there.
    App().PortsModel().Get("ComboBox1").SetText("/nonexistent/ttyVEK");
    connect(&closer_, &QTimer::timeout, this, [this] {
      QWidget* m = QApplication::activeModalWidget();
      if (!m) return;
      if (!Framed(m)) return;  // not yet on the screen
      modalsSeen_ << m->objectName() + " " + m->windowTitle();
      const QString off = OffScreen(m);
      if (!off.isEmpty()) modalFaults_ << off;
      m->close();
    });
    closer_.start(20);
  }

  void cleanupTestCase() {
    closer_.stop();
    app_.reset();
    home_.reset();
  }

  // The launcher first: framed on the screen, every model tab in sight.
  void LauncherOnScreen() {
    App().Start();
    QWidget* main = App().Main1();
    QVERIFY(Settled(main));
    QVERIFY2(OffScreen(main).isEmpty(), qPrintable(OffScreen(main)));
    const QStringList cut = Cut(main);
    QVERIFY(Report(cut));
  }

  // Each model's tab, each of its buttons, as a user walks them; after each click every window
  // that shows lies on the screen with its texts whole.
  void EveryButtonOfEveryTab() {
    QWidget* main = App().Main1();
    auto* tabs = main->findChild<QTabWidget*>("PageControl1");
    QVERIFY(tabs);
    QStringList faults;
    int clicked = 0;
    for (const vek::TLaunchRow& r : App().MainModel().Rows()) {
      if (!r.page.Visible()) continue;
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i).remove('&') == QString::fromStdString(r.tab.name))
          tabs->setCurrentIndex(i);
      for (const vek::TField* b : r.buttons) {
        if (!b->Visible() || !b->Enabled()) continue;
        QPushButton* button = Button(main, b->Name());
        QVERIFY2(button, b->Name().c_str());
        QTest::mouseClick(button, Qt::LeftButton);
        ++clicked;
        faults << CheckShowing(QString::fromStdString(r.tab.name + " " + b->Caption()));
      }
      CloseAllBut({main, App().Ports1()});
    }
    QVERIFY(clicked >= 30);
    faults << modalFaults_;
    QVERIFY(Report(faults));
  }

  // The editors' "ISA 18.1 Configurator": the configurator opens right of its editor, on the
  // screen, without sideways scrolling.
  void ConfiguratorFromTheEditors() {
    QWidget* main = App().Main1();
    QStringList faults;
    for (const char* editor : {"Vek753cfg1", "Vek384cfg1"}) {
      CloseAllBut({main});
      QVERIFY(App().Open(editor));
      QWidget* e = App().Window(editor);
      QVERIFY(Settled(e));
      QPushButton* open = Button(e, "Button10");
      QVERIFY2(open && open->isEnabled(), editor);
      QTest::mouseClick(open, Qt::LeftButton);
      QWidget* isa = App().Window("IsaMaps1");
      QVERIFY(Settled(isa));
      faults << CheckShowing(QString(editor) + " ISA 18.1 Configurator");
      if (ScrollsSideways(isa)) faults << QString(editor) + ": IsaMaps1 scrolls sideways";
    }
    QVERIFY(Report(faults));
  }

  // The calibration workshop fits without sideways scrolling.
  void WorkshopFits() {
    CloseAllBut({App().Main1()});
    QVERIFY(App().Open("Vek384desk1"));
    QWidget* desk = App().Window("Vek384desk1");
    QVERIFY(Settled(desk));
    const QStringList faults = CheckShowing("Workshop Desk");
    QVERIFY(Report(faults));
    QVERIFY(!ScrollsSideways(desk));
  }

  // "Detect Target" makes room for the port window beside the launcher: neither hides the
  // other's buttons.
  void DetectTargetKeepsTheLauncherInSight() {
    CloseAllBut({App().Main1()});
    QWidget* main = App().Main1();
    QTest::mouseClick(Button(main, "Button1"), Qt::LeftButton);  // "Detect Target"
    QWidget* ports = App().Ports1();
    QVERIFY(Settled(ports));
    QVERIFY(Settled(main));
    QVERIFY2(OffScreen(ports).isEmpty(), qPrintable(OffScreen(ports)));
    QVERIFY2(OffScreen(main).isEmpty(), qPrintable(OffScreen(main)));
    QVERIFY2(!main->frameGeometry().intersects(ports->frameGeometry()),
             qPrintable(Rect(main->frameGeometry()) + " and " + Rect(ports->frameGeometry())));
  }

  // The narrow rack editor shows a refused value's message with its valid range whole.
  void RackEditorShowsRefusalsWhole() {
    CloseAllBut({App().Main1()});
    QVERIFY(App().Open("Vek493cfg1"));
    QWidget* e = App().Window("Vek493cfg1");
    QVERIFY(Settled(e));
    const QString refusal = "Block-1 Timer <0~65000mS>: Range Check, Valid Range:  [0 ~ 65000].";
    App().Window("Vek493cfg1")->Model().Get("StatusBar1").SetText(refusal.toStdString());
    auto* status = e->findChild<vekui::TStatusText*>("StatusBar1");
    QVERIFY(status);
    QTRY_VERIFY(status->height() >= status->heightForWidth(status->width()));
    QCOMPARE(status->Shown(), refusal);
    QVERIFY(Report(CheckShowing("Vek493cfg1 refusal")));
    QVERIFY(e->width() < 600);  // the window did not widen for it
  }

  // A production window's two file fields each have a "…" beside them (the double click stays).
  void ProductionFilesHaveChooseButtons() {
    CloseAllBut({App().Main1()});
    QVERIFY(App().Open("Vek753prod1"));
    QWidget* w = App().Window("Vek753prod1");
    QVERIFY(Settled(w));
    int n = 0;
    for (QToolButton* b : w->findChildren<QToolButton*>())
      if (b->objectName().endsWith(".Choose") && b->isVisible()) {
        QCOMPARE(b->text(), QString::fromUtf8("\u2026"));
        ++n;
      }
    QCOMPARE(n, 2);
  }

  // Every registered window, whatever opens it, at last: framed on the screen.
  void EveryRegisteredWindow() {
    QStringList faults;
    for (const std::string& name : App().WindowNames()) {
      if (name == "Mixer1") continue;  // modal: seen through its button
      CloseAllBut({App().Main1()});
      QVERIFY(App().Open(name));
      faults << CheckShowing(QString::fromStdString(name));
    }
    QVERIFY(Report(faults));
  }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
