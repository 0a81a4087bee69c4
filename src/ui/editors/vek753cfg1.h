#pragma once
// The configuration window of the panels, TVek753cfg1: one window class for the 753, 752 and
// 751 editors (instances Vek753cfg1, Vek752cfg1, Vek751cfg1) and the small panels' editors
// (TVek271cfg1 ... TVek383cfg1 by their rows), laid out over the core model vek::TVek7xxCfg
// and its row (groups, options, inversion labels, configurator button). TQtEditorHost connects that
// model to the launcher, the port window, the master's detection and operations, the configurator
// and the file dialogs.
#include <functional>
#include <string>

#include "common/formview.h"
#include "editors/vek7xxcfg.h"
#include "shell/ports1.h"

namespace vekui {

class TQtEditorHost : public vek::IEditorHost {
 public:
  TQtEditorHost(vek::TDetector& det, vek::TModOps& ops, vek::TPorts1Model& ports,
                vek::TIsaMaps& maps)
      : det_(det), ops_(ops), ports_(ports), maps_(maps) {}
  // The window the dialogs belong to.
  void SetParent(QWidget* w) { parent_ = w; }

  // The configurator window (IsaMaps1): visible, show beside the editor, hide, select an
  // input, an option box changed from outside. Unset hooks do nothing.
  std::function<bool()> configVisible;
  std::function<void()> showConfig, hideConfig, optionChanged;
  std::function<void(int)> setChannel;
  std::function<void(const std::string&)> stopScan;

  bool IsBusy(vek::TField* sender, bool autoConnect) override;
  vek::TDetector& Detector() override { return det_; }
  vek::TModOps& Ops() override { return ops_; }
  void Mesaj(const std::string& text) override { ports_.Mesaj(text); }
  void StatBar(vek::TField& bar) override { ports_.StatBar(bar); }
  std::string ProgramTitle() override;
  vek::TDateTime Now() override { return vek::NowLocal(); }
  bool OpenDialog(const std::string& title, const std::string& filter, const std::string& dir,
                  std::string& file) override;
  bool SaveDialog(const std::string& title, const std::string& filter, const std::string& dir,
                  std::string& file) override;
  vek::TIsaMaps& IsaMaps() override { return maps_; }
  bool ConfigVisible() override { return configVisible && configVisible(); }
  void ShowConfig() override;
  void HideConfig() override;
  void SetChannel(int input) override;
  void ConfigOptionChanged() override;
  void StopScan(const std::string& monitor) override;

 private:
  vek::TDetector& det_;
  vek::TModOps& ops_;
  vek::TPorts1Model& ports_;
  vek::TIsaMaps& maps_;
  QWidget* parent_ = nullptr;
};

// "Model Files (*.eem)|*.eem|All Files (*.*)|*.*" as a Qt dialog filter.
QString QtFilter(const std::string& filter);

class TVek753cfg1 : public TFormView {
  Q_OBJECT
 public:
  explicit TVek753cfg1(vek::TVek7xxCfg& model, QWidget* parent = nullptr);
  ~TVek753cfg1() override;
  vek::TVek7xxCfg& Editor() const { return editor_; }

 private:
  void ShowInverse();
  vek::TVek7xxCfg& editor_;
};

}  // namespace vekui
