#pragma once
// "ISA-18.1-1979 (R1992) Alarm State Machine Configurator": lays out the state diagram with
// its state boxes, the input list, the option groups, remote keys, sequence descriptions and
// presets. Ordinary controls are bound to the fields of the form model TIsaMaps1Model; the
// input list, the three-state boxes, the swatches and the diagram show the configurator model
// TIsaMaps directly and hand their user actions to it.
#include <array>
#include <functional>
#include <vector>

#include "common/formview.h"
#include "isa/isamapsform.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QTabWidget;

namespace vekui {

class TIsaDiagram;

class TIsaMaps1 : public TFormView {
  Q_OBJECT
 public:
  explicit TIsaMaps1(vek::TIsaMaps1Model& model, QWidget* parent = nullptr);
  ~TIsaMaps1() override;

  vek::TIsaMaps1Model& Form() const { return form_; }
  // A control by its field name (the widgets are named after their fields).
  template <class W>
  W* Control(const std::string& name) const {
    return findChild<W*>(QString::fromStdString(name));
  }
  QLabel* Swatch(vek::eIsaState st) const { return swatch_[size_t(st)]; }
  QListWidget* Inputs() const { return inputs_; }
  QCheckBox* InverseBox() const { return inverse_; }
  TIsaDiagram* Diagram() const { return diagram_; }

 private:
  // Shows the parts of TIsaMaps that no field describes.
  void Refresh();
  QCheckBox* TriBox(vek::tTriBox& box);
  QWidget* BuildStates();
  QWidget* BuildInputs();
  void BuildOptions(QTabWidget* pages);
  QWidget* BuildSide();
  QWidget* Stepped(const std::string& name);
  QComboBox* DelayCombo(const std::string& name);

  vek::TIsaMaps1Model& form_;
  vek::TIsaMaps& isa_;
  bool bsy_ = false;  // Refresh is filling the custom controls
  std::vector<std::function<void()>> refresh_;
  std::array<QLabel*, 4> swatch_{};
  QListWidget* inputs_ = nullptr;
  QCheckBox* inverse_ = nullptr;
  TIsaDiagram* diagram_ = nullptr;
};

}  // namespace vekui
