// The 7xx configuration editor's flows against a register-image panel: reading both record
// sizes, writing, storing, restarting, the failure texts of "Write Config", the indicators
// and the idle step.
#include <gtest/gtest.h>

#include <numeric>

#include "common/basics.h"
#include "forms/globals.h"
#include "models/record.h"
#include "panelfake.h"
#include "tempdir.h"

using namespace vek;
using vektest::Bench;

namespace {

// Administrator mode for one test.
struct AdminMode {
  // The destructor clears the global AdmMod again, even when an ASSERT returns early, so later
  // tests run in normal mode.
  AdminMode() { AdmMod = true; }
  ~AdminMode() { AdmMod = false; }
};

// A sequence with something in every part the record carries: input 1 red, input 2 green,
// input 3 blue, input 17 yellow, input 36 white in First Alarm, timers, buttons, keys.
tIsa18 Sample() {
  tIsa18 s;
  s.AlmRed = 0x1 | (1ull << 16) | (1ull << 35);
  s.AlmGrn = 0x2 | (1ull << 16) | (1ull << 35);
  s.AlmBlu = 0x4 | (1ull << 35);
  s.AlmBln = 0xFFFF;
  s.AckRed = 0x0F0F;
  s.RngGrn = 0x00F0;
  s.SilLck = 0x3;
  s.AlmTim = 30;
  s.RngTim = 40;
  s.TstBtn = 0x07;
  s.HrnBtn = 0x0F;
  s.SelRst = 33;
  s.SelAck = 36;
  s.InpInv = 0x5;
  return s;
}

template <class R>
std::vector<uint16_t> SampleRegs() {
  // The sample is converted to the layout R and then to the register words a panel of that record
  // type would hold.
  return ToRegs(IsaToDevice<R>(Sample()));
}

struct ReadCase {
  const char* name;
  const tVek7xxDesc* desc;
  uint8_t rev;
  int words;      // sequence record read
  bool reg46;     // the panel has register 46
  bool reads46;   // the editor asks for it
  bool keys;      // remote keys offered
  bool inv;       // inversion labels enabled
  bool dia, dxm;  // option boxes enabled
};

class ReadConfig : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadConfig, ReadsTheRecordOfTheRevision) {
  const ReadCase& c = GetParam();
  vektest::TempHome home;
  Bench b(*c.desc, c.rev, c.words, c.reg46);
  const bool full = c.words == 119;
  // The 119-word record uses the tVek752isa layout for every model. The short records use the 753
  // layout or the shared 751/752 one.
  b.panel.SetSeq(full                     ? SampleRegs<tVek752isa>()
                 : c.desc == &cVek753Desc ? SampleRegs<tVek753is8>()
                                          : SampleRegs<tVek752is8>());
  b.panel.regs[14] = 7;
  b.panel.regs[16] = 9;
  b.panel.regs[17] = 33;
  // "stale" proves that the read overwrites the field rather than keeping what was typed.
  b.ed.ModbusId.SetText("stale");
  b.ed.Button1Click();

  EXPECT_EQ(b.host.status, "Read Config Complete");
  EXPECT_EQ(b.ed.UniqeId.Text(), "04242");
  EXPECT_NE(b.ed.MfgDate.Text(), "");
  EXPECT_EQ(b.ed.ModbusId.Text(), "7");
  EXPECT_EQ(b.ed.Detection.Text(), "9");
  EXPECT_EQ(b.ed.Clearance.Text(), "33");
  EXPECT_EQ(b.ed.EpromState.Text(), "$01, Good");
  EXPECT_EQ(b.ed.EpromState.Color(), clGood);

  // The sequence record in blocks of at most 32, and register 46 only for the full record.
  int seq = 0;
  bool asked46 = false;
  for (size_t i = 0; i < b.panel.readAddrs.size(); ++i) {
    // Reads at register 128 and above belong to the sequence record. Their counts must add up to
    // the record size, with no single read longer than 32 words.
    if (b.panel.readAddrs[i] >= 128) {
      seq += b.panel.readCounts[i];
      EXPECT_LE(b.panel.readCounts[i], 32);
    }
    if (b.panel.readAddrs[i] == 46) asked46 = true;
  }
  EXPECT_EQ(seq, c.words);
  EXPECT_EQ(asked46, c.reads46);
  // Both values are set only when register 46 was asked for and the panel has it. In the
  // rev9_without_reg46 case the editor asks, yet both stay 0.
  EXPECT_EQ(b.ed.Cfg.EepSiz, c.reg46 && c.reads46 ? 252 : 0);
  EXPECT_EQ(b.ed.Cfg.EepReg, c.reg46 && c.reads46 ? 119 : 0);

