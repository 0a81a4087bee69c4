#pragma once
// The RTU's file builders: "Dir3 Modul Firmware Encapsulator" (Dir3encap1) and "Dir3
// Application File Generator" (Dir3app1). A double click on a file field opens its dialog.
#include <vector>

#include "common/formview.h"
#include "rtu/rtubuild.h"

class QLineEdit;

namespace vekui {

// The builders' dialogs and clock over Qt and the port window's status line.
class TQtRtuBuildHost : public vek::IRtuBuildHost {
 public:
  std::function<void(const std::string&)> mesaj;
  std::function<void()> clearError;
  QWidget* parent = nullptr;
  void Mesaj(const std::string& t) override {
    if (mesaj) mesaj(t);
  }
  void ClearError() override {
    if (clearError) clearError();
  }
  vek::TDateTime Now() override { return vek::NowLocal(); }
  bool Dialog(bool save, const std::string& title, const std::string& filter,
              const std::string& dir, std::string& file) override;
};

class TDir3encap1 : public TFormView {
  Q_OBJECT
 public:
  explicit TDir3encap1(vek::TDir3encap1Model& model, QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  // The width is kept in the settings: taken before they are written, applied when shown.
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  vek::TDir3encap1Model& m_;
  std::vector<std::pair<QLineEdit*, vek::TField*>> edits_;
};

class TDir3app1 : public TFormView {
  Q_OBJECT
 public:
  explicit TDir3app1(vek::TDir3app1Model& model, QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  vek::TDir3app1Model& m_;
  std::vector<std::pair<QLineEdit*, vek::TField*>> edits_;
};

}  // namespace vekui
