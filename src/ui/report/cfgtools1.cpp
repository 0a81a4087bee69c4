/*
 * Wraps a core TCfgTools for a configuration window: AddCfgTools puts the two field-bound buttons
 * in a row and creates the view, whose OnCompared hook fills and shows one Compare dialog that is
 * built on the first comparison and reused after that.
 */
#include "report/cfgtools1.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/binding.h"

namespace vekui {

TCfgToolsView::TCfgToolsView(vek::TCfgEditor& ed, QWidget* window)
    : QObject(window), tools_(std::make_unique<vek::TCfgTools>(ed)), window_(window) {
  tools_->OnCompared = [this] { ShowDifferences(); };
}

// Cleared before tools_ is destroyed, so nothing reaches this half-destroyed view through the
// hook.
TCfgToolsView::~TCfgToolsView() { tools_->OnCompared = nullptr; }

void TCfgToolsView::ShowDifferences() {
  // Built only once; Close merely hides it, so each later comparison refills the same dialog and
  // list.
  if (!list_) {
    list_ = new QDialog(window_);
    list_->setObjectName("CompareList");
    list_->setWindowTitle("Compare");
    auto* v = new QVBoxLayout(list_);
    file_ = new QLabel;
    file_->setWordWrap(true);
    lines_ = new QListWidget;
    lines_->setObjectName("Differences");
    auto* close = new QPushButton("Close");
    connect(close, &QPushButton::clicked, list_, &QDialog::hide);
    v->addWidget(file_);
    v->addWidget(lines_, 1);
    v->addWidget(close, 0, Qt::AlignRight);
    list_->resize(560, 360);
  }
  const auto& d = tools_->Differences;
  file_->setText(QString::fromStdString(
      (d.empty() ? "No differences with " : "Differences with ") + tools_->Compared +
      " (from what the editor shows to the file):"));
  lines_->clear();
  for (const vek::tCfgDiff& x : d) lines_->addItem(QString::fromStdString(x.Text()));
  list_->show();
  list_->raise();
}

TCfgToolsView* AddCfgTools(QBoxLayout* layout, vek::TCfgEditor& ed, QWidget* window) {
  auto* row = new QHBoxLayout;
  for (const char* n : {"ButtonReport", "ButtonCompare"}) {
    auto* b = new QPushButton;
    b->setObjectName(n);
    Bind(b, ed.Get(n));
    row->addWidget(b);
  }
  row->addStretch();
  layout->addLayout(row);
  // Parented to window, so the view and its tools live as long as the window does.
  return new TCfgToolsView(ed, window);
}

}  // namespace vekui
