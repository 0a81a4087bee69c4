/*
 * Implements the field and window models. Each setter stores a value only when it differs and then
 * calls Changed so that the bound view redraws. Some setters also run OnChange or OnClick, as the
 * toolkit would. UserText and UserChecked are the view's entry points for the user's edits: they
 * run OnUserEdit first and store the new state without calling Changed, since the widget already
 * shows it. TFormModel owns its fields by name and keeps them in creation order for the caption
 * lookup and for the view.
 */
#include "forms/uimodel.h"

#include "common/errors.h"

namespace vek {

void TField::SyncIndex() {
  if (kind_ != TFieldKind::ComboBox) return;
  index_ = -1;
  // With duplicate items the last match wins; text that matches no item gives -1.
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == text_) index_ = int(i);
}

void TField::SetText(const std::string& t) {
  // Setting the same text again runs no OnChange, so handlers see only real changes.
  if (t == text_) return;
  text_ = t;
  SyncIndex();
  Changed();
  if (OnChange) OnChange(*this);
}
void TField::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  Changed();
}
void TField::SetCaption(const std::string& c) {
  if (c == caption_) return;
  caption_ = c;
  Changed();
}
void TField::SetFontColor(TColor c) {
  if (c == fontColor_) return;
  fontColor_ = c;
  Changed();
}
void TField::SetFontSize(int s) {
  if (s == fontSize_) return;
  fontSize_ = s;
  Changed();
}
void TField::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Changed();
}
void TField::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  Changed();
}
void TField::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  Changed();
  // Only a real change of state runs OnClick, matching the toolkit.
  if (OnClick) OnClick(*this);
}
void TField::SetHint(const std::string& h) {
  if (h == hint_) return;
  hint_ = h;
  Changed();
}
void TField::SetTextHint(const std::string& h) {
  if (h == textHint_) return;
  textHint_ = h;
  Changed();
}
void TField::SetDefault(bool v) {
  if (v == default_) return;
  default_ = v;
  Changed();
}
void TField::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  ++resets_;
  // For a box that is not a drop-down, the selection is kept while it stays within the new list.
  if (kind_ == TFieldKind::ComboBox)
    SyncIndex();
  else if (index_ >= int(items_.size()))
    index_ = -1;
  Changed();
}
void TField::AddItem(const std::string& line) {
  items_.push_back(line);
  ++added_;
  Changed();
}
void TField::TrimFront(size_t count) {
  // Asking for more lines than the list holds empties it; trimmed_ counts only the lines actually
  // removed.
  if (count > items_.size()) count = items_.size();
  items_.erase(items_.begin(), items_.begin() + long(count));
  trimmed_ += count;
  Changed();
}
void TField::SetIndex(int i) {
  // An out-of-range index becomes -1 (no selection) instead of failing.
  if (i < -1 || i >= int(items_.size())) i = -1;
  if (i == index_) return;
  index_ = i;
  // A drop-down's text follows its selection; -1 leaves the text as it was.
  if (kind_ == TFieldKind::ComboBox && i >= 0) text_ = items_[size_t(i)];
  Changed();
  if (OnChange) OnChange(*this);
}
void TField::Raise() {
  ++raise_;
  Changed();
}
void TField::Click() {
  if (OnClick) OnClick(*this);
}
void TField::UserText(const std::string& t) {
  if (t == text_) return;
  // OnUserEdit runs before the store, so it still sees the old text.
  if (OnUserEdit) OnUserEdit(*this);
  text_ = t;
  SyncIndex();
  if (OnChange) OnChange(*this);
}
void TField::UserChecked(bool v) {
  if (v == checked_) return;
  if (OnUserEdit) OnUserEdit(*this);
  checked_ = v;
  if (OnClick) OnClick(*this);
}
void TField::UserIndex(int i) {
  if (i != index_ && OnUserEdit) OnUserEdit(*this);
  SetIndex(i);
}

TFormModel::TFormModel(std::string name, std::string caption)
    : form(std::move(name), TFieldKind::Form, std::move(caption)) {
  // A window starts hidden; ShowOrRaise makes it visible.
  form.SetVisible(false);
}

void TFormModel::ShowOrRaise() {
  if (form.Visible())
    form.Raise();
  else
    form.SetVisible(true);
}

TField* TFormModel::Find(const std::string& nameOrCaption) {
  // An exact name wins; otherwise the first field in creation order whose caption matches.
  auto it = fields_.find(nameOrCaption);
  if (it != fields_.end()) return it->second.get();
  for (TField* f : order_)
    if (f->Caption() == nameOrCaption) return f;
  return nullptr;
}

TField& TFormModel::Get(const std::string& name) {
  TField* f = Find(name);
  // Unlike Find, Get treats a missing control as an error, and the message names the form.
  if (!f) throw EVekError(form.Name() + ": no control " + name);
  return *f;
}

TField& TFormModel::Add(const std::string& name, TFieldKind kind, const std::string& caption,
                        const std::string& text) {
  auto f = std::make_unique<TField>(name, kind, caption, text);
  TField* p = f.get();
  // The map owns the field; order_ holds a non-owning pointer to it in creation order.
  fields_[name] = std::move(f);
  order_.push_back(p);
  return *p;
}

}  // namespace vek
