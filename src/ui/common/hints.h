#pragma once
// Hints (tool tips) of every window: they come up 100 ms after the pointer rests on a control
// and go again after 10 000 ms, whatever the length of their text.
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

class QApplication;
class QWidget;

namespace vekui {

constexpr int cHintShowMs = 100;
constexpr int cHintHideMs = 10000;

// Shows each widget's hint for cHintHideMs. show: how a hint is shown (QToolTip::showText
// with that time unless a test sets another).
class THintTimes : public QObject {
 public:
  explicit THintTimes(QObject* parent = nullptr);
  std::function<void(const QPoint& pos, const QString& text, QWidget* w, int msecs)> show;
  bool eventFilter(QObject* o, QEvent* e) override;
};

// The application's style with the show delay, and the filter with the hide delay.
void InstallHintTimes(QApplication& app);

}  // namespace vekui