  // The record reached the configurator by the conversion rule.
  const tIsa18& s = b.maps().Isa;
  const int siz = c.desc->inputs;
  // Bits of the group blocks the record carries: three blocks, or two in the short 751/752 one.
  const uint64_t mask = full || c.desc == &cVek753Desc ? cIsaAll48 : 0xFFFFFFFFull;
  EXPECT_EQ(s.AlmRed, Sample().AlmRed & mask);
  EXPECT_EQ(s.AlmBln, Sample().AlmBln);
  EXPECT_EQ(s.AlmTim, 30);
  EXPECT_EQ(s.SelRst, full ? 33 : 0);
  EXPECT_EQ(s.InpInv, full ? 0x5u : 0u);

  // "Setup Cfg" by the revision.
  EXPECT_EQ(b.ed.CommDiag.Enabled(), c.dia);
  EXPECT_EQ(b.ed.DxMode.Enabled(), c.dxm);
  EXPECT_EQ(b.ed.InvIO.Enabled(), c.inv);
  EXPECT_EQ(b.maps().Siz, siz);
  EXPECT_EQ(b.maps().HasRemoteKeys(), c.keys);
  if (c.keys) {
    EXPECT_EQ(b.maps().Rbs1, c.desc->rbs1);
    EXPECT_EQ(b.maps().Rbs2, c.desc->rbs2);
    // Rem1 is 5 for every model that offers remote keys, whatever its input count.
    EXPECT_EQ(b.maps().Rem1, 5);
  }
  for (const auto& in : b.ed.Inputs) EXPECT_EQ(in.inverse.Enabled(), c.inv);

  // Indicators: input 1 red, 2 green, 3 blue; remote keys have no boxes.
  ASSERT_EQ(int(b.ed.Inputs.size()), siz);
  EXPECT_EQ(b.ed.Inputs[0].swatch.Color(), cRenk[lcRed]);
  EXPECT_TRUE(b.ed.Inputs[0].horn.Checked());
  EXPECT_FALSE(b.ed.Inputs[0].bell.Checked());
  EXPECT_EQ(b.ed.Inputs[1].swatch.Color(), cRenk[lcGreen]);
  EXPECT_TRUE(b.ed.Inputs[1].bell.Checked());
  EXPECT_EQ(b.ed.Inputs[2].swatch.Color(), cRenk[lcBlue]);
  EXPECT_FALSE(b.ed.Inputs[2].horn.Checked() || b.ed.Inputs[2].bell.Checked());
  // Input 4 has no colour bit in the sample, so its swatch is black.
  EXPECT_EQ(b.ed.Inputs[3].swatch.Color(), cRenk[lcBlack]);
  if (full) {
    EXPECT_EQ(b.ed.Inputs[0].inverse.Text(), "NC");
    EXPECT_TRUE(b.ed.Inputs[0].inverseBold);
    EXPECT_EQ(b.ed.Inputs[1].inverse.Text(), "no");
    EXPECT_FALSE(b.ed.Inputs[1].inverseBold);
  }
  // Input 33 is a remote key, so its horn box is disabled and left unticked.
  if (c.keys && siz >= 33) {
    EXPECT_FALSE(b.ed.Inputs[32].horn.Enabled());  // 33 is the Reset key
    EXPECT_FALSE(b.ed.Inputs[32].horn.Checked());
  }
}

// rev0_full reads the full record but offers no keys, inversion or option boxes, which shows that
// the revision, not the record size, enables them. rev8_short and v751_rev6_short enable some
// option boxes on a short record.
const ReadCase kReads[] = {
    {"v753_rev5_short", &cVek753Desc, 5, 105, false, false, false, false, false, false},
    {"v753_rev8_short", &cVek753Desc, 8, 105, false, false, false, false, true, true},
    {"v753_rev9_full", &cVek753Desc, 9, 119, true, true, true, true, true, true},
    {"v753_rev9_without_reg46", &cVek753Desc, 9, 119, false, true, true, true, true, true},
    {"v753_rev0_full", &cVek753Desc, 0, 119, true, true, false, false, false, false},
    {"v752_rev9_full", &cVek752Desc, 9, 119, true, true, true, true, true, true},
    {"v752_rev3_short", &cVek752Desc, 3, 71, false, false, false, false, false, false},
    {"v751_rev9_full", &cVek751Desc, 9, 119, true, true, true, true, true, true},
    {"v751_rev6_short", &cVek751Desc, 6, 71, false, false, false, false, true, false},
};
INSTANTIATE_TEST_SUITE_P(Editor, ReadConfig, ::testing::ValuesIn(kReads),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Editor, EepromStateWithSizesInAdministratorMode) {
  Bench b(cVek753Desc, 9, 119, true);
  const AdminMode admin;
  b.ed.Button1Click();
  // In administrator mode the state line adds the size (low byte of register 46) and the register
  // count doubled. Here 252 and 2 × 119 = 238 give "252,238".
  EXPECT_EQ(b.ed.EpromState.Text(), "$01, Good 252,238");
  EXPECT_EQ(b.ed.EpromState.Color(), clGood);
  // Register 46 becomes 250 | 118 << 8, so the low byte is 250 and the high byte 118. The editor
  // shows found*expected: "250*252" and "236*238", since 2 × 118 = 236. State 4 reads "Edited".
  b.panel.regs[46] = uint16_t(250 | 118 << 8);
  b.panel.regs[51] = 4;
  b.ed.Button1Click();
  EXPECT_EQ(b.ed.EpromState.Text(), "$04, Edited 250*252,236*238");
}

