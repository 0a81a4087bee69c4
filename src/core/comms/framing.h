#pragma once
// How each transport frames a Modbus request and its reply. The master states the order of
// the reply checks once; a framing backend supplies what differs between the transports:
// what goes around a request, how short a whole reply may be, and the integrity check with
// its text.
//   RTU (serial): a CRC behind the frame (low byte first); frames are told apart only by
//     silence on the line.
//   Modbus-TCP: a 6-byte header in front (transaction number, protocol 0, length); no
//     checksum, the header's length frames the reply.
#include <cstddef>
#include <cstdint>

#include "comms/transactor.h"

namespace vek {

// Texts the framing backends raise.
inline constexpr const char* cCrcMismatch = "Result CRC mismatch";
inline constexpr const char* cTransactionMismatch = "Transaction mismatch";
inline constexpr const char* cProtocolMismatch = "Protocol mismatch";
inline constexpr const char* cPacketsizeMismatch = "Packetsize mismatch";

// A reply with the transport's trailer taken off.
struct TReply {
  Bytes adu;           // address, function code, data
  bool intact = true;  // the trailer holds (always, on a transport without one)
};

class IFraming {
 public:
  virtual ~IFraming() = default;
  // The frame Konus sends for a request (address, function code, data).
  virtual Bytes Wrap(const Bytes& request) const = 0;
  // The (non-empty) raw reply Konus returned is long enough to be a whole reply.
  virtual bool Complete(const Bytes& raw) const = 0;
  // The reply without its trailer, and whether the trailer holds; for a Complete one only.
  virtual TReply Unwrap(const Bytes& raw) const = 0;
  // Raises the transport's text when the reply's trailer does not hold.
  virtual void CheckIntegrity(const TReply& reply) const = 0;
  // Frames are told apart only by silence: after a failed exchange the line has to go quiet
  // before the next request, or the rest of a late reply would be taken for the next one.
  virtual bool SilenceDelimited() const = 0;
  // The whole size of the raw reply to `frame` as the bytes received so far tell it; kLater
  // while the bytes that will tell it are still to come; 0 when no byte can tell it (or the
  // transport frames its replies otherwise).
  static constexpr size_t kLater = SIZE_MAX;
  virtual size_t ReplySize(const Bytes& frame, const Bytes& raw) const {
    (void)frame;
    (void)raw;
    return 0;
  }
};

class TRtuFraming final : public IFraming {
 public:
  // Shortest whole reply: address, function, one byte, two CRC bytes.
  static constexpr size_t kMinReply = 5;
  Bytes Wrap(const Bytes& request) const override;
  bool Complete(const Bytes& raw) const override;
  TReply Unwrap(const Bytes& raw) const override;
  void CheckIntegrity(const TReply& reply) const override;
  bool SilenceDelimited() const override { return true; }
  // From the reply's function code: an exception 5 bytes; 0x01-0x04, 0x14 and 0x15 their
  // byte count (third byte) + 5; 0x05, 0x06, 0x0F, 0x10 8 bytes; 0x08 the request's size;
  // 0 for other codes (and 0x08 answering another request).
  size_t ReplySize(const Bytes& frame, const Bytes& raw) const override;
};

class TTcpFraming final : public IFraming {
 public:
  static constexpr size_t kHeader = 6;
  // The request goes out as it is; the header is put in front by Konus5 (Enclose), which
  // also takes it off the reply again (Open).
  Bytes Wrap(const Bytes& request) const override { return request; }
  // Five bytes, or one of the two shorter whole replies the header has framed: an exception
  // (unit, function with bit 7, code) and a read of at most 8 coils or inputs (unit,
  // function 1 or 2, count 1, one data byte).
  bool Complete(const Bytes& raw) const override;
  TReply Unwrap(const Bytes& raw) const override { return {raw, true}; }
  void CheckIntegrity(const TReply&) const override {}
  bool SilenceDelimited() const override { return false; }

  // The message for a request with transaction number trn: the number (high byte first),
  // protocol 0, the request's length (high byte first), the request.
  static Bytes Enclose(uint16_t trn, const Bytes& request);
  // The size (header included) of the message a buffer starts with, or 0 when its header
  // cannot frame any message: protocol not 0, length 0, or more than fits in `limit` bytes.
  // The buffer holds at least a whole header.
  static size_t MessageSize(const Bytes& b, size_t limit);
  // The transaction number of the header a buffer starts with (at least a whole header).
  static uint16_t Transaction(const Bytes& b);
  // Checks a received message against transaction number trn, in this order: the number
  // ("Transaction mismatch", also when nothing came), the protocol ("Protocol mismatch"),
  // the length ("Packetsize mismatch": high byte not 0, or not the bytes behind the header).
  // Returns the reply behind the header.
  static Bytes Open(const Bytes& msg, uint16_t trn);
};

// The backends (stateless, shared).
const IFraming& RtuFraming();
const IFraming& TcpFraming();

}  // namespace vek
