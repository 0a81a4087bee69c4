#include "monitors/vek753sim1.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "forms/globals.h"
#include "isa/event1.h"

namespace vekui {

namespace {
QColor Q(vek::TColor c) {
  return QColor(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF));
}
// Grid geometry: inputs in columns of 12, a header row with the state letters.
constexpr int kPerColumn = 12, kHead = 16, kRow = 26, kNumW = 26, kBig = 20, kSmall = 9,
              kSmallStep = 12, kCellW = kNumW + kBig + 10 + 8 * kSmallStep + 14;
constexpr const char* kLetters = "IAHSFMKR";
}  // namespace

// ---- host -----------------------------------------------------------------------------------

bool TQtMonitorHost::IsBusy(vek::TField* sender, bool autoConnect) {
  return vek::IsBusy(sender, autoConnect);
}

bool TQtMonitorHost::ComBsy() {
  vek::IPortLink* l = ports_.LinkPtr();
  return l && l->ComBsy();
}

void TQtMonitorHost::PostPoll() {
  if (posted_ || !window_ || !monitor_) return;
  posted_ = true;
  QTimer::singleShot(0, window_, [this] {
    posted_ = false;
    Guarded([this] { monitor_->DoSimul(); });
    // The idle pass comes again once the queue is empty and posts the next poll.
    vek::RequestIdle();
  });
}

bool TQtMonitorHost::EventsVisible() {
  return events_ && events_->isVisible();
}

void TQtMonitorHost::ShowEvents() {
  if (!events_) return;
  events_->show();
  events_->raise();
}

vek::TEventLog& TQtMonitorHost::Events() {
  return events_->Log();
}

bool TQtMonitorHost::Confirm(const std::string& text) {
  return QMessageBox::warning(window_, QString::fromStdString(monitor_->form.Caption()),
                              QString::fromStdString(text),
                              QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// ---- the input grid -------------------------------------------------------------------------

TLampGrid::TLampGrid(vek::TMonitor& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("InputGrid");
  for (const vek::tLamp& l : model_.Lamps) l.field->OnView = [this] { update(); };
  setMinimumSize(sizeHint());
}

int TLampGrid::Rows() const {
  return std::min(model_.Desc.inputs, kPerColumn);
}

QSize TLampGrid::sizeHint() const {
  const int cols = (model_.Desc.inputs + kPerColumn - 1) / kPerColumn;
  return QSize(cols * kCellW, kHead + Rows() * kRow + 4);
}

QPoint TLampGrid::Cell(int n) const {
  return QPoint(((n - 1) / kPerColumn) * kCellW, kHead + ((n - 1) % kPerColumn) * kRow);
}

QRect TLampGrid::NumberRect(int n) const {
  const QPoint p = Cell(n);
  return QRect(p.x(), p.y(), kNumW, kRow - 2);
}

QRect TLampGrid::LampRect(int n) const {
  const QPoint p = Cell(n);
  return QRect(p.x() + kNumW, p.y() + (kRow - kBig) / 2, kBig, kBig);
}

QRect TLampGrid::AlarmRect(int n) const {
  const QPoint p = Cell(n);
  return QRect(p.x() + kNumW + kBig + 10 + kSmallStep - 2, p.y() + (kRow - kSmall) / 2 - 2,
               kSmall + 4, kSmall + 4);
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
  for (int c = 0; c < cols && stride > 1; ++c)
    for (int k = 0; k < 8; ++k)
      p.drawText(QRect(c * kCellW + kNumW + kBig + 10 + k * kSmallStep, 0, kSmallStep, kHead),
                 Qt::AlignCenter, QString(QChar(kLetters[k])));
  for (int n = 1; n <= model_.Desc.inputs; ++n) {
    const size_t at = size_t(n - 1) * stride;
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(NumberRect(n), Qt::AlignRight | Qt::AlignVCenter, QString::number(n) + " ");
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(Q(model_.Lamps[at].field->Color()));
    p.drawEllipse(LampRect(n));
    const QPoint c = Cell(n);
    for (int k = 0; k < 8 && stride > 1; ++k) {
      p.setBrush(Q(model_.Lamps[at + 1 + size_t(k)].field->Color()));
      p.drawRect(c.x() + kNumW + kBig + 10 + k * kSmallStep + 1, c.y() + (kRow - kSmall) / 2,
                 kSmall, kSmall);
    }
  }
}

void TLampGrid::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  for (int n = 1; n <= model_.Desc.inputs; ++n) {
    if (NumberRect(n).contains(at)) {
      Guarded([this, n] { model_.Numbers[size_t(n - 1)]->Click(); });
      return;
    }
    if (model_.Lamps.size() > size_t(model_.Desc.inputs) && AlarmRect(n).contains(at)) {
      Guarded([this, n] { model_.Lamps[size_t(n - 1) * 9 + 2].field->Click(); });
      return;
    }
  }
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
    }
    x += 76;
  }
}

