/*
 * Builds the register, coil and echo requests of the master on top of an ITransactor and checks
 * each reply's count and size before copying its data out. Every request passes through Tx, which
 * checks the optional progress sink for a cancel first. When tracing is on, the optional IModDiag
 * is filled with address, count and values, and the query is copied to it. Reads and writes larger
 * than one request are cut by PartSplit into nearly equal blocks and sent one after another. A
 * TPieces object reports the pieces to the progress sink and tells it when the run is over.
 */
#include "comms/modops.h"

#include <vector>

#include "common/basics.h"
#include "common/errors.h"

namespace vek {

namespace {

// Byte at position p of a reply, counted from 1 at the slave address; -1 past the end, so a
// short reply fails the field checks instead of being read beyond its end.
int At(const Bytes& r, size_t p) {
  return p >= 1 && p <= r.size() ? r[p - 1] : -1;
}

// Big-endian, high byte first, as Modbus sends words; only the low 16 bits of v are sent.
void Put16(Bytes& q, uint32_t v) {
  q.push_back(uint8_t((v >> 8) & 0xFF));
  q.push_back(uint8_t(v & 0xFF));
}

std::string Hex4(uint32_t v) {
  std::string s = "0x";
  s += IntToHex(v & 0xFFFF, 4);
  return s;
}

std::string WordList(std::span<const uint16_t> w) {
  std::string s;
  for (uint16_t v : w) {
    if (!s.empty()) s += ' ';
    s += Hex4(v);
  }
  return s;
}

void NeedRoom(size_t have, size_t need) {
  if (have < need) throw EVekError("Buffer too small for the requested count");
}

// Runs f at scope exit, also when an error leaves the scope.
template <class F>
struct Finally {
  // The lambda is captured by value, so the references it holds must outlive the guard, as the
  // locals in these functions do.
  F f;
  ~Finally() { f(); }
};
template <class F>
Finally(F) -> Finally<F>;

}  // namespace

std::vector<int32_t> PartSplit(int32_t n, int32_t part) {
  std::vector<int32_t> sizes;
  if (n <= 0) return sizes;
  if (part < 1) part = 1;
  // The block count is rounded up, and the size is spread so that the blocks differ by at most
  // one. For n = 250 and part = 123: blocks = 3, size = 84, giving sizes 84, 84 and 82. If n ≤ 0
  // the result is empty, and a part below 1 is treated as 1.
  const int32_t blocks = n / part + (n % part ? 1 : 0);
  int32_t size = n / blocks;
  if (size * blocks < n) ++size;
  for (int32_t off = 0; off < n;) {
    // Only the last block can be shorter.
    if (off + size > n) size = n - off;
    sizes.push_back(size);
    off += size;
  }
  return sizes;
}

bool TModOps::Traced(bool log) const {
  // The diagnostics' flow switch turns on tracing even for calls that did not ask to log.
  return log || (diag_ && diag_->LogFlow());
}

Bytes TModOps::Tx(const Bytes& q, bool log) {
  // Checked before every request, so a run of pieces stops between blocks and never in the middle
  // of one.
  if (progress_ && progress_->Cancelled()) throw EVekError("User-Break...");
  return tx_.ModTxRx(q, log);
}

TModOps::TPieces::~TPieces() {
  // Runs also when a piece throws, but only if Step told the sink about at least one piece.
  if (told_ && ops_.progress_) ops_.progress_->PiecesDone();
}

// A single piece is no run: nothing to tell.
void TModOps::TPieces::Step(int k) {
  if (n_ < 2 || !ops_.progress_) return;
  told_ = true;
  ops_.progress_->Piece(k, n_, write_);
}

Bytes TModOps::Head(uint8_t fn) const {
  return Bytes{tx_.ComNod(), fn};
}

// ---- register reads ------------------------------------------------------------------------

void TModOps::ReadRegs(uint8_t fn, uint32_t a, int32_t n, std::span<uint16_t> buffer, bool log,
                       bool trace, bool copyAlways) {
  Bytes q = Head(fn);
  Put16(q, a);
  Put16(q, uint32_t(n));
  bool copied = false;
  // With copyAlways the query is copied even when the transaction or a check throws; copied stops
  // it from being copied twice after success.
  Finally guard{[&] {
    if (copyAlways && !copied && diag_) diag_->CopyQuery(tDiagGroup::ReadRegs);
  }};
  const Bytes r = Tx(q, log);
  // Position 3 is the reply's byte count, two bytes per register. The data follows from the fourth
  // byte, each word high byte first.
  if (At(r, 3) != 2 * n) throw EVekError("Result count mismatch");
  if (r.size() != size_t(2 * n + 3)) throw EVekError("Result size mismatch");
  for (int32_t i = 0; i < n; ++i) buffer[size_t(i)] = uint16_t(r[3 + 2 * i] << 8 | r[4 + 2 * i]);
  if (diag_ && trace) {
    diag_->AddValues(tDiagGroup::ReadRegs, WordList(buffer.first(size_t(n))));
  }
  // A 0x04 read is copied to the diagnostics even without tracing.
  if (diag_ && (trace || copyAlways)) {
    diag_->CopyQuery(tDiagGroup::ReadRegs);
    copied = true;
  }
}

namespace {
void StartRead(IModDiag* d, bool trace, uint32_t a, int32_t n) {
  if (!d || !trace) return;
  d->ClearValues(tDiagGroup::ReadRegs);
  d->SetField(tDiagGroup::ReadRegs, tDiagField::Address, Hex4(a));
  d->SetField(tDiagGroup::ReadRegs, tDiagField::Count, IntToStr(n));
}
}  // namespace

uint16_t TModOps::ModRead(uint32_t a, bool log) {
  const bool trace = Traced(log);
  StartRead(diag_, trace, a, 1);
  uint16_t v = 0;
  ReadRegs(0x03, a, 1, std::span<uint16_t>(&v, 1), log, trace, false);
  return v;
}

uint32_t TModOps::ModReadLong(uint32_t a, bool log) {
  const bool trace = Traced(log);
  StartRead(diag_, trace, a, 2);
  Bytes q = Head(0x03);
  Put16(q, a);
  Put16(q, 2);
  const Bytes r = Tx(q, log);
  if (At(r, 3) != 4) throw EVekError("Result count mismatch");
  if (r.size() != 7) throw EVekError("Result size mismatch");
  // The first register holds the low word and the second the high word; ModWriteLong writes them
  // in the same order.
  const uint32_t lo = uint32_t(r[3] << 8 | r[4]), hi = uint32_t(r[5] << 8 | r[6]);
  const uint32_t v = hi << 16 | lo;
  if (diag_ && trace) {
    diag_->AddValues(tDiagGroup::ReadRegs, "0x" + IntToHex(v, 8));
    diag_->CopyQuery(tDiagGroup::ReadRegs);
  }
  return v;
}

void TModOps::ModReadMulti(uint32_t a, int32_t n, std::span<uint16_t> buffer, bool log) {
  if (n < 1 || n > 123) throw EVekError("Requested read count invalid");
  NeedRoom(buffer.size(), size_t(n));
  const bool trace = Traced(log);
  StartRead(diag_, trace, a, n);
  ReadRegs(0x03, a, n, buffer, log, trace, false);
}

void TModOps::ModReadMulti0x04(uint32_t a, int32_t n, std::span<uint16_t> buffer, bool log) {
  if (n < 1 || n > 123) throw EVekError("Requested read count invalid");
  NeedRoom(buffer.size(), size_t(n));
  const bool trace = Traced(log);
  StartRead(diag_, trace, a, n);
  ReadRegs(0x04, a, n, buffer, log, trace, true);
}

void TModOps::ModReadMultiPart(uint32_t a, int32_t n, std::span<uint16_t> buffer, int32_t part,
                               bool log) {
  if (n < 1 || n > 255) throw EVekError("Requested read count invalid");
  // A block must fit one request.
  if (part < 1 || part > 123) throw EVekError("Requested read count invalid");
  NeedRoom(buffer.size(), size_t(n));
  const bool trace = Traced(log);
  StartRead(diag_, trace, a, n);
  int32_t off = 0;
  const std::vector<int32_t> sizes = PartSplit(n, part);
  TPieces run(*this, int(sizes.size()), false);
  int k = 0;
  for (int32_t size : sizes) {
    run.Step(++k);
    // Each block reads from the start address plus its offset into its own slice of the buffer.
    // With the 84/84/82 split, the blocks read from a, a + 84 and a + 168.
    ReadRegs(0x03, a + uint32_t(off), size, buffer.subspan(size_t(off), size_t(size)), log, trace,
             false);
    off += size;
  }
}

// ---- coils and discrete inputs ---------------------------------------------------------------

void TModOps::ReadBits(uint8_t fn, uint16_t a, int32_t n, std::span<uint8_t> buffer, bool log) {
  if (n < 1 || n > 1984) throw EVekError("Requested read coil count invalid");
  // Bits are packed eight per byte and rounded up, so n = 10 needs 2 bytes.
  const int32_t bytes = (n + 7) / 8;
  NeedRoom(buffer.size(), size_t(bytes));
  const bool trace = Traced(log);
  if (diag_ && trace) {
    diag_->ClearValues(tDiagGroup::Coils);
    diag_->SetField(tDiagGroup::Coils, tDiagField::Address, Hex4(a));
    diag_->SetField(tDiagGroup::Coils, tDiagField::Count, IntToStr(n));
  }
  Bytes q = Head(fn);
  Put16(q, a);
  Put16(q, uint32_t(n));
  const Bytes r = Tx(q, log);
  if (At(r, 3) != bytes) throw EVekError("Result count mismatch");
  if (r.size() != size_t(bytes + 3)) throw EVekError("Result size mismatch");
  std::string line;
  for (int32_t i = 0; i < bytes; ++i) {
    // Bytes are copied as sent; bit order inside each byte is left as the device packs it.
    buffer[size_t(i)] = r[size_t(3 + i)];
    if (!line.empty()) line += ' ';
    line += "0x";
    line += IntToHex(r[size_t(3 + i)], 2);
    line += '=';
    line += InttoBin(r[size_t(3 + i)], 8);
  }
  if (diag_ && trace) {
    diag_->AddValues(tDiagGroup::Coils, line);
    diag_->CopyQuery(tDiagGroup::Coils);
  }
}

void TModOps::ModReadCoils(uint16_t a, int32_t n, std::span<uint8_t> buffer, bool log) {
  ReadBits(0x01, a, n, buffer, log);
}

void TModOps::ModReadInputs(uint16_t a, int32_t n, std::span<uint8_t> buffer, bool log) {
  ReadBits(0x02, a, n, buffer, log);
}

void TModOps::ModWriteCoil(uint16_t a, uint8_t value, bool log) {
  const bool trace = Traced(log);
  if (diag_ && trace) {
    diag_->SetField(tDiagGroup::WriteCoil, tDiagField::Address, Hex4(a));
    diag_->SetField(tDiagGroup::WriteCoil, tDiagField::Value, IntToStr(value));
  }
  Bytes q = Head(0x05);
  Put16(q, a);
  // The value is sent as the high byte of the coil word and 0x00 as the low byte, so the bool
  // overload sends FF 00 for on and 00 00 for off.
  q.push_back(value);
  q.push_back(0x00);
  Tx(q, log);
  if (diag_ && trace) diag_->CopyQuery(tDiagGroup::WriteCoil);
}

void TModOps::ModWriteCoil(uint16_t a, bool on, bool log) {
  ModWriteCoil(a, uint8_t(on ? 0xFF : 0x00), log);
}

// ---- register writes (all function 0x10) ----------------------------------------------------

void TModOps::ModWrite(uint32_t a, uint16_t value, bool log) {
  const bool trace = Traced(log);
  // The written address and value are recorded when the scope is left, so the diagnostics show
  // them even when the transaction throws.
  Finally guard{[&] {
    if (diag_ && trace) {
      diag_->SetField(tDiagGroup::WriteReg, tDiagField::Address, Hex4(a));
      diag_->SetField(tDiagGroup::WriteReg, tDiagField::Value, Hex4(value));
      diag_->CopyQuery(tDiagGroup::WriteReg);
    }
  }};
  // A single register is written with function 0x10 and a count of 1 and 2 bytes, not with
  // function 0x06.
  Bytes q = Head(0x10);
  Put16(q, a);
  Put16(q, 1);
  q.push_back(2);
  Put16(q, value);
  Tx(q, log);
}

namespace {
void StartWrite(IModDiag* d, bool trace, uint32_t a, int32_t n, const std::string& values,
                bool clear) {
  if (!d || !trace) return;
  if (clear) d->ClearValues(tDiagGroup::WriteRegs);
  d->AddValues(tDiagGroup::WriteRegs, values);
  d->SetField(tDiagGroup::WriteRegs, tDiagField::Address, Hex4(a));
  d->SetField(tDiagGroup::WriteRegs, tDiagField::Count, IntToStr(n));
}
}  // namespace

// One 0x10 request with n words; the reply is accepted once ModTxRx has accepted it.
void TModOps::WriteRegs(uint32_t a, int32_t n, std::span<const uint16_t> buffer, bool log) {
  Bytes q = Head(0x10);
  Put16(q, a);
  Put16(q, uint32_t(n));
  // The byte count is 2n; it fits one byte because callers limit n to 123.
  q.push_back(uint8_t(2 * n));
  for (int32_t i = 0; i < n; ++i) Put16(q, buffer[size_t(i)]);
  Tx(q, log);
}

void TModOps::ModWrite2(uint32_t a, uint16_t d1, uint16_t d2, bool log) {
  const uint16_t w[2] = {d1, d2};
  const bool trace = Traced(log);
  StartWrite(diag_, trace, a, 2, WordList(w), true);
  WriteRegs(a, 2, w, log);
  if (diag_ && trace) diag_->CopyQuery(tDiagGroup::WriteRegs);
}

void TModOps::ModWrite4(uint32_t a, uint16_t d1, uint16_t d2, uint16_t d3, uint16_t d4, bool log) {
  const uint16_t w[4] = {d1, d2, d3, d4};
  const bool trace = Traced(log);
  StartWrite(diag_, trace, a, 4, WordList(w), true);
  WriteRegs(a, 4, w, log);
  if (diag_ && trace) diag_->CopyQuery(tDiagGroup::WriteRegs);
}

void TModOps::ModWriteLong(uint32_t a, uint32_t value, bool log) {
  // Low word first, matching how ModReadLong assembles a value.
  const uint16_t w[2] = {uint16_t(value & 0xFFFF), uint16_t(value >> 16)};
  const bool trace = Traced(log);
  StartWrite(diag_, trace, a, 2, "0x" + IntToHex(value, 8), true);
  WriteRegs(a, 2, w, log);
  if (diag_ && trace) diag_->CopyQuery(tDiagGroup::WriteRegs);
}

void TModOps::ModWriteMulti(uint32_t a, int32_t n, std::span<const uint16_t> buffer, bool log) {
  if (n < 1 || n > 123) throw EVekError("Requested write count invalid");
  NeedRoom(buffer.size(), size_t(n));
  const bool trace = Traced(log);
  StartWrite(diag_, trace, a, n, WordList(buffer.first(size_t(n))), true);
  WriteRegs(a, n, buffer, log);
  if (diag_ && trace) diag_->CopyQuery(tDiagGroup::WriteRegs);
}

void TModOps::ModWriteMultiPart(uint32_t a, int32_t n, std::span<const uint16_t> buffer,
                                int32_t part, bool log) {
  if (n < 1 || n > 255) throw EVekError("Requested write count invalid");
  if (part < 1 || part > 123) throw EVekError("Requested write count invalid");
  NeedRoom(buffer.size(), size_t(n));
  const bool trace = Traced(log);
  if (diag_ && trace) {
    diag_->ClearValues(tDiagGroup::WriteRegs);
    diag_->SetField(tDiagGroup::WriteRegs, tDiagField::Address, Hex4(a));
    diag_->SetField(tDiagGroup::WriteRegs, tDiagField::Count, IntToStr(n));
  }
  int32_t off = 0;
  const std::vector<int32_t> sizes = PartSplit(n, part);
  TPieces run(*this, int(sizes.size()), true);
  int k = 0;
  for (int32_t size : sizes) {
    run.Step(++k);
    const auto block = buffer.subspan(size_t(off), size_t(size));
    // Each block's words are appended and the query copied after every piece, so the diagnostics
    // build up the blocks as they are sent.
    if (diag_ && trace) diag_->AddValues(tDiagGroup::WriteRegs, WordList(block));
    WriteRegs(a + uint32_t(off), size, block, log);
    if (diag_ && trace) diag_->CopyQuery(tDiagGroup::WriteRegs);
    off += size;
  }
}

// ---- diagnostic echo -----------------------------------------------------------------------

uint16_t TModOps::ModEcho(uint16_t sub, uint16_t value, bool log) {
  // Unlike the other operations, the echo always fills the diagnostics, whether tracing is on or
  // not.
  if (diag_) diag_->SetField(tDiagGroup::Echo, tDiagField::Value, Hex4(value));
  Finally guard{[&] {
    if (diag_) diag_->CopyQuery(tDiagGroup::Echo);
  }};
  Bytes q = Head(0x08);
  Put16(q, sub);
  Put16(q, value);
  const Bytes r = Tx(q, log);
  // The reply must have six bytes; the echoed value is in its last two bytes, high byte first, and
  // only that value is compared.
  if (r.size() != 6) throw EVekError("Result size mismatch");
  const uint16_t got = uint16_t(r[4] << 8 | r[5]);
  if (diag_) diag_->SetField(tDiagGroup::Echo, tDiagField::Reply, Hex4(got));
  if (got != value) throw EVekError("Result echo mismatch");
  return got;
}

}  // namespace vek
