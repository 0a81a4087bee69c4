// The alarm sequence engine of the emulated panels, stepped by hand through time.
#include "vekemu/live/sequence.h"

#include <gtest/gtest.h>

using vekemu::AlarmSequence;
using vekemu::SeqEvent;
using vekemu::SeqImage;
using vekemu::SeqKey;
using vekemu::SeqState;

namespace {

// Sets the bit of each of inputs 1-16; input n is bit n-1 throughout, so input 3 shows as 0x4.
constexpr uint64_t kAll = 0xFFFF;

// The factory sequence: red lamps; First Alarm 2 Hz with buzzer and relay 1, Momentary 1 Hz
// with buzzer and relay 1, Acknowledged 1/2 Hz silent, Ring Back steady and silent.
vekemu::SeqConfig PresetT() {
  vekemu::SeqConfig s;
  s.AlmRed = s.MomRed = s.AckRed = s.RngRed = kAll;
  s.AlmSld = s.AlmBln = kAll;
  s.AlmBuz = s.AlmRo1 = kAll;
  s.MomBln = s.MomBuz = s.MomRo1 = kAll;
  s.AckSld = kAll;
  s.TstBtn = 7;
  s.HrnBtn = 7;
  return s;
}

// Wraps one AlarmSequence configured at construction; setTmo and clrTmo are the detection and
// clearance times in ms, and latching false gives inputs that are only reported.
struct Panel {
  AlarmSequence seq;
  explicit Panel(const vekemu::SeqConfig& isa, int setTmo = 0, int clrTmo = 0, int inputs = 16,
                 bool latching = true)
      : seq(inputs, latching) {
    seq.Configure(isa, setTmo, clrTmo);
  }
  SeqImage At(int64_t t) {
    // Advance must run before Image, so that detection delays, flashing and silence timers up to t
    // take effect before the outputs are read.
    seq.Advance(t);
    return seq.Image(t);
  }
  // Types of the events since the last call, with their input masks.
  std::vector<std::pair<uint16_t, uint64_t>> Events() {
    std::vector<std::pair<uint16_t, uint64_t>> v;
    // TakeEvents drains the queue, so each call returns only the events since the previous one;
    // tests call Events() on its own just to discard earlier ones.
    for (const SeqEvent& e : seq.TakeEvents()) v.push_back({e.Typ, e.Dif});
    return v;
  }
};

using Ev = std::vector<std::pair<uint16_t, uint64_t>>;

TEST(EmuSequence, AlarmAcknowledgeClearRingBackReset) {
  Panel p(PresetT());
  p.seq.SetContact(3, true, 1000);
  SeqImage im = p.At(1000);
  EXPECT_EQ(p.seq.State(3), SeqState::Alarm);
  EXPECT_EQ(im.Onn, 0x4u);
  EXPECT_EQ(im.Akt, 0x4u);
  EXPECT_EQ(im.Hld, 0x4u);
  EXPECT_EQ(im.Alm, 0x4u);
  EXPECT_TRUE(im.Buzzer);
  EXPECT_TRUE(im.Relay1);
  EXPECT_FALSE(im.Relay2);
  EXPECT_TRUE(im.Common);
  // First Alarm flashes at 2 Hz: lit in the first half of each 500 ms.
  EXPECT_EQ(p.At(1000).Red, 0x4u);
  EXPECT_EQ(p.At(1250).Red, 0u);
  EXPECT_EQ(p.At(1500).Red, 0x4u);
  EXPECT_EQ(p.At(1500).Grn | p.At(1500).Blu, 0u);
  EXPECT_EQ(p.Events(), (Ev{{vekemu::kEvnAlarm, 0x4}}));

  p.seq.Press(SeqKey::Ack, 2000);
  im = p.At(2000);
  EXPECT_EQ(p.seq.State(3), SeqState::Acknowledged);
  EXPECT_EQ(im.Akt, 0u);
  EXPECT_EQ(im.Ack, 0x4u);
  EXPECT_FALSE(im.Buzzer);
  EXPECT_FALSE(im.Relay1);
  // Acknowledged flashes at 1/2 Hz: on for 1 s, off for 1 s.
  EXPECT_EQ(p.At(2100).Red, 0x4u);
  EXPECT_EQ(p.At(3100).Red, 0u);
  EXPECT_EQ(p.Events(), (Ev{{vekemu::kEvnAcknowledge, 0x4}}));

  p.seq.SetContact(3, false, 4000);
  im = p.At(4000);
  EXPECT_EQ(p.seq.State(3), SeqState::RingBack);
  EXPECT_EQ(im.Rnb, 0x4u);
  EXPECT_EQ(im.Onn, 0u);
  EXPECT_EQ(im.Red, 0x4u);  // steady
  EXPECT_EQ(p.At(4300).Red, 0x4u);
  EXPECT_EQ(p.Events(), (Ev{{vekemu::kEvnRingBack, 0x4}}));

  // The contact is already open, so Reset returns input 3 from Ring Back to Normal and drops the
  // common output.
  p.seq.Press(SeqKey::Reset, 5000);
  im = p.At(5000);
  EXPECT_EQ(p.seq.State(3), SeqState::Normal);
  EXPECT_EQ(im.Hld | im.Red | im.Rnb, 0u);
  EXPECT_FALSE(im.Common);
  EXPECT_EQ(p.Events(), (Ev{{vekemu::kEvnReset, 0x4}}));
}

// A Reset while the contact is still closed leaves the input Acknowledged. The second Reset
// changes nothing and so logs no event.
TEST(EmuSequence, ResetLeavesInputsThatAreStillAbnormal) {
  Panel p(PresetT());
  p.seq.SetContact(1, true, 0);
  p.seq.Press(SeqKey::Ack, 10);
  p.seq.Press(SeqKey::Reset, 20);
  EXPECT_EQ(p.seq.State(1), SeqState::Acknowledged);
  p.Events();
  p.seq.Press(SeqKey::Reset, 30);
  EXPECT_TRUE(p.Events().empty());  // nothing reset, no event
}

// Input 2 is mask 0x2. Momentary flashes at 1 Hz: lit at 1000, dark at 1600. Acknowledging a
// Momentary input logs Acknowledge and then goes straight on to Ring Back, because its contact is
// already open.
TEST(EmuSequence, MomentaryAlarmThenAcknowledgeGoesToRingBack) {
  Panel p(PresetT());
  p.seq.SetContact(2, true, 0);
  p.seq.SetContact(2, false, 300);
  SeqImage im = p.At(300);
  EXPECT_EQ(p.seq.State(2), SeqState::Momentary);
  EXPECT_EQ(im.Mom, 0x2u);
  EXPECT_EQ(im.Akt, 0x2u);
  EXPECT_EQ(im.Onn, 0u);
  EXPECT_TRUE(im.Buzzer);
  // Momentary flashes at 1 Hz.
  EXPECT_EQ(p.At(1000).Red, 0x2u);
  EXPECT_EQ(p.At(1600).Red, 0u);
  // The input returns before acknowledgement: a new First Alarm.
  p.seq.SetContact(2, true, 2000);
  EXPECT_EQ(p.seq.State(2), SeqState::Alarm);
  p.seq.SetContact(2, false, 2100);
  p.seq.Press(SeqKey::Ack, 2200);
  EXPECT_EQ(p.seq.State(2), SeqState::RingBack);
  EXPECT_EQ(p.Events(), (Ev{{vekemu::kEvnAlarm, 2},
                            {vekemu::kEvnMomentary, 2},
                            {vekemu::kEvnAlarm, 2},
                            {vekemu::kEvnMomentary, 2},
                            {vekemu::kEvnAcknowledge, 2},
                            {vekemu::kEvnRingBack, 2}}));
}

// One clearing variant; event 0 means that clearing must log nothing.
struct ClearCase {
  const char* name;
  bool autoReset;
  bool ringLamp;
  SeqState afterClear;
  uint16_t event;  // 0: none
};

TEST(EmuSequence, ClearingAnAcknowledgedInputFollowsTheSequence) {
  const ClearCase cases[] = {
      {"R: ring back lamp lit", false, true, SeqState::RingBack, vekemu::kEvnRingBack},
      {"M: manual reset, no ring back", false, false, SeqState::Acknowledged, 0},
      {"A: automatic reset", true, false, SeqState::Normal, vekemu::kEvnNormal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vekemu::SeqConfig isa = PresetT();
    // AutRes is a per-input mask. Without the ring-back red lamp, a cleared input stays
    // Acknowledged until Reset (case M). Input 5 is mask 0x10.
    isa.AutRes = c.autoReset ? kAll : 0;
    if (!c.ringLamp) isa.RngRed = 0;
    Panel p(isa);
    p.seq.SetContact(5, true, 0);
    p.seq.Press(SeqKey::Ack, 100);
    p.Events();
    p.seq.SetContact(5, false, 200);
    EXPECT_EQ(p.seq.State(5), c.afterClear);
    const Ev want = c.event ? Ev{{c.event, 0x10}} : Ev{};
    EXPECT_EQ(p.Events(), want);
    p.seq.Press(SeqKey::Reset, 300);
    EXPECT_EQ(p.seq.State(5), SeqState::Normal);
  }
}

TEST(EmuSequence, SilenceInterlockNeedsHornBeforeAcknowledge) {
  vekemu::SeqConfig isa = PresetT();
  // With SilLck set, Ack leaves input 1 in Alarm until Horn has been pressed; input 2, not locked,
  // is acknowledged at once.
  isa.SilLck = 0x1;       // input 1 only
  isa.HrnBtn = 0x08 | 2;  // push-button HORN silencing buzzer and output 1
  Panel p(isa);
  p.seq.SetContact(1, true, 0);
  p.seq.SetContact(2, true, 0);
  p.seq.Press(SeqKey::Ack, 100);
  EXPECT_EQ(p.seq.State(1), SeqState::Alarm);  // locked
  EXPECT_EQ(p.seq.State(2), SeqState::Acknowledged);
  p.seq.Press(SeqKey::Horn, 200);
  SeqImage im = p.At(200);
  // Horn silences every input held at that moment, inputs 1 and 2 giving 0x3.
  EXPECT_EQ(im.Sil, 0x3u);  // every held input
  EXPECT_FALSE(im.Buzzer);
  EXPECT_FALSE(im.Relay1);
  EXPECT_EQ(p.seq.State(1), SeqState::Alarm);
  p.seq.Press(SeqKey::Ack, 300);
  EXPECT_EQ(p.seq.State(1), SeqState::Acknowledged);
}

// Silence covers only the inputs held when Horn was pressed: the new alarm on input 2 sounds the
// buzzer again, while Sil still holds only input 1.
TEST(EmuSequence, SilencedAlarmSoundsAgainOnTheNextAlarm) {
  vekemu::SeqConfig isa = PresetT();
  isa.HrnBtn = 0x08;
  Panel p(isa);
  p.seq.SetContact(1, true, 0);
  p.seq.Press(SeqKey::Horn, 10);
  EXPECT_FALSE(p.At(10).Buzzer);
  p.seq.SetContact(2, true, 20);
  EXPECT_TRUE(p.At(20).Buzzer);
  EXPECT_EQ(p.At(20).Sil, 0x1u);
}

// With these HrnBtn bits, one Horn press turns HornOn off, and later alarms stay silent until a
// second press turns it on again.
TEST(EmuSequence, ToggleHornMutesUntilPressedAgain) {
  vekemu::SeqConfig isa = PresetT();
  isa.HrnBtn = 0x01 | 0x02 | 0x08;
  Panel p(isa);
  p.seq.SetContact(1, true, 0);
  p.seq.Press(SeqKey::Horn, 10);
  SeqImage im = p.At(10);
  EXPECT_FALSE(im.HornOn);
  EXPECT_FALSE(im.Buzzer);
  EXPECT_FALSE(im.Relay1);
  p.seq.SetContact(2, true, 20);
  EXPECT_FALSE(p.At(20).Buzzer);  // still muted
  p.seq.Press(SeqKey::Horn, 30);
  EXPECT_TRUE(p.At(30).HornOn);
  EXPECT_TRUE(p.At(30).Buzzer);
}

TEST(EmuSequence, AutomaticAlarmSilence) {
  vekemu::SeqConfig isa = PresetT();
  // AlmTim is in seconds: the alarm raised at 1000 still sounds at 3999 and is silenced at 4000.
  // Only input 4 (0x8) is silenced, and it stays in Alarm.
  isa.AlmTim = 3;
  isa.HrnBtn = 0x10;  // the timer also switches output 1 off
  Panel p(isa);
  p.seq.SetContact(4, true, 1000);
  EXPECT_TRUE(p.At(3999).Buzzer);
  SeqImage im = p.At(4000);
  EXPECT_FALSE(im.Buzzer);
  EXPECT_FALSE(im.Relay1);
  EXPECT_EQ(im.Sil, 0x8u);
  EXPECT_EQ(p.seq.State(4), SeqState::Alarm);
}

TEST(EmuSequence, DetectionAndClearanceTimes) {
  // Detection 50 ms and clearance 200 ms: the contact closed at 0 is seen at 50. The one opened at
  // 100 still reads on at 299, clears at 300 and becomes Momentary, since it was never
  // acknowledged.
  Panel p(PresetT(), 50, 200);
  p.seq.SetContact(1, true, 0);
  EXPECT_EQ(p.At(49).Onn, 0u);
  EXPECT_EQ(p.At(50).Onn, 1u);
  p.seq.SetContact(1, false, 100);
  EXPECT_EQ(p.At(299).Onn, 1u);
  EXPECT_EQ(p.seq.State(1), SeqState::Alarm);
  EXPECT_EQ(p.At(300).Onn, 0u);
  EXPECT_EQ(p.seq.State(1), SeqState::Momentary);
  // A bounce shorter than the detection time is not seen at all.
  p.seq.SetContact(2, true, 1000);
  p.seq.SetContact(2, false, 1020);
  p.At(2000);
  EXPECT_EQ(p.seq.State(2), SeqState::Normal);
  // The events carry the time the change was detected, not the time it was looked at.
  const auto ev = p.seq.TakeEvents();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].AtMs, 50);
  EXPECT_EQ(ev[1].AtMs, 300);
}

