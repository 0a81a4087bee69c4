/*
 * Builds the ISA alarm-configurator window in three steps: BuildStates, BuildInputs, then
 * BuildOptions and BuildSide for the tabs. Ordinary controls are bound to form fields by name
 * through Bound. Controls that show TIsaMaps directly each push a lambda into refresh_, and
 * Refresh replays every lambda and repaints the diagram. User actions on those controls call
 * TIsaMaps and then Refresh. The form model can ask for a redraw through OnRefresh, which the
 * destructor clears.
 */
#include "isa/isamaps1.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "isa/isadiagram.h"
#include "report/cfgtools.h"

namespace vekui {

using namespace vek;

namespace {

// TColor packs red, green and blue as 0xRRGGBB; for example 0x102030 gives (16, 32, 48).
QColor Q(TColor c) {
  return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
}
QString S(const std::string& s) {
  return QString::fromStdString(s);
}
void Bold(QWidget* w, bool on) {
  QFont f = w->font();
  f.setBold(on);
  w->setFont(f);
}

}  // namespace

TIsaMaps1::TIsaMaps1(TIsaMaps1Model& model, QWidget* parent)
    : TFormView(model, parent), form_(model), isa_(model.Isa()) {
  // Made for the smallest screen (1366x768): the diagram beside the input list, with the
  // remote keys and the presets under the list; the option groups and the sequence
  // descriptions below, on tabs, so nothing needs scrolling sideways.
  auto* top = new QSplitter(Qt::Horizontal);
  top->setObjectName("Splitter1");
  top->setChildrenCollapsible(false);
  top->addWidget(BuildStates());
  top->addWidget(BuildInputs());
  top->setStretchFactor(0, 3);
  top->setStretchFactor(1, 2);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(6, 6, 6, 6);
  main->addWidget(top, 1);
  auto* bottom = new QTabWidget;
  bottom->setObjectName("OptionPages");
  BuildOptions(bottom);
  bottom->addTab(BuildSide(), "Sequence Descriptions");
  bottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  main->addWidget(bottom);

  // The hook captures this, so the destructor clears it before the window goes away.
  form_.OnRefresh = [this] { Refresh(); };
  Refresh();
}

TIsaMaps1::~TIsaMaps1() {
  form_.OnRefresh = nullptr;
}

void TIsaMaps1::Refresh() {
  // Setting widgets from the model fires their change signals. The handlers return early while
  // bsy_ is set, so these programmatic updates are never taken as user actions, and a nested
  // Refresh is skipped.
  if (bsy_) return;
  bsy_ = true;
  for (auto& r : refresh_) r();
  bsy_ = false;
  if (diagram_) diagram_->update();
}

// tsOn shows as Checked, tsGrey as PartiallyChecked and any other state as Unchecked. The lambda
// keeps a reference to box, which must live as long as this view.
QCheckBox* TIsaMaps1::TriBox(tTriBox& box) {
  auto* b = new QCheckBox(box.caption);
  b->setTristate(true);
  refresh_.push_back([b, &box] {
    b->setCheckState(box.state == tsOn     ? Qt::Checked
                     : box.state == tsGrey ? Qt::PartiallyChecked
                                           : Qt::Unchecked);
    b->setEnabled(box.enabled);
  });
  return b;
}

QWidget* TIsaMaps1::BuildStates() {
  std::array<QWidget*, 5> boxes{};
  auto* normal = Bound(new QGroupBox, "StateNormal");
  normal->setFixedSize(96, 130);
  Bold(normal, true);
  boxes[ibNormal] = normal;

  // The names follow eIsaState order 0 to 3. Each state goes into boxes[st + 1] because slot 0
  // holds Normal.
  const char* names[4] = {"StateAlarm", "StateMomentary", "StateAck", "StateRingBack"};
  for (int st = 0; st < 4; ++st) {
    auto* box = Bound(new QGroupBox, names[st]);
    Bold(box, true);
    auto* g = new QGridLayout(box);
    g->setVerticalSpacing(1);
    for (int l = 0; l < 4; ++l) {
      // Four lists per state box, one per eIsaList value, each named by ListName, so binding finds
      // them.
      auto* cb = Bound(new QComboBox, TIsaMaps1Model::ListName(eIsaState(st), eIsaList(l)));
      cb->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      Bold(cb, false);
      g->addWidget(cb, l, 0);
    }
    // The swatch beside the colour list.
    auto* sw = new QLabel;
    sw->setFixedSize(22, 22);
    sw->setFrameShape(QFrame::Box);
    sw->setAutoFillBackground(true);
    swatch_[size_t(st)] = sw;
    g->addWidget(sw, 0, 1);
    // The swatch colour comes from isa_.Swatch on every Refresh.
    refresh_.push_back([this, sw, st] {
      QPalette p = sw->palette();
      p.setColor(QPalette::Window, Q(isa_.Swatch(eIsaState(st))));
      sw->setPalette(p);
    });
    // Only the First Alarm and Acknowledged boxes get a fifth list, in row 4 below the four
    // standard ones.
    if (st == isAlm || st == isAck) {
      auto* cb = Bound(new QComboBox, st == isAlm ? "AlmLock" : "AckReset");
      cb->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      Bold(cb, false);
      g->addWidget(cb, 4, 0);
    }
    boxes[size_t(st) + 1] = box;
  }
  // The diagram places the boxes in its grid and becomes their parent.
  diagram_ = new TIsaDiagram(isa_, boxes);
  return diagram_;
}

QWidget* TIsaMaps1::BuildInputs() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  auto* cap = new QLabel("Device Input Channels:");
  inputs_ = new QListWidget;
  inputs_->setObjectName("ListBox1");
  inputs_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  inputs_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  inputs_->setMinimumWidth(330);
  cap->setBuddy(inputs_);
  v->addWidget(cap);
  v->addWidget(inputs_, 1);
  // Ignored while Refresh is filling the list. Row numbers passed to the model are 1-based: rows 0
  // and 2 selected give {1, 3}, and no current row (-1) gives a focus of 0. Refresh runs
  // afterwards in every case, so the list shows the model's state again.
  connect(inputs_, &QListWidget::itemSelectionChanged, this, [this] {
    if (bsy_) return;
    Guarded([&] {
      std::vector<int> sel;
      for (int i = 0; i < inputs_->count(); ++i)
        if (inputs_->item(i)->isSelected()) sel.push_back(i + 1);
      isa_.ListClick(sel, inputs_->currentRow() + 1);
    });
    Refresh();
  });
  // Trims or extends the items to match Lines, then changes only the text and selection that
  // differ. An item past the end of Selected counts as unselected.
  refresh_.push_back([this] {
    const auto& lines = isa_.Lines;
    while (inputs_->count() > int(lines.size())) delete inputs_->takeItem(inputs_->count() - 1);
    while (inputs_->count() < int(lines.size())) inputs_->addItem(QString());
    for (int i = 0; i < inputs_->count(); ++i) {
      auto* it = inputs_->item(i);
      if (it->text() != S(lines[size_t(i)])) it->setText(S(lines[size_t(i)]));
      const bool sel = size_t(i) < isa_.Selected.size() && isa_.Selected[size_t(i)];
      if (it->isSelected() != sel) it->setSelected(sel);
      // Marked by an editor's "Compare…": this input's sequence differs from the file.
      const auto& d = isa_.Differing;
      // Differing holds 1-based input numbers, so item i is looked up as i + 1.
      const bool differs = std::find(d.begin(), d.end(), i + 1) != d.end();
      it->setBackground(differs ? QBrush(Q(clCompare)) : QBrush());
      it->setToolTip(differs ? "Differs from " + S(isa_.DifferingFrom) : QString());
    }
    // NoUpdate moves the current row without touching the selection set just above.
    if (inputs_->currentRow() != isa_.Focus && isa_.Focus < inputs_->count())
      inputs_->setCurrentRow(isa_.Focus, QItemSelectionModel::NoUpdate);
  });

