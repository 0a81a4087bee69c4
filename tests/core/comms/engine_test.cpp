// The transaction engine against a scripted transport and a fake clock: framing, the order
// of the reply checks, every text, the busy rule, timing boundaries and the trace lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "bytes.h"
#include "common/basics.h"
#include "comms/master.h"
#include "linkfake.h"
#include "raised.h"

namespace vek {
namespace {

constexpr int64_t kMs = 1000000;

using vektest::Message;
using vektest::ScriptedLink;
using vektest::StillLinkClock;
using vektest::WithCrc;

Bytes Tcp(uint16_t trn, const Bytes& pdu) {
  Bytes b = {uint8_t(trn >> 8), uint8_t(trn & 0xFF), 0, 0, 0, uint8_t(pdu.size())};
  for (uint8_t c : pdu) b.push_back(c);
  return b;
}

struct CountingPump : IEventPump {
  int calls = 0;
  std::function<void()> body;
  void ProcessEvents() override {
    ++calls;
    if (body) body();
  }
};

class Engine : public ::testing::Test {
 protected:
  Engine() : link(clock), master(&report) {
    master.SetClock(&clock);
    master.SetPump(&pump);
    master.SetSerialLink(&link);
    master.SetNetLink(&link);
    master.SetComNod(0xEE);
    master.ComTmo = 10;
    master.ComBln = 200;
  }
  StillLinkClock clock;
  ScriptedLink link;
  CollectingReport report;
  CountingPump pump;
  TModMaster master;
  const Bytes req = {0xEE, 0x03, 0x00, 0x0F, 0x00, 0x01};
  static Bytes good() { return WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34}); }
};

TEST_F(Engine, RequestGoesOnTheWireWithCrcLowByteFirst) {
  link.Answer(WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34}));
  const Bytes r = master.ModTxRx(req, false);
  ASSERT_EQ(link.written.size(), 1u);
  EXPECT_EQ(link.written[0], (Bytes{0xEE, 0x03, 0x00, 0x0F, 0x00, 0x01, 0xA2, 0x96}));
  EXPECT_EQ(r, (Bytes{0xEE, 0x03, 0x02, 0x12, 0x34}));
  EXPECT_EQ(master.ComBuf, WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34}));
}

struct CheckCase {
  const char* name;
  Bytes reply;  // raw bytes as received
  const char* text;
};

TEST_F(Engine, SerialChecksRunInTheirFixedOrder) {
  const Bytes good = WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34});
  Bytes badAddr = good;
  badAddr[0] = 0xEF;  // corrupted address: the CRC is wrong as well
  Bytes badCrc = good;
  badCrc[4] ^= 0x01;
  Bytes badExcCrc = WithCrc({0xEE, 0x83, 0x02});
  badExcCrc[4] ^= 0xFF;
  const CheckCase cases[] = {
      {"silent", {}, "No Response"},
      {"four bytes", {0xEE, 0x03, 0x02, 0x12}, "Result too short"},
      {"address corrupted", badAddr, "Result adress mismatch"},
      {"other slave, good crc", WithCrc({0x01, 0x03, 0x02, 0x12, 0x34}), "Result adress mismatch"},
      {"exception 1", WithCrc({0xEE, 0x83, 0x01}), "Modbus Undeclared Function"},
      {"exception 2", WithCrc({0xEE, 0x83, 0x02}), "Modbus Register not Present"},
      {"exception 3", WithCrc({0xEE, 0x83, 0x03}), "Modbus Count Mismatch"},
      {"exception 4", WithCrc({0xEE, 0x83, 0x04}), "Modbus Device Busy"},
      {"exception 6", WithCrc({0xEE, 0x83, 0x06}), "Modbus, Unknown Error=$06"},
      {"exception 0xAB", WithCrc({0xEE, 0x83, 0xAB}), "Modbus, Unknown Error=$AB"},
      {"exception before crc", badExcCrc, "Modbus Register not Present"},
      {"other function", WithCrc({0xEE, 0x04, 0x02, 0x12, 0x34}), "Result command mismatch"},
      {"crc", badCrc, "Result CRC mismatch"},
      {"good", good, ""},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.reply.empty()) link.Answer(c.reply);
    EXPECT_EQ(Message([&] { master.ModTxRx(req, false); }), c.text);
    EXPECT_FALSE(master.ComBsy());
    clock.now += 1000 * kMs;  // let any leftovers of a case go stale... they stay queued:
    uint8_t junk[300];
    link.Read(junk, link.InQue());  // ...so clear them between cases
  }
}

