#pragma once
// The event viewer "Vek Events": a text area and "Clear" over the core event log.
#include <QWidget>

#include "isa/event.h"

class QPlainTextEdit;
class QPushButton;

namespace vekui {

class TEvent1 : public QWidget {
  Q_OBJECT
 public:
  explicit TEvent1(QWidget* parent = nullptr);

  vek::TEventLog& Log() { return log_; }
  void ShowEvent(const vek::tVekEvn& e) { log_.ShowEvent(e); }
  void ShowSekans(const vek::tVekSek& s) { log_.ShowSekans(s); }
  void AddEvent(const std::string& text, vek::TDateTime moment) { log_.AddEvent(text, moment); }

  QPlainTextEdit* Memo1() const { return memo_; }
  QPushButton* Button1() const { return clear_; }

 public slots:
  void Button1Click();

 private:
  vek::TEventLog log_;
  QPlainTextEdit* memo_;
  QPushButton* clear_;
};

}  // namespace vekui