TEST(Editor, ReadConfigWaitsWhileBusy) {
  Bench b(cVek753Desc, 9, 119, true);
  // While the panel is busy, Read Config sends nothing and leaves the status empty.
  b.panel.busy = true;
  b.ed.Button1Click();
  EXPECT_EQ(b.panel.transactions, 0);
  EXPECT_EQ(b.host.status, "");
}

TEST(Editor, ReadConfigStopsAtTheFirstFailure) {
  Bench b(cVek753Desc, 9, 119, true);
  // Function 3 is the Modbus holding-register read. Failing at 158, the second block, makes the
  // error propagate out of the click, and "Eprom State" stays empty.
  b.panel.fault = [](uint8_t fn, uint16_t reg, int) {
    return fn == 3 && reg == 158 ? "Result CRC mismatch" : "";
  };
  try {
    b.ed.Button1Click();
    FAIL() << "no error";
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Result CRC mismatch");
  }
  EXPECT_EQ(b.ed.EpromState.Text(), "");
  EXPECT_NE(b.host.status, "Read Config Complete");
}

// ---- Write Config -----------------------------------------------------------------------

struct WriteCase {
  const char* name;
  const tVek7xxDesc* desc;
  uint8_t rev;
  int words;
  std::vector<int> blocks;
};
class WriteConfig : public ::testing::TestWithParam<WriteCase> {};

// The expected order is: register 15 gets 0 and then xCmdEnb to unlock, then register 14 alone,
// then registers 16-17 together, then the record from 128 in consecutive blocks.
TEST_P(WriteConfig, WritesUnlockTimersAndRecordInBlocks) {
  const WriteCase& c = GetParam();
  Bench b(*c.desc, c.rev, c.words, c.words == 119);
  b.ed.Button1Click();
  b.ed.ModbusId.SetText("12");
  b.ed.Detection.SetText("8");
  b.ed.Clearance.SetText("40");
  b.ed.HornClick(5, true);
  b.panel.writes.clear();
  b.ed.Button2Click();
  EXPECT_EQ(b.host.status, "Write Config Complete");
  ASSERT_GE(b.panel.writes.size(), 4u);
  EXPECT_EQ(b.panel.writes[0].reg, 15);
  EXPECT_EQ(b.panel.writes[0].values, std::vector<uint16_t>{0});
  EXPECT_EQ(b.panel.writes[1].values, std::vector<uint16_t>{xCmdEnb});
  EXPECT_EQ(b.panel.writes[2].reg, 14);
  EXPECT_EQ(b.panel.writes[2].values, std::vector<uint16_t>{12});
  EXPECT_EQ(b.panel.writes[3].reg, 16);
  EXPECT_EQ(b.panel.writes[3].values, (std::vector<uint16_t>{8, 40}));
  std::vector<int> blocks;
  uint16_t next = 128;
  // Each block must start where the previous one ended. For example, 119 words go as 30 + 30 + 30
  // + 29, 105 as 27 × 3 + 24, and 71 as 24 + 24 + 23.
  for (size_t i = 4; i < b.panel.writes.size(); ++i) {
    EXPECT_EQ(b.panel.writes[i].reg, next);
    blocks.push_back(int(b.panel.writes[i].values.size()));
    next = uint16_t(next + b.panel.writes[i].values.size());
  }
  EXPECT_EQ(blocks, c.blocks);
  // What the device holds now reads back as what was written.
  const std::vector<uint16_t> seq = b.panel.Seq();
  EXPECT_EQ(b.panel.Reg(51) & 7, 4);
  // A fresh bench loaded with the written words reads them back, proving that the blocks landed at
  // the right registers.
  Bench r(*c.desc, c.rev, c.words, c.words == 119);
  r.panel.SetSeq(seq);
  r.ed.Button1Click();
  EXPECT_EQ(r.maps().Isa.AlmRed & 0x10, 0x10u);
  EXPECT_EQ(r.ed.Inputs[4].swatch.Color(), cRenk[lcRed]);
}