TEST_F(Engine, TcpChecksAndTexts) {
  master.Network = true;
  master.NetTrn = 0x1233;
  const uint16_t t = 0x1234;  // the number the next request carries
  const CheckCase cases[] = {
      {"silent server", {}, "Transaction mismatch"},
      {"header alone", Tcp(t, {}), "No Response"},
      {"3-byte exception", Tcp(t, {0x01, 0x83, 0x02}), "Modbus Register not Present"},
      {"3-byte exception, code 6", Tcp(t, {0x01, 0x83, 0x06}), "Modbus, Unknown Error=$06"},
      {"3-byte exception of another unit", Tcp(t, {0x02, 0x83, 0x02}), "Result adress mismatch"},
      {"3 bytes, no exception", Tcp(t, {0x01, 0x03, 0x00}), "Result too short"},
      {"2 bytes", Tcp(t, {0x01, 0x83}), "Result too short"},
      {"other transaction", Tcp(t + 1, {0x01, 0x03, 0x02, 0x12, 0x34}), "Transaction mismatch"},
      {"protocol",
       {0x12, 0x34, 0x00, 0x01, 0x00, 0x05, 0x01, 0x03, 0x02, 0x12, 0x34},
       "Protocol mismatch"},
      {"length 5 with 7 bytes",
       {0x12, 0x34, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78},
       "Packetsize mismatch"},
      {"length high byte",
       {0x12, 0x34, 0x00, 0x00, 0x01, 0x05, 0x01, 0x03, 0x02, 0x12, 0x34},
       "Packetsize mismatch"},
      {"other unit", Tcp(t, {0x02, 0x03, 0x02, 0x12, 0x34}), "Result adress mismatch"},
      {"exception with data", Tcp(t, {0x01, 0x83, 0x04, 0x00, 0x00}), "Modbus Device Busy"},
      {"other function", Tcp(t, {0x01, 0x04, 0x02, 0x12, 0x34}), "Result command mismatch"},
      {"good, no crc check", Tcp(t, {0x01, 0x03, 0x02, 0x12, 0x34}), ""},
  };
  master.SetComNod(1);
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    master.NetTrn = 0x1233;
    link.Answer(c.reply.empty() ? std::vector<ScriptedLink::Piece>{}
                                : std::vector<ScriptedLink::Piece>{{0, c.reply}});
    EXPECT_EQ(Message([&] {
                master.ModTxRx({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, false);
              }),
              c.text);
  }
  // No CRC on TCP: the frame is the header and the request unchanged.
  EXPECT_EQ(link.written.back(), Tcp(t, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}));
  // A read of up to 8 bits answers with one data byte: a complete four-byte reply over TCP.
  const CheckCase bits[] = {
      {"one data byte", Tcp(t, {0x01, 0x01, 0x01, 0x05}), ""},
      {"count says two", Tcp(t, {0x01, 0x01, 0x02, 0x05}), "Result too short"},
      {"three bytes", Tcp(t, {0x01, 0x01, 0x01}), "Result too short"},
  };
  for (const CheckCase& c : bits) {
    SCOPED_TRACE(c.name);
    master.NetTrn = 0x1233;
    link.Answer({{0, c.reply}});
    EXPECT_EQ(Message([&] {
                master.ModTxRx({0x01, 0x01, 0x00, 0x00, 0x00, 0x08}, false);
              }),
              c.text);
  }
  // Only a bit read answers with four bytes: function 2 does, a register read does not.
  struct {
    uint8_t fn;
    const char* text;
  } fns[] = {{0x01, ""},
             {0x02, ""},
             {0x03, "Result too short"},
             {0x04, "Result too short"},
             {0x05, "Result too short"}};
  for (const auto& f : fns) {
    SCOPED_TRACE(int(f.fn));
    master.NetTrn = 0x1233;
    link.Answer({{0, Tcp(t, {0x01, f.fn, 0x01, 0x05})}});
    EXPECT_EQ(Message([&] {
                master.ModTxRx({0x01, f.fn, 0x00, 0x00, 0x00, 0x08}, false);
              }),
              f.text);
  }
}

