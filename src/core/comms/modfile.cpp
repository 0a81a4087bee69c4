// File-record, event-log and boot-block transfers of the master. These use the device
// family's own layouts of functions 0x14 / 0x15 (not the published file-record format) and a
// 0x10 write with a trailing tag register. Data bytes travel in buffer order.
#include <algorithm>
#include <initializer_list>
#include <span>

#include "common/errors.h"
#include "comms/modops.h"

namespace vek {

namespace {

// Reply bytes are numbered from 1 at the slave address. Positions past the end give -1, so a short
// reply fails the field comparisons below instead of being read out of range.
int At(const Bytes& r, size_t p) {
  return p >= 1 && p <= r.size() ? r[p - 1] : -1;
}

// Checked before the request is sent, so a caller's span that is too small never reaches the line.
void NeedRoom(size_t have, size_t need) {
  if (have < need) throw EVekError("Buffer too small for the requested count");
}

// A request: the head bytes, then the data, then the tail bytes.
Bytes Request(std::initializer_list<uint8_t> head, std::span<const uint8_t> data,
              std::initializer_list<uint8_t> tail = {}) {
  // The result is sized exactly, so the three copies fill it with no gap; for example, a head of 8
  // bytes with 3 data bytes gives 11 bytes.
  Bytes q(head.size() + data.size() + tail.size());
  auto at = std::copy(head.begin(), head.end(), q.begin());
  at = std::copy(data.begin(), data.end(), at);
  std::copy(tail.begin(), tail.end(), at);
  return q;
}

}  // namespace

void TModOps::ModReadFile(int32_t f, int32_t a, int32_t n, std::span<uint8_t> buffer, bool log) {
  // Counts are limited to 1..100 bytes, so n + 5 stays within one byte and within the 255-byte
  // reply.
  if (n < 1 || n > 100) throw EVekError("ModFileRead: count invalid");
  if (f < 0 || f > 255) throw EVekError("ModFileRead: file invalid");
  if (a < 0 || a > 65535) throw EVekError("ModFileRead: adress invalid");
  NeedRoom(buffer.size(), size_t(n));
  const Bytes q{tx_.ComNod(),      0x14,      0x05, 0x04, uint8_t(f), uint8_t(a >> 8),
                uint8_t(a & 0xFF), uint8_t(n)};
  const Bytes r = tx_.ModTxRx(q, log);
  // The reply head carries a byte count of n + 2, then n + 1, then type 4, followed by exactly n
  // data bytes starting at the sixth byte.
  if (At(r, 3) != n + 2) throw EVekError("Result count mismatch");
  if (At(r, 4) != n + 1) throw EVekError("Result count mismatch");
  if (At(r, 5) != 4) throw EVekError("Result type mismatch");
  if (r.size() != size_t(n + 5)) throw EVekError("Result size mismatch");
  std::copy(r.begin() + 5, r.end(), buffer.begin());
}

void TModOps::ModWriteFile(int32_t f, int32_t a, int32_t n, std::span<const uint8_t> buffer,
                           bool log) {
  if (n < 1 || n > 100) throw EVekError("ModFileWrite: count invalid");
  if (f < 0 || f > 255) throw EVekError("ModFileWrite: file invalid");
  if (a < 0 || a > 65535) throw EVekError("ModFileWrite: adress invalid");
  NeedRoom(buffer.size(), size_t(n));
  // The request's byte count of n + 5 covers the type, file, two address bytes, count byte and the
  // n data bytes that follow.
  const Bytes q = Request({tx_.ComNod(), 0x15, uint8_t(n + 5), 0x04, uint8_t(f), uint8_t(a >> 8),
                           uint8_t(a & 0xFF), uint8_t(n)},
                          buffer.first(size_t(n)));
  const Bytes r = tx_.ModTxRx(q, log);
  // The reply is fixed at five bytes: a count of 2, type 4 and the count written, which must equal
  // n.
  if (At(r, 3) != 2) throw EVekError("Result count mismatch");
  if (At(r, 4) != 4) throw EVekError("Result type mismatch");
  if (At(r, 5) != n) throw EVekError("Result count mismatch");
  if (r.size() != 5) throw EVekError("Result size mismatch");
}

uint8_t TModOps::ModReadFileRtu(uint8_t f, uint32_t a, uint8_t n, std::span<uint8_t> buffer,
                                bool log) {
  // The address is sent in three bytes, so any bits of a above 24 are dropped. Keeping n below 245
  // keeps n + 2 and the frame inside one byte count.
  if (n >= 245) throw EVekError("Block too big to readfile");
  NeedRoom(buffer.size(), n);
  const Bytes q{tx_.ComNod(),      0x14, 0x06, 0x05, f, uint8_t(a >> 16), uint8_t(a >> 8 & 0xFF),
                uint8_t(a & 0xFF), n};
  const Bytes r = tx_.ModTxRx(q, log);
  if (At(r, 3) != n + 2) throw EVekError("Result size[+2] mismatch");
  if (At(r, 4) != n + 1) throw EVekError("Result size[+1] mismatch");
  if (At(r, 5) != 5) throw EVekError("Result subfunction mismatch");
  // The header promises n bytes; a reply that carries fewer is refused rather than read past.
  if (r.size() < size_t(n) + 5) throw EVekError("Result size mismatch");
  // Only the n promised bytes are copied, even if the reply carries more.
  std::copy(r.begin() + 5, r.begin() + 5 + n, buffer.begin());
  return n;
}

uint8_t TModOps::ModWriteFileRtu(uint8_t f, uint32_t a, uint8_t n, std::span<const uint8_t> buffer,
                                 bool log) {
  // Here n + 6 counts subfunction 5, the file, three address bytes, the count byte and the data.
  if (n >= 245) throw EVekError("Block too big to writefile");
  NeedRoom(buffer.size(), n);
  const Bytes q = Request({tx_.ComNod(), 0x15, uint8_t(n + 6), 0x05, f, uint8_t(a >> 16),
                           uint8_t(a >> 8 & 0xFF), uint8_t(a & 0xFF), n},
                          buffer.first(n));
  const Bytes r = tx_.ModTxRx(q, log);
  // Only the reply's count and subfunction are checked; the returned n is the count that was
  // requested.
  if (At(r, 3) != 6) throw EVekError("Result size[+1] mismatch");
  if (At(r, 4) != 5) throw EVekError("Result subfunction mismatch");
  return n;
}

uint8_t TModOps::ModReadSekans(uint32_t s, uint8_t n, std::span<uint8_t> buffer, bool log) {
  if (n >= 248) throw EVekError("Block too big to ModReadLog");
  // The 32-bit event number goes out most significant byte first, followed by the count asked for.
  const Bytes q{tx_.ComNod(),
                0x14,
                0x06,
                0x05,
                uint8_t(s >> 24),
                uint8_t(s >> 16 & 0xFF),
                uint8_t(s >> 8 & 0xFF),
                uint8_t(s & 0xFF),
                n};
  const Bytes r = tx_.ModTxRx(q, log);
  // The device may return fewer bytes than asked for; d is what it sent.
  const int d = int(r.size()) - 4;
  // The reply head counts the data twice, as d + 1 and then d; with a six-byte reply, d = 2, so 3
  // and 2 are expected.
  if (At(r, 3) != d + 1) throw EVekError("Result size[+1] mismatch");
  if (At(r, 4) != d) throw EVekError("Result size[+0] mismatch");
  // Never write past the caller's buffer, whatever the device claims.
  if (size_t(d) > buffer.size()) throw EVekError("Result size mismatch");
  std::copy(r.begin() + 4, r.end(), buffer.begin());
  return uint8_t(d);
}

void TModOps::ModWriteBooter(uint16_t a, uint16_t c, std::span<const uint8_t> buffer, uint16_t tag,
                             bool log) {
  // The request names c + 1 registers: c data words plus the tag word. For c = 3 the register
  // count is 4, the byte count is 8, and the request carries 6 data bytes followed by the tag's
  // high and low bytes.
  if (c == 0 || c > 100) throw EVekError("Requested write count invalid");
  NeedRoom(buffer.size(), size_t(2) * c);
  const Bytes q = Request({tx_.ComNod(), 0x10, uint8_t(a >> 8), uint8_t(a & 0xFF), 0x00,
                           uint8_t(c + 1), uint8_t(2 * c + 2)},
                          buffer.first(size_t(2) * c), {uint8_t(tag >> 8), uint8_t(tag & 0xFF)});
  // The reply is not inspected beyond what ModTxRx itself accepts.
  tx_.ModTxRx(q, log);
}

}  // namespace vek
