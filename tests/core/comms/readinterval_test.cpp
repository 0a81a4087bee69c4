// TComms1::Read's interval time-out on a pseudo-terminal, timed by a fake clock: a read that
// asks for more than is queued takes what follows within 3 ms of the last character and ends
// 3 ms after it.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "clocks.h"
#include "comms/comms.h"
#include "ptypair.h"

namespace vek {
namespace {

using vektest::PtyPair;
using vektest::StillLinkClock;

constexpr int64_t kMs = 1000000;

// The port with its waits on the fake clock: a wait that a scripted piece falls into moves
// the clock to the piece, and the device side sends it; otherwise the clock moves to the end
// of the wait and nothing arrives.
class ClockedPort : public TComms1 {
 public:
  ClockedPort(StillLinkClock& clock, PtyPair& pty) : clock_(clock), pty_(pty) {}
  struct Piece {
    int64_t atNs;  // fake time of arrival
    Bytes data;
  };
  std::deque<Piece> pieces;

 protected:
  int WaitReadable(int64_t ns, short& revents) override {
    const int64_t deadline = clock_.now + ns;
    if (!pieces.empty() && pieces.front().atNs <= deadline) {
      clock_.SleepUntilNs(pieces.front().atNs);
      pty_.Write(pieces.front().data);
      pieces.pop_front();
      // The pty hands the bytes over asynchronously: wait (really) until the port has them.
      return TComms1::WaitReadable(10'000 * kMs, revents);
    }
    clock_.SleepUntilNs(deadline);
    revents = 0;
    return 0;
  }

 private:
  StillLinkClock& clock_;
  PtyPair& pty_;
};

// Polls until the port holds n bytes (bounded by a generous real-time limit).
bool WaitQueued(TComms1& c, int n) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (c.InQue() < n && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return c.InQue() == n;
}

TEST(Comms1, ReadEndsThreeMillisecondsAfterTheLastCharacter) {
  struct Case {
    int64_t gap;  // between the queued bytes and the next piece, and between the pieces
    Bytes got;
    int64_t endsAfter;  // fake time from the start of the read to its return
  };
  const Case cases[] = {
      {1 * kMs, {1, 2, 3, 4}, 5 * kMs},
      {3 * kMs, {1, 2, 3, 4}, 9 * kMs},
      {4 * kMs, {1, 2}, 3 * kMs},
      {300 * kMs, {1, 2}, 3 * kMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    StillLinkClock clock;
    ClockedPort port(clock, pty);
    port.Device = pty.Slave();
    port.Open();
    pty.Write({1, 2});
    ASSERT_TRUE(WaitQueued(port, 2));
    const int64_t t0 = clock.now;
    port.pieces = {{t0 + c.gap, {3}}, {t0 + 2 * c.gap, {4}}};
    uint8_t buf[16] = {};
    const int n = port.Read(buf, 16);
    EXPECT_EQ(Bytes(buf, buf + n), c.got);
    EXPECT_EQ(clock.now - t0, c.endsAfter);
  }
}

}  // namespace
}  // namespace vek
