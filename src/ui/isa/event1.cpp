// The event viewer window.
#include "isa/event1.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace vekui {

TEvent1::TEvent1(QWidget* parent) : QWidget(parent) {
  setObjectName("Event1");
  setWindowTitle("Vek Events");
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("Memo1");
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  clear_ = new QPushButton("&Clear", this);
  clear_->setObjectName("Button1");
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(memo_, 1);
  lay->addWidget(clear_, 0, Qt::AlignRight);
  resize(520, 360);
  connect(clear_, &QPushButton::clicked, this, &TEvent1::Button1Click);

  // removed is the number of oldest lines the log dropped. Those blocks are cut from the top
  // before the new line is appended, so the memo keeps the same lines as the log. For example,
  // removed 2 selects from the start across two blocks and deletes the first two lines.
  log_.OnAdd = [this](const std::string& line, size_t removed) {
    if (removed > 0) {
      QTextCursor c(memo_->document());
      c.movePosition(QTextCursor::Start);
      c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(removed));
      c.removeSelectedText();
    }
    memo_->appendPlainText(QString::fromStdString(line));
  };
  log_.OnClear = [this] { memo_->clear(); };
  // Runs only once both hooks are set, so the memo starts in step with the log.
  log_.Clear();
}

void TEvent1::Button1Click() {
  log_.Clear();
}

}  // namespace vekui
