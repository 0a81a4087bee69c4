// The transaction engine against a scripted transport and a fake clock: framing, the order
// of the reply checks, every text, the busy rule, timing boundaries and the trace lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "bytes.h"
#include "common/basics.h"
#include "comms/master.h"
#include "linkfake.h"
#include "ptypair.h"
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

// A reply split by a pause longer than the gap is joined: its size is known from its first
// bytes. Split past the reply window it fails on its own; its second half is dropped and the
// next transaction gets its own reply.
TEST_F(Engine, SplitReplyIsJoinedOrRuinsOnlyItsOwnTransaction) {
  master.ComTmo = 10;
  struct {
    int64_t pause;
    const char* text;
  } cases[] = {{22 * kMs, ""}, {150 * kMs, ""}, {250 * kMs, "Result too short"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pause);
    for (int i = 0; i < 4; ++i) {
      const uint8_t reg = uint8_t(0x40 + i);
      const Bytes answer = WithCrc({0xEE, 0x03, 0x02, 0x00, reg});
      if (i % 2 == 0)
        link.Answer({{2 * kMs, Bytes(answer.begin(), answer.begin() + 3)},
                     {2 * kMs + c.pause, Bytes(answer.begin() + 3, answer.end())}});
      else
        link.Answer({{2 * kMs, answer}});
      const std::string m = Message([&] {
        master.ModTxRx({0xEE, 0x03, 0x00, reg, 0x00, 0x01}, false);
      });
      EXPECT_EQ(m, i % 2 == 0 ? c.text : "") << i;
      if (m.empty()) {
        EXPECT_EQ(master.ComBuf, answer) << i;
      }
    }
  }
}

// After a failure the next request waits until the line has been quiet for a whole reply
// window; a well-framed reply (an exception too) and a success cost nothing extra (the caller
// here idles for the silence between requests).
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
      {"after a success", {}, "No Response", 0},
      {"after no response",
       {{1 * kMs, WithCrc({0xEE, 0x83, 0x02})}},
       "Modbus Register not Present",
       50 * kMs},
      {"after an exception", {{1 * kMs, {0xEE, 0x03}}}, "Result too short", 0},
      {"after too short",
       {{1 * kMs, WithCrc({0xEF, 0x03, 0x02, 0x12, 0x34})}},
       "Result adress mismatch",
       50 * kMs},
      {"after another address", {{1 * kMs, good}}, "", 50 * kMs},
      {"after the recovery", {{1 * kMs, good}}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = clock.now;
    link.Answer(c.reply);
    EXPECT_EQ(Message([&] { master.ModTxRx(req, false); }), c.text);
    EXPECT_EQ(writeAt - before, c.silence);
    clock.now += 5 * kMs;  // the caller idles: the silence has passed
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
  sentAt = writeAt;
  link.Answer(good());
  master.ModTxRx(req, false);
  // Given up on 200 ms after the failure (50 ms after the write), then the silence after the
  // last byte heard (250 ms after the write).
  EXPECT_EQ(failedAt, sentAt + 50 * kMs + 1);
  EXPECT_EQ(writeAt, sentAt + 255 * kMs);
}

// A port just opened may still receive the end of a reply meant for its last user: the first
// request waits until the line has been quiet for 20 ms, dropping what arrives.
TEST_F(Engine, JustOpenedPortWaitsForAQuietLine) {
  vektest::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  master.SerialOpen(pty.Slave(), 4, 0);
  const int64_t openAt = clock.now;
  int64_t writeAt = 0;
  link.onWrite = [&] { writeAt = clock.now; };
  link.ArriveAt(openAt + 10 * kMs, {0x34, 0x60, 0xE4});
  link.Answer({{8 * kMs, good()}});
  EXPECT_EQ(master.ModTxRx(req, true), (Bytes{0xEE, 0x03, 0x02, 0x12, 0x34}));
  EXPECT_EQ(writeAt - openAt, 30 * kMs);
  ASSERT_EQ(report.log.size(), 3u);
  EXPECT_EQ(report.log[1], "Discarded[3]= 34 60 E4");

  // Only the first request after the open waits so.
  link.Answer(good());
  clock.now += 100 * kMs;
  const int64_t before = clock.now;
  master.ModTxRx(req, false);
  EXPECT_EQ(writeAt, before);  // the silence has long passed
  master.SerialClose();
}

