#pragma once
// "Port Settings & Diagnostics": transport pages, detection buttons, identification, log and
// the Modbus test groups. Behaviour lives in vek::TPorts1Model.
#include "common/formview.h"
#include "shell/ports1.h"

class QTabWidget;

namespace vekui {

class TPorts1 : public TFormView {
  Q_OBJECT
 public:
  explicit TPorts1(vek::TPorts1Model& model);
  vek::TPorts1Model& Ports() const { return ports_; }

 private:
  // One test group: its controls' names (the group box first) and its "Query:" / "Result:".
  struct TTestBox {
    std::vector<std::string> controls;
    vek::TPorts1Model::TTestGroup& test;
  };
  QWidget* TestPage(const std::vector<TTestBox>& groups);
  vek::TPorts1Model& ports_;
};

}  // namespace vekui
