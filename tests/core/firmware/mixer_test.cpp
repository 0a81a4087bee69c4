// The boot mixer's model: its fields, the settings section "Mixer", the file dialogs, and
// "Create Mixed Hex File" for both families and without a determined segment size.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/ini.h"
#include "common/paths.h"
#include "common/report.h"
#include "firmware/mixer1.h"
#include "samples.h"
#include "tempdir.h"

namespace {

using namespace fwsamples;

// Shared by every Rig. Each rig points Mesaj at its own report and clears it again in its
// destructor.
vek::TFwImage& Image() {
  static vek::TFwImage img;
  return img;
}

// Fixture for one mixer: a temporary home with the four sample files, a collecting report, and a
// model bound to the shared image.
struct Rig {
  vektest::TempHome home;
  vek::CollectingReport report;
  // Read through the lambda at each mix, so a test can change it after the model has been built.
  int32_t seg = 32;
  // "/opt/vek" is the directory the fields fall back to when the settings hold no names.
  vek::TMixer1Model m{Image(), report, [this] { return seg; }, "/opt/vek"};
  Rig() {
    Image().Mesaj = [this](const std::string& s) { report.Mesaj(s); };
    std::ofstream(home.Path("boot.hex")) << kBoot16;
    std::ofstream(home.Path("firm.hex")) << kApp16;
    std::ofstream(home.Path("boot18.hex")) << kBoot18;
    std::ofstream(home.Path("firm18.hex")) << kApp18;
  }
  // The static image outlives the rig, so the callback that points at this report must be cleared
  // here.
  ~Rig() { Image().Mesaj = nullptr; }
  void Names(const std::string& boot, const std::string& firm, const std::string& dest) {
    m.BootFile.SetText(home.Path(boot));
    m.FirmFile.SetText(home.Path(firm));
    m.DestFile.SetText(home.Path(dest));
  }
  // Shows the form first, so a test can see the click close it. Returns the EVekError text, or an
  // empty string on success.
  std::string Click() {
    m.form.SetVisible(true);
    try {
      m.MixBtn.Click();
    } catch (const vek::EVekError& e) {
      return e.what();
    }
    return "";
  }
};

TEST(Mixer, Captions) {
  Rig r;
  EXPECT_EQ(r.m.Name(), "Mixer1");
  EXPECT_EQ(r.m.form.Caption(), "Create Bootable Application");
  EXPECT_FALSE(r.m.Visible());
  EXPECT_EQ(r.m.Get("LabeledEdit1").Caption(), "Bootcode Hex File:");
  EXPECT_EQ(r.m.Get("LabeledEdit2").Caption(), "Firmware Hex File:");
  EXPECT_EQ(r.m.Get("LabeledEdit3").Caption(), "Destination Hex File:");
  EXPECT_EQ(r.m.Get("Button1").Caption(), "Create Mixed Hex File");
}

TEST(Mixer, SmallFamily) {
  Rig r;
  r.Names("boot.hex", "firm.hex", "out.hex");
  r.report.lastError = "old error";
  EXPECT_EQ(r.Click(), "");
  EXPECT_EQ(vek::ReadWholeFile(r.home.Path("out.hex")), kMixed16);
  EXPECT_FALSE(r.m.Visible());  // closed after the click
  // "Mixing...", then the firmware load report (10 lines), then the boot load report (10 lines),
  // then "Saving". The firmware is loaded before the boot code.
  ASSERT_EQ(r.report.log.size(), 1u + 10u + 10u + 1u);
  EXPECT_EQ(r.report.log[0], "Mixing...");
  EXPECT_EQ(r.report.log[1], "Loading " + r.home.Path("firm.hex"));
  EXPECT_EQ(r.report.log[11], "Loading " + r.home.Path("boot.hex"));
  // Index 16 is the sixth line of the boot report, its Code line counting 20 boot bytes.
  EXPECT_EQ(r.report.log[16], "Code=         1K (20)");
  EXPECT_EQ(r.report.log[21], "Saving " + r.home.Path("out.hex"));
  // A successful mix clears an older lastError.
  EXPECT_EQ(r.report.lastError, "");
}

TEST(Mixer, LargeFamily) {
  Rig r;
  r.seg = 64;
  r.Names("boot18.hex", "firm18.hex", "out18.hex");
  EXPECT_EQ(r.Click(), "");
  EXPECT_EQ(vek::ReadWholeFile(r.home.Path("out18.hex")), kMixed18);
}

// Both edges: below 32 nothing is loaded; 32 itself is the small family.
TEST(Mixer, SegmentSizeBelow32IsRefused) {
  // Sizes below 32 are refused before any file is loaded. The log keeps only "Mixing...", and the
  // form still closes.
  for (int32_t seg : {0, 16, 31}) {
    Rig r;
    r.seg = seg;
    r.Names("boot.hex", "firm.hex", "out.hex");
    EXPECT_EQ(r.Click(), "Seg Size Undetermined") << seg;
    EXPECT_EQ(r.report.log, std::vector<std::string>{"Mixing..."});
    EXPECT_FALSE(r.m.Visible());
    EXPECT_FALSE(std::ifstream(r.home.Path("out.hex")).good());
  }
}

TEST(Mixer, AFailedLoadWritesNothingAndStillCloses) {
  Rig r;
  std::ofstream(r.home.Path("late.hex")) << ":0100480001B6\n";  // at the application's start
  r.Names("late.hex", "firm.hex", "out.hex");
  // The boot byte at 0x48 collides with the firmware's start. The error comes back from the click,
  // and no destination is written.
  EXPECT_EQ(r.Click(), "Unexpected Code at Adress=$0048 Line=1");
  EXPECT_FALSE(r.m.Visible());
  EXPECT_FALSE(std::ifstream(r.home.Path("out.hex")).good());
}

TEST(Mixer, NamesComeFromTheSettingsAndGoBackOnClose) {
  Rig r;
  r.m.form.SetVisible(true);
  // With an empty settings file all three fields show the executable's directory.
  r.m.FormShow();  // no settings yet: the executable's directory
  EXPECT_EQ(r.m.BootFile.Text(), "/opt/vek");
  EXPECT_EQ(r.m.FirmFile.Text(), "/opt/vek");
  EXPECT_EQ(r.m.DestFile.Text(), "/opt/vek");
  r.Names("boot.hex", "firm.hex", "out.hex");
  r.m.FormClose();
  // FormClose stores the three names in the "Mixer" section, each under its field's name.
  vek::TIniFile ini(vek::paths::SettingsIni());
  EXPECT_EQ(ini.ReadString("Mixer", "LabeledEdit1", ""), r.home.Path("boot.hex"));
  EXPECT_EQ(ini.ReadString("Mixer", "LabeledEdit2", ""), r.home.Path("firm.hex"));
  EXPECT_EQ(ini.ReadString("Mixer", "LabeledEdit3", ""), r.home.Path("out.hex"));

  vek::CollectingReport report;
  // A second model with no segment function and another directory reads the stored names back, not
  // its own directory.
  vek::TMixer1Model again(Image(), report, {}, "/elsewhere");
  again.FormShow();
  EXPECT_EQ(again.BootFile.Text(), r.home.Path("boot.hex"));
  EXPECT_EQ(again.DestFile.Text(), r.home.Path("out.hex"));
}

TEST(Mixer, OtherSettingsSurvive) {
  Rig r;
  vek::paths::MakeDirs(vek::paths::ConfigDir());
  // A section written beforehand by hand, with CRLF line ends.
  std::ofstream(vek::paths::SettingsIni()) << "[Ports1]\r\nComboBox1=/dev/ttyUSB0\r\n";
  r.Names("a.hex", "b.hex", "c.hex");
  r.m.FormClose();
  vek::TIniFile ini(vek::paths::SettingsIni());
  EXPECT_EQ(ini.ReadString("Ports1", "ComboBox1", ""), "/dev/ttyUSB0");
  // The earlier section survives the mixer's write. Section and key are found in lower case too.
  EXPECT_EQ(ini.ReadString("mixer", "labelededit3", ""), r.home.Path("c.hex"));
}

TEST(Mixer, DoubleClickOpensTheDialogFromTheFieldsText) {
  Rig r;
  struct Call {
    bool save;
    std::string title, filter, start;
  };
  std::vector<Call> calls;
  std::string answer;
  // The dialog gets the save flag, a title, a filter and the field's text, which it can replace.
  // Returning false means cancelled.
  r.m.Dialog = [&](bool save, const std::string& title, const std::string& filter,
                   std::string& file) {
    calls.push_back({save, title, filter, file});
    if (answer.empty()) return false;
    file = answer;
    return true;
  };
  r.m.BootFile.SetText("/x/boot.hex");
  answer = "/y/boot2.hex";
  r.m.DoubleClick(r.m.BootFile);
  EXPECT_EQ(r.m.BootFile.Text(), "/y/boot2.hex");
  r.m.FirmFile.SetText("/x/firm.hex");
  answer.clear();  // cancelled
  r.m.DoubleClick(r.m.FirmFile);
  // A cancelled dialog leaves the field's text as it was.
  EXPECT_EQ(r.m.FirmFile.Text(), "/x/firm.hex");
  answer = "/z/out.hex";
  r.m.DoubleClick(r.m.DestFile);
  EXPECT_EQ(r.m.DestFile.Text(), "/z/out.hex");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_FALSE(calls[0].save);
  EXPECT_FALSE(calls[1].save);
  // Only the destination field opens a save dialog; the two input fields open an open dialog.
  EXPECT_TRUE(calls[2].save);
  EXPECT_EQ(calls[0].start, "/x/boot.hex");
  // The title is the caption of the field that was double-clicked.
  EXPECT_EQ(calls[1].title, "Firmware Hex File:");
  EXPECT_EQ(calls[2].filter, "(*.Hex) Hex Files|*.Hex|(*.*) All Files|*.*");
}

}  // namespace
