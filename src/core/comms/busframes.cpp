// Frames of an RTU line as a listener hears them (see busframes.h).
#include "comms/busframes.h"

#include <algorithm>

#include "common/basics.h"

namespace vek {

namespace {

// The longest block kept: a frame is at most 256 bytes; a few frames run together by an
// adapter are taken apart, anything longer is noise and is cut.
constexpr size_t kBlockMax = 4096;

}  // namespace

int BitsPerChar(int dataBits, bool parity, int stopBits) {
  return 1 + dataBits + (parity ? 1 : 0) + stopBits;
}

int64_t FrameGapNs(int32_t baud, int bitsPerChar) {
  if (baud > 19200) return 1750000;
  // 3.5 characters, rounded up to the nanosecond.
  return (int64_t(bitsPerChar) * 7 * 1000000000LL + 2 * baud - 1) / (2 * int64_t(baud));
}

bool FrameCrcOk(const Bytes& f) {
  if (f.size() < 4) return false;
  const uint16_t crc = CrcofBin(f.data(), int32_t(f.size() - 2), 0xFFFF);
  return f[f.size() - 2] == uint8_t(crc) && f[f.size() - 1] == uint8_t(crc >> 8);
}

tFrameShape ShapeOf(const uint8_t* b, size_t n) {
  tFrameShape s;
  if (n < 2) return s;
  const uint8_t fn = b[1];
  if (fn & 0x80) {
    s.reply = 5;  // address, function with bit 7, code, CRC
    return s;
  }
  switch (fn) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
      s.request = 8;
      if (n >= 3) s.reply = 5 + size_t(b[2]);
      break;
    case 0x05:
    case 0x06:
    case 0x08:
      s.request = s.reply = 8;
      break;
    case 0x0F:
    case 0x10:
      if (n >= 7) s.request = 9 + size_t(b[6]);
      s.reply = 8;
      break;
    case 0x14:
    case 0x15:
      // The family's file records, the log read and the standard forms alike: a byte count
      // after the function code frames both directions.
      if (n >= 3) s.request = s.reply = 5 + size_t(b[2]);
      break;
    case 0x16:
      s.request = s.reply = 10;
      break;
    case 0x17:
      if (n >= 11) s.request = 13 + size_t(b[10]);
      if (n >= 3) s.reply = 5 + size_t(b[2]);
      break;
    default:
      break;
  }
  return s;
}

size_t ReplyLengthOf(const Bytes& q) {
  if (q.size() < 2) return 0;
  const uint8_t fn = q[1];
  const auto count = [&q] { return q.size() >= 6 ? size_t(q[4] << 8 | q[5]) : size_t(0); };
  switch (fn) {
    case 0x01:
    case 0x02:
      return 5 + (count() + 7) / 8;
    case 0x03:
    case 0x04:
      return 5 + 2 * count();
    case 0x05:
    case 0x06:
    case 0x08:
    case 0x0F:
    case 0x10:
      return 8;
    case 0x16:
      return 10;
    case 0x17:
      return q.size() >= 6 ? 5 + 2 * count() : 0;
    default:
      return 0;
  }
}

std::vector<tBusFrame> SplitBlock(const Bytes& block, const std::vector<int64_t>& at) {
  const auto part = [&](size_t from, size_t len) {
    tBusFrame f;
    f.bytes.assign(block.begin() + long(from), block.begin() + long(from + len));
    f.startNs = at[from];
    f.endNs = at[from + len - 1];
    f.crcOk = FrameCrcOk(f.bytes);
    return f;
  };
  const size_t n = block.size();
  if (n == 0) return {};
  if (FrameCrcOk(block)) return {part(0, n)};
  // ok[i]: the bytes from i on are whole frames with good CRCs; len[i] the first one's length.
  std::vector<char> ok(n + 1, 0);
  std::vector<size_t> len(n + 1, 0);
  ok[n] = 1;
  for (size_t i = n; i-- > 0;) {
    const tFrameShape s = ShapeOf(block.data() + i, n - i);
    for (size_t l : {s.request, s.reply}) {
      if (l < 4 || i + l > n || !ok[i + l]) continue;
      const Bytes f(block.begin() + long(i), block.begin() + long(i + l));
      if (FrameCrcOk(f)) {
        ok[i] = 1;
        len[i] = l;
        break;
      }
    }
  }
  if (!ok[0]) return {part(0, n)};
  std::vector<tBusFrame> out;
  for (size_t i = 0; i < n; i += len[i]) out.push_back(part(i, len[i]));
  return out;
}

