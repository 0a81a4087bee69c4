/*
 * Builds the live monitor window over vek::TMonitor: a row of bound checkboxes, a strip of
 * captioned panel lamps, the painted input grid, and optional oscillator fields and rack outputs.
 * Below those come the panel keys, the clock and event actions, and a status bar. The painting
 * widgets set each field's OnView to update(), so a model change schedules a repaint. Their clicks
 * go back to the model through Guarded. TQtMonitorHost answers the model's host calls and runs
 * DoSimul as a zero-delay single-shot on the window, with at most one pending. The window's and
 * TOutputGrid's destructors reset the OnView callbacks installed here.
 */
#include "monitors/vek753sim1.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QProgressBar>
#include <QWheelEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "common/statustext.h"
#include "forms/globals.h"
#include "isa/event1.h"

namespace vekui {

namespace {
// Unpacks a 0xRRGGBB colour, masking each byte so higher bits are ignored: 0xFF8000 gives (255,
// 128, 0).
QColor Q(vek::TColor c) {
  return QColor(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF));
}
// Grid geometry: inputs in columns of 12, a header row with the state letters.
constexpr int kPerColumn = 12, kHead = 16, kRow = 26, kNumW = 26, kBig = 20, kSmall = 9,
              kSmallStep = 12, kCellW = kNumW + kBig + 10 + 8 * kSmallStep + 14;
// One header letter per state lamp column; index k (0..7) matches the k-th small square after each
// input's big lamp.
constexpr const char* kLetters = "IAHSFMKR";
}  // namespace

// ---- host -----------------------------------------------------------------------------------

bool TQtMonitorHost::IsBusy(vek::TField* sender, bool autoConnect) {
  // Passes the check straight to the shared busy test.
  return vek::IsBusy(sender, autoConnect);
}

// With no port link there is nothing to wait for, so this reports not busy.
bool TQtMonitorHost::ComBsy() {
  vek::IPortLink* l = ports_.LinkPtr();
  return l && l->ComBsy();
}

// Returns early while a poll is pending, or before SetWindow has given a window and a model.
void TQtMonitorHost::PostPoll() {
  if (posted_ || !window_ || !monitor_) return;
  posted_ = true;
  // window_ is the context object, so Qt drops the queued call if the window is destroyed first.
  QTimer::singleShot(0, window_, [this] {
    // The flag is cleared before DoSimul runs, so a poll requested during the simulation step can
    // be posted again.
    posted_ = false;
    Guarded([this] { monitor_->DoSimul(); });
    // The idle pass comes again once the queue is empty and posts the next poll.
    vek::RequestIdle();
  });
}

// A null event viewer counts as hidden.
bool TQtMonitorHost::EventsVisible() {
  return events_ && events_->isVisible();
}

void TQtMonitorHost::ShowEvents() {
  if (!events_) return;
  events_->show();
  events_->raise();
}

void TQtMonitorHost::HideEvents() {
  if (events_) events_->hide();
}

vek::TEventLog& TQtMonitorHost::Events() {
  return events_->Log();
}

