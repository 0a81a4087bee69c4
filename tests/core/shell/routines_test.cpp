/*
 * Tests the form helpers ButonWheel, LbEditText and EepState on bare TField objects. The helpers
 * read the globals ComShf (modifier keys) and AdmMod (admin mode), so each test sets them per case
 * and puts them back to 0 and false at its end, leaving later tests with no modifier and no admin
 * mode.
 */
#include "forms/routines.h"

#include <gtest/gtest.h>

#include "common/basics.h"
#include "forms/globals.h"

using namespace vek;

namespace {

// The button's tag gives the direction. The step is 1 with no modifier, 5 with Ctrl and 10 with
// Shift, and Shift wins when both are held. For example Shift with tag -1 on 5 gives -5, which is
// clamped to 0.
TEST(ButonWheel, StepsByModifierAndClamps) {
  struct Case {
    uint16_t shf;
    int tag, value, dots;
    bool changed;
    int want;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, 1, 10, 0, true, 11, "11"},         {ssShift, 1, 10, 0, true, 20, "20"},
      {ssCtrl, 1, 10, 0, true, 15, "15"},    {ssShift | ssCtrl, 1, 10, 0, true, 20, "20"},
      {ssShift, -1, 5, 0, true, 0, "0"},      // clamped to Min
      {ssShift, 1, 95, 0, true, 100, "100"},  // clamped to Max
      {0, 1, 100, 0, false, 100, "old"},      // nothing changes: edit untouched
      {0, 1, 10, 1, true, 11, "1.1"},
  };
  for (const auto& c : cases) {
    TField edit("e", TFieldKind::Edit, "Value:", "old");
    TField plus("p", TFieldKind::Button, "+");
    plus.SetTag(c.tag);
    ComShf = c.shf;
    int v = c.value;
    // Reading the call: min 0, then dots, then v in and out, then max 100. The return tells
    // whether v changed, and an unchanged value leaves the edit's text alone.
    EXPECT_EQ(ButonWheel(edit, &plus, 0, c.dots, v, 100), c.changed) << c.value;
    EXPECT_EQ(v, c.want);
    EXPECT_EQ(edit.Text(), c.text);
  }
  // ComShf is global, so it is reset to keep the later tests free of a held modifier.
  ComShf = 0;
}

// When the sender is the edit itself, the value is taken from its text without clamping: 150
// passes max 100 and only turns the edit clFail.
TEST(ButonWheel, ReadsTheEditWithoutClamping) {
  TField edit("e", TFieldKind::Edit, "Value:", "150");
  int v = 10;
  EXPECT_TRUE(ButonWheel(edit, &edit, 0, 0, v, 100));
  EXPECT_EQ(v, 150);
  EXPECT_EQ(edit.Color(), clFail);
  TField other("o", TFieldKind::Edit);
  EXPECT_TRUE(ButonWheel(edit, &other, 0, 0, v, 100));  // any other sender gives 0
  EXPECT_EQ(v, 0);
}

// The short form gives only min and max (0 and 9). The non-numeric "x" ends as "0" after a step
// down, and "5" steps down to "4".
TEST(ButonWheel, ShortForm) {
  TField edit("e", TFieldKind::Edit, "Value:", "x");
  TField minus("m", TFieldKind::Button, "-");
  minus.SetTag(-1);
  ButonWheel(edit, &minus, 0, 9);
  EXPECT_EQ(edit.Text(), "0");
  edit.SetText("5");
  ButonWheel(edit, &minus, 0, 9);
  EXPECT_EQ(edit.Text(), "4");
}

// While the user has focus and has typed, LbEditText keeps the typed "12" and still fires OnChange
// once. After focus is lost, the new text is written.
TEST(LbEditText, DoesNotOverwriteTypedText) {
  TField edit("e", TFieldKind::Edit, "Value:", "");
  int changes = 0;
  edit.SetText("1");
  edit.OnChange = [&](TField&) { ++changes; };
  edit.UserFocus(true);
  edit.UserText("12");
  changes = 0;
  LbEditText(edit, "99");
  EXPECT_EQ(edit.Text(), "12");
  EXPECT_EQ(changes, 1);
  edit.UserFocus(false);
  LbEditText(edit, "99");
  EXPECT_EQ(edit.Text(), "99");
}

// The expected size is own minus diff (238 + 14 = 252), and the expected own is regs times two
// (119 * 2 = 238). In admin mode each mismatch shows as "found*expected", turns the field clFail
// and takes one point off font 9. A size of 0 adds no suffix.
TEST(EepState, TextsColoursAndSizes) {
  struct Case {
    bool adm;
    int state, own, diff, regs, size;
    const char* text;
    TColor color;
    int font;
  };
  const std::vector<Case> cases = {
      {false, 1, 238, -14, 119, 252, "$01, Good", clGood, 9},
      {false, 2, 0, 0, 0, 0, "$02, Saved", clLime, 9},
      {false, 4, 0, 0, 0, 0, "$04, Edited", clFail, 9},
      {false, 7, 0, 0, 0, 0, "$07, Undef", clFail, 9},
      {true, 1, 238, -14, 119, 252, "$01, Good 252,238", clGood, 9},
      {true, 1, 238, -14, 119, 0, "$01, Good", clGood, 9},
      {true, 1, 238, -14, 119, 250, "$01, Good 250*252,238", clFail, 8},
      {true, 2, 240, -14, 119, 254, "$02, Saved 254,238*240", clFail, 8},
      {true, 1, 240, -14, 119, 250, "$01, Good 250*254,238*240", clFail, 7},
  };
  for (const auto& c : cases) {
    AdmMod = c.adm;
    TField f("f", TFieldKind::Edit);
    EepState(f, c.state, c.own, c.diff, c.regs, c.size);
    EXPECT_EQ(f.Text(), c.text);
    EXPECT_EQ(f.Color(), c.color) << c.text;
    EXPECT_EQ(f.FontSize(), c.font) << c.text;
  }
  // AdmMod is global, so it is reset for the tests that follow.
  AdmMod = false;
}

}  // namespace
