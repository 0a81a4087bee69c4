// The configuration comparison over model files written by the editors themselves: one
// changed setting gives exactly its one line, in the configurator's or the editor's words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ini.h"
#include "editors/editor.h"
#include "report/cfgdiff.h"
#include "report/cfgreport.h"
#include "tempdir.h"

using namespace vek;

namespace {

// A model file of the editor of instance, as "Save Model" writes it after preset T, with the
// detection time 5 and the clearance time 20.
std::string WriteModel(const vektest::TempHome& home, const std::string& name,
                       const std::string& instance, int appSof = 0) {
  TOfflineEditorHost host;
  host.Detector().AppSof = uint8_t(appSof);
  auto ed = MakeEditorNamed(instance, host);
  EXPECT_TRUE(ed);
  ed->SetupConfig();
  if (instance != "Vek493cfg1" && instance != "Vek494cfg1") host.IsaMaps().PresetT({});
  for (const char* k : {"LabeledEdit10", "LabeledEdit11", "LabeledEdit12", "LabeledEdit20",
                        "LabeledEdit21", "LabeledEdit22", "LabeledEdit23"})
    if (TField* f = ed->Find(k)) f->SetText(std::string(k) == "LabeledEdit10" ? "1" : "5");
  ed->Get("LabeledEdit12").SetText("20");
  const std::string file = home.Path(name);
  ed->SaveConfig(file);
  return file;
}

// A copy of file with one key of the current section set to value.
std::string Changed(const vektest::TempHome& home, const std::string& file,
                    const std::string& instance, const std::string& key,
                    const std::string& value) {
  const std::string copy = home.Path("changed-" + key + ".eem");
  TIniFile ini(file);
  ini.WriteString(instance, key, value);
  TIniFile out(copy);
  for (const std::string& s : ini.Sections())
    for (const std::string& k : ini.Keys(s)) out.WriteString(s, k, ini.ReadString(s, k, ""));
  out.UpdateFile();
  return copy;
}

std::vector<std::string> Lines(const std::string& a, const std::string& b) {
  std::vector<std::string> v;
  for (const tCfgDiff& d : DiffCfg(CfgImageOfFile(a), CfgImageOfFile(b))) v.push_back(d.Text());
  return v;
}

struct tCase {
  const char* instance;
  int appSof;  // the revision the file was saved for (which keys it carries)
  const char* key;
  const char* value;
  const char* line;  // the one difference expected; nullptr: none
};

// Preset T: First Alarm red 2 Hz with buzzer and output 1, Momentary red 1 Hz, Acknowledged
// red ½ Hz, Ring Back red steady; TstBtn = HrnBtn = 7.
const tCase kCases[] = {
    // Input 7 is bit 6: AlmSld without it leaves AlmBln alone, 1 Hz.
    {"Vek753cfg1", 0, "AlmSld", "$FFFFFFFBF", "Input 7, First Alarm: flash 2 Hz \xE2\x86\x92 1 Hz"},
    {"Vek753cfg1", 0, "RngRed", "$FFFFFFFBF",
     "Input 7: Ring Back on (Red, Solid Light, Silent, No Output) \xE2\x86\x92 off"},
    {"Vek753cfg1", 0, "MomGrn", "$000000040", "Input 7, Momentary: colour Red \xE2\x86\x92 Yellow"},
    {"Vek753cfg1", 0, "AckRo2", "$000000040",
     "Input 7, Acknowledged: output No Output \xE2\x86\x92 2.Out / Bell"},
    {"Vek753cfg1", 0, "AlmBuz", "$FFFFFFFBF",
     "Input 7, First Alarm: sound Audible Buzzer \xE2\x86\x92 Silent"},
    {"Vek753cfg1", 0, "SilLck", "$000000040",
     "Input 7, First Alarm: lock No Locking \xE2\x86\x92 Silence Interlock"},
    {"Vek753cfg1", 0, "LabeledEdit11", "8", "Detection: 5 \xE2\x86\x92 8"},
    {"Vek753cfg1", 0, "LabeledEdit10", "12", "Modbus ID: 1 \xE2\x86\x92 12"},
    {"Vek753cfg1", 0, "HrnBtn", "$0006", "HORN Button, Toggle Silence: on \xE2\x86\x92 off"},
    {"Vek753cfg1", 0, "AlmTim", "$001E", "Auto Alarm Silence: 0 \xE2\x86\x92 30"},
    // Input 40 is beyond the 753's 36 inputs, and the 753 has no dimmer.
    {"Vek753cfg1", 0, "AlmRed", "$8FFFFFFFFF", nullptr},
    {"Vek753cfg1", 0, "DimTim", "$0010", nullptr},
    {"Vek383cfg1", 11, "AlmSld", "$FFFFBF", "Input 7, First Alarm: flash 2 Hz \xE2\x86\x92 1 Hz"},
    {"Vek383cfg1", 11, "GraDet", "$00000008", "Detection-A: 5 ms \xE2\x86\x92 8 ms"},
    {"Vek383cfg1", 11, "DimOpt", "$0040", "Dimmer Options, Dim Alarms: off \xE2\x86\x92 on"},
    {"Vek384cfg1", 0, "InpInv", "$000000004", "Input 3: Inverse Input Logic off \xE2\x86\x92 on"},
    {"Vek384cfg1", 0, "LabeledEdit11", "9", "Detection: 5 \xE2\x86\x92 9"},
    {"Vek493cfg1", 0, "LabeledEdit20", "250", "Pulse Timer: 5 \xE2\x86\x92 250"},
    {"Vek494cfg1", 0, "LabeledEdit12", "30", "Clearance Time: 20 \xE2\x86\x92 30"},
};

TEST(CfgDiff, OneChangedSettingGivesExactlyItsLine) {
  for (const tCase& c : kCases) {
    SCOPED_TRACE(std::string(c.instance) + " " + c.key);
    vektest::TempHome home;
    const std::string file = WriteModel(home, "a.eem", c.instance, c.appSof);
    const std::string other = Changed(home, file, c.instance, c.key, c.value);
    const std::vector<std::string> want =
        c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{};
    EXPECT_EQ(Lines(file, other), want);
    EXPECT_EQ(Lines(file, file), std::vector<std::string>{});
  }
}

TEST(CfgDiff, FilesOfAnotherModelAreRefusedNamingBoth) {
  vektest::TempHome home;
  const std::string a = WriteModel(home, "a.eem", "Vek753cfg1");
  const std::string b = WriteModel(home, "b.eem", "Vek493cfg1");
  try {
    DiffCfg(CfgImageOfFile(a), CfgImageOfFile(b, "Vek753cfg1"));
    FAIL() << "compared";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot compare different models: " + a +
                                         " is a Vek753 configuration, " + b +
                                         " a Karv55 configuration");
  }
}

