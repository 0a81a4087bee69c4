// "vekcli diff" and "vekcli report" as processes against the emulator: a unit compared with
// the model file read from it, one setting changed in the file, and the report's PDF text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "common/ini.h"
#include "emuproc.h"
#include "tempdir.h"
#include "vekcliproc.h"

namespace {

using emutest::CliRun;
using emutest::Vekcli;

const char* const kTo = " \xE2\x86\x92 ";

struct tUnit {
  const char* model;    // vekemu --model
  const char* section;  // the editor's section
  const char* key;      // the key changed in the file
  // The new value; for a mask: empty, input 7's bit is flipped.
  const char* value;
  std::string line;  // the one difference "diff device FILE" reports
};

const tUnit kUnits[] = {
    {"753", "Vek753cfg1", "AlmSld", "", std::string("Input 7, First Alarm: flash 2 Hz") + kTo + "1 Hz"},
    {"384", "Vek384cfg1", "MomBln", "",
     std::string("Input 7, Momentary: flash 1 Hz") + kTo + "Solid Light"},
    {"383", "Vek383cfg1", "AlmBuz", "",
     std::string("Input 7, First Alarm: sound Audible Buzzer") + kTo + "Silent"},
    {"383", "Vek383cfg1", "GraDet", "$00000008", std::string("Detection-A: 3 ms") + kTo + "8 ms"},
    {"493", "Vek493cfg1", "LabeledEdit21", "750", std::string("Block-1 Timer: 500") + kTo + "750"},
};

// A hexadecimal mask "$..." with input 7's bit flipped.
std::string FlipInput7(const std::string& v) {
  const uint64_t x = std::stoull(v.substr(1), nullptr, 16) ^ (uint64_t(1) << 6);
  char b[32];
  std::snprintf(b, sizeof b, "$%0*llX", int(v.size() - 1), static_cast<unsigned long long>(x));
  return b;
}

struct tBench {
  vektest::TempHome home;
  emutest::EmuProcess emu;
  std::string link;
  explicit tBench(const std::string& model)
      : emu({"--model", model, "--tcp", "127.0.0.1:0", "--serial", "4242"}),
        link("--tcp " + emu.Ready() + " ") {}
};

TEST(CliDiff, OneChangedCellIsTheOneDifference) {
  for (const tUnit& u : kUnits) {
    SCOPED_TRACE(std::string(u.model) + " " + u.key);
    tBench b(u.model);
    ASSERT_NE(b.emu.Ready(), "");
    const std::string file = b.home.Path("unit.eem"), changed = b.home.Path("changed.eem");
    CliRun r = Vekcli(b.home, b.link + "config read --out " + file);
    ASSERT_EQ(r.status, 0) << r.err;
    // The unit and what was just read from it, and a file and itself: equal.
    r = Vekcli(b.home, b.link + "diff device " + file);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    r = Vekcli(b.home, "diff " + file + " " + file);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");

    vek::TIniFile ini(file);
    const std::string old = ini.ReadString(u.section, u.key, "");
    ASSERT_NE(old, "");
    ini.WriteString(u.section, u.key, *u.value ? std::string(u.value) : FlipInput7(old));
    ini.UpdateFile();
    r = Vekcli(b.home, b.link + "diff device " + file);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, u.line + "\n");
  }
}

TEST(CliDiff, AnotherModelsFileIsRefusedNamingBoth) {
  tBench a("753");
  ASSERT_NE(a.emu.Ready(), "");
  tBench k("493");
  ASSERT_NE(k.emu.Ready(), "");
  const std::string f753 = a.home.Path("a.eem"), f493 = a.home.Path("k.eem");
  ASSERT_EQ(Vekcli(a.home, a.link + "config read --out " + f753).status, 0);
  ASSERT_EQ(Vekcli(a.home, k.link + "config read --out " + f493).status, 0);
  CliRun r = Vekcli(a.home, k.link + "diff device " + f753);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Cannot compare different models: device is a Karv55 configuration, " +
                       f753 + " a Vek753 configuration\n");
  r = Vekcli(a.home, "diff " + f753 + " " + f493);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
}

}  // namespace

namespace {

// The text of a PDF as pdftotext extracts it, every run of white space one space.
std::string PdfText(const vektest::TempHome& home, const std::string& pdf) {
  const std::string raw = emutest::Shell("pdftotext " + pdf + " " + home.Path("out.txt") +
                                         " 2>&1; cat " + home.Path("out.txt"));
  std::string t = " ";
  for (char c : raw) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
    if (!space)
      t += c;
    else if (t.back() != ' ')
      t += ' ';
  }
  return t;
}

