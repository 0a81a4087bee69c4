#pragma once
// The line tap: a second pseudo-terminal that hears every byte of the RTU line, the master's
// requests and the device's replies, at the moments a listener on a real bus would hear them.
// Nothing written to the tap reaches the line.
//
// The pty carries the master's request in one go and the emulator answers it as soon as the
// request's silence has passed, so the tap lays the bytes out on a line of its own: every
// byte takes one character time; a new frame (the other direction, or the same direction
// after at least the frame gap) starts no sooner than the frame gap after the last byte
// heard, as on a real line, where a device answers only after the request has crossed it and
// gone quiet. Bytes that continue a frame (a paced reply, a request read in pieces) follow
// without a gap. Each piece a sender put on the line (a whole request or reply, or each byte
// of a paced reply) is written to the tap in one go, at the moment its last byte has crossed
// the line: the timing is the line's to the piece, and a busy computer cannot tear a frame
// apart on the way to the listener.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "vekemu/wire/frames.h"

namespace vekemu {

class RawPty;

// The tap's timing, apart from the pseudo-terminal (all times in µs of one steady clock).
class TapTimeline {
 public:
  explicit TapTimeline(const LineFormat& line);
  // n bytes put on the line at nowUs by the master (fromMaster) or by the device.
  void Put(const uint8_t* p, size_t n, bool fromMaster, int64_t nowUs);
  // When the next piece is due to be written (-1: nothing waits).
  int64_t Next() const;
  // The bytes due at nowUs, taken off the line.
  Bytes Take(int64_t nowUs);
  int64_t GapUs() const { return gap_; }
  int64_t CharUs() const { return char_; }

 private:
  int64_t char_, gap_;
  std::deque<std::pair<int64_t, Bytes>> q_;  // when a piece is due, the piece
  int64_t freeUs_ = -1;                        // when the last byte laid out has arrived
  int64_t senderEndUs_ = -1;                   // when the sender's last piece would have ended
  int lastDir_ = -1;                           // 1 master, 0 device
};

// The tap on its own pseudo-terminal with a symbolic link at `path` to the slave side. The
// emulator keeps the slave open too, so the terminal lives on between listeners; bytes no one
// reads pile up in the slave's input queue until it is full and are then dropped, as a
// listener that is not there misses what goes by.
class LineTap {
 public:
  LineTap(const std::string& path, const LineFormat& line);
  ~LineTap();
  LineTap(const LineTap&) = delete;
  LineTap& operator=(const LineTap&) = delete;

  void Put(const uint8_t* p, size_t n, bool fromMaster, int64_t nowUs) {
    line_.Put(p, n, fromMaster, nowUs);
  }
  int64_t Next() const { return line_.Next(); }
  // Writes what is due; returns how many bytes had to be dropped (the queue was full).
  size_t Flush(int64_t nowUs);
  // The slave side's path (/dev/pts/N).
  const std::string& SlavePath() const;

 private:
  TapTimeline line_;
  std::unique_ptr<RawPty> pty_;
  int master_ = -1;
};

}  // namespace vekemu
