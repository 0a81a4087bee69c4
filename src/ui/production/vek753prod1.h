#pragma once
// The production windows ("Vek753 Production", "Vek384 - Production", ...): one window class
// laid out from the model's row over the core model vek::TProdModel. "Production Status" and
// "Production Plan" on every model; the 384's row adds the lot number, the model variants, the
// "Both Range Calibration" box, the nine stage boxes and the progress bar, all shown or hidden
// by the model's fields. The host gives the model the launcher's busy check, the master, the
// neighbouring windows (editor, monitor, workshop, upload window) and the desktop's dialogs.
#include <functional>
#include <string>

#include "common/formview.h"
#include "production/prodmodel.h"

class QLineEdit;
class QProgressBar;

namespace vek {
class TPorts1Model;
}

namespace vekui {

class TQtProdHost : public vek::IProdHost {
 public:
  TQtProdHost(vek::TDetector& det, vek::TModOps& ops, vek::TPorts1Model& ports)
      : det_(det), ops_(ops), ports_(ports) {}
  // The window the dialogs and questions belong to.
  void SetParent(QWidget* w) { parent_ = w; }

  // The neighbouring windows, by instance name; unset or nullptr: that window is not there.
  std::function<vek::TCfgEditor*(const std::string& editor)> editor;
  std::function<vek::TVek384Desk*()> workshop;
  // The model's live monitor: its "Set Time" / "Sync Time", and stopping its scan.
  std::function<void(const std::string& monitor)> setTime, stopScan;
  // The boot-loader upload through the upload window.
  std::function<void(const vek::TFwImage& image, bool unattended)> upload;
  // Unticks the port window's "Connect Port".
  std::function<void()> disconnect;
  // Replaces the question box (tests); unset: a warning with Yes and Cancel.
  std::function<bool(const std::string& question)> ask;
  // Replaces the file dialog (tests); unset: the desktop's open-file dialog.
  std::function<bool(const std::string& title, const std::string& dir, std::string& file)> open;

  bool IsBusy(vek::TField* sender, bool autoConnect) override;
  vek::TDetector& Detector() override { return det_; }
  vek::TModOps& Ops() override { return ops_; }
  void Disconnect() override;
  void Mesaj(const std::string& text) override;
  bool Ask(const std::string& question) override;
  vek::TDateTime Now() override;
  bool OpenDialog(const std::string& title, const std::string& filter, const std::string& dir,
                  std::string& file) override;
  vek::TCfgEditor& Editor(const vek::tProdDesc& d) override;
  vek::TIsaMaps& IsaMaps() override;
  void Upload(const vek::TFwImage& image, bool unattended) override;
  void SetTime(const vek::tProdDesc& d) override;
  void StopScan(const std::string& monitor) override;
  vek::TVek384Desk* Workshop() override { return workshop ? workshop() : nullptr; }
  // While another station holds the production log: the windows keep repainting.
  void Pause(int64_t ms) override;

 private:
  vek::TDetector& det_;
  vek::TModOps& ops_;
  vek::TPorts1Model& ports_;
  QWidget* parent_ = nullptr;
};

class TVek753prod1 : public TFormView {
  Q_OBJECT
 public:
  explicit TVek753prod1(vek::TProdModel& model, QWidget* parent = nullptr);
  ~TVek753prod1() override;
  vek::TProdModel& Production() const { return prod_; }
  QProgressBar* Bar() const { return bar_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void ShowProgress();
  vek::TProdModel& prod_;
  QLineEdit* modelFile_ = nullptr;
  QLineEdit* firmwareFile_ = nullptr;
  QProgressBar* bar_ = nullptr;
};

// The 384's window: the same layout; its row shows the calibration stages.
class TVek384prod1 : public TVek753prod1 {
  Q_OBJECT
 public:
  using TVek753prod1::TVek753prod1;
};

// The window class of a model's row.
TVek753prod1* MakeProdView(vek::TProdModel& model, QWidget* parent = nullptr);

}  // namespace vekui