TEST_F(Engine, TcpTransactionNumbersCountUpAndWrap) {
  master.Network = true;
  master.SetComNod(1);
  master.NetTrn = 65534;
  const Bytes r = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
  link.Answer(Tcp(65535, {0x01, 0x03, 0x02, 0x00, 0x07}));
  link.Answer(Tcp(0, {0x01, 0x03, 0x02, 0x00, 0x08}));
  EXPECT_EQ(master.ModTxRx(r, false), (Bytes{0x01, 0x03, 0x02, 0x00, 0x07}));
  EXPECT_EQ(master.ModTxRx(r, false), (Bytes{0x01, 0x03, 0x02, 0x00, 0x08}));
  EXPECT_EQ(master.NetTrn, 0);
  EXPECT_EQ(link.written[0][0], 0xFF);
  EXPECT_EQ(link.written[0][1], 0xFF);
  EXPECT_EQ(link.written[1][0], 0x00);
  EXPECT_EQ(link.written[1][1], 0x00);
}

TEST_F(Engine, BytesQueuedBeforeSendingAreDroppedOnBothLinks) {
  master.Network = true;
  master.SetComNod(1);
  link.Preload(Tcp(7, {0x01, 0x03, 0x02, 0x00, 0x01}));  // late reply of an earlier request
  link.Answer(Tcp(1, {0x01, 0x03, 0x02, 0x00, 0x09}));
  EXPECT_EQ(master.ModTxRx({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, false),
            (Bytes{0x01, 0x03, 0x02, 0x00, 0x09}));

  master.Network = false;
  master.SetComNod(0xEE);
  link.Preload(WithCrc({0xEE, 0x03, 0x02, 0x00, 0x01}));  // a complete stale reply
  link.Answer(WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34}));
  EXPECT_EQ(master.ModTxRx(req, true), (Bytes{0xEE, 0x03, 0x02, 0x12, 0x34}));
  ASSERT_EQ(report.log.size(), 3u);
  EXPECT_EQ(report.log[0], "Tx[8]= EE 03 00 0F 00 01 A2 96");
  EXPECT_EQ(report.log[1], "Discarded[7]= EE 03 02 00 01 AC 53");
  EXPECT_EQ(report.log[2], "Rx[7]= EE 03 02 12 34 60 E4");
}

// A device that answers every second request after the reply window: each late reply
// arrives while the master already waits for the next one. It must never be taken as the
// answer to that next request.
TEST_F(Engine, LateReplyIsNeverPairedWithTheNextRequest) {
  master.ComBln = 200;
  int ok = 0, noResponse = 0;
  for (int i = 0; i < 40; ++i) {
    const uint8_t reg = uint8_t(i);
    const Bytes ask = {0xEE, 0x03, 0x00, reg, 0x00, 0x01};
    const Bytes answer = WithCrc({0xEE, 0x03, 0x02, 0x00, reg});
    link.Answer({{(i % 2 ? 2 : 300) * kMs, answer}});
    try {
      const Bytes r = master.ModTxRx(ask, false);
      EXPECT_EQ(r, (Bytes{0xEE, 0x03, 0x02, 0x00, reg})) << "request " << i;
      ++ok;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "No Response") << "request " << i;
      ++noResponse;
    }
  }
  EXPECT_EQ(ok, 20);
  EXPECT_EQ(noResponse, 20);
}

