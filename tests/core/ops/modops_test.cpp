// Request bytes, reply checks and conversions of the register, coil and echo operations.
#include "comms/modops.h"

#include <gtest/gtest.h>

#include "opsfakes.h"

using namespace vek;
using vektest::FromHex;
using vektest::Hex;

namespace {

// One register, coil or echo case. Replies are queued in order, and the requests are compared as
// hex strings in the order they were sent.
struct OpCase {
  const char* name;
  std::function<std::string(TModOps&)> op;  // returns the result as text
  std::vector<std::string> replies;         // one per transaction (without the CRC)
  std::vector<std::string> requests;        // expected requests
  std::string result;                       // expected result, or the error text
};

void PrintTo(const OpCase& c, std::ostream* os) {
  *os << c.name;
}

// Joins words as decimal numbers separated by commas, for example 1,258.
std::string Words(const std::vector<uint16_t>& w) {
  std::string s;
  for (uint16_t v : w) {
    if (!s.empty()) s += ',';
    s += std::to_string(v);
  }
  return s;
}

// A request is the function code followed by a big-endian start address and count. An address
// above 16 bits loses its high bits, so 0x1ABCD goes out as AB CD. In replies, a byte count that
// is not twice the registers asked is a count mismatch, and more or fewer data bytes than that
// count is a size mismatch.
std::vector<OpCase> Cases() {
  return {
      {"ModRead",
       [](TModOps& m) { return std::to_string(m.ModRead(0x000F, true)); },
       {"EE 03 02 12 34"},
       {"EE 03 00 0F 00 01"},
       "4660"},
      {"ModReadHighAddressBitsDropped",
       [](TModOps& m) { return std::to_string(m.ModRead(0x1ABCD, false)); },
       {"EE 03 02 FF FF"},
       {"EE 03 AB CD 00 01"},
       "65535"},
      {"ModReadCountMismatch",
       [](TModOps& m) { return std::to_string(m.ModRead(1, true)); },
       {"EE 03 04 00 01 00 02"},
       {"EE 03 00 01 00 01"},
       "Result count mismatch"},
      {"ModReadSizeMismatch",
       [](TModOps& m) { return std::to_string(m.ModRead(1, true)); },
       {"EE 03 02 00 01 00"},
       {"EE 03 00 01 00 01"},
       "Result size mismatch"},
      {"ModReadShortReply",
       [](TModOps& m) { return std::to_string(m.ModRead(1, true)); },
       {"EE 03 02"},
       {"EE 03 00 01 00 01"},
       "Result size mismatch"},
      {"ModReadLongLowWordFirst",
       [](TModOps& m) { return std::to_string(m.ModReadLong(0x0010, true)); },
       {"EE 03 04 C3 D4 A1 B2"},
       {"EE 03 00 10 00 02"},
       std::to_string(0xA1B2C3D4u)},
      {"ModReadLongCount",
       [](TModOps& m) { return std::to_string(m.ModReadLong(0x10, true)); },
       {"EE 03 02 C3 D4"},
       {"EE 03 00 10 00 02"},
       "Result count mismatch"},
      {"ModReadLongSize",
       [](TModOps& m) { return std::to_string(m.ModReadLong(0x10, true)); },
       {"EE 03 04 C3 D4 A1"},
       {"EE 03 00 10 00 02"},
       "Result size mismatch"},
      {"ModReadMulti",
       [](TModOps& m) {
         std::vector<uint16_t> b(2);
         // Reply words 0001 and 0102 give 1 and 258.
         m.ModReadMulti(0x80, 2, b, true);
         return Words(b);
       },
       {"EE 03 04 00 01 01 02"},
       {"EE 03 00 80 00 02"},
       "1,258"},
      {"ModReadMultiZero",
       [](TModOps& m) {
         // The buffer is large, so only the count check can fail; 0 and 124 are both refused
         // before anything is sent.
         std::vector<uint16_t> b(200);
         m.ModReadMulti(0, 0, b, true);
         return std::string();
       },
       {},
       {},
       "Requested read count invalid"},
      {"ModReadMulti124",
       [](TModOps& m) {
         std::vector<uint16_t> b(200);
         m.ModReadMulti(0, 124, b, true);
         return std::string();
       },
       {},
       {},
       "Requested read count invalid"},
      {"ModReadMulti123IsSent",
       [](TModOps& m) {
         std::vector<uint16_t> b(200);
         // 123 registers (0x7B) passes the checks and is sent. With no reply scripted the call
         // ends in No Response, which shows the request went out.
         m.ModReadMulti(0, 123, b, true);
         return std::string();
       },
       {},
       {"EE 03 00 00 00 7B"},
       "No Response"},
      {"ModReadMultiCount",
       [](TModOps& m) {
         // The reply's byte count 02 covers one register, but two were asked for.
         std::vector<uint16_t> b(2);
         m.ModReadMulti(0, 2, b, true);
         return Words(b);
       },
       {"EE 03 02 00 01 00 02"},
       {"EE 03 00 00 00 02"},
       "Result count mismatch"},
      {"ModReadMulti0x04",
       [](TModOps& m) {
         std::vector<uint16_t> b(1);
         // Same layout as 0x03 but with function 04; reply BEEF gives 48879.
         m.ModReadMulti0x04(0x0102, 1, b, false);
         return Words(b);
       },
       {"EE 04 02 BE EF"},
       {"EE 04 01 02 00 01"},
       "48879"},
      {"ModReadMulti0x04Count",
       [](TModOps& m) {
         std::vector<uint16_t> b(200);
         m.ModReadMulti0x04(0, 124, b, false);
         return std::string();
       },
       {},
       {},
       "Requested read count invalid"},
      {"ModReadCoilsNine",
       [](TModOps& m) {
         // Nine coils pack into two bytes, here 0xAA and 0x01, which are 170 and 1.
         std::vector<uint8_t> b(2);
         m.ModReadCoils(0x0013, 9, b, true);
         return std::to_string(b[0]) + "," + std::to_string(b[1]);
       },
       {"EE 01 02 AA 01"},
       {"EE 01 00 13 00 09"},
       "170,1"},
      {"ModReadCoilsCount",
       [](TModOps& m) {
         std::vector<uint8_t> b(2);
         // Byte count 01 is too small for nine coils, which need two bytes.
         m.ModReadCoils(0, 9, b, true);
         return std::string();
       },
       {"EE 01 01 AA"},
       {"EE 01 00 00 00 09"},
       "Result count mismatch"},
      {"ModReadCoilsSize",
       [](TModOps& m) {
         std::vector<uint8_t> b(2);
         // Byte count 02 is given, but only one coil byte follows.
         m.ModReadCoils(0, 9, b, true);
         return std::string();
       },
       {"EE 01 02 AA"},
       {"EE 01 00 00 00 09"},
       "Result size mismatch"},
      {"ModReadCoilsZero",
       [](TModOps& m) {
         std::vector<uint8_t> b(300);
         m.ModReadCoils(0, 0, b, true);
         return std::string();
       },
       {},
       {},
       "Requested read coil count invalid"},
      {"ModReadCoils1985",
       [](TModOps& m) {
         // Coil counts run from 1 to 1984; 1985 is refused, and 1984 (07 C0) is sent.
         std::vector<uint8_t> b(300);
         m.ModReadCoils(0, 1985, b, true);
         return std::string();
       },
       {},
       {},
       "Requested read coil count invalid"},
      {"ModReadCoils1984IsSent",
       [](TModOps& m) {
         std::vector<uint8_t> b(300);
         m.ModReadCoils(0, 1984, b, true);
         return std::string();
       },
       {},
       {"EE 01 00 00 07 C0"},
       "No Response"},
      {"ModReadInputs",
       [](TModOps& m) {
         std::vector<uint8_t> b(1);
         // Discrete inputs use function 02; the single reply byte 0x81 reads as 129.
         m.ModReadInputs(0xB100, 8, b, false);
         return std::to_string(b[0]);
       },
       {"EE 02 01 81"},
       {"EE 02 B1 00 00 08"},
       "129"},
      {"ModWriteCoilOn",
       [](TModOps& m) {
         // On is sent as FF 00, and off as 00 00 in the next case.
         m.ModWriteCoil(uint16_t(0xB100), true, true);
         return std::string("ok");
       },
       {"EE 05 B1 00 FF 00"},
       {"EE 05 B1 00 FF 00"},
       "ok"},
      {"ModWriteCoilOff",
       [](TModOps& m) {
         m.ModWriteCoil(uint16_t(1), false, true);
         return std::string("ok");
       },
       {"EE 05 00 01 00 00"},
       {"EE 05 00 01 00 00"},
       "ok"},
      {"ModWriteCoilByte",
       [](TModOps& m) {
         // The byte overload places the given byte first in the value field, so 0x12 goes out as
         // 12 00.
         m.ModWriteCoil(uint16_t(2), uint8_t(0x12), true);
         return std::string("ok");
       },
       {"EE 05 00 02 12 00"},
       {"EE 05 00 02 12 00"},
       "ok"},
      {"ModWriteIsFunction10",
       [](TModOps& m) {
         // A single-register write goes out as function 0x10 with count 1 and byte count 2.
         m.ModWrite(15, 0x5AA5, true);
         return std::string("ok");
       },
       // The echoed address and count are not compared.
       {"EE 10 12 34 56 78"},
       {"EE 10 00 0F 00 01 02 5A A5"},
       "ok"},
      {"ModWrite2",
       [](TModOps& m) {
         // Two words give count 2 and byte count 4; ModWrite4 below gives 4 and 8, with 0xFFFF
         // sent as FF FF.
         m.ModWrite2(0x20, 0x0102, 0x0304, true);
         return std::string("ok");
       },
       {"EE 10 00 20 00 02"},
       {"EE 10 00 20 00 02 04 01 02 03 04"},
       "ok"},
      {"ModWrite4",
       [](TModOps& m) {
         m.ModWrite4(0x20, 1, 2, 3, 0xFFFF, true);
         return std::string("ok");
       },
       {"EE 10 00 20 00 04"},
       {"EE 10 00 20 00 04 08 00 01 00 02 00 03 FF FF"},
       "ok"},
      {"ModWriteLongLowWordFirst",
       [](TModOps& m) {
         // Low word first, matching ModReadLong: C3 D4 goes out before A1 B2.
         m.ModWriteLong(0x0010, 0xA1B2C3D4, true);
         return std::string("ok");
       },
       {"EE 10 00 10 00 02"},
       {"EE 10 00 10 00 02 04 C3 D4 A1 B2"},
       "ok"},
      {"ModWriteMulti",
       [](TModOps& m) {
         const std::vector<uint16_t> b{0x1122, 0x3344, 0x5566};
         m.ModWriteMulti(0x80, 3, b, true);
         return std::string("ok");
       },
       {"EE 10 00 80 00 03"},
       {"EE 10 00 80 00 03 06 11 22 33 44 55 66"},
       "ok"},
      {"ModWriteMultiZero",
       [](TModOps& m) {
         // As for reads, counts 0 and 124 are refused before anything is sent.
         const std::vector<uint16_t> b(200);
         m.ModWriteMulti(0, 0, b, true);
         return std::string();
       },
       {},
       {},
       "Requested write count invalid"},
      {"ModWriteMulti124",
       [](TModOps& m) {
         const std::vector<uint16_t> b(200);
         m.ModWriteMulti(0, 124, b, true);
         return std::string();
       },
       {},
       {},
       "Requested write count invalid"},
      {"ModWriteMultiPart256",
       [](TModOps& m) {
         // The part variants check the total count too: 256 is refused even though each block
         // would be only 32 words.
         const std::vector<uint16_t> b(300);
         m.ModWriteMultiPart(0, 256, b, 32, true);
         return std::string();
       },
       {},
       {},
       "Requested write count invalid"},
      {"ModReadMultiPart256",
       [](TModOps& m) {
         std::vector<uint16_t> b(300);
         m.ModReadMultiPart(0, 256, b, 32, true);
         return std::string();
       },
       {},
       {},
       "Requested read count invalid"},
      {"ModEcho",
       [](TModOps& m) { return std::to_string(m.ModEcho(0, 0x000F, true)); },
       {"EE 08 00 00 00 0F"},
       {"EE 08 00 00 00 0F"},
       "15"},
      {"ModEchoSubNotCompared",
       [](TModOps& m) { return std::to_string(m.ModEcho(0, 0x000F, true)); },
       {"EE 08 00 07 00 0F"},
       {"EE 08 00 00 00 0F"},
       "15"},
      {"ModEchoMismatch",
       [](TModOps& m) { return std::to_string(m.ModEcho(0, 0x000F, true)); },
       {"EE 08 00 00 00 0E"},
       {"EE 08 00 00 00 0F"},
       "Result echo mismatch"},
      {"ModEchoSize",
       [](TModOps& m) { return std::to_string(m.ModEcho(0, 0x000F, true)); },
       {"EE 08 00 00 00 0F 00"},
       {"EE 08 00 00 00 0F"},
       "Result size mismatch"},
  };
}

class OpTable : public ::testing::TestWithParam<OpCase> {};

// Errors are caught and compared as text, so a case can expect either a result or a message. Every
// case checks the exact requests sent, which is none for rejected arguments.
TEST_P(OpTable, RequestAndReply) {
  const OpCase& c = GetParam();
  vektest::ScriptedTransactor tx;
  for (const auto& r : c.replies) tx.Reply(FromHex(r));
  TModOps ops(tx);
  std::string got;
  try {
    got = c.op(ops);
  } catch (const EVekError& e) {
    got = e.what();
  }
  EXPECT_EQ(got, c.result);
  std::vector<std::string> sent;
  for (const auto& q : tx.sent) sent.push_back(Hex(q));
  EXPECT_EQ(sent, c.requests);
}

INSTANTIATE_TEST_SUITE_P(Ops, OpTable, ::testing::ValuesIn(Cases()),
                         [](const auto& i) { return std::string(i.param.name); });

// Same rule as PartPieces: ceil(n/part) blocks of ceil(n/blocks) words each, with the last taking
// the rest. 255/32 gives 8 blocks, seven of 32 and a last of 31.
TEST(PartSplit, EvenBlocks) {
  const struct {
    int32_t n, part;
    std::vector<int32_t> sizes;
  } cases[] = {
      {119, 32, {30, 30, 30, 29}},
      {117, 64, {59, 58}},
      {255, 32, {32, 32, 32, 32, 32, 32, 32, 31}},
      {32, 32, {32}},
      {33, 32, {17, 16}},
      {1, 32, {1}},
      {5, 1, {1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(PartSplit(c.n, c.part), c.sizes) << c.n << "/" << c.part;
}

// Replies to every 0x03 request with the register's own address as its value.
struct AddressEcho : vektest::ScriptedTransactor {
  // The 1-based index of the transaction that throws; -1 never matches.
  int failAt = -1;
  // The request is recorded before the failure check, so a failing transaction still counts in
  // sent.
  Bytes ModTxRx(const Bytes& q, bool log) override {
    sent.push_back(q);
    logs.push_back(log);
    if (int(sent.size()) == failAt) throw EVekError("Modbus Device Busy");
    // Start address and count are read big-endian from request bytes 2 to 5.
    const uint16_t a = uint16_t(q[2] << 8 | q[3]), n = uint16_t(q[4] << 8 | q[5]);
    // A 0x10 write is answered with the first six bytes of its request.
    if (q[1] == 0x10) return Bytes(q.begin(), q.begin() + 6);
    // Any other request is answered as a 0x03 read with byte count 2n, and each register's value
    // is its own address.
    Bytes r{q[0], 0x03, uint8_t(2 * n)};
    for (uint16_t i = 0; i < n; ++i) {
      r.push_back(uint8_t((a + i) >> 8));
      r.push_back(uint8_t((a + i) & 0xFF));
    }
    return r;
  }
};

TEST(ModReadMultiPart, SequenceRecordInFourBlocks) {
  AddressEcho tx;
  TModOps ops(tx);
  std::vector<uint16_t> b(119);
  // 119 words in blocks of at most 32 go out as four requests of 30, 30, 30 and 29 at consecutive
  // starts.
  ops.ModReadMultiPart(128, 119, b, 32, true);
  ASSERT_EQ(tx.sent.size(), 4u);
  const int addr[] = {128, 158, 188, 218}, count[] = {30, 30, 30, 29};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tx.sent[i][2] << 8 | tx.sent[i][3], addr[i]);
    EXPECT_EQ(tx.sent[i][4] << 8 | tx.sent[i][5], count[i]);
  }
  // Each word equals its register address, which shows that every block landed at its own offset
  // in b.
  for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], 128 + i);
}

