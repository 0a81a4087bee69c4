#include "isa/isamaps1.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtDebug>
#include <exception>

#include "isa/isadiagram.h"

namespace vekui {

using namespace vek;

namespace {

QColor Q(TColor c) {
  return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
}
QString S(const std::string& s) {
  return QString::fromStdString(s);
}
void SetBase(QWidget* w, TColor c) {
  QPalette p = w->palette();
  if (p.color(QPalette::Base) == Q(c)) return;
  p.setColor(QPalette::Base, Q(c));
  w->setPalette(p);
}

tShift QtModifiers() {
  const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
  return {m.testFlag(Qt::ControlModifier), m.testFlag(Qt::ShiftModifier),
          m.testFlag(Qt::AltModifier)};
}

const char* const kStateCaps[4] = {"First Alarm", "Momentary", "Acknowledged", "Ring Back"};

}  // namespace

TIsaMaps1::TIsaMaps1(TIsaMaps& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("IsaMaps1");
  setWindowTitle("ISA-18.1-1979 (R1992) Alarm State Machine Configurator");
  Modifiers = QtModifiers;

  auto* top = new QHBoxLayout;
  top->addWidget(BuildStates(), 3);
  top->addWidget(BuildInputs(), 2);
  auto* main = new QVBoxLayout(this);
  main->addLayout(top, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(BuildOptions(), 3);
  bottom->addWidget(BuildSide(), 1);
  main->addLayout(bottom);

  model_.OnChange = [this] { Pull(); };
  Pull();
}

TIsaMaps1::~TIsaMaps1() {
  model_.OnChange = nullptr;
}

void TIsaMaps1::Act(const std::function<void()>& action) {
  if (bsy_) return;
  try {
    action();
  } catch (const std::exception& e) {
    qWarning() << e.what();
  }
  Pull();
}

void TIsaMaps1::Pull() {
  if (bsy_) return;
  bsy_ = true;
  for (auto& p : pulls_) p();
  bsy_ = false;
  if (diagram_) diagram_->update();
}

QComboBox* TIsaMaps1::Combo(tIsaCombo& c, const std::function<void(int)>& chosen) {
  auto* cb = new QComboBox;
  cb->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  connect(cb, &QComboBox::activated, this, [this, chosen](int i) { Act([&] { chosen(i); }); });
  pulls_.push_back([cb, &c] {
    QStringList items;
    for (const auto& s : c.items) items << S(s);
    QStringList have;
    for (int i = 0; i < cb->count(); ++i) have << cb->itemText(i);
    if (have != items) {
      cb->clear();
      cb->addItems(items);
    }
    cb->setCurrentIndex(c.index);
    cb->setEnabled(c.enabled);
  });
  return cb;
}

QCheckBox* TIsaMaps1::OptBox(tOptBox& box) {
  auto* b = new QCheckBox(box.caption);
  connect(b, &QCheckBox::clicked, this, [this, &box](bool v) {
    Act([&] {
      box.checked = v;
      model_.OptionChanged();
    });
  });
  pulls_.push_back([b, &box] {
    b->setChecked(box.checked);
    b->setEnabled(box.enabled);
  });
  return b;
}

QLineEdit* TIsaMaps1::OptEdit(PlainField& field) {
  auto* e = new QLineEdit;
  e->setMaximumWidth(70);
  connect(e, &QLineEdit::textEdited, this, [this, &field](const QString& t) {
    Act([&] {
      field.SetText(t.toStdString());
      model_.OptionChanged();
    });
  });
  pulls_.push_back([e, &field] {
    if (e->text() != S(field.text)) e->setText(S(field.text));
    SetBase(e, field.color);
  });
  return e;
}

QComboBox* TIsaMaps1::DelayEdit(PlainField& field) {
  auto* cb = new QComboBox;
  cb->setEditable(true);
  cb->setInsertPolicy(QComboBox::NoInsert);
  for (const char* t : DelayChoices()) cb->addItem(t);
  cb->setMinimumContentsLength(7);
  connect(cb, &QComboBox::currentTextChanged, this, [this, &field](const QString& t) {
    Act([&] {
      field.SetText(t.toStdString());
      model_.DelayEdited(field);
    });
  });
  pulls_.push_back([cb, &field] {
    if (cb->currentText() != S(field.text)) cb->setEditText(S(field.text));
    SetBase(cb->lineEdit(), field.color);
  });
  return cb;
}

QWidget* TIsaMaps1::Stepped(QWidget* edit, PlainField& field, const bool* enabled) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(2);
  h->addWidget(edit);
  for (int step : {-1, 1}) {
    auto* b = new QToolButton;
    b->setText(step < 0 ? "-" : "+");
    b->setAutoRaise(false);
    connect(b, &QToolButton::clicked, this,
            [this, &field, step] { Act([&] { model_.StepClick(field, step, Modifiers()); }); });
    pulls_.push_back([b, enabled] { b->setEnabled(*enabled); });
    h->addWidget(b);
  }
  h->addStretch();
  return w;
}

QCheckBox* TIsaMaps1::TriBox(tTriBox& box, bool readOnly) {
  auto* b = new QCheckBox(box.caption);
  b->setTristate(true);
  if (readOnly) {
    b->setAttribute(Qt::WA_TransparentForMouseEvents);
    b->setFocusPolicy(Qt::NoFocus);
  }
  pulls_.push_back([b, &box] {
    b->setCheckState(box.state == tsOn     ? Qt::Checked
                     : box.state == tsGrey ? Qt::PartiallyChecked
                                           : Qt::Unchecked);
    b->setEnabled(box.enabled);
  });
  return b;
}

QWidget* TIsaMaps1::BuildStates() {
  // The Normal box holds no settings.
  auto* normal = new QGroupBox("Normal");
  normal->setFixedSize(96, 130);
  QFont nf = normal->font();
  nf.setBold(true);
  normal->setFont(nf);
  boxes_[ibNormal] = normal;

  for (int st = 0; st < 4; ++st) {
    auto* box = new QGroupBox(kStateCaps[st]);
    QFont f = box->font();
    f.setBold(true);
    box->setFont(f);
    auto* form = new QGridLayout(box);
    form->setVerticalSpacing(3);
    auto& ls = model_.Lists[size_t(st)];
    for (int l = 0; l < 4; ++l) {
      auto* cb = Combo(ls[size_t(l)], [this, st, l](int i) {
        const bool ctrl = l == ilColor && Modifiers().Ctrl;
        model_.ListChange(eIsaState(st), eIsaList(l), i, ctrl);
      });
      QFont nf = cb->font();
      nf.setBold(false);
      cb->setFont(nf);
      lists_[size_t(st)][size_t(l)] = cb;
      form->addWidget(cb, l, 0);
    }
    // The swatch beside the colour list.
    auto* sw = new QLabel;
    sw->setFixedSize(22, 22);
    sw->setFrameShape(QFrame::Box);
    sw->setAutoFillBackground(true);
    swatch_[size_t(st)] = sw;
    form->addWidget(sw, 0, 1);
    pulls_.push_back([this, sw, st] {
      QPalette p = sw->palette();
      p.setColor(QPalette::Window, Q(model_.Swatch(eIsaState(st))));
      sw->setPalette(p);
    });
    if (st == isAlm) {
      lock_ = Combo(model_.LockList, [this](int i) { model_.LockChange(i); });
      form->addWidget(lock_, 4, 0);
      pulls_.push_back([this, box] { box->setTitle(S(model_.AlmCaption)); });
    } else if (st == isAck) {
      reset_ = Combo(model_.ResetList, [this](int i) { model_.ResetChange(i); });
      form->addWidget(reset_, 4, 0);
    }
    boxes_[size_t(st) + 1] = box;
  }
  for (QComboBox* cb : {lock_, reset_}) {
    QFont nf = cb->font();
    nf.setBold(false);
    cb->setFont(nf);
  }
  diagram_ = new TIsaDiagram(model_, {boxes_[0], boxes_[1], boxes_[2], boxes_[3], boxes_[4]});
  return diagram_;
}

QWidget* TIsaMaps1::BuildInputs() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  auto* cap = new QLabel("Device Input Channels:");
  inputs_ = new QListWidget;
  inputs_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  inputs_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  inputs_->setMinimumWidth(330);
  cap->setBuddy(inputs_);
  v->addWidget(cap);
  v->addWidget(inputs_, 1);
  connect(inputs_, &QListWidget::itemSelectionChanged, this, [this] {
    Act([&] {
      std::vector<int> sel;
      for (int i = 0; i < inputs_->count(); ++i)
        if (inputs_->item(i)->isSelected()) sel.push_back(i + 1);
      model_.ListClick(sel, inputs_->currentRow() + 1);
    });
  });
  pulls_.push_back([this] {
    const auto& lines = model_.Lines;
    while (inputs_->count() > int(lines.size())) delete inputs_->takeItem(inputs_->count() - 1);
    while (inputs_->count() < int(lines.size())) inputs_->addItem(QString());
    for (int i = 0; i < inputs_->count(); ++i) {
      auto* it = inputs_->item(i);
      if (it->text() != S(lines[size_t(i)])) it->setText(S(lines[size_t(i)]));
      const bool sel = size_t(i) < model_.Selected.size() && model_.Selected[size_t(i)];
      if (it->isSelected() != sel) it->setSelected(sel);
    }
    if (inputs_->currentRow() != model_.Focus && model_.Focus < inputs_->count())
      inputs_->setCurrentRow(model_.Focus, QItemSelectionModel::NoUpdate);
  });

