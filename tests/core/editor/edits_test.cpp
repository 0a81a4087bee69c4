// Edits neither written nor saved (the quit check asks about them), and the hints of the
// buttons whose captions are codes.
#include <gtest/gtest.h>

#include "panelfake.h"
#include "shell/ports1.h"
#include "tempdir.h"

using namespace vek;
using vektest::Bench;

namespace {

TEST(Edits, OnlyTheUsersChangesCountUntilWrittenReadOrSaved) {
  vektest::TempHome home;
  Bench b(cVek753Desc, 9, 119, true);
  b.ed.TrackEdits();
  EXPECT_FALSE(b.ed.Unsaved());
  // the program filling a field is no edit
  b.ed.ModbusId.SetText("7");
  EXPECT_FALSE(b.ed.Unsaved());
  // the user typing is
  b.ed.ModbusId.UserText("8");
  EXPECT_TRUE(b.ed.Unsaved());
  // typing it back as it was is none
  b.ed.ModbusId.UserText("7");
  EXPECT_FALSE(b.ed.Unsaved());
  // a tick is an edit too
  b.ed.Inputs[0].horn.UserChecked(!b.ed.Inputs[0].horn.Checked());
  EXPECT_TRUE(b.ed.Unsaved());
  // "Read Config" shows what the unit holds: nothing left unsaved
  b.ed.Get("Button1").Click();
  EXPECT_EQ(b.host.status, "Read Config Complete");
  EXPECT_FALSE(b.ed.Unsaved());
  // saving the model file makes it clean as well
  b.ed.ModbusId.UserText("9");
  EXPECT_TRUE(b.ed.Unsaved());
  b.ed.SaveModelTo(home.Path("m.ini"));
  EXPECT_FALSE(b.ed.Unsaved());
}

TEST(Edits, UntrackedEditorNeverAsks) {
  Bench b(cVek753Desc, 9, 119, true);
  b.ed.ModbusId.UserText("8");
  EXPECT_FALSE(b.ed.Unsaved());
}

TEST(Hints, ButtonsWithCodedCaptionsSayWhatTheyDo) {
  Bench b(cVek753Desc, 9, 119, true);
  EXPECT_EQ(b.ed.Get("Button99").Caption(), "Setup Cfg");
  EXPECT_EQ(b.ed.Get("Button99").Hint(),
            "Fit the options and the configurator to the firmware revision of the attached unit");
  EXPECT_EQ(b.ed.Inputs[0].horn.Hint(), "H: an alarm on input 1 sounds the horn (not with B)");
  EXPECT_EQ(b.ed.Inputs[35].bell.Hint(), "B: an alarm on input 36 rings the bell (not with H)");
  EXPECT_EQ(b.ed.Inputs[35].inverse.Hint(),
            "Input 36: \"no\" normally open, \"NC\" normally closed (inverted); click to change");
  TPorts1Model p;
  EXPECT_EQ(p.Get("Button51").Hint(),
            "Read the identification of the device on the open port once (no retry)");
  EXPECT_EQ(p.Get("Button52").Hint(),
            "Wait for the device's application to start (after an upload or a restart): polls "
            "the boot state for up to 10 s");
  EXPECT_EQ(p.Get("Button2").Hint(),
            "Open the port and read the device's identification, retrying for 1.5 s");
}

}  // namespace
