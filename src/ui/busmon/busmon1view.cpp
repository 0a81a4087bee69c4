/*
 * Lays out the Bus Monitor window and binds each widget to its model field by name: the settings
 * row, the filter row, a splitter with the transaction table over the statistics text, and a
 * status bar. TBusTable presents the model's shown rows to Qt. The model's OnRows callback tells
 * it how the rows changed and keeps the view at the bottom if it was already there. A 100 ms timer
 * calls the model's Poll on the GUI thread. The destructor stops the timer and clears both
 * callbacks, so the model, which is held by reference, no longer calls into a destroyed window.
 */
#include "busmon/busmon1view.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStringList>
#include <QTableView>
#include <QVBoxLayout>

#include "common/statustext.h"
#include "editors/vek753cfg1.h"

namespace vekui {

// The rows the model shows, as a table; failed transactions on a light red ground.
class TBusTable : public QAbstractTableModel {
 public:
  // rows_ is the number of rows Qt has been told about. It can differ from the model's ShownCount
  // until Changed runs.
  explicit TBusTable(vek::TBusMon1Model& m, QObject* parent) : QAbstractTableModel(parent), m_(m) {}
  // Only the invisible root has rows and columns, which makes the table flat.
  int rowCount(const QModelIndex& p) const override { return p.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& p) const override {
    return p.isValid() ? 0 : vek::TBusMon1Model::kColumns;
  }
  QVariant data(const QModelIndex& i, int role) const override {
    // Rows at or past the model's current count return no data, so a view that asks before Changed
    // has caught up gets empty cells.
    if (!i.isValid() || size_t(i.row()) >= m_.ShownCount()) return {};
    if (role == Qt::DisplayRole)
      return QString::fromStdString(m_.Cell(size_t(i.row()), i.column()));
    // Column 3 is the column that stretches in the view, and it repeats its text as a tooltip so a
    // cut-off cell can still be read in full.
    if (role == Qt::ToolTipRole && i.column() == 3)
      return QString::fromStdString(m_.Cell(size_t(i.row()), 3));
    // A failed transaction colours every cell of its row.
    if (role == Qt::BackgroundRole && m_.Failed(size_t(i.row()))) return QColor(255, 208, 208);
    return {};
  }
  QVariant headerData(int s, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
      return QString(vek::TBusMon1Model::ColumnTitle(s));
    return {};
  }
  // The model's rows changed: new ones at the end, or all of them.
  void Changed(bool reset) {
    const int n = int(m_.ShownCount());
    // A shrink is not reported as removed rows but as a full reset. Example: with rows_ 50, a
    // ShownCount of 20 resets the view to 20 rows, while a ShownCount of 53 inserts rows 50 to 52.
    if (reset || n < rows_) {
      beginResetModel();
      rows_ = n;
      endResetModel();
    } else if (n > rows_) {
      beginInsertRows({}, rows_, n - 1);
      rows_ = n;
      endInsertRows();
    }
  }

 private:
  vek::TBusMon1Model& m_;
  int rows_ = 0;
};

TBusMon1::TBusMon1(vek::TBusMon1Model& model, QWidget* parent)
    : TFormView(model, parent), m_(model) {
  setWindowTitle(QString::fromStdString(model.form.Caption()));
  auto* top = new QVBoxLayout(this);

  // The caption label becomes the buddy of the widget, and Bound ties the widget to the field
  // through the field's name.
  const auto labelled = [this](QHBoxLayout* row, vek::TField& f, QWidget* w) {
    auto* l = new QLabel(QString::fromStdString(f.Caption()), this);
    l->setBuddy(w);
    row->addWidget(l);
    row->addWidget(Bound(w, f.Name()));
  };
  auto* line = new QHBoxLayout;
  auto* port = new QComboBox(this);
  port->setEditable(true);
  port->setMinimumWidth(200);
  labelled(line, model.Port, port);
  labelled(line, model.Baud, new QComboBox(this));
  labelled(line, model.Parity, new QComboBox(this));
  auto* models = new QLineEdit(this);
  models->setMinimumWidth(140);
  labelled(line, model.Models, models);
  auto* window = new QLineEdit(this);
  window->setMaximumWidth(70);
  labelled(line, model.Window, window);
  line->addWidget(Bound(new QCheckBox(this), model.Listen.Name()));
  line->addStretch();
  top->addLayout(line);

  auto* filter = new QHBoxLayout;
  auto* address = new QLineEdit(this);
  address->setMaximumWidth(60);
  labelled(filter, model.Address, address);
  labelled(filter, model.Function, new QComboBox(this));
  filter->addWidget(Bound(new QCheckBox(this), model.Pause.Name()));
  filter->addWidget(Bound(new QPushButton(this), model.ClearBtn.Name()));
  filter->addWidget(Bound(new QPushButton(this), model.SaveBtn.Name()));
  filter->addStretch();
  top->addLayout(filter);

  auto* split = new QSplitter(Qt::Vertical, this);
  // The table model is parented to the window, and OnRows below drives it.
  rows_ = new TBusTable(model, this);
  table_ = new QTableView(split);
  table_->setObjectName("TransactionTable");
  table_->setModel(rows_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  // Row height is the font height plus 4 pixels, so rows stay compact because word wrap is off.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  // Column 0 is 95 pixels, column 5 is 170, and columns 1, 2 and 4 are 70 each; column 3 takes the
  // rest.
  for (int c : {0, 1, 2, 4, 5}) table_->setColumnWidth(c, c == 0 ? 95 : c == 5 ? 170 : 70);
  table_->setMinimumHeight(200);
  auto* stats = new QPlainTextEdit(split);
  stats->setReadOnly(true);
  stats->setPlaceholderText(QString::fromStdString(model.Stats.Caption()));
  Bound(stats, model.Stats.Name());
  // The table gets four parts of the splitter's height and the statistics one part.
  split->setStretchFactor(0, 4);
  split->setStretchFactor(1, 1);
  top->addWidget(split, 1);

  auto* bar = new QStatusBar(this);
  bar->setSizeGripEnabled(false);
  bar->addWidget(Bound(new TStatusText(this), model.StatusBar.Name()), 1);
  top->addWidget(bar);

  m_.OnRows = [this](bool reset) {
    // Follow the newest rows while the view is at the bottom.
    QScrollBar* v = table_->verticalScrollBar();
    // Whether the view is at the bottom is read before the rows change, because inserting raises
    // the maximum. Example: value 500 equals maximum 500; after rows are inserted the maximum
    // becomes 520 and scrollToBottom follows.
    const bool atEnd = v->value() == v->maximum();
    rows_->Changed(reset);
    // After a reset the scroll position is left to Qt.
    if (atEnd && !reset) table_->scrollToBottom();
  };
  m_.AskSaveFile = [this](const std::string& title, const std::string& filter) {
    return QFileDialog::getSaveFileName(this, QString::fromStdString(title), QString(),
                                        QtFilter(filter))
        .toStdString();
  };
  // Each tick passes the model's Poll through Guarded; the listener's data reaches the model only
  // here.
  connect(&poll_, &QTimer::timeout, this, [this] { Guarded([this] { m_.Poll(); }); });
  poll_.start(100);
  resize(960, 560);
}

TBusMon1::~TBusMon1() {
  // The timer is stopped first so no Poll runs while the callbacks are being cleared.
  poll_.stop();
  m_.OnRows = nullptr;
  m_.AskSaveFile = nullptr;
}

}  // namespace vekui