namespace {

bool AllWhole(const std::vector<tBusFrame>& parts) {
  return std::all_of(parts.begin(), parts.end(), [](const tBusFrame& f) { return f.crcOk; });
}

// A block that is not whole may be the start of a frame yet to come: shorter than the longer
// form (request or reply) its first bytes begin, or shorter than any frame.
bool Short(const Bytes& b) {
  if (b.size() < 4) return true;
  const tFrameShape s = ShapeOf(b);
  return std::max(s.request, s.reply) > b.size();
}

// The longest a held block may grow to: a few frames.
constexpr size_t kHeldMax = 1024;

}  // namespace

void TFrameCutter::Start(int64_t nowNs) {
  cur_.clear();
  at_.clear();
  done_.clear();
  held_.clear();
  heldAt_.clear();
  synced_ = false;
  lastNs_ = nowNs;
}

void TFrameCutter::Emit(std::vector<tBusFrame> frames) {
  for (auto& f : frames) done_.push_back(std::move(f));
}

void TFrameCutter::Release() {
  if (held_.empty()) return;
  Emit(SplitBlock(held_, heldAt_));
  held_.clear();
  heldAt_.clear();
}

void TFrameCutter::Close() {
  if (cur_.empty()) return;
  Bytes block;
  std::vector<int64_t> at;
  block.swap(cur_);
  at.swap(at_);
  if (!held_.empty() && at.front() - heldAt_.back() >= kJoinNs) Release();
  if (!held_.empty()) {
    std::vector<tBusFrame> alone = SplitBlock(block, at);
    if (AllWhole(alone)) {
      // Whole by itself: it owes nothing to what was held.
      Release();
      Emit(std::move(alone));
      return;
    }
    block.insert(block.begin(), held_.begin(), held_.end());
    at.insert(at.begin(), heldAt_.begin(), heldAt_.end());
    held_.clear();
    heldAt_.clear();
  }
  std::vector<tBusFrame> parts = SplitBlock(block, at);
  if (AllWhole(parts)) {
    Emit(std::move(parts));
    return;
  }
  // The whole frames it begins with; what follows them waits for its rest while it is too
  // short for the frame it begins, or is one damaged frame.
  size_t i = 0;
  for (;;) {
    const tFrameShape sh = ShapeOf(block.data() + i, block.size() - i);
    size_t whole = 0;
    for (size_t l : {sh.request, sh.reply}) {
      if (l < 4 || i + l > block.size()) continue;
      if (FrameCrcOk(Bytes(block.begin() + long(i), block.begin() + long(i + l)))) {
        whole = l;
        break;
      }
    }
    if (!whole) break;
    Emit(SplitBlock(Bytes(block.begin() + long(i), block.begin() + long(i + whole)),
                    std::vector<int64_t>(at.begin() + long(i), at.begin() + long(i + whole))));
    i += whole;
  }
  Bytes rest(block.begin() + long(i), block.end());
  std::vector<int64_t> restAt(at.begin() + long(i), at.end());
  if (rest.empty()) return;
  if (Short(rest) && rest.size() <= kHeldMax) {
    held_.swap(rest);
    heldAt_.swap(restAt);
    return;
  }
  Emit(SplitBlock(rest, restAt));
}

void TFrameCutter::Feed(const uint8_t* p, size_t n, int64_t nowNs) {
  if (n == 0) return;
  if (!synced_) {
    if (nowNs - lastNs_ < gap_) {
      dropped_ += n;
      lastNs_ = nowNs;
      return;
    }
    synced_ = true;
  }
  if (!cur_.empty() && nowNs - lastNs_ >= gap_) Close();
  for (size_t i = 0; i < n; ++i) {
    if (cur_.size() >= kBlockMax) Close();
    cur_.push_back(p[i]);
    at_.push_back(nowNs);
  }
  lastNs_ = nowNs;
}

std::vector<tBusFrame> TFrameCutter::Take(int64_t nowNs) {
  if (!synced_ && nowNs - lastNs_ >= gap_) synced_ = true;
  if (!cur_.empty() && nowNs - lastNs_ >= gap_) Close();
  if (!held_.empty() && cur_.empty() && nowNs - heldAt_.back() >= kJoinNs) Release();
  std::vector<tBusFrame> out;
  out.swap(done_);
  return out;
}

int64_t TFrameCutter::Deadline() const {
  if (!cur_.empty() || !synced_) return lastNs_ + gap_;
  if (!held_.empty()) return heldAt_.back() + kJoinNs;
  return -1;
}

}  // namespace vek
