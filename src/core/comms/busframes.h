#pragma once
// What a listener on an RTU line hears, as frames: the bytes are cut where the line has been
// silent for the frame gap (3.5 characters, at least 1.75 ms above 19200 Bd), measured on the
// arrival of the bytes, and each frame's CRC is checked. Where a listener's adapter hands over
// several frames without the silence between them (a slow USB latency timer), a block whose
// CRC fails is taken apart at the lengths the Modbus functions give, as long as every part
// then carries a good CRC; otherwise it stays one frame with a bad CRC.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "comms/transactor.h"

namespace vek {

// Bits of one character on the wire: start bit, data bits, parity bit, stop bits.
int BitsPerChar(int dataBits, bool parity, int stopBits);
// The silence that ends a frame, in nanoseconds.
int64_t FrameGapNs(int32_t baud, int bitsPerChar);

struct tBusFrame {
  int64_t startNs = 0, endNs = 0;  // arrival of the first and of the last byte
  Bytes bytes;                     // as heard, CRC included
  bool crcOk = false;
};

// Whether the CRC at the end of a frame (low byte first) holds; false below 4 bytes.
bool FrameCrcOk(const Bytes& frame);

// The whole length (CRC included) a frame beginning with these bytes has as a request and as
// a reply of its function; 0 where that cannot be told from the bytes there are (too few, an
// unknown function, a form the function does not have).
struct tFrameShape {
  size_t request = 0, reply = 0;
};
tFrameShape ShapeOf(const uint8_t* b, size_t n);
inline tFrameShape ShapeOf(const Bytes& b) {
  return ShapeOf(b.data(), b.size());
}
// The length of the reply (CRC included) a request asks for, 0 when it depends on the reply
// itself (file records and unknown functions).
size_t ReplyLengthOf(const Bytes& request);

// A block heard between two silences, as frames (see above); arrival holds each byte's
// arrival time.
std::vector<tBusFrame> SplitBlock(const Bytes& block, const std::vector<int64_t>& arrival);

class TFrameCutter {
 public:
  // How long a block too short for its frame waits for the rest.
  static constexpr int64_t kJoinNs = 20'000'000;
  explicit TFrameCutter(int64_t gapNs) : gap_(gapNs) {}
  // Listening starts at nowNs. Bytes that arrive before the line has been quiet for a whole
  // gap are the rest of a frame heard in part: they are dropped.
  void Start(int64_t nowNs);
  // n bytes arrived at nowNs.
  void Feed(const uint8_t* p, size_t n, int64_t nowNs);
  // The frames the silence up to nowNs has ended, oldest first.
  std::vector<tBusFrame> Take(int64_t nowNs);
  // When the frame being heard is over if nothing more arrives; -1 when none is.
  int64_t Deadline() const;
  int64_t GapNs() const { return gap_; }
  // Bytes dropped while waiting for the first silence.
  uint64_t Dropped() const { return dropped_; }

 private:
  void Close();
  void Emit(std::vector<tBusFrame> frames);
  void Release();  // the held block as it is
  int64_t gap_;
  bool synced_ = true;
  int64_t lastNs_ = 0;  // arrival of the last byte (or the start)
  Bytes cur_;
  std::vector<int64_t> at_;  // arrival of each byte of cur_
  Bytes held_;                // a block too short for its frame, waiting for the rest
  std::vector<int64_t> heldAt_;
  std::vector<tBusFrame> done_;
  uint64_t dropped_ = 0;
};

}  // namespace vek
