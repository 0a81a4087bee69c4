// The RTU's container files, checked byte by byte against headers worked out by hand: the
// module container (vector table, 4-aligned images, trailer, checksums, CRCs) and the
// application file; the checks that refuse a module or an application, the size limits at both
// edges, and the destination written only by a run that succeeds.
#include "rtu/rtubuild.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/errors.h"
#include "firmware/image.h"
#include "tempdir.h"

using namespace vek;

namespace {

// The Age field in every header is stamped from this fixed instant, so the byte-for-byte
// expectations below come out the same on each run.
const TDateTime kNow = EncodeDateTime(2025, 1, 1, 0, 0, 10);  // base time 0x2F07420A

// Lower-case hex of n bytes starting at from; the loop also stops at the end of b, so a range
// running past the buffer is cut short and a start beyond it gives "".
std::string Hex(const std::vector<uint8_t>& b, size_t from, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = from; i < from + n && i < b.size(); ++i) s += {d[b[i] >> 4], d[b[i] & 15]};
  return s;
}

// Little-endian read of four bytes; at + 4 must not exceed b.size().
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
// Little-endian read of two bytes, low byte first: bytes {0x97, 0xA2} give 0xA297.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}

// Gives the message of a std::exception thrown by f, or "" when f returns normally, so a test can
// compare "" for success and the text for a refusal.
std::string Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// An Intel-HEX application of the given bytes at address at, in 16-byte records.
std::string WriteHex(const vektest::TempHome& home, const std::string& name,
                     const std::vector<uint8_t>& app, uint32_t at, const char* cpu) {
  // The first line is the cpu tag passed in, ahead of the records.
  static const char* d = "0123456789ABCDEF";
  const std::string path = home.Path(name);
  std::ofstream f(path);
  f << cpu << "\n";
  for (size_t i = 0; i < app.size(); i += 16) {
    // The last record takes what is left: 100 bytes give six records of 16 and one of 4.
    const size_t n = std::min<size_t>(16, app.size() - i);
    // Only the low 16 bits of the address are written and no extended-address record is emitted,
    // so at plus the size must stay below 0x10000.
    const uint32_t a = at + uint32_t(i);
    // Record layout: byte count, address high then low, type 0 for data, then the data bytes.
    std::vector<uint8_t> rec{uint8_t(n), uint8_t(a >> 8), uint8_t(a), 0};
    rec.insert(rec.end(), app.begin() + long(i), app.begin() + long(i + n));
    uint8_t s = 0;
    for (uint8_t b : rec) s = uint8_t(s + b);
    // Two's complement of the byte sum, so all bytes of the record add to zero modulo 256: a sum
    // of 0x34 gives 0xCC.
    rec.push_back(uint8_t(-s));
    f << ':';
    for (uint8_t b : rec) f << d[b >> 4] << d[b & 15];
    f << "\n";
  }
  // End-of-file record.
  f << ":00000001FF\n";
  return path;
}

// An application image whose firmware word is ver (header: Crl, Crh, Top, Ver).
std::vector<uint8_t> App(size_t n, uint16_t ver) {
  // Bytes from 8 on take i * 7 modulo 256 so images are not all zero; bytes 0 to 5 stay zero.
  std::vector<uint8_t> a(n);
  for (size_t i = 8; i < n; ++i) a[i] = uint8_t(i * 7);
  // The word is stored low byte first: 0x0984 puts 0x84 at 6 and 0x09 at 7.
  a[6] = uint8_t(ver), a[7] = uint8_t(ver >> 8);
  return a;
}

// CRC-16/MODBUS of header bytes 0..61, worked bit by bit here.
uint16_t CrcofBinForTest(const std::vector<uint8_t>& f) {
  // Starts at 0xFFFF and shifts right with the reflected polynomial 0xA001; f must hold at least
  // 62 bytes, and the result belongs at 62 and 63, low byte first.
  uint16_t r = 0xFFFF;
  for (size_t i = 0; i < 62; ++i) {
    r ^= f[i];
    for (int k = 0; k < 8; ++k) r = (r & 1) ? uint16_t((r >> 1) ^ 0xA001) : uint16_t(r >> 1);
  }
  return r;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  // Opened in binary so no byte is translated; a file that cannot be opened reads as empty.
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

}  // namespace

