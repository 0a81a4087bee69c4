#include "common/screenfit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWidget>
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

void PlaceOnScreen(QWidget* w, QPoint want) {
  QScreen* screen = QGuiApplication::screenAt(want);
  if (!screen) screen = w->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) {
    w->move(want);
    return;
  }
  const QRect avail = screen->availableGeometry();
  // Frame size: the window manager's decoration once the window has been shown, a guess of a
  // title bar before that.
  QSize deco = w->frameGeometry().size() - w->geometry().size();
  if (!w->isVisible() || deco.isEmpty()) deco = deco.expandedTo(QSize(2, 30));
  const QSize room = avail.size() - deco;
  if (w->width() > room.width() || w->height() > room.height()) {
    const QSize minimum = EffectiveMinimum(w);
    w->resize(std::max(minimum.width(), std::min(w->width(), room.width())),
              std::max(minimum.height(), std::min(w->height(), room.height())));
  }
  w->move(ClampTopLeft(want, w->size() + deco, avail));
}

}  // namespace vekui