// A reply split by a pause longer than the gap fails on its own; its second half is
// dropped and the next transaction gets its own reply.
TEST_F(Engine, SplitReplyRuinsOnlyItsOwnTransaction) {
  master.ComTmo = 10;
  for (int i = 0; i < 10; ++i) {
    const uint8_t reg = uint8_t(0x40 + i);
    const Bytes answer = WithCrc({0xEE, 0x03, 0x02, 0x00, reg});
    if (i % 2 == 0)
      link.Answer({{2 * kMs, Bytes(answer.begin(), answer.begin() + 3)},
                   {22 * kMs, Bytes(answer.begin() + 3, answer.end())}});
    else
      link.Answer({{2 * kMs, answer}});
    const std::string m = Message([&] {
      master.ModTxRx({0xEE, 0x03, 0x00, reg, 0x00, 0x01}, false);
    });
    EXPECT_EQ(m, i % 2 == 0 ? "Result too short" : "") << i;
    if (i % 2) {
      EXPECT_EQ(master.ComBuf, answer) << i;
    }
  }
}

// After a failure the next request waits until the line has been quiet for a whole reply
// window; a well-framed reply (an exception too) and a success cost nothing extra.
TEST_F(Engine, QuietLineAfterAFailureOnlyThen) {
  master.ComBln = 50;
  int64_t writeAt = 0;
  link.onWrite = [&] { writeAt = clock.now; };
  const Bytes good = WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34});
  struct Case {
    const char* name;
    std::vector<ScriptedLink::Piece> reply;
    const char* text;
    int64_t silence;  // from the call to the write
  } cases[] = {
      {"first", {{1 * kMs, good}}, "", 5 * kMs},
      {"after a success", {}, "No Response", 5 * kMs},
      {"after no response",
       {{1 * kMs, WithCrc({0xEE, 0x83, 0x02})}},
       "Modbus Register not Present",
       50 * kMs},
      {"after an exception", {{1 * kMs, {0xEE, 0x03}}}, "Result too short", 5 * kMs},
      {"after too short",
       {{1 * kMs, WithCrc({0xEF, 0x03, 0x02, 0x12, 0x34})}},
       "Result adress mismatch",
       50 * kMs},
      {"after another address", {{1 * kMs, good}}, "", 50 * kMs},
      {"after the recovery", {{1 * kMs, good}}, "", 5 * kMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = clock.now;
    link.Answer(c.reply);
    EXPECT_EQ(Message([&] { master.ModTxRx(req, false); }), c.text);
    EXPECT_EQ(writeAt - before, c.silence);
  }
}

// Bytes still coming in during the quiet wait are dropped and restart it; a line that never
// goes quiet is given up on after four windows.
TEST_F(Engine, QuietWaitRestartsOnTrafficAndGivesUp) {
  master.ComBln = 50;
  int64_t writeAt = 0;
  link.onWrite = [&] { writeAt = clock.now; };
  // A failed request whose reply straggles in 100 ms after the write.
  link.Answer({{100 * kMs, {0x01, 0x02}}});
  EXPECT_EQ(Message([&] { master.ModTxRx(req, false); }), "No Response");
  int64_t failedAt = clock.now;
  int64_t sentAt = writeAt;
  link.Answer(good());
  EXPECT_EQ(Message([&] { master.ModTxRx(req, true); }), "");
  // The straggler lands at sentAt + 100 ms; quiet from then for 50 ms.
  EXPECT_EQ(writeAt, sentAt + 150 * kMs);
  EXPECT_EQ(report.log[1], "Discarded[2]= 01 02");
  EXPECT_GT(writeAt, failedAt);

  // A chattering line: one byte every 10 ms for a second.
  std::vector<ScriptedLink::Piece> chatter;
  for (int i = 1; i <= 100; ++i) chatter.push_back({i * 10 * kMs, {0x00}});
  link.Answer(chatter);
  EXPECT_EQ(Message([&] { master.ModTxRx(req, false); }), "Result adress mismatch");
  failedAt = clock.now;
  link.Answer(good());
  master.ModTxRx(req, false);
  EXPECT_EQ(writeAt - failedAt, 200 * kMs);
}

