// Requests paired with their replies as a listener hears them (see buspair.h).
#include "comms/buspair.h"

#include "comms/master.h"

namespace vek {

namespace {

// How many requests without a reply are remembered for a late reply.
constexpr size_t kUnanswered = 8;

// r could be the reply to q: the function (or the exception form of it) and the length the
// request asks for; where the length depends on the reply, the reply's own count.
bool FitsReply(const Bytes& q, const Bytes& r) {
  if (q.size() < 2 || r.size() < 4) return false;
  if (r[1] == (q[1] | 0x80)) return r.size() == 5;
  if (r[1] != q[1]) return false;
  if (const size_t want = ReplyLengthOf(q)) return r.size() == want;
  const tFrameShape s = ShapeOf(r);
  return s.reply == 0 || r.size() == s.reply;
}

// f has the length a request of its function has (a function we do not know may be either).
bool FitsRequest(const Bytes& f) {
  if (f.size() < 4 || (f[1] & 0x80)) return false;
  const tFrameShape s = ShapeOf(f);
  if (s.request == 0 && s.reply == 0) return true;
  return f.size() == s.request;
}

}  // namespace

const char* BusErrorName(eBusError e) {
  switch (e) {
    case eBusError::None:
      return "";
    case eBusError::BadCrc:
      return "bad CRC";
    case eBusError::NoReply:
      return "no reply";
    case eBusError::Exception:
      return "exception";
    case eBusError::OtherAddress:
      return "other address";
    case eBusError::Late:
      return "late reply";
    case eBusError::Unrequested:
      return "reply without request";
    case eBusError::Mismatch:
      return "reply does not match";
  }
  return "";
}

void TBusPairer::Tick(int64_t nowNs, std::vector<tBusTx>& out) {
  if (pending_ && nowNs - pendingReq_.endNs > window_) NoReply(out);
}

void TBusPairer::NoReply(std::vector<tBusTx>& out) {
  Alone(pendingReq_, eBusError::NoReply, out);
  unanswered_.push_back(pendingReq_);
  if (unanswered_.size() > kUnanswered) unanswered_.pop_front();
  pending_ = false;
}

void TBusPairer::Alone(const tBusFrame& f, eBusError e, std::vector<tBusTx>& out) {
  tBusTx t;
  t.timeNs = f.startNs;
  t.node = f.bytes.empty() ? 0 : f.bytes[0];
  t.function = f.bytes.size() > 1 ? f.bytes[1] : 0;
  t.request = f.bytes;
  t.error = e;
  t.errorText = BusErrorName(e);
  if (e == eBusError::Unrequested) t.request.clear(), t.reply = f.bytes;
  out.push_back(std::move(t));
}

void TBusPairer::Paired(const tBusFrame& q, const tBusFrame& r, bool late,
                        std::vector<tBusTx>& out) {
  tBusTx t;
  t.timeNs = q.startNs;
  t.node = q.bytes[0];
  t.function = q.bytes[1];
  t.request = q.bytes;
  t.reply = r.bytes;
  t.replyMs = double(r.endNs - q.endNs) / 1e6;
  const Bytes& b = r.bytes;
  if (!r.crcOk) {
    t.error = eBusError::BadCrc;
  } else if (late) {
    t.error = eBusError::Late;
  } else if (b[0] != q.bytes[0]) {
    t.error = eBusError::OtherAddress;
    t.errorText = "reply from address " + std::to_string(b[0]);
  } else if (b[1] == (q.bytes[1] | 0x80) && b.size() == 5) {
    t.error = eBusError::Exception;
    t.errorText = ModbusExceptionText(b[2]);
  } else if (!FitsReply(q.bytes, b)) {
    t.error = eBusError::Mismatch;
  }
  if (t.errorText.empty()) t.errorText = BusErrorName(t.error);
  out.push_back(std::move(t));
}

void TBusPairer::Frame(const tBusFrame& f, std::vector<tBusTx>& out) {
  Tick(f.startNs, out);
  if (f.bytes.empty()) return;
  if (pending_) {
    const Bytes& q = pendingReq_.bytes;
    // In the window the line waits for the reply: a frame that fits it, or cannot be read
    // (bad CRC), or does not fit anything else, is taken as the reply.
    if (!f.crcOk || FitsReply(q, f.bytes) || !FitsRequest(f.bytes)) {
      pending_ = false;
      Paired(pendingReq_, f, false, out);
      return;
    }
    // The master did not wait for the reply: a new request.
    NoReply(out);
  }
  if (!f.crcOk) {
    Alone(f, eBusError::BadCrc, out);
    return;
  }
  if (FitsRequest(f.bytes)) {
    if (f.bytes[0] == 0) {
      tBusTx t;
      t.timeNs = f.startNs;
      t.node = 0;
      t.function = f.bytes[1];
      t.request = f.bytes;
      t.broadcast = true;
      out.push_back(std::move(t));
      return;
    }
    pending_ = true;
    pendingReq_ = f;
    return;
  }
  // A reply with no request in hand: the late reply to one that had none, or a stray one.
  for (auto it = unanswered_.rbegin(); it != unanswered_.rend(); ++it) {
    if (it->bytes[0] == f.bytes[0] && FitsReply(it->bytes, f.bytes)) {
      const tBusFrame q = *it;
      unanswered_.erase(std::next(it).base());
      Paired(q, f, true, out);
      return;
    }
  }
  Alone(f, eBusError::Unrequested, out);
}

}  // namespace vek
