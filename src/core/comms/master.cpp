#include "comms/master.h"

#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/basics.h"

namespace vek {

namespace {

constexpr int64_t kMs = 1000000;          // clock ticks (ns) per millisecond
constexpr int64_t kSilence = 5 * kMs;     // pre-send silence on the serial line
constexpr size_t kBufMax = 255;           // ComBuf keeps at most this many bytes
constexpr int kChunk = 250;               // largest single read
constexpr int64_t kWaitSlice = 40 * kMs;  // longest wait between two reports to the pump
constexpr int64_t kSettleQuiet = 20 * kMs;  // quiet line wanted before a new port's first request
constexpr int64_t kSettleLimit = 200 * kMs; // ...given up on after this long
constexpr int64_t kFrameGapFloor = 1750000;  // shortest frame gap the standard allows, ns

// Reads up to `waiting` bytes (at most one chunk) and keeps them in `into` up to its 255-byte
// limit; what does not fit is read all the same and dropped. Returns the number read.
int ReadInto(IByteLink& link, int waiting, Bytes& into) {
  uint8_t chunk[kChunk];
  const int got = link.Read(chunk, std::min(waiting, kChunk));
  if (got > 0 && into.size() < kBufMax)
    into.insert(into.end(), chunk, chunk + std::min<size_t>(size_t(got), kBufMax - into.size()));
  return got;
}

std::string Hex(const Bytes& b) {
  return Str255toHex(Str255(std::string(b.begin(), b.end())));
}

// The kernel may stretch a sleep of this thread by its timer slack (50 us by default); a
// transaction wants its deadlines to the microsecond, so it narrows the slack while it runs.
class TightTimers {
 public:
  TightTimers() : old_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
    if (old_ > 1000) prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
  }
  ~TightTimers() {
    if (old_ > 1000) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(old_), 0, 0, 0);
  }
  TightTimers(const TightTimers&) = delete;
  TightTimers& operator=(const TightTimers&) = delete;

 private:
  long old_;
};

}  // namespace

std::string ModbusExceptionText(uint8_t code) {
  switch (code) {
    case 1:
      return "Modbus Undeclared Function";
    case 2:
      return "Modbus Register not Present";
    case 3:
      return "Modbus Count Mismatch";
    case 4:
      return "Modbus Device Busy";
    default:
      return "Modbus, Unknown Error=$" + IntToHex(code, 2);
  }
}

std::string PortLostText(const std::string& device, int code) {
  return "Lost port " + device +
         ": the device disappeared (USB adapter unplugged?) [Error=" + std::to_string(code) + "]";
}

bool IsPortLostCode(int code) {
  return code == EIO || code == ENXIO || code == ENODEV;
}

TModMaster::TModMaster(IReport* report)
    : report_(report),
      clock_(&SteadyClock::Instance()),
      pump_(&NoPump::Instance()),
      serial_(&Comm1),
      net_(&Sock1) {
  Sock1.SetEvents(this);
}

TModMaster::~TModMaster() {
  Sock1.SetEvents(nullptr);
  Sock1.Close();
  SerialClose();
}

void TModMaster::SerialClose() {
  if (recover_ && Comm1.Enabled()) LetLateRepliesPass();
  Comm1.Close();
  recover_ = false;
  settle_ = false;
}

void TModMaster::LetLateRepliesPass() {
  const int64_t window = std::max<int64_t>(int64_t(ComBln) * kMs, kSilence);
  try {
    QuietLine(3 * window, 4 * window, false);
  } catch (const std::exception&) {
    // The port is going anyway.
  }
}

void TModMaster::SetClock(IClock* c) {
  clock_ = c ? c : &SteadyClock::Instance();
}
void TModMaster::SetPump(IEventPump* p) {
  pump_ = p ? p : &NoPump::Instance();
}
void TModMaster::SetSerialLink(IByteLink* l) {
  serial_ = l ? l : &Comm1;
}
void TModMaster::SetNetLink(IByteLink* l) {
  net_ = l ? l : &Sock1;
}