// The title is the monitor form's caption; only Ok returns true, and Cancel or closing the box
// returns false. SetWindow must have set monitor_.
bool TQtMonitorHost::Confirm(const std::string& text) {
  return QMessageBox::warning(window_, QString::fromStdString(monitor_->form.Caption()),
                              QString::fromStdString(text),
                              QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// ---- the input grid -------------------------------------------------------------------------

TLampGrid::TLampGrid(vek::TMonitor& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("InputGrid");
  // update() only queues a paint, so many field changes in one pass are drawn in a single
  // paintEvent.
  for (const vek::tLamp& l : model_.Lamps) l.field->OnView = [this] { update(); };
  setMinimumSize(sizeHint());
}

// Columns hold at most kPerColumn inputs: 30 inputs give 12 rows, 5 inputs give 5.
int TLampGrid::Rows() const {
  return std::min(model_.Desc.inputs, kPerColumn);
}

QSize TLampGrid::sizeHint() const {
  // Rounds up: 30 inputs give (30 + 11) / 12 = 3 columns, 3 * 166 = 498 pixels wide and 16 + 12 *
  // 26 + 4 = 332 high.
  const int cols = (model_.Desc.inputs + kPerColumn - 1) / kPerColumn;
  return QSize(cols * kCellW, kHead + Rows() * kRow + 4);
}

QPoint TLampGrid::Cell(int n) const {
  // Inputs are 1-based and fill a column top to bottom before the next: n = 13 lands at column 1,
  // row 0, i.e. (166, 16).
  return QPoint(((n - 1) / kPerColumn) * kCellW, kHead + ((n - 1) % kPerColumn) * kRow);
}

QRect TLampGrid::NumberRect(int n) const {
  const QPoint p = Cell(n);
  return QRect(p.x(), p.y(), kNumW, kRow - 2);
}

QRect TLampGrid::LampRect(int n) const {
  const QPoint p = Cell(n);
  // The big lamp sits right of the number, centred vertically: (26 - 20) / 2 = 3 pixels down.
  return QRect(p.x() + kNumW, p.y() + (kRow - kBig) / 2, kBig, kBig);
}

QRect TLampGrid::AlarmRect(int n) const {
  const QPoint p = Cell(n);
  // Covers the second state square (k = 1) with a 2-pixel margin around it: the square drawn at x0
  // + 13..x0 + 22, y 8..17 lies inside this 13-pixel box.
  return QRect(p.x() + kNumW + kBig + 10 + kSmallStep - 2, p.y() + (kRow - kSmall) / 2 - 2,
               kSmall + 4, kSmall + 4);
}

bool TLampGrid::event(QEvent* e) {
  // Over the letters of the header: what the letter's column shows.
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const QPoint at = help->pos();
    // x is measured from the first state square within the pointer's column; it is negative over
    // the number and big lamp.
    const int x = at.x() % kCellW - (kNumW + kBig + 10);
    // stride is the number of lamps per input; the max keeps a model with zero inputs from
    // dividing by zero.
    const size_t stride = model_.Lamps.size() / size_t(std::max(model_.Desc.inputs, 1));
    // Only grids with state lamps have header letters, so only they get these tooltips.
    if (stride > 1 && at.y() < kHead && x >= 0 && x < 8 * kSmallStep) {
      // Each letter owns kSmallStep pixels: x = 30 gives k = 2, the third letter.
      const int k = x / kSmallStep;
      QToolTip::showText(help->globalPos(),
                         QString("%1: %2").arg(vek::StateLampLetter(k), vek::StateLampHint(k)),
                         this);
      return true;
    }
  }
  return QWidget::event(e);
}

void TLampGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.8);
  const int cols = (model_.Desc.inputs + kPerColumn - 1) / kPerColumn;
  p.setFont(small);
  p.setPen(palette().color(QPalette::WindowText));
  const size_t stride = model_.Lamps.size() / size_t(model_.Desc.inputs);  // 9, or 1 on a rack
  // The header letters are drawn once per column and only when each input has state lamps.
  for (int c = 0; c < cols && stride > 1; ++c)
    for (int k = 0; k < 8; ++k)
      p.drawText(QRect(c * kCellW + kNumW + kBig + 10 + k * kSmallStep, 0, kSmallStep, kHead),
                 Qt::AlignCenter, QString(QChar(kLetters[k])));
  for (int n = 1; n <= model_.Desc.inputs; ++n) {
    // Input n's big lamp is at (n-1)*stride; with stride 9, input 2 uses index 9 and its state
    // lamps 10..17.
    const size_t at = size_t(n - 1) * stride;
    // The header was drawn in the smaller font; numbers use the widget's own.
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(NumberRect(n), Qt::AlignRight | Qt::AlignVCenter, QString::number(n) + " ");
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(Q(model_.Lamps[at].field->Color()));
    p.drawEllipse(LampRect(n));
    const QPoint c = Cell(n);
    // Each state square is inset 1 pixel into its kSmallStep slot, centred vertically in the row.
    for (int k = 0; k < 8 && stride > 1; ++k) {
      p.setBrush(Q(model_.Lamps[at + 1 + size_t(k)].field->Color()));
      p.drawRect(c.x() + kNumW + kBig + 10 + k * kSmallStep + 1, c.y() + (kRow - kSmall) / 2,
                 kSmall, kSmall);
    }
  }
}

