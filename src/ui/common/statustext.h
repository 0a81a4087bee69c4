#pragma once
// The text of a status bar: a label that never widens its window. A text longer than the room
// is shown with its middle elided ("Lost port /dev/tty…[Error=5]"), so both the start (what
// happened) and the end (the port, the code) stay readable, and the whole text is the
// label's tooltip. text() is always the whole text.
#include <QLabel>
#include <functional>

class QToolButton;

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
  // For a narrow window whose messages must be read whole (a refused value and its valid
  // range): the text wraps over as many lines as it takes instead of eliding; the window
  // still does not widen for it.
  void SetWrapped(bool on);
  // A "Cancel" button at the line's right end while a long run can be given up; the text
  // keeps clear of it. onCancel runs when it is clicked.
  void ShowCancel(std::function<void()> onCancel);
  void HideCancel();
  QToolButton* CancelButton() const { return cancel_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool hasHeightForWidth() const override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void UpdateTip();
  void PlaceCancel();
  QToolButton* cancel_ = nullptr;
  std::function<void()> onCancel_;
};

}  // namespace vekui
