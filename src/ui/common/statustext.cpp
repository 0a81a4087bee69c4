/*
 * Draws a status label that never asks its window for more width. In one-line mode paintEvent
 * draws Shown(), the text elided in the middle to fit the contents rectangle, while text() keeps
 * the whole string and UpdateTip makes it the tooltip only when elided. SetWrapped switches to
 * height-for-width wrapping instead. ShowCancel adds a button at the right end whose width the
 * right contents margin reserves.
 */
#include "common/statustext.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>

namespace vekui {

TStatusText::TStatusText(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // An Ignored horizontal policy lets layouts shrink the label below its text's width, so a long
  // message never widens the window.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString TStatusText::Shown() const {
  if (wordWrap()) return text();
  // Room is the contents width less the indent on both sides, the same rectangle paintEvent draws
  // in, so Shown and Elided match what is drawn; a negative indent counts as zero.
  const int room = contentsRect().width() - 2 * std::max(indent(), 0);
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(room, 0));
}

void TStatusText::SetFullText(const QString& t) {
  if (text() != t) setText(t);
  UpdateTip();
}

void TStatusText::SetWrapped(bool on) {
  setWordWrap(on);
  setSizePolicy(QSizePolicy::Ignored, on ? QSizePolicy::Minimum : QSizePolicy::Preferred);
  // room for two lines from the start: a window does not grow by itself for a longer text
  const QMargins m = contentsMargins();
  setMinimumHeight(on ? 2 * fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * frameWidth()
                      : 0);
  updateGeometry();
}

bool TStatusText::hasHeightForWidth() const {
  return wordWrap();
}

QSize TStatusText::sizeHint() const {
  const int w = fontMetrics().averageCharWidth() * 40;
  return {w, wordWrap() ? heightForWidth(width() > 0 ? width() : w) : QLabel::sizeHint().height()};
}

QSize TStatusText::minimumSizeHint() const {
  return {fontMetrics().averageCharWidth() * 8, QLabel::minimumSizeHint().height()};
}

void TStatusText::paintEvent(QPaintEvent* e) {
  if (wordWrap()) {
    QLabel::paintEvent(e);
    return;
  }
  QPainter p(this);
  QRect r = contentsRect();
  const int in = std::max(indent(), 0);
  r.adjust(in, 0, -in, 0);
  style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), Shown(), foregroundRole());
}

void TStatusText::ShowCancel(std::function<void()> onCancel) {
  onCancel_ = std::move(onCancel);
  if (!cancel_) {
    cancel_ = new QToolButton(this);
    cancel_->setObjectName("CancelRun");
    cancel_->setText("Cancel");
    connect(cancel_, &QToolButton::clicked, this, [this] {
      if (onCancel_) onCancel_();
    });
  }
  cancel_->adjustSize();
  // The right margin narrows contentsRect, so the elided text and the tooltip test keep clear of
  // the button plus 4 px.
  setContentsMargins(0, 0, cancel_->width() + 4, 0);
  PlaceCancel();
  cancel_->show();
  cancel_->raise();
  update();
}

void TStatusText::HideCancel() {
  onCancel_ = nullptr;
  if (!cancel_ || cancel_->isHidden()) return;
  cancel_->hide();
  setContentsMargins(0, 0, 0, 0);
  update();
}

void TStatusText::PlaceCancel() {
  if (!cancel_) return;
  // The button is no taller than the label (at least 1 px) and is centred vertically at the right
  // edge.
  const int h = std::min(cancel_->sizeHint().height(), std::max(height(), 1));
  cancel_->setGeometry(width() - cancel_->width(), (height() - h) / 2, cancel_->width(), h);
}

void TStatusText::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  PlaceCancel();
  // A new width changes the wrapped height, so the layout is asked again.
  if (wordWrap() && e->oldSize().width() != e->size().width()) updateGeometry();
  UpdateTip();
}

void TStatusText::UpdateTip() {
  setToolTip(Elided() ? text() : QString());
}

}  // namespace vekui
