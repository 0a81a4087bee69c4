// The line tap's timing: each piece a sender puts on the line is written to the tap when its
// last byte has crossed the line; a new frame keeps the frame gap after the last one heard, a
// continued one does not; and the command line that asks for a tap.
#include "vekemu/wire/tap.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "vekemu/options.h"

namespace {

using vekemu::Bytes;
using vekemu::TapTimeline;

// 19200 Bd 8n1: 521 us a character, frame gap 1824 us.
vekemu::LineFormat Line() {
  vekemu::LineFormat l;
  l.Baud = 19200;
  return l;
}

void Put(TapTimeline& t, const Bytes& b, bool master, int64_t at) {
  t.Put(b.data(), b.size(), master, at);
}

TEST(EmuTap, PiecesComeWhenTheyHaveCrossedTheLine) {
  TapTimeline t(Line());
  ASSERT_EQ(t.CharUs(), 521);
  ASSERT_EQ(t.GapUs(), 1824);
  EXPECT_EQ(t.Next(), -1);
  const Bytes q{1, 3, 0, 0x30, 0, 2, 0xC4, 0x04}, r{1, 3, 4, 0, 0x11, 0, 0x22, 0x2A, 0x4D};
  Put(t, q, true, 1000);
  EXPECT_EQ(t.Next(), 1000 + 8 * 521);
  EXPECT_TRUE(t.Take(1000 + 8 * 521 - 1).empty());
  // The emulator answers a gap after it read the request, sooner than the request could have
  // crossed a real line: the reply starts a gap after the request's last byte.
  Put(t, r, false, 1000 + 1824);
  EXPECT_EQ(t.Take(1000 + 8 * 521), q);
  const int64_t replyDone = 1000 + 8 * 521 + 1824 + 9 * 521;
  EXPECT_EQ(t.Next(), replyDone);
  EXPECT_TRUE(t.Take(replyDone - 1).empty());
  EXPECT_EQ(t.Take(replyDone), r);
  EXPECT_EQ(t.Next(), -1);
  // The master's next request, much later, comes when it was sent plus its own time.
  Put(t, q, true, 100000);
  EXPECT_EQ(t.Next(), 100000 + 8 * 521);
}

TEST(EmuTap, APacedReplyFollowsByteByByteAndTwoPiecesOfOneRequestJoin) {
  TapTimeline t(Line());
  // A request the emulator read in two pieces, 50 us apart: one frame, no gap between.
  Put(t, {1, 3, 0, 0x30}, true, 0);
  Put(t, {0, 2, 0xC4, 0x04}, true, 50);
  EXPECT_EQ(t.Take(4 * 521), (Bytes{1, 3, 0, 0x30}));
  EXPECT_EQ(t.Next(), 8 * 521);
  // A paced reply: one byte every character time, the first once the request has crossed.
  const int64_t start = 8 * 521 + 1824;
  Put(t, {1}, false, start);
  Put(t, {3}, false, start + 521);
  Put(t, {4}, false, start + 2 * 521);
  EXPECT_EQ(t.Take(start + 3 * 521 - 1), (Bytes{0, 2, 0xC4, 0x04, 1, 3}));
  EXPECT_EQ(t.Take(start + 3 * 521), (Bytes{4}));
  // A reply split in two halves 5 ms apart: the second half is a frame of its own.
  TapTimeline s(Line());
  Put(s, {1, 3, 4, 0}, false, 0);
  Put(s, {0x11, 0, 0x22, 0x2A, 0x4D}, false, 4 * 521 + 5000);
  EXPECT_EQ(s.Take(4 * 521), (Bytes{1, 3, 4, 0}));
  EXPECT_EQ(s.Next(), 4 * 521 + 5000 + 5 * 521);
}

TEST(EmuTap, CommandLine) {
  auto c = vekemu::ParseCommandLine({"--model", "753", "--pty", "/tmp/line", "--tap", "/tmp/tap"});
  EXPECT_EQ(c.Tap, "/tmp/tap");
  EXPECT_EQ(c.PtyLink, "/tmp/line");
  c = vekemu::ParseCommandLine({"--model", "753", "--tap=/tmp/tap", "--pty"});
  EXPECT_EQ(c.Tap, "/tmp/tap");
  const auto refused = [](std::vector<std::string> args) {
    try {
      vekemu::ParseCommandLine(args);
    } catch (const vek::EVekError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(refused({"--model", "753", "--tcp", ":0", "--tap", "/tmp/tap"}),
            "--tap listens on the RTU line: it needs --pty");
  EXPECT_EQ(refused({"--model", "753", "--pty", "/tmp/x", "--tap", "/tmp/x"}),
            "--tap and --pty need two different link paths");
  EXPECT_EQ(refused({"--model", "753", "--pty", "--tap"}), "--tap needs a value");
}

}  // namespace
