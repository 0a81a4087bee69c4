#pragma once
// The launcher window: one tab per device model with its buttons, the shared tool buttons,
// and the status bar. Behaviour lives in vek::TMain1Model.
#include <QTimer>

#include "common/formview.h"
#include "shell/main1.h"

class QTabWidget;

namespace vekui {

class TMain1 : public TFormView {
  Q_OBJECT
 public:
  explicit TMain1(vek::TMain1Model& model);
  ~TMain1() override;
  vek::TMain1Model& Main() const { return main_; }
  QTabWidget* Tabs() const { return tabs_; }
  // Asks for one idle pass once the event queue is empty (several requests make one pass).
  void ScheduleIdle();
  // The 250 ms tick: notes the tick and asks for an idle pass.
  void Tick();
  // Asked before the launcher closes (and the application quits); false keeps it open.
  std::function<bool()> CanClose;

 protected:
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void RunIdle();
  vek::TMain1Model& main_;
  QTabWidget* tabs_ = nullptr;
  QTimer tick_;
  bool idlePending_ = false, inIdle_ = false;
};

}  // namespace vekui
