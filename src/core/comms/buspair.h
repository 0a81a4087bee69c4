#pragma once
// The transactions a listener makes out of the frames it hears on an RTU line: each request
// with its reply, one transaction each, in the order they happened.
//
// A frame that answers the request in hand (its function, or the function with bit 7 for an
// exception, and the length the request asks for) within the master's reply window is its
// reply, whatever address sent it ("reply from address N" when it is not the one asked). A
// request whose window passes without a reply is a transaction with "no reply"; a reply that
// comes after that is shown with the request it answers as a "late reply", never paired with
// a later request. A frame with a bad CRC in the window is the reply, "bad CRC"; elsewhere a
// transaction of its own. A broadcast (address 0) gets no reply and is one at once.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "comms/busframes.h"

namespace vek {

enum class eBusError {
  None,
  BadCrc,        // "bad CRC"
  NoReply,       // "no reply"
  Exception,     // the exception's text ("Modbus Register not Present", ...)
  OtherAddress,  // "reply from address N"
  Late,          // "late reply"
  Unrequested,   // "reply without request"
  Mismatch,      // "reply does not match the request"
};
// The kinds in the order the statistics list them, with their short names.
inline constexpr eBusError cBusErrors[] = {eBusError::NoReply,      eBusError::BadCrc,
                                           eBusError::Exception,    eBusError::OtherAddress,
                                           eBusError::Late,         eBusError::Mismatch,
                                           eBusError::Unrequested};
const char* BusErrorName(eBusError e);  // "no reply", "bad CRC", "exception", ...

struct tBusTx {
  int64_t timeNs = 0;  // arrival of the request's first byte (of the frame's, without request)
  uint8_t node = 0, function = 0;
  Bytes request, reply;  // as heard, CRC included; empty when there was none
  double replyMs = -1;   // from the end of the request to the end of the reply; -1: none
  eBusError error = eBusError::None;
  std::string errorText;  // empty when error is None
  bool broadcast = false;
};

class TBusPairer {
 public:
  // windowMs: the master's reply window, counted from the end of its request.
  explicit TBusPairer(int64_t windowMs) : window_(windowMs * 1000000) {}
  // A frame heard; the transactions it completes go to out, oldest first.
  void Frame(const tBusFrame& f, std::vector<tBusTx>& out);
  // The time is nowNs: a request whose window has passed is a transaction with no reply.
  void Tick(int64_t nowNs, std::vector<tBusTx>& out);
  // The first moment the request in hand is past its window; -1 when none waits.
  int64_t Deadline() const { return pending_ ? pendingReq_.endNs + window_ + 1 : -1; }

 private:
  void NoReply(std::vector<tBusTx>& out);
  void Paired(const tBusFrame& q, const tBusFrame& r, bool late, std::vector<tBusTx>& out);
  void Alone(const tBusFrame& f, eBusError e, std::vector<tBusTx>& out);
  int64_t window_;
  bool pending_ = false;
  tBusFrame pendingReq_;
  std::deque<tBusFrame> unanswered_;  // the latest requests that had no reply, newest last
};

}  // namespace vek