void TLampGrid::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // Inputs are tested in order; the first rect that holds the point takes the click.
  for (int n = 1; n <= model_.Desc.inputs; ++n) {
    if (NumberRect(n).contains(at)) {
      Guarded([this, n] { model_.Numbers[size_t(n - 1)]->Click(); });
      return;
    }
    // Alarm clicks count only when state lamps exist. The lamp index assumes 9 lamps per input,
    // and +2 is the second state lamp, the one AlarmRect covers.
    if (model_.Lamps.size() > size_t(model_.Desc.inputs) && AlarmRect(n).contains(at)) {
      Guarded([this, n] { model_.Lamps[size_t(n - 1) * 9 + 2].field->Click(); });
      return;
    }
  }
  // Presses outside every number and alarm rect go to the default handling.
  QWidget::mousePressEvent(e);
}

// ---- the panel lamps ------------------------------------------------------------------------

TLampStrip::TLampStrip(std::vector<vek::TField*> lamps, QWidget* parent)
    : QWidget(parent), lamps_(std::move(lamps)) {
  setObjectName("PanelLamps");
  for (vek::TField* f : lamps_) f->OnView = [this] { update(); };
  setMinimumSize(sizeHint());
}

QSize TLampStrip::sizeHint() const {
  // Sized for every lamp, hidden ones included, at 76 pixels each.
  return QSize(int(lamps_.size()) * 76, 40);
}

void TLampStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  int x = 0;
  for (vek::TField* f : lamps_) {
    if (f->Visible()) {
      p.setPen(QPen(Qt::darkGray, 1));
      p.setBrush(Q(f->Color()));
      p.drawEllipse(QRect(x + 28, 2, 18, 18));
      p.setPen(palette().color(QPalette::WindowText));
      p.drawText(QRect(x, 22, 74, 16), Qt::AlignCenter, QString::fromStdString(f->Caption()));
      x += 76;  // hidden lamps leave no gap
    }
  }
}

void TLampStrip::mousePressEvent(QMouseEvent* e) {
  // Slot index of the press, in the same 76-pixel steps paintEvent uses.
  int i = int(e->position().x()) / 76;
  vek::TField* f = nullptr;
  // Counts down through the visible lamps only, matching paint order: x = 160 gives slot 2, the
  // third visible lamp.
  for (vek::TField* l : lamps_)
    if (l->Visible() && i-- == 0) f = l;
  // Lamps without an OnClick, and presses past the last visible lamp, fall through to the default
  // handling.
  if (f && f->OnClick) {
    Guarded([f] { f->Click(); });
    return;
  }
  QWidget::mousePressEvent(e);
}

// ---- the 493's outputs ----------------------------------------------------------------------

namespace {
// Output grid geometry: one row of sixteen columns per module; the rows of a column are the
// number, the output lamp, the fault lamp, the "Out" box and the "Pulse" box.
constexpr int kOutCol = 24, kOutLead = 44, kOutRowH = 14, kOutRows = 5, kOutGap = 8;
// One name per row of a module; the number row is left unlabelled.
constexpr const char* kOutRowNames[] = {"", "Output", "Fault", "Out", "Pulse"};
}  // namespace

TOutputGrid::TOutputGrid(vek::TMonitor& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("OutputGrid");
  for (const auto* v : {&model_.OutputLamps, &model_.FaultLamps, &model_.OutBoxes,
                        &model_.PulseBoxes})
    for (vek::TField* f : *v) f->OnView = [this] { update(); };
  setMinimumSize(sizeHint());
}