// Each 32-bit little-endian word is summed and the sum complemented, so an empty or all-zero input
// gives 0xFFFFFFFF.
TEST(Dir3Checksum, ComplementOfTheWordSum) {
  EXPECT_EQ(Dir3Checksum(std::vector<uint8_t>{1, 0, 0, 0}), 0xFFFFFFFEu);
  EXPECT_EQ(Dir3Checksum(std::vector<uint8_t>{}), 0xFFFFFFFFu);
  EXPECT_EQ(Dir3Checksum(std::vector<uint8_t>(128, 0)), 0xFFFFFFFFu);
  // Words wrap modulo 2^32: 0xFFFFFFFF + 2 = 1.
  EXPECT_EQ(Dir3Checksum(std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}), 0xFFFFFFFEu);
  // A short tail counts as a word padded with zero bytes.
  EXPECT_EQ(Dir3Checksum(std::vector<uint8_t>{0, 0, 0, 0, 1}), 0xFFFFFFFEu);
}

TEST(Dir3Container, EmptyModuleContainerByteForByte) {
  // Even with no module the body holds the whole vector table, 16 entries of 8 bytes, so the file
  // is header 64 + table 128 + trailer 8.
  TDir3Container c(cEncBufMax, true);
  const auto f = c.Finish(cEncIdf, DateTimetoBase(kNow), cEncVer);
  ASSERT_EQ(f.size(), 64u + 136u);
  // Banner, then Age, Siz 136, Sum, Ver 0x6301, Hsz 64, x1, Vrc (CRC of 128 zero bytes), Vsz 16.
  EXPECT_EQ(Hex(f, 0, 62),
            "25444f524e2d3930303020456e63617073756c61746564204d6f64756c204669726d7761726500000a42"
            "072f88000000ffffffff016340000000fefb1000");
  EXPECT_EQ(U16(f, 62), 0xA297);  // CRC of header bytes 0..61
  for (size_t i = 64; i < 64 + 128; ++i) ASSERT_EQ(f[i], 0) << i;
  // The trailer length counts the body without the trailer, and its checksum repeats the header's
  // Sum.
  EXPECT_EQ(Hex(f, 192, 8), "80000000ffffffff");  // trailer: L = 128, checksum
}

// The 5-byte image is padded to 8, so the second starts at 128 + 8 = 136 and the body is 140
// bytes.
TEST(Dir3Container, TwoModulesAlignedAndVectored) {
  TDir3Container c(cEncBufMax, true);
  std::vector<std::string> said;
  const auto say = [&said](const std::string& s) { said.push_back(s); };
  c.Add(4, 0x0984, std::vector<uint8_t>{1, 2, 3, 4, 5}, say);
  c.Add(6, 0x098A, std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}, say);
  // Each message gives the image size and the container so far: 64 + 128 + 8 + 8 = 208, then 64 +
  // 128 + 8 + 4 + 8 = 212.
  EXPECT_EQ(said, (std::vector<std::string>{"File: 5/1K   Encapsulation: 208/1K ",
                                            "File: 4/1K   Encapsulation: 212/1K "}));
  const auto f = c.Finish(cEncIdf, DateTimetoBase(kNow), cEncVer);
  ASSERT_EQ(f.size(), 64u + 148u);
  EXPECT_EQ(Hex(f, 40, 22), "0a42072f94000000d3c9c3bb01634000000084341000");
  EXPECT_EQ(U16(f, 62), 0x680C);
  // Vector 4: Ver 0x0984, Siz 5 (unpadded), Ofs 128; vector 6: Ver 0x098A, Siz 4, Ofs 136.
  EXPECT_EQ(Hex(f, 64 + 32, 8), "8409050080000000");
  EXPECT_EQ(Hex(f, 64 + 48, 8), "8a09040088000000");
  EXPECT_EQ(Hex(f, 64 + 128, 12), "010203040500000010203040");
  // Trailer: length 0x8C = 140, then the same checksum as at header bytes 48 to 51.
  EXPECT_EQ(Hex(f, 64 + 140, 8), "8c000000d3c9c3bb");
}