// ---- transactions -----------------------------------------------------------------------

const TModMaster::TTransport& TModMaster::Transport() const {
  static const TTransport rtu{RtuFraming(), &TModMaster::KonusRtu};
  static const TTransport tcp{TcpFraming(), &TModMaster::Konus5};
  return Network ? tcp : rtu;
}

Bytes TModMaster::ModTxRx(const Bytes& request, bool log) {
  if (request.size() < 2) throw EVekError("Request too short");
  if (!OnTransaction) return Transact(request, log);
  const int64_t start = clock_->NowNs();
  try {
    Bytes r = Transact(request, log);
    OnTransaction(clock_->NowNs() - start, {});
    return r;
  } catch (const std::exception& e) {
    OnTransaction(clock_->NowNs() - start, e.what());
    throw;
  }
}

Bytes TModMaster::Transact(const Bytes& request, bool log) {
  const TTransport& transport = Transport();
  const IFraming& framing = transport.framing;
  sent_ = false;
  bool framed = false;  // a well-formed reply (an exception reply counts) came back
  try {
    const Bytes frame = framing.Wrap(request);
    const Bytes raw = Exchange(transport, frame, log);
    if (raw.empty()) throw EVekError(cNoResponse);
    if (!framing.Complete(raw)) throw EVekError(cTooShort);
    const size_t size = framing.ReplySize(frame, raw);
    if (size != 0 && size != IFraming::kLater && raw.size() > size)
      throw EVekError(cPacketsizeMismatch);
    TReply r = framing.Unwrap(raw);
    // The order is fixed: address and exception before the integrity check.
    if (r.adu[0] != request[0]) throw EVekError(cAdressMismatch);
    if (r.adu[1] & 0x80) {
      // Only a reply whose trailer holds proves the line is in step with the device.
      framed = r.intact;
      throw EVekError(ModbusExceptionText(r.adu[2]));
    }
    if (r.adu[1] != request[1]) throw EVekError(cCommandMismatch);
    framing.CheckIntegrity(r);
    recover_ = false;
    return std::move(r.adu);
  } catch (...) {
    // A failed exchange may leave (or still bring) bytes of its reply on a line where only
    // silence tells frames apart: the next transaction must not take them for its own.
    if (sent_ && framing.SilenceDelimited() && !framed) recover_ = true;
    throw;
  }
}

void TModMaster::TraceRx(bool traced) {
  if (!traced) return;
  const std::string h = Hex(ComBuf);
  report_->ShowReceive(h);
  report_->Log("Rx[" + std::to_string(ComBuf.size()) + "]= " + h);
}

void TModMaster::TraceDiscarded(const Bytes& b, bool traced) {
  if (traced && !b.empty()) report_->Log("Discarded[" + std::to_string(b.size()) + "]= " + Hex(b));
}

// Reads until the reply is complete or the reply window ends, waiting on the descriptor up
// to the nearer deadline instead of spinning. A reply whose size its first bytes tell is
// complete when that many bytes are in and 1.5 characters more have brought nothing (bytes
// right behind it make it too long); a pause inside it does not end it. Only where the size
// cannot be told does the gap after the last byte end the reply.
void TModMaster::Gather(IByteLink& link, const IFraming& framing, const Bytes& frame,
                        int64_t deadline) {
  constexpr int64_t kOpen = INT64_MAX;
  const int64_t tmo = int64_t(ComTmo) * kMs;
  const int64_t behind = CharNs() * 3 / 2;
  int64_t end = kOpen;  // when the reply counts as complete
  for (;;) {
    const int waiting = link.InQue();
    const int64_t now = clock_->NowNs();
    if (waiting > 0) {
      ReadInto(link, waiting, ComBuf);
      lastByte_ = now;
      const size_t want = framing.ReplySize(frame, ComBuf);
      if (want == IFraming::kLater)
        end = kOpen;
      else if (want == 0 || want > kBufMax)
        end = now + tmo;
      else if (ComBuf.size() < want)
        end = kOpen;
      else if (ComBuf.size() == want)
        end = now + behind;
      else {
        // Longer than its size: what came with it belongs to it, and the checks say so.
        for (int more; ComBuf.size() < kBufMax && (more = link.InQue()) > 0;)
          if (ReadInto(link, more, ComBuf) <= 0) break;
        break;
      }
    }
    if (!ComBuf.empty() && now > end) break;
    if (now > deadline || waiting < 0) break;  // window over, or the link went away
    if (waiting > 0) continue;
    // Until the first byte comes the windows may repaint; inside a reply only the gap counts.
    if (ComBuf.empty())
      WaitReporting(link, now, deadline + 1);
    else
      link.WaitInput(std::min(end, deadline) - now + 1);
  }
}

