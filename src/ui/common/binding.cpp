/*
 * Connects widgets to model fields through Binder objects parented to each widget, so a binder is
 * deleted with its widget or when Unbind deletes it by its "vekBinder" object name. A binder
 * installs itself as the field's OnView callback and pulls the field's state into the widget
 * whenever the field calls it. Widget signals go through Push, which runs the model call under
 * Guarded and then pulls again, so the widget shows whatever the model kept. Errors from those
 * calls reach ReportError, which hands them to the sink set by SetErrorSink or writes them to the
 * Qt log. The Add* helpers build labelled rows whose label the binder keeps in step through the
 * "vekLabel" property.
 */
#include "common/binding.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QtDebug>

#include "common/statustext.h"

namespace vekui {

using vek::TField;
using vek::TFieldKind;

namespace {

// A function-local static, so the sink exists before any binder reports an error whatever the
// order of static initialisation; it stays empty until SetErrorSink is called.
std::function<void(std::exception_ptr)>& Sink() {
  static std::function<void(std::exception_ptr)> s;
  return s;
}

// TColor packs red in bits 16–23, green in 8–15 and blue in 0–7; e.g. 0x00FF8000 gives QColor(255,
// 128, 0).
QColor ToQColor(vek::TColor c) {
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

QStringList ToList(const std::vector<std::string>& v) {
  QStringList l;
  l.reserve(int(v.size()));
  for (const auto& s : v) l << QString::fromStdString(s);
  return l;
}

// Lives as a child of the widget; detaches from the field when the widget goes.
class Binder : public QObject {
 public:
  // The field's current raise count is taken as seen, so only later raises bring the window
  // forward; Pull runs last, after the signals are connected, so the widget starts with the
  // field's state.
  Binder(QWidget* w, TField& f) : QObject(w), w_(w), f_(&f), raised_(f.RaiseCount()) {
    setObjectName("vekBinder");
    // A field holds one OnView callback, so the binder made last for a field is the one it calls.
    f.OnView = [this] { Pull(); };
    w->installEventFilter(this);
    Connect();
    Pull();
  }
  ~Binder() override {
    // Clears the callback so the field no longer calls into a deleted binder.
    if (f_) f_->OnView = nullptr;
  }

  void Pull() {
    // updating_ blocks re-entry, and the change handlers in Connect check it, so setting the
    // widget here is not echoed back to the field as user input.
    if (updating_) return;
    updating_ = true;
    const TField& f = *f_;
    w_->setEnabled(f.Enabled());
    // A widget not yet placed in its window would become a window of its own if shown; its
    // visibility is applied when it gets its parent.
    const bool form = f.Kind() == TFieldKind::Form;
    // For a window, isVisible is whether it is on screen; for a child, isHidden is its own flag,
    // whatever its ancestors' state.
    const bool shown = form ? w_->isVisible() : !w_->isHidden();
    if ((form || w_->parentWidget()) && !qobject_cast<QTabWidget*>(w_) && shown != f.Visible())
      w_->setVisible(f.Visible());
    w_->setToolTip(QString::fromStdString(f.Hint()));
    ApplyColours();
    // A size of zero or less leaves the widget's inherited font.
    if (f.FontSize() > 0) {
      QFont font = w_->font();
      font.setPointSize(f.FontSize());
      w_->setFont(font);
    }
    if (auto* e = qobject_cast<QLineEdit*>(w_)) {
      const QString t = QString::fromStdString(f.Text());
      if (e->text() != t) e->setText(t);
      e->setPlaceholderText(QString::fromStdString(f.TextHint()));
    } else if (auto* pt = qobject_cast<QPlainTextEdit*>(w_)) {
      if (f.Kind() == TFieldKind::Memo) {
        PullLog(pt);
      } else {
        const QString t = QString::fromStdString(f.Text());
        if (pt->toPlainText() != t) pt->setPlainText(t);
        pt->setPlaceholderText(QString::fromStdString(f.TextHint()));
      }
    } else if (auto* cb = qobject_cast<QComboBox*>(w_)) {
      const QStringList items = ToList(f.Items());
      QStringList have;
      for (int i = 0; i < cb->count(); ++i) have << cb->itemText(i);
      // Items are replaced only when the lists differ, as clear() also drops the current index;
      // the index is set afterwards, so a field index of -1 clears the selection.
      if (have != items) {
        cb->clear();
        cb->addItems(items);
      }
      if (cb->currentIndex() != f.Index()) cb->setCurrentIndex(f.Index());
      // An editable combo shows the field's text, which need not be one of the items.
      if (cb->isEditable() && cb->currentText() != QString::fromStdString(f.Text()))
        cb->setEditText(QString::fromStdString(f.Text()));
    } else if (auto* lw = qobject_cast<QListWidget*>(w_)) {
      const QStringList items = ToList(f.Items());
      // Only the count and the last line are compared; when the model list is empty the count
      // check already decides, so back() is never reached on an empty list.
      if (lw->count() != items.size() ||
          (lw->count() && lw->item(lw->count() - 1)->text() != items.back())) {
        lw->clear();
        lw->addItems(items);
        lw->scrollToBottom();
      }
    } else if (auto* b = qobject_cast<QAbstractButton*>(w_)) {
      b->setText(QString::fromStdString(f.Caption()));
      // setChecked emits toggled but not clicked, so pulling the checked state does not reach
      // UserChecked.
      if (b->isCheckable() && b->isChecked() != f.Checked()) b->setChecked(f.Checked());
      if (auto* pb = qobject_cast<QPushButton*>(w_)) pb->setDefault(f.Default());
    } else if (auto* st = qobject_cast<TStatusText*>(w_)) {
      // TStatusText takes the field's text through its own SetFullText.
      st->SetFullText(QString::fromStdString(f.Text()));
    } else if (auto* l = qobject_cast<QLabel*>(w_)) {
      // A Label field shows its caption; any other field bound to a label shows its text.
      const bool caption = f.Kind() == TFieldKind::Label;
      l->setText(QString::fromStdString(caption ? f.Caption() : f.Text()));
    } else if (auto* g = qobject_cast<QGroupBox*>(w_)) {
      g->setTitle(QString::fromStdString(f.Caption()));
    } else if (auto* tw = qobject_cast<QTabWidget*>(w_)) {
      // A negative index leaves the current page as it is.
      if (f.Index() >= 0 && tw->currentIndex() != f.Index()) tw->setCurrentIndex(f.Index());
    }
    // Each change of the raise count since the last pull brings the window forward once; a
    // minimised window is restored first so it can be seen.
    if (f.Kind() == TFieldKind::Form && f.RaiseCount() != raised_) {
      raised_ = f.RaiseCount();
      if (w_->isMinimized()) w_->showNormal();
      w_->raise();
      w_->activateWindow();
    }
    // The label made by LabelOf follows the field's visibility, enabled state and caption.
    if (auto* label = w_->property("vekLabel").value<QLabel*>()) {
      label->setVisible(f.Visible());
      label->setEnabled(f.Enabled());
      label->setText(QString::fromStdString(f.Caption()));
    }
    updating_ = false;
  }

 protected:
  // ParentChange re-pulls so visibility held back while the widget had no parent is applied now;
  // focus changes go to the field; a press on a combo calls OnDropDown, guarded, before the combo
  // handles the press. Returning false lets the widget still get every event.
  bool eventFilter(QObject* o, QEvent* ev) override {
    if (o == w_) {
      if (ev->type() == QEvent::ParentChange) Pull();
      if (ev->type() == QEvent::FocusIn) f_->UserFocus(true);
      if (ev->type() == QEvent::FocusOut) f_->UserFocus(false);
      if (ev->type() == QEvent::MouseButtonPress && qobject_cast<QComboBox*>(w_) && f_->OnDropDown)
        Guarded([this] { f_->OnDropDown(*f_); });
    }
    return false;
  }

 private:
  // A log: append the new lines and drop the trimmed ones rather than redraw it all.
  void PullLog(QPlainTextEdit* pt) {
    // added_, trimmed_ and resets_ hold the field's counters as of the last pull; their
    // differences say how many lines came at the end and how many went from the start.
    const TField& f = *f_;
    const uint64_t added = f.Added() - added_, cut = f.Trimmed() - trimmed_;
    // The whole log is redrawn after a reset, when more lines came than the field now holds, or
    // when the cut reaches every block shown. Example: last pull 100 added and 20 trimmed, now 105
    // and 22 with 83 items, so 2 lines are removed from the top and 5 appended.
    const bool whole = f.Resets() != resets_ || added > f.Items().size() ||
                       cut >= uint64_t(pt->document()->blockCount());
    added_ = f.Added();
    trimmed_ = f.Trimmed();
    resets_ = f.Resets();
    if (whole) {
      pt->setPlainText(ToList(f.Items()).join('\n'));
    } else {
      if (cut > 0) {
        QTextCursor c(pt->document());
        c.movePosition(QTextCursor::Start);
        // NextBlock with KeepAnchor selects from the start across cut blocks, i.e. the first cut
        // lines with their line breaks.
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(cut));
        c.removeSelectedText();
      }
      const auto& items = f.Items();
      // The new lines are the last added items; added is at most items.size() here, so the start
      // index does not wrap.
      for (size_t i = items.size() - size_t(added); i < items.size(); ++i)
        pt->appendPlainText(QString::fromStdString(items[i]));
    }
    // Keeps the view on the newest line.
    pt->verticalScrollBar()->setValue(pt->verticalScrollBar()->maximum());
  }

  // The default colours are the window background for edit-like widgets and the button face for
  // the rest, with black text; a field at those defaults gets the style's own palette back once,
  // not a fixed copy. Otherwise only a background that differs is set, and non-edit widgets fill
  // their background only then.
  void ApplyColours() {
    const TField& f = *f_;
    const bool edit = qobject_cast<QLineEdit*>(w_) || qobject_cast<QPlainTextEdit*>(w_) ||
                      qobject_cast<QComboBox*>(w_) || qobject_cast<QListWidget*>(w_);
    const vek::TColor normalBack = edit ? vek::clWindow : vek::clBtnFace;
    if (f.Color() == normalBack && f.FontColor() == vek::clBlack) {
      if (coloured_) {
        w_->setPalette(QPalette());
        w_->setAutoFillBackground(false);
        coloured_ = false;
      }
      return;
    }
    QPalette p = w_->palette();
    const QPalette::ColorRole back = edit ? QPalette::Base : QPalette::Window;
    const QPalette::ColorRole fore = edit ? QPalette::Text : QPalette::WindowText;
    if (f.Color() != normalBack) p.setColor(back, ToQColor(f.Color()));
    p.setColor(fore, ToQColor(f.FontColor()));
    w_->setPalette(p);
    if (!edit) w_->setAutoFillBackground(f.Color() != normalBack);
    coloured_ = true;
  }

  // textEdited, activated and clicked fire only on user action; textChanged, editTextChanged and
  // currentChanged also fire when Pull sets the widget, so those handlers skip while updating_ is
  // set.
  void Connect() {
    TField* f = f_;
    if (auto* e = qobject_cast<QLineEdit*>(w_)) {
      connect(e, &QLineEdit::textEdited, this,
              [this, f](const QString& t) { Push([&] { f->UserText(t.toStdString()); }); });
    } else if (auto* pt = qobject_cast<QPlainTextEdit*>(w_)) {
      // A Memo is shown as a log read from the field, so nothing typed into it is sent back.
      if (f->Kind() != TFieldKind::Memo)
        connect(pt, &QPlainTextEdit::textChanged, this, [this, f, pt] {
          if (!updating_) Push([&] { f->UserText(pt->toPlainText().toStdString()); });
        });
    } else if (auto* cb = qobject_cast<QComboBox*>(w_)) {
      connect(cb, &QComboBox::activated, this,
              [this, f](int i) { Push([&] { f->UserIndex(i); }); });
      if (cb->isEditable())
        connect(cb, &QComboBox::editTextChanged, this, [this, f](const QString& t) {
          if (!updating_) Push([&] { f->UserText(t.toStdString()); });
        });
    } else if (auto* b = qobject_cast<QAbstractButton*>(w_)) {
      connect(b, &QAbstractButton::clicked, this, [this, f, b](bool checked) {
        Push([&] {
          if (b->isCheckable())
            f->UserChecked(checked);
          else
            f->Click();
        });
      });
    } else if (auto* tw = qobject_cast<QTabWidget*>(w_)) {
      connect(tw, &QTabWidget::currentChanged, this, [this, f](int i) {
        if (!updating_) Push([&] { f->UserIndex(i); });
      });
    }
  }

  template <class F>
  void Push(F&& fn) {
    // The QPointer tells whether the handler deleted this binder, for instance by destroying the
    // window; Pull only runs if it still exists. The lambdas capture by reference, as Guarded
    // calls them before Push returns.
    QPointer<QObject> alive(this);
    Guarded(fn);
    if (alive) Pull();  // the handler may have refused or changed the value
  }

  QWidget* w_;
  TField* f_;
  bool updating_ = false, coloured_ = false;
  int raised_;
  // resets_ starts at all ones so the first PullLog sees a reset and draws the whole log.
  uint64_t added_ = 0, trimmed_ = 0, resets_ = ~uint64_t(0);
};

// Follows one field for one page of a tab widget, chosen by index; as a child of the tab widget it
// goes with it or with Unbind.
class TabBinder : public QObject {
 public:
  TabBinder(QTabWidget* t, int i, TField& f) : QObject(t), t_(t), i_(i), f_(&f) {
    setObjectName("vekBinder");
    f.OnView = [this] { Pull(); };
    Pull();
  }
  ~TabBinder() override { f_->OnView = nullptr; }
  void Pull() {
    t_->setTabVisible(i_, f_->Visible());
    t_->setTabEnabled(i_, f_->Enabled());
    t_->setTabText(i_, QString::fromStdString(f_->Caption()));
  }

