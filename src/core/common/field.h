#pragma once
// A labelled edit field as the validated readers see it. The Qt line edit implements it in
// the windows; PlainField stands in for it in the core models and tests.
#include <string>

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

}  // namespace vek