const WriteCase kWrites[] = {
    {"v753_rev9", &cVek753Desc, 9, 119, {30, 30, 30, 29}},
    {"v753_rev5", &cVek753Desc, 5, 105, {27, 27, 27, 24}},
    {"v752_rev9", &cVek752Desc, 9, 119, {30, 30, 30, 29}},
    {"v751_rev2", &cVek751Desc, 2, 71, {24, 24, 23}},
};
INSTANTIATE_TEST_SUITE_P(Editor, WriteConfig, ::testing::ValuesIn(kWrites),
                         [](const auto& i) { return std::string(i.param.name); });

struct FailCase {
  const char* name;
  std::function<void(Bench&)> arrange;
  std::vector<std::string> says;  // parts of the message
  size_t configWrites;            // writes to registers other than 15 that reached the panel
};
class WriteFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(WriteFailure, SaysWhichStepFailedAndWhatStays) {
  const FailCase& c = GetParam();
  Bench b(cVek753Desc, 9, 119, true);
  b.ed.Button1Click();
  b.panel.writes.clear();
  c.arrange(b);
  std::string msg;
  try {
    b.ed.Button2Click();
  } catch (const EVekError& e) {
    msg = e.what();
  }
  ASSERT_NE(msg, "") << "no error";
  for (const auto& part : c.says)
    EXPECT_NE(msg.find(part), std::string::npos) << msg << "\nlacks: " << part;
  // Only writes outside register 15 count. Unlock traffic alone does not count as configuration
  // written.
  size_t config = 0;
  for (const auto& w : b.panel.writes)
    if (w.reg != 15) ++config;
  EXPECT_EQ(config, c.configWrites) << msg;
  EXPECT_NE(b.host.status, "Write Config Complete");
}

// Any write-multiple that starts at reg answers "No Response", and every other request succeeds.
auto FailOn(uint16_t reg) {
  return [=](Bench& b) {
    b.panel.fault = [=](uint8_t fn, uint16_t a, int) -> std::string {
      return fn == 0x10 && a == reg ? "No Response" : "";
    };
  };
}

// A faulted write is not recorded. In third_block the count of 4 is registers 14 and 16 plus the
// blocks at 128 and 158, while in modbus_id_write the failed write to 14 leaves 0. Field and
// option checks stop before anything is sent.
const FailCase kFails[] = {
    {"modbus_id_zero",
     [](Bench& b) { b.ed.ModbusId.SetText("0"); },
     {"Modbus ID <1~255>:", "out of range [1~255]", "nothing was written"},
     0},
    {"modbus_id_empty",
     [](Bench& b) { b.ed.ModbusId.SetText(""); },
     {"Modbus ID <1~255>:", "not a valid integer value", "nothing was written"},
     0},
    {"detection_high",
     [](Bench& b) { b.ed.Detection.SetText("251"); },
     {"Detection <3~250mS>:", "251", "nothing was written"},
     0},
    {"clearance_text",
     [](Bench& b) { b.ed.Clearance.SetText("abc"); },
     {"Clearance <3~250ms>:", "'abc'", "nothing was written"},
     0},
    {"unlock",
     FailOn(15),
     {"unlock of the command register 15", "No Response",
      "Nothing of the configuration was written"},
     0},
    {"modbus_id_write",
     FailOn(14),
     {"Modbus ID (register 14)", "No Response", "Nothing of the configuration was written"},
     0},
    {"timers",
     FailOn(16),
     {"detection and clearance times (registers 16-17)", "No Response", "kept in the device",
      "Modbus ID 1"},
     1},
    {"option_range",
     [](Bench& b) { b.maps().AlmTimEdit.text = "300"; },
     {"check of the alarm sequence options", "Auto Alarm Silence Range Exceed [0~250]",
      "Nothing of the configuration was written"},
     0},
    {"third_block",
     FailOn(188),
     {"alarm sequence record, registers 188-217 (block 3 of 4)", "No Response",
      "alarm sequence registers 128-157", "alarm sequence registers 158-187", "not rolled back"},
     4},
};
INSTANTIATE_TEST_SUITE_P(Editor, WriteFailure, ::testing::ValuesIn(kFails),
                         [](const auto& i) { return std::string(i.param.name); });

