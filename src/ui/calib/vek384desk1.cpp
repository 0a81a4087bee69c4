/*
 * Lays out the three 384 windows and their Qt host. TVek384cfg1 is the configuration editor with
 * its groups, button rows, sixteen feature boxes and horn/bell selection. TVek384cal1 is the
 * stay-on-top console that places the workshop beside itself. TVek384desk1 is the workshop, with
 * stepping controls on the left and four tab pages on the right. Widgets are bound to model fields
 * by object name, except the calibration record's, which are bound directly. TQtDeskHost supplies
 * a busy check that also starts the scan, a tick source, and a nested event loop that runs the
 * workshop's simulation while the console is open.
 */
#include "calib/vek384desk1.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "common/statustext.h"
#include "common/screenfit.h"
#include "editors/hornbell1.h"
#include "forms/globals.h"
#include "report/cfgtools1.h"

namespace vekui {

// ---- the configuration editor ---------------------------------------------------------------

TVek384cfg1::TVek384cfg1(vek::TVek384Cfg& model, QWidget* parent)
    : TFormView(model, parent), editor_(model) {
  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* sys = Bound(new QGroupBox, "GroupBox1");
  auto* sysForm = new QFormLayout(sys);
  AddEdit(sysForm, model.UniqeId);
  AddEdit(sysForm, model.MfgDate);
  AddEdit(sysForm, model.EpromState, true);
  AddEdit(sysForm, model.CalState, true);
  AddEdit(sysForm, model.LotNumber, true);
  left->addWidget(sys);
  auto* cfg = Bound(new QGroupBox, "GroupBox2");
  auto* cfgForm = new QFormLayout(cfg);
  for (vek::TField* f : {&model.Detection, &model.Clearance, &model.ModbusId}) AddEdit(cfgForm, *f);
  AddEdit(cfgForm, model.BuzzerPwm, true);
  AddEdit(cfgForm, model.ModelFutures);
  left->addWidget(cfg);
  // Four rows of three buttons, bound by name in exactly this order.
  const char* lines[4][3] = {{"Button1", "Button2", "Button3"},
                             {"Button4", "Button6", "Button7"},
                             {"Button8", "Button9", "Button10"},
                             {"Button5", "Button11", "Button99"}};
  for (const auto& line : lines) {
    auto* row = new QHBoxLayout;
    for (const char* n : line)
      if (n) row->addWidget(Bound(new QPushButton, n));
    left->addLayout(row);
  }
  AddCfgTools(left, model, this);
  left->addWidget(Bound(new QCheckBox, "CheckBox99"));
  left->addStretch();
  auto* bar = new QStatusBar;
  bar->setSizeGripEnabled(false);
  bar->addWidget(Bound(new TStatusText, "StatusBar1"), 1);
  left->addWidget(bar);
  top->addLayout(left);
  auto* fut = Bound(new QGroupBox, "GroupBox3");
  auto* futLay = new QVBoxLayout(fut);
  // The feature boxes are named CheckBox1 to CheckBox16; CheckBox99 above is separate.
  for (int b = 0; b < 16; ++b)
    futLay->addWidget(Bound(new QCheckBox, "CheckBox" + std::to_string(b + 1)));
  top->addWidget(fut);
  // Horn/Bell Selection: three groups of twelve.
  const int n = int(model.Inputs.size());
  // (n + 2) / 3 is n divided by three and rounded up. With 36 inputs each of the three columns
  // gets 12 rows; with 35 the last column is one short.
  top->addWidget(MakeHornBell(model, n, 3, (n + 2) / 3, true));
  // The callback uses editor_, which is the same model. The destructor clears it so the model does
  // not call a destroyed editor, and the call that follows shows the current inversions at once.
  model.OnInverse = [this] { ShowInversionFonts(this, editor_.Inputs); };
  ShowInversionFonts(this, model.Inputs);
}

TVek384cfg1::~TVek384cfg1() {
  editor_.OnInverse = nullptr;
}

// ---- the console ----------------------------------------------------------------------------

TVek384cal1::TVek384cal1(vek::TVek384Console& model, QWidget* parent)
    : TFormView(model, parent), console_(model) {
  // The console is a dialog that stays on top, with a title bar but no system buttons, because
  // CustomizeWindowHint drops the default decorations.
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);
  auto* top = new QVBoxLayout(this);
  top->addWidget(Bound(new QLabel, "Label2"));
  auto* panel = Bound(new QLabel, "Panel1");
  QFont big = panel->font();
  // The panel text is three times the normal point size.
  big.setPointSize(big.pointSize() * 3);
  panel->setFont(big);
  panel->setAlignment(Qt::AlignCenter);
  top->addWidget(panel);
  for (const char* n : {"Label1", "Label3", "Label4", "Label5", "Label6", "ProgressBar1"})
    top->addWidget(Bound(new QLabel, n));
  top->addWidget(Bound(new QCheckBox, "CheckBox1"));
  auto* row = new QHBoxLayout;
  for (const char* n : {"Button1", "Button2", "Button3"}) row->addWidget(Bound(new QPushButton, n));
  top->addLayout(row);
}