// A port let go after a failed exchange is let go only once the line has been quiet for
// three reply windows (given up on after four): the late reply of its last request cannot
// reach whoever opens the port next. After a success it is let go at once.
TEST_F(Engine, PortIsLetGoOnlyOnceALateReplyHadItsChance) {
  master.ComBln = 200;
  struct {
    const char* name;
    std::vector<ScriptedLink::Piece> reply;
    int64_t closing;  // from the end of the transaction to the close
    size_t dropped;
  } cases[] = {
      {"answered", {{2 * kMs, good()}}, 0, 0},
      {"silent", {}, 600 * kMs, 0},
      {"late by 500 ms", {{500 * kMs, good()}}, 800 * kMs, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vektest::PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    master.SerialOpen(pty.Slave(), 4, 0);
    link.Answer(c.reply);
    Message([&] { master.ModTxRx(req, false); });
    const int64_t end = clock.now;
    master.SerialClose();
    EXPECT_EQ(clock.now - end, c.closing);
    EXPECT_EQ(link.InQue(), 0);
    clock.now += 1000 * kMs;
  }
}

TEST_F(Engine, SilenceBeforeSendAndWindowFromStartOfWrite) {
  int64_t writeAt = 0;
  const int64_t t0 = clock.now;
  link.onWrite = [&] { writeAt = clock.now; };
  link.writeCostNs = 30 * kMs;  // a slow write eats into the reply window
  master.ComBln = 50;
  const Bytes reply = WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34});
  // The silence counts from the last byte on the line (the cases lie 100 ms apart); after a
  // failure the next request first waits for a quiet line, one reply window long.
  struct {
    int64_t at;
    bool answered;
    int64_t silence;
  } cases[] = {{0, true, 5 * kMs},
               {50 * kMs, true, 0},
               {51 * kMs, false, 0},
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

// A reply is complete once the size its first bytes tell is in and 1.5 characters more
// (1562500 ns at 9600 Bd 8n1) have brought nothing: a pause longer than the gap inside it
// does not cut it, and the wait does not sit out the gap after its last byte. Only a reply
// whose size cannot be told ends with the gap.
TEST_F(Engine, ReplyEndsAtItsSizeNotAtTheGap) {
  master.ComTmo = 10;
  constexpr int64_t kBehind = 1562500 + 1;  // 1.5 characters at 9600 Bd, and the tick past it
  struct Case {
    const char* name;
    Bytes request;
    Bytes reply;  // without CRC
    size_t head;  // bytes in the first piece
    const char* text;
    int64_t ends;  // after the write
  };
  const Case cases[] = {
      {"exception", {0xEE, 0x03, 0x00, 0x00, 0x00, 0x01}, {0xEE, 0x83, 0x02}, 2,
       "Modbus Register not Present", 32 * kMs + kBehind},
      {"0x01 by its count", {0xEE, 0x01, 0x00, 0x00, 0x00, 0x10}, {0xEE, 0x01, 0x02, 0xA5, 0x5A},
       3, "", 32 * kMs + kBehind},
      {"0x02 by its count", {0xEE, 0x02, 0x00, 0x00, 0x00, 0x08}, {0xEE, 0x02, 0x01, 0x81}, 2,
       "", 32 * kMs + kBehind},
      {"0x03 by its count", {0xEE, 0x03, 0x00, 0x00, 0x00, 0x02},
       {0xEE, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44}, 5, "", 32 * kMs + kBehind},
      {"0x04 by its count", {0xEE, 0x04, 0x00, 0x00, 0x00, 0x01}, {0xEE, 0x04, 0x02, 0x00, 0x09},
       1, "", 32 * kMs + kBehind},
      {"0x05 eight bytes", {0xEE, 0x05, 0x00, 0x03, 0xFF, 0x00},
       {0xEE, 0x05, 0x00, 0x03, 0xFF, 0x00}, 4, "", 32 * kMs + kBehind},
      {"0x06 eight bytes", {0xEE, 0x06, 0x00, 0x03, 0x12, 0x34},
       {0xEE, 0x06, 0x00, 0x03, 0x12, 0x34}, 6, "", 32 * kMs + kBehind},
      {"0x0F eight bytes", {0xEE, 0x0F, 0x00, 0x00, 0x00, 0x03, 0x01, 0x05},
       {0xEE, 0x0F, 0x00, 0x00, 0x00, 0x03}, 2, "", 32 * kMs + kBehind},
      {"0x10 eight bytes", {0xEE, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x07},
       {0xEE, 0x10, 0x00, 0x00, 0x00, 0x01}, 3, "", 32 * kMs + kBehind},
      {"0x08 as long as the request", {0xEE, 0x08, 0x00, 0x00, 0xA5, 0x37, 0x11},
       {0xEE, 0x08, 0x00, 0x00, 0xA5, 0x37, 0x11}, 5, "", 32 * kMs + kBehind},
      {"0x14 by its count", {0xEE, 0x14, 0x06, 0x05, 0x01, 0x00, 0x00, 0x00, 0x02},
       {0xEE, 0x14, 0x04, 0x03, 0x05, 0xAB, 0xCD}, 4, "", 32 * kMs + kBehind},
      {"0x15 by its count", {0xEE, 0x15, 0x08, 0x05, 0x01, 0x00, 0x00, 0x00, 0x02, 0xAB, 0xCD},
       {0xEE, 0x15, 0x06, 0x05, 0x01, 0x00, 0x00, 0x00, 0x02}, 3, "", 32 * kMs + kBehind},
      // The first byte alone: the size follows.
      {"address alone", {0xEE, 0x03, 0x00, 0x00, 0x00, 0x01}, {0xEE, 0x03, 0x02, 0x00, 0x07}, 1,
       "", 32 * kMs + kBehind},
      // No size to tell: the gap after the first piece ends the reply.
      {"0x11 by the gap", {0xEE, 0x11}, {0xEE, 0x11, 0x02, 0x20, 0xFF}, 3, "Result too short",
       2 * kMs + 10 * kMs + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes whole = WithCrc(c.reply);
    link.Answer({{2 * kMs, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(c.head))},
                 {32 * kMs, Bytes(whole.begin() + std::ptrdiff_t(c.head), whole.end())}});
    int64_t writeAt = 0;
    link.onWrite = [&] { writeAt = clock.now; };
    Bytes got;
    EXPECT_EQ(Message([&] { got = master.ModTxRx(c.request, false); }), c.text);
    EXPECT_EQ(clock.now - writeAt, c.ends);
    if (!*c.text) {
      EXPECT_EQ(got, c.reply);
    }
    clock.now += 1000 * kMs;
    uint8_t junk[64];
    link.Read(junk, link.InQue());
  }
}

// Bytes right behind a complete reply (within 1.5 characters) make it too long; bytes that
// come later are stale, dropped before the next request is sent.
TEST_F(Engine, BytesBehindACompleteReply) {
  const Bytes reply = WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34});
  link.Answer({{2 * kMs, reply}, {2 * kMs + 1500 * 1000, {0x00}}});
  EXPECT_EQ(Message([&] { master.ModTxRx(req, false); }), "Packetsize mismatch");
  EXPECT_EQ(master.ComBuf.size(), 8u);
  clock.now += 1000 * kMs;

  link.Answer({{2 * kMs, reply}, {2 * kMs + 1600 * 1000, {0x00}}});
  EXPECT_EQ(master.ModTxRx(req, true), (Bytes{0xEE, 0x03, 0x02, 0x12, 0x34}));
  link.Answer(reply);
  clock.now += 10 * kMs;
  EXPECT_EQ(master.ModTxRx(req, true), (Bytes{0xEE, 0x03, 0x02, 0x12, 0x34}));
  ASSERT_EQ(report.log.size(), 5u);
  EXPECT_EQ(report.log[2], "Tx[8]= EE 03 00 0F 00 01 A2 96");
  EXPECT_EQ(report.log[3], "Discarded[1]= 00");
  EXPECT_EQ(report.log[4], "Rx[7]= EE 03 02 12 34 60 E4");
}