void TModMaster::WaitReporting(IByteLink& link, int64_t now, int64_t until) {
  link.WaitInput(std::min(until - now, kWaitSlice));
  ReportWait(clock_->NowNs());
}

void TModMaster::ReportWait(int64_t now) {
  if (now - waitStart_ < kWaitSlice) return;
  waitReported_ = true;
  pump_->Waiting((now - waitStart_) / kMs);
}

void TModMaster::EndWait() {
  if (!waitReported_) return;
  waitReported_ = false;
  pump_->WaitOver();
}

// A TCP reply is complete when its header's length is satisfied; the reply window bounds the
// wait, a pause inside the reply does not end it (gateways forward bytes as they come). A
// whole reply to one of the last requests (its transaction number just behind ours) came
// too late for its own transaction: it is dropped and the wait goes on. A header that cannot
// frame anything ends the wait at once and the checks name the fault.
void TModMaster::GatherTcp(int64_t deadline, bool traced) {
  constexpr uint16_t kStaleSpan = 256;  // how far behind a late reply's number may be
  bool done = false;
  for (;;) {
    const int waiting = net_->InQue();
    const int64_t now = clock_->NowNs();
    if (waiting > 0) ReadInto(*net_, waiting, ComBuf);
    while (ComBuf.size() >= TTcpFraming::kHeader) {
      const size_t size = TTcpFraming::MessageSize(ComBuf, kBufMax);
      if (size == 0) {
        done = true;
        break;
      }
      if (ComBuf.size() < size) break;
      const uint16_t behind = uint16_t(NetTrn - TTcpFraming::Transaction(ComBuf));
      if (behind == 0 || behind > kStaleSpan) {
        done = true;
        break;
      }
      const auto end = ComBuf.begin() + std::ptrdiff_t(size);
      TraceDiscarded(Bytes(ComBuf.begin(), end), traced);
      ComBuf.erase(ComBuf.begin(), end);
    }
    if (done) {
      // Bytes that came with the reply belong to it: a length field that says less than was
      // sent is a fault the checks must see.
      for (int more; ComBuf.size() < kBufMax && (more = net_->InQue()) > 0;)
        if (ReadInto(*net_, more, ComBuf) <= 0) break;
      break;
    }
    if (now > deadline || waiting < 0) break;
    if (waiting > 0) continue;
    WaitReporting(*net_, now, deadline + 1);
  }
}

// Reads and drops whatever is queued now: bytes that no request of ours is waiting for.
void TModMaster::Discard(IByteLink& link, bool traced) {
  Bytes dropped;
  for (int n; (n = link.InQue()) > 0;)
    if (ReadInto(link, n, dropped) <= 0) break;
  TraceDiscarded(dropped, traced);
}

