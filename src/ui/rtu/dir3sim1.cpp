/*
 * Builds the simulator window over TDir3sim1Model. It holds read-only field groups in one row, the
 * socket table below them, and a panel of keys and lamps, all bound to model fields by name. The
 * model's OnGrid hook calls Redraw, which copies the model's grid into the table; the destructor
 * clears that hook.
 */
#include "rtu/dir3sim1.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vekui {

namespace {

QGroupBox* Group(vek::TField& f) {
  auto* g = new QGroupBox;
  Bind(g, f);
  return g;
}

// A group of read-only fields in columns of at most perColumn rows.
QGroupBox* EditGroup(vek::TField& group, std::initializer_list<vek::TField*> fields,
                     int perColumn = 12) {
  auto* g = Group(group);
  auto* cols = new QHBoxLayout(g);
  QFormLayout* form = nullptr;
  int n = 0;
  for (vek::TField* f : fields) {
    // A new form column starts every perColumn fields, the first at n = 0, so form is set before
    // it is used. The twelve status fields with 6 give two columns of six; the four timing fields
    // fit in one column.
    if (n++ % perColumn == 0) cols->addLayout(form = new QFormLayout);
    AddEdit(form, *f, true)->setMinimumWidth(150);
  }
  return g;
}

}  // namespace