// The RTU keeps files: "diff" compares the slot of a file's kind with the file, by size and by
// the checksum the RTU calculated, and refuses a panel's model file naming both models.
TEST(CliDiff, TheRtuSlotAgainstAFileOfItsKind) {
  vektest::TempHome home;
  const auto app = [&](const std::string& name, const std::string& line) {
    const std::string mot = home.Path(name + ".mot"), file = home.Path(name + ".rtua");
    std::ofstream(mot) << "S0030000FC\n" << line << "\nS804000000FB\n";
    EXPECT_EQ(Vekcli(home, "rtu app " + file + " " + mot).status, 0);
    return file;
  };
  const std::string a = app("a", "S218001000A55A3CC3010061220102030405060708090A0B0C07");
  // the last data byte one higher (and the line's checksum one lower)
  const std::string b = app("b", "S218001000A55A3CC3010061220102030405060708090A0B0D06");
  const std::string m = home.Path("m.rtum");
  ASSERT_EQ(Vekcli(home, "rtu encap " + m).status, 0);
  emutest::EmuProcess emu({"--model", "rtu", "--tcp", "127.0.0.1:0", "--rtu-file", "F1=" + a});
  ASSERT_NE(emu.Ready(), "");
  const std::string link = "--tcp " + emu.Ready() + " ";

  CliRun r = Vekcli(home, link + "diff device " + a);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");

  r = Vekcli(home, link + "diff device " + b);
  EXPECT_EQ(r.status, 1) << r.err;
  const std::regex one("F1- Applic File: checksum \\$([0-9A-F]{8})" + std::string(kTo) +
                       "\\$([0-9A-F]{8})\n");
  std::smatch there;
  ASSERT_TRUE(std::regex_match(r.out, there, one)) << r.out;
  const std::string inSlot = there[1].str(), inFile = there[2].str();
  EXPECT_NE(inSlot, inFile);
  // the other way round
  r = Vekcli(home, link + "diff " + b + " device");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "F1- Applic File: checksum $" + inFile + kTo + "$" + inSlot + "\n");

  // The module firmware container goes with the empty "F3- Encaps File".
  r = Vekcli(home, link + "--json diff device " + m);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("{\"model\": \"Dorn9000\", \"a\": \"device\", \"b\": \"" + m +
                       "\", \"equal\": false"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"text\": \"F3- Encaps File: size 0" + std::string(kTo) + "200\"}"),
            std::string::npos)
      << r.out;

  // A panel's model file, and a file of no RTU kind.
  const std::string eem = home.Path("unit.eem");
  {
    tBench panel("753");
    ASSERT_EQ(Vekcli(panel.home, panel.link + "config read --out " + eem).status, 0);
  }
  r = Vekcli(home, link + "diff device " + eem);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, eem + " holds a Vek753 configuration; the attached unit is a Dorn9000\n");
  const std::string junk = home.Path("junk.bin");
  std::ofstream(junk) << "not a container";
  r = Vekcli(home, link + "diff device " + junk);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind(junk + " is no RTU application or module firmware file: ", 0), 0u) << r.err;
}

struct tReportCase {
  const char* model;
  const char* input3;  // input 3's line: sequence letters and state codes ("" without sequences)
  std::vector<const char*> captions;  // options and fields the report names
};

const std::vector<const char*> kPanelOptions = {
    "Auto Alarm Silence",
    "Auto Ringback Silence",
    "TEST Button, Buzzer Sounder",
    "TEST Button, 1.Out - Horn",
    "TEST Button, 2.Out - Bell",
    "HORN Button, Toggle Silence",
    "HORN Button, Buzzer",
    "HORN Button, 1.Out - Horn",
    "HORN Button, 2.Out - Bell",
    "HORN Button, Auto Alarm Silence, 1.Out - Horn",
    "HORN Button, Auto Alarm Silence, 2.Out - Bell",
    "HORN Button, Auto Ringback Silence, 1.Out - Horn",
    "HORN Button, Auto Ringback Silence, 2.Out - Bell",
    "Options, InvIO Mini Config",
    "Options, Comm Diagnostic",
    "Options, Virtual Mode Lock",
    "Inverse Outputs, 1.Out - Horn Inverse",
    "Inverse Outputs, 2.Out - Bell Inverse",
};

