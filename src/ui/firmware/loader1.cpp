#include "firmware/loader1.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/basics.h"

namespace vekui {

TLoader1::TLoader1(vek::TLoader1Model& model, QWidget* parent)
    : TFormView(model, parent), m_(model) {
  setWindowTitle("Upload");
  setMinimumWidth(420);
  auto* v = new QVBoxLayout(this);
  // the progress and result lines ("... Complete... Elapsed=1.234 sec.") wrap rather than
  // being cut at the window's edge
  for (const char* n : {"Label1", "Label2"}) {
    auto* l = Bound(new QLabel(this), n);
    l->setWordWrap(true);
    v->addWidget(l);
  }
  bar_ = new QProgressBar(this);
  bar_->setObjectName("ProgressBar1");
  bar_->setTextVisible(false);
  v->addWidget(bar_);
  auto* b = Bound(new QPushButton(this), "Button1");
  v->addWidget(b, 0, Qt::AlignHCenter);
  // The window caption names the file and its mark while an upload runs.
  auto formView = m_.form.OnView;
  m_.form.OnView = [this, formView] {
    if (formView) formView();
    setWindowTitle(QString::fromStdString(m_.form.Caption()));
  };
  m_.Progress.OnView = [this] {
    bar_->setRange(0, std::max(m_.ProgressMax, 1));
    int32_t pos = 0;
    vek::TryStrToInt(m_.Progress.Text(), pos);
    bar_->setValue(std::min(pos, bar_->maximum()));
  };
}

TLoader1::~TLoader1() {
  m_.Progress.OnView = nullptr;
  m_.SetHost(nullptr);
}

void TLoader1::RunModal(vek::TFormModel&, const std::function<void()>& body) {
  QEventLoop loop;
  loop_ = &loop;
  setWindowModality(Qt::ApplicationModal);
  m_.form.SetVisible(true);
  show();
  raise();
  // Runs once the window shows (the upload's start message).
  QTimer::singleShot(0, this, [body] { Guarded(body); });
  loop.exec();
  loop_ = nullptr;
}

void TLoader1::CloseModal(vek::TFormModel&) {
  m_.form.SetVisible(false);
  hide();
  if (loop_) loop_->quit();
}

void TLoader1::closeEvent(QCloseEvent* e) {
  // Closing the window while the upload runs is the user break.
  if (m_.Running()) {
    m_.Press();
    e->ignore();
    return;
  }
  TFormView::closeEvent(e);
  if (loop_) loop_->quit();
}

}  // namespace vekui