TEST(EmuSequence, InvertedInputAlarmsWhenTheContactOpens) {
  vekemu::SeqConfig isa = PresetT();
  // Input 1 inverted: an open contact counts as abnormal, so input 1 alarms at time 0 with no
  // SetContact, and closing the contact then makes it Momentary.
  isa.InpInv = 0x1;
  Panel p(isa);
  EXPECT_EQ(p.At(0).Onn, 1u);
  EXPECT_EQ(p.seq.State(1), SeqState::Alarm);
  p.seq.SetContact(1, true, 10);
  EXPECT_EQ(p.seq.State(1), SeqState::Momentary);
}

TEST(EmuSequence, LampTestHoldsWhileRepeatedAndEndsOnRelease) {
  vekemu::SeqConfig isa = PresetT();
  isa.TstBtn = 0x01 | 0x04;  // buzzer and output 2
  // Eight inputs, so every lamp is mask 0xFF. TstBtn 0x01 | 0x04 drives the buzzer and output 2
  // but not output 1.
  Panel p(isa, 0, 0, 8);
  p.seq.Press(SeqKey::Test, 0);
  SeqImage im = p.At(0);
  EXPECT_TRUE(im.Test);
  EXPECT_EQ(im.Red & im.Grn & im.Blu, 0xFFu);  // every lamp white
  EXPECT_TRUE(im.Buzzer);
  EXPECT_TRUE(im.Relay2);
  EXPECT_FALSE(im.Relay1);
  // Not repeated: released after the hold time.
  EXPECT_TRUE(p.At(AlarmSequence::kTestHoldMs - 1).Test);
  EXPECT_FALSE(p.At(AlarmSequence::kTestHoldMs).Test);
  // Repeated: held on; "test released" ends it at once.
  p.seq.Press(SeqKey::Test, 10000);
  p.seq.Press(SeqKey::Test, 11500);
  EXPECT_TRUE(p.At(13000).Test);
  // TestOff ends the test at once and leaves every lamp dark.
  p.seq.Press(SeqKey::TestOff, 13100);
  EXPECT_FALSE(p.At(13100).Test);
  EXPECT_EQ(p.At(13100).Red, 0u);
}

