// The 493 monitor's outputs against the emulator: the boxes follow the module commands, a box
// the operator changes is a command for the next poll, the override chasers switch one output
// per idle pass, the output and fault lamps and the count of lit lamps.
#include <gtest/gtest.h>

#include "monitorrig.h"

namespace {

int Ones(uint16_t w) {
  return __builtin_popcount(w);
}

struct Rack493 : Rig {
  Rack493() : Rig("493", cVek493Mon, "1:on,17:on,48:on") {
    AdmMod = true;
    mon.FormShow();
    AdmMod = false;
  }
  // An idle pass and the poll it posts.
  void Pass() {
    mon.AppIdle();
    mon.DoSimul();
  }
};

TEST(Monitor493, BoxesCaptionsAndTags) {
  Rack493 r;
  ASSERT_EQ(r.mon.OutBoxes.size(), 48u);
  ASSERT_EQ(r.mon.PulseBoxes.size(), 48u);
  ASSERT_EQ(r.mon.OutputLamps.size(), 48u);
  ASSERT_EQ(r.mon.FaultLamps.size(), 48u);
  EXPECT_EQ(r.mon.OutBoxes[0]->Caption(), "Out");
  EXPECT_EQ(r.mon.PulseBoxes[0]->Caption(), "Pulse");
  // Bit in byte 0, the command register's offset from 64 in byte 1.
  const struct {
    size_t i;
    int out, pulse;
  } tags[] = {{0, 0x000, 0x600}, {15, 0x00F, 0x60F}, {16, 0x100, 0x700}, {47, 0x20F, 0x80F}};
  for (const auto& t : tags) {
    EXPECT_EQ(r.mon.OutBoxes[t.i]->Tag(), t.out) << t.i;
    EXPECT_EQ(r.mon.PulseBoxes[t.i]->Tag(), t.pulse) << t.i;
  }
  ASSERT_EQ(r.mon.Overrides.size(), 3u);
  EXPECT_EQ(r.mon.Overrides[0]->Caption(), "09-16 override");
  EXPECT_EQ(r.mon.Overrides[1]->Caption(), "25-32 override");
  EXPECT_EQ(r.mon.Overrides[2]->Caption(), "41-48 override");
  for (const TField* o : r.mon.Overrides) {
    EXPECT_TRUE(o->Visible());
    EXPECT_EQ(o->Index(), 2);  // grey: nothing chased until the operator says so
  }
  r.mon.FormShow();  // outside administrator mode the overrides are hidden
  for (const TField* o : r.mon.Overrides) EXPECT_FALSE(o->Visible());
}

// A box the operator ticks is carried out by the next poll (read, bit set, written back), the
// poll then shows it ticked from the module's command word and the output lamp lit; a pulse box
// writes its bit alone to 70 + module. The poll's own updates are no commands.
TEST(Monitor493, OutAndPulseBoxes) {
  Rack493 r;
  r.PollFor(100);
  for (const TField* b : r.mon.OutBoxes) EXPECT_FALSE(b->Checked());
  r.mon.OutBoxes[8]->UserChecked(true);
  EXPECT_TRUE(r.mon.CommandPending());
  r.mon.DoSimul();
  EXPECT_FALSE(r.mon.CommandPending());
  EXPECT_EQ(r.Read(64), 0x0100);
  r.mon.OutBoxes[20]->UserChecked(true);
  r.mon.DoSimul();
  EXPECT_EQ(r.Read(65), 0x0010);
  EXPECT_EQ(r.Read(64), 0x0100);
  r.mon.DoSimul();
  EXPECT_TRUE(r.mon.OutBoxes[8]->Checked());
  EXPECT_TRUE(r.mon.OutBoxes[20]->Checked());
  EXPECT_FALSE(r.mon.CommandPending());
  EXPECT_EQ(r.mon.OutputLamps[8]->Color(), clRed);
  EXPECT_EQ(r.mon.OutputLamps[20]->Color(), clRed);
  EXPECT_EQ(r.mon.OutputLamps[9]->Color(), clLampOff);
  EXPECT_EQ(r.mon.FaultLamps[8]->Color(), clLampOff);
  r.mon.OutBoxes[8]->UserChecked(false);
  r.mon.DoSimul();
  EXPECT_EQ(r.Read(64), 0);
  r.mon.PulseBoxes[33]->UserChecked(true);
  r.mon.DoSimul();
  EXPECT_EQ(r.Read(72), 0x0002);
  r.mon.DoSimul();
  EXPECT_TRUE(r.mon.PulseBoxes[33]->Checked());
  EXPECT_EQ(r.mon.OutputLamps[33]->Color(), clRed);
}

// A checked override switches on one more output of 9..16 per idle pass until all eight are
// on; unchecked, it switches them off one by one; entering an "Out" box greys it.
TEST(Monitor493, OverrideChaser) {
  Rack493 r;
  r.PollFor(50);
  r.mon.Overrides[1]->UserIndex(1);
  for (int k = 1; k <= 10; ++k) {
    r.Pass();
    EXPECT_EQ(Ones(r.Read(65)), std::min(k, 8)) << k;
  }
  EXPECT_EQ(r.Read(65), 0xFF00);
  EXPECT_EQ(r.Read(64), 0);
  r.mon.Overrides[1]->UserIndex(0);
  for (int k = 1; k <= 3; ++k) r.Pass();
  EXPECT_EQ(r.Read(65), 0xFF00 & ~0x0700);  // 25, 26, 27 off, in order
  r.mon.OutEntered(1);
  EXPECT_EQ(r.mon.Overrides[1]->Index(), 2);
  for (int k = 1; k <= 3; ++k) r.Pass();
  EXPECT_EQ(r.Read(65), 0xF800);
  // Not scanning: the chasers rest.
  r.mon.Overrides[0]->UserIndex(1);
  r.mon.StartScan.SetChecked(false);
  r.link.open = true;
  r.mon.AppIdle();
  EXPECT_FALSE(r.mon.CommandPending());
}

// The lit-lamp count follows the input lamps; the lamp test lights every lamp.
TEST(Monitor493, LitCountAndLampTest) {
  Rack493 r;
  r.PollFor(100);
  EXPECT_EQ(r.mon.LitBar->Text(), "3");
  EXPECT_EQ(r.mon.LampIrgLock->Caption(), "Irig-B Lock");
  EXPECT_EQ(r.mon.LampIrgLock->Color(), clLampOff);  // the emulated clock is not IRIG-B's
  r.mon.TestDown();
  r.mon.DoSimul();
  EXPECT_EQ(r.mon.LitBar->Text(), "48");
  for (const TField* f : r.mon.OutputLamps) EXPECT_EQ(f->Color(), clRed);
  for (const TField* f : r.mon.FaultLamps) EXPECT_EQ(f->Color(), clRed);
  r.mon.TestUp();
  r.mon.DoSimul();
  EXPECT_EQ(r.mon.LitBar->Text(), "3");
  EXPECT_EQ(r.mon.FaultLamps[0]->Color(), clLampOff);
  r.mon.StartScan.SetChecked(false);
  for (const TField* f : r.mon.OutputLamps) EXPECT_EQ(f->Color(), clLampOff);
}

}  // namespace