TEST(Dir3Container, SizeLimitAtBothEdges) {
  // Header 64 + vector table 128 + images + trailer 8: images of 130,872 bytes fill 131,072.
  {
    TDir3Container c(cEncBufMax, true);
    c.Add(0, 3, std::vector<uint8_t>(65436), {});
    // Predict gives the file size an image of that many bytes would make: 200 + 65,436 + 65,436 =
    // 131,072, exactly the limit, which is still accepted.
    EXPECT_EQ(c.Predict(65436), 131072u);
    c.Add(1, 70 | 20 << 8, std::vector<uint8_t>(65436), {});
    EXPECT_EQ(c.Finish(cEncIdf, 0, cEncVer).size(), 131072u);
  }
  {
    // One byte more is 131,073 unpadded but takes 131,076 as written: refused.
    TDir3Container c(cEncBufMax, true);
    c.Add(0, 3, std::vector<uint8_t>(65436), {});
    // 65,437 is padded to 65,440, so the check and the message use the padded size: 200 + 65,436 +
    // 65,440 = 131,076.
    EXPECT_EQ(c.Predict(65437), 131076u);
    EXPECT_EQ(Raised([&] { c.Add(1, 3, std::vector<uint8_t>(65437), {}); }),
              "Encapfile Size Exceeded: 131076 > 131072");
  }
}

// A vector stores the image size in two bytes, so 65,535 is the largest accepted and 65,536 is
// refused before any size total is checked.
TEST(Dir3Container, ImageSizeMustFitTheVector) {
  TDir3Container c(cEncBufMax, true);
  EXPECT_EQ(Raised([&] { c.Add(0, 3, std::vector<uint8_t>(65535), {}); }), "");
  TDir3Container d(cEncBufMax, true);
  EXPECT_EQ(Raised([&] { d.Add(0, 3, std::vector<uint8_t>(65536), {}); }),
            "Modul Image Size Exceeded: 65536 > 65535");
}

// Vectors 0 to 15 are accepted; the message shows the refused index over the table's 16 entries,
// for negative indexes too.
TEST(Dir3Container, VectorRange) {
  TDir3Container c(cEncBufMax, true);
  EXPECT_EQ(Raised([&] { c.Add(15, 3, std::vector<uint8_t>(4), {}); }), "");
  EXPECT_EQ(Raised([&] { c.Add(16, 3, std::vector<uint8_t>(4), {}); }),
            "Encapfile Vector Range: 16/16");
  EXPECT_EQ(Raised([&] { c.Add(-1, 3, std::vector<uint8_t>(4), {}); }),
            "Encapfile Vector Range: -1/16");
}

TEST(BuildEncap, ModulesFromHexFilesInRowOrder) {
  vektest::TempHome home;
  TFwImage image;
  // Files are indexed by row; an empty name leaves its row out, and here row 3 lands in vector 4
  // and row 5 in vector 6.
  std::array<std::string, 9> files;
  files[3] = WriteHex(home, "751.hex", App(100, 0x0984), 0x0800, ";PIC18F4620");  // 128 bytes
  files[5] = WriteHex(home, "753.hex", App(40, 0x098A), 0x0800, ";PIC18F4620");   // 64 bytes
  const auto f = BuildEncap(image, files, kNow);
  // The loader's images come out in multiples of 64 here, 100 bytes as 128 and 40 as 64, so the
  // file is 64 + 128 + 128 + 64 + 8 = 392.
  ASSERT_EQ(f.size(), 64u + 128 + 128 + 64 + 8);
  // Siz counts everything after the header: 128 + 128 + 64 + 8 = 328; the trailer length at the
  // end leaves out its own 8, giving 320.
  EXPECT_EQ(U32(f, 44), 328u);                        // Siz
  EXPECT_EQ(U16(f, 52), 0x6301);                      // Ver
  EXPECT_EQ(Hex(f, 64 + 32, 8), "8409800080000000");  // 751: vector 4, 128 bytes at 128
  EXPECT_EQ(Hex(f, 64 + 48, 8), "8a09400000010000");  // 753: vector 6, 64 bytes at 256
  // The images as the loader left them (header stamped).
  image.HexLoader(files[3], false, 64);
  const auto a = image.Application();
  EXPECT_TRUE(std::equal(a.begin(), a.end(), f.begin() + 64 + 128));
  image.HexLoader(files[5], false, 64);
  const auto b = image.Application();
  EXPECT_TRUE(std::equal(b.begin(), b.end(), f.begin() + 64 + 256));
  const std::vector<uint8_t> body(f.begin() + 64, f.end() - 8);
  EXPECT_EQ(U32(f, 48), Dir3Checksum(body));
  EXPECT_EQ(U32(f, f.size() - 8), 320u);
  EXPECT_EQ(U32(f, f.size() - 4), U32(f, 48));
}

