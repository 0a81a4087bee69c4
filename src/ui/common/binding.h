#pragma once
// The one adapter between a widget and its model field. Bind() mirrors the field into the
// widget whenever the model changes (text, colours, font size, enabled, visible, checked,
// hints, list items, selection, default button) and forwards what the user does (typing,
// ticking, choosing, clicking, focus) to the field. Errors raised by a model handler that
// the user started go to the application's error sink.
#include <QWidget>
#include <exception>
#include <functional>

#include "forms/uimodel.h"

class QLabel;
class QTabWidget;
class QFormLayout;
class QLineEdit;
class QToolButton;

namespace vekui {

void Bind(QWidget* widget, vek::TField& field);
// A label that shows the field's caption and follows its visibility (labelled edits).
void BindLabel(QLabel* label, vek::TField& field);
// Page i of a tab widget follows the field's visible and enabled state.
void BindTab(QTabWidget* tabs, int index, vek::TField& field);

// Detaches every widget under root from its field (a window being destroyed must not feed
// its widgets' last signals into the models).
void Unbind(QWidget* root);

// Where errors of user-started actions go (the application error handler); by default they
// are written to the Qt log.
void SetErrorSink(std::function<void(std::exception_ptr)> sink);
void ReportError(std::exception_ptr e);
// Runs a model action from a widget, catching what it raises.
void Guarded(const std::function<void()>& action);

// Convenience for building windows: a labelled edit in a form layout, bound to its field.
QLineEdit* AddEdit(QFormLayout* layout, vek::TField& field, bool readOnly = false);
// The same with its ▲/▼ buttons ("<name>.Up", "<name>.Down", repeating while held), which
// call step(+1) and step(-1) guarded.
QLineEdit* AddStepEdit(QFormLayout* layout, vek::TField& field, std::function<void(int)> step);

// A file field: the labelled edit with a "…" button ("<name>.Choose") beside it that calls
// choose guarded, as a double-click on the field does.
QLineEdit* AddFileEdit(QFormLayout* layout, vek::TField& field, std::function<void()> choose);
// The "…" button alone, for a field laid out elsewhere.
QToolButton* ChooseButton(vek::TField& field, std::function<void()> choose);

vek::TColor FromQColor(const QColor& c);

}  // namespace vekui