  // "Remote Keys" beside the list, as they act on the focused input.
  auto* rem = new QGroupBox("Remote Keys");
  auto* rl = new QGridLayout(rem);
  auto* group = new QButtonGroup(this);
  for (int k = 0; k < 6; ++k) {
    auto* r = new QRadioButton(S(model_.RemRadios[size_t(k)].caption));
    radios_[size_t(k)] = r;
    group->addButton(r, k);
    rl->addWidget(r, k / 3, k % 3);
    connect(r, &QRadioButton::clicked, this,
            [this, k] { Act([&] { model_.RemoteKeyClick(TRemKey(k)); }); });
    pulls_.push_back([this, r, k] {
      const auto& m = model_.RemRadios[size_t(k)];
      r->setText(S(m.caption));
      r->setEnabled(m.enabled);
      if (m.checked) r->setChecked(true);
    });
  }
  pulls_.push_back([this, rem] { rem->setEnabled(model_.HasRemoteKeys()); });
  v->addWidget(rem);
  return w;
}

QWidget* TIsaMaps1::BuildOptions() {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  auto& m = model_;

  // "TEST Button", "Options", "Inverse Outputs" and the input inversion in one column.
  auto* col1 = new QVBoxLayout;
  auto* test = new QGroupBox("TEST Button");
  auto* tl = new QVBoxLayout(test);
  for (uint16_t b : {bTstBuz, bTstOt1, bTstOt2}) tl->addWidget(OptBox(m.Box(m.TstBoxes, b)));
  col1->addWidget(test);
  auto* opts = new QGroupBox("Options");
  auto* ol = new QVBoxLayout(opts);
  for (uint16_t b : {bTstInv, bTstDia, bTstVir}) ol->addWidget(OptBox(m.Box(m.TstBoxes, b)));
  col1->addWidget(opts);
  auto* invo = new QGroupBox("Inverse Outputs");
  auto* il = new QVBoxLayout(invo);
  for (uint16_t b : {bTstIn1, bTstIn2}) il->addWidget(OptBox(m.Box(m.TstBoxes, b)));
  pulls_.push_back([this, invo] { invo->setEnabled(model_.InvEnb); });
  col1->addWidget(invo);
  auto* inv = TriBox(m.InvBox, false);
  inv->setToolTip(TIsaMaps::cInvHint);
  // A click steps unticked -> ticked -> greyed -> unticked; greyed toggles each input.
  inv->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  connect(inv, &QCheckBox::clicked, this, [this] {
    Act([&] {
      const eTriState next = model_.InvBox.state == tsOff  ? tsOn
                             : model_.InvBox.state == tsOn ? tsGrey
                                                           : tsOff;
      model_.InverseClick(next);
    });
  });
  col1->addWidget(inv);
  col1->addStretch();
  h->addLayout(col1);

  // "HORN Button" with the two silence timers and their outputs.
  auto* horn = new QGroupBox("HORN Button");
  auto* hl = new QGridLayout(horn);
  hl->addWidget(new QLabel("Auto Alarm Silence:"), 0, 0);
  hl->addWidget(OptEdit(m.AlmTimEdit), 0, 1);
  hl->addWidget(OptBox(m.Box(m.HrnBoxes, bHrnAo1)), 0, 2);
  hl->addWidget(OptBox(m.Box(m.HrnBoxes, bHrnAo2)), 0, 3);
  hl->addWidget(new QLabel("Auto Ringback Silence:"), 1, 0);
  hl->addWidget(OptEdit(m.RngTimEdit), 1, 1);
  hl->addWidget(OptBox(m.Box(m.HrnBoxes, bHrnRo1)), 1, 2);
  hl->addWidget(OptBox(m.Box(m.HrnBoxes, bHrnRo2)), 1, 3);
  hl->addWidget(OptBox(m.Box(m.HrnBoxes, bHrnTgl)), 2, 0);
  hl->addWidget(OptBox(m.Box(m.HrnBoxes, bHrnBuz)), 2, 1);
  hl->addWidget(OptBox(m.Box(m.HrnBoxes, bHrnOt1)), 2, 2);
  hl->addWidget(OptBox(m.Box(m.HrnBoxes, bHrnOt2)), 2, 3);
  hl->setRowStretch(3, 1);
  h->addWidget(horn);

  // "Dimmer Options".
  auto* dim = new QGroupBox("Dimmer Options");
  auto* dl = new QFormLayout(dim);
  auto* brg = OptEdit(m.DimBrgEdit);
  pulls_.push_back([this, brg] { brg->setToolTip(S(model_.BrightnessHint)); });
  dl->addRow("Brightness:", Stepped(brg, m.DimBrgEdit, &m.DimStepEnb));
  auto* lev = OptEdit(m.DimLevEdit);
  pulls_.push_back([this, lev] { lev->setToolTip(S(model_.DimLevelHint)); });
  dl->addRow("Dim Level:", Stepped(lev, m.DimLevEdit, &m.DimStepEnb));
  dl->addRow("Dim Timer:", OptEdit(m.DimTimEdit));
  for (int i : {2, 1, 0, 3}) dl->addRow(OptBox(m.DimBoxes[size_t(i)]));
  pulls_.push_back([this, dim] { dim->setEnabled(model_.DimEnb); });
  h->addWidget(dim);

  // "Input Delay Options".
  auto* dly = new QGroupBox("Input Delay Options");
  auto* yl = new QFormLayout(dly);
  yl->addRow("Group-A:", Stepped(OptEdit(m.GraChnEdit), m.GraChnEdit, &m.GraStepEnb));
  yl->addRow("Detection-A:", DelayEdit(m.GraDetEdit));
  yl->addRow("Clearance-A:", DelayEdit(m.GraClrEdit));
  QWidget* grb[3] = {Stepped(OptEdit(m.GrbChnEdit), m.GrbChnEdit, &m.GrbStepEnb),
                     DelayEdit(m.GrbDetEdit), DelayEdit(m.GrbClrEdit)};
  yl->addRow("Group-B:", grb[0]);
  yl->addRow("Detection-B:", grb[1]);
  yl->addRow("Clearance-B:", grb[2]);
  for (int i : {2, 0, 1}) yl->addRow(OptBox(m.GrpBoxes[size_t(i)]));
  pulls_.push_back([this, dly, grb] {
    dly->setEnabled(model_.DlyEnb);
    for (QWidget* g : grb) g->setEnabled(model_.GrbEnb);
  });
  h->addWidget(dly);
  return w;
}

