// Requests paired with their replies as a listener hears them: each case is a line of frames
// with their times, and the transactions that come out, whole.
#include "comms/buspair.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"

namespace vek {
namespace {

using vektest::FromHex;
using vektest::Hex;
using vektest::WithCrc;

// Frame times in the cases are in milliseconds; this scales them to the nanoseconds that tBusFrame
// and Tick take, so a frame ending at 4 ms gets endNs 4000000.
constexpr int64_t kMs = 1000000;
// The no-reply window given to TBusPairer. The edge cases are placed against it: 4 + kWindowMs is
// the last instant at which a request ending at 4 ms still waits.
constexpr int64_t kWindowMs = 200;

// One frame on the heard line, timed in milliseconds from 0. Pair adds the CRC to hex itself, so
// the cases write frames bare.
struct Heard {
  int64_t startMs, endMs;
  std::string hex;  // without the CRC
  // When set, Pair flips every bit of the frame's last byte and also clears crcOk, so the pairer
  // sees both a wrong CRC and the flag.
  bool badCrc = false;  // the CRC's high byte spoilt
};

// "node fn | request | reply | replyMs | error" per transaction, the frames without their CRCs.
std::string Text(const tBusTx& t) {
  // Strips the two CRC bytes before turning a frame into hex. A frame shorter than two bytes, such
  // as an absent request or reply, shows as "-".
  const auto bare = [](const Bytes& b) {
    return b.size() >= 2 ? Hex(Bytes(b.begin(), b.end() - 2)) : std::string("-");
  };
  // A negative replyMs means there is no reply time, and it shows as "-". Otherwise the time is
  // printed with no decimals, so 6.0 ms shows as "6".
  char ms[32] = "-";
  if (t.replyMs >= 0) std::snprintf(ms, sizeof ms, "%.0f", t.replyMs);
  return std::to_string(t.node) + " " + std::to_string(t.function) + " | " + bare(t.request) +
         " | " + bare(t.reply) + " | " + ms + " | " + t.errorText;
}

// Feeds the frames in order to a fresh pairer, then ticks once at endMs so that any request whose
// window has passed by then comes out. Returns each finished transaction as Text.
std::vector<std::string> Pair(const std::vector<Heard>& line, int64_t endMs) {
  TBusPairer p(kWindowMs);
  std::vector<tBusTx> out;
  for (const Heard& h : line) {
    tBusFrame f;
    f.startNs = h.startMs * kMs;
    f.endNs = h.endMs * kMs;
    f.bytes = WithCrc(FromHex(h.hex));
    if (h.badCrc) f.bytes.back() ^= 0xFF;
    f.crcOk = !h.badCrc;
    p.Frame(f, out);
  }
  // Without this last tick, a request still waiting would never be reported. With a request ending
  // at 4 ms, a tick at 204 ms yields nothing and a tick at 205 ms yields "no reply".
  p.Tick(endMs * kMs, out);
  std::vector<std::string> v;
  for (const auto& t : out) v.push_back(Text(t));
  return v;
}

// A read request and a reply that fits it, shared by most of the cases.
const std::string kRead = "01 03 00 30 00 02", kReply = "01 03 04 00 11 00 22";

TEST(BusPair, Cases) {
  struct Case {
    const char* what;
    std::vector<Heard> line;
    int64_t endMs;
    std::vector<std::string> want;
  };
  // In the late-reply cases, a reply that comes after its request's window has passed (for example
  // at 250 ms, past 4 + 200) first closes that request as "no reply". The reply then comes out as
  // a row of its own marked "late reply", with its time counted from the old request.
  const std::vector<Case> cases = {
      {"a request and its reply",
       {{0, 4, kRead}, {6, 10, kReply}},
       20,
       {"1 3 | 01 03 00 30 00 02 | 01 03 04 00 11 00 22 | 6 | "}},
      {"an exception",
       {{0, 4, kRead}, {6, 8, "01 83 02"}},
       20,
       {"1 3 | 01 03 00 30 00 02 | 01 83 02 | 4 | Modbus Register not Present"}},
      {"a reply from another address",
       {{0, 4, kRead}, {6, 10, "02 03 04 00 11 00 22"}},
       20,
       {"1 3 | 01 03 00 30 00 02 | 02 03 04 00 11 00 22 | 6 | reply from address 2"}},
      {"a reply with a bad CRC, then the next transaction as usual",
       {{0, 4, kRead}, {6, 10, kReply, true}, {20, 24, "01 10 00 0F 00 01 02 5A A5"},
        {26, 30, "01 10 00 0F 00 01"}},
       40,
       {"1 3 | 01 03 00 30 00 02 | 01 03 04 00 11 00 22 | 6 | bad CRC",
        "1 16 | 01 10 00 0F 00 01 02 5A A5 | 01 10 00 0F 00 01 | 6 | "}},
      {"no reply: the window counts from the request's end, to the edge",
       {{0, 4, kRead}},
       4 + kWindowMs,
       {}},
      {"no reply once the window has passed",
       {{0, 4, kRead}},
       5 + kWindowMs,
       {"1 3 | 01 03 00 30 00 02 | - | - | no reply"}},
      {"a late reply is not the next request's",
       {{0, 4, kRead}, {210, 214, kRead}, {216, 220, kReply}, {300, 304, kReply}},
       400,
       {"1 3 | 01 03 00 30 00 02 | - | - | no reply",
        "1 3 | 01 03 00 30 00 02 | 01 03 04 00 11 00 22 | 6 | ",
        "1 3 | 01 03 00 30 00 02 | 01 03 04 00 11 00 22 | 300 | late reply"}},
      {"a late reply before the next request",
       {{0, 4, kRead}, {250, 254, kReply}, {300, 304, "01 03 00 40 00 01"}, {306, 309, "01 03 02 00 05"}},
       400,
       {"1 3 | 01 03 00 30 00 02 | - | - | no reply",
        "1 3 | 01 03 00 30 00 02 | 01 03 04 00 11 00 22 | 250 | late reply",
        "1 3 | 01 03 00 40 00 01 | 01 03 02 00 05 | 5 | "}},
      {"a master that gives up early: the new request ends the old one",
       {{0, 4, kRead}, {50, 54, "02 03 00 30 00 02"}, {56, 60, "02 03 04 00 11 00 22"}},
       100,
       {"1 3 | 01 03 00 30 00 02 | - | - | no reply",
        "2 3 | 02 03 00 30 00 02 | 02 03 04 00 11 00 22 | 6 | "}},
      {"a broadcast wants no reply",
       {{0, 5, "00 10 00 30 00 03 06 00 00 00 00 00 00"}},
       500,
       {"0 16 | 00 10 00 30 00 03 06 00 00 00 00 00 00 | - | - | "}},
      {"a reply without a request",
       {{0, 4, kReply}},
       100,
       {"1 3 | - | 01 03 04 00 11 00 22 | - | reply without request"}},
      {"a reply that does not fit the request",
       {{0, 4, kRead}, {6, 9, "01 04 02 00 01"}},
       100,
       {"1 3 | 01 03 00 30 00 02 | 01 04 02 00 01 | 5 | reply does not match"}},
      {"a frame with a bad CRC and no request in hand",
       {{0, 4, kRead, true}},
       500,
       {"1 3 | 01 03 00 30 00 02 | - | - | bad CRC"}},
  };
  // Each case's label is streamed with the expectation, so a failure names the case that broke.
  for (const Case& c : cases) EXPECT_EQ(Pair(c.line, c.endMs), c.want) << c.what;
}

TEST(BusPair, DeadlineFollowsTheRequestInHand) {
  TBusPairer p(kWindowMs);
  std::vector<tBusTx> out;
  // With no request in hand there is nothing to time out, and that is shown as -1.
  EXPECT_EQ(p.Deadline(), -1);
  tBusFrame q;
  q.startNs = 10 * kMs;
  q.endNs = 14 * kMs;
  q.bytes = WithCrc(FromHex(kRead));
  q.crcOk = true;
  p.Frame(q, out);
  // The deadline is the request's end plus the window, plus 1 ns: (14 + 200) ms is 214000000 ns,
  // so the deadline is 214000001. This matches the case where a tick exactly at the edge still
  // waits.
  EXPECT_EQ(p.Deadline(), (14 + kWindowMs) * kMs + 1);
  // A request alone yields no transaction until its reply comes or its deadline passes.
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace vek
