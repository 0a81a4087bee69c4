// File-record, event-log and boot-block transfers: argument checks, layouts, reply checks.
#include <gtest/gtest.h>

#include "comms/modops.h"
#include "opsfakes.h"

using namespace vek;
using vektest::FromHex;
using vektest::Hex;

namespace {

// Builds n consecutive byte values starting at from as spaced hex text; for example, Seq(3, 0x30)
// is 30 31 32.
std::string Seq(int n, int from = 0) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (s.empty() ? "" : " ") + Hex(Bytes{uint8_t(from + i)});
  return s;
}

// One file-transfer case. The operation returns its result as text, and a thrown error's message
// is compared in its place.
struct FileCase {
  const char* name;
  std::function<std::string(TModOps&)> op;
  std::string reply;    // empty: no reply scripted
  std::string request;  // empty: nothing may be sent
  std::string result;
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

// Reads into a 128-byte buffer and returns only the first n bytes as hex, so the comparison sees
// just what the call filled.
std::string ReadFile(TModOps& m, int f, int a, int n) {
  std::vector<uint8_t> b(128);
  m.ModReadFile(f, a, n, b, true);
  return Hex(Bytes(b.begin(), b.begin() + n));
}
// The buffer holds 0, 1, 2 and so on, so the data bytes in the expected request show which part of
// it was sent.
std::string WriteFile(TModOps& m, int f, int a, int n) {
  std::vector<uint8_t> b(128);
  for (int i = 0; i < 128; ++i) b[size_t(i)] = uint8_t(i);
  m.ModWriteFile(f, a, n, b, true);
  return "ok";
}
// Shows the byte count returned, followed by at most its first four bytes.
std::string ReadRtu(TModOps& m, uint8_t f, uint32_t a, uint8_t n) {
  std::vector<uint8_t> b(255);
  const uint8_t got = m.ModReadFileRtu(f, a, n, b, true);
  return std::to_string(got) + ":" + Hex(Bytes(b.begin(), b.begin() + std::min<int>(got, 4)));
}
std::string WriteRtu(TModOps& m, uint8_t f, uint32_t a, uint8_t n) {
  std::vector<uint8_t> b(255, 0xAB);
  return std::to_string(m.ModWriteFileRtu(f, a, n, b, true));
}
// Shows the byte count delivered, followed by at most its first three bytes; that count can be
// below n.
std::string Sekans(TModOps& m, uint32_t s, uint8_t n) {
  std::vector<uint8_t> b(255);
  const uint8_t d = m.ModReadSekans(s, n, b, true);
  return std::to_string(d) + ":" + Hex(Bytes(b.begin(), b.begin() + std::min<int>(d, 3)));
}

// Rows whose argument checks fail pass several bad values at once, so the message shows which
// check runs first: count, then file, then address. In the plain reads the reply's third byte must
// be n + 2 and its fourth n + 1 (06 and 05 for 4 bytes), followed by type byte 04 and exactly n
// data bytes. Each failing row breaks one of these.
std::vector<FileCase> Cases() {
  // Holds the 64 bytes 00 to 3F for the RTU read reply, whose header 42 41 is 64 + 2 and 64 + 1.
  // The address 0xFF01ABCD goes out as 01 AB CD, with its top byte dropped.
  const std::string d64 = Seq(64);
  return {
      // ModReadFile: count, then file, then address are checked before sending.
      {"ReadFile", [](TModOps& m) { return ReadFile(m, 1, 0x0203, 4); },
       "EE 14 06 05 04 0A 0B 0C 0D", "EE 14 05 04 01 02 03 04", "0A 0B 0C 0D"},
      {"ReadFileCount0", [](TModOps& m) { return ReadFile(m, 256, 65536, 0); }, "", "",
       "ModFileRead: count invalid"},
      {"ReadFileCount101", [](TModOps& m) { return ReadFile(m, 0, 0, 101); }, "", "",
       "ModFileRead: count invalid"},
      {"ReadFileFile256", [](TModOps& m) { return ReadFile(m, 256, 65536, 1); }, "", "",
       "ModFileRead: file invalid"},
      {"ReadFileAddress", [](TModOps& m) { return ReadFile(m, 255, 65536, 1); }, "", "",
       "ModFileRead: adress invalid"},
      {"ReadFileByte3", [](TModOps& m) { return ReadFile(m, 1, 0, 2); }, "EE 14 05 03 04 01 02",
       "EE 14 05 04 01 00 00 02", "Result count mismatch"},
      {"ReadFileByte4", [](TModOps& m) { return ReadFile(m, 1, 0, 2); }, "EE 14 04 02 04 01 02",
       "EE 14 05 04 01 00 00 02", "Result count mismatch"},
      {"ReadFileType", [](TModOps& m) { return ReadFile(m, 1, 0, 2); }, "EE 14 04 03 05 01 02",
       "EE 14 05 04 01 00 00 02", "Result type mismatch"},
      {"ReadFileSize", [](TModOps& m) { return ReadFile(m, 1, 0, 2); }, "EE 14 04 03 04 01",
       "EE 14 05 04 01 00 00 02", "Result size mismatch"},
      // ModWriteFile
      {"WriteFile", [](TModOps& m) { return WriteFile(m, 7, 0x1234, 3); }, "EE 15 02 04 03",
       "EE 15 08 04 07 12 34 03 00 01 02", "ok"},
      {"WriteFileCount", [](TModOps& m) { return WriteFile(m, 300, -1, 101); }, "", "",
       "ModFileWrite: count invalid"},
      {"WriteFileFile", [](TModOps& m) { return WriteFile(m, -1, -1, 1); }, "", "",
       "ModFileWrite: file invalid"},
      {"WriteFileAddress", [](TModOps& m) { return WriteFile(m, 0, -1, 1); }, "", "",
       "ModFileWrite: adress invalid"},
      {"WriteFileByte3", [](TModOps& m) { return WriteFile(m, 0, 0, 1); }, "EE 15 03 04 01",
       "EE 15 06 04 00 00 00 01 00", "Result count mismatch"},
      {"WriteFileType", [](TModOps& m) { return WriteFile(m, 0, 0, 1); }, "EE 15 02 05 01",
       "EE 15 06 04 00 00 00 01 00", "Result type mismatch"},
      {"WriteFileByte5", [](TModOps& m) { return WriteFile(m, 0, 0, 1); }, "EE 15 02 04 02",
       "EE 15 06 04 00 00 00 01 00", "Result count mismatch"},
      {"WriteFileSize", [](TModOps& m) { return WriteFile(m, 0, 0, 1); }, "EE 15 02 04 01 00",
       "EE 15 06 04 00 00 00 01 00", "Result size mismatch"},
      // ModReadFileRtu: 24-bit address.
      {"ReadRtu", [](TModOps& m) { return ReadRtu(m, 3, 0xFF01ABCD, 64); }, "EE 14 42 41 05 " + d64,
       "EE 14 06 05 03 01 AB CD 40", "64:00 01 02 03"},
      {"ReadRtuTooBig", [](TModOps& m) { return ReadRtu(m, 3, 0, 245); }, "", "",
       "Block too big to readfile"},
      {"ReadRtuPlus2", [](TModOps& m) { return ReadRtu(m, 3, 0, 1); }, "EE 14 04 02 05 00",
       "EE 14 06 05 03 00 00 00 01", "Result size[+2] mismatch"},
      {"ReadRtuPlus1", [](TModOps& m) { return ReadRtu(m, 3, 0, 1); }, "EE 14 03 03 05 00",
       "EE 14 06 05 03 00 00 00 01", "Result size[+1] mismatch"},
      {"ReadRtuSub", [](TModOps& m) { return ReadRtu(m, 3, 0, 1); }, "EE 14 03 02 04 00",
       "EE 14 06 05 03 00 00 00 01", "Result subfunction mismatch"},
      {"ReadRtuDataMissing", [](TModOps& m) { return ReadRtu(m, 3, 0, 4); }, "EE 14 06 05 05 00",
       "EE 14 06 05 03 00 00 00 04", "Result size mismatch"},
      // ModWriteFileRtu: 244 bytes still fit one frame.
      {"WriteRtu", [](TModOps& m) { return WriteRtu(m, 2, 0x010203, 2); }, "EE 15 06 05",
       "EE 15 08 05 02 01 02 03 02 AB AB", "2"},
      {"WriteRtuTooBig", [](TModOps& m) { return WriteRtu(m, 2, 0, 245); }, "", "",
       "Block too big to writefile"},
      {"WriteRtuSize", [](TModOps& m) { return WriteRtu(m, 2, 0, 1); }, "EE 15 07 05",
       "EE 15 07 05 02 00 00 00 01 AB", "Result size[+1] mismatch"},
      {"WriteRtuSub", [](TModOps& m) { return WriteRtu(m, 2, 0, 1); }, "EE 15 06 04 00",
       "EE 15 07 05 02 00 00 00 01 AB", "Result subfunction mismatch"},
      // ModReadSekans: the device may send fewer bytes than asked for.
      {"SekansShort", [](TModOps& m) { return Sekans(m, 0x01020304, 124); },
       "EE 14 15 14 " + Seq(20, 0x30), "EE 14 06 05 01 02 03 04 7C", "20:30 31 32"},
      {"SekansTooBig", [](TModOps& m) { return Sekans(m, 0, 248); }, "", "",
       "Block too big to ModReadLog"},
      {"SekansPlus1", [](TModOps& m) { return Sekans(m, 0, 2); }, "EE 14 02 02 01 02",
       "EE 14 06 05 00 00 00 00 02", "Result size[+1] mismatch"},
      {"SekansPlus0", [](TModOps& m) { return Sekans(m, 0, 2); }, "EE 14 03 01 01 02",
       "EE 14 06 05 00 00 00 00 02", "Result size[+0] mismatch"},
  };
}

class FileTable : public ::testing::TestWithParam<FileCase> {};

// Errors are caught and compared as text. A row with no expected request also checks that nothing
// was sent, so argument checks must happen before the transaction.
TEST_P(FileTable, RequestAndReply) {
  const FileCase& c = GetParam();
  vektest::ScriptedTransactor tx;
  if (!c.reply.empty()) tx.Reply(FromHex(c.reply));
  TModOps ops(tx);
  std::string got;
  try {
    got = c.op(ops);
  } catch (const EVekError& e) {
    got = e.what();
  }
  EXPECT_EQ(got, c.result);
  if (c.request.empty()) {
    EXPECT_TRUE(tx.sent.empty());
  } else {
    ASSERT_EQ(tx.sent.size(), 1u);
    EXPECT_EQ(Hex(tx.sent[0]), c.request);
  }
}

// Each instance is named after its case, so case names must be valid and unique googletest names.
INSTANTIATE_TEST_SUITE_P(Files, FileTable, ::testing::ValuesIn(Cases()),
                         [](const auto& i) { return std::string(i.param.name); });

// 244 data bytes give a 253-byte request, which is 255 with the two CRC bytes. Byte 2 is 244 + 6 =
// 250, the same n + 6 rule that gives 08 for two bytes in the table.
TEST(ModWriteFileRtu, LargestBlockFitsTheFrame) {
  vektest::ScriptedTransactor tx;
  tx.Reply(FromHex("EE 15 06 05"));
  TModOps ops(tx);
  std::vector<uint8_t> b(244, 1);
  EXPECT_EQ(ops.ModWriteFileRtu(1, 0, 244, b, true), 244);
  ASSERT_EQ(tx.sent.size(), 1u);
  EXPECT_EQ(tx.sent[0].size() + 2, 255u);  // with the CRC
  EXPECT_EQ(tx.sent[0][2], 250);
}

// Address 224 is 0xE0. 16 words of data plus the tag give a register count of 0x11 and a byte
// count of 0x22 (32 + 2). The tag 7 follows the 32 data bytes as 00 07.
TEST(ModWriteBooter, BlockWithTag) {
  vektest::ScriptedTransactor tx;
  tx.Reply(FromHex("EE 10 00 E0 00 11"));
  TModOps ops(tx);
  std::vector<uint8_t> b(32);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(0xA0 + i);
  ops.ModWriteBooter(224, 16, b, 7, true);
  ASSERT_EQ(tx.sent.size(), 1u);
  Bytes want = FromHex("EE 10 00 E0 00 11 22");
  want.insert(want.end(), b.begin(), b.end());
  want.push_back(0x00);
  want.push_back(0x07);
  EXPECT_EQ(Hex(tx.sent[0]), Hex(want));
}

// Counts 0 and 101 both give the same message, and nothing is sent for either.
TEST(ModWriteBooter, CountChecked) {
  vektest::ScriptedTransactor tx;
  TModOps ops(tx);
  std::vector<uint8_t> b(300);
  for (uint16_t c : {0, 101}) {
    try {
      ops.ModWriteBooter(224, c, b, 1, true);
      FAIL();
    } catch (const EVekError& e) {
      EXPECT_STREQ(e.what(), "Requested write count invalid");
    }
  }
  EXPECT_TRUE(tx.sent.empty());
}

// The reply holds four data bytes and its two count bytes agree (05, 04), but the buffer has room
// for only two, so the call must throw.
TEST(ModReadSekans, NeverWritesPastTheBuffer) {
  vektest::ScriptedTransactor tx;
  tx.Reply(FromHex("EE 14 05 04 01 02 03 04"));
  TModOps ops(tx);
  std::vector<uint8_t> b(2);
  EXPECT_THROW(ops.ModReadSekans(0, 2, b, true), EVekError);
}

}  // namespace
