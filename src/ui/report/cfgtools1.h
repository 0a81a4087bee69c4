#pragma once
// The "Report…" and "Compare…" buttons of a configuration window over the core's TCfgTools:
// the report saved as PDF or HTML, the differences with a model file or a backup listed in a
// window of their own ("Compare") while the differing fields stay marked.
#include <QObject>
#include <memory>

#include "report/cfgtools.h"

class QBoxLayout;
class QDialog;
class QLabel;
class QListWidget;
class QWidget;

namespace vekui {

class TCfgToolsView : public QObject {
  Q_OBJECT
 public:
  TCfgToolsView(vek::TCfgEditor& ed, QWidget* window);
  ~TCfgToolsView() override;
  vek::TCfgTools& Tools() { return *tools_; }
  // The list of the last comparison (created on the first one).
  QDialog* List() const { return list_; }

 private:
  void ShowDifferences();
  std::unique_ptr<vek::TCfgTools> tools_;
  QWidget* window_;
  QDialog* list_ = nullptr;
  QLabel* file_ = nullptr;
  QListWidget* lines_ = nullptr;
};

// Adds a row with the two buttons to layout, bound to the editor's fields, and the tools
// behind them (owned by window).
TCfgToolsView* AddCfgTools(QBoxLayout* layout, vek::TCfgEditor& ed, QWidget* window);

}  // namespace vekui
