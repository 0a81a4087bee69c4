/*
 * Qt view of the Dir3file1 model: six file rows with choose and action buttons, a read-only 7 by 9
 * grid, three rows of buttons, a status line and a progress bar. The constructor installs the
 * model's OnGrid, Progress.OnView, Dialog and Confirm hooks, so the model can redraw, move the bar
 * and ask the user through this window. The destructor clears all four hooks. A double click on a
 * file edit and its choose button both call DoubleClick for that row's field.
 */
#include "rtu/dir3file1.h"

#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStringList>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/basics.h"

namespace vekui {

namespace {

// "Description|pattern|Description|pattern" in Qt's form.
QString Filter(const std::string& f) {
  // Parts are taken two at a time and a trailing odd part is dropped: "Binary|*.bin;*.hex|All|*.*"
  // gives "Binary (*.bin *.hex);;All (*.*)".
  const QStringList parts = QString::fromStdString(f).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return out.join(";;");
}

}  // namespace

TDir3file1::TDir3file1(vek::TDir3file1Model& model, QWidget* parent)
    : TFormView(model, parent), m_(model) {
  setWindowTitle(QString::fromStdString(model.form.Caption()));
  auto* top = new QVBoxLayout(this);

  auto* files = new QGridLayout;
  for (int i = 0; i < 6; ++i) {
    // Rows 0-2 take UpFile and UpBtn, and rows 3-5 take DownFile and DownBtn at i - 3, so row 4 is
    // the second download.
    vek::TField& f = i < 3 ? *model.UpFile[size_t(i)] : *model.DownFile[size_t(i - 3)];
    vek::TField& b = i < 3 ? *model.UpBtn[size_t(i)] : *model.DownBtn[size_t(i - 3)];
    // the row's caption ("Applic File:", ...) labels the row; the field holds the path
    auto* label = new QLabel(QString::fromStdString(f.Caption()), this);
    edits_[i] = Bound(new QLineEdit(this), f.Name());
    label->setBuddy(edits_[i]);
    edits_[i]->setMinimumWidth(360);
    edits_[i]->setToolTip("Double click or \u2026 to choose the file");
    edits_[i]->installEventFilter(this);
    files->addWidget(label, i, 0);
    files->addWidget(edits_[i], i, 1);
    files->addWidget(ChooseButton(f, [this, &f] { m_.DoubleClick(f); }), i, 2);
    files->addWidget(Bound(new QPushButton(this), b.Name()), i, 3);
  }
  top->addLayout(files);

  grid_ = new QTableWidget(7, 9, this);
  grid_->setObjectName("StringGrid1");
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Column 0 is 100 wide, columns 5 and 6 are 80, column 8 is 130 and the rest are 70. The minimum
  // height fits seven 24-pixel rows plus 4.
  for (int c = 0; c < 9; ++c)
    grid_->setColumnWidth(c, c == 0 ? 100 : c == 5 || c == 6 ? 80 : c == 8 ? 130 : 70);
  grid_->setMinimumHeight(7 * 24 + 4);
  top->addWidget(grid_);

  auto* buttons = new QGridLayout;
  int col = 0;
  for (vek::TField* b : {&model.CheckBtn, &model.CancelBtn, &model.EncapBtn, &model.AppBtn})
    buttons->addWidget(Bound(new QPushButton(this), b->Name()), 0, col++);
  col = 0;
  for (vek::TField* b : model.EraseBtn)
    buttons->addWidget(Bound(new QPushButton(this), b->Name()), 1, col++);
  col = 0;
  for (vek::TField* b : model.SysBtn)
    buttons->addWidget(Bound(new QPushButton(this), b->Name()), 2, col++);
  top->addLayout(buttons);

  auto* status = new QHBoxLayout;
  auto* caption = new QLabel(this);
  caption->setText(QString::fromStdString(model.Status.Caption()));
  status->addWidget(caption);
  auto* line = new QLineEdit(this);
  line->setReadOnly(true);
  Bound(line, "Label1");
  status->addWidget(line, 1);
  top->addLayout(status);
  bar_ = new QProgressBar(this);
  bar_->setObjectName("ProgressBar1");
  bar_->setTextVisible(false);
  top->addWidget(bar_);
  top->addWidget(Bound(new QStatusBar(this), "StatusBar1"));

  m_.OnGrid = [this] { ShowGrid(); };
  m_.Progress.OnView = [this] {
    // The maximum is at least 1, so a zero ProgressMax does not turn the bar into a busy
    // indicator. Text that is not a number leaves pos at 0, and the value is clamped: ProgressMax
    // 0 with text "5" gives range 0-1 at value 1.
    bar_->setRange(0, std::max(m_.ProgressMax, 1));
    int32_t pos = 0;
    vek::TryStrToInt(m_.Progress.Text(), pos);
    bar_->setValue(std::min(pos, bar_->maximum()));
  };
  m_.Dialog = [this](bool save, const std::string& title, const std::string& filter,
                     const std::string& start) {
    const QString t = QString::fromStdString(title), s = QString::fromStdString(start);
    const QString f = save ? QFileDialog::getSaveFileName(this, t, s, Filter(filter))
                           : QFileDialog::getOpenFileName(this, t, s, Filter(filter));
    // A cancelled dialog gives an empty string.
    return f.toStdString();
  };
  m_.Confirm = [this](const std::string& q) {
    return QMessageBox::question(this, windowTitle(), QString::fromStdString(q),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  ShowGrid();
}

TDir3file1::~TDir3file1() {
  // The hooks capture this, so they are cleared to stop the model calling into the destroyed view.
  m_.OnGrid = nullptr;
  m_.Progress.OnView = nullptr;
  m_.Dialog = nullptr;
  m_.Confirm = nullptr;
}

void TDir3file1::ShowGrid() {
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 9; ++c) {
      const QString t = QString::fromStdString(m_.Grid[size_t(r)][size_t(c)]);
      QTableWidgetItem* it = grid_->item(r, c);
      // Items are created on the first pass; after that only cells whose text changed are set.
      if (!it)
        grid_->setItem(r, c, new QTableWidgetItem(t));
      else if (it->text() != t)
        it->setText(t);
    }
}

bool TDir3file1::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonDblClick) {
    for (int i = 0; i < 6; ++i)
      if (o == edits_[i]) {
        // Maps the edit's index back to its field with the same split the constructor uses.
        vek::TField* f = i < 3 ? m_.UpFile[size_t(i)] : m_.DownFile[size_t(i - 3)];
        Guarded([this, f] { m_.DoubleClick(*f); });
        return true;
      }
  }
  return TFormView::eventFilter(o, e);
}

}  // namespace vekui
