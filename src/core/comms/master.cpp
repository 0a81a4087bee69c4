#include "comms/master.h"

#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/basics.h"

namespace vek {

namespace {

constexpr int64_t kMs = 1000000;       // clock ticks (ns) per millisecond
constexpr int64_t kSilence = 5 * kMs;  // pre-send silence on the serial line
constexpr size_t kBufMax = 255;        // ComBuf keeps at most this many bytes
constexpr int kChunk = 250;            // largest single read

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
  Comm1.Close();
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

Bytes TModMaster::ModTxRx(const Bytes& request, bool log) {
  if (request.size() < 2) throw EVekError("Request too short");
  Bytes frame = request;
  if (!Network) {
    const uint16_t crc = CrcofBin(request.data(), int32_t(request.size()), 0xFFFF);
    frame.push_back(uint8_t(crc & 0xFF));
    frame.push_back(uint8_t(crc >> 8));
  }
  sent_ = false;
  bool framed = false;  // a well-formed reply (an exception reply counts) came back
  try {
    Bytes r = Konus(frame, log);
    const size_t n = r.size();
    if (n == 0) throw EVekError(cNoResponse);
    // Five bytes is the shortest complete reply on a serial line. Over TCP the header has
    // already framed the reply, so two shorter ones are complete: an exception (unit,
    // function with bit 7, code) and a read of at most 8 coils or inputs (unit, function 1
    // or 2, count 1, one data byte).
    const bool tcpException = Network && n == 3 && (r[1] & 0x80);
    const bool tcpBitsReply = Network && n == 4 && (r[1] == 1 || r[1] == 2) && r[2] == 1;
    if (n < 5 && !tcpBitsReply && !tcpException) throw EVekError(cTooShort);
    uint16_t got = 0;
    if (!Network) {
      got = uint16_t(r[n - 2] | (r[n - 1] << 8));
      r.resize(n - 2);
    }
    // The order is fixed: address and exception before the CRC.
    if (r[0] != request[0]) throw EVekError(cAdressMismatch);
    if (r[1] & 0x80) {
      // Only a reply whose CRC holds proves the line is in step with the device.
      framed = Network || CrcofBin(r.data(), int32_t(r.size()), 0xFFFF) == got;
      throw EVekError(ModbusExceptionText(r[2]));
    }
    if (r[1] != request[1]) throw EVekError(cCommandMismatch);
    if (!Network && CrcofBin(r.data(), int32_t(r.size()), 0xFFFF) != got)
      throw EVekError(cCrcMismatch);
    recover_ = false;
    return r;
  } catch (...) {
    // A failed serial exchange may leave (or still bring) bytes of its reply on the line:
    // the next transaction must not take them for its own.
    if (sent_ && !Network && !framed) recover_ = true;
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

// Reads until the gap after the last byte passes or the reply window ends, waiting on the
// descriptor up to the nearer deadline instead of spinning.
void TModMaster::Gather(IByteLink& link, int64_t deadline) {
  const int64_t tmo = int64_t(ComTmo) * kMs;
  int64_t gap = 0;
  for (;;) {
    const int waiting = link.InQue();
    const int64_t now = clock_->NowNs();
    if (waiting > 0) {
      ReadInto(link, waiting, ComBuf);
      gap = now + tmo;
    }
    if (!ComBuf.empty() && now > gap) break;
    if (now > deadline || waiting < 0) break;  // window over, or the link went away
    if (waiting > 0) continue;
    const int64_t next = ComBuf.empty() ? deadline : std::min(gap, deadline);
    link.WaitInput(next - now + 1);
  }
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
    while (ComBuf.size() >= 6) {
      const Bytes& b = ComBuf;
      const size_t len = size_t(b[4]) << 8 | b[5];
      if (b[2] != 0 || b[3] != 0 || len == 0 || len > kBufMax - 6) {
        done = true;
        break;
      }
      if (b.size() < 6 + len) break;
      const uint16_t trn = uint16_t(b[0] << 8 | b[1]);
      const uint16_t behind = uint16_t(NetTrn - trn);
      if (behind == 0 || behind > kStaleSpan) {
        done = true;
        break;
      }
      TraceDiscarded(Bytes(b.begin(), b.begin() + std::ptrdiff_t(6 + len)), traced);
      ComBuf.erase(ComBuf.begin(), ComBuf.begin() + std::ptrdiff_t(6 + len));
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
    net_->WaitInput(deadline - now + 1);
  }
}

// Reads and drops whatever is queued now: bytes that no request of ours is waiting for.
void TModMaster::Discard(IByteLink& link, bool traced) {
  Bytes dropped;
  for (int n; (n = link.InQue()) > 0;)
    if (ReadInto(link, n, dropped) <= 0) break;
  TraceDiscarded(dropped, traced);
}

// After a failed exchange the device may still be sending (a late or a split reply): wait
// until the line has stayed quiet for a whole reply window, dropping what arrives. A line
// that never goes quiet is given up on after a few windows.
void TModMaster::QuietLine(bool traced) {
  const int64_t quiet = std::max<int64_t>(int64_t(ComBln) * kMs, kSilence);
  const int64_t giveUp = clock_->NowNs() + 4 * quiet;
  int64_t until = clock_->NowNs() + quiet;
  for (;;) {
    const int waiting = serial_->InQue();
    const int64_t now = clock_->NowNs();
    if (waiting < 0) return;
    if (waiting > 0) {
      Discard(*serial_, traced);
      until = now + quiet;
      continue;
    }
    if (now >= until || now >= giveUp) return;
    serial_->WaitInput(std::min(until, giveUp) - now);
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

Bytes TModMaster::Konus(const Bytes& frame, bool log) {
  if (bsy_) return {};
  bsy_ = true;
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
    if (Network) {
      sent_ = true;
      reply = Konus5(frame, log);
    } else {
      if (traced) {
        const std::string h = Hex(frame);
        report_->ShowTransmit(h);
        report_->Log("Tx[" + std::to_string(frame.size()) + "]= " + h);
      }
      try {
        if (recover_) {
          QuietLine(traced);
          recover_ = false;
        } else {
          clock_->SleepUntilNs(clock_->NowNs() + kSilence);
        }
        // Nothing queued now answers this request: a reply is only what comes after it.
        Discard(*serial_, traced);
        const int64_t start = clock_->NowNs();
        sent_ = true;
        serial_->Write(frame.data(), int(frame.size()));
        if (!frame.empty()) Gather(*serial_, start + int64_t(ComBln) * kMs);
      } catch (const eCommError& e) {
        TraceRx(traced);
        if (IsPortLostCode(e.Code())) SerialLost(e);
        throw;
      } catch (...) {
        TraceRx(traced);
        throw;
      }
      TraceRx(traced);
      reply = ComBuf;
    }
    pump_->ProcessEvents();  // still busy: a transaction started from here gets "No Response"
  } catch (...) {
    bsy_ = false;
    throw;
  }
  bsy_ = false;
  return reply;
}

Bytes TModMaster::Konus5(const Bytes& frame, bool log) {
  const bool traced = Traced(log);
  ++NetTrn;
  const uint8_t hi = uint8_t(NetTrn >> 8), lo = uint8_t(NetTrn & 0xFF);
  Bytes msg = {hi, lo, 0, 0, uint8_t(frame.size() >> 8), uint8_t(frame.size() & 0xFF)};
  msg.insert(msg.end(), frame.begin(), frame.end());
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
  const Bytes& b = ComBuf;
  if (b.size() < 2 || b[0] != hi || b[1] != lo) throw EVekError(cTransactionMismatch);
  if (b.size() < 4 || b[2] != 0 || b[3] != 0) throw EVekError(cProtocolMismatch);
  if (b.size() < 6 || b[4] != 0 || b[5] != b.size() - 6) throw EVekError(cPacketsizeMismatch);
  return Bytes(b.begin() + 6, b.end());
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
  // Whatever the device sent before the port was ours answers nothing we will ask.
  Comm1.PurgeIn();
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
    const int64_t deadline = clock_->NowNs() + int64_t(NetLimit) * kMs;
    for (;;) {
      pump_->ProcessEvents();
      if (NetOpn) break;
      const int64_t now = clock_->NowNs();
      if (now > deadline) throw EVekError(cTimeoutOccured);
      if (cancelled && cancelled()) break;
      Sock1.Service(std::min<int64_t>(deadline - now + 1, 20 * kMs));
    }
  } catch (const std::exception& e) {
    if (!NetOpn) Untick();
    throw EVekError(e.what());
  }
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
