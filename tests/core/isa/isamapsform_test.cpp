// The configurator's form fields follow its model and hand user actions to it.
#include "isa/isamapsform.h"

#include <gtest/gtest.h>

#include "forms/globals.h"

namespace {

using namespace vek;

TEST(IsaMapsForm, FieldsFollowTheModelAndActionsReachIt) {
  TIsaMaps m;
  m.Setup(36, true, true, true, false, 0xFE, nullptr, nullptr);
  m.SetRemote(0x3E, 5, 28, 5, 36);
  TIsaMaps1Model f(m);
  int refreshed = 0;
  f.OnRefresh = [&] { ++refreshed; };
  EXPECT_EQ(f.form.Caption(), "ISA-18.1-1979 (R1992) Alarm State Machine Configurator");
  EXPECT_EQ(f.Get("AckColor").Items().front(), "Disabled");
  EXPECT_EQ(f.Get("PresetT").Caption(), "Default - T");

  // A preset button, with Ctrl held at the busy check.
  uint16_t keys = ssCtrl;
  SetKeyStateSource([&] { return keys; });
  SetIsBusyHandler([](TField*, bool) {
    ComShf = KeyState();
    return false;
  });
  f.Get("PresetT").Click();
  EXPECT_EQ(m.Isa.AlmGrn, cIsaAll48);
  EXPECT_GT(refreshed, 0);
  EXPECT_EQ(f.Get("AlmColor").Text(), "Green");
  EXPECT_EQ(f.Get("AlmFlash").Index(), 3);
  EXPECT_FALSE(f.Get("AlmLock").Enabled());  // "Toggle Silence" is on
  EXPECT_FALSE(f.Get("PresetN").Enabled());
  EXPECT_TRUE(f.Get("PresetRK").Enabled());
  EXPECT_FALSE(f.Get("DimGroup").Enabled());

  // A colour chosen by the user: First Alarm only, or with Ctrl all four states.
  keys = 0;
  f.Get("AlmColor").UserIndex(1);
  EXPECT_EQ(GetColor(m.Isa, isAlm, 1), lcRed);
  EXPECT_EQ(GetColor(m.Isa, isMom, 1), lcGreen);
  keys = ssCtrl;
  f.Get("AlmColor").UserIndex(4);
  EXPECT_EQ(GetColor(m.Isa, isRng, 1), lcBlue);
  EXPECT_EQ(f.Get("MomColor").Text(), "Blue");
  keys = 0;

  // An option box, an option edit with a range error, a stepper and a delay-free model.
  f.Get(TIsaMaps1Model::BoxName("Hrn", bHrnTgl)).UserChecked(false);
  EXPECT_EQ(m.Isa.HrnBtn & bHrnTgl, 0);
  EXPECT_TRUE(f.Get("AlmLock").Enabled());
  EXPECT_TRUE(f.Get(TIsaMaps1Model::BoxName("Hrn", bHrnBuz)).Checked());
  f.Get("AlmTim").UserText("300");
  EXPECT_EQ(f.Get("AlmTim").Color(), clFail);
  f.Get("AlmTim").UserText("30");
  EXPECT_EQ(f.Get("AlmTim").Color(), clWindow);
  EXPECT_EQ(m.Isa.AlmTim, 30);
  EXPECT_FALSE(f.Get("GraChnUp").Enabled());

  // Remote keys on the focused input; a model change from outside shows in the fields.
  m.ListClick({33}, 33);
  EXPECT_TRUE(f.Get("RemReset").Enabled());
  f.Get("RemReset").UserChecked(true);
  EXPECT_EQ(m.Isa.SelRst, 33);
  EXPECT_EQ(f.Get("StateAlarm").Caption(), "RESET Key");
  EXPECT_TRUE(f.Get("RemReset").Checked());
  EXPECT_FALSE(f.Get("RemInput").Checked());
  m.ListClick({2}, 2);
  m.SetColors(false, false, 2);
  EXPECT_EQ(f.Get("AlmColor").Text(), "Disabled");
  EXPECT_FALSE(f.Get("AckColor").Enabled());

  f.FormShow();
  EXPECT_TRUE(m.Visible);
  f.FormClose();
  EXPECT_FALSE(m.Visible);
  SetKeyStateSource(nullptr);
  SetIsBusyHandler(nullptr);
}

}  // namespace
