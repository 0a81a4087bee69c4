/*
 * Keeps a top-level window and its model's form field in step: construction names, titles and
 * binds it, showing and closing are reported to the model, and destruction unbinds every widget.
 */
#include "common/formview.h"

#include <QCloseEvent>
#include <QShowEvent>

namespace vekui {

TFormView::TFormView(vek::TFormModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QString::fromStdString(model.Name()));
  setWindowTitle(QString::fromStdString(model.form.Caption()));
  // Closing this window never ends the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  Bind(this, model.form);
}

TFormView::~TFormView() { Unbind(this); }

void TFormView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Spontaneous shows, such as a restore from the taskbar, skip placement and FormShow.
  if (e->spontaneous()) return;
  if (OnPlace) OnPlace(*this);
  if (!model_.form.Visible()) model_.form.SetVisible(true);
  Guarded([this] { model_.FormShow(); });
}

void TFormView::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  // FormClose runs before the form field is marked hidden.
  Guarded([this] { model_.FormClose(); });
  model_.form.SetVisible(false);
}

}  // namespace vekui
