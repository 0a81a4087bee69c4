#include "common/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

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

// The text of the EFileError that f raises; "(nothing raised)" when it raises none.
template <class F>
std::string FileErrorOf(F f) {
  try {
    f();
  } catch (const EFileError& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// Names of the files in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> r;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

// prefix and a number ("K" and 7: "K7").
std::string Numbered(std::string prefix, int i) {
  prefix += std::to_string(i);
  return prefix;
}

mode_t ModeOf(const std::string& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(Ini, MissingFileIsEmptyAndUnwritableFolderNamesTheFile) {
  vektest::TempHome home;
  TIniFile none(home.Path("none.ini"));
  EXPECT_TRUE(none.Sections().empty());
  // A folder that does not exist cannot be written into, not even by root.
  const std::string ro = home.Path("gone");
  TIniFile ini(ro + "/x.ini");
  ini.WriteString("A", "B", "C");
  EXPECT_EQ(FileErrorOf([&] { ini.UpdateFile(); }),
            "Cannot write file \"" + ro + "/x.ini\": No such file or directory");
}

// A path that exists but is no readable file raises an error naming it. A folder fails for
// every user, root included (the tests may run as root, whom file permissions do not stop).
TEST(Ini, UnreadableFileRaisesNamingIt) {
  vektest::TempHome home;
  const std::string dir = home.Path("adir.ini");
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  EXPECT_EQ(FileErrorOf([&] { TIniFile ini(dir); }),
            "Cannot read file \"" + dir + "\": Is a directory");
  EXPECT_EQ(FileErrorOf([&] { ReadWholeFile(dir); }),
            "Cannot read file \"" + dir + "\": Is a directory");
  const std::string missing = home.Path("missing.ini");
  EXPECT_EQ(FileErrorOf([&] { ReadWholeFile(missing); }),
            "Cannot open file \"" + missing + "\": No such file or directory");
}

TEST(Ini, RepeatedSectionHeaderContinuesTheFirst) {
  vektest::TempHome home;
  const std::string p = home.Path("r.ini");
  WriteFileAtomic(p, "[A]\nX=1\n[B]\nY=2\n[a]\nZ=3\nx=4\n[b]\n; about B\n");
  TIniFile ini(p);
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ini.Keys("A"), (std::vector<std::string>{"X", "Z"}));
  EXPECT_EQ(ini.ReadString("A", "X", ""), "4");  // a repeated key keeps its place, last value
  EXPECT_EQ(ini.ReadString("A", "Z", ""), "3");
  EXPECT_EQ(ini.Keys("B"), (std::vector<std::string>{"Y"}));
  EXPECT_EQ(ini.ToText(), "[A]\r\nX=4\r\nZ=3\r\n\r\n[B]\r\nY=2\r\n; about B\r\n");
}

TEST(Ini, RewriteKeepsTheOrderOfSectionsAndKeys) {
  vektest::TempHome home;
  const std::string p = home.Path("o.ini");
  WriteFileAtomic(p, "top=1\n[S]\nC=3\nA=1\n; kept\nB= two \n[T]\nK=v\n[U]\nQ=q\n");
  TIniFile ini(p);
  ini.WriteString("s", "a", "10");
  ini.DeleteKey("S", "c");
  ini.WriteString("S", "D", "4");
  ini.WriteString("S", "C", "30");  // deleted, then written again: at the end
  ini.EraseSection("t");
  ini.WriteString("V", "N", "n");
  ini.WriteString("T", "K2", "w");  // erased, then written again: a new section at the end
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"S", "U", "V", "T"}));
  EXPECT_EQ(ini.Keys("S"), (std::vector<std::string>{"A", "B", "D", "C"}));
  EXPECT_FALSE(ini.ValueExists("T", "K"));
  EXPECT_TRUE(ini.ValueExists("t", "k2"));
  ini.UpdateFile();
  EXPECT_EQ(ReadWholeFile(p),
            "top=1\r\n\r\n[S]\r\nA=10\r\n; kept\r\nB= two \r\nD=4\r\nC=30\r\n\r\n[U]\r\nQ=q\r\n"
            "\r\n[V]\r\nN=n\r\n\r\n[T]\r\nK2=w\r\n");
}

