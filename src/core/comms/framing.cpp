/*
 * Holds the two ways a Modbus request is framed on the line. RTU appends the CRC and, on receipt,
 * strips it and checks it; ReplySize works out from the function code how long a reply will be.
 * Modbus-TCP needs no CRC, so shorter replies already count as complete, and requests travel
 * inside a header that holds a transaction number and a length. Each framing is one shared
 * instance behind IFraming.
 */
#include "comms/framing.h"

#include <algorithm>

#include "common/basics.h"
#include "common/errors.h"

namespace vek {

namespace {

uint16_t Crc(const Bytes& b, size_t n) {
  return CrcofBin(b.data(), int32_t(n), 0xFFFF);
}

}  // namespace

// ---- RTU ----------------------------------------------------------------------------------

Bytes TRtuFraming::Wrap(const Bytes& request) const {
  Bytes frame = request;
  const uint16_t crc = Crc(request, request.size());
  // The CRC goes low byte first: a CRC of 0x1234 appends 0x34, then 0x12.
  frame.push_back(uint8_t(crc & 0xFF));
  frame.push_back(uint8_t(crc >> 8));
  return frame;
}

bool TRtuFraming::Complete(const Bytes& raw) const {
  return raw.size() >= kMinReply;
}

TReply TRtuFraming::Unwrap(const Bytes& raw) const {
  const size_t n = raw.size();
  // Needs at least the two CRC bytes, so Complete must have accepted raw first.
  const uint16_t got = uint16_t(raw[n - 2] | (raw[n - 1] << 8));
  TReply r{Bytes(raw.begin(), raw.end() - 2), true};
  r.intact = Crc(r.adu, r.adu.size()) == got;
  return r;
}

size_t TRtuFraming::ReplySize(const Bytes& frame, const Bytes& raw) const {
  // kLater asks for more bytes; 0 means the length cannot be told from the reply.
  if (raw.size() < 2) return kLater;
  const uint8_t fn = raw[1];
  if (fn & 0x80) return kMinReply;
  switch (fn) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x14:
    case 0x15:
      // A read reply carries a byte count: a count of 6 gives 6 + 5 = 11 (address, function,
      // count, six data bytes, two CRC bytes).
      return raw.size() < 3 ? kLater : size_t(raw[2]) + 5;
    case 0x05:
    case 0x06:
    case 0x0F:
    case 0x10:
      // Write replies echo address, function, a 4-byte address/value pair and the CRC: 8 bytes.
      return 8;
    case 0x08:
      // Diagnostics echo the request, so the reply is as long as the request frame.
      return frame.size() >= 2 && frame[1] == 0x08 ? frame.size() : 0;
    default:
      return 0;
  }
}

void TRtuFraming::CheckIntegrity(const TReply& reply) const {
  if (!reply.intact) throw EVekError(cCrcMismatch);
}

// ---- Modbus-TCP ---------------------------------------------------------------------------

bool TTcpFraming::Complete(const Bytes& raw) const {
  const size_t n = raw.size();
  if (n >= TRtuFraming::kMinReply) return true;
  // Without a CRC, an exception reply is 3 bytes (address, function with bit 7, code), and a bit
  // read with a count of 1 is 4 bytes.
  const bool exception = n == 3 && (raw[1] & 0x80);
  const bool bitsReply = n == 4 && (raw[1] == 1 || raw[1] == 2) && raw[2] == 1;
  return exception || bitsReply;
}

Bytes TTcpFraming::Enclose(uint16_t trn, const Bytes& request) {
  Bytes msg(kHeader + request.size());
  msg[0] = uint8_t(trn >> 8);
  msg[1] = uint8_t(trn & 0xFF);
  // Bytes 2 and 3 (the protocol) stay zero from the vector's construction.
  msg[4] = uint8_t(request.size() >> 8);
  msg[5] = uint8_t(request.size() & 0xFF);
  std::copy(request.begin(), request.end(), msg.begin() + kHeader);
  return msg;
}

size_t TTcpFraming::MessageSize(const Bytes& b, size_t limit) {
  const size_t len = size_t(b[4]) << 8 | b[5];
  // Rejects a nonzero protocol, an empty body, or a length that would not fit in limit.
  if (b[2] != 0 || b[3] != 0 || len == 0 || len > limit - kHeader) return 0;
  return kHeader + len;
}

uint16_t TTcpFraming::Transaction(const Bytes& b) {
  return uint16_t(b[0] << 8 | b[1]);
}

Bytes TTcpFraming::Open(const Bytes& b, uint16_t trn) {
  if (b.size() < 2 || b[0] != uint8_t(trn >> 8) || b[1] != uint8_t(trn & 0xFF))
    throw EVekError(cTransactionMismatch);
  if (b.size() < 4 || b[2] != 0 || b[3] != 0) throw EVekError(cProtocolMismatch);
  // b[4] must be zero, so the body is under 256 bytes and must match the length exactly.
  if (b.size() < kHeader || b[4] != 0 || b[5] != b.size() - kHeader)
    throw EVekError(cPacketsizeMismatch);
  return Bytes(b.begin() + kHeader, b.end());
}

// ---- the backends -------------------------------------------------------------------------

const IFraming& RtuFraming() {
  // Function statics are built once, on first use, even with several threads calling.
  static const TRtuFraming rtu;
  return rtu;
}

const IFraming& TcpFraming() {
  static const TTcpFraming tcp;
  return tcp;
}

}  // namespace vek
