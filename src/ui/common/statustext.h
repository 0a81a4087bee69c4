#pragma once
// The text of a status bar: a label that never widens its window. A text longer than the room
// is shown with its middle elided ("Lost port /dev/tty…[Error=5]"), so both the start (what
// happened) and the end (the port, the code) stay readable, and the whole text is the
// label's tooltip. text() is always the whole text.
#include <QLabel>

namespace vekui {

class TStatusText : public QLabel {
  Q_OBJECT
 public:
  explicit TStatusText(QWidget* parent = nullptr);
  // The text as drawn now (the whole text when it fits).
  QString Shown() const;
  bool Elided() const { return Shown() != text(); }
  // Sets the whole text and updates the tooltip; the binding calls it for every change.
  void SetFullText(const QString& t);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void UpdateTip();
};

}  // namespace vekui