TEST(BuildEncap, RefusesModelAndRevision) {
  vektest::TempHome home;
  TFwImage image;
  std::array<std::string, 9> files;
  files[4] = WriteHex(home, "751.hex", App(64, 0x0984), 0x0800, ";PIC18F4620");  // 752 row
  // The message shows the low byte of the firmware word in hex and the high byte in decimal:
  // 0x0984 gives 84.009.
  EXPECT_EQ(Raised([&] { BuildEncap(image, files, kNow); }), "Firmware Model mismatch: 84.009");
  // Clearing every row leaves only row 1 to check.
  files = {};
  files[1] = WriteHex(home, "272.hex", App(64, 0x1546), 0x0048, ";PIC16F1938");  // 272v2 rev 21
  // Same model byte 0x46 in row 1: the high byte 0x15 (21) is refused and 0x14 (20) passes.
  EXPECT_EQ(Raised([&] { BuildEncap(image, files, kNow); }), "Firmware Version mismatch: 46.021");
  files[1] = WriteHex(home, "272b.hex", App(64, 0x1446), 0x0048, ";PIC16F1938");  // rev 20
  EXPECT_EQ(Raised([&] { BuildEncap(image, files, kNow); }), "");
}

TEST(BuildApp, ApplicationFileByteForByte) {
  vektest::TempHome home;
  const std::string mot = home.Path("app.mot");
  std::ofstream(mot) << "S0030000FC\nS218001000A55A3CC3010061220102030405060708090A0B0C07\n"
                        "S804000000FB\n";
  TFwImage image;
  const auto f = BuildApp(image, mot, kNow);
  // The 20 data bytes of the S2 record are padded to a 64-byte body, followed by the 8-byte
  // trailer whose length field reads 64.
  ASSERT_EQ(f.size(), 64u + 64 + 8);
  EXPECT_EQ(Hex(f, 0, 62),
            "1e444f524e2d39303030204170706c69636174696f6e204669726d776172650000000000000000000a"
            "42072f480000004a934d0222614000000000001000");
  EXPECT_EQ(U16(f, 62), 0x4B9F);
  EXPECT_EQ(Hex(f, 64, 20), "a55a3cc3010061220102030405060708090a0b0c");
  EXPECT_EQ(Hex(f, 128, 8), "400000004a934d02");
}

TEST(BuildApp, Refusals) {
  vektest::TempHome home;
  TFwImage image;
  const auto mot = [&](const std::string& data) {
    // One S2 record at 0x001000 with its checksum.
    std::vector<uint8_t> b{uint8_t(4 + data.size() / 2), 0x00, 0x10, 0x00};
    for (size_t i = 0; i < data.size(); i += 2)
      b.push_back(uint8_t(std::stoi(data.substr(i, 2), nullptr, 16)));
    uint8_t s = 0;
    for (uint8_t x : b) s = uint8_t(s + x);
    static const char* d = "0123456789ABCDEF";
    std::string line = "S2";
    for (uint8_t x : b) line += {d[x >> 4], d[x & 15]};
    // S-record checksum is the one's complement of the byte sum, 0xFF - s, unlike the two's
    // complement of the Intel-HEX writer above.
    line += {d[uint8_t(0xFF - s) >> 4], d[uint8_t(0xFF - s) & 15]};
    const std::string path = home.Path("x.mot");
    std::ofstream(path) << "S0030000FC\n" << line << "\nS804000000FB\n";
    return path;
  };
  // An empty file name is refused before any file is read.
  EXPECT_EQ(Raised([&] { BuildApp(image, "", kNow); }), "No Dir3 Firmware file named");
  // Each refused record changes one byte of the good data: byte 6 here, byte 0 in the next case,
  // byte 3 in the last.
  EXPECT_EQ(Raised([&] { BuildApp(image, mot("A55A3CC301006022"), kNow); }),
            "Firmware model mismatch: 60.034");
  EXPECT_EQ(Raised([&] { BuildApp(image, mot("A45A3CC301006122"), kNow); }),
            "Application CrcLo mismatch");
  EXPECT_EQ(Raised([&] { BuildApp(image, mot("A55A3CC201006122"), kNow); }),
            "Application CrcHi mismatch");
}

