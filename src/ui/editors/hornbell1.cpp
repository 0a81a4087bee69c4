/*
 * Builds the Horn/Bell selection box from widgets that are each named after a model field and
 * bound to it. MakeHornBell lays out one column per group and one grid row per input.
 * ShowInversionFonts later finds the "LabelInv<n>" buttons by those names under any root widget
 * and sets their look from the model's inputs.
 */
#include "editors/hornbell1.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/binding.h"

namespace vekui {

namespace {

template <class W>
W* BoundTo(W* w, vek::TFormModel& model, const std::string& name) {
  // The object name is the model field's name, which the later findChild lookups by name rely on.
  w->setObjectName(QString::fromStdString(name));
  Bind(w, model.Get(name));
  return w;
}

// A label that can be clicked: a flat tool button.
QToolButton* ClickLabel() {
  auto* b = new QToolButton;
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

}  // namespace

QGroupBox* MakeHornBell(vek::TFormModel& model, int inputs, int groups, int perGroup,
                        bool inversion) {
  auto* sel = BoundTo(new QGroupBox, model, "GroupBox4");
  auto* cols = new QHBoxLayout(sel);
  for (int g = 0; g < groups; ++g) {
    auto* col = new QVBoxLayout;
    auto* title = BoundTo(new QLabel, model, "GroupLabel" + std::to_string(g + 1));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    for (int r = 0; r < perGroup; ++r) {
      // Inputs are numbered from 1 across groups: with perGroup 8, group 2 row 0 is input 9. Rows
      // past inputs are left out, so the last column can be shorter.
      const int n = g * perGroup + r + 1;
      if (n > inputs) break;
      const std::string k = std::to_string(n);
      auto* swatch = BoundTo(new QFrame, model, "Shape" + k);
      swatch->setFrameShape(QFrame::Box);
      swatch->setFixedSize(18, 18);
      grid->addWidget(swatch, r, 0);
      grid->addWidget(BoundTo(ClickLabel(), model, "Label" + k), r, 1);
      grid->addWidget(BoundTo(new QCheckBox, model, "CheckBoxH" + k), r, 2);
      grid->addWidget(BoundTo(new QCheckBox, model, "CheckBoxB" + k), r, 3);
      if (inversion) {
        auto* inv = BoundTo(ClickLabel(), model, "LabelInv" + k);
        inv->setMinimumWidth(30);
        grid->addWidget(inv, r, 4);
      }
    }
    // Wide windows (fewer groups) keep the boxes at their own size.
    grid->setColumnStretch(5, 1);
    col->addLayout(grid);
    col->addStretch();
    cols->addLayout(col);
  }
  return sel;
}

void ShowInversionFonts(QWidget* root, const std::vector<vek::tCfgInput>& inputs) {
  for (size_t i = 0; i < inputs.size(); ++i) {
    // Vector entry i is label number i+1; a missing label, as in a grid built without inversion,
    // is skipped.
    auto* b = root->findChild<QToolButton*>(QString("LabelInv%1").arg(i + 1));
    if (!b) continue;
    QFont f = b->font();
    f.setBold(inputs[i].inverseBold);
    b->setFont(f);
    b->setStyleSheet(inputs[i].inverseBold ? QString() : QString("color: #808080"));
  }
}

}  // namespace vekui
