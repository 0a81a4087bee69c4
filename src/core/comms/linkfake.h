#pragma once
// Test doubles of the link seams: a clock that only moves when something waits, and a
// transport that plays scripted replies against that clock. Deterministic: a test states
// when each piece of a reply arrives and the engine's timing rules decide what it sees.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "comms/link.h"

namespace vek {

class FakeClock : public IClock {
 public:
  int64_t now = 1000000000;  // arbitrary non-zero start
  int64_t NowNs() override { return now; }
  void SleepUntilNs(int64_t t) override {
    if (t > now) now = t;
  }
};

class ScriptedLink : public IByteLink {
 public:
  explicit ScriptedLink(FakeClock& clock) : clock_(clock) {}

  // One piece of a reply: its bytes arrive atNs after the start of the write.
  struct Piece {
    int64_t atNs;
    Bytes data;
  };
  // Queues the reply to the next written frame (an empty list: the device stays silent).
  void Answer(std::vector<Piece> pieces) { replies_.push_back(std::move(pieces)); }
  void Answer(const Bytes& whole) { Answer({{0, whole}}); }
  // Bytes already waiting before the next write (a late reply).
  void Preload(const Bytes& b) {
    for (uint8_t c : b) arrived_.push_back(c);
  }

  std::vector<Bytes> written;    // every frame written, in order
  int64_t writeCostNs = 0;       // time a write takes
  std::function<void()> onRead;  // raise here to simulate a failing device
  std::function<void()> onWrite;
  bool lost = false;  // InQue reports -1 (link gone)
  int closes = 0;     // Close calls (a closed link reports itself lost)

  int InQue() override;
  int Read(uint8_t* buf, int count) override;
  int Write(const uint8_t* buf, int count) override;
  void WaitInput(int64_t timeoutNs) override;
  void Close() override {
    ++closes;
    lost = true;
  }

 private:
  void Deliver();
  FakeClock& clock_;
  std::deque<std::vector<Piece>> replies_;
  std::vector<Piece> inFlight_;  // absolute arrival times
  std::deque<uint8_t> arrived_;
};

}  // namespace vek
