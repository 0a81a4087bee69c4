// The configurator's core model: option validation, presets, model-file keys, edits.
#include "isa/isamaps.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "models/vekmodels.h"
#include "tempdir.h"

namespace {

using namespace vek;

// The same remote-key mask as in the window tests: bits 1 to 5 set.
constexpr uint8_t kAllKeys = 0x3E;  // kReset .. kUnman

// A 753 with revision 9: 36 inputs, remote keys, inversion, no dimmer.
void Setup753(TIsaMaps& m, PlainField* det = nullptr, PlainField* clr = nullptr) {
  m.Setup(36, true, true, true, false, 0xFE, det, clr);
  m.SetRemote(kAllKeys, 5, 28, 5, 36);
}
// A 383 with revision 8: 24 inputs, dimmer and delays.
void Setup383(TIsaMaps& m) {
  // No remote keys on this setup, so SelRst is not saved for it.
  m.Setup(24, true, false, true, true, 0xFE, nullptr, nullptr);
  // Group A covers inputs 5 to 12 and group B inputs 17 to 24.
  m.SetDelays(8, 12, 8, 24);
}

TEST(IsaMapsReadOpt, MessagesInOrder) {
  struct Case {
    const char* what;
    PlainField TIsaMaps::*field;
    const char* text;
    const char* message;  // nullptr: valid
  };
  const Case cases[] = {
      {"alarm silence", &TIsaMaps::AlmTimEdit, "251", "Auto Alarm Silence Range Exceed [0~250]"},
      {"alarm silence text", &TIsaMaps::AlmTimEdit, "x", "Auto Alarm Silence Range Exceed [0~250]"},
      {"ringback silence", &TIsaMaps::RngTimEdit, "-1",
       "Auto Ringback Silence Range Exceed [0~250]"},
      {"brightness low", &TIsaMaps::DimBrgEdit, "0", "Brightness Range Exceed [1~7]"},
      {"brightness high", &TIsaMaps::DimBrgEdit, "8", "Brightness Range Exceed [1~7]"},
      {"dim level", &TIsaMaps::DimLevEdit, "7", "Dimmer Level Range Exceed [8~30]"},
      {"dim level high", &TIsaMaps::DimLevEdit, "31", "Dimmer Level Range Exceed [8~30]"},
      {"dim timer", &TIsaMaps::DimTimEdit, "300", "Dimmer Timer Range Exceed [0~250]"},
      {"group A channels", &TIsaMaps::GraChnEdit, "9",
       "Group-A: Range Check, Valid Range:  [0 ~ 8]."},
      {"detection A", &TIsaMaps::GraDetEdit, "2 ms",
       "Detection-A: Range Check, Valid Range:  [3 mS ~ 60 S]."},
      {"clearance B", &TIsaMaps::GrbClrEdit, "61 s",
       "Clearance-B: Range Check, Valid Range:  [3 mS ~ 60 S]."},
      {"all valid", &TIsaMaps::AlmTimEdit, "250", nullptr},
  };
  for (const auto& c : cases) {
    TIsaMaps m;
    Setup383(m);
    m.PresetT({});
    // A later field that is also wrong must not be reported first.
    if (c.field != &TIsaMaps::GrbClrEdit) m.GrbClrEdit.text = "99 s";
    (m.*c.field).text = c.text;
    (m.*c.field).canFocus = true;
    if (!c.message) {
      // The valid case must also fix the spare wrong GrbClr.
      m.GrbClrEdit.text = "20 ms";
      EXPECT_NO_THROW(m.ReadOpt()) << c.what;
      EXPECT_EQ(m.Isa.AlmTim, 250) << c.what;
      EXPECT_EQ(m.Isa.GrbClr, 20) << c.what;
      continue;
    }
    try {
      m.ReadOpt();
      // Reached only if ReadOpt accepted the bad value.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EVekError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
    // The refused field turns red and takes the focus.
    EXPECT_EQ((m.*c.field).color, clFail) << c.what;
    EXPECT_TRUE((m.*c.field).focused) << c.what;
  }
}

// Both edges of every option range, on a 383 (brightness 1~7, dim level 8~30, eight delayable
// inputs in each group): the lowest and highest value pass and are stored, the value one
// beyond each edge is refused with the whole message and marks the field.
TEST(IsaMapsReadOpt, BothEdgesOfEveryRange) {
  struct Case {
    PlainField TIsaMaps::*field;
    uint16_t tIsa18::*stored;  // nullptr: a delay, stored as milliseconds
    int32_t tIsa18::*storedMs;
    const char* lowOk;
    int lowValue;
    const char* lowBad;
    const char* highOk;
    int highValue;
    const char* highBad;
    const char* message;
  };
  // Delay texts accept ms or s in either case, with or without a space, or a bare number as
  // seconds. 60000 ms and 60 s are the same upper edge.
  const Case cases[] = {
      {&TIsaMaps::AlmTimEdit, &tIsa18::AlmTim, nullptr, "0", 0, "-1", "250", 250, "251",
       "Auto Alarm Silence Range Exceed [0~250]"},
      {&TIsaMaps::RngTimEdit, &tIsa18::RngTim, nullptr, "0", 0, "-1", "250", 250, "251",
       "Auto Ringback Silence Range Exceed [0~250]"},
      {&TIsaMaps::DimBrgEdit, &tIsa18::DimBrg, nullptr, "1", 1, "0", "7", 7, "8",
       "Brightness Range Exceed [1~7]"},
      {&TIsaMaps::DimLevEdit, &tIsa18::DimLev, nullptr, "8", 8, "7", "30", 30, "31",
       "Dimmer Level Range Exceed [8~30]"},
      {&TIsaMaps::DimTimEdit, &tIsa18::DimTim, nullptr, "0", 0, "-1", "250", 250, "251",
       "Dimmer Timer Range Exceed [0~250]"},
      {&TIsaMaps::GraChnEdit, &tIsa18::GraChn, nullptr, "0", 0, "-1", "8", 8, "9",
       "Group-A: Range Check, Valid Range:  [0 ~ 8]."},
      {&TIsaMaps::GrbChnEdit, &tIsa18::GrbChn, nullptr, "0", 0, "-1", "8", 8, "9",
       "Group-B: Range Check, Valid Range:  [0 ~ 8]."},
      {&TIsaMaps::GraDetEdit, nullptr, &tIsa18::GraDet, "3 ms", 3, "2.9 ms", "60 s", 60000,
       "60.001 s", "Detection-A: Range Check, Valid Range:  [3 mS ~ 60 S]."},
      {&TIsaMaps::GraClrEdit, nullptr, &tIsa18::GraClr, "3 ms", 3, "2 ms", "60000 ms", 60000,
       "60001 ms", "Clearance-A: Range Check, Valid Range:  [3 mS ~ 60 S]."},
      {&TIsaMaps::GrbDetEdit, nullptr, &tIsa18::GrbDet, "0.003", 3, "0.002", "60", 60000, "61",
       "Detection-B: Range Check, Valid Range:  [3 mS ~ 60 S]."},
      {&TIsaMaps::GrbClrEdit, nullptr, &tIsa18::GrbClr, "3ms", 3, "2ms", "60 S", 60000, "60.5 S",
       "Clearance-B: Range Check, Valid Range:  [3 mS ~ 60 S]."},
  };
  for (const auto& c : cases) {
    struct Probe {
      const char* text;
      int value;  // -1: refused
    };
    // Four probes per range: the lowest valid value, one below it, the highest valid value and one
    // above it.
    const Probe probes[] = {
        {c.lowOk, c.lowValue}, {c.lowBad, -1}, {c.highOk, c.highValue}, {c.highBad, -1}};
    for (const auto& p : probes) {
      TIsaMaps m;
      Setup383(m);
      m.PresetT({});
      PlainField& f = m.*c.field;
      SCOPED_TRACE(f.caption + " '" + p.text + "'");
      f.text = p.text;
      f.canFocus = true;
      if (p.value >= 0) {
        f.color = clFail;  // red from an earlier wrong value: back to normal
        EXPECT_NO_THROW(m.ReadOpt());
        EXPECT_EQ(c.stored ? int(m.Isa.*c.stored) : int(m.Isa.*c.storedMs), p.value);
        EXPECT_EQ(f.color, clWindow);
        continue;
      }
      // Starts white, so a wrongly accepted value cannot pass the red check by accident.
      f.color = clWindow;
      try {
        m.ReadOpt();
        ADD_FAILURE() << "no error";
      } catch (const EVekError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
      EXPECT_EQ(f.color, clFail);
      EXPECT_TRUE(f.focused);
    }
  }
}

TEST(IsaMapsReadOpt, DisabledDimmerAndBoxes) {
  TIsaMaps m;
  Setup753(m);  // no dimmer, no delays
  m.Isa.GraDet = 1234;
  // WriteOpt fills the boxes and fields from Isa before they are altered below.
  m.WriteOpt();
  m.DimBrgEdit.text = "99";  // ignored: the dimmer is disabled
  m.GraDetEdit.text = "nonsense";
  // Every dimmer box is ticked, yet DimOpt stays 0 because the dimmer is off.
  for (auto& b : m.DimBoxes) b.checked = true;
  m.HrnBoxes[0].checked = false;  // Toggle Silence off: "Buzzer" disabled but shown ticked
  m.HrnBoxes[3].checked = false;
  m.Box(m.TstBoxes, bTstDia).checked = true;
  m.AlmTimEdit.text = "0";  // the alarm timer's output boxes are disabled
  m.Box(m.HrnBoxes, bHrnAo1).checked = true;
  m.ReadOpt();
  EXPECT_EQ(m.Isa.DimBrg, 0);
  EXPECT_EQ(m.Isa.DimLev, 0);
  EXPECT_EQ(m.Isa.DimOpt, 0);
  // Delay fields are not read on a model without delays, so their unreadable text raises nothing.
  EXPECT_EQ(m.Isa.GraDet, 1234);  // delays keep their values
  // Unticked or disabled horn boxes add no bit, even when a disabled box is shown ticked.
  EXPECT_EQ(m.Isa.HrnBtn & (bHrnBuz | bHrnAo1 | bHrnTgl), 0);
  EXPECT_EQ(m.Isa.TstBtn & bTstDia, bTstDia);
  EXPECT_TRUE(m.Box(m.HrnBoxes, bHrnBuz).checked);
  EXPECT_FALSE(m.Box(m.HrnBoxes, bHrnBuz).enabled);
}

TEST(IsaMapsReadOpt, DelaysConvertToMilliseconds) {
  TIsaMaps m;
  Setup383(m);
  m.PresetT({});
  m.GraDetEdit.text = "0.3";
  m.GraClrEdit.text = "300 ms";
  m.GrbDetEdit.text = "2 S";
  m.ReadOpt();
  // "0.3" and "300 ms" both store 299 ms, the same value DelayToMs gives for 0.3 s.
  EXPECT_EQ(m.Isa.GraDet, 299);
  EXPECT_EQ(m.Isa.GraClr, 299);
  EXPECT_EQ(m.Isa.GrbDet, 2000);
  // Left untouched, GrbClr keeps the preset's 20 ms.
  EXPECT_EQ(m.Isa.GrbClr, 20);
  // Values shown by WriteOpt and left alone read back unchanged.
  m.WriteOpt();
  m.ReadOpt();
  m.WriteOpt();
  m.ReadOpt();
  EXPECT_EQ(m.Isa.GraDet, 299);
  EXPECT_EQ(m.Isa.GraClr, 299);
}

TEST(IsaMapsPresets, PresetT) {
  TIsaMaps m;
  PlainField det("Detection"), clr("Clearance");
  Setup753(m, &det, &clr);
  m.PresetT({});
  const auto& s = m.Isa;
  // The preset fills the colour masks with cIsaAll48 whatever the input count; the classification
  // masks below cover only bits 0 to 35, the 36 inputs.
  EXPECT_EQ(s.AlmRed, cIsaAll48);
  EXPECT_EQ(s.AlmGrn, 0u);
  EXPECT_EQ(s.AlmSld & s.AlmBln & s.AlmBuz & s.AlmRo1, cIsaAll48);
  EXPECT_EQ(s.MomBln, cIsaAll48);
  EXPECT_EQ(s.MomSld, 0u);
  EXPECT_EQ(s.AckSld, cIsaAll48);
  EXPECT_EQ(s.AckBuz | s.AckRo1 | s.RngSld | s.RngBuz, 0u);
  EXPECT_EQ(s.TstBtn, 7);
  EXPECT_EQ(s.HrnBtn, 7);
  EXPECT_EQ(s.DimLev, 8);
  EXPECT_EQ(s.GraClr, 20);
  // The attached fields receive the preset's detection and clearance texts.
  EXPECT_EQ(det.text, "5");
  EXPECT_EQ(clr.text, "20");
  // "Toggle Silence" on: option 01 is off; red 2 Hz audible output 1 is an R sequence.
  EXPECT_EQ(s.IsaRR1, (uint64_t(1) << 36) - 1);
  EXPECT_EQ(s.IsaS[0], 0u);
  EXPECT_EQ(s.IsaS[9], (uint64_t(1) << 36) - 1);  // 10- No Ringback Audible
  m.PresetT({true, false, false});                // Ctrl: green
  EXPECT_EQ(m.Isa.AlmRed, 0u);
  EXPECT_EQ(m.Isa.RngGrn, cIsaAll48);
}

TEST(IsaMapsPresets, PresetAAndN) {
  TIsaMaps m;
  Setup383(m);
  m.PresetT({});
  m.Isa.GraChn = 3;
  // GraChn 3 survives both preset A and preset N, while preset N sets group B's channel count to
  // 6.
  m.PresetA();
  EXPECT_EQ(m.Isa.AckRo1, cIsaAll48);
  EXPECT_EQ(m.Isa.TstBtn, 1);
  EXPECT_EQ(m.Isa.HrnBtn, 9);
  m.PresetN();
  EXPECT_EQ(m.Isa.GraChn, 3);
  EXPECT_EQ(m.Isa.GraDet, 10000);
  EXPECT_EQ(m.Isa.GrbChn, 6);
  EXPECT_EQ(m.Isa.GrbClr, 1000);
  EXPECT_TRUE(m.GrpBoxes[2].checked);
  EXPECT_TRUE(m.DimBoxes[3].checked);
  EXPECT_TRUE(m.Box(m.TstBoxes, bTstInv).checked);
  // ReadOpt turns the boxes ticked by preset N into GrpOpt and DimOpt bits, and adds the inversion
  // box to preset A's TstBtn of 1.
  m.ReadOpt();
  EXPECT_EQ(m.Isa.GrpOpt, bGrpPnl);
  EXPECT_EQ(m.Isa.DimOpt, bDimPnl);
  EXPECT_EQ(m.Isa.TstBtn, 1 | bTstInv);
  EXPECT_EQ(m.Isa.GraDet, 10000);
}

TEST(IsaMapsPresets, PresetRK) {
  struct Case {
    tShift mods;
    std::array<int, 5> colors;
  };
  // With no modifier every key is blue; Ctrl makes them yellow and Shift purple. All three
  // together give each key its own colour, in order from 32 to 36.
  const Case cases[] = {
      {{}, {lcBlue, lcBlue, lcBlue, lcBlue, lcBlue}},
      {{true, false, false}, {lcYellow, lcYellow, lcYellow, lcYellow, lcYellow}},
      {{false, true, false}, {lcPurple, lcPurple, lcPurple, lcPurple, lcPurple}},
      {{true, true, true}, {lcWhite, lcYellow, lcPurple, lcBlue, lcWhite}},
  };
  for (const auto& c : cases) {
    TIsaMaps m;
    Setup753(m);
    m.PresetT({});
    m.PresetRK(c.mods);
    // The keys take the last five inputs in a fixed order: unmanned 32, reset 33, horn 34, test
    // 35, acknowledge 36.
    EXPECT_EQ(m.Isa.SelUnm, 32);
    EXPECT_EQ(m.Isa.SelRst, 33);
    EXPECT_EQ(m.Isa.SelHrn, 34);
    EXPECT_EQ(m.Isa.SelTst, 35);
    EXPECT_EQ(m.Isa.SelAck, 36);
    EXPECT_EQ(m.IsRemKey(32), kUnman);
    EXPECT_EQ(m.IsRemKey(36), kAck);
    EXPECT_EQ(m.IsRemKey(31), kNone);
    // 65 lies past any input and reads as no key.
    EXPECT_EQ(m.IsRemKey(65), kNone);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetColor(m.Isa, isAlm, 32 + i), c.colors[size_t(i)]);
    EXPECT_EQ(GetColor(m.Isa, isAlm, 31), lcRed);
    // Only First Alarm colours change; Momentary stays red.
    EXPECT_EQ(GetColor(m.Isa, isMom, 32), lcRed);
  }
}

TEST(IsaMapsPresets, PresetCalib) {
  TIsaMaps m;
  Setup753(m);
  // With true, preset T runs first. The calibration step then keeps only the red First Alarm lamp,
  // clearing its flash, sound and relay and the red of the other states.
  m.PresetCalib({}, true);
  EXPECT_EQ(m.Isa.AlmRed, cIsaAll48);
  EXPECT_EQ(m.Isa.AlmSld | m.Isa.AlmBuz | m.Isa.AlmRo1 | m.Isa.MomRed | m.Isa.AckRed | m.Isa.RngRed,
            0u);
  EXPECT_EQ(m.Isa.TstBtn, 7);
  // Without the button the preset T step is skipped.
  TIsaMaps n;
  Setup753(n);
  n.Isa.AlmGrn = 1;
  n.Isa.AlmBuz = 1;
  // With false only the calibration step runs: it clears AlmBuz but leaves AlmGrn alone, and
  // TstBtn stays 0.
  n.PresetCalib({}, false);
  EXPECT_EQ(n.Isa.AlmGrn, 1u);
  EXPECT_EQ(n.Isa.AlmBuz, 0u);
  EXPECT_EQ(n.Isa.TstBtn, 0);
}

TEST(IsaMapsEdits, ColorsAndInverse) {
  TIsaMaps m;
  Setup753(m);
  m.PresetT({});
  m.PresetRK({});
  const int tag = m.IsaTag;
  m.SetColors(false, true, 5);
  for (eIsaState st : {isAlm, isMom, isAck, isRng}) EXPECT_EQ(GetColor(m.Isa, st, 5), lcGreen);
  // A remote key keeps its First Alarm colour, and its other states go black.
  m.SetColors(false, false, 33);  // a remote key keeps its First Alarm colour
  EXPECT_EQ(GetColor(m.Isa, isAlm, 33), lcBlue);
  EXPECT_EQ(GetColor(m.Isa, isRng, 33), lcBlack);
  EXPECT_GT(m.IsaTag, tag);
  m.SetInverse(36);
  EXPECT_EQ(m.Isa.InpInv, uint64_t(1) << 35);
  // Input 37 is beyond Siz and changes nothing; setting 36 a second time toggles its bit off.
  m.SetInverse(37);  // beyond Siz
  m.SetInverse(36);
  EXPECT_EQ(m.Isa.InpInv, 0u);
  // With inversion disabled, SetInverse leaves the mask alone.
  m.InvEnb = false;
  m.SetInverse(1);
  EXPECT_EQ(m.Isa.InpInv, 0u);
}

TEST(IsaMapsIni, KeysDigitsAndDefaults) {
  vektest::TempHome home;
  TIniFile ini(home.Dir() + "/model.eem");
  TIsaMaps m;
  Setup753(m);
  m.PresetT({});
  m.Isa.SilLck = 0x5;
  // Bit 35 is input 36, the top digit of a 9-digit value.
  m.Isa.InpInv = 0x800000000ull;
  m.SaveIni("Isa", ini);
  // Masks get one hex digit per four inputs, so 36 / 4 = 9 digits. AlmRed has bits set beyond
  // input 36 and is written with all 12 digits.
  EXPECT_EQ(ini.ReadString("Isa", "SilLck", ""), "$000000005");  // 36 inputs: 9 digits
  EXPECT_EQ(ini.ReadString("Isa", "AlmRed", ""), "$FFFFFFFFFFFF");
  // 16-bit values such as TstBtn and SelRst use 4 digits.
  EXPECT_EQ(ini.ReadString("Isa", "TstBtn", ""), "$0007");
  EXPECT_EQ(ini.ReadString("Isa", "SelRst", ""), "$0000");
  EXPECT_EQ(ini.ReadString("Isa", "InpInv", ""), "$800000000");
  // The 753 has no dimmer or delays, so those keys are not written; the classification results are
  // not written either.
  EXPECT_FALSE(ini.ValueExists("Isa", "DimBrg"));  // no dimmer on the 753
  EXPECT_FALSE(ini.ValueExists("Isa", "GraDet"));
  EXPECT_FALSE(ini.ValueExists("Isa", "IsaAA1"));

  TIsaMaps r;
  Setup753(r);
  r.LoadIni("Isa", ini);
  // Every key is read whatever the model: the absent dimmer keys take their defaults.
  EXPECT_EQ(r.Isa.DimBrg, 1);
  EXPECT_EQ(r.Isa.DimLev, 8);
  EXPECT_EQ(r.Isa.DimTim, 120);
  // Zeroing the defaulted dimmer fields leaves everything else equal to what was saved.
  r.Isa.DimBrg = r.Isa.DimLev = r.Isa.DimTim = 0;
  EXPECT_EQ(r.Isa, m.Isa);

  // Missing keys take their defaults.
  TIniFile empty(home.Dir() + "/empty.eem");
  // A lowercase hex value is accepted.
  empty.WriteString("Isa", "AlmRed", "$ff");
  TIsaMaps d;
  Setup383(d);
  d.LoadIni("Isa", empty);
  EXPECT_EQ(d.Isa.AlmRed, 0xFFu);
  EXPECT_EQ(d.Isa.TstBtn, 7);
  EXPECT_EQ(d.Isa.HrnBtn, 7);
  EXPECT_EQ(d.Isa.DimTim, 120);
  EXPECT_EQ(d.Isa.DimBrg, 1);
  EXPECT_EQ(d.Isa.DimLev, 8);
  // Missing delay keys default to 5 ms detection and 20 ms clearance.
  EXPECT_EQ(d.Isa.GraDet, 5);
  EXPECT_EQ(d.Isa.GrbClr, 20);

  // The 383 writes its dimmer and delay keys with 4 and 8 digits.
  d.DimBrgEdit.text = "3";
  d.SaveIni("Isa", empty);
  // With 24 inputs a mask has 6 digits, so 0xFF is written as 0000FF.
  EXPECT_EQ(empty.ReadString("Isa", "AlmRed", ""), "$0000FF");  // 24 inputs: 6 digits
  EXPECT_EQ(empty.ReadString("Isa", "DimBrg", ""), "$0003");
  // Delays are 32-bit and take 8 digits. The 383 has no remote keys, so SelRst is absent.
  EXPECT_EQ(empty.ReadString("Isa", "GraDet", ""), "$00000005");
  EXPECT_FALSE(empty.ValueExists("Isa", "SelRst"));
}

TEST(IsaMapsIni, BadValueStopsTheLoad) {
  vektest::TempHome home;
  TIniFile ini(home.Dir() + "/bad.eem");
  // Without "$" the value is read as decimal, so AlmRed becomes 12.
  ini.WriteString("S", "AlmRed", "12");
  ini.WriteString("S", "AlmBlu", "zz");
  ini.WriteString("S", "AckRed", "3");
  TIsaMaps m;
  Setup753(m);
  // Keys are read in order and the first unreadable one stops the load: AlmBlu throws, so AckRed,
  // which comes after it, is never read.
  EXPECT_THROW(m.LoadIni("S", ini), EConvertError);
  EXPECT_EQ(m.Isa.AlmRed, 12u);
  EXPECT_EQ(m.Isa.AckRed, 0u);
}

// The text of a value that is no number names the key that holds it: a mask, a timer, a 32-bit
// delay, the inversion mask.
TEST(IsaMapsIni, BadValueErrorNamesItsKey) {
  struct Case {
    const char* key;
    const char* value;
    const char* error;
  };
  // The message quotes the text and names its key, for a 16-bit timer and a 32-bit delay just as
  // for masks.
  const Case cases[] = {{"AlmBlu", "zz", "'zz' is not a valid integer value Key=AlmBlu"},
                        {"AlmTim", "1O", "'1O' is not a valid integer value Key=AlmTim"},
                        {"GraDet", "$12G", "'$12G' is not a valid integer value Key=GraDet"},
                        {"InpInv", "-", "'-' is not a valid integer value Key=InpInv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    vektest::TempHome home;
    TIniFile ini(home.Dir() + "/bad.eem");
    ini.WriteString("S", c.key, c.value);
    TIsaMaps m;
    Setup753(m);
    std::string got;
    try {
      m.LoadIni("S", ini);
    } catch (const EConvertError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.error);
  }
}

TEST(IsaMapsIni, SaveStopsOnRangeError) {
  vektest::TempHome home;
  TIniFile ini(home.Dir() + "/x.eem");
  TIsaMaps m;
  Setup753(m);
  m.AlmTimEdit.text = "300";
  // SaveIni validates the options first and throws before writing, so the section never appears.
  EXPECT_THROW(m.SaveIni("S", ini), EVekError);
  EXPECT_FALSE(ini.SectionExists("S"));
}

// Device -> configurator -> device through the owner, as the editors run it.
TEST(IsaMapsEdits, WriteIsaReadIsa) {
  TIsaMaps m;
  m.Setup(24, true, false, true, true, 0xFE, nullptr, nullptr);
  m.SetDelays(8, 12, 8, 24);
  tVek383isa d;
  d.Grp[1].AlmRed = 0x00FF;
  d.DimBrg = 0x53;
  d.DimLev = 12;
  d.DimTim = 30;
  // GraChn 0x84 splits into 4 channels plus option bits 0x80. DimBrg 0x53 gives brightness 3 and
  // the Dim Normal and Dim Alarms boxes.
  d.GraChn = 0x84;
  d.GraDet = 299;
  d.GraClr = 20;
  d.GrbDet = 5;
  d.GrbClr = 20;
  m.WriteIsa(d);
  EXPECT_EQ(m.DimBrgEdit.text, "3");
  EXPECT_TRUE(m.DimBoxes[0].checked);  // "Dim Normal"
  EXPECT_TRUE(m.DimBoxes[2].checked);  // "Dim Alarms"
  EXPECT_EQ(m.GraChnEdit.text, "4");
  const auto back = m.ReadIsa<tVek383isa>();
  // Reading back through the window's fields gives the same bytes, so nothing is lost between the
  // fields and the record.
  EXPECT_EQ(ToBytes(back), ToBytes(d));
}

}  // namespace