void TVek384cal1::showEvent(QShowEvent* e) {
  TFormView::showEvent(e);
  // DoOnShow lives in the console model, so the workshop is placed on the first show only and
  // later shows leave it where it is.
  if (console_.DoOnShow) return;
  console_.DoOnShow = true;
  PlaceWorkshop();
}

void TVek384cal1::mousePressEvent(QMouseEvent* e) {
  // Shift+click places the workshop beside the console again.
  if (e->modifiers() & Qt::ShiftModifier) PlaceWorkshop();
  TFormView::mousePressEvent(e);
}

void TVek384cal1::PlaceWorkshop() {
  // With no workshop window this does nothing; a hidden workshop is shown first, then moved.
  if (!Workshop) return;
  if (!Workshop->Model().Visible()) Workshop->Model().ShowOrRaise();
  const QRect g = frameGeometry();
  // The workshop's top left goes 10 pixels past the console frame's right edge, level with its
  // top. Example: a frame with right 499 and top 100 gives (510, 100).
  PlaceOnScreen(Workshop, {g.right() + 1 + 10, g.top()});
}

// ---- the workshop ---------------------------------------------------------------------------

namespace {

// A mouse press on a widget is a click of its field (group boxes: "Input Check" with Shift, a
// range group with Ctrl); a wheel turn over a numeric field is one step of it.
class TDeskEvents : public QObject {
 public:
  TDeskEvents(QObject* parent, vek::TVek384Desk& model, vek::TField& field, bool wheel)
      : QObject(parent), model_(model), field_(field), wheel_(wheel) {}

 protected:
  // The watched object is ignored because each filter serves one widget and field. Presses return
  // false, so the widget still reacts; wheel events are always consumed, even with zero delta.
  bool eventFilter(QObject*, QEvent* e) override {
    if (!wheel_ && e->type() == QEvent::MouseButtonPress) {
      Guarded([this] { field_.Click(); });
    } else if (wheel_ && e->type() == QEvent::Wheel) {
      const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
      if (dy != 0) Guarded([this, dy] { model_.Step(field_, dy > 0 ? 1 : -1); });
      return true;
    }
    return false;
  }

 private:
  vek::TVek384Desk& model_;
  vek::TField& field_;
  bool wheel_;
};

void Watch(QWidget* w, vek::TVek384Desk& model, vek::TField& field, bool wheel) {
  // The filter is parented to the widget, so it is deleted together with it.
  w->installEventFilter(new TDeskEvents(w, model, field, wheel));
}

// A numeric field of the workshop with its ▲/▼ buttons and the mouse wheel.
void AddStepEdit(QFormLayout* layout, vek::TVek384Desk& model, vek::TField& field) {
  // The qualified name calls the shared helper; without it this overload would call itself.
  QLineEdit* edit =
      vekui::AddStepEdit(layout, field, [&model, &field](int dir) { model.Step(field, dir); });
  Watch(edit, model, field, true);
}
}  // namespace

