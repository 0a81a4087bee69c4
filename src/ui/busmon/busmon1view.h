#pragma once
// "Bus Monitor" (BusMon1): the listener's settings, the table of transactions heard, the
// filters, pause, clear, save and the statistics per address. The window only lays out and
// binds; a timer hands what the listener's thread heard to the model, so the window never
// waits on the line.
#include <QTimer>

#include "busmon/busmon1.h"
#include "common/formview.h"

class QTableView;

namespace vekui {

class TBusTable;

class TBusMon1 : public TFormView {
  Q_OBJECT
 public:
  explicit TBusMon1(vek::TBusMon1Model& model, QWidget* parent = nullptr);
  ~TBusMon1() override;
  QTableView* Table() const { return table_; }

 private:
  vek::TBusMon1Model& m_;
  TBusTable* rows_;
  QTableView* table_;
  QTimer poll_;
};

}  // namespace vekui