// Clears the callbacks set in the constructor so a later model change no longer calls update() on
// this widget.
TOutputGrid::~TOutputGrid() {
  for (const auto* v : {&model_.OutputLamps, &model_.FaultLamps, &model_.OutBoxes,
                        &model_.PulseBoxes})
    for (vek::TField* f : *v) f->OnView = nullptr;
}

QSize TOutputGrid::sizeHint() const {
  // Always sized for three modules: 44 + 16 * 24 + 4 = 432 wide, 3 * (5 * 14 + 8) = 234 high.
  return QSize(kOutLead + 16 * kOutCol + 4, 3 * (kOutRows * kOutRowH + kOutGap));
}

QPoint TOutputGrid::Cell(int n) const {
  // Sixteen outputs per module row: n = 20 is module 1, column 3, at (44 + 72, 78).
  const int k = (n - 1) / 16, b = (n - 1) % 16;
  return QPoint(kOutLead + b * kOutCol, k * (kOutRows * kOutRowH + kOutGap));
}

QRect TOutputGrid::OutputRect(int n) const {
  const QPoint p = Cell(n);
  // An 11-pixel square centred in its 24-pixel column: (24 - 11) / 2 = 6 in, one row below the
  // number.
  return QRect(p.x() + (kOutCol - 11) / 2, p.y() + kOutRowH + 1, 11, 11);
}

QRect TOutputGrid::FaultRect(int n) const {
  return OutputRect(n).translated(0, kOutRowH);
}

QRect TOutputGrid::OutBoxRect(int n) const {
  return OutputRect(n).translated(0, 2 * kOutRowH);
}

QRect TOutputGrid::PulseBoxRect(int n) const {
  return OutputRect(n).translated(0, 3 * kOutRowH);
}

void TOutputGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.75);
  p.setFont(small);
  const QColor text = palette().color(QPalette::WindowText);
  // Row names are drawn for three modules, skipping r = 0, the number row.
  for (int k = 0; k < 3; ++k) {
    const int y = k * (kOutRows * kOutRowH + kOutGap);
    p.setPen(text);
    for (int r = 1; r < kOutRows; ++r)
      p.drawText(QRect(0, y + r * kOutRowH, kOutLead - 4, kOutRowH),
                 Qt::AlignRight | Qt::AlignVCenter, kOutRowNames[r]);
  }
  // Iterates OutputLamps; FaultLamps, OutBoxes and PulseBoxes are indexed alike and must be at
  // least as long.
  for (int n = 1; n <= int(model_.OutputLamps.size()); ++n) {
    const size_t i = size_t(n - 1);
    const QPoint c = Cell(n);
    p.setPen(text);
    p.drawText(QRect(c.x(), c.y(), kOutCol, kOutRowH), Qt::AlignCenter, QString::number(n));
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(Q(model_.OutputLamps[i]->Color()));
    p.drawEllipse(OutputRect(n));
    p.setBrush(Q(model_.FaultLamps[i]->Color()));
    p.drawEllipse(FaultRect(n));
    // Both boxes are drawn the same way; a checked one gets a tick of two lines.
    for (const auto& [r, f] : {std::pair{OutBoxRect(n), model_.OutBoxes[i]},
                               std::pair{PulseBoxRect(n), model_.PulseBoxes[i]}}) {
      p.setBrush(palette().color(QPalette::Base));
      p.setPen(QPen(palette().color(QPalette::Mid), 1));
      p.drawRect(r);
      if (f->Checked()) {
        p.setPen(QPen(text, 2));
        p.drawLine(r.left() + 2, r.center().y(), r.center().x(), r.bottom() - 2);
        p.drawLine(r.center().x(), r.bottom() - 2, r.right() - 2, r.top() + 2);
      }
    }
  }
}

