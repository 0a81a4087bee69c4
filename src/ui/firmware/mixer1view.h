#pragma once
// "Create Bootable Application" (Mixer1): three file fields, each opening a file dialog on a
// double click, and "Create Mixed Hex File". A modal window: Exec() shows it and returns when
// it has closed.
#include <QEventLoop>
#include <QPointer>

#include "common/formview.h"
#include "firmware/mixer1.h"

class QLineEdit;

namespace vekui {

class TMixer1 : public TFormView {
  Q_OBJECT
 public:
  explicit TMixer1(vek::TMixer1Model& model, QWidget* parent = nullptr);
  // Shows the window modally and waits until it is closed (by the user or after mixing).
  void Exec();
  QLineEdit* Edit(int i) const { return edits_[i]; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  vek::TMixer1Model& mixer_;
  QLineEdit* edits_[3] = {};
  QPointer<QEventLoop> loop_;
};

}  // namespace vekui
