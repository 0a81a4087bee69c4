// The engine's timing over a real pseudo-terminal: pieces of a reply joined by its size or,
// where no byte tells the size, cut by the inter-character gap, and a reply still streaming
// when the reply window ends. The margins
// are wide (tens of milliseconds) so that a loaded machine cannot turn one case into the other.
#include <gtest/gtest.h>

#include <thread>

#include "bytes.h"
#include "common/basics.h"
#include "comms/master.h"
#include "ptypair.h"
#include "raised.h"

namespace vek {
namespace {

using vektest::PtyPair;
using vektest::WithCrc;

std::string Message(TModMaster& m, const Bytes& req) {
  return vektest::Message([&] { m.ModTxRx(req, false); });
}

class RealTime : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    master.SerialOpen(pty.Slave(), 7, 0);
  }
  // The device answers the next request with the given pieces, pausing between them.
  void Device(std::vector<std::pair<int, Bytes>> pieces) {
    peer = std::thread([this, pieces] {
      if (pty.ReadFrame().empty()) return;
      for (const auto& [pauseMs, bytes] : pieces) {
        PtyPair::SleepMs(pauseMs);
        pty.Write(bytes);
      }
    });
  }
  void TearDown() override {
    if (peer.joinable()) peer.join();
  }
  PtyPair pty;
  TModMaster master;
  std::thread peer;
  const Bytes req = {0xEE, 0x03, 0x00, 0x0F, 0x00, 0x02};
  const Bytes reply = WithCrc({0xEE, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44});
};

TEST_F(RealTime, PiecesWithAShortGapAreJoined) {
  master.ComTmo = 80;
  master.ComBln = 1000;
  Device(
      {{0, Bytes(reply.begin(), reply.begin() + 4)}, {10, Bytes(reply.begin() + 4, reply.end())}});
  EXPECT_EQ(Message(master, req), "");
  EXPECT_EQ(master.ComBuf, reply);
}

// A reply whose size its first bytes tell is not cut by a pause far longer than the gap.
TEST_F(RealTime, ALateSecondHalfOfAReplyOfKnownSizeIsWaitedFor) {
  master.ComTmo = 5;
  master.ComBln = 1000;
  Device(
      {{0, Bytes(reply.begin(), reply.begin() + 3)}, {150, Bytes(reply.begin() + 3, reply.end())}});
  EXPECT_EQ(Message(master, req), "");
  EXPECT_EQ(master.ComBuf, reply);
}

// Where no byte tells the size (function 0x11), the gap ends the reply.
TEST_F(RealTime, PiecesWithALongGapAreCut) {
  master.ComTmo = 5;
  master.ComBln = 1000;
  const Bytes slaveId = WithCrc({0xEE, 0x11, 0x04, 0x11, 0x22, 0x33, 0x44});
  Device({{0, Bytes(slaveId.begin(), slaveId.begin() + 5)},
          {150, Bytes(slaveId.begin() + 5, slaveId.end())}});
  EXPECT_EQ(Message(master, {0xEE, 0x11}), "Result CRC mismatch");
  EXPECT_EQ(master.ComBuf, Bytes(slaveId.begin(), slaveId.begin() + 5));
  TearDown();
  // The rest of the cut reply is dropped before the next request goes out: the next one
  // gets its own reply.
  master.ComTmo = 100;
  const Bytes other = WithCrc({0xEE, 0x03, 0x04, 0x55, 0x66, 0x77, 0x88});
  Device({{0, other}});
  EXPECT_EQ(Message(master, req), "");
  EXPECT_EQ(master.ComBuf, other);
}

TEST_F(RealTime, AReplyStillStreamingWhenTheWindowEndsIsCutOff) {
  master.ComTmo = 200;  // longer than any pause: only the window can end it
  master.ComBln = 100;
  std::vector<std::pair<int, Bytes>> pieces;
  for (int i = 0; i < 30; ++i) pieces.push_back({10, {uint8_t(0xEE)}});
  Device(pieces);
  EXPECT_NE(Message(master, req), "");
  EXPECT_GT(master.ComBuf.size(), 0u);
  EXPECT_LT(master.ComBuf.size(), 30u);
}

}  // namespace
}  // namespace vek
