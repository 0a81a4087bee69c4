#pragma once
// A labelled edit field as the validated readers see it. The Qt line edit implements it in
// the windows; PlainField stands in for it in the core models and tests.
#include <string>
#include <vector>

#include "common/types.h"

namespace vek {

class ILabelledField {
 public:
  virtual ~ILabelledField() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Caption() const = 0;
  virtual TColor Color() const = 0;
  virtual void SetColor(TColor c) = 0;
  virtual bool Focused() const = 0;
  // Whether the field's container can take the focus, and the window is showing.
  virtual bool CanFocus() const = 0;
  virtual void SetFocus() = 0;
};

class PlainField : public ILabelledField {
 public:
  PlainField() = default;
  PlainField(std::string caption, std::string text = {})
      : caption(std::move(caption)), text(std::move(text)) {}
  std::string caption, text;
  TColor color = clWindow;
  bool focused = false, canFocus = false;
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override { text = t; }
  std::string Caption() const override { return caption; }
  TColor Color() const override { return color; }
  void SetColor(TColor c) override { color = c; }
  bool Focused() const override { return focused; }
  bool CanFocus() const override { return canFocus; }
  void SetFocus() override { focused = true; }
};

// A drop-down list as the link settings see it: its lines and the selected one. The text is
// the selected line, or what was typed (a port path that is not in the list).
class IListField : public ILabelledField {
 public:
  virtual const std::vector<std::string>& Items() const = 0;
  virtual void SetItems(std::vector<std::string> items) = 0;
  // The selected line (-1: none).
  virtual int Index() const = 0;
  virtual void SetIndex(int i) = 0;
};

// IListField without a window: selecting a line takes its text; a text selects its line.
class PlainList : public IListField {
 public:
  PlainList() = default;
  PlainList(std::string caption, std::vector<std::string> items, int index = -1)
      : caption_(std::move(caption)), items_(std::move(items)) {
    SetIndex(index);
  }
  std::string Text() const override { return text_; }
  void SetText(const std::string& t) override {
    text_ = t;
    index_ = -1;
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == t) index_ = int(i);
  }
  std::string Caption() const override { return caption_; }
  TColor Color() const override { return color_; }
  void SetColor(TColor c) override { color_ = c; }
  bool Focused() const override { return false; }
  bool CanFocus() const override { return false; }
  void SetFocus() override {}
  const std::vector<std::string>& Items() const override { return items_; }
  void SetItems(std::vector<std::string> items) override {
    items_ = std::move(items);
    SetText(text_);
  }
  int Index() const override { return index_; }
  void SetIndex(int i) override {
    if (i < -1 || i >= int(items_.size())) i = -1;
    index_ = i;
    if (i >= 0) text_ = items_[size_t(i)];
  }

 private:
  std::string caption_, text_;
  std::vector<std::string> items_;
  int index_ = -1;
  TColor color_ = clWindow;
};

}  // namespace vek