 private:
  QTabWidget* t_;
  int i_;
  TField* f_;
};

}  // namespace

// Replaces any earlier sink; an empty function brings back logging to the Qt log.
void SetErrorSink(std::function<void(std::exception_ptr)> sink) {
  Sink() = std::move(sink);
}

// Without a sink the exception is rethrown only to read its message for the log; anything not
// derived from std::exception is logged as unknown.
void ReportError(std::exception_ptr e) {
  if (Sink()) {
    Sink()(e);
    return;
  }
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    qWarning("%s", x.what());
  } catch (...) {
    qWarning("unknown error");
  }
}

// Every exception is caught and reported, so none leaves a Qt slot or event handler.
void Guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    ReportError(std::current_exception());
  }
}

// The binder's Qt parent is the widget, which owns it: it is deleted with the widget or by Unbind.
void Bind(QWidget* widget, TField& field) {
  new Binder(widget, field);
}

void BindLabel(QLabel* label, TField& field) {
  new Binder(label, field);
}

void BindTab(QTabWidget* tabs, int index, TField& field) {
  new TabBinder(tabs, index, field);
}

// findChildren searches recursively, so every binder under root, TabBinders included, is deleted
// and its field's callback cleared.
void Unbind(QWidget* root) {
  const auto binders = root->findChildren<QObject*>("vekBinder");
  qDeleteAll(binders);
}