TEST_F(Engine, SilenceBeforeSendAndWindowFromStartOfWrite) {
  int64_t writeAt = 0;
  const int64_t t0 = clock.now;
  link.onWrite = [&] { writeAt = clock.now; };
  link.writeCostNs = 30 * kMs;  // a slow write eats into the reply window
  master.ComBln = 50;
  const Bytes reply = WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34});
  // After a failure the next request first waits for a quiet line, one reply window long.
  struct {
    int64_t at;
    bool answered;
    int64_t silence;
  } cases[] = {{0, true, 5 * kMs},
               {50 * kMs, true, 5 * kMs},
               {51 * kMs, false, 5 * kMs},
               {60 * kMs, false, 50 * kMs}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    const int64_t before = clock.now;
    link.Answer({{c.at, reply}});
    const std::string m = Message([&] { master.ModTxRx(req, false); });
    EXPECT_EQ(m, c.answered ? "" : "No Response");
    EXPECT_EQ(writeAt - before, c.silence);
    clock.now += 100 * kMs;
    uint8_t junk[64];
    link.Read(junk, link.InQue());
  }
  EXPECT_GT(clock.now, t0);
}

TEST_F(Engine, GapAfterLastByteJoinsOrCutsPieces) {
  master.ComTmo = 10;
  const Bytes reply = WithCrc({0xEE, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44});
  const Bytes head(reply.begin(), reply.begin() + 5), tail(reply.begin() + 5, reply.end());
  struct {
    int64_t gap;
    size_t got;
    const char* text;
  } cases[] = {{1 * kMs, 9, ""}, {10 * kMs, 9, ""}, {11 * kMs, 5, "Result CRC mismatch"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    link.Answer({{2 * kMs, head}, {2 * kMs + c.gap, tail}});
    EXPECT_EQ(Message([&] { master.ModTxRx(req, false); }), c.text);
    EXPECT_EQ(master.ComBuf.size(), c.got);
    clock.now += 100 * kMs;
    uint8_t junk[64];
    link.Read(junk, link.InQue());
  }
}

TEST_F(Engine, StreamingReplyIsCutAtTheWindow) {
  master.ComBln = 20;
  master.ComTmo = 50;  // the gap never ends it
  std::vector<ScriptedLink::Piece> pieces;
  for (int i = 0; i < 40; ++i) pieces.push_back({i * kMs, {uint8_t(i)}});
  link.Answer(pieces);
  EXPECT_EQ(Message([&] { master.ModTxRx(req, false); }), "Result adress mismatch");
  EXPECT_EQ(master.ComBuf.size(), 21u);  // bytes 0..20 ms inclusive
}

TEST_F(Engine, ReplyBufferKeeps255BytesReadInChunksOf250) {
  struct Sizes : ScriptedLink {
    using ScriptedLink::ScriptedLink;
    int largest = 0;
    int Read(uint8_t* b, int n) override {
      largest = std::max(largest, n);
      return ScriptedLink::Read(b, n);
    }
  } big(clock);
  master.SetSerialLink(&big);
  big.Answer(Bytes(300, 0xEE));
  master.Konus({0x01}, false);
  EXPECT_EQ(master.ComBuf.size(), 255u);
  EXPECT_EQ(big.largest, 250);
}

TEST_F(Engine, BusyMasterAnswersNoResponseAndSendsNothing) {
  std::string inner;
  bool busyInPump = false;
  pump.body = [&] {
    busyInPump = master.ComBsy();
    inner = Message([&] { master.ModTxRx(req, true); });
  };
  link.Answer(WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34}));
  EXPECT_NO_THROW(master.ModTxRx(req, false));
  EXPECT_EQ(inner, "No Response");
  EXPECT_TRUE(busyInPump);
  EXPECT_EQ(pump.calls, 1);
  EXPECT_EQ(link.written.size(), 1u);
  EXPECT_FALSE(master.ComBsy());
  EXPECT_TRUE(report.log.empty());  // the refused one traces nothing
}

