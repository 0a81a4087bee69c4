/*
 * Sets hint timing for the whole application: a proxy style shortens the delay before a hint
 * appears, and an application-wide event filter takes each ToolTip event and shows the widget's
 * own hint for a fixed time.
 */
#include "common/hints.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace vekui {

namespace {
class THintStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    // Only the wake-up delay changes; every other hint comes from the base style.
    if (hint == QStyle::SH_ToolTip_WakeUpDelay) return cHintShowMs;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};
}  // namespace

THintTimes::THintTimes(QObject* parent) : QObject(parent) {
  show = [](const QPoint& pos, const QString& text, QWidget* w, int msecs) {
    QToolTip::showText(pos, text, w, {}, msecs);
  };
}

bool THintTimes::eventFilter(QObject* o, QEvent* e) {
  if (e->type() != QEvent::ToolTip || !o->isWidgetType()) return QObject::eventFilter(o, e);
  auto* w = static_cast<QWidget*>(o);
  // An empty hint falls through so Qt's normal handling can show an ancestor's hint.
  if (w->toolTip().isEmpty()) return QObject::eventFilter(o, e);  // the parent's hint, if any
  show(static_cast<QHelpEvent*>(e)->globalPos(), w->toolTip(), w, cHintHideMs);
  // Returning true stops Qt's own tooltip, which would pick its duration from the text length.
  return true;
}

void InstallHintTimes(QApplication& app) {
  // QApplication takes ownership of the style; the filter is a child of the application.
  app.setStyle(new THintStyle);
  app.installEventFilter(new THintTimes(&app));
}

}  // namespace vekui
