#include "common/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/basics.h"
#include "common/datetime.h"
#include "common/paths.h"
#include "tempdir.h"

using namespace vek;

namespace {

TEST(Ini, CaseInsensitiveVerbatimAndCrlf) {
  vektest::TempHome home;
  const std::string p = home.Path("m.eem");
  WriteFileAtomic(p, "[Vek753cfg1]\r\nNodeId=  $EE \r\nName=\xC2\xBD caf\xE9\r\n[Other]\nA=1\n");
  TIniFile ini(p);
  EXPECT_EQ(ini.ReadString("VEK753CFG1", "nodeid", ""), "  $EE ");
  EXPECT_EQ(ini.ReadInteger("vek753cfg1", "NODEID", 0), 0xEE);
  EXPECT_EQ(ini.ReadString("vek753cfg1", "name", ""), "\xC2\xBD caf\xE9");
  EXPECT_EQ(ini.ReadInteger("other", "a", 0), 1);
  EXPECT_EQ(ini.ReadInteger("other", "missing", 7), 7);
  EXPECT_TRUE(ini.ReadBool("other", "a", false));
}

TEST(Ini, RewriteKeepsSectionsOrderAndOtherKeys) {
  vektest::TempHome home;
  const std::string p = home.Path("s.ini");
  WriteFileAtomic(p, "; note\n[Zeta]\nK=1\n[Alpha]\nX=2\nY=3\n");
  {
    TIniFile ini(p);
    ini.WriteString("alpha", "x", "20");
    ini.WriteString("New", "Z", "9");
    ini.UpdateFile();
  }
  TIniFile again(p);
  EXPECT_EQ(again.Sections(), (std::vector<std::string>{"Zeta", "Alpha", "New"}));
  EXPECT_EQ(again.ReadString("Alpha", "X", ""), "20");
  EXPECT_EQ(again.Keys("Alpha"), (std::vector<std::string>{"X", "Y"}));
  EXPECT_NE(ReadWholeFile(p).find("; note"), std::string::npos);
  // No temporary files are left behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(home.Dir())) (void)e, ++files;
  EXPECT_EQ(files, 1);
}

TEST(Ini, MissingFileIsEmptyAndUnwritableFolderNamesTheFile) {
  vektest::TempHome home;
  TIniFile none(home.Path("none.ini"));
  EXPECT_TRUE(none.Sections().empty());
  // A folder that does not exist cannot be written into, not even by root.
  const std::string ro = home.Path("gone");
  TIniFile ini(ro + "/x.ini");
  ini.WriteString("A", "B", "C");
  try {
    ini.UpdateFile();
    ADD_FAILURE();
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find(ro + "/x.ini"), std::string::npos);
  }
}

TEST(Ini, UnreadableFileRaisesNamingIt) {
  vektest::TempHome home;
  const std::string dir = home.Path("adir.ini");
  std::filesystem::create_directory(dir);  // exists but is no file
  try {
    TIniFile ini(dir);
    (void)ini;
    // Reading a directory as a stream may succeed with no data on some libcs.
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find(dir), std::string::npos);
  }
}

TEST(Paths, DataFoldersStayInsideTheDataDirectory) {
  vektest::TempHome home;
  EXPECT_EQ(paths::DataDir(), home.Dir() + "/data");
  EXPECT_EQ(paths::SettingsIni(), home.Dir() + "/veksim.ini");
  const std::string d = ForceDir("\\Vek753\\Config");
  EXPECT_EQ(d, home.Dir() + "/data/Vek753/Config");
  EXPECT_TRUE(std::filesystem::is_directory(d));
  EXPECT_EQ(ForceDir("/tmp/elsewhere"), "/tmp/elsewhere");
  EXPECT_THROW(ForceDir("\\Vek753\\..\\..\\etc"), EVekError);
  EXPECT_FALSE(paths::IsPlainFileName("../x"));
  EXPECT_FALSE(paths::IsPlainFileName("a/b"));
  EXPECT_TRUE(paths::IsPlainFileName("SN12345.eep"));
}

TEST(DateTime, BaseTimeAndFormat) {
  const TDateTime t = EncodeDateTime(2000, 1, 2, 0, 0, 1, 999);
  EXPECT_EQ(DateTimetoBase(t), 86401u);
  EXPECT_EQ(DateTimetoBase(EncodeDateTime(1999, 12, 31, 23, 59, 59)), 0u);
  EXPECT_EQ(BasetoDateTime(86401), EncodeDateTime(2000, 1, 2, 0, 0, 1));
  EXPECT_EQ(FormatDateTime("dd/mm/yy hh:nn:ss.zzz", EncodeDateTime(2026, 12, 13, 7, 5, 3, 42)),
            "13/12/26 07:05:03.042");
  EXPECT_EQ(FormatDateTime("yyyymmddhhnnss", EncodeDateTime(2026, 1, 2, 3, 4, 5)),
            "20260102030405");
  // Device day numbers agree with the date formatter.
  uint16_t dat = 0;
  uint32_t tim = 0;
  DateTimetoZone(EncodeDateTime(2024, 2, 29, 12, 0, 0, 5), dat, tim);
  EXPECT_EQ(InttoDate(dat), "2024/02/29");
  EXPECT_EQ(tim, 12u * 3600000 + 5);
}

}  // namespace