TEST(CfgDiff, JsonCarriesEachDifference) {
  vektest::TempHome home;
  const std::string a = WriteModel(home, "a.eem", "Vek753cfg1");
  const std::string b = Changed(home, a, "Vek753cfg1", "LabeledEdit11", "8");
  const tCfgImage ia = CfgImageOfFile(a), ib = CfgImageOfFile(b);
  EXPECT_EQ(DiffJson(ia, ib, DiffCfg(ia, ib)),
            "{\"model\": \"Vek753\", \"a\": \"" + a + "\", \"b\": \"" + b +
                "\", \"equal\": false, \"differences\": [\n  {\"where\": \"Detection\", "
                "\"what\": \"\", \"from\": \"5\", \"to\": \"8\", \"key\": \"LabeledEdit11\", "
                "\"text\": \"Detection: 5 \xE2\x86\x92 8\"}\n]}\n");
}

TEST(CfgReport, InputsWithOneSequenceAreGroupedAndEachSequenceDrawn) {
  vektest::TempHome home;
  const std::string a = WriteModel(home, "a.eem", "Vek753cfg1");
  // Input 3 flashes at 1 Hz in First Alarm; inputs 35 and 36 are not used.
  TIniFile ini(a);
  ini.WriteString("Vek753cfg1", "AlmSld", "$3FFFFFFFB");
  for (const char* k : {"AlmRed", "MomRed", "AckRed", "RngRed"})
    ini.WriteString("Vek753cfg1", k, "$3FFFFFFFF");
  ini.UpdateFile();
  const tCfgReport r = ReportOfFile(a, "01/02/2026 10:00:00");
  ASSERT_EQ(r.groups.size(), 2u);
  EXPECT_EQ(r.groups[0].inputsText, "Inputs 1, 2, 4\xE2\x80\x93" "34");
  EXPECT_EQ(r.groups[1].inputsText, "Input 3");
  EXPECT_EQ(r.groups[0].letters, "R-10");
  EXPECT_EQ(r.groups[0].code, "R2A1N.R1A1.R\xC2\xBDSNM.RSSN");
  EXPECT_EQ(r.groups[1].code, "R1A1N.R1A1.R\xC2\xBDSNM.RSSN");
  EXPECT_EQ(r.unusedInputs, std::vector<std::string>{"Inputs 35, 36"});
  ASSERT_EQ(r.diagrams.size(), 2u);
  const std::string html = ReportHtml(r, eReportHtml::Page);
  EXPECT_NE(html.find("<h3>Input 3: R-10 = R1A1N.R1A1.R\xC2\xBDSNM.RSSN</h3>"), std::string::npos);
  size_t svgs = 0;
  for (size_t p = html.find("<svg"); p != std::string::npos; p = html.find("<svg", p + 1)) ++svgs;
  EXPECT_EQ(svgs, 2u);
  EXPECT_EQ(html.find("Incomplete"), std::string::npos);
}

TEST(CfgReport, DiagramFollowsTheConfiguratorsRules) {
  // Preset T: everything but the automatic reset and the shortcuts back to Normal can happen.
  tIsa18 s;
  TIsaMaps m;
  m.Setup(36, true, true, true, false, 0xFF, nullptr, nullptr);
  m.PresetT({});
  s = m.Isa;
  const tIsaDiagram d = IsaDiagramOf(s, 36, 1);
  std::string black;
  for (const tDiaArrow& a : d.arrows) black += a.black ? '1' : '0';
  EXPECT_EQ(black, "111101110100");
  EXPECT_EQ(d.boxes[1].lines,
            (std::vector<std::string>{"Red", "2 Hz blink", "Audible Buzzer", "1.Out / Horn"}));
  // With the First Alarm lamp off every transition is silver.
  SetColor(s, isAlm, 1, 0);
  const tIsaDiagram off = IsaDiagramOf(s, 36, 1);
  for (const tDiaArrow& a : off.arrows) EXPECT_FALSE(a.black) << a.label;
}

}  // namespace