void TOutputGrid::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  for (int n = 1; n <= int(model_.OutBoxes.size()); ++n) {
    const size_t i = size_t(n - 1);
    // The hit area is 3 pixels wider on each side and 2 taller than the drawn box.
    if (OutBoxRect(n).adjusted(-3, -2, 3, 2).contains(at)) {
      Guarded([this, n, i] {
        // The module (n-1)/16 is told first, then the box is toggled through the operator's path.
        model_.OutEntered((n - 1) / 16);
        model_.OutBoxes[i]->UserChecked(!model_.OutBoxes[i]->Checked());
      });
      // Repaints at once as well, in case the click did not reach the box's OnView.
      update();
      return;
    }
    if (PulseBoxRect(n).adjusted(-3, -2, 3, 2).contains(at)) {
      Guarded([this, i] { model_.PulseBoxes[i]->UserChecked(!model_.PulseBoxes[i]->Checked()); });
      update();
      return;
    }
  }
  QWidget::mousePressEvent(e);
}

namespace {
// "OscTune:" steps with the mouse wheel too.
class TWheelEdit : public QLineEdit {
 public:
  explicit TWheelEdit(vek::TMonitor& m) : m_(m) {}

 protected:
  // Any non-zero vertical turn is one step, up for positive angles. The event is accepted so the
  // wheel does not also scroll the parent.
  void wheelEvent(QWheelEvent* e) override {
    const int d = e->angleDelta().y();
    if (d) Guarded([this, d] { m_.OscStep(d > 0 ? 1 : -1); });
    e->accept();
  }

 private:
  vek::TMonitor& m_;
};
}  // namespace

void TVek753sim1::AddOscPanel(QVBoxLayout* top) {
  auto* row = new QHBoxLayout;
  QFormLayout* forms[2] = {new QFormLayout, new QFormLayout};
  // The first eight fields go to the left form, the rest to the right.
  for (size_t k = 0; k < monitor_.OscFields.size(); ++k) {
    vek::TField& f = *monitor_.OscFields[k];
    QFormLayout* form = forms[k < 8 ? 0 : 1];
    if (k == 0) {  // "OscTune:" with its arrows
      auto* label = new QLabel(QString::fromStdString(f.Caption()));
      auto* edit = new TWheelEdit(monitor_);
      edit->setReadOnly(true);
      edit->setObjectName(QString::fromStdString(f.Name()));
      // The same "vekLabel" property links an edit to its label elsewhere in these views.
      edit->setProperty("vekLabel", QVariant::fromValue(label));
      label->setBuddy(edit);
      Bind(edit, f);
      auto* tune = new QHBoxLayout;
      tune->addWidget(edit);
      // The up and down buttons are found by field name, like the other Bound widgets.
      tune->addWidget(Bound(new QPushButton, "OscUp"));
      tune->addWidget(Bound(new QPushButton, "OscDown"));
      form->addRow(label, tune);
    } else {
      AddEdit(form, f, true);
    }
  }
  row->addLayout(forms[0]);
  row->addLayout(forms[1]);
  top->addLayout(row);
}

void TVek753sim1::AddRackOutputs(QVBoxLayout* top) {
  outputs_ = new TOutputGrid(monitor_, this);
  auto* row = new QHBoxLayout;
  row->addWidget(outputs_);
  auto* side = new QVBoxLayout;
  // The override chasers are tri-state boxes; the model keeps the state as an index.
  for (vek::TField* o : monitor_.Overrides) {
    auto* box = new QCheckBox(QString::fromStdString(o->Caption()));
    box->setObjectName(QString::fromStdString(o->Name()));
    box->setTristate(true);
    const auto pull = [box, o] {
      // Index 1 is checked and 0 unchecked; any other index shows as partly checked.
      const Qt::CheckState st = o->Index() == 1   ? Qt::Checked
                                : o->Index() == 0 ? Qt::Unchecked
                                                  : Qt::PartiallyChecked;
      // Only a changed state is set.
      if (box->checkState() != st) box->setCheckState(st);
      box->setVisible(o->Visible());
    };
    o->OnView = pull;
    pull();
    // clicked is emitted only for the user's clicks, so setCheckState in pull never feeds back
    // into the model.
    connect(box, &QCheckBox::clicked, this, [box, o] {
      const Qt::CheckState st = box->checkState();
      Guarded([o, st] {
        // Partly checked goes back as index 2.
        o->UserIndex(st == Qt::Checked ? 1 : st == Qt::Unchecked ? 0 : 2);
      });
    });
    side->addWidget(box);
  }
  side->addStretch();
  row->addLayout(side);
  row->addStretch();
  top->addLayout(row);
  auto* bar = new QProgressBar;
  bar->setObjectName("LitLamps");
  // 48 is the three modules of sixteen outputs.
  bar->setRange(0, 48);
  bar->setFormat("%v of 48 lamps lit");
  const auto pull = [this, bar] { bar->setValue(std::stoi(monitor_.LitBar->Text())); };
  monitor_.LitBar->OnView = pull;
  pull();
  top->addWidget(bar);
}