// A link lying in wait at the old fixed temporary name is not followed, and a destination that is
// a link is written through to its target (the link stays, the mode too).
TEST(WriteFileReplacing, FollowsNoTemporaryLinkAndKeepsADestinationLink) {
  vektest::TempHome home;
  namespace fs = std::filesystem;
  const std::string victim = home.Path("victim.ini");
  std::ofstream(victim) << "precious";
  fs::create_directory(home.Path("real"));
  const std::string target = home.Path("real/app.rtua");
  std::ofstream(target) << "old";
  fs::permissions(target, fs::perms(0640));
  const std::string dest = home.Path("out.rtua");
  // The destination is a relative link into real/, whose target has mode 0640.
  fs::create_symlink("real/app.rtua", dest);
  // Links to victim are planted at the temporary name next to both the link and its target, so
  // following either would overwrite victim.
  fs::create_symlink(victim, dest + ".tmp");
  fs::create_symlink(victim, target + ".tmp");
  const std::vector<uint8_t> bytes{1, 2, 3, 4};
  WriteFileReplacing(dest, bytes);
  EXPECT_EQ(ReadAll(victim), (std::vector<uint8_t>{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  EXPECT_TRUE(fs::is_symlink(dest));
  EXPECT_EQ(fs::read_symlink(dest).string(), "real/app.rtua");
  EXPECT_EQ(ReadAll(target), bytes);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
}

TEST(Dir3encap1, AFailedRunLeavesTheDestinationAlone) {
  vektest::TempHome home;
  // Dialog always declines and Now returns the fixed instant; Mesaj keeps every message for the
  // checks below.
  struct H : IRtuBuildHost {
    std::vector<std::string> said;
    void Mesaj(const std::string& t) override { said.push_back(t); }
    void ClearError() override {}
    TDateTime Now() override { return kNow; }
    bool Dialog(bool, const std::string&, const std::string&, const std::string&,
                std::string&) override {
      return false;
    }
  } host;
  TFwImage image;
  TDir3encap1Model m(host, image);
  const std::string dest = home.Path("out.rtum");
  std::ofstream(dest) << "old";
  m.Dest.SetText(dest);
  m.Files[4]->SetText(WriteHex(home, "751.hex", App(64, 0x0984), 0x0800, ";PIC18F4620"));
  // The 751 image in row 4 is refused as it is in BuildEncap, and the old bytes of the destination
  // stay as they were.
  EXPECT_EQ(Raised([&] { m.Process.Click(); }), "Firmware Model mismatch: 84.009");
  EXPECT_EQ(ReadAll(dest), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // Unchecked, the row is left out: an empty container replaces the file.
  m.Checks[4]->SetChecked(false);
  m.Process.Click();
  // 200 bytes is the container with no module: header 64, vector table 128, trailer 8.
  EXPECT_EQ(ReadAll(dest).size(), 200u);
  EXPECT_EQ(host.said.back(), "Complete: " + dest);
  // A successful run leaves no temporary file beside the destination.
  EXPECT_FALSE(std::filesystem::exists(dest + ".tmp"));
  // The names and boxes go to the settings and come back.
  m.SetIniPath(home.Path("Dorn9prod.ini"));
  // Closing the form writes the names and boxes to the settings file set just before; a new model
  // reads them back when shown.
  m.FormClose();
  TDir3encap1Model n(host, image);
  n.SetIniPath(home.Path("Dorn9prod.ini"));
  n.FormShow();
  EXPECT_EQ(n.Dest.Text(), dest);
  EXPECT_FALSE(n.Checks[4]->Checked());
  EXPECT_TRUE(n.Checks[3]->Checked());
  EXPECT_EQ(n.Files[4]->Text(), m.Files[4]->Text());
}

TEST(ReadDir3File, ReadsBackWhatWasBuilt) {
  TDir3Container c(cEncBufMax, true);
  c.Add(4, 0x0984, std::vector<uint8_t>{1, 2, 3, 4, 5}, {});
  c.Add(6, 0x098A, std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}, {});
  // Age is passed as 7 directly, not from a date, so the header reads back exactly that.
  const auto f = c.Finish(cEncIdf, 7, cEncVer);
  const tDir3File r = ReadDir3File(f);
  EXPECT_TRUE(r.modules);
  EXPECT_EQ(r.head.IdfText(), "DORN-9000 Encapsulated Modul Firmware");
  EXPECT_EQ(r.head.Age, 7u);
  EXPECT_EQ(r.vec[4].Ver, 0x0984);
  EXPECT_EQ(r.vec[4].Siz, 5);
  EXPECT_EQ(r.vec[4].Ofs, 128u);
  EXPECT_EQ(r.vec[6].Ofs, 136u);
  // The body read back runs from the vector table to the end of the last image, without the header
  // or trailer: 128 + 8 + 4 = 140.
  EXPECT_EQ(r.body.size(), 140u);
  TDir3Container a(cAppBufMax, false);
  a.Add(0, 0x2261, std::vector<uint8_t>(64, 9), {});
  const tDir3File ra = ReadDir3File(a.Finish(cAppIdf, 0, 0x6122));
  // A container made with false has no vector table, so its body is just the image bytes.
  EXPECT_FALSE(ra.modules);
  EXPECT_EQ(ra.body, std::vector<uint8_t>(64, 9));
}

TEST(ReadDir3File, EveryCheckedFieldRefusesADamagedFile) {
  TDir3Container c(cEncBufMax, true);
  c.Add(4, 0x0984, std::vector<uint8_t>{1, 2, 3, 4, 5}, {});
  // The damage cases assume the 208-byte module file built here.
  const auto good = c.Finish(cEncIdf, 7, cEncVer);  // 64 + 136 + 8 bytes
  // Fixes the header CRC after a change of the header, as a forger would.
  const auto recrc = [](std::vector<uint8_t>& f) {
    const uint16_t crc = CrcofBinForTest(f);
    // The header CRC sits at bytes 62 and 63, low byte first, so a changed header field can pass
    // the header check and reach the check behind it.
    f[62] = uint8_t(crc), f[63] = uint8_t(crc >> 8);
  };
  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* want;
  } cases[] = {
      {"short", [](auto& f) { f.erase(f.begin() + 71, f.end()); }, "Container too short: 71 bytes"},
      {"header crc", [](auto& f) { f[40] ^= 1; }, "Container header CRC mismatch"},
      {"header size", [&](auto& f) { f[54] = 63, recrc(f); }, "Container header size 63"},
      {"cut", [](auto& f) { f.erase(f.end() - 4, f.end()); }, "Container size mismatch: 144 / 140"},
      {"trailer length", [](auto& f) { f[f.size() - 8] ^= 4; },
       "Container trailer length mismatch"},
      {"body byte", [](auto& f) { f[64 + 128] ^= 1; }, "Container checksum mismatch"},
      {"trailer sum", [](auto& f) { f[f.size() - 1] ^= 1; }, "Container checksum mismatch"},
      {"vector crc", [&](auto& f) { f[58] ^= 1, recrc(f); }, "Container vector CRC mismatch"},
  };
  for (const auto& k : cases) {
    auto f = good;
    k.damage(f);
    EXPECT_EQ(Raised([&] { ReadDir3File(f); }), k.want) << k.name;
  }
  // The untouched file passes every check.
  EXPECT_EQ(Raised([&] { ReadDir3File(good); }), "");
}
