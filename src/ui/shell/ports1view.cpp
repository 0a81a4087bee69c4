/*
 * Builds the port window in three bands: transport tabs beside a column of buttons and check
 * boxes, then the information tabs, then a status bar. The transport tabs hold the serial and
 * network fields, and the information tabs hold identification details, files, the log and three
 * pages of test groups. Each widget takes a field's name and is bound to that field by name, and
 * captions come from the model's fields. TestPage lays out a list of test groups. Within each
 * group, controls go either into a form column or into a side column of buttons, chosen by the
 * field's kind. Each group ends with its query field and a wrapped result label.
 */
#include "shell/ports1view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/statustext.h"

namespace vekui {

namespace {
// A read-only text shown whole: wrapped over lines, selectable, framed like a field.
QLabel* WrappedText(QLabel* l) {
  // Wrapping lets a long text grow downward instead of being cut off.
  l->setWordWrap(true);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->setFrameShape(QFrame::StyledPanel);
  // The minimum height is one text line plus 6 pixels for the frame, so a 16-pixel line gives 22
  // pixels.
  l->setMinimumHeight(l->fontMetrics().height() + 6);
  return l;
}

// A combo box with its caption in a form layout.
QComboBox* AddCombo(QFormLayout* fl, vek::TField& f, bool editable) {
  auto* cb = new QComboBox;
  cb->setEditable(editable);
  cb->setObjectName(QString::fromStdString(f.Name()));
  auto* l = new QLabel(QString::fromStdString(f.Caption()));
  // The buddy lets a mnemonic in the caption move focus to the combo box.
  l->setBuddy(cb);
  fl->addRow(l, cb);
  // Bound after it is placed; the box is returned so the caller can set it up further.
  Bind(cb, f);
  return cb;
}
}  // namespace

TPorts1::TPorts1(vek::TPorts1Model& model) : TFormView(model), ports_(model) {
  auto* top = new QVBoxLayout(this);
  auto* upper = new QHBoxLayout;
  top->addLayout(upper);

  // transport pages
  auto* transport = new QTabWidget;
  auto* serial = new QWidget;
  auto* sf = new QFormLayout(serial);
  // Editable so a port name not in the list can be typed; NoInsert keeps typed names out of the
  // list, and room is kept for 24 characters.
  auto* port = AddCombo(sf, model.Get("ComboBox1"), true);
  port->setInsertPolicy(QComboBox::NoInsert);
  port->setMinimumContentsLength(24);
  AddCombo(sf, model.Get("ComboBox2"), false);
  AddCombo(sf, model.Get("ComboBox3"), false);
  // The rows appear in this order, not in the order of the numbers in their names.
  for (const char* n :
       {"LabeledEdit1", "LabeledEdit10", "LabeledEdit11", "LabeledEdit20", "LabeledEdit21",
        "LabeledEdit12"})
    AddEdit(sf, model.Get(n));
  auto* net = new QWidget;
  auto* nf = new QFormLayout(net);
  for (const char* n :
       {"LabeledEdit30", "LabeledEdit31", "LabeledEdit32", "LabeledEdit33", "LabeledEdit34"})
    AddEdit(nf, model.Get(n));
  transport->addTab(serial, "Comm/Usb");
  transport->addTab(net, "Network");
  Bound(transport, "PageControl1");
  upper->addWidget(transport, 1);

  auto* buttons = new QVBoxLayout;
  for (const char* n : {"Button1", "Button51", "Button2", "Button52"})
    buttons->addWidget(Bound(new QPushButton, n));
  for (const char* n : {"CheckBox1", "CheckBox4", "CheckBox3"})
    buttons->addWidget(Bound(new QCheckBox, n));
  buttons->addStretch();
  upper->addLayout(buttons);

  // information pages
  auto* info = new QTabWidget;
  auto* details = new QWidget;
  auto* dv = new QVBoxLayout(details);
  auto* g1 = Bound(new QGroupBox, "GroupBox1");
  auto* g1f = new QFormLayout(g1);
  for (const char* n : {"AppId", "UniqeId", "MfgDate", "BootId", "BootState", "ModbusId"})
    AddEdit(g1f, model.Get(n), true);
  auto* g2 = Bound(new QGroupBox, "GroupBox2");
  auto* g2f = new QFormLayout(g2);
  for (const char* n : {"Transmit", "Receive", "Status", "LastError"})
    AddEdit(g2f, model.Get(n), true);
  // What the error means, whole: a long text wraps instead of showing only its tail.
  g2f->addRow(QString::fromStdString(model.Get("Meaning").Caption()),
              WrappedText(Bound(new QLabel, "Meaning")));
  // The fake boot id sits in a form of its own below both group boxes, outside either.
  auto* fake = new QFormLayout;
  AddEdit(fake, model.Get("FakeBootId"));
  dv->addWidget(g1);
  dv->addWidget(g2);
  dv->addLayout(fake);
  dv->addStretch();
  info->addTab(details, "Details");

  auto* files = new QWidget;
  auto* ff = new QFormLayout(files);
  // Fields File1 to File6, one row each, then the inspect button across the whole row.
  for (int i = 1; i <= 6; ++i) AddEdit(ff, model.Get("File" + std::to_string(i)), true);
  ff->addRow(Bound(new QPushButton, "InspectFiles"));
  info->addTab(files, "Files");

  auto* log = new QWidget;
  auto* lv = new QVBoxLayout(log);
  auto* memo = Bound(new QPlainTextEdit, "Memo1");
  memo->setReadOnly(true);
  // long lines wrap: the start of each ("Tx[n]=") stays in sight
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  lv->addWidget(memo);
  auto* counters = new QFormLayout;
  AddEdit(counters, model.Get("Counters"), true);
  lv->addLayout(counters);
  auto* logButtons = new QHBoxLayout;
  logButtons->addWidget(Bound(new QPushButton, "Clear"));
  logButtons->addWidget(Bound(new QPushButton, "SaveLog"));
  logButtons->addStretch();
  lv->addLayout(logButtons);
  info->addTab(log, "Log");

  // Each entry lists the group box's name first and then its controls, paired with the model's
  // test group that supplies the query and result fields.
  info->addTab(
      TestPage({{{"Group01", "LabeledEdit201", "LabeledEdit202", "Values01", "Send01", "Send02"},
                 model.Test01},
                {{"Group05", "LabeledEdit501", "LabeledEdit502", "LabeledEdit503", "Send05"},
                 model.Test05}}),
      "Coil Functions");
  info->addTab(
      TestPage(
          {{{"Group03", "LabeledEdit301", "LabeledEdit302", "Values03", "Send03", "Send04"},
            model.Test03},
           {{"Group10", "LabeledEdit101", "LabeledEdit102", "Values10", "Send10"}, model.Test10},
           {{"Group06", "LabeledEdit601", "LabeledEdit602", "Send06"}, model.Test06}}),
      "Register Functions");
  info->addTab(
      TestPage({{{"Group08", "LabeledEdit801", "LabeledEdit802", "Send08"}, model.Test08}}),
      "Diagnostic Functions");
  Bound(info, "PageControl2");
  top->addWidget(info, 1);

  auto* bar = new QStatusBar;
  bar->setSizeGripEnabled(false);
  auto* last = Bound(new TStatusText, "StatusBar1");
  last->setIndent(2);
  last->setMinimumWidth(300);
  bar->addWidget(last, 1);
  top->addWidget(bar);
}

QWidget* TPorts1::TestPage(const std::vector<TTestBox>& groups) {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  for (const TTestBox& t : groups) {
    const std::vector<std::string>& g = t.controls;
    auto* box = Bound(new QGroupBox, g.front());
    auto* h = new QHBoxLayout(box);
    auto* fl = new QFormLayout;
    auto* side = new QVBoxLayout;
    h->addLayout(fl, 1);
    h->addLayout(side);
    // Starts at 1 because element 0 names the group box itself.
    for (size_t i = 1; i < g.size(); ++i) {
      vek::TField& f = ports_.Get(g[i]);
      // Buttons go to the side column; lists go into the form capped at 120 pixels; Values10 gets
      // a multi-line edit capped at 80 pixels; any other kind becomes an edit row.
      switch (f.Kind()) {
        case vek::TFieldKind::Button:
          side->addWidget(Bound(new QPushButton, g[i]));
          break;
        case vek::TFieldKind::List: {
          auto* l = new QLabel(QString::fromStdString(f.Caption()));
          auto* lw = Bound(new QListWidget, g[i]);
          lw->setMaximumHeight(120);
          fl->addRow(l, lw);
          break;
        }
        default:
          if (g[i] == "Values10") {
            auto* l = new QLabel(QString::fromStdString(f.Caption()));
            auto* te = Bound(new QPlainTextEdit, g[i]);
            te->setMaximumHeight(80);
            fl->addRow(l, te);
          } else {
            AddEdit(fl, f);
          }
      }
    }
    // Group05 also gets 16 coil buttons, 36 pixels wide at most, in two rows of eight: coil 11
    // lands in row 1, column 3.
    if (g.front() == "Group05") {
      auto* grid = new QGridLayout;
      for (int i = 0; i < 16; ++i) {
        auto* b = Bound(new QPushButton, "Coil" + std::to_string(i));
        b->setAutoDefault(false);
        b->setMaximumWidth(36);
        grid->addWidget(b, i / 8, i % 8);
      }
      fl->addRow(grid);
    }
    // The query and result rows come after every control and the coil grid, so they always close
    // the group's form.
    AddEdit(fl, t.test.Query, true);
    // the values read wrap over as many lines as they take
    fl->addRow(QString::fromStdString(t.test.Result.Caption()),
               WrappedText(Bound(new QLabel, t.test.Result.Name())));
    // The stretch keeps the group's buttons packed at the top of the side column.
    side->addStretch();
    v->addWidget(box);
  }
  // The final stretch keeps the groups at the top of the page when it is taller than they need.
  v->addStretch();
  return page;
}

}  // namespace vekui