// Many deletions in a row (the editors clear a section key by key) keep the order and the
// look-ups right while the holes they leave are closed up.
TEST(Ini, ManyDeletionsKeepOrderAndLookUps) {
  TIniFile ini("/nonexistent/ini.ini");
  for (int i = 0; i < 100; ++i) ini.WriteInteger("S", Numbered("K", i), i);
  for (int i = 0; i < 100; ++i)
    if (i % 10 != 3) ini.DeleteKey("s", Numbered("k", i));
  ini.WriteInteger("S", "K5", 55);
  ini.WriteInteger("S", "K13", 1313);
  EXPECT_EQ(ini.Keys("S"), (std::vector<std::string>{"K3", "K13", "K23", "K33", "K43", "K53", "K63",
                                                     "K73", "K83", "K93", "K5"}));
  EXPECT_EQ(ini.ReadInteger("S", "K13", 0), 1313);
  EXPECT_EQ(ini.ReadInteger("S", "K93", 0), 93);
  EXPECT_FALSE(ini.ValueExists("S", "K4"));

  for (int i = 0; i < 100; ++i) ini.WriteInteger(Numbered("T", i), "V", i);
  for (int i = 0; i < 100; ++i)
    if (i % 25 != 7) ini.EraseSection(Numbered("t", i));
  ini.WriteInteger("T0", "V", 100);
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"S", "T7", "T32", "T57", "T82", "T0"}));
  EXPECT_EQ(ini.ReadInteger("T57", "V", 0), 57);
  EXPECT_EQ(ini.ReadInteger("T0", "V", 0), 100);
  EXPECT_FALSE(ini.SectionExists("T8"));
  EXPECT_EQ(ini.ToText(),
            "[S]\r\nK3=3\r\nK13=1313\r\nK23=23\r\nK33=33\r\nK43=43\r\nK53=53\r\nK63=63\r\n"
            "K73=73\r\nK83=83\r\nK93=93\r\nK5=55\r\n\r\n[T7]\r\nV=7\r\n\r\n[T32]\r\nV=32\r\n\r\n"
            "[T57]\r\nV=57\r\n\r\n[T82]\r\nV=82\r\n\r\n[T0]\r\nV=100\r\n");
}

TEST(Ini, RewriteKeepsThePermissionBits) {
  vektest::TempHome home;
  for (const mode_t mode : {0600, 0640, 0604, 0755}) {
    SCOPED_TRACE(mode);
    const std::string p = home.Path(Numbered("m", mode) + ".ini");
    WriteFileAtomic(p, "[A]\nX=1\n");
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    TIniFile ini(p);
    ini.WriteString("A", "X", "2");
    ini.UpdateFile();
    EXPECT_EQ(ModeOf(p), mode);
    EXPECT_EQ(TIniFile(p).ReadString("A", "X", ""), "2");
  }
  // A new file gets 0666 under the umask.
  const mode_t old = ::umask(027);
  WriteFileAtomic(home.Path("new.ini"), "[A]\r\n");
  ::umask(old);
  EXPECT_EQ(ModeOf(home.Path("new.ini")), 0640u);
}

TEST(Ini, WritingThroughASymbolicLinkKeepsTheLink) {
  vektest::TempHome home;
  namespace fs = std::filesystem;
  fs::create_directory(home.Path("models"));
  fs::create_directory(home.Path("links"));
  const std::string target = home.Path("models/m.eem");
  WriteFileAtomic(target, "[A]\nX=1\n");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  struct Case {
    const char* link;
    const char* pointsTo;  // as the link was made: relative to the link's folder or absolute
  };
  const std::string abs = target;
  const Case cases[] = {
      {"links/rel.eem", "../models/m.eem"},
      {"links/abs.eem", abs.c_str()},
      {"links/chain.eem", "rel.eem"},  // a link to a link
  };
  int value = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string link = home.Path(c.link);
    fs::create_symlink(c.pointsTo, link);
    TIniFile ini(link);
    EXPECT_EQ(ini.ReadInteger("A", "X", 0), value);
    ini.WriteInteger("A", "X", ++value);
    ini.UpdateFile();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), c.pointsTo);
    EXPECT_EQ(ReadWholeFile(target), "[A]\r\nX=" + std::to_string(value) + "\r\n");
    EXPECT_EQ(ModeOf(target), 0640u);
  }
  // No temporary file is left in either folder.
  EXPECT_EQ(FilesIn(home.Path("models")), (std::vector<std::string>{"m.eem"}));
  EXPECT_EQ(FilesIn(home.Path("links")),
            (std::vector<std::string>{"abs.eem", "chain.eem", "rel.eem"}));
  // A link whose file does not exist yet: the file is made where it points.
  const std::string dangling = home.Path("links/new.eem");
  fs::create_symlink("../models/new.eem", dangling);
  WriteFileAtomic(dangling, "[N]\r\n");
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(ReadWholeFile(home.Path("models/new.eem")), "[N]\r\n");
  // A loop of links is refused, naming the path written.
  const std::string loop = home.Path("links/loop.eem");
  fs::create_symlink("loop.eem", loop);
  EXPECT_EQ(FileErrorOf([&] { WriteFileAtomic(loop, "x"); }),
            "Cannot write file \"" + loop + "\": Too many levels of symbolic links");
}