namespace {
// The label is stored in the edit's "vekLabel" property, where Pull finds it; the layout row gives
// it its parent.
QLabel* LabelOf(QLineEdit* edit, TField& field) {
  auto* label = new QLabel(QString::fromStdString(field.Caption()));
  edit->setObjectName(QString::fromStdString(field.Name()));
  label->setBuddy(edit);
  edit->setProperty("vekLabel", QVariant::fromValue(label));
  return label;
}
}  // namespace

QLineEdit* AddEdit(QFormLayout* layout, TField& field, bool readOnly) {
  auto* edit = new QLineEdit;
  edit->setReadOnly(readOnly);
  layout->addRow(LabelOf(edit, field), edit);
  Bind(edit, field);
  return edit;
}

// The ▲ button calls step(+1) and ▼ step(-1); auto-repeat emits clicked again and again while a
// button is held.
QLineEdit* AddStepEdit(QFormLayout* layout, TField& field, std::function<void(int)> step) {
  auto* edit = new QLineEdit;
  QLabel* label = LabelOf(edit, field);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(edit, 1);
  for (int dir : {1, -1}) {
    auto* b = new QToolButton;
    b->setText(dir > 0 ? QString::fromUtf8("\u25B2") : QString::fromUtf8("\u25BC"));
    b->setObjectName(QString::fromStdString(field.Name() + (dir > 0 ? ".Up" : ".Down")));
    b->setAutoRepeat(true);
    QObject::connect(b, &QToolButton::clicked, [step, dir] { Guarded([&] { step(dir); }); });
    row->addWidget(b);
  }
  layout->addRow(label, row);
  Bind(edit, field);
  return edit;
}

// The caller places the button; each click calls choose under Guarded.
QToolButton* ChooseButton(TField& field, std::function<void()> choose) {
  auto* b = new QToolButton;
  b->setText(QString::fromUtf8("\u2026"));
  b->setObjectName(QString::fromStdString(field.Name() + ".Choose"));
  b->setToolTip("Choose the file");
  QObject::connect(b, &QToolButton::clicked, [choose] { Guarded(choose); });
  return b;
}

QLineEdit* AddFileEdit(QFormLayout* layout, TField& field, std::function<void()> choose) {
  auto* edit = new QLineEdit;
  QLabel* label = LabelOf(edit, field);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(edit, 1);
  row->addWidget(ChooseButton(field, std::move(choose)));
  layout->addRow(label, row);
  Bind(edit, field);
  return edit;
}

// Rebuilds a TColor from the three channels, as ToQColor splits it; alpha is dropped.
vek::TColor FromQColor(const QColor& c) {
  return vek::Rgb(unsigned(c.red()), unsigned(c.green()), unsigned(c.blue()));
}

}  // namespace vekui