std::vector<const char*> With(std::vector<const char*> v, std::vector<const char*> more) {
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

TEST(CliReport, PdfHoldsUnitNumberSequenceLettersAndEveryOption) {
  // The PDF is laid out by vekreport beside vekcli, built with the windows only.
  if (!std::filesystem::exists(std::filesystem::path(VEKCLI_PATH).parent_path() / "vekreport"))
    GTEST_SKIP() << "built without the windows: no vekreport beside " << VEKCLI_PATH;
  const std::vector<const char*> dimmer = {"Brightness", "Dim Level", "Dim Timer",
                                           "Dimmer Options, Dim Alarms",
                                           "Dimmer Options, Dim Active",
                                           "Dimmer Options, Dim Normal",
                                           "Dimmer Options, Panel Config"};
  const tReportCase cases[] = {
      {"753", "Inputs 1\xE2\x80\x93" "36: R-10 = R2A1N.R1A1.R\xC2\xBDSNM.RSSN", kPanelOptions},
      {"384", "Inputs 1\xE2\x80\x93" "36: R-10 = R2A1N.R1A1.R\xC2\xBDSNM.RSSN",
       With(With(kPanelOptions, dimmer), {"Calibration State:", "Input thresholds, low range"})},
      {"383", "Inputs 1\xE2\x80\x93" "24: R-10 = R2A1N.R1A1.R\xC2\xBDSNM.RSSN",
       With(With(kPanelOptions, dimmer),
            {"Group-A", "Detection-A", "Clearance-A", "Group-B", "Detection-B", "Clearance-B",
             "Input Delay Options, Panel Config", "Input Delay Options, Echo Blue",
             "Input Delay Options, Echo Inputs"})},
      {"493", "",
       {"Detection Time <3~250mS>:", "Pulse Timer <0~65000mS>:", "Block-3 Timer <0~65000mS>:"}},
  };
  for (const tReportCase& c : cases) {
    SCOPED_TRACE(c.model);
    tBench b(c.model);
    ASSERT_NE(b.emu.Ready(), "");
    const std::string pdf = b.home.Path("unit.pdf");
    const CliRun r = Vekcli(b.home, b.link + "report --out " + pdf);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = PdfText(b.home, pdf);
    EXPECT_NE(text.find(" Uniqe ID 04242 "), std::string::npos) << text;
    if (*c.input3) {
      EXPECT_NE(text.find(c.input3), std::string::npos) << text;
    }
    for (const char* cap : c.captions)
      EXPECT_NE(text.find(" " + std::string(cap) + " "), std::string::npos) << cap << text;
    EXPECT_EQ(text.find("Incomplete"), std::string::npos);
    EXPECT_NE(text.find("Signature"), std::string::npos);
  }
}

// The RTU keeps files, not a configuration: its report is its identity and its six file slots,
// and that is complete.
TEST(CliReport, TheRtuIsItsIdentityAndItsFileSlots) {
  tBench b("rtu");
  ASSERT_NE(b.emu.Ready(), "");
  const std::string html = b.home.Path("rtu.html");
  const CliRun r = Vekcli(b.home, b.link + "report --out " + html);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Report " + html + " [Dorn9000]\n");
  const std::string page = emutest::ReadFile(html);
  EXPECT_EQ(page.find("Incomplete"), std::string::npos) << page;
  EXPECT_EQ(page.find("<h2>Configuration</h2>"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>Model</th><td>Dorn9000</td></tr>"), std::string::npos) << page;
  // it keeps no unit number: no empty row for one
  EXPECT_EQ(page.find("<tr><th>Uniqe ID</th>"), std::string::npos) << page;
  EXPECT_NE(page.find("<h2>File slots</h2>\n<table>\n<tr><th></th><th>Version</th><th>Status</th>"
                      "<th>Size</th><th>Space</th><th>Sum</th><th>Calc</th><th>Ban</th>"
                      "<th>Age</th></tr>"),
            std::string::npos)
      << page;
  for (const char* slot : {"F1- Applic File", "B1- Applic Back", "F2- Config File", "B2- Config Back",
                           "F3- Encaps File", "B3- Encaps Back"})
    EXPECT_NE(page.find(std::string("<tr><th>") + slot), std::string::npos) << slot;
}

// The 494 keeps a log by sequence number: the report holds all of it, oldest first, not
// only the newest records the status read shows.
TEST(CliReport, The494ReportHoldsItsWholeLog) {
  vektest::TempHome home;
  emutest::EmuProcess emu({"--model", "494", "--tcp", "127.0.0.1:0", "--serial", "4242",
                           "--logged", "20"});
  ASSERT_NE(emu.Ready(), "");
  const std::string html = home.Path("log.html");
  const CliRun r = Vekcli(home, "--tcp " + emu.Ready() + " report --out " + html);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = emutest::ReadFile(html);
  const size_t from = page.find("<h2>Last events</h2>");
  ASSERT_NE(from, std::string::npos) << page;
  const std::string events = page.substr(from, page.find("<h2>Signature", from) - from);
  size_t lines = 0;
  for (size_t at = events.find("<br>"); at != std::string::npos; at = events.find("<br>", at + 1))
    ++lines;
  EXPECT_EQ(lines, 21u) << events;  // 20 logged and the power-up, last
}

TEST(CliReport, ModelFileReportNeedsNoLink) {
  tBench b("753");
  ASSERT_NE(b.emu.Ready(), "");
  const std::string file = b.home.Path("unit.eem"), html = b.home.Path("file.html");
  ASSERT_EQ(Vekcli(b.home, b.link + "config read --out " + file).status, 0);
  // A model file needs no link; the HTML page carries its diagram inline.
  CliRun r = Vekcli(b.home, "report --from " + file + " --out " + html);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Report " + html + " [Vek753]\n");
  const std::string page = emutest::ReadFile(html);
  EXPECT_NE(page.find("<svg"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>Uniqe ID</th><td>04242</td></tr>"), std::string::npos);
  EXPECT_NE(page.find("<h3>Inputs 1\xE2\x80\x93" "36: R-10 = R2A1N.R1A1.R\xC2\xBDSNM.RSSN</h3>"),
            std::string::npos);
}

}  // namespace
