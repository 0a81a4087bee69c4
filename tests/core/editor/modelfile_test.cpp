// Model files and backups of the 7xx editors: the keys and their order, history sections,
// files from other editors and from the original Windows utility, "Backup", "Restore" and
// the dialogs of "Load Model", "Save Model" and "Load Stored".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/basics.h"
#include "common/ini.h"
#include "common/paths.h"
#include "models/record.h"
#include "panelfake.h"
#include "tempdir.h"

using namespace vek;
using vektest::Bench;

namespace {

// Checks the model files and backups that the 7xx editors write and read. A Saved fixture reads a
// unit and fills a recognisable configuration. Its clock is pinned so the names of history
// sections are predictable. Stored flattens the ISA record into strings, so that two editors'
// records can be compared. Most tests save from one Bench, then load into a fresh Bench that has
// first done its own "Read Config". They then check INI sections and key order, field texts, the
// record, input swatches and the registers written back. Dialog tests replace host.chooser to
// capture each title and start folder, and to answer with a file or with an empty string for
// cancel.
void Put(const std::string& f, const std::string& text) {
  std::ofstream o(f, std::ios::binary);
  o << text;
}

// A 753 revision 9 read with a recognisable record, the clock at 31/01/2025 14:20:05.
struct Saved {
  // The third Bench argument depends on the revision and the descriptor: 9 or 0 give 119, and
  // other revisions give 105 on the 753 and 71 on other models. The fourth argument is true only
  // for revision 9. For example, Saved(cVek753Desc, 5) builds Bench(753, 5, 105, false).
  explicit Saved(const tVek7xxDesc& d = cVek753Desc, uint8_t rev = 9)
      : b(d, rev, rev == 9 || rev == 0 ? 119 : (&d == &cVek753Desc ? 105 : 71), rev == 9) {
    // The lambda reads `now` at each call, not at capture, so a test can advance now.ms between
    // saves to get a new history section. `now` is declared before `b`, so it is initialised
    // first.
    b.host.clock = [this] { return now; };
    // "Read Config" runs first so that it cannot overwrite the presets and field texts set below.
    b.ed.Button1Click();
    b.maps().PresetT({});
    if (b.maps().HasRemoteKeys()) b.maps().PresetRK({});
    b.maps().AlmTimEdit.text = "25";
    b.ed.DoIdle();
    b.ed.ModbusId.SetText("17");
    b.ed.Detection.SetText("6");
    b.ed.Clearance.SetText("30");
  }
  TDateTime now = EncodeDateTime(2025, 1, 31, 14, 20, 5);
  Bench b;
};

// Each mask in cIsaMasks gives one "name=value" entry, which lets a failing EXPECT_EQ show which
// mask differs. The nine timer, button and selector values follow as bare numbers.
std::vector<std::string> Stored(const tIsa18& s) {
  std::vector<std::string> v;
  for (const auto& m : cIsaMasks) {
    std::string e = m.name;
    e += '=';
    e += IntToStr(int64_t(s.*m.mask));
    v.push_back(e);
  }
  v.push_back("InpInv=" + IntToStr(int64_t(s.InpInv)));
  for (int32_t x : {int32_t(s.AlmTim), int32_t(s.RngTim), int32_t(s.TstBtn), int32_t(s.HrnBtn),
                    s.SelRst, s.SelHrn, s.SelTst, s.SelAck, s.SelUnm})
    v.push_back(IntToStr(x));
  return v;
}

// The history section is named after the current section plus the clock as yyyymmddhhnnss, so
// 31/01/2025 14:20:05 gives 20250131142005. It is written before the current section and holds the
// same keys in the same order.
TEST(ModelFile, SavesHistoryThenCurrentSectionWithKeysInOrder) {
  vektest::TempHome home;
  Saved s;
  const std::string file = home.Path("panel.eem");
  s.b.ed.SaveModelTo(file);
  const TIniFile ini(file);
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Vek753cfg1.20250131142005", "Vek753cfg1"}));
  const std::vector<std::string> keys = ini.Keys("Vek753cfg1");
  const std::vector<std::string> head = {
      "SaveDateTime", "ModelID",       "BootID",        "Program",       "LabeledEdit1",
      "LabeledEdit2", "LabeledEdit10", "LabeledEdit11", "LabeledEdit12", "AlmRed"};
  ASSERT_GE(keys.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + long(head.size())), head);
  EXPECT_EQ(ini.Keys("Vek753cfg1.20250131142005"), keys);
  EXPECT_EQ(ini.ReadString("Vek753cfg1", "LabeledEdit1", ""), "04242");
  EXPECT_EQ(ini.ReadString("Vek753cfg1", "LabeledEdit10", ""), "17");
  EXPECT_EQ(ini.ReadString("Vek753cfg1", "BootID", ""), s.b.det.BootIdTxt);
  EXPECT_EQ(ini.ReadString("Vek753cfg1", "ModelID", ""), s.b.det.AppIdTxt);
  EXPECT_EQ(ini.ReadString("Vek753cfg1", "Program", ""), "VekSim");
  EXPECT_EQ(ini.ReadString("Vek753cfg1", "AlmRed", ""), "$FFF07FFFFFFF");  // RK made 32-36 non-red
  EXPECT_EQ(ini.ReadString("Vek753cfg1", "SelRst", ""), "$0021");
  EXPECT_TRUE(ini.ValueExists("Vek753cfg1", "InpInv"));
  EXPECT_FALSE(ini.ValueExists("Vek753cfg1", "DimBrg"));
  EXPECT_FALSE(ini.ValueExists("Vek753cfg1", "GraDet"));
}

