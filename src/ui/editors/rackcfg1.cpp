#include "editors/rackcfg1.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

#include "common/statustext.h"
#include "report/cfgtools1.h"

namespace vekui {

TRackCfgView::TRackCfgView(vek::TRackCfg& model, QWidget* parent)
    : TFormView(model, parent), editor_(model) {
  auto* top = new QVBoxLayout(this);
  const int wide = fontMetrics().horizontalAdvance("00/00/00 00:00:00.000");

  auto* sys = Bound(new QGroupBox, "GroupBox1");
  auto* sysForm = new QFormLayout(sys);
  for (QLineEdit* e : {AddEdit(sysForm, model.UniqeId), AddEdit(sysForm, model.MfgDate),
                       AddEdit(sysForm, model.EpromState, true)})
    e->setMinimumWidth(wide);
  top->addWidget(sys);

  // The module's boxes, each with its fields top to bottom.
  const vek::tRackDesc& d = model.Desc;
  for (size_t b = 0; b < d.boxes.size(); ++b) {
    auto* box = Bound(new QGroupBox, "GroupBox" + std::to_string(b + 2));
    auto* form = new QFormLayout(box);
    std::map<int, vek::TField*> rows;
    for (size_t i = 0; i < d.fields.size(); ++i)
      if (d.fields[i].box == int(b)) rows[d.fields[i].row] = model.Fields[i];
    for (const auto& [row, f] : rows) AddEdit(form, *f)->setMinimumWidth(wide / 2);
    top->addWidget(box);
  }

  // Buttons in the order of the system's window.
  const char* lines[3][3] = {{"Button1", "Button2", "Button3"},
                             {"Button4", "Button6", "Button7"},
                             {"Button8", "Button9", "Button5"}};
  for (const auto& line : lines) {
    auto* row = new QHBoxLayout;
    for (const char* n : line) row->addWidget(Bound(new QPushButton, n));
    top->addLayout(row);
  }
  AddCfgTools(top, model, this);
  top->addStretch();

  // The status line: a refused value's message with its valid range is read whole in this
  // narrow window, over two lines when it takes them.
  auto* status = Bound(new TStatusText, "StatusBar1");
  status->setFrameShape(QFrame::StyledPanel);
  status->SetWrapped(true);
  top->addWidget(status);
}

TRackCfgView* MakeRackCfgView(vek::TRackCfg& model, QWidget* parent) {
  if (&model.Desc == &vek::cVek494Desc) return new TVek494cfg1(model, parent);
  return new TVek493cfg1(model, parent);
}

}  // namespace vekui
