// The two framing backends on their own: what goes around a request, which short replies are
// whole, the trailer and its check, and the Modbus-TCP header's build, size and checks.
#include "comms/framing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vek {
namespace {

// Runs f and returns the what() text of any std::exception it throws, or "" when f returns
// normally. A table can then hold the expected error text, with "" meaning no throw.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The last two expected bytes are the check of the first six, low byte first, appended after the
// request unchanged.
TEST(Framing, RtuWrapAppendsCrcLowByteFirst) {
  EXPECT_EQ(RtuFraming().Wrap({0xEE, 0x03, 0x00, 0x0F, 0x00, 0x01}),
            (Bytes{0xEE, 0x03, 0x00, 0x0F, 0x00, 0x01, 0xA2, 0x96}));
}

// TCP Wrap adds nothing; the six-byte header is built separately by TTcpFraming::Enclose.
TEST(Framing, TcpWrapSendsTheRequestAsItIs) {
  EXPECT_EQ(TcpFraming().Wrap({0x01, 0x03, 0x00, 0x0F, 0x00, 0x01}),
            (Bytes{0x01, 0x03, 0x00, 0x0F, 0x00, 0x01}));
}

// Complete says whether the bytes received so far already form a whole reply. Five bytes, function
// 3 with count 2, is the only row both backends accept. TCP alone also accepts a three-byte
// exception reply (function byte 0x83) and four-byte replies to functions 1 and 2 with count 1. A
// count of 1 after function 3, or of 2 after function 1, is not whole for either.
TEST(Framing, WholeReplyLengths) {
  struct Case {
    Bytes raw;
    bool rtu, tcp;
  };
  const std::vector<Case> cases = {
      {{0x01}, false, false},
      {{0x01, 0x83}, false, false},
      {{0x01, 0x83, 0x02}, false, true},        // TCP exception reply
      {{0x01, 0x03, 0x02}, false, false},       // three bytes, no exception
      {{0x01, 0x01, 0x01, 0x05}, false, true},  // coils, one data byte
      {{0x01, 0x02, 0x01, 0x05}, false, true},  // inputs, one data byte
      {{0x01, 0x03, 0x01, 0x05}, false, false},
      {{0x01, 0x01, 0x02, 0x05}, false, false},
      {{0x01, 0x83, 0x02, 0x00}, false, false},
      {{0x01, 0x03, 0x02, 0x00, 0x07}, true, true},
  };
  for (const Case& c : cases) {
    // Prints the row's bytes with any failure in the loop body.
    SCOPED_TRACE(testing::PrintToString(c.raw));
    EXPECT_EQ(RtuFraming().Complete(c.raw), c.rtu);
    EXPECT_EQ(TcpFraming().Complete(c.raw), c.tcp);
  }
}

// Unwrap strips the last two bytes and records the check result in intact. CheckIntegrity throws
// only when intact is false, so a good frame passes silently.
TEST(Framing, RtuUnwrapTakesTheCrcOffAndChecksIt) {
  const TReply good = RtuFraming().Unwrap({0xEE, 0x83, 0x02, 0xF1, 0x04});
  EXPECT_EQ(good.adu, (Bytes{0xEE, 0x83, 0x02}));
  EXPECT_TRUE(good.intact);
  EXPECT_EQ(Message([&] { RtuFraming().CheckIntegrity(good); }), "");

  // Each bad frame changes one byte: the trailer's second byte, its first byte, or a payload byte.
  // Every one still unwraps to its first three bytes without throwing; the error appears only when
  // CheckIntegrity is called.
  for (const Bytes& raw : {Bytes{0xEE, 0x83, 0x02, 0xF1, 0x05}, Bytes{0xEE, 0x83, 0x02, 0xF0, 0x04},
                           Bytes{0xEE, 0x83, 0x03, 0xF1, 0x04}}) {
    SCOPED_TRACE(testing::PrintToString(raw));
    const TReply bad = RtuFraming().Unwrap(raw);
    EXPECT_EQ(bad.adu, Bytes(raw.begin(), raw.begin() + 3));
    EXPECT_FALSE(bad.intact);
    EXPECT_EQ(Message([&] { RtuFraming().CheckIntegrity(bad); }), "Result CRC mismatch");
  }
}

// TCP has no trailer to remove: all five bytes stay in the ADU, intact is true and CheckIntegrity
// does not throw.
TEST(Framing, TcpUnwrapKeepsTheReplyWhole) {
  const TReply r = TcpFraming().Unwrap({0x01, 0x03, 0x02, 0x00, 0x07});
  EXPECT_EQ(r.adu, (Bytes{0x01, 0x03, 0x02, 0x00, 0x07}));
  EXPECT_TRUE(r.intact);
  EXPECT_EQ(Message([&] { TcpFraming().CheckIntegrity(r); }), "");
}

// Only RTU reports its frames as ended by a silence on the line.
TEST(Framing, OnlyRtuFramesAreToldApartBySilence) {
  EXPECT_TRUE(RtuFraming().SilenceDelimited());
  EXPECT_FALSE(TcpFraming().SilenceDelimited());
}

// Enclose puts a six-byte header before the PDU: the transaction id high byte first, two zero
// bytes, then the PDU length high byte first. Six request bytes give 00 06, two give 00 02.
// Transaction reads the id back from the first two bytes.
TEST(Framing, TcpEncloseBuildsTheHeader) {
  EXPECT_EQ(TTcpFraming::Enclose(0x1234, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}),
            (Bytes{0x12, 0x34, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01}));
  EXPECT_EQ(TTcpFraming::Enclose(0xFFFF, {0x01, 0x11}),
            (Bytes{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x01, 0x11}));
  EXPECT_EQ(TTcpFraming::Transaction({0xAB, 0xCD, 0x00, 0x00, 0x00, 0x02}), 0xABCD);
}