// The target editor reads its own unit first. The unit number in the file is not loaded into it.
TEST(ModelFile, RoundTripIntoAnotherEditor) {
  vektest::TempHome home;
  Saved s;
  const std::string file = home.Path("panel.eem");
  s.b.ed.SaveModelTo(file);
  Bench r(cVek753Desc, 9, 119, true);
  r.ed.Button1Click();
  r.ed.LoadConfig(file);
  EXPECT_EQ(r.ed.ModbusId.Text(), "17");
  EXPECT_EQ(r.ed.Detection.Text(), "6");
  EXPECT_EQ(r.ed.Clearance.Text(), "30");
  EXPECT_EQ(r.ed.UniqeId.Text(), "");  // not loaded
  EXPECT_EQ(Stored(r.maps().Isa), Stored(s.b.maps().Isa));
  EXPECT_EQ(r.maps().Isa.AlmTim, 25);
  EXPECT_EQ(r.ed.Inputs[0].swatch.Color(), cRenk[lcRed]);
  EXPECT_FALSE(r.ed.Inputs[35].horn.Enabled());  // 36 is the Ack key
  // Written to the panel, the loaded file is what the panel then holds.
  r.ed.Button2Click();
  // Register 14 receives the Modbus ID (17) and register 16 the detection value (6).
  EXPECT_EQ(r.panel.Reg(14), 17);
  EXPECT_EQ(r.panel.Reg(16), 6);
  EXPECT_EQ(r.panel.Seq(), ToRegs(IsaToDevice<tVek752isa>(s.b.maps().Isa)));
}

// Sections already in the file, including another model's section and an older history section,
// stay in place. On the second save the current section is rewritten where it stands, and the new
// history section is appended after it.
TEST(ModelFile, TwoSavesAMinuteApartKeepTwoHistorySections) {
  vektest::TempHome home;
  Saved s;
  const std::string file = home.Path("panel.eem");
  Put(file, "[Vek384cfg1]\nLabeledEdit10=3\n[Vek753cfg1.20240101000000]\nLabeledEdit10=99\n");
  s.b.ed.SaveModelTo(file);
  // 60 000 ms moves the clock from 14:20:05 to 14:21:05, so the second history section is
  // 20250131142105.
  s.now.ms += 60'000;
  s.b.ed.Detection.SetText("7");
  s.b.ed.SaveModelTo(file);
  const TIniFile ini(file);
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Vek384cfg1", "Vek753cfg1.20240101000000",
                                                      "Vek753cfg1.20250131142005", "Vek753cfg1",
                                                      "Vek753cfg1.20250131142105"}));
  EXPECT_EQ(ini.ReadString("Vek753cfg1.20250131142005", "LabeledEdit11", ""), "6");
  EXPECT_EQ(ini.ReadString("Vek753cfg1.20250131142105", "LabeledEdit11", ""), "7");
  EXPECT_EQ(ini.ReadString("Vek753cfg1", "LabeledEdit11", ""), "7");
  EXPECT_EQ(ini.ReadString("Vek384cfg1", "LabeledEdit10", ""), "3");
  EXPECT_EQ(ini.ReadString("Vek753cfg1.20240101000000", "LabeledEdit10", ""), "99");
}