// Both edges of every range "Write Config" checks: the lowest and the highest value reach
// their register, one beyond either edge stops the write before anything is sent.
TEST(Editor, WriteConfigRangesAtBothEdges) {
  struct Case {
    const char* field;
    uint16_t reg;
    const char* caption;
    int lowOk, lowBad, highOk, highBad;
  };
  const Case cases[] = {
      {"LabeledEdit10", 14, "Modbus ID <1~255>:", 1, 0, 255, 256},
      {"LabeledEdit11", 16, "Detection <3~250mS>:", 3, 2, 250, 251},
      {"LabeledEdit12", 17, "Clearance <3~250ms>:", 3, 2, 250, 251},
  };
  for (const auto& c : cases) {
    for (const int v : {c.lowOk, c.lowBad, c.highOk, c.highBad}) {
      SCOPED_TRACE(std::string(c.caption) + " " + std::to_string(v));
      // Only the two edge values should be accepted. The values one step beyond them must be
      // refused.
      const bool ok = v == c.lowOk || v == c.highOk;
      Bench b(cVek753Desc, 9, 119, true);
      b.ed.Button1Click();
      b.panel.writes.clear();
      TField& f = b.ed.Get(c.field);
      f.SetText(std::to_string(v));
      // The field starts red, so an accepted value must turn it back to clWindow and a refused one
      // must leave it clFail.
      f.SetColor(clFail);  // red from an earlier wrong value
      std::string msg;
      try {
        b.ed.Button2Click();
      } catch (const EVekError& e) {
        msg = e.what();
      }
      if (ok) {
        EXPECT_EQ(msg, "");
        EXPECT_EQ(b.host.status, "Write Config Complete");
        EXPECT_EQ(b.panel.Reg(c.reg), v);
        EXPECT_EQ(f.Color(), clWindow);
        continue;
      }
      // For example: "Write Config: Modbus ID <1~255>: 0 is out of range [1~255]; nothing was
      // written to the device."
      EXPECT_EQ(msg, "Write Config: " + std::string(c.caption) + " " + std::to_string(v) +
                         " is out of range [" + std::to_string(c.lowOk) + "~" +
                         std::to_string(c.highOk) + "]; nothing was written to the device.");
      EXPECT_TRUE(b.panel.writes.empty());
      EXPECT_EQ(f.Color(), clFail);
    }
  }
}

// Only the field with the bad value turns red. The valid Modbus ID field stays clWindow.
TEST(Editor, OutOfRangeFieldIsMarked) {
  Bench b(cVek753Desc, 9, 119, true);
  b.ed.Button1Click();
  b.ed.Detection.SetText("2");
  EXPECT_THROW(b.ed.Button2Click(), EVekError);
  EXPECT_EQ(b.ed.Detection.Color(), clFail);
  EXPECT_EQ(b.ed.ModbusId.Color(), clWindow);
}

TEST(Editor, SetEepromAndRestartSendTheirCommands) {
  Bench b(cVek753Desc, 9, 119, true);
  b.ed.Button1Click();
  b.ed.Detection.SetText("11");
  b.ed.Button2Click();
  b.panel.writes.clear();
  b.ed.Button3Click();
  EXPECT_EQ(b.host.status, "Write Eeprom Complete");
  // Store and restart each unlock register 15 with 0 and xCmdEnb before sending their own command
  // word.
  EXPECT_EQ(b.panel.WritesTo(15), (std::vector<uint16_t>{0, xCmdEnb, xCmdEep}));
  EXPECT_EQ(b.panel.stores, 1);
  b.panel.writes.clear();
  b.ed.Button4Click();
  EXPECT_EQ(b.host.status, "Reset Complete");
  EXPECT_EQ(b.panel.WritesTo(15), (std::vector<uint16_t>{0, xCmdEnb, xCmdRes}));
  EXPECT_EQ(b.panel.restarts, 1);
  // After the restart the panel still holds the stored 11, and its state is back to Good.
  b.ed.Button1Click();
  EXPECT_EQ(b.ed.Detection.Text(), "11");
  EXPECT_EQ(b.ed.EpromState.Text(), "$01, Good");
}