// The second transaction throws. The first block's 30 words stay in b (b[29] = 128 + 29 = 157),
// b[30] stays 0, and no third request is sent.
TEST(ModReadMultiPart, ErrorEndsTheOperationAndKeepsWordsRead) {
  AddressEcho tx;
  tx.failAt = 2;
  TModOps ops(tx);
  std::vector<uint16_t> b(119, 0);
  try {
    ops.ModReadMultiPart(128, 119, b, 32, true);
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Modbus Device Busy");
  }
  EXPECT_EQ(tx.sent.size(), 2u);
  EXPECT_EQ(b[29], 157);
  EXPECT_EQ(b[30], 0);
}

// 117 words at 64 per block make blocks of 59 and 58, and the first request is 7 header bytes plus
// 118 data bytes. The second starts at 0x200 + 59 = 0x23B with count 0x3A = 58 and byte count 0x74
// = 116, and its first word is b[59] = 0x13B.
TEST(ModWriteMultiPart, BlocksCarryTheirSliceOfTheBuffer) {
  AddressEcho tx;
  TModOps ops(tx);
  std::vector<uint16_t> b(117);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint16_t(0x100 + i);
  ops.ModWriteMultiPart(0x200, 117, b, 64, true);
  ASSERT_EQ(tx.sent.size(), 2u);
  EXPECT_EQ(tx.sent[0].size(), 7u + 2 * 59);
  EXPECT_EQ(Hex(Bytes(tx.sent[1].begin(), tx.sent[1].begin() + 9)), "EE 10 02 3B 00 3A 74 01 3B");
}

