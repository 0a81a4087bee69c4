/*
 * Lays out the Fleet window over TFleet1Model and binds its plan field, buttons, check box and
 * status text by field name. TFleetTable adapts the model's rows to a QTableView, reading every
 * cell straight from the model. A 100 ms timer calls the model's Poll, and the model reports
 * changes through OnRows, which updates the grid and the progress bar. File dialogs reach the
 * model only through the AskOpenFile and AskSaveFile callbacks, which the destructor clears
 * together with OnRows.
 */
#include "fleet/fleet1view.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include "common/statustext.h"
#include "editors/vek753cfg1.h"

namespace vekui {

// The grid: one row per unit of the plan (and per address that answered an inventory
// without a unit); failed units on a light red ground.
class TFleetTable : public QAbstractTableModel {
 public:
  TFleetTable(vek::TFleet1Model& m, QObject* parent) : QAbstractTableModel(parent), m_(m) {}
  // rows_ is the count last announced to the view, and it changes only inside Changed.
  int rowCount(const QModelIndex& p) const override { return p.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& p) const override {
    return p.isValid() ? 0 : vek::TFleet1Model::kColumns;
  }
  QVariant data(const QModelIndex& i, int role) const override {
    // Checked against the model's live count, so a read that comes before Changed has caught up
    // after the model shrank returns nothing.
    if (!i.isValid() || size_t(i.row()) >= m_.RowCount()) return {};
    // Only column 5 has a tooltip; it is the column stretched to fill the width, where text is
    // most likely cut off.
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && i.column() == 5))
      return QString::fromStdString(m_.Cell(size_t(i.row()), i.column()));
    if (role == Qt::BackgroundRole && m_.Failed(size_t(i.row()))) return QColor(255, 208, 208);
    return {};
  }
  QVariant headerData(int s, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
      return QString(vek::TFleet1Model::ColumnTitle(s));
    return {};
  }
  // A reset or a new row count rebuilds the view; otherwise every cell is marked dirty. For
  // example, 4 rows before and after with no reset emits dataChanged from (0,0) to (3,
  // kColumns-1).
  void Changed(bool reset) {
    if (reset || int(m_.RowCount()) != rows_) {
      beginResetModel();
      rows_ = int(m_.RowCount());
      endResetModel();
    } else if (rows_ > 0) {
      emit dataChanged(index(0, 0), index(rows_ - 1, vek::TFleet1Model::kColumns - 1));
    }
  }

 private:
  vek::TFleet1Model& m_;
  int rows_ = 0;
};

TFleet1::TFleet1(vek::TFleet1Model& model, QWidget* parent) : TFormView(model, parent), m_(model) {
  setWindowTitle(QString::fromStdString(model.form.Caption()));
  auto* top = new QVBoxLayout(this);

  auto* planRow = new QHBoxLayout;
  auto* plan = new QLineEdit(this);
  plan->setMinimumWidth(320);
  auto* label = new QLabel(QString::fromStdString(model.PlanFile.Caption()), this);
  label->setBuddy(plan);
  planRow->addWidget(label);
  planRow->addWidget(Bound(plan, model.PlanFile.Name()), 1);
  planRow->addWidget(Bound(new QPushButton(this), model.OpenBtn.Name()));
  top->addLayout(planRow);

  auto* actions = new QHBoxLayout;
  for (vek::TField* f : {&model.InventoryBtn, &model.DryRunBtn, &model.ApplyBtn})
    actions->addWidget(Bound(new QPushButton(this), f->Name()));
  actions->addWidget(Bound(new QCheckBox(this), model.StoreBox.Name()));
  actions->addWidget(Bound(new QPushButton(this), model.StopBtn.Name()));
  actions->addStretch();
  actions->addWidget(Bound(new QPushButton(this), model.SaveBtn.Name()));
  top->addLayout(actions);

  rows_ = new TFleetTable(model, this);
  table_ = new QTableView(this);
  table_->setObjectName("FleetTable");
  table_->setModel(rows_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
  // Column 0 gets 110, column 4 gets 140 and columns 1 to 3 get 60 each; column 5 takes the rest.
  for (int c : {0, 1, 2, 3, 4}) table_->setColumnWidth(c, c == 4 ? 140 : c == 0 ? 110 : 60);
  table_->setMinimumHeight(200);
  top->addWidget(table_, 1);

  bar_ = new QProgressBar(this);
  bar_->setObjectName(QString::fromStdString(model.Progress.Name()));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  top->addWidget(bar_);

  auto* status = new QStatusBar(this);
  status->setSizeGripEnabled(false);
  status->addWidget(Bound(new TStatusText(this), model.StatusBar.Name()), 1);
  top->addWidget(status);

  m_.OnRows = [this](bool reset) {
    rows_->Changed(reset);
    bar_->setValue(m_.Percent());
  };
  // QFileDialog gives an empty string on cancel, and that empty string is what the model receives.
  m_.AskOpenFile = [this](const std::string& title, const std::string& filter) {
    return QFileDialog::getOpenFileName(this, QString::fromStdString(title), QString(),
                                        QtFilter(filter))
        .toStdString();
  };
  m_.AskSaveFile = [this](const std::string& title, const std::string& filter) {
    return QFileDialog::getSaveFileName(this, QString::fromStdString(title), QString(),
                                        QtFilter(filter))
        .toStdString();
  };
  // Each Poll runs inside Guarded, so an error on one tick does not stop the timer.
  connect(&poll_, &QTimer::timeout, this, [this] { Guarded([this] { m_.Poll(); }); });
  poll_.start(100);
  resize(900, 480);
}

// The callbacks capture this, so they are cleared to stop the model, which outlives the window,
// from calling into a destroyed view.
TFleet1::~TFleet1() {
  poll_.stop();
  m_.OnRows = nullptr;
  m_.AskOpenFile = nullptr;
  m_.AskSaveFile = nullptr;
}

}  // namespace vekui