  // "Remote Keys" beside the list: they act on the focused input.
  auto* rem = Bound(new QGroupBox, "RemGroup");
  auto* rl = new QGridLayout(rem);
  const char* radios[6] = {"RemInput", "RemReset", "RemHorn", "RemTest", "RemAck", "RemUnman"};
  // Two radios per row: k = 3 lands in row 1, column 1.
  for (int k = 0; k < 6; ++k) rl->addWidget(Bound(new QRadioButton, radios[k]), k / 2, k % 2);
  v->addWidget(rem);

  // The presets under the keys, always in sight.
  auto* pl = new QGridLayout;
  const char* presets[5] = {"PresetT", "PresetA", "PresetN", "PresetRK", "PresetCalib"};
  // Three buttons per row: i = 3 goes to (1, 0) and i = 4 to (1, 1).
  for (int i = 0; i < 5; ++i) pl->addWidget(Bound(new QPushButton, presets[i]), i / 3, i % 3);
  v->addLayout(pl);
  return w;
}

// A bound edit with two tool buttons whose names add "Dn" and "Up", for example DimBrg, DimBrgDn
// and DimBrgUp.
QWidget* TIsaMaps1::Stepped(const std::string& name) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(2);
  auto* e = Bound(new QLineEdit, name);
  e->setMaximumWidth(60);
  h->addWidget(e);
  for (const char* s : {"Dn", "Up"}) h->addWidget(Bound(new QToolButton, name + s));
  h->addStretch();
  return w;
}

