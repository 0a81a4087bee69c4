/*
 * Builds the 382 inspector window: four step edits for the test conditions, two three-column grids
 * of names, readings and a snapshot column that is kept empty, and the "Copy Values:" edit. The
 * model's OnGrid callback rewrites the reading column. The event filter turns a press on the copy
 * edit into a clipboard copy and a wheel turn over a condition edit into a step. A press on the
 * window itself goes to the model's WindowClick.
 */
#include "calib/vek382desk1.h"

#include <QClipboard>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vekui {

namespace {

QTableWidget* MakeGrid(const char* name, const QStringList& heads,
                       const std::vector<std::string>& rows) {
  // The grid has one row per name; column 0 holds the name and column 1 is filled later by
  // ShowGrids.
  auto* g = new QTableWidget(int(rows.size()), 3);
  g->setObjectName(name);
  g->setHorizontalHeaderLabels(heads);
  g->verticalHeader()->hide();
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionMode(QAbstractItemView::NoSelection);
  for (int r = 0; r < int(rows.size()); ++r) {
    g->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(rows[size_t(r)])));
    g->setItem(r, 1, new QTableWidgetItem);
    g->setItem(r, 2, new QTableWidgetItem);  // "SnapShot": kept empty
  }
  g->resizeColumnsToContents();
  g->setColumnWidth(1, 90);
  g->setColumnWidth(2, 80);
  // The minimum height covers the header and every row, so all rows show without scrolling.
  int h = g->horizontalHeader()->sizeHint().height() + 4;
  for (int r = 0; r < g->rowCount(); ++r) h += g->rowHeight(r);
  g->setMinimumHeight(h);
  // The minimum width is the fitted name column plus the fixed 90 and 80 of columns 1 and 2, plus
  // 4.
  g->setMinimumWidth(g->columnWidth(0) + 90 + 80 + 4);
  return g;
}

}  // namespace

TVek382desk1::TVek382desk1(vek::TVek382Desk& model, QWidget* parent)
    : TFormView(model, parent), m_(model) {
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  vek::TField* sets[4] = {&model.Fvr, &model.Voltage, &model.Resistor, &model.Divisor};
  for (int i = 0; i < 4; ++i) {
    vek::TField& f = *sets[i];
    // The ▲/▼ buttons here and the wheel in eventFilter both step the same field through the
    // model's Step. The edit is kept in sets_ so the filter can find it.
    QLineEdit* edit = AddStepEdit(form, f, [this, &f](int dir) { m_.Step(f, dir); });
    edit->installEventFilter(this);
    sets_[i] = edit;
  }
  top->addLayout(form);
  auto* grids = new QHBoxLayout;
  inputs_ = MakeGrid("StringGrid1", {"Chan#", "Adc.Raw", "SnapShot"}, model.InputNames);
  values_ = MakeGrid("StringGrid2", {"Description", "Values", "SnapShot"}, model.ValueNames);
  grids->addWidget(inputs_);
  grids->addWidget(values_, 0, Qt::AlignTop);
  top->addLayout(grids);
  auto* copyForm = new QFormLayout;
  copy_ = AddEdit(copyForm, model.Copy, true);
  copy_->setToolTip("Click to copy the values, tab-separated");
  copy_->installEventFilter(this);
  top->addLayout(copyForm);
  // The grids are filled once at once, and then on every model call of OnGrid until the destructor
  // clears it.
  m_.OnGrid = [this] { ShowGrids(); };
  ShowGrids();
}

TVek382desk1::~TVek382desk1() {
  m_.OnGrid = nullptr;
}

void TVek382desk1::ShowGrids() {
  const auto fill = [](QTableWidget* g, const std::vector<std::string>& v) {
    // Only rows present in both the grid and the vector are written; a shorter vector leaves the
    // rest of the cells unchanged.
    for (int r = 0; r < g->rowCount() && r < int(v.size()); ++r) {
      const QString t = QString::fromStdString(v[size_t(r)]);
      // Text is set only when it differs, so cells that did not change are not touched.
      if (g->item(r, 1)->text() != t) g->item(r, 1)->setText(t);
    }
  };
  fill(inputs_, m_.InputValues);
  fill(values_, m_.Values);
}

bool TVek382desk1::eventFilter(QObject* o, QEvent* e) {
  if (o == copy_ && e->type() == QEvent::MouseButtonPress) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(m_.ClipboardText()));
    // Returning false lets the press still reach the edit.
    return false;
  }
  if (e->type() == QEvent::Wheel) {
    vek::TField* sets[4] = {&m_.Fvr, &m_.Voltage, &m_.Resistor, &m_.Divisor};
    for (int i = 0; i < 4; ++i)
      if (o == sets_[i]) {
        const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
        // Each wheel event is exactly one step whatever its size: positive y steps up, negative y
        // steps down. A zero vertical delta does not step, but the event is still consumed.
        if (dy != 0) Guarded([&] { m_.Step(*sets[i], dy > 0 ? 1 : -1); });
        return true;
      }
  }
  return TFormView::eventFilter(o, e);
}

void TVek382desk1::mousePressEvent(QMouseEvent* e) {
  Guarded([this] { m_.WindowClick(); });
  TFormView::mousePressEvent(e);
}

}  // namespace vekui