TEST(EmuSequence, RemoteKeyInputPressesItsKey) {
  vekemu::SeqConfig isa = PresetT();
  // Closing input 16 acts as an Ack press and input 15 as Reset. Key inputs keep no sequence of
  // their own, yet input 16 still lights blue from AlmBlu while it is closed.
  isa.SelAck = 16;
  isa.SelRst = 15;
  isa.AlmBlu = 0x8000;  // the Ack input's lamp shows blue + red while pressed
  Panel p(isa);
  p.seq.SetContact(1, true, 0);
  p.seq.SetContact(16, true, 100);
  EXPECT_EQ(p.seq.State(1), SeqState::Acknowledged);
  EXPECT_EQ(p.seq.State(16), SeqState::Normal);  // a key input has no sequence
  SeqImage im = p.At(100);
  EXPECT_EQ(im.Blu, 0x8000u);
  EXPECT_EQ(im.Hld, 0x1u);
  p.seq.SetContact(16, false, 200);
  p.seq.SetContact(1, false, 300);
  EXPECT_EQ(p.seq.State(1), SeqState::RingBack);
  p.seq.SetContact(15, true, 400);
  EXPECT_EQ(p.seq.State(1), SeqState::Normal);
  // A TEST input holds the lamp test for as long as it is closed.
  vekemu::SeqConfig t = PresetT();
  // A contact selected as TEST holds the lamp test for the whole time it stays closed, here 60 s,
  // and releasing it ends the test at once.
  t.SelTst = 2;
  Panel q(t);
  q.seq.SetContact(2, true, 0);
  EXPECT_TRUE(q.At(60000).Test);
  q.seq.SetContact(2, false, 60000);
  EXPECT_FALSE(q.At(60000).Test);
}