TDir3sim1::TDir3sim1(vek::TDir3sim1Model& model, QWidget* parent)
    : TFormView(model, parent), mon_(model) {
  // Made for the smallest screen (1366x768): the indications side by side in one row, so the
  // socket table below shows all its rows.
  auto* top = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(EditGroup(
      model.StatusGroup,
      {&model.SysSta, &model.CfgErr, &model.SfmErr, &model.RamErr, &model.NvrErr, &model.EepErr,
       &model.RegErr, &model.RtcErr, &model.WdtErr, &model.PrnErr, &model.FilErs, &model.EvnErs},
      6));
  auto* timing =
      EditGroup(model.TimingGroup, {&model.SysTime, &model.RtcTime, &model.IrgTime, &model.IrgQlt});
  // Turned top to bottom so the SetTime button goes below the timing fields instead of beside
  // them.
  static_cast<QBoxLayout*>(timing->layout())->setDirection(QBoxLayout::TopToBottom);
  static_cast<QBoxLayout*>(timing->layout())->addWidget(Bound(new QPushButton, "SetTime"));
  row->addWidget(timing);
  auto* right = new QVBoxLayout;
  right->addWidget(
      EditGroup(model.NetworkGroup, {&model.IpAdr, &model.Gateway, &model.Mask, &model.Mac}));
  auto* sys = Group(model.Get("ControlGroup"));
  auto* sysGrid = new QGridLayout(sys);
  int k = 0;
  for (const char* n : {"Reboot", "RestartPipes", "RestartNetwork", "SafeMode"}) {
    // k / 2 and k % 2 fill a 2x2 grid: Reboot and RestartPipes on the first row, RestartNetwork
    // and SafeMode on the second.
    sysGrid->addWidget(Bound(new QPushButton, n), k / 2, k % 2);
    ++k;
  }
  right->addWidget(sys);
  row->addLayout(right);
  top->addLayout(row);

  auto* socks = Group(model.SocketGroup);
  auto* sl = new QVBoxLayout(socks);
  grid_ = new QTableWidget(vek::cDir3Sockets, 9);
  grid_->setObjectName("SocketGrid");
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->hide();
  QStringList titles;
  for (const char* t : vek::cDir3SocTitles) titles << t;
  grid_->setHorizontalHeaderLabels(titles);
  // Column widths from the font's height h: h*70/11 by default, the socket, status and
  // address columns h*50/11, h*120/11 and h*100/11; rows h + 6.
  const int h = QFontMetrics(grid_->font()).height();
  // With a font 11 high, the widths are 70 by default and 50, 120 and 100 for columns 0, 1 and 5;
  // each row is 17 high.
  for (int c = 0; c < 9; ++c) grid_->setColumnWidth(c, h * 70 / 11);
  grid_->setColumnWidth(0, h * 50 / 11);
  grid_->setColumnWidth(1, h * 120 / 11);
  grid_->setColumnWidth(5, h * 100 / 11);
  for (int r = 0; r < vek::cDir3Sockets; ++r) grid_->setRowHeight(r, h + 6);
  // every socket's row and every column in sight, without scrolling
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Covers the header, every row and both frame edges, so no row is hidden once the scroll bars
  // are turned off below.
  grid_->setMinimumHeight(grid_->horizontalHeader()->sizeHint().height() +
                          vek::cDir3Sockets * (h + 6) + 2 * grid_->frameWidth());
  // The minimum width adds up the nine column widths and both frame edges.
  int wide = 2 * grid_->frameWidth();
  for (int c = 0; c < 9; ++c) wide += grid_->columnWidth(c);
  grid_->setMinimumWidth(wide);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sl->addWidget(grid_);
  top->addWidget(socks);

  auto* panel = Group(model.Get("PanelGroup"));
  auto* pl = new QGridLayout(panel);
  pl->addWidget(Bound(new QCheckBox, "StartScan"), 0, 0);
  int col = 1;
  for (const char* n : {"Reset", "HornOn", "HornOff", "Ack"})
    pl->addWidget(Bound(new QPushButton, n), 0, col++);
  vek::TField* keys[3] = {&model.TestHorn, &model.TestBell, &model.TestFault};
  for (int k = 0; k < 3; ++k) {
    // Not bound as a click: the press and the release are two actions.
    held_[k] = new QPushButton(QString::fromStdString(keys[k]->Caption()));
    held_[k]->setObjectName(QString::fromStdString(keys[k]->Name()));
    // The keys array gives the model's key numbers: TestHorn is 0, TestBell 1 and TestFault 2.
    connect(held_[k], &QPushButton::pressed, this,
            [this, k] { Guarded([this, k] { mon_.KeyDown(k); }); });
    connect(held_[k], &QPushButton::released, this,
            [this, k] { Guarded([this, k] { mon_.KeyUp(k); }); });
    pl->addWidget(held_[k], 0, col++);
  }
  col = 1;
  for (const char* n : {"Thd", "Thu", "Tbd", "Tbu", "Tfd", "Tfu"})
    pl->addWidget(Bound(new QPushButton, n), 1, col++);
  col = 1;
  for (const char* n : {"LampBell", "LampHorn", "LampFault"}) {
    auto* lamp = Bound(new QLabel, n);
    lamp->setAlignment(Qt::AlignCenter);
    // A QLabel paints its background only with autofill on, so a background colour in the lamp's
    // palette shows.
    lamp->setAutoFillBackground(true);
    pl->addWidget(lamp, 2, col++);
  }
  top->addWidget(panel);
  auto* bar = new QLabel;
  Bind(bar, model.StatusBar);
  top->addWidget(bar);

  model.OnGrid = [this] { Redraw(); };
  Redraw();
}

TDir3sim1::~TDir3sim1() {
  // Cleared so the model no longer calls Redraw on the destroyed view.
  mon_.OnGrid = nullptr;
}

void TDir3sim1::Redraw() {
  const auto& g = mon_.Grid();
  for (int r = 0; r < vek::cDir3Sockets; ++r) {
    // Socket numbers start at 1: table row r shows model grid row r + 1, and row 0 of the model's
    // grid is not shown.
    const bool failed = mon_.SocketFailed(r + 1);
    for (int c = 0; c < 9; ++c) {
      auto* item = grid_->item(r, c);
      if (!item) grid_->setItem(r, c, item = new QTableWidgetItem);
      item->setText(QString::fromStdString(g[size_t(r + 1)][size_t(c)]));
      // Each cell's colour is set on every redraw, so a socket that recovers turns back to black.
      item->setForeground(failed ? Qt::red : Qt::black);
    }
  }
}

}  // namespace vekui
