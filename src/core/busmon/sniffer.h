#pragma once
// The passive bus listener: bytes heard on an RTU line, with their arrival times, become frames
// (comms/busframes.h), transactions (comms/buspair.h) and rows in the family's words
// (busdecode.h); the rows as text lines, JSON lines and CSV; the statistics per address; and
// the listening loop over a port that is never written to.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "busmon/busdecode.h"
#include "common/datetime.h"
#include "comms/buspair.h"
#include "comms/link.h"

namespace vek {

// The master's reply window a listener judges late replies by, unless told (ms): the port
// window's "Blind (ms):".
inline constexpr int32_t cBusWindowMs = 200;

struct tBusRow {
  tBusTx tx;
  TDateTime time;       // local wall time of the request (of the frame, without one)
  std::string decoded;  // busdecode's text
};

class TBusSniffer {
 public:
  // baud and bitsPerChar set the frame gap; windowMs the master's reply window.
  TBusSniffer(int32_t baud, int bitsPerChar, int32_t windowMs, TBusDecoder& decoder);
  // Listening starts at nowNs (steady clock) = wall (local wall clock).
  void Start(int64_t nowNs, TDateTime wall);
  void Feed(const uint8_t* p, size_t n, int64_t nowNs);
  // The transactions completed up to nowNs, in order.
  std::vector<tBusRow> Take(int64_t nowNs);
  // When something completes if nothing more arrives (-1: nothing waits).
  int64_t Deadline() const;
  int64_t GapNs() const { return cutter_.GapNs(); }

 private:
  TFrameCutter cutter_;
  TBusPairer pairer_;
  TBusDecoder& decoder_;
  int64_t startNs_ = 0;
  TDateTime wall_;
};

// The columns of a row as a table shows them: time of day, address, function (hex), the
// decoded text (the bytes when there is none), the reply time ("8.4 ms", "-"), the error.
std::array<std::string, 6> BusCells(const tBusRow& r);
// One line per transaction, the columns two blanks apart (no error: no last column):
//   "10:15:02.117  1  03  753@1 read status 48..84: inputs 3, 9 in alarm; horn on  8.4 ms"
//   "10:15:02.340  1  03  read 48..84  -  no reply"
// time of day, address, function (hex), the decoded text, the reply time, the error if any.
std::string BusTextLine(const tBusRow& r);
// One JSON object: time, node, function, request, reply (hex bytes as heard, null when none),
// replyMs (null when none), decoded, error (null when none).
std::string BusJsonLine(const tBusRow& r);
// CSV: the header line and one row (the JSON's fields, in that order).
std::string BusCsvHeader();
std::string BusCsvLine(const tBusRow& r);

// Transactions, failures by kind and reply times per address.
class TBusStats {
 public:
  void Add(const tBusRow& r);
  void Clear() { nodes_.clear(); }
  // One line per address, lowest first:
  //   "address 1: 120 transactions, 2 failed (no reply 1, bad CRC 1), reply min/mean/max
  //    7.9/8.3/12.0 ms"
  std::vector<std::string> Lines() const;

 private:
  struct tNodeStats {
    uint64_t transactions = 0, failed = 0, replies = 0;
    std::map<eBusError, uint64_t> kinds;
    double minMs = 0, maxMs = 0, sumMs = 0;
  };
  std::map<int, tNodeStats> nodes_;
};

struct tListenHooks {
  std::function<bool()> stop;                  // checked at least every 100 ms
  std::function<void(const tBusRow&)> row;     // each completed transaction
  std::function<void()> started;               // listening has begun (optional)
  std::function<void()> idle;                  // after every wake-up (optional)
};
// Listens on link until stop() returns true: every byte read is stamped with the clock's time
// of its arrival; each completed transaction goes to row(). Nothing is ever written to the
// link. Bytes already queued when listening starts are read and dropped (they were heard
// before), and the first frame is taken only after the line has been quiet for a frame gap.
// Raises the link's error when it fails (the port went away).
void ListenBus(IByteLink& link, IClock& clock, TBusSniffer& sniffer, const tListenHooks& hooks);
// What the end of listening on port by an error says: "Lost port PORT: ..." when the port went
// away (an adapter unplugged), else the error's text.
std::string ListenErrorText(const std::exception& e, const std::string& port);

}  // namespace vek
