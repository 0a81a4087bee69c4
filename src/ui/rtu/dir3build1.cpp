/*
 * Qt side of the RTU file builders. TQtRtuBuildHost answers the models' file dialogs. The two
 * builder windows lay out the models' fields and send a double click on a file field to the
 * model's DoubleClick. Each window keeps its edits paired with their fields in edits_, and its
 * event filter searches that list.
 */
#include "rtu/dir3build1.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/vek753cfg1.h"

namespace vekui {

bool TQtRtuBuildHost::Dialog(bool save, const std::string& title, const std::string& filter,
                             const std::string& dir, std::string& file) {
  QString start = QString::fromStdString(dir);
  // The dialog starts in dir, at the file's last path component: dir "/data" with file "out/x.bin"
  // gives "/data/x.bin".
  if (!file.empty()) start += "/" + QString::fromStdString(file).section('/', -1);
  const QString t = QString::fromStdString(title);
  const QString f = save ? QFileDialog::getSaveFileName(parent, t, start, QtFilter(filter))
                         : QFileDialog::getOpenFileName(parent, t, start, QtFilter(filter));
  // A cancelled dialog returns an empty name; file keeps its old value and the caller gets false.
  if (f.isEmpty()) return false;
  file = f.toStdString();
  return true;
}

TDir3encap1::TDir3encap1(vek::TDir3encap1Model& model, QWidget* parent)
    : TFormView(model, parent), m_(model) {
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // Nine rows, each a tick box and a file edit taken from the model's Checks and Files at the same
  // index.
  for (size_t i = 0; i < 9; ++i) {
    auto* row = new QHBoxLayout;
    auto* box = Bound(new QCheckBox, model.Checks[i]->Name());
    auto* e = new QLineEdit;
    e->setMinimumWidth(420);
    e->setToolTip("Double click to choose the file");
    e->setObjectName(QString::fromStdString(model.Files[i]->Name()));
    Bind(e, *model.Files[i]);
    e->installEventFilter(this);
    edits_.emplace_back(e, model.Files[i]);
    row->addWidget(box);
    row->addWidget(e);
    form->addRow(QString::fromStdString(model.Files[i]->Caption()), row);
  }
  auto* dest = AddEdit(form, model.Dest);
  dest->setObjectName("LabeledEdit50");
  dest->installEventFilter(this);
  edits_.emplace_back(dest, &model.Dest);
  top->addLayout(form);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(Bound(new QPushButton, "Process"));
  top->addLayout(row);
}

bool TDir3encap1::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonDblClick)
    for (auto& [w, f] : edits_)
      if (o == w) {
        Guarded([this, f = f] { m_.DoubleClick(*f); });
        // Returning true consumes the double click, so the edit does not also act on it.
        return true;
      }
  return TFormView::eventFilter(o, e);
}

void TDir3encap1::closeEvent(QCloseEvent* e) {
  m_.width = width();
  TFormView::closeEvent(e);
}

void TDir3encap1::showEvent(QShowEvent* e) {
  TFormView::showEvent(e);
  // A width of 0 or less means none was kept; the height stays as laid out.
  if (m_.width > 0) resize(m_.width, height());
}

TDir3app1::TDir3app1(vek::TDir3app1Model& model, QWidget* parent)
    : TFormView(model, parent), m_(model) {
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // The two edits, Firm then Dest, each registered for the double click like the encapsulator's
  // file edits.
  for (vek::TField* f : {&model.Firm, &model.Dest}) {
    auto* e = AddEdit(form, *f);
    e->setObjectName(QString::fromStdString(f->Name()));
    e->setMinimumWidth(420);
    e->setToolTip("Double click to choose the file");
    e->installEventFilter(this);
    edits_.emplace_back(e, f);
  }
  top->addLayout(form);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(Bound(new QPushButton, "Process"));
  top->addLayout(row);
}

bool TDir3app1::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonDblClick)
    for (auto& [w, f] : edits_)
      if (o == w) {
        Guarded([this, f = f] { m_.DoubleClick(*f); });
        return true;
      }
  return TFormView::eventFilter(o, e);
}

}  // namespace vekui
