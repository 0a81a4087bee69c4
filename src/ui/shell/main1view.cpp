/*
 * Builds the launcher window from the model's rows: one side tab per row, holding its panel labels
 * and buttons, then an About tab, the shared tool buttons and a status bar, with each widget bound
 * to a named field. After construction the window drives the model. A 250 ms timer calls Tick,
 * which polls the model and asks for an idle pass, and mouse-button or key releases anywhere in
 * the application ask too. ScheduleIdle and RunIdle share idlePending_ and inIdle_, so requests
 * collapse into one queued pass and a pass never nests. The destructor removes the hooks that the
 * constructor installs.
 */
#include "shell/main1view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/statustext.h"
#include "forms/globals.h"

namespace vekui {

namespace {

// The model tabs down the left side, their captions written across: every model is in sight
// at once, where a row of tabs along the top would scroll some of them away.
class TSideTabBar : public QTabBar {
 protected:
  // Takes the style's size for a tab on the west side and swaps its sides, so the tab is as wide
  // as its caption runs across: a tab hinted 24 wide and 90 tall becomes 90 wide and 24 tall.
  QSize tabSizeHint(int index) const override {
    QSize s = QTabBar::tabSizeHint(index);
    s.transpose();
    return s;
  }
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    for (int i = 0; i < count(); ++i) {
      if (!isTabVisible(i)) continue;
      QStyleOptionTab opt;
      initStyleOption(&opt, i);
      p.drawControl(QStyle::CE_TabBarTabShape, opt);
      // the label is drawn as the style draws a sideways tab's, turned back upright
      QSize turned = opt.rect.size();
      turned.transpose();
      QRect r(QPoint(), turned);
      r.moveCenter(opt.rect.center());
      opt.rect = r;
      const QPoint c = tabRect(i).center();
      // Saved and restored around each label so the rotation does not carry into the next tab's
      // shape.
      p.save();
      p.translate(c);
      p.rotate(90);
      p.translate(-c);
      p.drawControl(QStyle::CE_TabBarTabLabel, opt);
      p.restore();
    }
  }
};

class TSideTabs : public QTabWidget {
 public:
  TSideTabs() {
    setTabBar(new TSideTabBar);
    setTabPosition(QTabWidget::West);
    tabBar()->setUsesScrollButtons(false);
  }
};

}  // namespace

TMain1::TMain1(vek::TMain1Model& model) : TFormView(model), main_(model) {
  auto* top = new QVBoxLayout(this);
  tabs_ = new TSideTabs;
  tabs_->setObjectName("PageControl1");
  top->addWidget(tabs_);
  for (const vek::TLaunchRow& r : model.Rows()) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromStdString(r.page.Name()));
    auto* v = new QVBoxLayout(page);
    for (const vek::TField* p : r.panel) {
      auto* l = Bound(new QLabel, p->Name());
      // The first panel field is the page's heading: its font grows by 8 points and turns bold, so
      // a 9-point font becomes 17-point.
      if (p == r.panel.front()) {
        QFont f = l->font();
        f.setPointSize(f.pointSize() + 8);
        f.setBold(true);
        l->setFont(f);
      }
      v->addWidget(l);
    }
    v->addStretch();
    auto* row = new QHBoxLayout;
    for (const vek::TField* b : r.buttons) row->addWidget(Bound(new QPushButton, b->Name()));
    v->addLayout(row);
    tabs_->addTab(page, QString::fromStdString(r.tab.name));
    // Index count minus one is the tab just added, bound to its row's page.
    BindTab(tabs_, tabs_->count() - 1, r.page);
  }
  auto* about = new QWidget;
  about->setObjectName(QString::fromStdString(model.AboutTab().Name()));
  auto* av = new QVBoxLayout(about);
  for (const char* n :
       {"About.Maker", "About.Revision", "About.Web", "About.Notice", "About.Title"})
    av->addWidget(Bound(new QLabel, n));
  av->addStretch();
  tabs_->addTab(about, "About");
  BindTab(tabs_, tabs_->count() - 1, model.AboutTab());
  Bound(tabs_, "PageControl1");

  auto* tools = new QHBoxLayout;
  for (const char* n : {"Button1", "Button2", "Button3", "Button4", "Button5"})
    tools->addWidget(Bound(new QPushButton, n));
  top->addLayout(tools);

  auto* bar = new QStatusBar;
  bar->setSizeGripEnabled(false);
  bar->addWidget(Bound(new QLabel, "StatusPanel0"));
  auto* last = Bound(new TStatusText, "StatusBar1");
  last->setIndent(2);
  bar->addWidget(last, 1);
  top->addWidget(bar);

  setMinimumWidth(560);
  setAttribute(Qt::WA_QuitOnClose, true);
  connect(&tick_, &QTimer::timeout, this, &TMain1::Tick);
  tick_.start(250);
  // An application-wide filter lets a release in any window ask for an idle pass.
  qApp->installEventFilter(this);
  vek::SetRequestIdleHandler([this] { ScheduleIdle(); });
  vek::SetKeyStateSource([] {
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    uint16_t s = 0;
    if (m & Qt::ShiftModifier) s |= vek::ssShift;
    if (m & Qt::AltModifier) s |= vek::ssAlt;
    if (m & Qt::ControlModifier) s |= vek::ssCtrl;
    return s;
  });
}

TMain1::~TMain1() {
  qApp->removeEventFilter(this);
  vek::SetRequestIdleHandler(nullptr);
  vek::SetKeyStateSource(nullptr);
}

void TMain1::Tick() {
  main_.OnPoll();
  ScheduleIdle();
}

void TMain1::ScheduleIdle() {
  // Only the first request after a pass queues the zero-delay timer; later ones return here until
  // RunIdle clears the flag.
  if (idlePending_) return;
  idlePending_ = true;
  QTimer::singleShot(0, this, &TMain1::RunIdle);
}

void TMain1::RunIdle() {
  // Cleared before the nesting check, so a request made during the pass queues the next one.
  idlePending_ = false;
  if (inIdle_) return;  // an action inside the pass let events run; the next tick catches up
  inIdle_ = true;
  Guarded([this] { main_.IdlePass(); });
  inIdle_ = false;
}

bool TMain1::eventFilter(QObject* o, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
      ScheduleIdle();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(o, e);
}

void TMain1::changeEvent(QEvent* e) {
  TFormView::changeEvent(e);
  // Only becoming active runs FormActivate; losing activation does nothing more.
  if (e->type() == QEvent::ActivationChange && isActiveWindow())
    Guarded([this] { main_.FormActivate(); });
}

void TMain1::closeEvent(QCloseEvent* e) {
  // With no CanClose set the window closes; a false answer ignores the close and keeps the window.
  if (CanClose && !CanClose()) {
    e->ignore();
    return;
  }
  TFormView::closeEvent(e);
  qApp->quit();
}

}  // namespace vekui
