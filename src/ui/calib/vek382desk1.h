#pragma once
// The 382 inspector window Vek382desk1: the four test conditions with their ▲/▼ buttons and
// mouse wheel steps, the input grid and the value grid, and "Copy Values:" (a click copies it
// to the clipboard, tab-separated). The readings come from the core model's poll, which the
// 382 monitor runs after each of its own.
#include "calib/vek382desk.h"
#include "common/formview.h"

class QLineEdit;
class QTableWidget;

namespace vekui {

class TVek382desk1 : public TFormView {
  Q_OBJECT
 public:
  explicit TVek382desk1(vek::TVek382Desk& model, QWidget* parent = nullptr);
  ~TVek382desk1() override;
  QTableWidget* InputGrid() const { return inputs_; }
  QTableWidget* ValueGrid() const { return values_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void ShowGrids();

  vek::TVek382Desk& m_;
  QTableWidget* inputs_ = nullptr;
  QTableWidget* values_ = nullptr;
  QLineEdit* copy_ = nullptr;
  QLineEdit* sets_[4] = {};
};

}  // namespace vekui