void TLampStrip::mousePressEvent(QMouseEvent* e) {
  const int i = int(e->position().x()) / 76;
  if (i >= 0 && i < int(lamps_.size()) && lamps_[size_t(i)]->OnClick) {
    vek::TField* f = lamps_[size_t(i)];
    Guarded([f] { f->Click(); });
    return;
  }
  QWidget::mousePressEvent(e);
}

// ---- the window -----------------------------------------------------------------------------

TVek753sim1::TVek753sim1(vek::TMonitor& model, QWidget* parent)
    : TFormView(model, parent), monitor_(model) {
  auto* top = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  head->addWidget(Bound(new QCheckBox, "StartScan"));
  head->addWidget(Bound(new QCheckBox, "DxMode"));
  head->addWidget(Bound(new QCheckBox, "DxDorn"));
  if (model.InspectorBox) head->addWidget(Bound(new QCheckBox, model.InspectorBox->Name()));
  head->addStretch();
  top->addLayout(head);
  std::vector<vek::TField*> panel = {&model.LampT,   &model.LampH,    &model.LampSync,
                                     &model.LampDx,  &model.LampOut1, &model.LampOut2,
                                     &model.LampOut3};
  panel.insert(panel.end(), model.OutLamps.begin(), model.OutLamps.end());
  top->addWidget(new TLampStrip(panel, this));
  auto* clock = Bound(new QLineEdit, "ClockLine");
  clock->setReadOnly(true);
  clock->setMinimumWidth(
      fontMetrics().horizontalAdvance("Read=00/00/00 00:00:00.000  Elapsed=00:00:00.000  "
                                      "Difference=00:00:00.000  [+++]") +
      16);
  top->addWidget(clock);
  grid_ = new TLampGrid(model, this);
  top->addWidget(grid_);
  auto* keys = new QHBoxLayout;
  keys->addWidget(Bound(new QPushButton, "Reset"));
  keys->addWidget(Bound(new QPushButton, "Horn"));
  // TEST is held while the mouse button is down: press and release go to the model apart.
  auto* test = new QPushButton(QString::fromStdString(model.Test.Caption()));
  test->setObjectName("Test");
  connect(test, &QPushButton::pressed, this, [this] { Guarded([this] { monitor_.TestDown(); }); });
  connect(test, &QPushButton::released, this, [this] { Guarded([this] { monitor_.TestUp(); }); });
  keys->addWidget(test);
  keys->addWidget(Bound(new QPushButton, "Ack"));
  if (model.Unmn) keys->addWidget(Bound(new QPushButton, "Unmn"));
  for (vek::TField* m : model.ModuleTypes) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromStdString(m->Caption())));
    auto* e = Bound(new QLineEdit, m->Name());
    e->setReadOnly(true);
    row->addWidget(e);
    top->addLayout(row);
  }
  keys->addSpacing(12);
  keys->addWidget(Bound(new QPushButton, "SyncTime"));
  keys->addWidget(Bound(new QPushButton, "ShowEvents"));
  keys->addWidget(Bound(new QPushButton, "EraseEvents"));
  if (model.FreezeLeds) {
    keys->addWidget(Bound(new QPushButton, "FreezeLeds"));
    keys->addWidget(Bound(new QPushButton, "ToggleOut6"));
  }
  keys->addStretch();
  top->addLayout(keys);
  if (!model.KeyLamps.empty()) {
    // The key state lamps: "P" (panel key) and "R" (remote key) of RESET, HORN, TEST, ACK, UNMN.
    auto* strip = new TLampStrip(model.KeyLamps, this);
    strip->setObjectName("KeyLamps");
    top->addWidget(strip);
  }
  auto* bar = new QStatusBar;
  bar->setSizeGripEnabled(false);
  bar->addWidget(Bound(new QLabel, "StatusBar1"), 1);
  top->addWidget(bar);
}

TVek753sim1::~TVek753sim1() {
  for (const vek::tLamp& l : monitor_.Lamps) l.field->OnView = nullptr;
  for (vek::TField* f : {&monitor_.LampT, &monitor_.LampH, &monitor_.LampSync, &monitor_.LampDx,
                         &monitor_.LampOut1, &monitor_.LampOut2, &monitor_.LampOut3})
    f->OnView = nullptr;
  for (vek::TField* f : monitor_.OutLamps) f->OnView = nullptr;
  for (vek::TField* f : monitor_.KeyLamps) f->OnView = nullptr;
}

}  // namespace vekui
