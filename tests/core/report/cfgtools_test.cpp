// "Compare…" and "Report…" of an editor: the differing fields marked, the marks taken off again,
// the report of what the editor shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "editors/vek7xxcfg.h"
#include "report/cfgtools.h"
#include "tempdir.h"

using namespace vek;

namespace {

TEST(CfgTools, CompareMarksTheDifferingFieldsAndListsEveryDifference) {
  vektest::TempHome home;
  TOfflineEditorHost host;
  auto ed = MakeEditorNamed("Vek493cfg1", host);
  for (const char* k : {"LabeledEdit10", "LabeledEdit11", "LabeledEdit12", "LabeledEdit20",
                        "LabeledEdit21", "LabeledEdit22", "LabeledEdit23"})
    ed->Get(k).SetText("7");
  const std::string file = home.Path("k.eem");
  ed->SaveConfig(file);
  TCfgTools tools(*ed);
  int shown = 0;
  tools.OnCompared = [&] { ++shown; };
  ed->Get("LabeledEdit11").SetText("9");
  ed->Get("LabeledEdit22").SetText("400");
  tools.CompareWith(file);
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(tools.Differences.size(), 2u);
  EXPECT_EQ(tools.Differences[0].Text(), "Detection Time: 9 \xE2\x86\x92 7");
  EXPECT_EQ(tools.Differences[1].Text(), "Block-2 Timer: 400 \xE2\x86\x92 7");
  EXPECT_EQ(ed->Get("LabeledEdit11").Color(), clCompare);
  EXPECT_EQ(ed->Get("LabeledEdit22").Color(), clCompare);
  EXPECT_EQ(ed->Get("LabeledEdit12").Color(), clWindow);
  // Compared again after the field was put back: one difference, one mark.
  ed->Get("LabeledEdit11").SetText("7");
  tools.CompareWith(file);
  ASSERT_EQ(tools.Differences.size(), 1u);
  EXPECT_EQ(ed->Get("LabeledEdit11").Color(), clWindow);
  EXPECT_EQ(ed->Get("LabeledEdit22").Color(), clCompare);
  tools.ClearMarks();
  EXPECT_EQ(ed->Get("LabeledEdit22").Color(), clWindow);
}

TEST(CfgTools, ReportOfWhatTheEditorShows) {
  vektest::TempHome home;
  TOfflineEditorHost host;
  auto ed = MakeEditorNamed("Vek753cfg1", host);
  ed->SetupConfig();
  host.IsaMaps().PresetT({});
  ed->Get("LabeledEdit1").SetText("00042");
  ed->Get("LabeledEdit11").SetText("5");
  TCfgTools tools(*ed);
  // Input 5's First Alarm flashes at 1 Hz in the file: its number label is marked.
  const std::string file = home.Path("m.eem");
  ed->SaveConfig(file);
  host.IsaMaps().Isa.AlmSld &= ~(uint64_t(1) << 4);
  // what the configurator's window was last told to show
  std::vector<int> shown{-1};
  std::string from = "-";
  host.IsaMaps().OnChange = [&] {
    shown = host.IsaMaps().Differing;
    from = host.IsaMaps().DifferingFrom;
  };
  tools.CompareWith(file);
  ASSERT_EQ(tools.Differences.size(), 1u);
  EXPECT_EQ(tools.Differences[0].Text(), "Input 5, First Alarm: flash 1 Hz \xE2\x86\x92 2 Hz");
  auto* panel = dynamic_cast<TVek7xxCfg*>(ed.get());
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->Inputs[4].number.Color(), clCompare);
  EXPECT_NE(panel->Inputs[3].number.Color(), clCompare);
  // The configurator's list marks input 5 too, and its window is told.
  EXPECT_EQ(shown, std::vector<int>{5});
  EXPECT_EQ(from, file);
  tools.ClearMarks();
  EXPECT_NE(panel->Inputs[4].number.Color(), clCompare);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(from, "");
  host.IsaMaps().OnChange = nullptr;
  const std::string html = home.Path("r.html");
  tools.ReportTo(html);
  std::ifstream f(html);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string page = ss.str();
  EXPECT_NE(page.find("<tr><th>Uniqe ID:</th><td>00042</td></tr>"), std::string::npos) << page;
  EXPECT_NE(page.find("<tr><th>Detection &lt;3~250mS&gt;:</th><td>5</td></tr>"),
            std::string::npos);
  // What the editor shows, input 5 as changed above.
  EXPECT_NE(page.find("<h3>Inputs 1\xE2\x80\x93" "4, 6\xE2\x80\x93" "36: R-10 = "
                      "R2A1N.R1A1.R\xC2\xBDSNM.RSSN</h3>"),
            std::string::npos);
  EXPECT_NE(page.find("<h3>Input 5: R-10 = R1A1N.R1A1.R\xC2\xBDSNM.RSSN</h3>"), std::string::npos);
}

TEST(CfgTools, PrintHandsTheReportOfWhatTheEditorShowsToTheWindow) {
  TOfflineEditorHost host;
  auto ed = MakeEditorNamed("Vek494cfg1", host);
  ed->Get("LabeledEdit11").SetText("6");
  TCfgTools tools(*ed);
  ed->Get("ButtonPrint").Click();  // no window prints: nothing
  std::vector<tRow> fields;
  tools.OnPrint = [&](const tCfgReport& r) { fields = r.fields; };
  ed->Get("ButtonPrint").Click();
  ASSERT_FALSE(fields.empty());
  bool found = false;
  for (const tRow& f : fields)
    found = found || (f.caption == "Detection Time <3~250mS>:" && f.value == "6");
  EXPECT_TRUE(found);
  EXPECT_EQ(ed->Get("ButtonPrint").Caption(), "Print\xE2\x80\xA6");
}

}  // namespace