TEST_F(Engine, PortErrorsPassThroughAndClearBusyWithoutPumping) {
  link.onWrite = [] { throw eCommError("Write error [Error=9]", 9); };
  EXPECT_EQ(Message([&] { master.ModTxRx(req, true); }), "Write error [Error=9]");
  EXPECT_FALSE(master.ComBsy());
  EXPECT_EQ(pump.calls, 0);
  ASSERT_EQ(report.log.size(), 2u);
  EXPECT_EQ(report.log[1], "Rx[0]= ");
  EXPECT_EQ(link.closes, 0);

  link.onWrite = nullptr;
  link.onRead = [] { throw eCommError("Read error [Error=11]", 11); };
  link.Answer(WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34}));
  EXPECT_EQ(Message([&] { master.ModTxRx(req, false); }), "Read error [Error=11]");
  EXPECT_FALSE(master.ComBsy());
  EXPECT_EQ(link.closes, 0);
}

// The device behind the port went away: the port is closed, the error says so in plain words
// and "Connect Port" is unticked.
TEST_F(Engine, LostDeviceClosesThePortAndUnticks) {
  master.DevNam = "/dev/serial/by-id/usb-FTDI_A1";
  struct {
    int code;
    bool lost;
  } cases[] = {{EIO, true}, {ENXIO, true}, {ENODEV, true}, {EBADF, false}, {EAGAIN, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    int unticks = 0;
    master.OnUntick = [&] { ++unticks; };
    link.closes = 0;
    link.lost = false;
    report.log.clear();
    link.onWrite = [&] {
      throw eCommError("Write error [Error=" + std::to_string(c.code) + "]", c.code);
    };
    const std::string m = Message([&] { master.ModTxRx(req, false); });
    EXPECT_EQ(m, c.lost ? "Lost port /dev/serial/by-id/usb-FTDI_A1: the device disappeared (USB "
                          "adapter unplugged?) [Error=" +
                              std::to_string(c.code) + "]"
                        : "Write error [Error=" + std::to_string(c.code) + "]");
    EXPECT_EQ(link.closes, c.lost ? 1 : 0);
    EXPECT_EQ(unticks, c.lost ? 1 : 0);
    EXPECT_FALSE(master.ComBsy());
  }
  master.OnUntick = nullptr;
}

TEST_F(Engine, LostLinkEndsTheWaitAtOnce) {
  link.lost = true;
  const int64_t before = clock.now;
  EXPECT_EQ(Message([&] { master.ModTxRx(req, false); }), "No Response");
  EXPECT_EQ(clock.now - before, 5 * kMs);
}

TEST_F(Engine, TraceLinesAndDisplays) {
  report.Error("old");
  link.Answer(WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34}));
  master.ModTxRx(req, true);
  ASSERT_EQ(report.log.size(), 3u);  // "Error: old" then the two trace lines
  EXPECT_EQ(report.log[1], "Tx[8]= EE 03 00 0F 00 01 A2 96");
  EXPECT_EQ(
      report.log[2],
      "Rx[7]= " + Str255toHex(Str255(std::string(master.ComBuf.begin(), master.ComBuf.end()))));
  EXPECT_EQ(report.transmit, "EE 03 00 0F 00 01 A2 96");
  EXPECT_EQ(report.receive.substr(0, 14), "EE 03 02 12 34");
  EXPECT_EQ(report.lastError, "");  // a traced transaction clears the error line

  // Untraced: nothing. "Log Simulation Flow" traces every one.
  report.log.clear();
  link.Answer(WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34}));
  master.ModTxRx(req, false);
  EXPECT_TRUE(report.log.empty());
  master.Flow = true;
  link.Answer(WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34}));
  master.ModTxRx(req, false);
  EXPECT_EQ(report.log.size(), 2u);
}

TEST_F(Engine, SilentDeviceTracesAnEmptyRxLine) {
  master.Flow = true;
  EXPECT_EQ(Message([&] { master.ModTxRx(req, false); }), "No Response");
  ASSERT_EQ(report.log.size(), 2u);
  EXPECT_EQ(report.log[0].substr(0, 6), "Tx[8]=");
  EXPECT_EQ(report.log[1], "Rx[0]= ");
}