// "Write Config" and "Set Eeprom" change the device's stored-record state without reading
// it: "Eprom State:" shows it unknown until the next read shows it again.
TEST(Editor, EepromStateIsUnknownAfterAWriteUntilTheNextRead) {
  Bench b(cVek753Desc, 9, 119, true);
  b.ed.Button1Click();
  ASSERT_EQ(b.ed.EpromState.Text(), "$01, Good");
  // Each button runs after a fresh read, so the "?" comes from that button alone and not from the
  // one before it.
  for (const char* button : {"Button2", "Button3"}) {  // "Write Config", "Set Eeprom"
    b.ed.Button1Click();
    b.ed.Get(button).Click();
    EXPECT_EQ(b.ed.EpromState.Text(), "?") << button;
    EXPECT_EQ(b.ed.EpromState.Color(), clSilver) << button;
  }
  b.ed.Button1Click();  // the panel now reports its record stored
  EXPECT_EQ(b.ed.EpromState.Text(), "$02, Saved");
  EXPECT_EQ(b.ed.EpromState.Color(), clLime);
}

// After the port is marked closed, the store connects again, bringing the count to 2, and still
// reaches the panel.
TEST(Editor, WriteConnectsAnUnconnectedPortFirst) {
  Bench b(cVek753Desc, 9, 119, true);
  b.ed.Button1Click();
  b.link.open = false;
  b.ed.Button3Click();
  EXPECT_EQ(b.link.connects, 2);
  EXPECT_EQ(b.panel.stores, 1);
}

// ---- indicators -------------------------------------------------------------------------

TEST(Editor, HornOnAnInputWithBellMakesItRedInAllStates) {
  Bench b(cVek753Desc, 9, 119, true);
  b.ed.Button1Click();
  b.ed.BellClick(4, true);
  EXPECT_TRUE(b.ed.Inputs[3].bell.Checked());
  EXPECT_EQ(b.ed.Inputs[3].swatch.Color(), cRenk[lcGreen]);
  const tIsa18 before = b.maps().Isa;
  // Ticking the horn on an input that has its bell ticked clears the bell and makes the input red
  // in all four states.
  b.ed.HornClick(4, true);
  EXPECT_TRUE(b.ed.Inputs[3].horn.Checked());
  EXPECT_FALSE(b.ed.Inputs[3].bell.Checked());
  EXPECT_EQ(b.ed.Inputs[3].swatch.Color(), cRenk[lcRed]);
  for (eIsaState st : {isAlm, isMom, isAck, isRng}) EXPECT_EQ(GetColor(b.maps().Isa, st, 4), lcRed);
  // Only input 4 changed.
  tIsa18 other = b.maps().Isa;
  // The copy gets input 4's old colours back. IsaAA1, IsaMM1, IsaRR1 and IsaS change with a colour
  // edit, so they are copied back too before the two are compared.
  for (eIsaState st : {isAlm, isMom, isAck, isRng}) SetColor(other, st, 4, GetColor(before, st, 4));
  other.IsaAA1 = before.IsaAA1, other.IsaMM1 = before.IsaMM1, other.IsaRR1 = before.IsaRR1;
  other.IsaS = before.IsaS;
  EXPECT_EQ(other, before);
  // Unticking leaves the input off.
  b.ed.HornClick(4, false);
  EXPECT_EQ(b.ed.Inputs[3].swatch.Color(), cRenk[lcBlack]);
  for (eIsaState st : {isAlm, isMom, isAck, isRng})
    EXPECT_EQ(GetColor(b.maps().Isa, st, 4), lcBlack);
}

TEST(Editor, NoColourIsWrittenWhileRefreshing) {
  Bench b(cVek753Desc, 9, 119, true);
  b.ed.Button1Click();
  const tIsa18 before = b.maps().Isa;
  // While the global Skip is set, a box click must leave the record alone. Skip is cleared again
  // at once so that later tests are not affected.
  Skip = true;
  b.ed.HornClick(6, true);
  Skip = false;
  EXPECT_EQ(b.maps().Isa, before);
}

TEST(Editor, RemoteKeyInputsHaveNoBoxes) {
  Bench b(cVek753Desc, 9, 119, true);
  b.ed.Button1Click();
  // After the preset, inputs 32 to 36 are remote keys. DoIdle disables their boxes, and a click on
  // 33 leaves the record unchanged, while input 31 stays enabled.
  b.maps().PresetRK({});
  b.ed.DoIdle();
  for (int n = 32; n <= 36; ++n) {
    EXPECT_FALSE(b.ed.Inputs[size_t(n - 1)].horn.Enabled()) << n;
    EXPECT_FALSE(b.ed.Inputs[size_t(n - 1)].bell.Checked()) << n;
  }
  const tIsa18 before = b.maps().Isa;
  b.ed.HornClick(33, true);
  EXPECT_EQ(b.maps().Isa, before);
  EXPECT_TRUE(b.ed.Inputs[30].horn.Enabled());
}

