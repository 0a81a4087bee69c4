#pragma once
// Base of every window: a top-level widget bound to its model's form field (shown, hidden,
// brought to the front by the model), reporting show and close back to the model.
#include <QWidget>
#include <functional>

#include "forms/uimodel.h"

namespace vekui {

class TFormView : public QWidget {
  Q_OBJECT
 public:
  explicit TFormView(vek::TFormModel& model, QWidget* parent = nullptr);
  ~TFormView() override;
  vek::TFormModel& Model() const { return model_; }
  // Runs just before the window is shown by its model (the application places it).
  std::function<void(TFormView&)> OnPlace;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  // Binds the control of the model named name to widget w and names the widget after it.
  template <class W>
  W* Bound(W* w, const std::string& name);

 private:
  vek::TFormModel& model_;
};

}  // namespace vekui

#include "common/binding.h"

namespace vekui {
template <class W>
W* TFormView::Bound(W* w, const std::string& name) {
  w->setObjectName(QString::fromStdString(name));
  Bind(w, model_.Get(name));
  return w;
}
}  // namespace vekui