TVek384desk1::TVek384desk1(vek::TVek384Desk& model, QWidget* parent)
    : TFormView(model, parent), desk_(model) {
  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* scan = new QHBoxLayout;
  scan->addWidget(Bound(new QCheckBox, "CheckBox1"));
  scan->addWidget(Bound(new QCheckBox, "CheckBox2"));
  for (int i = 1; i <= 4; ++i)
    scan->addWidget(Bound(new QRadioButton, "RadioButton" + std::to_string(i)));
  left->addLayout(scan);
  auto* ind = new QHBoxLayout;
  // The indicator boxes appear in this order: 10 to 13, then 3 to 5.
  for (int i : {10, 11, 12, 13, 3, 4, 5})
    ind->addWidget(Bound(new QCheckBox, "CheckBox" + std::to_string(i)));
  left->addLayout(ind);
  auto* ctl = new QFormLayout;
  for (vek::TField* f : {&model.Ccp1, &model.Ccp2, &model.PwmBlue, &model.PwmRed, &model.PwmGreen,
                         &model.DimLevel, &model.BuzFreq})
    AddStepEdit(ctl, model, *f);
  left->addLayout(ctl);
  auto* ref = Bound(new QGroupBox, "GroupBox4");
  auto* refForm = new QFormLayout(ref);
  for (vek::TField* f : {&model.InVoltage, &model.InImpedance, &model.InLoss})
    AddStepEdit(refForm, model, *f);
  // Quick buttons: one row of four test voltages per range, then the two impedances.
  auto* quick = new QGridLayout;
  // Button i goes to row i / 4 and column i % 4, so i = 6 lands at row 1, column 2. QuickVolt must
  // hold at least 16 entries.
  for (int i = 0; i < 16; ++i)
    quick->addWidget(Bound(new QPushButton, model.QuickVolt[size_t(i)]->Name()), i / 4, i % 4);
  // The two impedance buttons share row 4, below the four voltage rows.
  quick->addWidget(Bound(new QPushButton, "SpeedButton17"), 4, 0);
  quick->addWidget(Bound(new QPushButton, "SpeedButton18"), 4, 1);
  refForm->addRow(quick);
  left->addWidget(ref);
  left->addWidget(Bound(new QPushButton, "Button1"));
  left->addStretch();
  top->addLayout(left);

  // Made for the smallest screen (1366x768): the controls stay at the left; what the unit
  // reports, the input check with its limits, the channel table and the calibration record
  // share the right on pages of their own.
  auto* pages = new QTabWidget;
  pages->setObjectName("DeskPages");
  top->addWidget(pages, 1);

  // "Input Check": one lamp per input, 12 per column; a Shift+click shows or hides the limits
  // beside it: the supplies and currents, then the inputs' and the run's.
  auto* checkPage = new QWidget;
  auto* middle = new QHBoxLayout(checkPage);
  auto* check = Bound(new QGroupBox, "GroupBox1");
  // A press on the group box is a click of InputCheckBox.
  Watch(check, model, model.InputCheckBox, false);
  auto* grid = new QGridLayout(check);
  // Lamp n goes to row n % 12 and column n / 12, so Shape13 starts the second column at row 0.
  for (int n = 0; n < 36; ++n) {
    auto* lamp = Bound(new QLabel, "Shape" + std::to_string(n + 1));
    lamp->setAutoFillBackground(true);
    lamp->setFrameShape(QFrame::Box);
    lamp->setMinimumWidth(60);
    grid->addWidget(lamp, n % 12, n / 12);
  }
  middle->addWidget(check, 1, Qt::AlignTop);
  for (int p = 0; p < 2; ++p) {
    auto* box = Bound(new QGroupBox, p == 0 ? "GroupBox2" : "GroupBox3");
    auto* form = new QFormLayout(box);
    // Limits 0 to 11 fill the first box and the rest fill the second, so Limits needs at least 12
    // entries.
    for (size_t i = p == 0 ? 0 : 12; i < (p == 0 ? size_t(12) : model.Limits.size()); ++i)
      AddEdit(form, *model.Limits[i])->setMinimumWidth(56);
    middle->addWidget(box, 0, Qt::AlignTop);
  }
  pages->addTab(checkPage, "Input Check");

  // What the unit reports: supplies, currents, states and the three groups.
  auto* readPage = new QWidget;
  auto* readPageLay = new QVBoxLayout(readPage);
  auto* readCols = new QHBoxLayout;
  auto* vals = new QFormLayout;
  for (vek::TField* f : {&model.Bzv, &model.ValueCheck, &model.Pv1, &model.Pv1Psu, &model.Pv2,
                         &model.RefCur, &model.ReadCur, &model.CalStates, &model.PwmDuty,
                         &model.FvrAdc})
    AddEdit(vals, *f, true);
  auto* groups = new QFormLayout;
  // Therm, ThermVal, GroupCtr and GroupMean each need at least three entries; each group lists its
  // four fields together.
  for (int g = 0; g < 3; ++g) {
    AddEdit(groups, *model.Therm[size_t(g)], true);
    AddEdit(groups, *model.ThermVal[size_t(g)], true);
    AddEdit(groups, *model.GroupCtr[size_t(g)], true);
    AddEdit(groups, *model.GroupMean[size_t(g)], true);
  }
  readCols->addLayout(vals, 1);
  readCols->addLayout(groups, 1);
  readPageLay->addLayout(readCols);
  readPageLay->addStretch();
  pages->addTab(readPage, "Readings");

  // Per input: CTR, current, ADC, levels and thresholds.
  grid_ = new QTableWidget(36, int(vek::TVek384Desk::cGridColumns.size()));
  grid_->setObjectName("StringGrid1");
  QStringList heads;
  for (const char* c : vek::TVek384Desk::cGridColumns) heads << c;
  grid_->setHorizontalHeaderLabels(heads);
  grid_->verticalHeader()->hide();
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int r = 0; r < 36; ++r) {
    // RowName counts from 1: table row 0 is named RowName(1).
    grid_->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(vek::TVek384Desk::RowName(r + 1))));
    // Every cell gets an item here, so ShowGrid and the text comparison can use item(r, c)
    // directly.
    for (int c = 1; c < grid_->columnCount(); ++c) grid_->setItem(r, c, new QTableWidgetItem);
  }
  grid_->resizeColumnToContents(0);
  for (int c = 1; c < grid_->columnCount(); ++c) grid_->setColumnWidth(c, 64);
  pages->addTab(grid_, "Channels");

  // The calibration record: the four range groups two by two, the other fields, its buttons.
  auto* calPage = new QWidget;
  auto* cal = new QVBoxLayout(calPage);
  auto* ranges = new QGridLayout;
  vek::TVek384Calib& c = model.Calib;
  int at = 0;
  for (const auto& R : c.Range) {
    // The record's fields belong to the record's own model: bound directly.
    auto* box = new QGroupBox;
    box->setObjectName(QString::fromStdString(R.Group->Name()));
    Bind(box, *R.Group);
    Watch(box, model, *R.Group, false);  // Ctrl+click loads the range's voltages
    box->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(box);
    auto* radio = new QRadioButton;
    radio->setObjectName(QString::fromStdString(R.Button->Name()));
    Bind(radio, *R.Button);
    v->addWidget(radio);
    auto* cols = new QHBoxLayout;
    auto* a = new QFormLayout;
    auto* b = new QFormLayout;
    for (vek::TField* f : {R.ClrV, R.ClrMu, R.InpK, R.OptK}) AddEdit(a, *f);
    for (vek::TField* f : {R.SetV, R.SetMu, R.LosV}) AddEdit(b, *f);
    AddEdit(b, *R.RefUa, true);
    cols->addLayout(a);
    cols->addLayout(b);
    v->addLayout(cols);
    // Range k goes to row k / 2 and column k % 2, two ranges per row.
    ranges->addWidget(box, at / 2, at % 2);
    ++at;
  }
  cal->addLayout(ranges);
  auto* other = new QGridLayout;
  std::vector<QFormLayout*> otherCols;
  for (int k = 0; k < 3; ++k) {
    otherCols.push_back(new QFormLayout);
    other->addLayout(otherCols.back(), 0, k);
  }
  int o = 0;
  for (vek::TField* f : {&c.Blue, &c.Red, &c.Green, &c.FvrOfs, &c.PsuGood, &c.PsuLow})
    AddEdit(otherCols[size_t(o++ / 3)], *f);
  for (vek::TField* f : {&c.BuzzHz, &c.ThmLow, &c.ThmHigh}) AddEdit(otherCols[2], *f, true);
  cal->addLayout(other);
  auto* btns = new QHBoxLayout;
  for (vek::TField* f : {&c.ReadBtn, &c.WriteBtn, &c.BurnBtn, &c.EraseBtn}) {
    auto* b = new QPushButton;
    b->setObjectName(QString::fromStdString(f->Name()));
    Bind(b, *f);
    btns->addWidget(b);
  }
  cal->addLayout(btns);
  cal->addStretch();
  pages->addTab(calPage, "Calibration Record");
  // The grid stays empty until the model first calls OnGrid; the destructor clears the callback.
  model.OnGrid = [this] { ShowGrid(); };
}