TEST_F(Engine, TcpTraceCarriesTheHeaderAlsoWhenACheckFails) {
  master.Network = true;
  master.SetComNod(1);
  link.Answer(Tcp(9, {0x01, 0x03, 0x02, 0x00, 0x01}));
  EXPECT_EQ(Message([&] {
              master.ModTxRx({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, true);
            }),
            "Transaction mismatch");
  ASSERT_EQ(report.log.size(), 2u);
  EXPECT_EQ(report.log[0], "Tx[12]= 00 01 00 00 00 06 01 03 00 00 00 01");
  EXPECT_EQ(report.log[1], "Rx[11]= 00 09 00 00 00 05 01 03 02 00 01");
}

// Over TCP the header's length says when a reply is complete: pieces with pauses longer
// than the gap are joined, the wait ends with the last byte, and only the window bounds it.
TEST_F(Engine, TcpReplyIsFramedByItsLengthNotByTheGap) {
  master.Network = true;
  master.SetComNod(1);
  master.ComTmo = 1;
  master.ComBln = 2000;
  const Bytes ask = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02};
  struct {
    const char* name;
    int64_t pause;  // between pieces of three bytes
    const char* text;
    int64_t ends;  // after the write
  } cases[] = {
      {"back to back", 0, "", 3 * kMs},
      {"5 ms apart", 5 * kMs, "", 3 * kMs + 4 * 5 * kMs},
      {"400 ms apart", 400 * kMs, "", 3 * kMs + 4 * 400 * kMs},
      {"600 ms apart, past the window", 600 * kMs, "Packetsize mismatch", 2000 * kMs + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    master.NetTrn = 0x0100;
    const Bytes whole = Tcp(0x0101, {0x01, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44});  // 13 bytes
    std::vector<ScriptedLink::Piece> pieces;
    for (size_t i = 0, k = 0; i < whole.size(); i += 3, ++k)
      pieces.push_back({3 * kMs + int64_t(k) * c.pause,
                        Bytes(whole.begin() + std::ptrdiff_t(i),
                              whole.begin() + std::ptrdiff_t(std::min(i + 3, whole.size())))});
    link.Answer(pieces);
    const int64_t start = clock.now;
    EXPECT_EQ(Message([&] { master.ModTxRx(ask, false); }), c.text);
    EXPECT_EQ(clock.now - start, c.ends);
    clock.now += 5000 * kMs;
    uint8_t junk[64];
    link.Read(junk, link.InQue());
  }
}

// A reply to one of the last requests that arrives during a later transaction's window is
// dropped (traced) and the wait goes on for the right one. A number that is not just behind
// ours is no late reply: it fails at once.
TEST_F(Engine, TcpLateReplyInsideTheWindowIsDropped) {
  master.Network = true;
  master.SetComNod(1);
  const Bytes ask = {0x01, 0x03, 0x00, 0x05, 0x00, 0x01};
  master.NetTrn = 0x0200;
  link.Answer({{10 * kMs, Tcp(0x01FF, {0x01, 0x03, 0x02, 0x00, 0x01})},
               {30 * kMs, Tcp(0x0201, {0x01, 0x03, 0x02, 0x00, 0x05})}});
  EXPECT_EQ(master.ModTxRx(ask, true), (Bytes{0x01, 0x03, 0x02, 0x00, 0x05}));
  ASSERT_EQ(report.log.size(), 3u);
  EXPECT_EQ(report.log[1], "Discarded[11]= 01 FF 00 00 00 05 01 03 02 00 01");
  EXPECT_EQ(report.log[2], "Rx[11]= 02 01 00 00 00 05 01 03 02 00 05");

  master.NetTrn = 0x0200;
  const int64_t start = clock.now;
  link.Answer({{10 * kMs, Tcp(0x0202, {0x01, 0x03, 0x02, 0x00, 0x01})}});
  EXPECT_EQ(Message([&] { master.ModTxRx(ask, false); }), "Transaction mismatch");
  EXPECT_EQ(clock.now - start, 10 * kMs);
}

TEST(EngineTexts, ExceptionCodes) {
  EXPECT_EQ(ModbusExceptionText(1), "Modbus Undeclared Function");
  EXPECT_EQ(ModbusExceptionText(5), "Modbus, Unknown Error=$05");
  EXPECT_EQ(ModbusExceptionText(0xFF), "Modbus, Unknown Error=$FF");
}

}  // namespace
}  // namespace vek