// A 752 save has no Vek753cfg1 section. The fields reset before loading stay empty: the ModbusId
// text "5" set just before becomes "". The masks stay zero and TstBtn and HrnBtn keep 7.
TEST(ModelFile, AnotherEditorsSectionLoadsNothing) {
  vektest::TempHome home;
  Saved s(cVek752Desc);
  const std::string file = home.Path("v752.eem");
  s.b.ed.SaveModelTo(file);
  Bench r(cVek753Desc, 9, 119, true);
  r.ed.Button1Click();
  r.ed.ModbusId.SetText("5");
  r.ed.LoadConfig(file);
  EXPECT_EQ(r.ed.ModbusId.Text(), "");
  EXPECT_EQ(r.ed.Detection.Text(), "");
  EXPECT_EQ(r.ed.Clearance.Text(), "");
  const tIsa18& i = r.maps().Isa;
  for (const auto& m : cIsaMasks) EXPECT_EQ(i.*m.mask, 0u) << m.name;
  EXPECT_EQ(i.TstBtn, 7);
  EXPECT_EQ(i.HrnBtn, 7);
  EXPECT_EQ(i.SelRst, 0);
  for (const auto& in : r.ed.Inputs) EXPECT_EQ(in.swatch.Color(), cRenk[lcBlack]);
}

// Section and key names match in any case, and lines end in CRLF. The Program value carries 8-bit
// bytes. Numbers come as $-hex with any digit count or as plain decimal, as in AlmBln=15.
TEST(ModelFile, LoadsWindowsFilesCrlfEightBitAnyCase) {
  vektest::TempHome home;
  const std::string file = home.Path("old.eem");
  Put(file,
      "[VEK753CFG1.20190305101112]\r\nlabelededit10=44\r\n"
      "[vek753cfg1]\r\n"
      "savedatetime=05.03.2019 10:11:12\r\n"
      "Program=Vek Sim\xFC\xE7 \xA9 2019\r\n"
      "LABELEDEDIT1=00042\r\n"
      "labelededit10=  9\r\n"
      "LabeledEdit11=12\r\n"
      "labeledEDIT12=40\r\n"
      "almred=$00000000F\r\n"
      "ALMGRN=$00000000a\r\n"
      "AlmBln=15\r\n"
      "tstbtn=$0003\r\n"
      "HRNBTN=$0009\r\n"
      "SelRst=$0021\r\n"
      "inpinv=$000000001\r\n");
  Bench r(cVek753Desc, 9, 119, true);
  r.ed.Button1Click();
  r.ed.LoadConfig(file);
  // The value "  9" may keep its leading spaces in the field, so it is trimmed before comparing.
  EXPECT_EQ(TrimSpace(r.ed.ModbusId.Text()), "9");
  EXPECT_EQ(r.ed.Detection.Text(), "12");
  EXPECT_EQ(r.ed.Clearance.Text(), "40");
  const tIsa18& i = r.maps().Isa;
  // Input 1 has bit 0 set in AlmRed only, so its swatch is red. Input 2 has bit 1 set in AlmRed
  // (0xF) and in AlmGrn (0xA), so its swatch is yellow.
  EXPECT_EQ(i.AlmRed, 0xFu);
  EXPECT_EQ(i.AlmGrn, 0xAu);
  EXPECT_EQ(i.AlmBln, 15u);
  EXPECT_EQ(i.TstBtn, 3);
  EXPECT_EQ(i.HrnBtn, 9);
  // $0021 is 33.
  EXPECT_EQ(i.SelRst, 33);
  EXPECT_EQ(i.InpInv, 1u);
  EXPECT_EQ(r.ed.Inputs[0].swatch.Color(), cRenk[lcRed]);
  EXPECT_EQ(r.ed.Inputs[1].swatch.Color(), cRenk[lcYellow]);
  // InpInv bit 0 makes input 1 read "NC".
  EXPECT_EQ(r.ed.Inputs[0].inverse.Text(), "NC");
  // The Modbus ID reads as a number when written.
  r.ed.Button2Click();
  EXPECT_EQ(r.panel.Reg(14), 9);
}

TEST(ModelFile, MissingFileAndBadValue) {
  vektest::TempHome home;
  Bench r(cVek753Desc, 9, 119, true);
  r.ed.Button1Click();
  const std::string file = home.Path("none.eem");
  try {
    r.ed.LoadConfig(file);
    FAIL();
  } catch (const EVekError& e) {
    // The error text is "Model File not Found, " followed by the full path.
    EXPECT_EQ(std::string(e.what()), "Model File not Found, " + file);
  }
  EXPECT_EQ(r.ed.ModbusId.Text(), "");  // cleaned up first
  Put(file, "[Vek753cfg1]\nLabeledEdit10=3\nAlmRed=$0001\nAlmGrn=green\n");
  // The keys read before the bad AlmGrn value stay applied: the Modbus ID is 3 and AlmRed is 1
  // after the exception.
  EXPECT_THROW(r.ed.LoadConfig(file), EConvertError);
  EXPECT_EQ(r.ed.ModbusId.Text(), "3");
  EXPECT_EQ(r.maps().Isa.AlmRed, 1u);
}