// MessageSize is the 6 header bytes plus the length field, or 0 for an unusable header. Length 1
// gives 7, 5 gives 11, and 249 gives 255, exactly the limit passed. 250 would give 256 and yields
// 0, as does any length with a nonzero high byte, length 0, or a nonzero protocol field.
TEST(Framing, TcpMessageSizeFromTheHeader) {
  struct Case {
    Bytes header;
    size_t size;
  };
  const std::vector<Case> cases = {
      {{0x00, 0x07, 0x00, 0x00, 0x00, 0x01}, 7},
      {{0x00, 0x07, 0x00, 0x00, 0x00, 0x05}, 11},
      {{0x00, 0x07, 0x00, 0x00, 0x00, 0xF9}, 255},  // 249 bytes: the most that fits
      {{0x00, 0x07, 0x00, 0x00, 0x00, 0xFA}, 0},    // 250 bytes: more than fits
      {{0x00, 0x07, 0x00, 0x00, 0x01, 0x00}, 0},
      {{0x00, 0x07, 0x00, 0x00, 0x00, 0x00}, 0},  // length 0 frames nothing
      {{0x00, 0x07, 0x00, 0x01, 0x00, 0x05}, 0},  // protocol not 0
      {{0x00, 0x07, 0x01, 0x00, 0x00, 0x05}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.header));
    // 255 is the limit; the 249-byte row shows a size equal to it is still accepted.
    EXPECT_EQ(TTcpFraming::MessageSize(c.header, 255), c.size);
  }
}

// Open checks the transaction id against the one passed (7 here), then a zero protocol field, then
// the length. A short message fails at the first check whose bytes are missing: 0–1 bytes at the
// transaction, 2–3 at the protocol, 4–5 at the size. The length must equal the bytes after the
// header exactly: 5 with 7 following, 4 with 5, and 0x0103 = 259 with 3 all fail.
TEST(Framing, TcpOpenChecksTheHeaderInOrder) {
  struct Case {
    Bytes msg;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, "Transaction mismatch"},
      {{0x00}, "Transaction mismatch"},
      {{0x00, 0x08, 0x00, 0x01, 0x00, 0x02, 0x01, 0x03}, "Transaction mismatch"},
      {{0x01, 0x07, 0x00, 0x00, 0x00, 0x02, 0x01, 0x03}, "Transaction mismatch"},
      {{0x00, 0x07}, "Protocol mismatch"},
      {{0x00, 0x07, 0x00}, "Protocol mismatch"},
      {{0x00, 0x07, 0x00, 0x01, 0x00, 0x09, 0x01, 0x03}, "Protocol mismatch"},
      {{0x00, 0x07, 0x00, 0x00}, "Packetsize mismatch"},
      {{0x00, 0x07, 0x00, 0x00, 0x00}, "Packetsize mismatch"},
      {{0x00, 0x07, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x07, 0x09, 0x09},
       "Packetsize mismatch"},  // length says 5, 7 came
      {{0x00, 0x07, 0x00, 0x00, 0x00, 0x04, 0x01, 0x03, 0x02, 0x00, 0x07}, "Packetsize mismatch"},
      {{0x00, 0x07, 0x00, 0x00, 0x01, 0x03, 0x01, 0x83, 0x02}, "Packetsize mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.msg));
    EXPECT_EQ(Message([&] { TTcpFraming::Open(c.msg, 7); }), c.text);
  }
  // Length 3 with three bytes after the header: Open returns just those three, without the header.
  EXPECT_EQ(TTcpFraming::Open({0x00, 0x07, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02}, 7),
            (Bytes{0x01, 0x83, 0x02}));
  // A header alone opens to nothing, which the master reports as "No Response".
  EXPECT_EQ(TTcpFraming::Open({0x00, 0x07, 0x00, 0x00, 0x00, 0x00}, 7), Bytes{});
}

}  // namespace
}  // namespace vek
