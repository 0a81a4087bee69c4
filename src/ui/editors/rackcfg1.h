#pragma once
// The configuration windows of the rack modules, TVek493cfg1 ("Karv-5 - Configuration") and
// TVek494cfg1 ("Loma60 - Configuration"), laid out from the module's row over the core model
// vek::TRackCfg: "System Constants", the module's boxes of numeric fields, the buttons and the
// status line. The host is the 7xx editors' TQtEditorHost (no configurator here).
#include "common/formview.h"
#include "editors/rackcfg.h"

namespace vekui {

class TRackCfgView : public TFormView {
  Q_OBJECT
 public:
  explicit TRackCfgView(vek::TRackCfg& model, QWidget* parent = nullptr);
  vek::TRackCfg& Editor() const { return editor_; }

 private:
  vek::TRackCfg& editor_;
};

class TVek493cfg1 : public TRackCfgView {
  Q_OBJECT
 public:
  using TRackCfgView::TRackCfgView;
};

class TVek494cfg1 : public TRackCfgView {
  Q_OBJECT
 public:
  using TRackCfgView::TRackCfgView;
};

// The window class of a module's row.
TRackCfgView* MakeRackCfgView(vek::TRackCfg& model, QWidget* parent = nullptr);

}  // namespace vekui
