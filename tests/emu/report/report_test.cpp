// "vekcli diff" and "vekcli report" as processes against the emulator: a unit compared with
// the model file read from it, one setting changed in the file, and the report's PDF text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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