// Waits until the line has stayed quiet for `quiet` ns, dropping what arrives; each arrival
// starts the quiet time again. A line that never goes quiet is given up on after `limit` ns.
void TModMaster::QuietLine(int64_t quiet, int64_t limit, bool traced) {
  const int64_t start = clock_->NowNs();
  const int64_t giveUp = start + limit;
  int64_t until = start + quiet;
  for (;;) {
    const int waiting = serial_->InQue();
    const int64_t now = clock_->NowNs();
    if (waiting < 0) return;
    if (waiting > 0) {
      Discard(*serial_, traced);
      lastByte_ = now;
      until = now + quiet;
      continue;
    }
    if (now >= until || now >= giveUp) return;
    WaitReporting(*serial_, now, std::min(until, giveUp));
  }
}

void TModMaster::SerialLost(const eCommError& e) {
  serial_->Close();
  recover_ = false;
  const std::string text = PortLostText(DevNam, e.Code());
  if (report_) report_->Mesaj(text);
  if (OnUntick) OnUntick();
  throw eCommError(text, e.Code());
}

int64_t TModMaster::CharNs() const {
  const int bits = 1 + DataBitCount(Comm1.Databits) + (Comm1.Parity == paNone ? 0 : 1);
  const double stop = Comm1.Stopbits == sb10 ? 1.0 : Comm1.Stopbits == sb15 ? 1.5 : 2.0;
  return int64_t((bits + stop) * 1e9 / CommBaudRates[Comm1.Baudrate] + 0.5);
}

int64_t TModMaster::SilenceNs() const {
  return std::max({int64_t(SilenceUs) * 1000, CharNs() * 7 / 2, kFrameGapFloor});
}

Bytes TModMaster::Konus(const Bytes& frame, bool log) {
  return Exchange(Transport(), frame, log);
}

Bytes TModMaster::Exchange(const TTransport& transport, const Bytes& frame, bool log) {
  if (bsy_) return {};
  bsy_ = true;
  waitStart_ = clock_->NowNs();
  waitReported_ = false;
  ComBuf.clear();
  const bool traced = Traced(log);
  Bytes reply;
  TightTimers timers;
  try {
    if (traced) {
      report_->ShowTransmit("");
      report_->ShowReceive("");
      report_->Error("");
    }
    reply = (this->*transport.exchange)(frame, log);
    EndWait();
    pump_->ProcessEvents();  // still busy: a transaction started from here gets "No Response"
  } catch (...) {
    EndWait();
    bsy_ = false;
    throw;
  }
  bsy_ = false;
  return reply;
}

Bytes TModMaster::KonusRtu(const Bytes& frame, bool log) {
  const bool traced = Traced(log);
  if (traced) {
    const std::string h = Hex(frame);
    report_->ShowTransmit(h);
    report_->Log("Tx[" + std::to_string(frame.size()) + "]= " + h);
  }
  try {
    if (recover_) {
      // After a failed exchange the device may still be sending (a late or a split reply).
      const int64_t quiet = std::max<int64_t>(int64_t(ComBln) * kMs, kSilence);
      QuietLine(quiet, 4 * quiet, traced);
    } else if (settle_) {
      // A port just opened may still carry the end of a reply meant for its last user.
      QuietLine(kSettleQuiet, kSettleLimit, traced);
    }
    recover_ = false;
    settle_ = false;
    // The silence counts from the last byte on the line.
    const int64_t now = clock_->NowNs();
    const int64_t quietSince = lastByte_ < 0 ? now : lastByte_;
    if (quietSince + SilenceNs() > now) clock_->SleepUntilNs(quietSince + SilenceNs());
    // Nothing queued now answers this request: a reply is only what comes after it.
    Discard(*serial_, traced);
    const int64_t start = clock_->NowNs();
    sent_ = true;
    serial_->Write(frame.data(), int(frame.size()));
    lastByte_ = clock_->NowNs();
    if (!frame.empty()) Gather(*serial_, RtuFraming(), frame, start + int64_t(ComBln) * kMs);
  } catch (const eCommError& e) {
    TraceRx(traced);
    if (IsPortLostCode(e.Code())) SerialLost(e);
    throw;
  } catch (...) {
    TraceRx(traced);
    throw;
  }
  TraceRx(traced);
  return ComBuf;
}