// The silence before a request counts from the last byte on the line: a caller that is
// slower than the silence waits nothing more. It is never shorter than the standard's 3.5
// characters at the line's speed, nor than 1.75 ms.
TEST_F(Engine, SilenceCountsFromTheLastByteOnTheLine) {
  struct Case {
    const char* name;
    int32_t silenceUs;
    TBaudrate baud;
    TParity parity;
    TStopbits stop;
    int64_t idle;    // from the last reply byte to the next call
    int64_t quiet;   // from the last reply byte to the next write
  };
  const Case cases[] = {
      {"default, called at once", 5000, br19200, paNone, sb10, 0, 5 * kMs},
      {"default, called after 3 ms", 5000, br19200, paNone, sb10, 3 * kMs, 5 * kMs},
      {"default, called after 9 ms", 5000, br19200, paNone, sb10, 9 * kMs, 9 * kMs},
      {"20 ms", 20000, br115200, paNone, sb10, 0, 20 * kMs},
      {"fast line at 115200: 1.75 ms", 0, br115200, paNone, sb10, 0, 1750000},
      {"fast line at 9600: 3.5 characters", 0, br9600, paNone, sb10, 0, 3645834},
      {"fast line at 9600 8e2: 3.5 twelve-bit characters", 0, br9600, paEven, sb20, 0, 4375000},
      {"1 ms at 1200 is raised to 3.5 characters", 1000, br1200, paNone, sb10, 0, 29166665},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    master.SilenceUs = c.silenceUs;
    master.Comm1.Baudrate = c.baud;
    master.Comm1.Parity = c.parity;
    master.Comm1.Stopbits = c.stop;
    clock.now += 1000 * kMs;
    int64_t writeAt = 0;
    link.onWrite = [&] { writeAt = clock.now; };
    link.Answer(good());  // arrives as the write starts
    master.ModTxRx(req, false);
    const int64_t lastByte = writeAt;
    clock.now = std::max(clock.now, lastByte + c.idle);
    link.Answer(good());
    master.ModTxRx(req, false);
    EXPECT_EQ(writeAt - lastByte, c.quiet);
  }
}