TEST(Editor, InversionLabelsFollowTheRecordAndTheRevision) {
  Bench b(cVek753Desc, 9, 119, true);
  b.ed.Button1Click();
  // Each click toggles bit n − 1 of InpInv: clicking input 10 sets bit 9, and a second click
  // clears it.
  b.ed.InverseClick(10);
  EXPECT_EQ(b.maps().Isa.InpInv & (1u << 9), 1u << 9);
  EXPECT_EQ(b.ed.Inputs[9].inverse.Text(), "NC");
  EXPECT_EQ(b.ed.Inputs[9].inverse.FontColor(), clBlack);
  b.ed.InverseClick(10);
  EXPECT_EQ(b.ed.Inputs[9].inverse.Text(), "no");

  // On revision 5 with the short record the inversion labels are disabled, and a click sets no
  // bit.
  Bench o(cVek753Desc, 5, 105, false);
  o.ed.Button1Click();
  o.ed.InverseClick(10);
  EXPECT_EQ(o.maps().Isa.InpInv, 0u);
  EXPECT_FALSE(o.ed.Inputs[9].inverse.Enabled());
}

TEST(Editor, NumberLabelSelectsTheInputInTheConfigurator) {
  Bench b(cVek752Desc, 9, 119, true);
  // The number label forwards its input to the configurator. 33 is beyond the 752's 32 inputs and
  // is ignored.
  b.ed.NumberClick(12);
  b.ed.NumberClick(33);  // no such input on a 752
  EXPECT_EQ(b.host.channels, std::vector<int>{12});
}

TEST(Editor, OptionBoxesMirrorTheConfigurator) {
  Bench b(cVek753Desc, 9, 119, true);
  b.ed.Button1Click();
  b.ed.OptionClick(b.ed.CommDiag, true);
  EXPECT_TRUE(b.maps().Box(b.maps().TstBoxes, bTstDia).checked);
  EXPECT_EQ(b.maps().Isa.TstBtn & bTstDia, bTstDia);
  // The configurator's own change comes back at the next idle step.
  b.maps().Box(b.maps().TstBoxes, bTstVir).checked = true;
  ++b.maps().IsaTag;
  b.ed.DoIdle();
  EXPECT_TRUE(b.ed.DxMode.Checked());
  // A disabled box changes nothing there.
  Bench o(cVek753Desc, 5, 105, false);
  o.ed.Button1Click();
  // InvIO is disabled on revision 5, so the click must not tick the configurator's box.
  o.ed.OptionClick(o.ed.InvIO, true);
  EXPECT_FALSE(o.maps().Box(o.maps().TstBoxes, bTstInv).checked);
}

TEST(Editor, IdleRefreshesOnAChangeInTheConfigurator) {
  Bench b(cVek753Desc, 9, 119, true);
  b.ed.Button1Click();
  EXPECT_EQ(b.ed.Inputs[20].swatch.Color(), cRenk[lcBlack]);
  // The preset turns input 21 green. The editor shows this only after DoIdle, which also copies
  // the host status into its status bar.
  b.maps().PresetT({.Ctrl = true});
  EXPECT_EQ(b.ed.Inputs[20].swatch.Color(), cRenk[lcBlack]);
  b.host.status = "Link idle";
  b.ed.DoIdle();
  EXPECT_EQ(b.ed.Inputs[20].swatch.Color(), cRenk[lcGreen]);
  EXPECT_TRUE(b.ed.Inputs[20].bell.Checked());
  EXPECT_EQ(b.ed.StatusBar.Text(), "Link idle");
  EXPECT_EQ(b.ed.IsaTag, b.maps().IsaTag);
}

TEST(Editor, IdleClosesOnAnotherModel) {
  struct Case {
    uint8_t botMod;
    bool open;
  };
  // BotMod 0 and the 753's own 138 keep the window open. The 752's 131 and the unknown 87 close
  // both the window and the configurator.
  for (const Case c : {Case{0, true}, Case{138, true}, Case{131, false}, Case{87, false}}) {
    Bench b(cVek753Desc, 9, 119, true);
    b.ed.Button10Click();
    EXPECT_TRUE(b.host.configVisible);
    b.det.BotMod = c.botMod;
    b.ed.DoIdle();
    EXPECT_EQ(b.ed.Visible(), c.open) << int(c.botMod);
    EXPECT_EQ(b.host.configVisible, c.open) << int(c.botMod);
  }
  // The 751 bench with its own 132 stays open.
  Bench b(cVek751Desc, 9, 119, true);
  b.det.BotMod = 132;
  b.ed.DoIdle();
  EXPECT_TRUE(b.ed.Visible());
}

