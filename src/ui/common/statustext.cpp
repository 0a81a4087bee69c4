#include "common/statustext.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

namespace vekui {

TStatusText::TStatusText(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString TStatusText::Shown() const {
  const int room = contentsRect().width() - 2 * std::max(indent(), 0);
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(room, 0));
}

void TStatusText::SetFullText(const QString& t) {
  if (text() != t) setText(t);
  UpdateTip();
}

QSize TStatusText::sizeHint() const {
  return {fontMetrics().averageCharWidth() * 40, QLabel::sizeHint().height()};
}

QSize TStatusText::minimumSizeHint() const {
  return {fontMetrics().averageCharWidth() * 8, QLabel::minimumSizeHint().height()};
}

void TStatusText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = contentsRect();
  const int in = std::max(indent(), 0);
  r.adjust(in, 0, -in, 0);
  style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), Shown(), foregroundRole());
}

void TStatusText::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  UpdateTip();
}

void TStatusText::UpdateTip() {
  setToolTip(Elided() ? text() : QString());
}

}  // namespace vekui
