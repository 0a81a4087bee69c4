#pragma once
// "DORN-9000 Simulator" (Dir3sim1): the RTU monitor's areas, the socket grid and the panel
// keys. The three test keys act while held: press and release go to the model separately.
#include "common/formview.h"
#include "rtu/rtumonitor.h"

class QTableWidget;
class QPushButton;

namespace vekui {

class TDir3sim1 : public TFormView {
  Q_OBJECT
 public:
  explicit TDir3sim1(vek::TDir3sim1Model& model, QWidget* parent = nullptr);
  ~TDir3sim1() override;
  QTableWidget* Grid() const { return grid_; }
  QPushButton* HeldKey(int k) const { return held_[k]; }

 private:
  void Redraw();
  vek::TDir3sim1Model& mon_;
  QTableWidget* grid_ = nullptr;
  QPushButton* held_[3] = {};
};

}  // namespace vekui
