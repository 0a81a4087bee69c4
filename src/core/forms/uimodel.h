#pragma once
// The state a window shows, kept apart from the window toolkit. Each control of a window is a
// TField in the window's model: its text, colours, enabled/visible/checked state, hints, list
// items and click handler. The toolkit binds one widget to one field and mirrors changes both
// ways; the model's behaviour is tested without any display.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/field.h"
#include "common/types.h"

namespace vek {

enum class TFieldKind {
  Edit,
  Label,
  Button,
  CheckBox,
  RadioButton,
  ComboBox,
  List,
  Memo,
  Group,
  Page,
  Panel,
  StatusBar,
  Form
};

class TField : public IListField {
 public:
  TField() = default;
  TField(std::string name, TFieldKind kind, std::string caption = {}, std::string text = {})
      : name_(std::move(name)),
        caption_(std::move(caption)),
        text_(std::move(text)),
        kind_(kind),
        color_(IsEditKind(kind) ? clWindow : clBtnFace) {}
  // Edits, lists and drop-downs have a window background; everything else the face colour.
  static bool IsEditKind(TFieldKind k) {
    return k == TFieldKind::Edit || k == TFieldKind::ComboBox || k == TFieldKind::List ||
           k == TFieldKind::Memo;
  }
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& Name() const { return name_; }
  TFieldKind Kind() const { return kind_; }

  // ILabelledField
  std::string Text() const override { return text_; }
  void SetText(const std::string& t) override;
  std::string Caption() const override { return caption_; }
  TColor Color() const override { return color_; }
  void SetColor(TColor c) override;
  bool Focused() const override { return focused_; }
  bool CanFocus() const override { return visible_ && enabled_; }
  void SetFocus() override { focused_ = true; }

  void SetCaption(const std::string& c);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor c);
  int FontSize() const { return fontSize_; }  // 0: the window's default
  void SetFontSize(int s);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Checked() const { return checked_; }
  // Programmatic change of a box: like the toolkit, a change of state runs the click handler.
  void SetChecked(bool v);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& h);
  // Grey text shown by an empty edit.
  const std::string& TextHint() const { return textHint_; }
  void SetTextHint(const std::string& h);
  bool Default() const { return default_; }
  void SetDefault(bool v);
  int Tag() const { return tag_; }
  void SetTag(int t) { tag_ = t; }
  // Lists, drop-downs, memos and logs: the lines; index is the selected item (-1: none).
  const std::vector<std::string>& Items() const override { return items_; }
  void SetItems(std::vector<std::string> items) override;
  void AddItem(const std::string& line);
  void TrimFront(size_t count);
  int Index() const override { return index_; }
  void SetIndex(int i) override;
  // Change counters of the items, so that a view of a long log appends and trims instead of
  // redrawing: lines ever added, lines ever trimmed from the front, whole replacements.
  uint64_t Added() const { return added_; }
  uint64_t Trimmed() const { return trimmed_; }
  uint64_t Resets() const { return resets_; }
  // Counts requests to bring a form to the front (the view raises it when this changes).
  int RaiseCount() const { return raise_; }
  void Raise();

  // Runs the click handler as the toolkit would for a click on the control (no state change).
  void Click();
  // Run by the view when the user edited the field (text, check state or selection).
  void UserText(const std::string& t);
  void UserChecked(bool v);
  void UserIndex(int i);
  void UserFocus(bool f) { focused_ = f; }

  std::function<void(TField& sender)> OnClick;
  std::function<void(TField& sender)> OnChange;
  // The user is changing the field's text, tick or choice: runs just before the change (and
  // before OnChange or OnClick).
  std::function<void(TField& sender)> OnUserEdit;
  // A drop-down list is about to open (the view calls it).
  std::function<void(TField& sender)> OnDropDown;
  // The bound view; called after every change of state.
  std::function<void()> OnView;

 private:
  void SyncIndex();  // a drop-down's selection follows its text
  void Changed() {
    if (OnView) OnView();
  }
  std::string name_, caption_, text_, hint_, textHint_;
  TFieldKind kind_ = TFieldKind::Edit;
  TColor color_ = clWindow, fontColor_ = clBlack;
  int fontSize_ = 0, tag_ = 0, index_ = -1, raise_ = 0;
  bool enabled_ = true, visible_ = true, checked_ = false, focused_ = false, default_ = false;
  std::vector<std::string> items_;
  uint64_t added_ = 0, trimmed_ = 0, resets_ = 0;
};

// A window's model: its form field (caption, visibility) and its controls by name.
class TFormModel {
 public:
  explicit TFormModel(std::string name, std::string caption);
  virtual ~TFormModel() = default;
  TFormModel(const TFormModel&) = delete;
  TFormModel& operator=(const TFormModel&) = delete;

  const std::string& Name() const { return form.Name(); }
  bool Visible() const { return form.Visible(); }
  // Shows the window, or brings it to the front when it is already showing.
  void ShowOrRaise();

  // Controls by name or, failing that, by caption; nullptr when there is none.
  TField* Find(const std::string& nameOrCaption);
  TField& Get(const std::string& name);
  const std::vector<TField*>& Fields() const { return order_; }

  // Called from the launcher's idle loop while the window is visible.
  virtual void DoIdle() {}
  virtual void AppIdle() {}
  // The production window is running a production (drives the workshop's idle calls).
  virtual bool Producting() const { return false; }
  // Runs when the view has shown the window / the user closed it.
  virtual void FormShow() {}
  virtual void FormClose() {}

  TField form;

 protected:
  TField& Add(const std::string& name, TFieldKind kind, const std::string& caption = {},
              const std::string& text = {});

 private:
  std::map<std::string, std::unique_ptr<TField>> fields_;
  std::vector<TField*> order_;
};

}  // namespace vek
