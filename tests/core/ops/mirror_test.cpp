// What traced operations show on the port window's diagnostic pages.
#include <gtest/gtest.h>

#include "comms/modops.h"
#include "opsfakes.h"

using namespace vek;
using vektest::FromHex;
using Calls = std::vector<std::string>;

namespace {

// ops is declared last so that tx and diag, which it is constructed from, are already initialized
// when it is built.
struct Rig {
  vektest::ScriptedTransactor tx;
  vektest::RecordingDiag diag;
  TModOps ops{tx, &diag};
};

// A traced read reports in this order: clear, start address, register count, the values read as
// hex words, then copy.
TEST(Mirror, ReadMultiTraced) {
  Rig r;
  r.tx.Reply(FromHex("EE 03 04 00 01 AB CD"));
  std::vector<uint16_t> b(2);
  r.ops.ModReadMulti(0x80, 2, b, true);
  EXPECT_EQ(r.diag.calls, (Calls{"ReadRegs clear", "ReadRegs Address 0x0080", "ReadRegs Count 2",
                                 "ReadRegs add 0x0001 0xABCD", "ReadRegs copy"}));
}

// With the trace flag false, nothing is recorded until diag.flow is set; after that the same
// untraced poll records five entries.
TEST(Mirror, PollingShowsNothingUnlessLogFlow) {
  Rig r;
  r.tx.Reply(FromHex("EE 03 02 00 01"));
  r.ops.ModRead(1, false);
  EXPECT_TRUE(r.diag.calls.empty());
  r.diag.flow = true;
  r.tx.Reply(FromHex("EE 03 02 00 01"));
  r.ops.ModRead(1, false);
  EXPECT_EQ(r.diag.calls.size(), 5u);
}

// The two registers of a long appear as one value, low word first: reply words C3D4 and A1B2 show
// as 0xA1B2C3D4.
TEST(Mirror, ReadLongShowsOneEightDigitValue) {
  Rig r;
  r.tx.Reply(FromHex("EE 03 04 C3 D4 A1 B2"));
  r.ops.ModReadLong(0x10, true);
  EXPECT_EQ(r.diag.calls[2], "ReadRegs Count 2");
  EXPECT_EQ(r.diag.calls[3], "ReadRegs add 0xA1B2C3D4");
}

// The 0x04 read records copy even when untraced, and still does when the transaction throws.
TEST(Mirror, Input0x04CopiesEvenUntraced) {
  Rig r;
  r.tx.Reply(FromHex("EE 04 02 00 01"));
  std::vector<uint16_t> b(1);
  r.ops.ModReadMulti0x04(0, 1, b, false);
  EXPECT_EQ(r.diag.calls, (Calls{"ReadRegs copy"}));
  r.diag.calls.clear();
  r.tx.Fail("No Response");
  EXPECT_THROW(r.ops.ModReadMulti0x04(0, 1, b, false), EVekError);
  EXPECT_EQ(r.diag.calls, (Calls{"ReadRegs copy"}));
}

// Address and total count are shown once; each block then adds its own values and a copy, here
// three words and then two.
TEST(Mirror, ReadPartOneLinePerBlock) {
  Rig r;
  r.tx.Reply(FromHex("EE 03 06 00 01 00 02 00 03"));
  r.tx.Reply(FromHex("EE 03 04 00 04 00 05"));
  std::vector<uint16_t> b(5);
  r.ops.ModReadMultiPart(0, 5, b, 3, true);
  EXPECT_EQ(r.diag.calls, (Calls{"ReadRegs clear", "ReadRegs Address 0x0000", "ReadRegs Count 5",
                                 "ReadRegs add 0x0001 0x0002 0x0003", "ReadRegs copy",
                                 "ReadRegs add 0x0004 0x0005", "ReadRegs copy"}));
}

// Nine coils take two reply bytes, and each byte is shown both as hex and as eight bits.
TEST(Mirror, CoilsAsHexAndBits) {
  Rig r;
  r.tx.Reply(FromHex("EE 01 02 AA 01"));
  std::vector<uint8_t> b(2);
  r.ops.ModReadCoils(0x13, 9, b, true);
  EXPECT_EQ(r.diag.calls, (Calls{"Coils clear", "Coils Address 0x0013", "Coils Count 9",
                                 "Coils add 0xAA=10101010 0x01=00000001", "Coils copy"}));
}

TEST(Mirror, WriteCoil) {
  Rig r;
  r.tx.Reply(FromHex("EE 05 00 13 FF 00"));
  r.ops.ModWriteCoil(uint16_t(0x13), true, true);
  EXPECT_EQ(r.diag.calls,
            (Calls{"WriteCoil Address 0x0013", "WriteCoil Value 255", "WriteCoil copy"}));
}

// A write is shown even when its transaction fails, and the error still reaches the caller.
TEST(Mirror, WriteShownAlsoWhenItFailed) {
  Rig r;
  r.tx.Fail("No Response");
  EXPECT_THROW(r.ops.ModWrite(15, 0x8888, true), EVekError);
  EXPECT_EQ(r.diag.calls,
            (Calls{"WriteReg Address 0x000F", "WriteReg Value 0x8888", "WriteReg copy"}));
}

// For a long write the value is added before the address and count, unlike reads. A multi-part
// write shows address and total count once, then an add and a copy per block.
TEST(Mirror, WriteLongAndMultiPart) {
  Rig r;
  r.tx.Reply(FromHex("EE 10 00 10 00 02"));
  r.ops.ModWriteLong(0x10, 0xA1B2C3D4, true);
  EXPECT_EQ(r.diag.calls,
            (Calls{"WriteRegs clear", "WriteRegs add 0xA1B2C3D4", "WriteRegs Address 0x0010",
                   "WriteRegs Count 2", "WriteRegs copy"}));
  r.diag.calls.clear();
  r.tx.Reply(FromHex("EE 10 00 00 00 02"));
  r.tx.Reply(FromHex("EE 10 00 02 00 01"));
  const std::vector<uint16_t> b{1, 2, 3};
  r.ops.ModWriteMultiPart(0, 3, b, 2, true);
  EXPECT_EQ(r.diag.calls, (Calls{"WriteRegs clear", "WriteRegs Address 0x0000", "WriteRegs Count 3",
                                 "WriteRegs add 0x0001 0x0002", "WriteRegs copy",
                                 "WriteRegs add 0x0003", "WriteRegs copy"}));
}

// Echo is shown even with the trace flag false, and also when the reply value differs and the call
// throws.
TEST(Mirror, EchoAlways) {
  Rig r;
  r.tx.Reply(FromHex("EE 08 00 00 00 0E"));
  EXPECT_THROW(r.ops.ModEcho(0, 0x000F, false), EVekError);
  EXPECT_EQ(r.diag.calls, (Calls{"Echo Value 0x000F", "Echo Reply 0x000E", "Echo copy"}));
}

}  // namespace
