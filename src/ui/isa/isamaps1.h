#pragma once
// "ISA-18.1-1979 (R1992) Alarm State Machine Configurator": a view over the configurator's core
// model (vek::TIsaMaps). It lays out the state diagram with its state boxes, the input list,
// the option groups, remote keys, sequence descriptions and presets, shows the model after
// every change and hands every user action to the model.
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "isa/isamaps.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vekui {

class TIsaDiagram;

class TIsaMaps1 : public QWidget {
  Q_OBJECT
 public:
  explicit TIsaMaps1(vek::TIsaMaps& model, QWidget* parent = nullptr);
  ~TIsaMaps1() override;

  vek::TIsaMaps& Model() const { return model_; }
  // Shows the model's current state in every control.
  void Pull();
  // Modifier keys of the current user action (replaceable in tests).
  std::function<vek::tShift()> Modifiers;

  QComboBox* List(vek::eIsaState st, vek::eIsaList which) const {
    return lists_[size_t(st)][size_t(which)];
  }
  QComboBox* LockList() const { return lock_; }
  QComboBox* ResetList() const { return reset_; }
  QLabel* Swatch(vek::eIsaState st) const { return swatch_[size_t(st)]; }
  QGroupBox* StateBox(vek::eIsaBox b) const { return boxes_[size_t(b)]; }
  QListWidget* Inputs() const { return inputs_; }
  QPushButton* Preset(int i) const { return presets_[size_t(i)]; }  // T, A, N, RK, Calib
  QRadioButton* RemoteKey(vek::TRemKey k) const { return radios_[size_t(k)]; }
  TIsaDiagram* Diagram() const { return diagram_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  // A user action on a control: ignored while the window is filling its own controls.
  void Act(const std::function<void()>& action);
  QCheckBox* OptBox(vek::tOptBox& box);
  QLineEdit* OptEdit(vek::PlainField& field);
  QComboBox* DelayEdit(vek::PlainField& field);
  QWidget* Stepped(QWidget* edit, vek::PlainField& field, const bool* enabled);
  QCheckBox* TriBox(vek::tTriBox& box, bool readOnly);
  QComboBox* Combo(vek::tIsaCombo& c, const std::function<void(int)>& chosen);
  QWidget* BuildStates();
  QWidget* BuildInputs();
  QWidget* BuildOptions();
  QWidget* BuildSide();

  vek::TIsaMaps& model_;
  bool bsy_ = false;  // filling the controls from the model
  std::vector<std::function<void()>> pulls_;
  std::array<std::array<QComboBox*, 4>, 4> lists_{};
  std::array<QLabel*, 4> swatch_{};
  std::array<QGroupBox*, 5> boxes_{};
  QComboBox* lock_ = nullptr;
  QComboBox* reset_ = nullptr;
  QListWidget* inputs_ = nullptr;
  std::array<QPushButton*, 5> presets_{};
  std::array<QRadioButton*, 6> radios_{};
  TIsaDiagram* diagram_ = nullptr;
};

}  // namespace vekui