TVek384desk1::~TVek384desk1() {
  desk_.OnGrid = nullptr;
}

void TVek384desk1::ShowGrid() {
  for (int r = 0; r < 36; ++r) {
    // Grid must hold 36 rows. The seven strings fill columns 1 to 7, and column 0 keeps the row
    // name.
    const vek::TVek384Desk::tRow& row = desk_.Grid[size_t(r)];
    const std::string* cells[7] = {&row.ctr,   &row.ua,    &row.adc,  &row.loLev,
                                   &row.hiLev, &row.loThs, &row.hiThs};
    for (int c = 0; c < 7; ++c) {
      const QString t = QString::fromStdString(*cells[c]);
      // Only changed cells are rewritten.
      if (grid_->item(r, c + 1)->text() != t) grid_->item(r, c + 1)->setText(t);
    }
  }
}

// ---- host -----------------------------------------------------------------------------------

// The launcher's busy check; while the link is busy the 384 monitor's scan is switched on, so
// that a scanning window carries out the deferred click.
bool TQtDeskHost::IsBusy(vek::TField* sender) {
  // A set busy function replaces vek::IsBusy entirely.
  const bool b = busy ? busy(sender) : vek::IsBusy(sender, true);
  // The scan is started only when the answer is busy.
  if (b && startScan) startScan();
  return b;
}

uint16_t TQtDeskHost::Tick() {
  return tick ? tick() : vek::Tim250;
}

void TQtDeskHost::RunConsole(vek::TVek384Console& c) {
  // The console is modal in effect: the workshop polls from a timer of the nested loop until
  // the console is closed by OK or Cancel.
  QEventLoop loop;
  QTimer timer;
  timer.setInterval(pollMs);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // Closing the console by OK or Cancel hides it, and the next tick ends the loop.
    if (!c.Visible()) {
      loop.quit();
      return;
    }
    Guarded([&] {
      // Each tick runs one DoSimul step of the workshop, if there is one.
      if (desk) desk->DoSimul();
    });
  });
  // The console is shown before the timer starts; otherwise the first tick would find it hidden
  // and quit.
  c.ShowOrRaise();
  if (console) console->raise();
  timer.start();
  // exec blocks here while still handling events, so the console's buttons keep working.
  loop.exec();
}

}  // namespace vekui