// Input files are read only when they are regular files of a sane size: a device that never
// ends, a pipe that would block and an oversized file are refused before anything is read.
TEST(Ini, OnlyRegularFilesOfBoundedSizeAreRead) {
  vektest::TempHome home;
  EXPECT_EQ(FileErrorOf([&] { ReadWholeFile("/dev/zero"); }),
            "Cannot read file \"/dev/zero\": not a regular file");
  const std::string fifo = home.Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(FileErrorOf([&] { ReadWholeFile(fifo); }),
            "Cannot read file \"" + fifo + "\": not a regular file");
  const std::string p = home.Path("eleven");
  WriteFileAtomic(p, "01234567890");
  EXPECT_EQ(FileErrorOf([&] { ReadWholeFile(p, 10); }),
            "Cannot read file \"" + p + "\": 11 bytes, more than 10");
  EXPECT_EQ(ReadWholeFile(p, 11), "01234567890");
  EXPECT_EQ(cMaxInputFile, 67108864);
}

// A file nobody may write is not replaced behind its owner's back.
TEST(Ini, AReadOnlyFileIsRefusedAndKept) {
  vektest::TempHome home;
  const std::string p = home.Path("ro.eem");
  WriteFileAtomic(p, "[A]\nX=1\n");
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  EXPECT_EQ(FileErrorOf([&] { WriteFileAtomic(p, "new"); }),
            "Cannot write file \"" + p + "\": the file is read-only");
  EXPECT_EQ(ReadWholeFile(p), "[A]\nX=1\n");
  EXPECT_EQ(ModeOf(p), 0444u);
  EXPECT_EQ(FilesIn(home.Dir()), (std::vector<std::string>{"ro.eem"}));
}

// The temporary file is made anew beside the file: a link lying in wait under any fixed
// temporary name is never followed.
TEST(Ini, TheTemporaryFileFollowsNoLink) {
  vektest::TempHome home;
  namespace fs = std::filesystem;
  const std::string victim = home.Path("victim");
  WriteFileAtomic(victim, "keep");
  const std::string out = home.Path("out.rtua");
  fs::create_symlink(victim, out + ".tmp");
  fs::create_symlink(victim, out + ".tmp-XXXXXX");
  WriteFileAtomic(out, "new");
  EXPECT_EQ(ReadWholeFile(victim), "keep");
  EXPECT_EQ(ReadWholeFile(out), "new");
  EXPECT_FALSE(fs::is_symlink(out));
}

TEST(FileLock, OneHolderAtATime) {
  vektest::TempHome home;
  const std::string p = home.Path("log.ini.lock");
  TFileLock a(p);
  auto b = std::make_unique<TFileLock>(p);
  EXPECT_TRUE(a.TryLock());
  EXPECT_TRUE(a.TryLock());  // already held
  EXPECT_FALSE(b->TryLock());
  EXPECT_FALSE(b->Held());
  a.Unlock();
  EXPECT_TRUE(b->TryLock());
  EXPECT_FALSE(a.TryLock());
  TFileLock c(home.Path("other.lock"));
  EXPECT_TRUE(c.TryLock());
  b.reset();  // released when it goes
  EXPECT_TRUE(a.TryLock());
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