Bytes TModMaster::Konus5(const Bytes& frame, bool log) {
  const bool traced = Traced(log);
  const uint16_t trn = ++NetTrn;
  const Bytes msg = TTcpFraming::Enclose(trn, frame);
  if (traced) {
    const std::string h = Hex(msg);
    report_->ShowTransmit(h);
    report_->Log("Tx[" + std::to_string(msg.size()) + "]= " + h);
  }
  try {
    // Late replies of earlier transactions go first.
    Discard(*net_, traced);
    net_->Write(msg.data(), int(msg.size()));
    GatherTcp(clock_->NowNs() + int64_t(ComBln) * kMs, traced);
  } catch (...) {
    TraceRx(traced);
    throw;
  }
  TraceRx(traced);
  return TTcpFraming::Open(ComBuf, trn);
}

// ---- serial link --------------------------------------------------------------------------

void TModMaster::SerialOpen(const std::string& device, int speedIndex, int formatIndex) {
  if (speedIndex < 0 || speedIndex >= int(std::size(cBaud)))
    throw EVekError("Invalid speed index " + std::to_string(speedIndex));
  if (formatIndex < 0 || formatIndex >= int(std::size(cParity)))
    throw EVekError("Invalid frame format index " + std::to_string(formatIndex));
  DevNam = device;
  Comm1.Device = device;
  Comm1.Baudrate = cBaud[speedIndex];
  Comm1.Parity = cParity[formatIndex];
  Comm1.Databits = cData[formatIndex];
  Comm1.Stopbits = cStop[formatIndex];
  ComFai = true;
  recover_ = false;
  Comm1.Open();
  ComFai = false;
  // Whatever the device sent before the port was ours answers nothing we will ask; what is
  // still on its way is dropped before the first request.
  Comm1.PurgeIn();
  settle_ = true;
  lastByte_ = -1;
}

// ---- network link -------------------------------------------------------------------------

void TModMaster::NetConnect(const std::string& ip, uint16_t port,
                            const std::function<bool()>& cancelled) {
  NetOpn = false;
  bsy_ = false;
  if (report_) report_->Error("");
  DevNam = ip + ":" + std::to_string(port);
  ticked_ = true;
  try {
    if (report_) report_->Mesaj("Socket Connecting");
    Sock1.Open(ip, port);
    waitStart_ = clock_->NowNs();
    waitReported_ = false;
    const int64_t deadline = waitStart_ + int64_t(NetLimit) * kMs;
    for (;;) {
      pump_->ProcessEvents();
      if (NetOpn) break;
      const int64_t now = clock_->NowNs();
      ReportWait(now);
      if (now > deadline) throw EVekError(cTimeoutOccured);
      if (cancelled && cancelled()) break;
      Sock1.Service(std::min<int64_t>(deadline - now + 1, 20 * kMs));
    }
  } catch (const std::exception& e) {
    EndWait();
    if (!NetOpn) Untick();
    throw EVekError(e.what());
  }
  EndWait();
  if (!NetOpn) Untick();
}

void TModMaster::NetDisconnect() {
  ticked_ = false;
  if (report_) report_->Mesaj("Socket Closed");
  Sock1.Close();
}

void TModMaster::Untick() {
  if (!ticked_) return;
  ticked_ = false;
  if (OnUntick)
    OnUntick();
  else
    NetDisconnect();
}

void TModMaster::OnConnected() {
  NetOpn = true;
  if (report_) report_->Mesaj("Socket Connected.");
}

void TModMaster::OnDisconnected() {
  NetOpn = false;
  if (report_) report_->Mesaj("Socket Disconnected.");
  Untick();
}

void TModMaster::OnError(const std::string& op, int code) {
  if (report_) report_->Mesaj("Error:(" + op + ") " + std::to_string(code));
  Untick();
}

}  // namespace vek
