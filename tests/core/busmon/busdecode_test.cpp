// Heard transactions in the family's words: named from the register maps where the model of
// the address is known or learnt, plain Modbus elsewhere.
#include "busmon/busdecode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bytes.h"
#include "raised.h"

namespace vek {
namespace {

using vektest::FromHex;
using vektest::Message;
using vektest::WithCrc;

tBusTx Tx(const std::string& request, const std::string& reply,
          eBusError error = eBusError::None) {
  tBusTx t;
  t.request = WithCrc(FromHex(request));
  if (!reply.empty()) t.reply = WithCrc(FromHex(reply));
  t.node = t.request[0];
  t.function = t.request[1];
  t.error = error;
  return t;
}

// A read reply of n registers, all zero but the given ones (register offset, value).
std::string ReadReply(uint8_t node, int n, std::initializer_list<std::pair<int, uint16_t>> set) {
  Bytes b{node, 0x03, uint8_t(2 * n)};
  b.resize(3 + size_t(2 * n), 0);
  for (auto [k, v] : set) b[3 + size_t(2 * k)] = uint8_t(v >> 8), b[4 + size_t(2 * k)] = uint8_t(v);
  return vektest::Hex(b);
}

// One transaction heard (request and reply without their CRCs) and the text it gives.
struct Case {
  std::string request, reply;
  std::string want;
  eBusError error = eBusError::None;
};

// The cases in order through one decoder (what it learns from one holds for the next).
void Check(TBusDecoder& d, const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(d.Decode(Tx(c.request, c.reply, c.error)), c.want) << c.request;
}

std::string Zeros(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " 00";
  return s;
}

TEST(BusDecode, NamesFromTheRegisterMapOfAGivenModel) {
  TBusDecoder d;
  d.Given("753@1");
  Check(d, {
               // Status: GirAkt (53) inputs 3 and 9, Gi2Akt (64) input 17, StaFlg (51) relay 1.
               {"01 03 00 30 00 25", ReadReply(1, 37, {{5, 0x0104}, {16, 0x0001}, {3, 0x0101}}),
                "753@1 read status 48..84: inputs 3, 9, 17 in alarm; horn on"},
               // Part of the record: what the words read say, no more.
               {"01 03 00 30 00 1A", ReadReply(1, 26, {{5, 0x0004}, {10, 0x0100}}),
                "753@1 read status 48..73: input 3 in alarm; input 9 acknowledged; horn off"},
               {"01 03 00 33 00 01", ReadReply(1, 1, {{0, 0x0008}}), "753@1 read status 51: horn off; test"},
               {"01 10 00 0F 00 01 02 5A A5", "01 10 00 0F 00 01", "753@1 write 15 = $5AA5 unlock"},
               {"01 10 00 0F 00 01 02 00 84", "01 10 00 0F 00 01", "753@1 write 15 = $0084 key ACK"},
               {"01 10 00 0F 00 01 02 00 05", "01 10 00 0F 00 01",
                "753@1 write 15 = $0005 toggle input 5"},
               // The 119-word record in parts of 32 goes as 30, 30, 30, 29 registers.
               {"01 03 00 BC 00 1E", ReadReply(1, 30, {}),
                "753@1 read sequence record 188..217 piece 3 of 4"},
               {"01 10 00 10 00 02 04 00 05 00 14", "01 10 00 10 00 02",
                "753@1 write timers 16..17: SetTmo 5, ClrTmo 20"},
               {"01 10 0D 00 00 08 10 00 11 00 00 00 00 00 00 FF EE 00 00 00 00 00 00",
                "01 10 0D 00 00 08", "753@1 write remote inputs 3328..3335: inputs 1, 5 on"},
               {"01 05 B0 04 FF 00", "01 05 B0 04 FF 00", "753@1 write remote input 5 on"},
               {"01 05 B1 23 FF 00", "01 05 B1 23 FF 00", "753@1 activate input 36"},
               {"01 03 00 0E 00 01", "01 03 02 00 01", "753@1 read address 14: address 1"},
               // A failed transaction says what was asked only.
               {"01 03 00 30 00 25", "01 83 02", "753@1 read status 48..84", eBusError::Exception},
               {"01 03 00 30 00 25", "", "753@1 read status 48..84", eBusError::NoReply},
           });
}

TEST(BusDecode, LearnsModelRevisionAndAddressFromTheIdentificationHeard) {
  TBusDecoder d;
  // Nothing known: plain Modbus.
  EXPECT_EQ(d.Decode(Tx("05 03 00 9B 00 1B", ReadReply(5, 27, {{0, 1}, {1, 2}}))),
            "read 155..181: 0x0001 0x0002 0x0000 0x0000 0x0000 0x0000 0x0000 0x0000 ... (27 values)");
  EXPECT_EQ(d.NodeOf(5), nullptr);
  // The boot identity names the model, the application identity its revision (8: the short
  // record of 105 words, in parts of 27, 27, 27, 24).
  EXPECT_EQ(d.Decode(Tx("05 03 00 02 00 01", "05 03 02 65 8A")),
            "753@5 read boot identity 2: 8A.101 Vek753-MX");
  EXPECT_EQ(d.Decode(Tx("05 03 00 01 00 01", "05 03 02 08 8A")),
            "753@5 read application identity 1: application 8");
  EXPECT_EQ(d.Decode(Tx("05 03 00 9B 00 1B", ReadReply(5, 27, {}))),
            "753@5 read sequence record 155..181 piece 2 of 4");
  ASSERT_NE(d.NodeOf(5), nullptr);
  EXPECT_TRUE(d.NodeOf(5)->learnt);
  EXPECT_EQ(d.NodeOf(5)->appSof, 8);
  // At the service address the device tells its own address: it is that model there too.
  EXPECT_EQ(d.Decode(Tx("EE 03 00 00 00 01", "EE 03 02 65 57")),
            "384@238 read boot identity 0: 57.101 Vek384-SX board R1 boot 101");
  EXPECT_EQ(d.Decode(Tx("EE 03 00 0E 00 01", "EE 03 02 00 07")), "384@238 read address 14: address 7");
  EXPECT_EQ(d.Label(7), "384@7");
  // The calibration record's 61 words go in parts of 31 and 30.
  EXPECT_EQ(d.Decode(Tx("07 10 0C 00 00 1F 3E" + Zeros(62), "07 10 0C 00 00 1F")),
            "384@7 write calibration record 3072..3102 piece 1 of 2");
}

TEST(BusDecode, RtuFilesInPiecesOfTheSizeItsDescriptorTold) {
  TBusDecoder d;
  d.Given("rtu@1");
  // Descriptor of F1 at 0x0F10: Spc, then Siz = 200 (low word first).
  EXPECT_EQ(d.Decode(Tx("01 03 0F 10 00 0E", ReadReply(1, 14, {{2, 200}}))),
            "rtu@1 read descriptor of F1 3856..3869: size 200");
  Bytes reply{0x01, 0x14, 66, 65, 0x05};
  reply.resize(5 + 64, 0);
  EXPECT_EQ(d.Decode(Tx("01 14 06 05 F1 00 00 40 40", vektest::Hex(reply))),
            "rtu@1 read file F1 piece 2 of 4 (64 bytes)");
  EXPECT_EQ(d.Decode(Tx("01 14 06 05 B2 00 00 40 40", "", eBusError::NoReply)),
            "rtu@1 read file B2 piece 2 (64 bytes)");
  EXPECT_EQ(d.Decode(Tx("01 10 03 11 00 01 02 C1 0F", "01 10 03 11 00 01")),
            "rtu@1 write 785 = $C10F Reboot System");
}

TEST(BusDecode, PlainModbusForUnknownAddresses) {
  TBusDecoder d;
  Check(d, {
               {"09 10 00 0F 00 01 02 5A A5", "09 10 00 0F 00 01", "write 15 = $5AA5"},
               {"09 01 B0 00 00 10", "09 01 02 11 80",
                "read coils 0xB000..0xB00F: on: 0xB000, 0xB004, 0xB00F"},
               {"09 05 B0 04 00 00", "09 05 B0 04 00 00", "write coil 0xB004 off"},
               {"09 08 00 00 00 0F", "09 08 00 00 00 0F", "echo $000F: returned $000F"},
               {"09 14 05 04 01 00 40 40", "", "read file record 1 piece 2 (64 bytes)",
                eBusError::NoReply},
               {"09 2B 0E 01 00", "", "function 0x2B", eBusError::NoReply},
           });
}

TEST(BusDecode, GivenModelsAreChecked) {
  TBusDecoder d;
  EXPECT_EQ(Message([&] { d.Given("753"); }), "'753' is not MODEL@ADDRESS, such as 753@1");
  EXPECT_EQ(Message([&] { d.Given("999@1"); }),
            "unknown model '999' (one of 271, 272, 381, 382, 383, 384, 751, 752, 753, 493, 494, rtu)");
  EXPECT_EQ(Message([&] { d.Given("753@0"); }), "'753@0': the address must be 1-255");
  EXPECT_EQ(Message([&] { d.Given("753@x"); }), "'753@x': the address must be 1-255");
  EXPECT_EQ(Message([&] { d.Given("Karv55@$1F"); }), "");
  EXPECT_EQ(d.Label(31), "493@31");
}

}  // namespace
}  // namespace vek