// ---- the window -----------------------------------------------------------------------------

TVek753sim1::TVek753sim1(vek::TMonitor& model, QWidget* parent)
    : TFormView(model, parent), monitor_(model) {
  auto* top = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  head->addWidget(Bound(new QCheckBox, "StartScan"));
  head->addWidget(Bound(new QCheckBox, "DxMode"));
  head->addWidget(Bound(new QCheckBox, "DxDorn"));
  // Optional fields are added only when the model has them; every box is bound by field name.
  if (model.InspectorBox) head->addWidget(Bound(new QCheckBox, model.InspectorBox->Name()));
  for (vek::TField* f : {model.SetTimeBox, model.VirtualDx, model.OscTuneBox})
    if (f) head->addWidget(Bound(new QCheckBox, f->Name()));
  head->addStretch();
  top->addLayout(head);
  // Lamp order: the seven fixed lamps, then OutLamps, then the optional ones; hidden lamps close
  // up in the strip.
  std::vector<vek::TField*> panel = {&model.LampT,   &model.LampH,    &model.LampSync,
                                     &model.LampDx,  &model.LampOut1, &model.LampOut2,
                                     &model.LampOut3};
  panel.insert(panel.end(), model.OutLamps.begin(), model.OutLamps.end());
  for (vek::TField* f : {model.LampTimVld, model.LampExq, model.LampIrgLock})
    if (f) panel.push_back(f);
  top->addWidget(new TLampStrip(panel, this));
  auto* clock = Bound(new QLineEdit, "ClockLine");
  clock->setReadOnly(true);
  // Wide enough for the widest clock reading, plus 16 pixels.
  clock->setMinimumWidth(
      fontMetrics().horizontalAdvance("Read=00/00/00 00:00:00.000  Elapsed=00:00:00.000  "
                                      "Difference=00:00:00.000  [+++]") +
      16);
  top->addWidget(clock);
  grid_ = new TLampGrid(model, this);
  top->addWidget(grid_);
  // More lamps than inputs means each input has state lamps, so the legend is shown.
  if (model.Lamps.size() > size_t(model.Desc.inputs)) {
    // What the state letters of the grid's header stand for.
    auto* legend = new QLabel(QString::fromStdString(vek::StateLampLegend()));
    legend->setObjectName("StateLegend");
    legend->setWordWrap(true);
    QFont f = legend->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    legend->setFont(f);
    top->addWidget(legend);
  }
  if (!model.OscFields.empty()) AddOscPanel(top);
  if (!model.OutBoxes.empty()) AddRackOutputs(top);
  // The panel keys; on the 384 each key's "P" (panel) and "R" (remote) state lamps stand under
  // its own button.
  std::vector<QPushButton*> keyButtons;
  keyButtons.push_back(Bound(new QPushButton, "Reset"));
  keyButtons.push_back(Bound(new QPushButton, "Horn"));
  // TEST is held while the mouse button is down: press and release go to the model apart.
  auto* test = new QPushButton(QString::fromStdString(model.Test.Caption()));
  test->setObjectName("Test");
  connect(test, &QPushButton::pressed, this, [this] { Guarded([this] { monitor_.TestDown(); }); });
  connect(test, &QPushButton::released, this, [this] { Guarded([this] { monitor_.TestUp(); }); });
  keyButtons.push_back(test);
  keyButtons.push_back(Bound(new QPushButton, "Ack"));
  if (model.Unmn) keyButtons.push_back(Bound(new QPushButton, "Unmn"));
  for (vek::TField* m : model.ModuleTypes) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromStdString(m->Caption())));
    // Each module type is shown read-only on its own captioned row.
    auto* e = Bound(new QLineEdit, m->Name());
    e->setReadOnly(true);
    row->addWidget(e);
    top->addLayout(row);
  }
  auto* keys = new QGridLayout;
  // Pairing needs exactly two lamps per button: five buttons need ten lamps. Otherwise the lamps
  // go into one strip below.
  const bool paired = !model.KeyLamps.empty() && model.KeyLamps.size() == 2 * keyButtons.size();
  for (size_t i = 0; i < keyButtons.size(); ++i) {
    keys->addWidget(keyButtons[i], 0, int(i));
    if (!paired) continue;
    auto* pair = new TLampStrip({model.KeyLamps[2 * i], model.KeyLamps[2 * i + 1]}, this);
    pair->setObjectName("KeyLamps" + keyButtons[i]->objectName());
    // '&' marks a mnemonic in a button text; it is stripped for the tooltip.
    const QString key = keyButtons[i]->text().remove('&');
    pair->setToolTip(key + " key: P pressed on the panel, R pressed remotely");
    keys->addWidget(pair, 1, int(i), Qt::AlignHCenter);
  }
  // The stretch after the last button keeps the keys packed to the left.
  keys->setColumnStretch(int(keyButtons.size()), 1);
  top->addLayout(keys);
  // The clock and event actions on a row of their own: the panel keys' row keeps room for
  // every caption whole.
  auto* acts = new QHBoxLayout;
  acts->addWidget(Bound(new QPushButton, "SyncTime"));
  acts->addWidget(Bound(new QPushButton, "ShowEvents"));
  acts->addWidget(Bound(new QPushButton, "EraseEvents"));
  // FreezeLeds and ToggleOut6 are offered only when the model has FreezeLeds.
  if (model.FreezeLeds) {
    acts->addWidget(Bound(new QPushButton, "FreezeLeds"));
    acts->addWidget(Bound(new QPushButton, "ToggleOut6"));
  }
  acts->addStretch();
  top->addLayout(acts);
  if (!model.KeyLamps.empty() && !paired) {
    // The key state lamps: "P" (panel key) and "R" (remote key) of RESET, HORN, TEST, ACK, UNMN.
    auto* strip = new TLampStrip(model.KeyLamps, this);
    strip->setObjectName("KeyLamps");
    top->addWidget(strip);
  }
  auto* bar = new QStatusBar;
  bar->setSizeGripEnabled(false);
  // Stretch factor 1 lets the status text take the bar's width.
  bar->addWidget(Bound(new TStatusText, "StatusBar1"), 1);
  top->addWidget(bar);
}

// Clears every OnView this window, its grid and its strips set, including the override boxes and
// the lit-lamp bar. The output grid clears its own.
TVek753sim1::~TVek753sim1() {
  for (const vek::tLamp& l : monitor_.Lamps) l.field->OnView = nullptr;
  for (vek::TField* f : {&monitor_.LampT, &monitor_.LampH, &monitor_.LampSync, &monitor_.LampDx,
                         &monitor_.LampOut1, &monitor_.LampOut2, &monitor_.LampOut3})
    f->OnView = nullptr;
  for (vek::TField* f : monitor_.OutLamps) f->OnView = nullptr;
  for (vek::TField* f :
       {monitor_.LampTimVld, monitor_.LampExq, monitor_.LampIrgLock, monitor_.LitBar})
    if (f) f->OnView = nullptr;
  for (vek::TField* f : monitor_.Overrides) f->OnView = nullptr;
  for (vek::TField* f : monitor_.KeyLamps) f->OnView = nullptr;
}

}  // namespace vekui