// Records what a run of pieces told, and gives up before transaction cancelAt (from 1).
struct PieceLog : IPieceProgress {
  std::vector<std::string> told;
  // asked counts the calls to Cancelled; cancelAt is the 1-based call that returns true.
  int asked = 0, cancelAt = -1;
  void Piece(int k, int n, bool write) override {
    told.push_back((write ? "write " : "read ") + std::to_string(k) + "/" + std::to_string(n));
  }
  void PiecesDone() override { told.push_back("done"); }
  // Returns true only on the call whose number equals cancelAt.
  bool Cancelled() override { return ++asked == cancelAt; }
};

// Only runs of more than one piece report pieces and done, but Cancelled is asked before every
// transaction: 4 + 2 + 1 + 1 = 8.
TEST(ModOpsPieces, EachPieceIsToldBeforeItGoesAndTheEndAfterTheLast) {
  AddressEcho tx;
  TModOps ops(tx);
  PieceLog log;
  ops.SetProgress(&log);
  std::vector<uint16_t> b(119);
  ops.ModReadMultiPart(128, 119, b, 32, true);
  ops.ModWriteMultiPart(0x200, 117, b, 64, true);
  // one piece is no run
  ops.ModReadMultiPart(128, 20, b, 32, true);
  ops.ModRead(1, true);
  EXPECT_EQ(log.told, (std::vector<std::string>{"read 1/4", "read 2/4", "read 3/4", "read 4/4",
                                                "done", "write 1/2", "write 2/2", "done"}));
  EXPECT_EQ(log.asked, 8);  // before every transaction
}