TEST(Editor, ConfiguratorButtonSetsUpAndShows) {
  Bench b(cVek753Desc, 9, 119, true);
  b.det.Discovery();
  b.ed.Button10Click();
  EXPECT_TRUE(b.host.configVisible);
  EXPECT_TRUE(b.maps().HasRemoteKeys());
  // Opening the configurator sets it up for this model: remote keys, colours 0xFF, detection bound
  // to the editor's field and dimming off.
  EXPECT_EQ(b.maps().Colors, 0xFF);
  EXPECT_EQ(b.maps().Detect, &b.ed.Detection);
  EXPECT_FALSE(b.maps().DimEnb);
}

TEST(Editor, TablesOfTheThreeModels) {
  EXPECT_EQ(Vek7xxDescOf(138), &cVek753Desc);
  EXPECT_EQ(Vek7xxDescOf(131), &cVek752Desc);
  EXPECT_EQ(Vek7xxDescOf(132), &cVek751Desc);
  // 87 is not one of the three 7xx models, so the lookup gives nullptr.
  EXPECT_EQ(Vek7xxDescOf(87), nullptr);
  struct Row {
    const tVek7xxDesc* desc;
    const char* title;
    const char* button5;
    size_t inputs;
    int shortWords, fullWords;  // sequence record before and from revision 9
  };
  const Row rows[] = {
      {&cVek753Desc, "Vek753 - Configuration", "Load Stored", 36, 105, 119},
      {&cVek752Desc, "Vek752 - Configuration", "Load File", 32, 71, 119},
      {&cVek751Desc, "Vek751 - Configuration", "Load Stored", 24, 71, 119},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.title);
    Bench b(*r.desc, 9, 119, true);
    EXPECT_EQ(b.ed.Get("Button5").Caption(), r.button5);
    EXPECT_EQ(b.ed.form.Caption(), r.title);
    EXPECT_EQ(b.ed.Inputs.size(), r.inputs);
    // The record sizes come from the register map alone.
    EXPECT_EQ(FindBlock(r.desc->model, eBlock::Sequence, 5)->words, r.shortWords);
    EXPECT_EQ(FindBlock(r.desc->model, eBlock::Sequence, 9)->words, r.fullWords);
  }
  EXPECT_STREQ(cVek753Desc.title, "Vek753 - Configuration");
}

}  // namespace

namespace {

// The window's controls drive the same flows: buttons by caption, boxes and labels by name.
TEST(Editor, ControlsDriveTheFlows) {
  Bench b(cVek753Desc, 9, 119, true);
  b.ed.Find("Read Config")->Click();
  EXPECT_EQ(b.host.status, "Read Config Complete");
  // In the control names, B is the bell box and H the horn box of an input, Shape is its swatch,
  // Label its number, LabelInv its inversion label and CheckBox1 the CommDiag option.
  b.ed.Get("CheckBoxB5").UserChecked(true);
  EXPECT_EQ(GetColor(b.maps().Isa, isRng, 5), lcGreen);
  // Ticking the horn clears the bell that was just ticked and turns input 5 red.
  b.ed.Get("CheckBoxH5").UserChecked(true);
  EXPECT_FALSE(b.ed.Get("CheckBoxB5").Checked());
  EXPECT_EQ(GetColor(b.maps().Isa, isAck, 5), lcRed);
  EXPECT_EQ(b.ed.Get("Shape5").Color(), cRenk[lcRed]);
  b.ed.Get("Label7").Click();
  EXPECT_EQ(b.host.channels, std::vector<int>{7});
  b.ed.Get("LabelInv3").Click();
  EXPECT_EQ(b.ed.Get("LabelInv3").Caption(), "NC");
  b.ed.Get("CheckBox1").UserChecked(true);
  EXPECT_EQ(b.maps().Isa.TstBtn & bTstDia, bTstDia);
  b.ed.Find("ISA 18.1 Configurator")->Click();
  EXPECT_TRUE(b.host.configVisible);
  b.ed.FormClose();
  EXPECT_FALSE(b.host.configVisible);
  // The "Setup Cfg" caption belongs to the control named Button99.
  EXPECT_EQ(b.ed.Find("Setup Cfg")->Name(), "Button99");
  EXPECT_EQ(b.ed.Get("GroupLabel4").Caption(), "Group D");
  EXPECT_EQ(b.ed.GroupSize(), 9);
}

}  // namespace
