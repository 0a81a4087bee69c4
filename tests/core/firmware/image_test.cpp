// The firmware image: record decoding, every loader error with its line, the header stamp and
// CRC, the summary lines, and the combined files byte for byte. Expected records and CRCs were
// worked out by hand (and checked with an independent script), not with the code under test.
#include "firmware/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/ini.h"
#include "samples.h"
#include "tempdir.h"

namespace {

using vek::TFwImage;
using namespace fwsamples;

// Loads text as "app.hex" and returns the report lines sent through Mesaj. The callback is cleared
// on both paths, so the shared image never keeps a lambda that points at a dead local vector.
std::vector<std::string> Load(TFwImage& img, const std::string& text, bool bt, uint32_t bsg) {
  std::vector<std::string> lines;
  img.Mesaj = [&lines](const std::string& s) { lines.push_back(s); };
  try {
    img.HexLoadText(text, "app.hex", bt, bsg);
  } catch (...) {
    // Clearing the callback must happen before the rethrow, while the captured vector is still
    // alive.
    img.Mesaj = nullptr;
    throw;
  }
  img.Mesaj = nullptr;
  return lines;
}

// Returns the text of an EVekError. Any other exception passes through to gtest. The marker
// "(nothing raised)" makes a missing error show up as a text mismatch.
std::string Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const vek::EVekError& e) {
    return e.what();
  }
  return "(nothing raised)";
}

TFwImage& Image() {
  // Every test in the file shares this one map. That works because an application load starts a
  // fresh image (see AnApplicationLoadStartsAFreshImage); tests that need an application reload it
  // first.
  static TFwImage img;  // 16 MiB: one for the whole suite
  return img;
}

TEST(FwRecords, GetHexTakesTwoCharactersAndRemovesThem) {
  // Mixed-case hex is accepted. Each call takes exactly two characters from the front of the view.
  std::string_view s = "3fA0";
  EXPECT_EQ(vek::GetHex(s), 0x3F);
  EXPECT_EQ(s, "A0");
  EXPECT_EQ(vek::GetHex(s), 0xA0);
  EXPECT_EQ(s, "");
  std::string_view bad = "x1";
  // The error quotes both characters after a "$", and the view is left as it was on failure.
  EXPECT_EQ(Raised([&] { vek::GetHex(bad); }), "'$x1' is not a valid integer value");
  EXPECT_EQ(bad, "x1");
}