// The piece is told before Cancelled is asked. Cancelling at call k therefore leaves k - 1
// requests sent and k pieces told, followed by done; at 1 nothing is sent.
TEST(ModOpsPieces, CancelStopsBeforeTheNextTransactionAndEndsTheRun) {
  for (int at : {1, 3, 4}) {
    AddressEcho tx;
    TModOps ops(tx);
    PieceLog log;
    log.cancelAt = at;
    ops.SetProgress(&log);
    std::vector<uint16_t> b(119, 0);
    try {
      ops.ModReadMultiPart(128, 119, b, 32, true);
      ADD_FAILURE() << at;
    } catch (const EVekError& e) {
      EXPECT_STREQ(e.what(), "User-Break...");
    }
    EXPECT_EQ(tx.sent.size(), size_t(at - 1)) << at;
    EXPECT_EQ(log.told.back(), "done") << at;
    EXPECT_EQ(log.told.size(), size_t(at + 1)) << at;
    // the next operation runs again
    EXPECT_EQ(ops.ModRead(7, true), 7);
  }
}

// A transaction error also closes the run, with done after the last piece told.
TEST(ModOpsPieces, AFailedPieceEndsTheRunToo) {
  AddressEcho tx;
  tx.failAt = 2;
  TModOps ops(tx);
  PieceLog log;
  ops.SetProgress(&log);
  std::vector<uint16_t> b(119);
  EXPECT_THROW(ops.ModReadMultiPart(128, 119, b, 32, true), EVekError);
  EXPECT_EQ(log.told, (std::vector<std::string>{"read 1/4", "read 2/4", "done"}));
}

