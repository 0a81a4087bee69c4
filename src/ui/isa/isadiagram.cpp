#include "isa/isadiagram.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace vekui {

namespace {

QColor Q(vek::TColor c) {
  return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
}

QPointF Along(const QPointF& a, const QPointF& b, double t) {
  return a + (b - a) * t;
}

}  // namespace

TIsaDiagram::TIsaDiagram(const vek::TIsaMaps& model, const std::array<QWidget*, 5>& boxes,
                         QWidget* parent)
    : QWidget(parent), model_(model), boxes_(boxes) {
  // Columns: Normal, gap, First Alarm / Acknowledged, gap, Momentary / Ring Back; rows leave
  // room above and below for the routed returns to Normal.
  auto* g = new QGridLayout(this);
  g->setContentsMargins(8, 8, 8, 8);
  g->setHorizontalSpacing(0);
  g->setVerticalSpacing(0);
  g->setRowMinimumHeight(0, 32);
  g->setRowMinimumHeight(2, 56);
  g->setRowMinimumHeight(4, 32);
  g->setColumnMinimumWidth(1, 120);
  g->setColumnMinimumWidth(3, 150);
  g->setColumnStretch(1, 1);
  g->setColumnStretch(3, 1);
  g->addWidget(boxes_[vek::ibNormal], 1, 0, 3, 1, Qt::AlignVCenter);
  g->addWidget(boxes_[vek::ibAlarm], 1, 2);
  g->addWidget(boxes_[vek::ibMomentary], 1, 4);
  g->addWidget(boxes_[vek::ibAck], 3, 2);
  g->addWidget(boxes_[vek::ibRingBack], 3, 4);
}

TIsaDiagram::tPath TIsaDiagram::Path(int i) const {
  auto r = [this](vek::eIsaBox b) { return QRectF(boxes_[b]->geometry()); };
  const QRectF N = r(vek::ibNormal), F = r(vek::ibAlarm), M = r(vek::ibMomentary),
               K = r(vek::ibAck), R = r(vek::ibRingBack);
  const double top = F.top() - 24, bottom = K.bottom() + 24;
  tPath p;
  auto line = [&](QPointF a, QPointF b, double t, QPointF off) {
    p.points = {a, b};
    p.label = Along(a, b, t) + off;
  };
  switch (i) {
    case 0:  // "Abnormal" Normal -> First Alarm
      line({N.right(), N.top() + N.height() * 0.2}, {F.left(), F.center().y() - 20}, 0.5, {0, -12});
      break;
    case 1:  // "Normal" First Alarm -> Momentary
      line({F.right(), F.center().y() - 22}, {M.left(), F.center().y() - 22}, 0.5, {0, -12});
      break;
    case 2:  // "Abnormal" Momentary -> First Alarm
      line({M.left(), F.center().y() + 8}, {F.right(), F.center().y() + 8}, 0.5, {0, 14});
      break;
    case 3:  // "Ack" First Alarm -> Acknowledged
      line({F.center().x(), F.bottom()}, {F.center().x(), K.top()}, 0.5, {-22, 0});
      break;
    case 4:  // "Ack" Momentary -> Acknowledged
      line({M.left(), M.bottom() - 14}, {K.right(), K.top() + 14}, 0.22, {6, -12});
      break;
    case 5:  // "Normal" Acknowledged -> Ring Back
      line({K.right(), K.center().y()}, {R.left(), K.center().y()}, 0.5, {0, -12});
      break;
    case 6:  // "Abnormal" Ring Back -> First Alarm
      line({R.left(), R.top() + 14}, {F.right(), F.bottom() - 14}, 0.3, {4, 16});
      break;
    case 7:  // "Ack" Momentary -> Ring Back
      line({M.center().x(), M.bottom()}, {M.center().x(), R.top()}, 0.5, {22, 0});
      break;
    case 8:  // "Reset while Normal" Acknowledged -> Normal
      line({K.left(), K.center().y()}, {N.right(), N.top() + N.height() * 0.8}, 0.5, {0, 16});
      break;
    case 9:  // "Reset" Ring Back -> Normal, routed below the boxes
      p.points = {{R.center().x(), R.bottom()},
                  {R.center().x(), bottom},
                  {N.center().x(), bottom},
                  {N.center().x(), N.bottom()}};
      p.label = {(K.right() + R.left()) / 2, bottom + 12};
      break;
    case 10:  // "Normal" First Alarm -> Normal
      line({F.left(), F.center().y() + 24}, {N.right(), N.top() + N.height() * 0.45}, 0.5, {0, 14});
      break;
    case 11:  // "Ack" Momentary -> Normal, routed above the boxes
      p.points = {{M.center().x(), M.top()},
                  {M.center().x(), top},
                  {N.center().x(), top},
                  {N.center().x(), N.top()}};
      p.label = {(F.right() + M.left()) / 2, top - 10};
      break;
    default:
      break;
  }
  return p;
}

void TIsaDiagram::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing);
  QFont font = g.font();
  font.setBold(true);
  g.setFont(font);
  // Silver first, so that the transitions that can happen lie on top.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < 12; ++i) {
      const bool black = model_.TransBlack[size_t(i)];
      if (black != (pass == 1)) continue;
      const QColor c = Q(model_.TransColor(i));
      const tPath p = Path(i);
      if (p.points.size() < 2) continue;
      g.setPen(QPen(c, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
      g.setBrush(Qt::NoBrush);
      const QPointF tip = p.points.back(), from = p.points[p.points.size() - 2];
      // Stop the shaft short of the tip so the head stays sharp.
      const QPointF d = tip - from;
      const double len = std::hypot(d.x(), d.y());
      const QPointF u = len > 0 ? d / len : QPointF(1, 0);
      QPolygonF shaft(p.points);
      shaft.back() = tip - u * 10;
      g.drawPolyline(shaft);
      const QPointF n(-u.y(), u.x());
      QPolygonF head({tip, tip - u * 13 + n * 6, tip - u * 13 - n * 6});
      g.setPen(Qt::NoPen);
      g.setBrush(c);
      g.drawPolygon(head);
      // The label on a small patch of the background, readable over crossing lines.
      const QString text = QString::fromUtf8(vek::cIsaTransitions[size_t(i)].label);
      QRectF box = g.fontMetrics().boundingRect(text);
      box.moveCenter(p.label);
      box.adjust(-3, -1, 3, 1);
      g.fillRect(box, palette().window());
      g.setPen(c);
      g.drawText(box, Qt::AlignCenter, text);
    }
}

}  // namespace vekui