TEST(EmuSequence, RackInputsAreOnlyReported) {
  // Empty configuration, 48 inputs, non-latching: input 40 is bit 39 and shows in Onn but never in
  // Hld. Ack has no effect, and the only events logged are Set and Clear.
  Panel p(vekemu::SeqConfig{}, 0, 0, 48, false);
  p.seq.SetContact(40, true, 0);
  SeqImage im = p.At(0);
  EXPECT_EQ(im.Onn, uint64_t(1) << 39);
  EXPECT_EQ(im.Hld, 0u);
  p.seq.Press(SeqKey::Ack, 10);
  p.seq.SetContact(40, false, 20);
  EXPECT_EQ(p.Events(),
            (Ev{{vekemu::kEvnSet, uint64_t(1) << 39}, {vekemu::kEvnClear, uint64_t(1) << 39}}));
}

// Inputs 1 and 9 give mask 0x101. One Ack covers both in a single event, and a second Ack with
// nothing left to acknowledge logs no event.
TEST(EmuSequence, AcknowledgeOfSeveralInputsIsOneEvent) {
  Panel p(PresetT());
  p.seq.SetContact(1, true, 0);
  p.seq.SetContact(9, true, 0);
  p.Events();
  p.seq.Press(SeqKey::Ack, 10);
  EXPECT_EQ(p.Events(), (Ev{{vekemu::kEvnAcknowledge, 0x101}}));
  p.seq.Press(SeqKey::Ack, 20);
  EXPECT_TRUE(p.Events().empty());
}

}  // namespace
