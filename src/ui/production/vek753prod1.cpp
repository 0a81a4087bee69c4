/*
 * Builds the production window over vek::TProdModel. It has a status group, a plan group with the
 * file, lot and variant fields and the Produce button, a column of stage boxes, and a progress bar
 * driven by Progress.OnView. TQtProdHost answers the model's host calls through optional
 * callbacks. Without a callback it falls back to a Qt dialog, does nothing, or throws
 * vek::EVekError, depending on the call. Shown-only widgets stay disabled but keep active colours.
 * MakeProdView returns TVek384prod1 for models with Desc.calib set.
 */
#include "production/vek753prod1.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <thread>

#include "common/basics.h"
#include "common/errors.h"
#include "common/waitpump.h"
#include "editors/vek753cfg1.h"
#include "forms/globals.h"
#include "isa/isamaps.h"
#include "shell/main1.h"
#include "shell/ports1.h"

namespace vekui {

// ---- host -----------------------------------------------------------------------------------

bool TQtProdHost::IsBusy(vek::TField* sender, bool autoConnect) {
  return vek::IsBusy(sender, autoConnect);
}

void TQtProdHost::Disconnect() {
  // Does nothing when no disconnect callback is set.
  if (disconnect) disconnect();
}

void TQtProdHost::Mesaj(const std::string& text) {
  ports_.Mesaj(text);
}

bool TQtProdHost::Ask(const std::string& question) {
  // A set callback takes precedence; the fallback box defaults to Cancel and returns true only for
  // Yes.
  if (ask) return ask(question);
  return QMessageBox::warning(parent_, QString(vek::cAppTitle),
                              QString::fromStdString(question),
                              QMessageBox::Yes | QMessageBox::Cancel,
                              QMessageBox::Cancel) == QMessageBox::Yes;
}

vek::TDateTime TQtProdHost::Now() {
  return vek::NowLocal();
}

bool TQtProdHost::OpenDialog(const std::string& title, const std::string& filter,
                             const std::string& dir, std::string& file) {
  // The callback is not given the filter.
  if (open) return open(title, dir, file);
  const QString f = QFileDialog::getOpenFileName(parent_, QString::fromStdString(title),
                                                 QString::fromStdString(dir), QtFilter(filter));
  // A cancelled dialog returns an empty name; file is left unchanged and false is returned.
  if (f.isEmpty()) return false;
  file = f.toStdString();
  return true;
}

vek::TCfgEditor& TQtProdHost::Editor(const vek::tProdDesc& d) {
  // The editor is looked up by the descriptor's editor name; no callback or no result both throw.
  vek::TCfgEditor* e = editor ? editor(d.editor) : nullptr;
  if (!e) throw vek::EVekError(std::string("The configuration window ") + d.editor +
                               " is not available");
  return *e;
}

vek::TIsaMaps& TQtProdHost::IsaMaps() {
  return vek::IsaMaps1();
}

void TQtProdHost::Upload(const vek::TFwImage& image, bool unattended) {
  // Throws before uploading when no upload callback is set.
  if (!upload) throw vek::EVekError("The upload window is not available");
  upload(image, unattended);
}

void TQtProdHost::SetTime(const vek::tProdDesc& d) {
  if (!setTime) throw vek::EVekError(std::string("The monitor ") + d.monitor + " is not available");
  setTime(d.monitor);
}

void TQtProdHost::Pause(int64_t ms) {
  // Blocks the calling thread for the whole pause before RepaintPending runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  RepaintPending();
}

void TQtProdHost::StopScan(const std::string& monitor) {
  if (stopScan) stopScan(monitor);
}

// ---- window ---------------------------------------------------------------------------------

namespace {

// What the unit holds, the run's status and the stage boxes are shown, not edited: they stay
// disabled, but their texts must read as well as the others'.
void KeepReadable(QWidget* w) {
  QPalette p = w->palette();
  // Copies each active colour into the disabled group, so disabled text looks like enabled text.
  for (QPalette::ColorRole r : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, r, p.color(QPalette::Active, r));
  w->setPalette(p);
}

}  // namespace

TVek753prod1::TVek753prod1(vek::TProdModel& model, QWidget* parent)
    : TFormView(model, parent), prod_(model) {
  auto* top = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  // Width of a full date-time sample, used as the minimum width of the status fields.
  const int digits = fontMetrics().horizontalAdvance("00/00/00 00:00:00.000");

  // "Production Status": what the unit holds, the next number and the run's state.
  auto* status = Bound(new QGroupBox, "GroupStatus");
  auto* statusForm = new QFormLayout(status);
  for (vek::TField* f : {&model.ProdID, &model.ProdDate, &model.NextID}) {
    QLineEdit* e = AddEdit(statusForm, *f);
    e->setMinimumWidth(digits);
    // NextID keeps the normal disabled look; ProdID, ProdDate and their labels stay readable.
    if (f != &model.NextID) {
      KeepReadable(e);
      // Reads the label AddEdit linked through the "vekLabel" property.
      KeepReadable(e->property("vekLabel").value<QLabel*>());
    }
  }
  // The status takes whole error texts: it wraps instead of hiding their end.
  auto* statusLabel = new QLabel;
  auto* statusText = new QPlainTextEdit;
  statusText->setReadOnly(true);
  statusText->setObjectName("Status");
  statusText->setProperty("vekLabel", QVariant::fromValue(statusLabel));
  statusText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  statusText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Three lines tall plus 10 pixels, with no scroll bar; the box does not grow with the text.
  statusText->setFixedHeight(fontMetrics().lineSpacing() * 3 + 10);
  statusText->setMinimumWidth(digits);
  // Tab moves focus instead of typing a tab into the status.
  statusText->setTabChangesFocus(true);
  statusLabel->setBuddy(statusText);
  // The binding gives the field its own palette while it is coloured and drops it again
  // afterwards; the readable texts are kept by the holder it inherits from.
  auto* statusHolder = new QWidget;
  auto* holderBox = new QVBoxLayout(statusHolder);
  holderBox->setContentsMargins(0, 0, 0, 0);
  holderBox->addWidget(statusText);
  statusHolder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  KeepReadable(statusHolder);
  KeepReadable(statusLabel);
  statusForm->addRow(statusLabel, statusHolder);
  Bind(statusText, model.Status);
  // "User ID" ticked: the operator's own number instead of "Next ID:".
  auto* userBox = Bound(new QCheckBox, "UserIDBox");
  auto* userId = Bound(new QLineEdit, "UserID");
  userId->setAccessibleName(QString::fromStdString(model.UserID.Caption()));
  // The user number needs about half the date width.
  userId->setMinimumWidth(digits / 2);
  statusForm->addRow(userBox, userId);
  head->addWidget(status);

  // "Production Plan": the files to load, the 384's lot and variant, the button.
  auto* plan = Bound(new QGroupBox, "GroupPlan");
  auto* planBox = new QVBoxLayout(plan);
  auto* planForm = new QFormLayout;
  // each file is chosen by a double-click on its field or by its "…" button
  modelFile_ = AddFileEdit(planForm, model.ModelFile, [this] { prod_.ModelFileDblClick(); });
  firmwareFile_ =
      AddFileEdit(planForm, model.FirmwareFile, [this] { prod_.FirmwareFileDblClick(); });
  for (QLineEdit* e : {modelFile_, firmwareFile_}) {
    e->setMinimumWidth(fontMetrics().horizontalAdvance(QString(40, 'x')));
    // Double-clicks on these two edits are handled in eventFilter.
    e->installEventFilter(this);
  }
  QLineEdit* lot = AddEdit(planForm, model.LotNumber);
  // Nine characters at most; the field is only as wide as a "LN-0000000" sample.
  lot->setMaxLength(9);
  lot->setMaximumWidth(fontMetrics().horizontalAdvance("LN-0000000") + 16);
  planBox->addLayout(planForm);
  auto* variants = Bound(new QGroupBox, "GroupVariant");
  auto* variantGrid = new QGridLayout(variants);
  for (size_t i = 0; i < model.Variants.size(); ++i)
    variantGrid->addWidget(Bound(new QRadioButton, model.Variants[i]->Name()), int(i / 2),
                           int(i % 2));
  planBox->addWidget(variants);
  planBox->addWidget(Bound(new QCheckBox, "BothRange"));
  planBox->addStretch();
  auto* produce = Bound(new QPushButton, "Produce");
  produce->setMinimumHeight(produce->sizeHint().height() * 3 / 2);
  planBox->addWidget(produce);
  // Stretch factor 1 gives the plan group any spare width.
  head->addWidget(plan, 1);

  // The 384's stages, checked one by one as the run reaches them.
  auto* stages = new QVBoxLayout;
  stages->setSpacing(2);
  for (vek::TField* s : model.Steps) {
    auto* box = Bound(new QCheckBox, s->Name());
    KeepReadable(box);
    stages->addWidget(box);
  }
  stages->addStretch();
  head->addLayout(stages);
  top->addLayout(head);

  bar_ = new QProgressBar;
  bar_->setObjectName("Progress");
  bar_->setFormat("%v / %m");
  top->addWidget(bar_);
  model.Progress.OnView = [this] { ShowProgress(); };
  // Applies the current progress once; later changes arrive through OnView.
  ShowProgress();

  // Tab goes from the model file to the firmware file, then to the lot number.
  setTabOrder(modelFile_, firmwareFile_);
  setTabOrder(firmwareFile_, lot);
}

TVek753prod1::~TVek753prod1() {
  // Clears the callback so a later Progress change does not call into this view after it is gone.
  prod_.Progress.OnView = nullptr;
}

void TVek753prod1::ShowProgress() {
  bar_->setVisible(prod_.Progress.Visible());
  // The maximum is at least 1, so a zero ProgressMax does not give a 0..0 range, which
  // QProgressBar shows as a busy indicator.
  bar_->setRange(0, std::max(prod_.ProgressMax, 1));
  int32_t pos = 0;
  vek::TryStrToInt(prod_.Progress.Text(), pos);
  // Clamped into range: 120 with a maximum of 100 shows 100, and a negative value shows 0.
  bar_->setValue(std::clamp(pos, 0, bar_->maximum()));
}

bool TVek753prod1::eventFilter(QObject* o, QEvent* e) {
  // Returning true stops the edit's own double-click handling, such as selecting a word.
  if (e->type() == QEvent::MouseButtonDblClick) {
    if (o == modelFile_) {
      Guarded([this] { prod_.ModelFileDblClick(); });
      return true;
    }
    if (o == firmwareFile_) {
      Guarded([this] { prod_.FirmwareFileDblClick(); });
      return true;
    }
  }
  return TFormView::eventFilter(o, e);
}

TVek753prod1* MakeProdView(vek::TProdModel& model, QWidget* parent) {
  // Models with Desc.calib set get the 384 view; all others get this window.
  if (model.Desc.calib) return new TVek384prod1(model, parent);
  return new TVek753prod1(model, parent);
}

}  // namespace vekui
