#include "common/screenfit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWidget>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace vekui {

QPoint ClampTopLeft(QPoint want, QSize frame, const QRect& avail) {
  const int x = std::max(avail.left(), std::min(want.x(), avail.right() + 1 - frame.width()));
  const int y = std::max(avail.top(), std::min(want.y(), avail.bottom() + 1 - frame.height()));
  return {x, y};
}

QSize EffectiveMinimum(const QWidget* w) {
  QSize m = w->minimumSize();
  if (const QLayout* l = w->layout()) {
    if (l->sizeConstraint() != QLayout::SetNoConstraint) m = m.expandedTo(l->totalMinimumSize());
  } else {
    m = m.expandedTo(w->minimumSizeHint());
  }
  return m;
}

bool FitSmallScreen(QWidget* w) {
  QLayout* layout = w->layout();
  if (!layout) return false;
  const QSize need = EffectiveMinimum(w);
  if (need.width() <= cWindowBudget.width() && need.height() <= cWindowBudget.height())
    return false;
  // The contents move, with their layout, onto a page inside a scroll area; the window keeps
  // its size hint, so on a large screen it opens as before.
  const QSize natural = w->sizeHint();
  // A status bar at the bottom stays under the scroll area, always in sight.
  QStatusBar* bar = nullptr;
  if (layout->count() > 0)
    if (QLayoutItem* last = layout->itemAt(layout->count() - 1))
      if ((bar = qobject_cast<QStatusBar*>(last->widget())))
        delete layout->takeAt(layout->count() - 1);
  auto* page = new QWidget;
  page->setObjectName(w->objectName() + "Page");
  page->setLayout(layout);  // takes the layout and its widgets from w
  auto* scroll = new QScrollArea;
  scroll->setObjectName(w->objectName() + "Scroll");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(page);
  auto* outer = new QVBoxLayout(w);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll, 1);
  if (bar) outer->addWidget(bar);
  w->setMinimumSize(std::min(need.width(), cWindowBudget.width() / 2),
                    std::min(need.height(), cWindowBudget.height() / 2));
  const int scrollBar = scroll->verticalScrollBar()->sizeHint().width();
  w->resize(natural.width() + scrollBar, natural.height() + scrollBar);
  return true;
}

namespace {

// The frame of the last window the window manager framed: the best guess for a window it has
// not framed yet. Before any, a title bar.
QMargins& LearnedFrame() {
  static QMargins m{0, 30, 0, 0};
  return m;
}

QScreen* ScreenOf(const QWidget* w, QPoint at) {
  QScreen* screen = QGuiApplication::screenAt(at);
  if (!screen) screen = w->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen;
}

// Puts the frame's top-left at p. Before the window manager has framed the window, the
// frame position is handed over as such (the window manager places the frame there); once
// it has, the window itself goes to p plus the frame's top-left border.
void MoveFrame(QWidget* w, QPoint p) {
  QWindow* h = w->windowHandle();
  if (!h) {
    w->move(p);
    return;
  }
  const QMargins m = h->frameMargins();
  if (w->isVisible() && !m.isNull())
    h->setPosition(p + QPoint(m.left(), m.top()));
  else
    h->setFramePosition(p);
}

// Brings a window whose frame is known whole onto the screen, once per showing.
class TFrameKeeper : public QObject {
 public:
  explicit TFrameKeeper(QWidget* w) : QObject(w), w_(w) { w->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == w_ && e->type() == QEvent::Show) {
      armed_ = true;
      tries_ = 0;
      if (QWindow* h = w_->windowHandle()) {
        if (h != handle_) {
          if (handle_) handle_->removeEventFilter(this);
          handle_ = h;
          h->installEventFilter(this);
        }
      }
    }
    if (armed_ && o == handle_ &&
               (e->type() == QEvent::Expose || e->type() == QEvent::Move ||
                e->type() == QEvent::Resize)) {
      // after the event: the widget's geometry follows the native window's first
      QTimer::singleShot(0, this, [this] { Check(); });
    }
    return false;
  }

 private:
  // Once framed: a frame inside the screen ends the watch; one outside is moved in, and
  // the watch goes on until the window manager has taken the move (a few tries at most, so
  // a window the user drags later is left where he puts it).
  void Check() {
    if (!armed_ || !w_->isVisible() || !handle_ || !handle_->isExposed()) return;
    const QMargins m = handle_->frameMargins();
    if (m.isNull()) return;  // not framed yet
    LearnedFrame() = m;
    // the native window's own frame: the widget's copy may lag behind within this event
    const QRect frame = handle_->frameGeometry();
    QScreen* screen = ScreenOf(w_, frame.center());
    if (!screen || screen->availableGeometry().contains(frame) || ++tries_ > 5) {
      armed_ = false;
      return;
    }
    PlaceOnScreen(w_, frame.topLeft());
  }

  QWidget* w_;
  QPointer<QWindow> handle_;
  bool armed_ = false;
  int tries_ = 0;
};

}  // namespace

QMargins FrameMargins(const QWidget* w) {
  if (const QWindow* h = w->windowHandle()) {
    const QMargins m = h->frameMargins();
    if (!m.isNull()) return m;
  }
  return LearnedFrame();
}

void PlaceOnScreen(QWidget* w, QPoint want) {
  QScreen* screen = ScreenOf(w, want);
  if (!screen) {
    w->move(want);
    return;
  }
  const QRect avail = screen->availableGeometry();
  const QMargins deco = FrameMargins(w);
  const QSize decoSize(deco.left() + deco.right(), deco.top() + deco.bottom());
  const QSize room = avail.size() - decoSize;
  if (w->width() > room.width() || w->height() > room.height()) {
    const QSize minimum = EffectiveMinimum(w);
    w->resize(std::max(minimum.width(), std::min(w->width(), room.width())),
              std::max(minimum.height(), std::min(w->height(), room.height())));
  }
  MoveFrame(w, ClampTopLeft(want, w->size() + decoSize, avail));
}

void KeepFramedOnScreen(QWidget* w) {
  if (w->property("vekFrameKept").toBool()) return;
  w->setProperty("vekFrameKept", true);
  new TFrameKeeper(w);
}

}  // namespace vekui
