#pragma once
// "Fleet" (Fleet1): the plan as a grid, "Inventory", "Dry Run", "Apply", "Stop", "Save
// Report". The window only lays out and binds; a timer takes the workers' rows, so the window
// never waits on a link.
#include <QTimer>

#include "common/formview.h"
#include "fleet/fleet1.h"

class QProgressBar;
class QTableView;

namespace vekui {

class TFleetTable;

class TFleet1 : public TFormView {
  Q_OBJECT
 public:
  explicit TFleet1(vek::TFleet1Model& model, QWidget* parent = nullptr);
  ~TFleet1() override;
  QTableView* Table() const { return table_; }
  QProgressBar* Bar() const { return bar_; }

 private:
  vek::TFleet1Model& m_;
  TFleetTable* rows_;
  QTableView* table_;
  QProgressBar* bar_;
  QTimer poll_;
};

}  // namespace vekui