TEST(FwRecords, HexApplyAppendsTheChecksum) {
  const uint8_t ext[] = {0x02, 0x00, 0x00, 0x04, 0x00, 0x30};
  // The checksum is the two's complement of the byte sum: 02+00+00+04+00+30 = 0x36, and 0x100-0x36
  // = 0xCA. For the end record the sum is 0x01, giving FF.
  EXPECT_EQ(vek::HexApply(ext), "020000040030CA");
  const uint8_t eof[] = {0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(vek::HexApply(eof), "00000001FF");
  // No bytes give a sum of 0, so the checksum is "00".
  EXPECT_EQ(vek::HexApply({}), "00");
}

TEST(FwRecords, HexCheckDecodesARecord) {
  vek::tHexRec r;
  // The fields are count 04, address 0004 and type 00, followed by the data bytes 81 00 0F C0. The
  // sum 0x158 keeps its low byte 0x58, whose two's complement is the checksum A8.
  vek::HexCheck("0400040081000FC0A8", r);
  EXPECT_EQ(r.n, 4);
  EXPECT_EQ(r.a, 0x0004);
  EXPECT_EQ(r.typ, 0);
  EXPECT_EQ(r.dat[0], 0x81);
  EXPECT_EQ(r.dat[3], 0xC0);
}

TEST(FwRecords, MotCheckDecodesARecord) {
  vek::tMotRec r;
  // The S-record sum is the ones' complement of count, address and data: 08+FF+FF+FE+01+02+03+04 =
  // 0x20E, so ~0x0E = F1. b[] holds the address bytes first, then the data.
  vek::MotCheck("08FFFFFE01020304F1", r);
  EXPECT_EQ(r.c, 8);
  EXPECT_EQ(r.b[0], 0xFF);
  EXPECT_EQ(r.b[3], 0x01);
  EXPECT_EQ(r.b[6], 0x04);
  // A checksum that is off by one is refused, and MotCheck itself adds no line number.
  EXPECT_EQ(Raised([] {
              vek::tMotRec q;
              vek::MotCheck("08FFFFFE01020304F2", q);
            }),
            "Sum Failure");
}

// ---- loader errors ----------------------------------------------------------------------------

struct tErrCase {
  // Name of the test instance, taken by the name generator in INSTANTIATE_TEST_SUITE_P.
  const char* name;
  std::string text;
  bool bt;  // loaded as boot code on top of the small-family application
  // Segment size passed to the loader. The value 0 stands for an undetermined size.
  uint32_t bsg;
  // The complete exception text expected, line suffix included.
  const char* error;
};

class HexErrors : public ::testing::TestWithParam<tErrCase> {};

TEST_P(HexErrors, RaiseTheTextWithTheLine) {
  const tErrCase& c = GetParam();
  TFwImage& img = Image();
  if (c.bt) Load(img, kApp16, false, 32);
  // Taken after the kApp16 load, so the test can check that a boot file refused part way through
  // did not alter the stamped header or the bounds.
  const vek::tIdf before = img.Idf();
  const uint32_t beg = img.AppBeg, top = img.AppTop;
  EXPECT_EQ(Raised([&] { Load(img, c.text, c.bt, c.bsg); }), c.error);
  if (c.bt) {
    // A refused boot file leaves the stamped application as it was.
    EXPECT_EQ(img.AppBeg, beg);
    EXPECT_EQ(img.AppTop, top);
    EXPECT_EQ(img.Idf().Crl, before.Crl);
    EXPECT_EQ(img.Idf().Top, before.Top);
  }
}

// Each case checks one refusal by the loader. Line numbers count every line, including blank and
// CRLF lines and comments. With bt set, kApp16 is loaded first (AppBeg 0x48); boot code at or past
// that start is refused, as is a processor comment or fuse bytes that differ from the
// application's. Files without an end record are refused, and the line named is the one after the
// last line present.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexErrors,
    ::testing::Values(
        tErrCase{"CodeInBootVectors", ";PIC16F1938\n:020010000102EB\n", false, 32,
                 "Unexpected Code at Adress=$0010 Line=2"},
        tErrCase{"CodeAt0x001F", ":01001F0001DF\n", false, 32,
                 "Unexpected Code at Adress=$001F Line=1"},
        tErrCase{"Type2", ":020000021000EC\n", false, 32, "Undefined process Line=1"},
        tErrCase{"DataAfterEnd", ":0100400001BE\n:00000001FF\n;PIC16F1938\n:0100400001BE\n", false,
                 32, "Extra bytes in Hex file Line=4"},
        tErrCase{"NoColon", "0100400001BE\n", false, 32, "Semicolon missing Line=1"},
        tErrCase{"SumFailure", ":0100400001BF\n", false, 32, "Sum Failure Line=1"},
        tErrCase{"NotHex", ":0100400001BE\n:01004G0001BE\n", false, 32,
                 "'$4G' is not a valid integer value Line=2"},
        tErrCase{"FuseWordTooLong", ":11400E000000000000000000000000000000000000A1\n", false, 32,
                 "Fuse Adress outof range Line=1"},
        tErrCase{"FuseBankOffset16", ":020000040030CA\n:02000F000102EC\n", false, 64,
                 "Fuse Adress outof range Line=2"},
        tErrCase{"UndefinedBank", ":020000040002F8\n:0100000001FE\n", false, 32,
                 "Undefined Memory Bank=$02 Line=2"},
        tErrCase{"ShortExtendedAddress", ":0100000400FB\n", false, 32,
                 "Extended address record needs 2 bytes Line=1"},
        tErrCase{"OddLine", ":0100400001B\n", false, 32,
                 "'$B' is not a valid integer value Line=1"},
        tErrCase{"ShortLine", ":10004800\n", false, 32, "'$' is not a valid integer value Line=1"},
        tErrCase{"ColonOnly", ":0100400001BE\n:\n", false, 32,
                 "'$' is not a valid integer value Line=2"},
        // Blank lines and CRLF count as lines.
        tErrCase{"LineNumbersCountBlankLines", ":0100400001BE\r\n\r\n\n:0100400001BF\r\n", false,
                 32, "Sum Failure Line=4"},
        tErrCase{"NoBankZeroData", ":020000040001F9\n:02000000556643\n:00000001FF\n", false, 32,
                 "No application code in bank 0: the identification header has no place"},
        // A file cut short is refused whatever its records hold; the line is where the end
        // record belongs.
        tErrCase{"EmptyFile", "", false, 32, "End record missing Line=1"},
        tErrCase{"NoEndRecord", ";PIC16F1938\n:0100400001BE\n", false, 32,
                 "End record missing Line=3"},
        tErrCase{"NoEndRecordCrlfComment", ":0100400001BE\r\n;PIC16F1938\r\n", false, 32,
                 "End record missing Line=3"},
        tErrCase{"BootNoEndRecord", ":0100000001FE\n", true, 32, "End record missing Line=2"},
        tErrCase{"FuseWordOnly", ":04400E00E43FFF1E6E\n:00000001FF\n", false, 32,
                 "No application code in bank 0: the identification header has no place"},
        tErrCase{"NoSegmentSize", kApp16, false, 0, "Seg Size Undetermined"},
        // Boot code on top of kApp16 (AppBeg = 0x0048).
        tErrCase{"BootAtAppStart", ":0100480001B6\n", true, 32,
                 "Unexpected Code at Adress=$0048 Line=1"},
        tErrCase{"BootRunsIntoApp", ":10004000000102030405060708090A0B0C0D0E0F38\n", true, 32,
                 "Unexpected Code at Adress=$0040 Line=1"},
        tErrCase{"BootEndsAtAppStart", ":0100470001B7\n:0100480001B6\n", true, 32,
                 "Unexpected Code at Adress=$0048 Line=2"},
        tErrCase{"BootInBank1", ":020000040001F9\n:02000000556643\n", true, 32,
                 "Unexpected Code at Adress=$0000 Line=2"},
        tErrCase{"BootOtherProcessor", ":0100000001FE\n;PIC16F1939\n", true, 32,
                 "Processor Identifier mismatch Line=2"},
        tErrCase{"BootOtherFuses", ":04400E00E43FFF1F6D\n", true, 32,
                 "Fuse content mismatch Line=1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The boot loader's last byte may sit just below the application.
TEST(FwLoader, BootCodeEndingJustBelowTheApplicationIsAccepted) {
  TFwImage& img = Image();
  Load(img, kApp16, false, 32);
  // One byte at 0x47 ends just below AppBeg 0x48, and it is written into the map.
  Load(img, ":0100470001B7\n:00000001FF\n", true, 32);
  EXPECT_EQ(img.Map[0x47], 0x01);
}

// ---- a good load: header, bounds and report ---------------------------------------------------

TEST(FwLoader, SmallFamilyApplicationStampsTheHeaderAndReports) {
  TFwImage& img = Image();
  // A segment of 32 is enough for the small family. Ten report lines are expected, starting with
  // the file name passed to HexLoadText.
  const auto lines = Load(img, kApp16, false, 32);
  const std::vector<std::string> want = {
      "Loading app.hex",
      "Model=          05.002",
      "CRC=          $C1C4",
      "Start=          $0048",
      "End=           $0068",
      "Code=         1K (32)",
      "Image=        $0001 x 32   1K (32)",
      "Flash=         $00068 ->  Estimate= 1K (104)",
      "Cpu=           PIC16F1938",
      "Fuses=        $3FE4 $1EFF",
  };
  EXPECT_EQ(lines, want);
  // The bounds come from the code alone: 0x48 to one past the last byte, 0x68. That is 0x20 = 32
  // bytes, which is exactly one segment, so Top is 1 and AppTop equals AppEnd.
  EXPECT_EQ(img.AppBeg, 0x48u);
  EXPECT_EQ(img.AppEnd, 0x68u);
  EXPECT_EQ(img.AppTop, 0x68u);
  EXPECT_EQ(img.AppFus, 4);
  EXPECT_EQ(img.AppIdn, ";PIC16F1938");
  EXPECT_EQ(img.SegSize(), 32u);
  const vek::tIdf h = img.Idf();
  // The CRC is stored in the header as two bytes, low in Crl and high in Crh. Together they make
  // the reported $C1C4, which CRCcalc recomputes from the map.
  EXPECT_EQ(h.Crl, 0x00C4);
  EXPECT_EQ(h.Crh, 0x00C1);
  EXPECT_EQ(h.Top, 1);
  EXPECT_EQ(h.Ver, 0x0205);
  EXPECT_EQ(img.CRCcalc(), 0xC1C4);
  const auto app = img.Application();
  EXPECT_EQ(app.size(), 0x20u);
  // Application() is a view into Map starting at AppBeg, not a copy.
  EXPECT_EQ(app.data(), img.Map.data() + 0x48);
  // Unloaded bytes of a hex image keep the fill value 0x3F. Fuse bytes go to Fus, not to Map.
  EXPECT_EQ(img.Map[0x47], 0x3F);    // fill below the application
  EXPECT_EQ(img.Map[0x400E], 0x3F);  // the fuse word is not code
}

TEST(FwLoader, CrlfAndBlankLinesLoadLikeLf) {
  std::string crlf;
  for (char c : kApp16) {
    // Each LF becomes CR LF, CR LF, two spaces and CR, then the LF itself, and the text also gets
    // a leading LF. Together these add blank lines, spaced lines and CRLF endings, and the report
    // must not change.
    if (c == '\n') crlf += "\r\n\r\n  \r";
    crlf += c;
  }
  TFwImage& img = Image();
  const auto lf = Load(img, kApp16, false, 32);
  // Only the report is compared here, and it repeats the file name and the summary, so every
  // record must load alike.
  EXPECT_EQ(Load(img, "\n" + crlf, false, 32), lf);
}

// Text after a record's checksum is not part of the record: each line loads as its record.
TEST(FwLoader, TextAfterTheChecksumIsNotRead) {
  std::string tail;
  // k alternates the two kinds of trailing text across the record lines.
  int k = 0;
  bool record = false;  // the line being copied is a record (":...")
  for (char c : kApp16) {
    // Before a record's newline, "00" or a remark is appended after its checksum. Comment lines
    // are copied unchanged.
    if (c == '\n' && record) tail += (k++ % 2) ? "00" : " ; end of record";
    // The line type is decided from the first character copied after a newline, or at the very
    // start of the text.
    if (tail.empty() || tail.back() == '\n') record = c == ':';
    tail += c;
  }
  TFwImage& img = Image();
  const auto plain = Load(img, kApp16, false, 32);
  // A copy of the first 64 KiB after the plain load, to compare the map byte for byte after the
  // load with trailing text.
  const std::vector<uint8_t> map(img.Map.begin(), img.Map.begin() + 0x10000);
  EXPECT_EQ(Load(img, tail, false, 32), plain);
  EXPECT_TRUE(std::equal(map.begin(), map.end(), img.Map.begin()));
  // A wrong checksum before the text still fails.
  EXPECT_EQ(Raised([&] { Load(img, ":0100400001BF ; remark\n", false, 32); }),
            "Sum Failure Line=1");
}

TEST(FwLoader, BootCodeReportCountsTheBootBytes) {
  TFwImage& img = Image();
  Load(img, kApp16, false, 32);
  const auto lines = Load(img, kBoot16, true, 32);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[2], "CRC=          $C1C4");
  EXPECT_EQ(lines[5], "Code=         1K (20)");
  EXPECT_EQ(lines[7], "Flash=         $00068 ->  Estimate= 1K (104)");
  EXPECT_EQ(img.Map[0x00], 0xA0);
  EXPECT_EQ(img.Map[0x13], 0xB3);
}

TEST(FwLoader, SegmentRoundingOf0x0800To0x1230With64) {
  TFwImage& img = Image();
  // Two records with a gap between them: 8 bytes at 0x0800 and 16 bytes at 0x1220.
  const auto lines = Load(img,
                          ":080800000000000000000301EC\n"
                          ":10122000000102030405060708090A0B0C0D0E0F46\n"
                          ":00000001FF\n",
                          false, 64);
  EXPECT_EQ(img.AppBeg, 0x0800u);
  EXPECT_EQ(img.AppEnd, 0x1230u);
  // (0x1240-0x0800)/64 = 2624/64 = 41 segments. AppEnd 0x1230 is one past the last byte, and
  // rounding it up to a multiple of 64 gives AppTop 0x1240 = 4672.
  EXPECT_EQ(img.Idf().Top, 41);
  EXPECT_EQ(img.AppTop, 0x1240u);
  // The Image line shows the 41 segments as $0029, then the size of 2624 bytes. Flash reports
  // AppTop itself, 0x1240 = 4672.
  EXPECT_EQ(lines[6], "Image=        $0029 x 64   3K (2624)");
  EXPECT_EQ(lines[7], "Flash=         $01240 ->  Estimate= 5K (4672)");
  // Without a processor comment line Cpu is empty, and Fuses lists no words.
  EXPECT_EQ(lines[8], "Cpu=           ");
  EXPECT_EQ(lines[9], "Fuses=       ");
}

// 0x400E is the configuration word of the small family only.
TEST(FwLoader, Address0x400EIsCodeInTheLargeFamily) {
  const std::string text = ":0100400001BE\n:02400E0012346A\n:00000001FF\n";
  TFwImage& img = Image();
  Load(img, text, false, 64);
  // With a segment of 64 the bytes at 0x400E are ordinary code. They land in Map, and AppEnd moves
  // one past them, to 0x4010.
  EXPECT_EQ(img.AppFus, 0);
  EXPECT_EQ(img.Map[0x400E], 0x12);
  EXPECT_EQ(img.Map[0x400F], 0x34);
  EXPECT_EQ(img.AppEnd, 0x4010u);
  // The same text with a segment of 32 is read as small-family fuses. Two bytes go into Fus, Map
  // keeps its fill, and AppEnd stays one past the byte at 0x40.
  Load(img, text, false, 32);
  EXPECT_EQ(img.AppFus, 2);
  EXPECT_EQ(img.Fus[0], 0x12);
  EXPECT_EQ(img.Map[0x400E], 0x3F);
  EXPECT_EQ(img.AppEnd, 0x41u);
}

TEST(FwLoader, SplitFuseRecordsKeepEveryByte) {
  TFwImage& img = Image();
  // The large-family fuses live under the extended address $30, and AppFus counts the fuse bytes
  // loaded.
  const auto lines = Load(img, kApp18, false, 64);
  EXPECT_EQ(img.AppFus, 8);
  EXPECT_EQ(lines.back(), "Fuses=        $2200 $3F3F $0081 $C00F");
  // In either order; an empty record at offset 16 adds no fuse byte.
  Load(img,
       ":0100400001BE\n:020000040030CA\n:0400040081000FC0A8\n:020000000022DC\n:00001000F0\n"
       ":00000001FF\n",
       false, 64);
  // The offset within bank $30 indexes Fus. Data 00 22 at offset 0 gives Fus[1] = 0x22, and 81 00
  // 0F C0 at offset 4 gives Fus[7] = 0xC0. Loading offset 4 before offset 0 still yields 8 bytes.
  EXPECT_EQ(img.AppFus, 8);
  EXPECT_EQ(img.Fus[1], 0x22);
  EXPECT_EQ(img.Fus[7], 0xC0);
}

TEST(FwLoader, AnApplicationLoadStartsAFreshImage) {
  TFwImage& img = Image();
  Load(img, kApp16, false, 32);
  Load(img, kBoot16, true, 32);
  // Loading an application after the boot code clears both: boot bytes, old code, fuses and the
  // processor name all return to their empty state.
  Load(img, ":0100400001BE\n:00000001FF\n", false, 32);
  EXPECT_EQ(img.Map[0x00], 0x3F);
  EXPECT_EQ(img.Map[0x48], 0x3F);
  EXPECT_EQ(img.AppFus, 0);
  EXPECT_EQ(img.Fus[0], 0x3F);
  EXPECT_EQ(img.AppIdn, "");
  // The new start is the single byte at 0x40.
  EXPECT_EQ(img.AppBeg, 0x40u);
}

// ---- combined files -----------------------------------------------------------------------

TEST(FwSaver, SmallFamilyMixedFile) {
  TFwImage& img = Image();
  Load(img, kApp16, false, 32);
  Load(img, kBoot16, true, 32);
  const std::string& want = kMixed16;
  // HexText16F builds the combined text in memory, and HexSaver16F below writes that same text to
  // disk.
  EXPECT_EQ(img.HexText16F(), want);

  vektest::TempHome home;
  const std::string out = home.Path("mixed.hex");
  // An existing destination is replaced as a whole, not appended to.
  vek::WriteFileAtomic(out, "old contents");
  std::vector<std::string> lines;
  img.Mesaj = [&lines](const std::string& s) { lines.push_back(s); };
  img.HexSaver16F(out);
  img.Mesaj = nullptr;
  EXPECT_EQ(lines, std::vector<std::string>{"Saving " + out});
  EXPECT_EQ(vek::ReadWholeFile(out), want);
  // Written through a temporary file that was renamed: nothing else is left in the folder.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(home.Dir())) ++files;
  // Only the destination remains in the folder, so no temporary file is left behind.
  EXPECT_EQ(files, 1);
}

TEST(FwSaver, LargeFamilyMixedFile) {
  TFwImage& img = Image();
  Load(img, kApp18, false, 64);
  Load(img, kBoot18, true, 64);
  const std::string& want = kMixed18;
  EXPECT_EQ(img.HexText18F(), want);
}

TEST(FwSaver, LargeFamilyWritesABankRecordWhereTheBankChanges) {
  TFwImage& img = Image();
  // One byte at 0x40 and two bytes in bank 1 at 0x10000, with a segment of 64.
  Load(img, ":0100400001BE\n:020000040001F9\n:02000000556643\n:00000001FF\n", false, 64);
  // AppEnd is 0x10002, rounded up to a multiple of 64 from AppBeg 0x40.
  EXPECT_EQ(img.AppTop, 0x10040u);
  const std::string text = img.HexText18F();
  std::vector<std::string> lines;
  for (size_t p = 0; p < text.size();) {
    const size_t e = text.find("\r\n", p);
    lines.push_back(text.substr(p, e - p));
    p = e + 2;
  }
  // Bank 0 is written in full, 0x10000 bytes at 16 per line, which is 4096 lines. Bank 1 needs one
  // bank record and 0x40/16 = 4 lines, and four trailing lines follow, starting with the fuse bank
  // record.
  ASSERT_EQ(lines.size(), 2u + 4096u + 1u + 4u + 4u);
  EXPECT_EQ(lines[1], ":020000040000FA");
  EXPECT_EQ(lines[2 + 4095], ":10FFF0003F3F3F3F3F3F3F3F3F3F3F3F3F3F3F3F11");
  EXPECT_EQ(lines[2 + 4096], ":020000040001F9");
  // Unloaded bytes in bank 1 are written as the 0x3F fill.
  EXPECT_EQ(lines[2 + 4097], ":1000000055663F3F3F3F3F3F3F3F3F3F3F3F3F3FC3");
  EXPECT_EQ(lines[2 + 4101], ":020000040030CA");
  EXPECT_EQ(lines[2 + 4102], ":0000000000");
  // The small-family writer refuses the same image because Flash exceeds its range.
  EXPECT_EQ(Raised([&] { img.HexText16F(); }),
            "Image too large for the small family: Flash=$10040");
}

TEST(FwSaver, AFolderThatCannotBeWrittenLeavesNoFile) {
  TFwImage& img = Image();
  Load(img, kApp16, false, 32);
  vektest::TempHome home;
  const std::string out = home.Path("missing/mixed.hex");
  // A missing directory is reported as EFileError, and no file is created at the target path.
  EXPECT_THROW(img.HexSaver16F(out), vek::EFileError);
  EXPECT_FALSE(std::filesystem::exists(out));
}

// ---- S-records ------------------------------------------------------------------------------

const std::string kMot =
    "S0030000FC\n"
    "S2140010003400120002000160000102030405060716\n"
    "S804000000FB\n";

TEST(FwMotorola, LoadsAndReportsWithoutStampingTheHeader) {
  TFwImage& img = Image();
  std::vector<std::string> lines;
  img.Mesaj = [&lines](const std::string& s) { lines.push_back(s); };
  // MotLoadText takes the segment size directly and has no boot flag.
  img.MotLoadText(kMot, "app.s28", 64);
  img.Mesaj = nullptr;
  const std::vector<std::string> want = {
      "Loading app.s28",
      "Model=          01.096",
      "CRC=          $0012/ $0034",
      "Start=          $1000",
      "End=           $100F",
      "Code=         1K (16)",
      "Image=        1 x 64   1K (64)",
      "Cpu=           Motorola-S",
  };
  EXPECT_EQ(lines, want);
  // Unlike hex loads, End here is the address of the last byte: 0x1000 + 16 - 1 = 0x100F. AppTop
  // rounds up to one 64-byte segment, 0x1040.
  EXPECT_EQ(img.AppBeg, 0x1000u);
  EXPECT_EQ(img.AppEnd, 0x100Fu);
  EXPECT_EQ(img.AppTop, 0x1040u);
  EXPECT_EQ(img.AppIdn, ";Motorola-S");
  // Top is read from the file's data as it stands. The loader does not rewrite the header for
  // S-records.
  EXPECT_EQ(img.Idf().Top, 2);  // as the file has it
  // The fill of a Motorola image is 0x00, not the 0x3F of a hex image, and the same holds for Fus.
  EXPECT_EQ(img.Map[0x0FFF], 0x00);
  EXPECT_EQ(img.Map[0x100F], 0x07);
  EXPECT_EQ(img.Fus[0], 0x00);
}

class MotErrors : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(MotErrors, RaiseTheTextWithTheLine) {
  TFwImage& img = Image();
  // Each pair is the input text and the expected exception text. All of them load into the shared
  // image under the name "x.s28".
  EXPECT_EQ(Raised([&] { img.MotLoadText(GetParam().first, "x.s28", 64); }), GetParam().second);
}

// The cases check refusals: a file that does not start with S0, an S1 record, data after S8, Intel
// text, a wrong checksum, a truncated record after blank CRLF lines, data reaching past 0xFFFFFF,
// no data records at all, and a missing end record (the line named is the one after the last).
INSTANTIATE_TEST_SUITE_P(
    Cases, MotErrors,
    ::testing::Values(
        std::pair<std::string, std::string>{"S2140010003400120002000160000102030405060716\n",
                                            "Start marker not found Line=1"},
        std::pair<std::string, std::string>{"S0030000FC\nS10510003412A4\n",
                                            "Undefined process found=1 Line=2"},
        std::pair<std::string, std::string>{"S804000000FB\n", "Start marker not found Line=1"},
        std::pair<std::string, std::string>{kMot + "S2140010003400120002000160000102030405060716\n",
                                            "Extra bytes in file Line=4"},
        std::pair<std::string, std::string>{":0100400001BE\n", "Semicolon missing Line=1"},
        std::pair<std::string, std::string>{"S0030000FD\n", "Sum Failure Line=1"},
        std::pair<std::string, std::string>{"S0030000FC\r\n\r\nS\r\n",
                                            "'$' is not a valid integer value Line=3"},
        std::pair<std::string, std::string>{"S0030000FC\nS2040000\n",
                                            "'$' is not a valid integer value Line=2"},
        std::pair<std::string, std::string>{
            "S0030000FC\nS208FFFFFE01020304F1\n",
            "Data beyond the 16 MiB image at Adress=$FFFFFE Line=2"},
        std::pair<std::string, std::string>{
            "S0030000FC\nS804000000FB\n",
            "No data records in file: the identification header has no place"},
        std::pair<std::string, std::string>{"S0030000FC\nS2140010003400120002000160000102030405060716\n",
                                            "End record missing Line=3"},
        std::pair<std::string, std::string>{"", "End record missing Line=1"}));

TEST(FwMotorola, TheLastByteOfTheImageIsStillInside) {
  // S2 at 0xFFFFFC with 4 bytes ends exactly at the top of the 16 MiB map.
  TFwImage& img = Image();
  // The record starts at 0xFFFFFC with four data bytes, so its last byte lands at 0xFFFFFF.
  img.MotLoadText("S0030000FC\nS208FFFFFC01020304F3\nS804000000FB\n", "top.s28", 64);
  EXPECT_EQ(img.AppEnd, 0xFFFFFFu);
  EXPECT_EQ(img.Map[0xFFFFFF], 0x04);
  // One 64-byte segment from 0xFFFFFC would pass the end of the map, so the view stops at its last
  // byte.
  EXPECT_EQ(img.Application().size(), 4u);  // the rounded image is cut at the map's end
}

}  // namespace