QWidget* TIsaMaps1::BuildSide() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  auto* desc = new QGroupBox("Isa-18.1 Sequence Descriptions");
  auto* dl = new QGridLayout(desc);
  dl->setVerticalSpacing(0);
  int row = 0;
  for (auto& b : model_.SeqBoxes) dl->addWidget(TriBox(b, true), row++, 0);
  row = 0;
  for (auto& b : model_.OptDescs) dl->addWidget(TriBox(b, true), row++, 1);
  v->addWidget(desc);

  auto* pl = new QGridLayout;
  const char* caps[5] = {"Default - T", "Default - A", "Default - N", "Default - RK",
                         "Default - Calib"};
  for (int i = 0; i < 5; ++i) {
    auto* b = new QPushButton(caps[i]);
    presets_[size_t(i)] = b;
    pl->addWidget(b, i / 3, i % 3);
    connect(b, &QPushButton::clicked, this, [this, i] {
      Act([&] {
        const tShift mods = Modifiers();
        switch (i) {
          case 0:
            model_.PresetT(mods);
            break;
          case 1:
            model_.PresetA();
            break;
          case 2:
            model_.PresetN();
            break;
          case 3:
            model_.PresetRK(mods);
            break;
          default:
            model_.PresetCalib(mods, true);
            break;
        }
      });
    });
  }
  pulls_.push_back([this] {
    presets_[2]->setEnabled(model_.PresetNEnb);
    presets_[3]->setEnabled(model_.PresetRKEnb);
    presets_[4]->setVisible(model_.CalibVisible);
  });
  v->addLayout(pl);
  return w;
}

void TIsaMaps1::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  model_.Visible = true;
  model_.Reload();
}

void TIsaMaps1::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  model_.Visible = false;
}

}  // namespace vekui