TEST(ModelFile, ASaveForLessFirmwareDropsKeysOfAnEarlierSave) {
  vektest::TempHome home;
  const std::string file = home.Path("panel.eem");
  Saved full;
  full.b.ed.SaveModelTo(file);
  // Revision 5 builds Bench(753, 5, 105, false). Its save carries neither SelRst nor InpInv.
  Saved older(cVek753Desc, 5);
  // Two minutes later gives history section 20250131142205, which is distinct from the first
  // save's section.
  older.now.ms += 120'000;
  older.b.ed.SaveModelTo(file);
  const TIniFile ini(file);
  // The earlier history section keeps SelRst. The rewritten current section loses it, so loading
  // gives SelRst 0.
  EXPECT_TRUE(ini.ValueExists("Vek753cfg1.20250131142005", "SelRst"));
  EXPECT_FALSE(ini.ValueExists("Vek753cfg1", "SelRst"));
  EXPECT_FALSE(ini.ValueExists("Vek753cfg1", "InpInv"));
  Bench r(cVek753Desc, 9, 119, true);
  r.ed.Button1Click();
  r.ed.LoadConfig(file);
  EXPECT_EQ(r.maps().Isa.SelRst, 0);
}

TEST(ModelFile, OptionErrorWritesNothing) {
  vektest::TempHome home;
  Saved s;
  // 251 is one above the allowed 0..250. The options are checked before the file is created, so no
  // file exists afterwards.
  s.b.maps().RngTimEdit.text = "251";
  const std::string file = home.Path("panel.eem");
  try {
    s.b.ed.SaveModelTo(file);
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Auto Ringback Silence Range Exceed [0~250]");
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

// ---- Backup and Restore -----------------------------------------------------------------

TEST(Backup, UnsafeUniqeIdIsRefused) {
  // The rejected IDs include the empty text, path forms, six digits, letters, surrounding spaces,
  // signs, separators, hex forms, a trailing newline and full-width digits.
  const char* bad[] = {"",    "../../x", "/etc/passwd", "123456", "12a",  " 42",  "42 ", "-1",
                       "+42", "4/2",     "..",          "$2A",    "0x2A", "42\n", "４２"};
  vektest::TempHome home;
  Saved s;
  for (const char* t : bad) {
    s.b.ed.UniqeId.SetText(t);
    try {
      s.b.ed.Button6Click();
      ADD_FAILURE() << "accepted '" << t << "'";
    } catch (const EVekError& e) {
      EXPECT_NE(std::string(e.what()).find("is not a serial number of at most five digits"),
                std::string::npos)
          << e.what();
    }
  }
  // Nothing was written anywhere under the data folder.
  size_t files = 0;
  // Counts the regular files anywhere under the temporary home, to show that no refused ID
  // produced a file.
  for (const auto& e : std::filesystem::recursive_directory_iterator(home.Dir()))
    if (e.is_regular_file()) ++files;
  EXPECT_EQ(files, 0u);
}

TEST(Backup, WritesTheSerialsFileAndRestoreReadsIt) {
  vektest::TempHome home;
  Saved s;
  s.b.ed.UniqeId.SetText("42");
  s.b.ed.Button6Click();
  // The backup lies in the "\\Vek753\\Config" data folder as SN plus the ID padded to five digits,
  // so "42" gives SN00042.eep. The file holds two sections: history and current.
  const std::string file = paths::DataFolder("\\Vek753\\Config") + "/SN00042.eep";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(TIniFile(file).ReadString("Vek753cfg1", "LabeledEdit10", ""), "17");
  EXPECT_EQ(TIniFile(file).Sections().size(), 2u);
  s.b.ed.UniqeId.SetText("04242");
  s.b.ed.Button6Click();
  EXPECT_TRUE(std::filesystem::exists(paths::DataFolder("\\Vek753\\Config") + "/SN04242.eep"));

  Bench r(cVek753Desc, 9, 119, true);
  // "Restore" chooses its file from register 13. Here 42 maps to SN00042.eep, and below 7 maps to
  // SN00007.eep, which does not exist.
  r.panel.regs[13] = 42;
  r.ed.Button1Click();
  r.ed.Button7Click();
  EXPECT_EQ(r.ed.ModbusId.Text(), "17");
  EXPECT_EQ(r.maps().Isa.AlmTim, 25);
  r.panel.regs[13] = 7;
  try {
    r.ed.Button7Click();
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Model File not Found, " + paths::DataFolder("\\Vek753\\Config") + "/SN00007.eep");
  }
}

TEST(Backup, EachModelKeepsItsOwnFolder) {
  vektest::TempHome home;
  // A 751 editor saves into its own "\\Vek751\\Config" folder under its own section name.
  Saved s(cVek751Desc);
  s.b.ed.Button6Click();
  EXPECT_TRUE(std::filesystem::exists(paths::DataFolder("\\Vek751\\Config") + "/SN04242.eep"));
  EXPECT_TRUE(
      TIniFile(paths::DataFolder("\\Vek751\\Config") + "/SN04242.eep").SectionExists("Vek751cfg1"));
}

// ---- dialogs ----------------------------------------------------------------------------

TEST(Dialogs, LoadModelStartsInTheModelFolderAndClearsTheId) {
  vektest::TempHome home;
  Saved s;
  const std::string file = home.Path("a.eem");
  s.b.ed.SaveModelTo(file);
  Bench r(cVek753Desc, 9, 119, true);
  r.ed.Button1Click();
  std::vector<std::string> asked;
  std::string answer;
  r.host.chooser = [&](const std::string& title, const std::string& dir) {
    asked.push_back(title + "|" + dir);
    return answer;
  };
  // Cancelling still resets the ID to "00000". The Modbus ID keeps the "1" from "Read Config". The
  // model folder is created if absent, and the dialog opens there.
  r.ed.Button8Click();  // cancelled
  EXPECT_EQ(r.ed.UniqeId.Text(), "00000");
  EXPECT_EQ(r.ed.ModbusId.Text(), "1");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Load Model|" + paths::DataFolder("\\Vek753"));
  EXPECT_TRUE(std::filesystem::is_directory(paths::DataFolder("\\Vek753")));
  r.ed.UniqeId.SetText("04242");
  answer = file;
  // After a load the ID is reset to "00000" even though "04242" was typed.
  r.ed.Button8Click();
  EXPECT_EQ(r.ed.UniqeId.Text(), "00000");
  EXPECT_EQ(r.ed.ModbusId.Text(), "17");
  // The next dialog starts where the last file was.
  answer.clear();
  // The next dialog starts in the folder of the last loaded file, here the temporary home.
  r.ed.Button8Click();
  EXPECT_EQ(asked.back(), "Load Model|" + home.Dir());
}

TEST(Dialogs, SaveModelWritesTheIdWithFiveDigits) {
  vektest::TempHome home;
  Saved s;
  const std::string file = home.Path("b.eem");
  std::string title;
  s.b.host.chooser = [&](const std::string& t, const std::string&) {
    title = t;
    return file;
  };
  s.b.ed.UniqeId.SetText("42");
  // "42" is padded to "00042" in the field and in the file. Text that is not a number, such as
  // "n/a", becomes "00000".
  s.b.ed.Button9Click();
  EXPECT_EQ(title, "Save as Model");
  EXPECT_EQ(s.b.ed.UniqeId.Text(), "00042");
  EXPECT_EQ(TIniFile(file).ReadString("Vek753cfg1", "LabeledEdit1", ""), "00042");
  s.b.ed.UniqeId.SetText("n/a");
  s.b.ed.Button9Click();
  EXPECT_EQ(s.b.ed.UniqeId.Text(), "00000");
}

TEST(Dialogs, LoadStoredOffersBackups) {
  vektest::TempHome home;
  Saved s;
  s.b.ed.Button6Click();
  const std::string file = paths::DataFolder("\\Vek753\\Config") + "/SN04242.eep";
  Bench r(cVek753Desc, 9, 119, true);
  r.ed.Button1Click();
  std::string dir;
  r.host.chooser = [&](const std::string&, const std::string& d) {
    dir = d;
    return file;
  };
  // "Load Stored" opens in the model folder, not in its Config subfolder. It loads the backup's
  // settings but not its serial.
  r.ed.Button5Click();
  EXPECT_EQ(dir, paths::DataFolder("\\Vek753"));
  EXPECT_EQ(r.ed.ModbusId.Text(), "17");
  EXPECT_EQ(r.ed.UniqeId.Text(), "");  // the serial is not loaded
}

}  // namespace