// Each call's log flag is passed to the transactor as given.
TEST(ModOps, LogFlagReachesTheTransactor) {
  vektest::ScriptedTransactor tx;
  tx.Reply(FromHex("EE 03 02 00 00"));
  tx.Reply(FromHex("EE 03 02 00 00"));
  TModOps ops(tx);
  ops.ModRead(0, true);
  ops.ModRead(0, false);
  EXPECT_EQ(tx.logs, (std::vector<bool>{true, false}));
}

// The transactor's error message reaches the caller unchanged.
TEST(ModOps, TransactionErrorsPassThroughUnchanged) {
  vektest::ScriptedTransactor tx;
  tx.Fail("Modbus, Unknown Error=$06");
  TModOps ops(tx);
  try {
    ops.ModRead(0, true);
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Modbus, Unknown Error=$06");
  }
}

// A 3-word buffer cannot hold 4 registers, so the call throws before any request is sent.
TEST(ModOps, SmallBufferIsRefusedBeforeSending) {
  vektest::ScriptedTransactor tx;
  TModOps ops(tx);
  std::vector<uint16_t> b(3);
  EXPECT_THROW(ops.ModReadMulti(0, 4, b, true), EVekError);
  EXPECT_TRUE(tx.sent.empty());
}

}  // namespace