// Editable so a delay can be typed. NoInsert keeps typed text out of the list, and the minimum
// width fits seven characters.
QComboBox* TIsaMaps1::DelayCombo(const std::string& name) {
  auto* cb = new QComboBox;
  cb->setEditable(true);
  cb->setInsertPolicy(QComboBox::NoInsert);
  cb->setMinimumContentsLength(7);
  return Bound(cb, name);
}

void TIsaMaps1::BuildOptions(QTabWidget* pages) {
  // Each option check box is named by BoxName from a prefix and a bit, which is how binding finds
  // its field.
  auto box = [this](const char* prefix, uint16_t bit) {
    return Bound(new QCheckBox, TIsaMaps1Model::BoxName(prefix, bit));
  };

  // First page: "TEST Button", "Options", "Inverse Outputs" with the input inversion, and
  // "HORN Button" with its two silence timers, side by side.
  auto* buttons = new QWidget;
  auto* h = new QHBoxLayout(buttons);
  auto* test = Bound(new QGroupBox, "TestGroup");
  auto* tl = new QVBoxLayout(test);
  for (uint16_t b : {bTstBuz, bTstOt1, bTstOt2}) tl->addWidget(box("Tst", b));
  tl->addStretch();
  h->addWidget(test);
  auto* opts = Bound(new QGroupBox, "OptGroup");
  auto* ol = new QVBoxLayout(opts);
  for (uint16_t b : {bTstInv, bTstDia, bTstVir}) ol->addWidget(box("Tst", b));
  ol->addStretch();
  h->addWidget(opts);
  auto* col = new QVBoxLayout;
  auto* invo = Bound(new QGroupBox, "InvOutGroup");
  auto* il = new QVBoxLayout(invo);
  for (uint16_t b : {bTstIn1, bTstIn2}) il->addWidget(box("Tst", b));
  col->addWidget(invo);
  // "Inverse Input Logic": a click steps unticked -> ticked -> greyed -> unticked; greyed
  // toggles each selected input.
  inverse_ = TriBox(isa_.InvBox);
  inverse_->setObjectName("InvInput");
  inverse_->setToolTip(TIsaMaps::cInvHint);
  // The next state is worked out from the model's InvBox state rather than Qt's own tristate
  // cycling, and Refresh then sets the box from the model. For example, tsOn becomes tsGrey.
  connect(inverse_, &QCheckBox::clicked, this, [this] {
    if (bsy_) return;
    Guarded([&] {
      const eTriState s = isa_.InvBox.state;
      isa_.InverseClick(s == tsOff ? tsOn : s == tsOn ? tsGrey : tsOff);
    });
    Refresh();
  });
  col->addWidget(inverse_);
  col->addStretch();
  h->addLayout(col);

  auto* horn = Bound(new QGroupBox, "HornGroup");
  auto* hl = new QGridLayout(horn);
  // Each timer row holds a label, its edit, and the two check boxes for that timer's bits in
  // columns 2 and 3.
  auto timer = [&](int row, const char* name, const char* caption, uint16_t o1, uint16_t o2) {
    auto* e = Bound(new QLineEdit, name);
    e->setMaximumWidth(60);
    auto* l = new QLabel(caption);
    l->setBuddy(e);
    hl->addWidget(l, row, 0);
    hl->addWidget(e, row, 1);
    hl->addWidget(box("Hrn", o1), row, 2);
    hl->addWidget(box("Hrn", o2), row, 3);
  };
  timer(0, "AlmTim", "Auto Alarm Silence:", bHrnAo1, bHrnAo2);
  timer(1, "RngTim", "Auto Ringback Silence:", bHrnRo1, bHrnRo2);
  hl->addWidget(box("Hrn", bHrnTgl), 2, 0);
  hl->addWidget(box("Hrn", bHrnBuz), 2, 1);
  hl->addWidget(box("Hrn", bHrnOt1), 2, 2);
  hl->addWidget(box("Hrn", bHrnOt2), 2, 3);
  hl->setRowStretch(3, 1);
  h->addWidget(horn);
  h->addStretch();
  pages->addTab(buttons, "Buttons and Options");

  // Second page: "Dimmer Options" and "Input Delay Options", each in two columns.
  auto* levels = new QWidget;
  auto* lh = new QHBoxLayout(levels);
  auto caption = [](QGridLayout* g, int row, int col, const char* text, QWidget* field) {
    auto* l = new QLabel(text);
    l->setBuddy(field);
    g->addWidget(l, row, col);
    g->addWidget(field, row, col + 1);
  };
  auto* dim = Bound(new QGroupBox, "DimGroup");
  auto* dl = new QGridLayout(dim);
  caption(dl, 0, 0, "Brightness:", Stepped("DimBrg"));
  caption(dl, 1, 0, "Dim Level:", Stepped("DimLev"));
  auto* dt = Bound(new QLineEdit, "DimTim");
  dt->setMaximumWidth(60);
  caption(dl, 2, 0, "Dim Timer:", dt);
  int row = 0;
  // The four dimmer check boxes fill column 2, rows 0 to 3, beside the three labelled fields.
  for (uint16_t b : {bDimAlm, bDimAct, bDimNrm, bDimPnl}) dl->addWidget(box("Dim", b), row++, 2);
  lh->addWidget(dim);

  auto* dly = Bound(new QGroupBox, "DlyGroup");
  auto* yl = new QGridLayout(dly);
  caption(yl, 0, 0, "Group-A:", Stepped("GraChn"));
  caption(yl, 1, 0, "Detection-A:", DelayCombo("GraDet"));
  caption(yl, 2, 0, "Clearance-A:", DelayCombo("GraClr"));
  caption(yl, 0, 2, "Group-B:", Stepped("GrbChn"));
  caption(yl, 1, 2, "Detection-B:", DelayCombo("GrbDet"));
  caption(yl, 2, 2, "Clearance-B:", DelayCombo("GrbClr"));
  row = 0;
  for (uint16_t b : {bGrpPnl, bGrpBlu, bGrpEch}) yl->addWidget(box("Grp", b), row++, 4);
  lh->addWidget(dly);
  lh->addStretch();
  pages->addTab(levels, "Dimmer and Input Delay");
}

QWidget* TIsaMaps1::BuildSide() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  // The descriptions are read-only: they show what the selected inputs' settings amount to.
  auto* desc = Bound(new QGroupBox, "DescGroup");
  auto* dl = new QGridLayout(desc);
  dl->setVerticalSpacing(0);
  // Clicks pass through and focus is refused, so these boxes only display, yet Refresh still
  // updates them.
  auto ro = [this](tTriBox& b) {
    QCheckBox* c = TriBox(b);
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    c->setFocusPolicy(Qt::NoFocus);
    return c;
  };
  int row = 0;
  for (auto& b : isa_.SeqBoxes) dl->addWidget(ro(b), row++, 0);
  // the thirteen options in columns as high as the sequence letters'
  for (size_t i = 0; i < isa_.OptDescs.size(); ++i)
    dl->addWidget(ro(isa_.OptDescs[i]), int(i % 6), 1 + int(i / 6));
  v->addWidget(desc);
  v->addStretch();
  return w;
}

}  // namespace vekui
