// The configurator window's rules: input list lines, reading and writing a selection, remote
// keys, enabling and the state diagram's colours.
#include <gtest/gtest.h>

#include "forms/globals.h"
#include "isa/isamaps.h"
#include "models/vek7xxtype.h"

namespace {

using namespace vek;

// Bit k enables remote key k, as the 1 << kReset | 1 << kAck mask in ButtonsFollowTheFocusedInput
// shows; 0x3E sets bits 1 to 5.
constexpr uint8_t kAllKeys = 0x3E;  // kReset .. kUnman

// A 753 with revision 9: 36 inputs, remote keys on 24-28 and 32-36, inversion, no dimmer.
void Setup753(TIsaMaps& m) {
  // Bit c of the colour mask makes colour c selectable (see the red-and-green setup in
  // CaptionsSwatchesAndPresetButtons); 0xFE sets bits 1 to 7. No detection or clearance fields are
  // attached.
  m.Setup(36, true, true, true, false, 0xFE, nullptr, nullptr);
  // Each range is a key count and its last input. 5 keys ending at 28 gives inputs 24 to 28, and 5
  // ending at 36 gives 32 to 36, the inputs ButtonsFollowTheFocusedInput finds enabled.
  m.SetRemote(kAllKeys, 5, 28, 5, 36);
}

int ColorAt(const TIsaMaps& m, eIsaState st) {
  // The colour list shows only the selectable colours, so its index goes through ColorPos to reach
  // the colour constant. An index of -1 means the selected inputs differ and the list is blank.
  const int i = m.Lists[st][ilColor].index;
  return i < 0 ? -1 : m.ColorPos[size_t(i)];
}

TEST(IsaFormLines, Texts) {
  TIsaMaps m;
  Setup753(m);
  // An empty tShift picks the unmodified preset, which gives every input the same line.
  m.PresetT({});
  EXPECT_EQ(m.Lines.size(), 36u);
  EXPECT_EQ(m.Lines[0], "01 = R-10 = R2A1N.R1A1.R\xC2\xBDSNM.RSSN");
  // LineText takes the 1-based input number, while Lines is 0-based.
  EXPECT_EQ(m.LineText(1), m.Lines[0]);

  struct Case {
    const char* what;
    void (*edit)(TIsaMaps&);
    int input;
    const char* line;
  };
  // Each case edits a fresh setup and checks one line. A dark First Alarm shrinks the line to
  // "---", an inverted input gains ".NC", remote keys show their function, and a dark Acknowledged
  // lamp makes the sequence Custom.
  const Case cases[] = {
      {"dark input", [](TIsaMaps& t) { SetColor(t.Isa, isAlm, 2, lcBlack); }, 2, "02 ---"},
      {"inverted", [](TIsaMaps& t) { t.Isa.InpInv = 1u << 2; }, 3,
       "03 = R-10 = R2A1N.R1A1.R\xC2\xBDSNM.RSSN.NC"},
      {"remote key", [](TIsaMaps& t) { t.PresetRK({}); }, 33, "33 = Remote-Key.BSSN.Reset Key"},
      {"silence key",
       [](TIsaMaps& t) {
         t.PresetRK({});
         // With Toggle Silence off, the key on input 34 is named Silence Key instead of HORN
         // Switch.
         t.HrnBoxes[0].checked = false;
       },
       34, "34 = Remote-Key.BSSN.Silence Key"},
      {"unmanned inverted",
       [](TIsaMaps& t) {
         t.PresetRK({});
         // Bit 31 is input 32, the unmanned switch after PresetRK.
         t.Isa.InpInv = uint64_t(1) << 31;
       },
       32, "32 = Remote-Key.BSSN.UnManned Switch.NC"},
      {"automatic reset, no ringback, toggle off",
       [](TIsaMaps& t) {
         // Ring Back goes dark first, matching the rule that ResetChange refuses automatic reset
         // while it is lit.
         for (eIsaState st : {isRng}) SetColor(t.Isa, st, 4, lcBlack);
         t.Isa.AutRes = 1u << 3;
         t.Isa.SilLck = 1u << 3;
         // HrnBtn 6 clears bit 0 of the preset's 7.
         t.Isa.HrnBtn = 6;
         // WriteOpt shows the new HrnBtn in the option boxes before the lines are rebuilt.
         t.WriteOpt();
       },
       4, "04 = A-01-02 = R2A1S.R1A1.R\xC2\xBDSNA.DSSN"},
      {"custom", [](TIsaMaps& t) { SetColor(t.Isa, isAck, 5, lcBlack); }, 5,
       "05 = Custom-04-10 = R2A1N.R1A1.D\xC2\xBDSNM.RSSN"},
  };
  for (const auto& c : cases) {
    // A fresh configurator per case keeps one case's edits out of the next.
    TIsaMaps t;
    Setup753(t);
    t.PresetT({});
    c.edit(t);
    // Direct edits to Isa do not touch Lines; Reload rebuilds them.
    t.Reload();
    EXPECT_EQ(t.Lines[size_t(c.input - 1)], c.line) << c.what;
  }
}

TEST(IsaFormLines, DelayGroups) {
  TIsaMaps m;
  m.Setup(24, true, false, true, true, 0xFE, nullptr, nullptr);
  // Group A is the 8 inputs ending at 12, so inputs 5 to 12; group B is inputs 17 to 24.
  m.SetDelays(8, 12, 8, 24);
  m.PresetT({});
  m.Isa.GraChn = 2;
  m.Isa.GrbChn = 3;
  // The channel counts mark the last inputs of each group. 2 channels tag inputs 11 and 12 with
  // ".DA", and 3 channels tag inputs 22 to 24 with ".DB".
  m.Reload();
  const std::string base = " = R-10 = R2A1N.R1A1.R\xC2\xBDSNM.RSSN";
  // Input 10 is in group A but not among its last two, so it gets no mark; input 21 is likewise
  // unmarked in group B.
  EXPECT_EQ(m.Lines[9], "10" + base);
  EXPECT_EQ(m.Lines[10], "11" + base + ".DA");
  EXPECT_EQ(m.Lines[11], "12" + base + ".DA");
  EXPECT_EQ(m.Lines[20], "21" + base);
  EXPECT_EQ(m.Lines[21], "22" + base + ".DB");
  EXPECT_EQ(m.Lines[23], "24" + base + ".DB");
}

TEST(IsaFormSelection, DifferingInputsBlankAndWriteOnlyTheChangedList) {
  TIsaMaps m;
  Setup753(m);
  m.PresetT({});
  SetColor(m.Isa, isAlm, 2, lcYellow);
  SetState(m.Isa, isAck, 2, {lcBlue, 3, 1, 2});
  m.Reload();
  // Selects inputs 1 and 2 with input 1 focused. A list shows a value only where all selected
  // inputs agree.
  m.ListClick({1, 2}, 1);
  EXPECT_EQ(m.Lists[isAlm][ilColor].index, -1);  // red and yellow
  EXPECT_EQ(ColorAt(m, isMom), lcRed);           // both red
  // Both inputs share flash index 3; input 2's Acknowledged flash and relay differ from input 1's,
  // so those lists go blank.
  EXPECT_EQ(m.Lists[isAlm][ilFlash].index, 3);
  EXPECT_EQ(m.Lists[isAck][ilFlash].index, -1);
  EXPECT_EQ(m.Lists[isAck][ilRelay].index, -1);
  EXPECT_EQ(m.InvBox.state, tsOff);

  const int tag = m.IsaTag;
  // A change goes to every selected input, and only into the list that changed.
  m.ListChange(isAlm, ilColor, 2);  // "Green" in First Alarm only
  // IsaTag rises with each edit, so an editor can tell the record changed.
  EXPECT_GT(m.IsaTag, tag);
  EXPECT_EQ(GetColor(m.Isa, isAlm, 1), lcGreen);
  EXPECT_EQ(GetColor(m.Isa, isAlm, 2), lcGreen);
  EXPECT_EQ(GetColor(m.Isa, isMom, 1), lcRed);
  EXPECT_EQ(GetColor(m.Isa, isAck, 2), lcBlue);  // the blank lists wrote nothing
  EXPECT_EQ(GetState(m.Isa, isAck, 2).relay, 2);
  EXPECT_EQ(GetState(m.Isa, isAck, 1).relay, 0);
  EXPECT_EQ(GetColor(m.Isa, isAlm, 3), lcRed);  // not selected
  EXPECT_EQ(ColorAt(m, isAlm), lcGreen);        // read back

  // A later change writes only its own list: the First Alarm colour mark was cleared.
  SetColor(m.Isa, isAlm, 1, lcWhite);
  // Input 1's colour was set to white behind the window. Changing the sound list must not rewrite
  // the colour from the value the list shows.
  m.ListChange(isAlm, ilSound, 0);
  EXPECT_EQ(GetColor(m.Isa, isAlm, 1), lcWhite);
  // Index 0 of the sound list stored sound 0 for input 2 as well.
  EXPECT_EQ(GetState(m.Isa, isAlm, 2).sound, 0);

  // With Ctrl the chosen colour goes into all four states.
  m.ListChange(isMom, ilColor, 4, true);  // "Blue"
  for (int n : {1, 2})
    for (eIsaState st : {isAlm, isMom, isAck, isRng}) EXPECT_EQ(GetColor(m.Isa, st, n), lcBlue);
  EXPECT_EQ(GetColor(m.Isa, isAck, 3), lcRed);
}

TEST(IsaFormSelection, LockResetAndInversion) {
  TIsaMaps m;
  Setup753(m);
  m.PresetT({});
  m.Isa.InpInv = 1;  // input 1 inverted, input 2 not
  m.Reload();
  m.ListClick({1, 2}, 2);
  EXPECT_EQ(m.InvBox.state, tsGrey);
  // Grey flips each input separately: input 1 goes off and input 2 on, giving mask 2.
  m.InverseClick(tsGrey);  // toggles each
  EXPECT_EQ(m.Isa.InpInv, 2u);
  // On sets both bits (3), and off below clears both.
  m.InverseClick(tsOn);
  EXPECT_EQ(m.Isa.InpInv, 3u);
  EXPECT_EQ(m.InvBox.state, tsOn);
  m.InverseClick(tsOff);
  EXPECT_EQ(m.Isa.InpInv, 0u);
  // LockChange(1) sets the silence lock for both selected inputs, bits 0 and 1.
  m.LockChange(1);
  EXPECT_EQ(m.Isa.SilLck, 3u);
  // Automatic reset is refused while the Ring Back lamp is lit, kept once it is dark.
  m.ResetChange(1);
  EXPECT_EQ(m.Isa.AutRes, 0u);
  // Index 0 is Disabled, which darkens the Ring Back lamp of inputs 1 and 2.
  m.ListChange(isRng, ilColor, 0);
  m.ResetChange(1);
  EXPECT_EQ(m.Isa.AutRes, 3u);
  EXPECT_EQ(m.SeqBoxes[0].state, tsOn);  // "A- Automatic Reset"
}

TEST(IsaFormSelection, SeveralLinesDeselectRemoteKeys) {
  TIsaMaps m;
  Setup753(m);
  m.PresetT({});
  m.PresetRK({});
  // Inputs 32 and 33 are remote keys after PresetRK. With several lines selected both drop out,
  // and the focus moves to input 31 (Focus is 0-based).
  m.ListClick({31, 32, 33}, 33);
  EXPECT_EQ(m.SelectedInputs(), std::vector<int>{31});
  EXPECT_EQ(m.Focus, 30);
  EXPECT_EQ(m.AlmCaption, "First Alarm");
  EXPECT_TRUE(m.Lists[isAlm][ilFlash].enabled);
  m.ListClick({33}, 33);  // alone a key stays selected
  EXPECT_EQ(m.SelectedInputs(), std::vector<int>{33});
  // A remote key selected alone shows its function as the First Alarm caption.
  EXPECT_EQ(m.AlmCaption, "RESET Key");
  // SetChannel acts only while the window shows.
  m.SetChannel(5);
  EXPECT_EQ(m.SelectedInputs(), std::vector<int>{33});
  m.Visible = true;
  m.SetChannel(5);
  // SetChannel selects input 5 alone and focuses it, at index 4.
  EXPECT_EQ(m.SelectedInputs(), std::vector<int>{5});
  EXPECT_EQ(m.Focus, 4);
}

TEST(IsaFormRemote, ReassignResetKey) {
  TIsaMaps m;
  Setup753(m);
  m.PresetT({});
  // Input 28 lies in the 24-28 key range and is no key yet, so the radios are enabled with Input
  // (kNone) checked.
  m.ListClick({28}, 28);
  EXPECT_TRUE(m.RemRadios[kNone].enabled);
  EXPECT_TRUE(m.RemRadios[kNone].checked);
  m.RemoteKeyClick(kReset);
  EXPECT_EQ(m.Isa.SelRst, 28);
  EXPECT_TRUE(m.RemRadios[kReset].checked);
  // Index 4 is Blue, which gives the key's First Alarm lamp a colour of its own.
  m.ListChange(isAlm, ilColor, 4);  // the key's lamp blue
  SetColor(m.Isa, isMom, 28, lcGreen);
  m.Reload();

  m.ListClick({33}, 33);
  // Moving the reset key to 33 frees input 28. It becomes an input again and takes its Momentary
  // colour as its First Alarm colour, so its line reads green.
  m.RemoteKeyClick(kReset);
  EXPECT_EQ(m.Isa.SelRst, 33);
  EXPECT_EQ(m.IsRemKey(28), kNone);
  EXPECT_EQ(m.IsRemKey(33), kReset);
  EXPECT_EQ(GetColor(m.Isa, isAlm, 28), lcGreen);  // from its Momentary colour
  EXPECT_EQ(m.Lines[27].substr(0, 5), "28 = ");
  EXPECT_NE(m.Lines[27].find("G2A1N.G1A1"), std::string::npos) << m.Lines[27];

  // Another function for the same input moves it; "Input" makes it normal again.
  m.RemoteKeyClick(kAck);
  // Choosing Acknowledge for 33 clears SelRst, because one input holds one function at a time.
  EXPECT_EQ(m.Isa.SelRst, 0);
  EXPECT_EQ(m.Isa.SelAck, 33);
  m.RemoteKeyClick(kNone);
  EXPECT_EQ(m.Isa.SelAck, 0);
  EXPECT_EQ(m.IsRemKey(33), kNone);
}

TEST(IsaFormRemote, ButtonsFollowTheFocusedInput) {
  struct Case {
    int input;
    bool enabled;
  };
  // Only inputs 24 to 28 and 32 to 36 accept keys; 1, 23, 29 and 31 lie outside.
  const Case cases[] = {{23, false}, {24, true}, {28, true}, {29, false},
                        {31, false}, {32, true}, {36, true}, {1, false}};
  TIsaMaps m;
  m.Setup(36, true, true, true, false, 0xFE, nullptr, nullptr);
  // Only reset and acknowledge are allowed for this model.
  m.SetRemote(1 << kReset | 1 << kAck, 5, 28, 5, 36);
  m.PresetT({});
  for (const auto& c : cases) {
    m.ListClick({c.input}, c.input);
    EXPECT_EQ(m.RemRadios[kNone].enabled, c.enabled) << c.input;
    EXPECT_EQ(m.RemRadios[kReset].enabled, c.enabled) << c.input;
    EXPECT_EQ(m.RemRadios[kAck].enabled, c.enabled) << c.input;
    // HORN is not in the key mask, so its radio stays disabled on every input and clicking it
    // changes nothing.
    EXPECT_FALSE(m.RemRadios[kHorn].enabled) << c.input;
    m.RemoteKeyClick(kHorn);  // not allowed: nothing happens
    EXPECT_EQ(m.Isa.SelHrn, 0);
  }
  EXPECT_EQ(m.RemRadios[kHorn].caption, "HORN Switch");
  // Without remote keys for the model nothing is offered.
  TIsaMaps n;
  n.Setup(36, true, true, true, false, 0xFE, nullptr, nullptr);
  // No SetRemote was called, so no key range exists, even for input 24.
  n.ListClick({24}, 24);
  EXPECT_FALSE(n.RemRadios[kNone].enabled);
  EXPECT_FALSE(n.PresetRKEnb);
}

// Enabling of the lists, as "F" flash / "C" colour per state, and the diagram.
TEST(IsaFormEnabling, DisabledFirstAlarmDarkensEverything) {
  TIsaMaps m;
  Setup753(m);
  m.PresetT({});
  m.ListClick({1}, 1);
  // Index 0 of a colour list is Disabled.
  m.ListChange(isAlm, ilColor, 0);  // "Disabled"
  EXPECT_TRUE(m.Lists[isAlm][ilColor].enabled);
  // All 16 lists except the First Alarm colour list turn off, leaving only the way to enable the
  // input again.
  for (int st = 0; st < 4; ++st)
    for (int l = 0; l < 4; ++l) {
      if (st == isAlm && l == ilColor) continue;
      EXPECT_FALSE(m.Lists[size_t(st)][size_t(l)].enabled) << st << "/" << l;
    }
  EXPECT_FALSE(m.LockList.enabled);
  EXPECT_FALSE(m.ResetList.enabled);
  // All 12 transitions of the state diagram are drawn grey.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(m.TransColor(i), 0xC0C0C0u) << i;
  EXPECT_EQ(m.Swatch(isAlm), clBtnFace);
  EXPECT_EQ(m.Lines[0], "01 ---");
}

TEST(IsaFormEnabling, RulesAndDiagram) {
  struct Case {
    const char* what;
    void (*edit)(TIsaMaps&);
    // enabled: Alm, Mom, Ack, Rng flash lists, lock, reset; Mom, Ack, Rng colour lists
    std::array<bool, 9> enabled;
    std::array<bool, 12> black;  // in cIsaTransitions order
  };
  // Each case starts from PresetT with input 1 selected. A state's flash list follows whether its
  // lamp is lit, and a dark Acknowledged lamp also disables the Momentary and Ring Back lists.
  // Reset is offered only with Ring Back dark and Acknowledged lit, and lock only with Toggle
  // Silence off.
  const Case cases[] = {
      {"preset T (ringback, toggle silence)",
       [](TIsaMaps&) {},
       {true, true, true, true, false, false, true, true, true},
       {true, true, true, true, false, true, true, true, false, true, false, false}},
      {"manual reset: ringback off",
       [](TIsaMaps& t) {
         t.ListChange(isRng, ilColor, 0);
         t.OptionChanged();
       },
       {true, true, true, false, false, true, true, true, true},
       {true, true, true, true, true, false, false, false, true, false, false, false}},
      {"automatic reset",
       [](TIsaMaps& t) {
         t.ListChange(isRng, ilColor, 0);
         t.ResetChange(1);
       },
       {true, true, true, false, false, true, true, true, true},
       {true, true, true, true, false, false, false, false, true, false, false, true}},
      {"no acknowledged lamp: ringback and momentary go too",
       [](TIsaMaps& t) {
         t.ListChange(isAck, ilColor, 0);
         t.HrnBoxes[0].checked = false;
         t.OptionChanged();
       },
       {true, false, false, false, false, false, false, true, false},
       {true, false, false, false, false, false, false, false, false, false, true, false}},
      {"toggle off: lock offered",
       [](TIsaMaps& t) {
         t.HrnBoxes[0].checked = false;
         t.OptionChanged();
       },
       {true, true, true, true, true, false, true, true, true},
       {true, true, true, true, false, true, true, true, false, true, false, false}},
      {"momentary and ringback off",
       [](TIsaMaps& t) {
         t.ListChange(isMom, ilColor, 0);
         t.ListChange(isRng, ilColor, 0);
       },
       {true, false, true, false, false, true, true, true, true},
       {true, false, false, true, false, false, false, false, true, false, false, false}},
      {"remote key",
       [](TIsaMaps& t) {
         // Selecting a remote key in place of input 1 disables every list and leaves no transition
         // black.
         t.PresetRK({});
         t.ListClick({33}, 33);
       },
       {false, false, false, false, false, false, false, false, false},
       {false, false, false, false, false, false, false, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    TIsaMaps m;
    Setup753(m);
    m.PresetT({});
    m.ListClick({1}, 1);
    c.edit(m);
    const std::array<bool, 9> got = {m.Lists[isAlm][ilFlash].enabled,
                                     m.Lists[isMom][ilFlash].enabled,
                                     m.Lists[isAck][ilFlash].enabled,
                                     m.Lists[isRng][ilFlash].enabled,
                                     m.LockList.enabled,
                                     m.ResetList.enabled,
                                     m.Lists[isMom][ilColor].enabled,
                                     m.Lists[isAck][ilColor].enabled,
                                     m.Lists[isRng][ilColor].enabled};
    EXPECT_EQ(got, c.enabled) << c.what;
    EXPECT_EQ(m.TransBlack, c.black) << c.what;
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(m.TransColor(i), c.black[size_t(i)] ? clBlack : clSilver) << c.what << " " << i;
  }
}

TEST(IsaFormEnabling, CaptionsSwatchesAndPresetButtons) {
  TIsaMaps m;
  Setup753(m);
  m.PresetT({});
  m.ListClick({1}, 1);
  EXPECT_EQ(m.AlmCaption, "First Alarm");
  EXPECT_EQ(m.Swatch(isAlm), 0xFF0000u);
  EXPECT_EQ(m.Swatch(isAck), 0xFF0000u);
  EXPECT_TRUE(m.PresetRKEnb);
  // Preset N is off on this setup, and on for the 24-input dimmer-and-delay setup of
  // SteppersAndDelays.
  EXPECT_FALSE(m.PresetNEnb);
  EXPECT_FALSE(m.CalibVisible);
  // HORN "Buzzer" follows "Toggle Silence".
  EXPECT_TRUE(m.Box(m.HrnBoxes, bHrnBuz).enabled);
  m.HrnBoxes[0].checked = false;
  m.OptionChanged();
  EXPECT_FALSE(m.Box(m.HrnBoxes, bHrnBuz).enabled);
  EXPECT_TRUE(m.Box(m.HrnBoxes, bHrnBuz).checked);
  m.PresetRK({});
  m.ListClick({34}, 34);
  EXPECT_EQ(m.AlmCaption, "Silence Key");
  // The HORN radio caption follows the same Toggle Silence rule as the key's line.
  EXPECT_EQ(m.RemRadios[kHorn].caption, "Silence Key");
  // Only the selectable colours are listed, "Disabled" first.
  TIsaMaps r;
  // AdmMod is read during Setup, so CalibVisible stays true after it is reset below.
  AdmMod = true;  // "Default - Calib" only in administrator mode
  // Only red and green are selectable. With all four flags false the inversion box is disabled, so
  // the InverseClick below leaves InpInv at 0.
  r.Setup(16, false, false, false, false, 1 << lcRed | 1 << lcGreen, nullptr, nullptr);
  AdmMod = false;
  EXPECT_EQ(r.Lists[isAck][ilColor].items, (std::vector<std::string>{"Disabled", "Red", "Green"}));
  EXPECT_EQ(r.Lines.size(), 16u);
  // Setup selects input 1 by default.
  EXPECT_EQ(r.SelectedInputs(), std::vector<int>{1});
  EXPECT_TRUE(r.CalibVisible);
  EXPECT_FALSE(r.InvBox.enabled);
  r.InverseClick(tsOn);
  EXPECT_EQ(r.Isa.InpInv, 0u);
}

TEST(IsaFormOptions, SteppersAndDelays) {
  TIsaMaps m;
  m.Setup(24, true, false, true, true, 0xFE, nullptr, nullptr);
  m.SetDelays(8, 12, 8, 24);
  m.PresetT({});
  EXPECT_TRUE(m.PresetNEnb);
  struct Case {
    PlainField TIsaMaps::*field;
    int step;
    // The first tShift flag is Ctrl, which steps by 5, and the second is Shift, which steps by 10;
    // both are clamped to the range.
    tShift mods;
    const char* from;
    const char* to;
  };
  // The cases run in order on one configurator. 12 less 5 clamps to the dim-level floor of 8, and
  // the unreadable "x" stepped down gives 0.
  const Case cases[] = {
      {&TIsaMaps::DimBrgEdit, 1, {}, "1", "2"},
      {&TIsaMaps::DimBrgEdit, 1, {false, true, false}, "1", "7"},  // Shift: 10, clamped
      {&TIsaMaps::DimBrgEdit, -1, {}, "1", "1"},
      {&TIsaMaps::DimLevEdit, -1, {true, false, false}, "12", "8"},  // Ctrl: 5, clamped
      {&TIsaMaps::DimLevEdit, 1, {}, "30", "30"},
      {&TIsaMaps::GraChnEdit, 1, {}, "7", "8"},
      {&TIsaMaps::GrbChnEdit, 1, {}, "8", "8"},
      {&TIsaMaps::GrbChnEdit, -1, {}, "x", "0"},
  };
  for (const auto& c : cases) {
    (m.*c.field).text = c.from;
    m.StepClick(m.*c.field, c.step, c.mods);
    EXPECT_EQ((m.*c.field).text, c.to) << (m.*c.field).caption << " " << c.from;
  }
  // The last case left GrbChnEdit at "0", so a step of 3 gives 3. Stepping also validates and
  // stores, as DimLev 30 from an earlier case shows.
  m.StepClick(m.GrbChnEdit, 3, {});
  EXPECT_EQ(m.Isa.GrbChn, 3);  // validated and stored
  EXPECT_EQ(m.Isa.DimLev, 30);

  // 2 ms is below the 3 ms minimum, so it is refused just like text.
  m.GraDetEdit.text = "2 ms";
  m.DelayEdited(m.GraDetEdit);
  EXPECT_EQ(m.GraDetEdit.color, clFail);
  m.GraDetEdit.text = "what";
  m.DelayEdited(m.GraDetEdit);
  EXPECT_EQ(m.GraDetEdit.color, clFail);
  m.GraDetEdit.text = "40 ms";
  m.DelayEdited(m.GraDetEdit);
  EXPECT_EQ(m.GraDetEdit.color, clWindow);
  EXPECT_EQ(m.Isa.GraDet, 40);

  // An option range error is only coloured; the silence timer counts as 0 for option 07.
  m.AlmTimEdit.text = "300";
  m.OptionChanged();
  EXPECT_EQ(m.AlmTimEdit.color, clFail);
  // The out-of-range timer is only coloured, and option 07 is set for input 1. The unreadable "x"
  // clears the whole option 07 mask and disables the alarm-timer output box.
  EXPECT_EQ(m.Isa.IsaS[6] & 1, 1u);
  m.AlmTimEdit.text = "x";
  m.OptionChanged();
  EXPECT_EQ(m.Isa.IsaS[6], 0u);
  EXPECT_FALSE(m.Box(m.HrnBoxes, bHrnAo1).enabled);
}

// Both edges of the steppers and of the delay fields on a 383 (brightness 1~7, dim level
// 8~30, eight delayable inputs in each group): a step reaches an edge and stops there.
TEST(IsaFormOptions, StepperEdges) {
  struct Case {
    PlainField TIsaMaps::*field;
    int lowest, highest;
  };
  const Case cases[] = {
      {&TIsaMaps::DimBrgEdit, 1, 7},
      {&TIsaMaps::DimLevEdit, 8, 30},
      {&TIsaMaps::GraChnEdit, 0, 8},
      {&TIsaMaps::GrbChnEdit, 0, 8},
  };
  for (const auto& c : cases) {
    struct Step {
      int from, step, to;
    };
    // Each edge is probed twice: from one step inside, moving onto it, and from the edge itself,
    // moving past it. The value must stop at the edge.
    const Step steps[] = {{c.lowest + 1, -1, c.lowest},
                          {c.lowest, -1, c.lowest},
                          {c.highest - 1, 1, c.highest},
                          {c.highest, 1, c.highest}};
    for (const auto& s : steps) {
      // A fresh configurator per step, so the previous step's value cannot leak.
      TIsaMaps m;
      m.Setup(24, true, false, true, true, 0xFE, nullptr, nullptr);
      m.SetDelays(8, 12, 8, 24);
      m.PresetT({});
      PlainField& f = m.*c.field;
      f.text = std::to_string(s.from);
      m.StepClick(f, s.step, {});
      EXPECT_EQ(f.text, std::to_string(s.to)) << f.caption << " " << s.from << " " << s.step;
    }
  }
}

TEST(IsaFormOptions, DelayFieldEdges) {
  struct Case {
    const char* text;
    bool ok;
    int ms;
  };
  // A bare number counts as seconds, so "0.003" is 3 ms and "61" is 61 s, over the limit. The same
  // table runs against all four delay fields.
  const Case cases[] = {
      {"3 ms", true, 3},      {"2.9 ms", false, 0}, {"60 s", true, 60000},
      {"60.001 s", false, 0}, {"0.003", true, 3},   {"61", false, 0},
  };
  for (auto field : {&TIsaMaps::GraDetEdit, &TIsaMaps::GraClrEdit, &TIsaMaps::GrbDetEdit,
                     &TIsaMaps::GrbClrEdit}) {
    for (const auto& c : cases) {
      TIsaMaps m;
      m.Setup(24, true, false, true, true, 0xFE, nullptr, nullptr);
      m.SetDelays(8, 12, 8, 24);
      m.PresetT({});
      PlainField& f = m.*field;
      SCOPED_TRACE(f.caption + " '" + c.text + "'");
      f.color = c.ok ? clFail : clWindow;  // the colour must change either way
      f.text = c.text;
      const auto tag = m.IsaTag;
      m.DelayEdited(f);
      EXPECT_EQ(f.color, c.ok ? clWindow : clFail);
      // A refused delay is not taken: the editor sees no change.
      EXPECT_EQ(m.IsaTag, c.ok ? tag + 1 : tag);
      if (!c.ok) continue;
      // Picks the tIsa18 field that belongs to the edit under test.
      const int32_t stored = field == &TIsaMaps::GraDetEdit   ? m.Isa.GraDet
                             : field == &TIsaMaps::GraClrEdit ? m.Isa.GraClr
                             : field == &TIsaMaps::GrbDetEdit ? m.Isa.GrbDet
                                                              : m.Isa.GrbClr;
      EXPECT_EQ(stored, c.ms);
    }
  }
}

}  // namespace

namespace {

// What an editor does with the configurator: set it up, put a device record in, watch IsaTag,
// mirror its option boxes, take the record out.
TEST(IsaFormEditorApi, RecordTagAndOptionMirrors) {
  // IsaMaps1 returns one shared configurator, so whatever this test leaves in it is seen by later
  // users of IsaMaps1 in the same run.
  TIsaMaps& m = IsaMaps1();
  EXPECT_EQ(&m, &IsaMaps1());
  m.Setup(36, true, true, true, false, 0xFE, nullptr, nullptr);
  m.SetRemote(kAllKeys, 5, 28, 5, 36);
  m.PresetT({});
  // Builds a device record from the current state, here preset T.
  const auto rec = m.ReadIsa<tVek752isa>();
  int tag = m.IsaTag;
  // Writing the record back bumps IsaTag even though the contents are the same, and the lines are
  // rebuilt from it.
  m.WriteIsa(rec);
  EXPECT_GT(m.IsaTag, tag);
  EXPECT_EQ(m.Lines[0], "01 = R-10 = R2A1N.R1A1.R\xC2\xBDSNM.RSSN");
  tag = m.IsaTag;
  // SetTstOption changes both the box and TstBtn, and bumps IsaTag like any other edit.
  m.SetTstOption(bTstDia, true);
  EXPECT_GT(m.IsaTag, tag);
  EXPECT_TRUE(m.TstOption(bTstDia));
  EXPECT_EQ(m.Isa.TstBtn & bTstDia, bTstDia);
  m.SetTstOption(bTstDia, false);
  EXPECT_EQ(m.Isa.TstBtn & bTstDia, 0);
}

}  // namespace
