/*
 * Builds the modal window over TMixer1Model: three line edits bound to the model's file fields, a
 * default button bound to "Button1", and a Dialog callback the model can call to ask for a file
 * name. Double clicks on the edits are caught by the event filter and passed to the model's
 * DoubleClick for the matching field. Exec shows the window and runs a local event loop that
 * hideEvent quits, so Exec returns only once the window hides.
 */
#include "firmware/mixer1view.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vekui {

namespace {
// The Hex filter in Qt's form; Linux file names are case-sensitive, so the usual spellings of
// the extension are all offered.
const QString kHexFilter = "Hex Files (*.Hex *.hex *.HEX);;All Files (*)";
}  // namespace

TMixer1::TMixer1(vek::TMixer1Model& model, QWidget* parent)
    : TFormView(model, parent), mixer_(model) {
  setWindowFlag(Qt::Dialog);
  setWindowModality(Qt::ApplicationModal);
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // This field order must match the one in eventFilter, because there an edit's index picks the
  // field it stands for.
  vek::TField* fields[3] = {&model.BootFile, &model.FirmFile, &model.DestFile};
  for (int i = 0; i < 3; ++i) {
    edits_[i] = AddEdit(form, *fields[i]);
    edits_[i]->setMinimumWidth(420);
    edits_[i]->setToolTip("Double click to choose the file");
    edits_[i]->installEventFilter(this);
  }
  top->addLayout(form);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* mix = Bound(new QPushButton, "Button1");
  mix->setDefault(true);
  row->addWidget(mix);
  top->addLayout(row);

  model.Dialog = [this](bool save, const std::string& title, const std::string&,
                        std::string& file) {
    const QString start = QString::fromStdString(file);
    const QString t = QString::fromStdString(title);
    const QString f = save ? QFileDialog::getSaveFileName(this, t, start, kHexFilter)
                           : QFileDialog::getOpenFileName(this, t, start, kHexFilter);
    // A cancelled dialog gives an empty name, so false is returned and the caller's file string is
    // left unchanged.
    if (f.isEmpty()) return false;
    file = f.toStdString();
    return true;
  };
}

void TMixer1::Exec() {
  if (loop_) return;  // already running
  mixer_.form.SetVisible(true);
  show();
  raise();
  activateWindow();
  QEventLoop loop;
  loop_ = &loop;
  // If the window did not become visible, no hide event would come to quit the loop, so exec is
  // skipped.
  if (isVisible()) loop.exec();
  // Cleared before the stack loop goes out of scope, so a later hideEvent finds no loop to quit.
  loop_ = nullptr;
}

bool TMixer1::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonDblClick) {
    vek::TField* fields[3] = {&mixer_.BootFile, &mixer_.FirmFile, &mixer_.DestFile};
    for (int i = 0; i < 3; ++i)
      if (o == edits_[i]) {
        Guarded([this, f = fields[i]] { mixer_.DoubleClick(*f); });
        // Consumed here, so the line edit itself never handles the double click.
        return true;
      }
  }
  return TFormView::eventFilter(o, e);
}

void TMixer1::hideEvent(QHideEvent* e) {
  TFormView::hideEvent(e);
  if (loop_) loop_->quit();
}

}  // namespace vekui
