#pragma once
// "File Upload / Download Manager" (Dir3file1): the six file fields with their buttons, the
// slot grid, the erase and system buttons, the status line and the progress bar. A double
// click on a file field opens its file dialog; the two erase buttons that wipe more than the
// files ask first.
#include "common/formview.h"
#include "rtu/rtufiles.h"

class QLineEdit;
class QProgressBar;
class QTableWidget;

namespace vekui {

class TDir3file1 : public TFormView {
  Q_OBJECT
 public:
  explicit TDir3file1(vek::TDir3file1Model& model, QWidget* parent = nullptr);
  ~TDir3file1() override;
  QTableWidget* Grid() const { return grid_; }
  QLineEdit* FileEdit(int i) const { return edits_[i]; }  // 0-2 upload, 3-5 download

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void ShowGrid();
  vek::TDir3file1Model& m_;
  QTableWidget* grid_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QLineEdit* edits_[6] = {};
};

}  // namespace vekui
