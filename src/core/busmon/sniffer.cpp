// The passive bus listener (see sniffer.h).
#include "busmon/sniffer.h"

#include <algorithm>
#include <cstdio>

#include "common/basics.h"
#include "common/errors.h"
#include "common/quote.h"
#include "comms/master.h"

namespace vek {

namespace {

// The longest a listening loop waits before it looks at the stop request again.
constexpr int64_t kSliceNs = 100'000'000;
// Both the size of the read buffer and the most bytes taken in one Read.
constexpr int kReadChunk = 4096;

// Two hex digits per byte, apart by blanks; no bytes give "".
std::string HexBytes(const Bytes& b) {
  std::string s;
  for (size_t i = 0; i < b.size(); ++i) s += (i ? " " : "") + IntToHex(b[i], 2);
  return s;
}

std::string Fixed(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// The fields of a row as the JSON and CSV carry them (empty text: none).
struct tRowFields {
  std::string time, node, function, request, reply, replyMs, decoded, error;
};
// replyMs stays empty when there was no reply (negative), becoming null in JSON and an empty CSV
// field. The function is written in decimal here, while the table shows it in hex.
tRowFields FieldsOf(const tBusRow& r) {
  tRowFields f;
  f.time = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", r.time);
  f.node = std::to_string(r.tx.node);
  f.function = std::to_string(r.tx.function);
  f.request = HexBytes(r.tx.request);
  f.reply = HexBytes(r.tx.reply);
  if (r.tx.replyMs >= 0) f.replyMs = Fixed(r.tx.replyMs, 3);
  f.decoded = r.decoded;
  f.error = r.tx.errorText;
  return f;
}

}  // namespace

// The frame cutter is given the inter-frame gap for this speed and character size, and the pairer
// the master's reply window in ms.
TBusSniffer::TBusSniffer(int32_t baud, int bitsPerChar, int32_t windowMs, TBusDecoder& decoder)
    : cutter_(FrameGapNs(baud, bitsPerChar)), pairer_(windowMs), decoder_(decoder) {}

// Keeps the monotonic start and the wall time together, so a row's time is the wall time plus the
// elapsed monotonic time.
void TBusSniffer::Start(int64_t nowNs, TDateTime wall) {
  cutter_.Start(nowNs);
  startNs_ = nowNs;
  wall_ = wall;
}

void TBusSniffer::Feed(const uint8_t* p, size_t n, int64_t nowNs) {
  cutter_.Feed(p, n, nowNs);
}

// Frames that are complete by nowNs are paired into transactions, and the pairer's timeouts are
// checked only when no frame is in progress (cutter deadline negative).
std::vector<tBusRow> TBusSniffer::Take(int64_t nowNs) {
  std::vector<tBusTx> txs;
  for (const tBusFrame& f : cutter_.Take(nowNs)) pairer_.Frame(f, txs);
  // While a frame is still arriving the request in hand may be getting its reply.
  if (cutter_.Deadline() < 0) pairer_.Tick(nowNs, txs);
  std::vector<tBusRow> rows;
  rows.reserve(txs.size());
  for (tBusTx& t : txs) {
    tBusRow r;
    // Nanoseconds since Start become whole ms, truncated: a transaction 2,500,000 ns in is stamped
    // at wall + 2 ms.
    r.time = TDateTime{wall_.ms + (t.timeNs - startNs_) / 1000000};
    // Decode runs before t is moved from, and it may learn a node's model from t.
    r.decoded = decoder_.Decode(t);
    r.tx = std::move(t);
    rows.push_back(std::move(r));
  }
  return rows;
}

// The earlier of the two pending deadlines, or the other's when one is negative; negative when
// neither is pending.
int64_t TBusSniffer::Deadline() const {
  const int64_t a = cutter_.Deadline(), b = pairer_.Deadline();
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

// Without decoded text, the transaction column shows the request's bytes, or the reply's when no
// request was heard. The reply time shows one decimal and "-" when there was none.
std::array<std::string, 6> BusCells(const tBusRow& r) {
  return {FormatDateTime("hh:nn:ss.zzz", r.time),
          std::to_string(r.tx.node),
          IntToHex(r.tx.function, 2),
          r.decoded.empty() ? HexBytes(r.tx.request.empty() ? r.tx.reply : r.tx.request)
                            : r.decoded,
          r.tx.replyMs >= 0 ? Fixed(r.tx.replyMs, 1) + " ms" : std::string("-"),
          r.tx.errorText};
}

// Cells are joined by two blanks, and only the last cell (the error) is dropped when empty.
std::string BusTextLine(const tBusRow& r) {
  const auto cells = BusCells(r);
  std::string s = cells[0];
  for (size_t i = 1; i < cells.size(); ++i)
    if (i + 1 < cells.size() || !cells[i].empty()) s += "  " + cells[i];
  return s;
}

// Empty request, reply, replyMs and error become null; decoded is always a string, possibly "".
std::string BusJsonLine(const tBusRow& r) {
  const tRowFields f = FieldsOf(r);
  const auto orNull = [](const std::string& v, bool quoted) {
    return v.empty() ? std::string("null") : quoted ? JsonString(v) : v;
  };
  return "{\"time\": " + JsonString(f.time) + ", \"node\": " + f.node + ", \"function\": " + f.function +
         ", \"request\": " + orNull(f.request, true) + ", \"reply\": " + orNull(f.reply, true) +
         ", \"replyMs\": " + orNull(f.replyMs, false) + ", \"decoded\": " + JsonString(f.decoded) +
         ", \"error\": " + orNull(f.error, true) + "}";
}

std::string BusCsvHeader() {
  return "time,node,function,request,reply,replyMs,decoded,error";
}

// Each field goes through CsvField, and commas separate the fields in BusCsvHeader's order.
std::string BusCsvLine(const tBusRow& r) {
  const tRowFields f = FieldsOf(r);
  std::string s;
  for (const std::string* v :
       {&f.time, &f.node, &f.function, &f.request, &f.reply, &f.replyMs, &f.decoded, &f.error})
    s += (s.empty() ? "" : ",") + CsvField(*v);
  return s;
}

// Every error kind, Late and Unrequested included, is counted in kinds.
void TBusStats::Add(const tBusRow& r) {
  tNodeStats& n = nodes_[r.tx.node];
  const eBusError e = r.tx.error;
  // A late reply and a stray one are not transactions of their own: the request was counted
  // (as one with no reply) when its window passed.
  if (e != eBusError::Late && e != eBusError::Unrequested) ++n.transactions;
  if (e != eBusError::None) {
    ++n.kinds[e];
    if (e != eBusError::Late && e != eBusError::Unrequested) ++n.failed;
  }
  // The first reply sets both min and max; late replies stay out of the reply times.
  if (r.tx.replyMs >= 0 && e != eBusError::Late) {
    const double ms = r.tx.replyMs;
    n.minMs = n.replies == 0 ? ms : std::min(n.minMs, ms);
    n.maxMs = n.replies == 0 ? ms : std::max(n.maxMs, ms);
    n.sumMs += ms;
    ++n.replies;
  }
}

// One line per address in ascending order, with the error kinds in cBusErrors order, for example
// "address 1: 12 transactions, 1 failed (… 1), reply min/mean/max 3.2/4.0/5.1 ms".
std::vector<std::string> TBusStats::Lines() const {
  std::vector<std::string> out;
  for (const auto& [node, n] : nodes_) {
    std::string s = "address " + std::to_string(node) + ": " + std::to_string(n.transactions) +
                    (n.transactions == 1 ? " transaction, " : " transactions, ") +
                    std::to_string(n.failed) + " failed";
    std::string kinds;
    for (eBusError e : cBusErrors) {
      auto it = n.kinds.find(e);
      if (it != n.kinds.end())
        kinds += (kinds.empty() ? "" : ", ") + std::string(BusErrorName(e)) + " " +
                 std::to_string(it->second);
    }
    if (!kinds.empty()) s += " (" + kinds + ")";
    s += ", reply min/mean/max ";
    s += n.replies == 0 ? "-/-/-" : Fixed(n.minMs, 1) + "/" + Fixed(n.sumMs / double(n.replies), 1) +
                                        "/" + Fixed(n.maxMs, 1);
    out.push_back(s + " ms");
  }
  return out;
}

std::string ListenErrorText(const std::exception& e, const std::string& port) {
  // A lost-port code gets the port-lost text for this port; any other exception gives its own
  // text.
  if (const auto* c = dynamic_cast<const eCommError*>(&e); c && IsPortLostCode(c->Code()))
    return PortLostText(port, c->Code());
  return e.what();
}

// Bytes already queued are drained unread, and then the sniffer starts its clock. Each pass waits
// for input no longer than the sniffer's next deadline, held within 0..kSliceNs, so timeouts and
// stop requests are seen within 100 ms.
void ListenBus(IByteLink& link, IClock& clock, TBusSniffer& sniffer, const tListenHooks& h) {
  uint8_t buf[kReadChunk];
  // What was queued before listening started belongs to no frame we can place.
  for (int q = link.InQue(); q > 0; q = link.InQue()) link.Read(buf, std::min(q, kReadChunk));
  sniffer.Start(clock.NowNs(), NowLocal());
  if (h.started) h.started();
  while (!h.stop()) {
    const int64_t now = clock.NowNs();
    int64_t wait = kSliceNs;
    if (const int64_t d = sniffer.Deadline(); d >= 0) wait = std::clamp<int64_t>(d - now, 0, kSliceNs);
    link.WaitInput(wait);
    // The time after the wait stamps every byte of this read.
    const int64_t t = clock.NowNs();
    const int q = link.InQue();
    // A negative queue count ends the listening with an error, which the caller turns into text.
    if (q < 0) throw EVekError("The port is not open");
    if (q > 0) {
      const int got = link.Read(buf, std::min(q, kReadChunk));
      sniffer.Feed(buf, size_t(std::max(got, 0)), t);
    }
    // Take runs on each pass, bytes or none, so rows for frames that completed or windows that
    // expired come out without new input.
    for (const tBusRow& r : sniffer.Take(t)) h.row(r);
    if (h.idle) h.idle();
  }
}

}  // namespace vek