TEST_F(Engine, StreamingReplyIsCutAtTheWindow) {
  master.ComBln = 20;
  master.ComTmo = 50;  // the gap never ends it
  // A reply that says it carries 250 bytes, one byte a millisecond.
  std::vector<ScriptedLink::Piece> pieces = {{0, {0xEE}}, {1 * kMs, {0x03}}, {2 * kMs, {0xFA}}};
  for (int i = 3; i < 40; ++i) pieces.push_back({i * kMs, {uint8_t(i)}});
  link.Answer(pieces);
  EXPECT_EQ(Message([&] { master.ModTxRx(req, false); }), "Result CRC mismatch");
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

// A reply complete by its header's length with more bytes behind it: bytes already queued
// belong to it even when a later read brings them (the reply is too long); bytes that come
// after a pause are a stale tail, dropped before the next request.
TEST_F(Engine, TcpBytesBehindACompleteReply) {
  master.Network = true;
  master.SetComNod(1);
  const Bytes ask = {0x01, 0x03, 0x00, 0x05, 0x00, 0x01};
  const Bytes reply = Tcp(0x0301, {0x01, 0x03, 0x02, 0x00, 0x05});  // 11 bytes
  Bytes longer = reply;
  longer.push_back(0xAA);
  longer.push_back(0xBB);
  link.maxRead = 11;  // the extra bytes come with the next read
  master.NetTrn = 0x0300;
  link.Answer({{10 * kMs, longer}});
  EXPECT_EQ(Message([&] { master.ModTxRx(ask, false); }), "Packetsize mismatch");
  EXPECT_EQ(master.ComBuf.size(), 13u);

  master.NetTrn = 0x0300;
  link.Answer({{10 * kMs, reply}, {30 * kMs, {0xAA, 0xBB}}});
  EXPECT_EQ(master.ModTxRx(ask, false), (Bytes{0x01, 0x03, 0x02, 0x00, 0x05}));
  clock.now += 100 * kMs;
  link.Answer({{10 * kMs, Tcp(0x0302, {0x01, 0x03, 0x02, 0x00, 0x06})}});
  EXPECT_EQ(master.ModTxRx(ask, true), (Bytes{0x01, 0x03, 0x02, 0x00, 0x06}));
  ASSERT_EQ(report.log.size(), 3u);
  EXPECT_EQ(report.log[1], "Discarded[2]= AA BB");
}

TEST(EngineTexts, ExceptionCodes) {
  EXPECT_EQ(ModbusExceptionText(1), "Modbus Undeclared Function");
  EXPECT_EQ(ModbusExceptionText(5), "Modbus, Unknown Error=$05");
  EXPECT_EQ(ModbusExceptionText(0xFF), "Modbus, Unknown Error=$FF");
}

}  // namespace
}  // namespace vek
