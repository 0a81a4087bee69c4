#pragma once
// Test double of the byte transport under the transaction engine: it plays scripted replies
// against a still clock (clocks.h). Deterministic: a test states when each piece of a reply
// arrives and the engine's timing rules decide what it sees.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "clocks.h"
#include "comms/link.h"

namespace vektest {

using vek::Bytes;

class ScriptedLink : public vek::IByteLink {
 public:
  explicit ScriptedLink(StillLinkClock& clock) : clock_(clock) {}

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
  // Bytes that arrive at atNs (clock time) whatever is written.
  void ArriveAt(int64_t atNs, const Bytes& b) { inFlight_.push_back({atNs, b}); }

  std::vector<Bytes> written;    // every frame written, in order
  int64_t writeCostNs = 0;       // time a write takes
  std::function<void()> onRead;  // raise here to simulate a failing device
  std::function<void()> onWrite;
  int maxRead = 0;    // a read returns at most this many bytes (0: all it may), as a socket
                      // hands over one segment at a time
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
  StillLinkClock& clock_;
  std::deque<std::vector<Piece>> replies_;
  std::vector<Piece> inFlight_;  // absolute arrival times
  std::deque<uint8_t> arrived_;
};

}  // namespace vektest
