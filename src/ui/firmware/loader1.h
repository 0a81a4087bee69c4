#pragma once
// The upload window "Upload" (Loader1): two text lines, a progress bar and one button, shown
// modally while the upload runs inside it.
#include <QPointer>

#include "common/formview.h"
#include "firmware/upload.h"

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

namespace vekui {

class TLoader1 : public TFormView, public vek::IUploadHost {
  Q_OBJECT
 public:
  explicit TLoader1(vek::TLoader1Model& model, QWidget* parent = nullptr);
  ~TLoader1() override;

  // IUploadHost: shows the window application-modal, runs body once it shows (its error goes
  // to the error sink) and returns when the window has closed.
  void RunModal(vek::TFormModel& window, const std::function<void()>& body) override;
  void CloseModal(vek::TFormModel& window) override;

  QProgressBar* Bar() const { return bar_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  vek::TLoader1Model& m_;
  QProgressBar* bar_ = nullptr;
  QPointer<QEventLoop> loop_;
};

}  // namespace vekui
