#pragma once
// TModMaster: the single Modbus master. Holds the link state, owns the serial port (Comm1)
// and the TCP client socket (Sock1), and runs the transactions: ModTxRx frames, checks and
// returns a reply; Konus sends and gathers raw bytes on serial (RTU); Konus5 does the same
// over Modbus-TCP. What differs between the two in framing and checking a reply is the
// transport's framing backend (comms/framing.h), chosen from Network when a transaction
// starts. Time-outs, slave address, transport, trace switch and the report sink are plain
// inputs; clock, event pump and transports are seams that tests replace.
#include <cstdint>
#include <functional>
#include <string>

#include "common/report.h"
#include "comms/comms.h"
#include "comms/framing.h"
#include "comms/link.h"
#include "comms/portformats.h"
#include "comms/socket.h"
#include "comms/transactor.h"

namespace vek {

// Texts the engine raises (those of the framing checks are in comms/framing.h).
inline constexpr const char* cNoResponse = "No Response";
inline constexpr const char* cTooShort = "Result too short";
inline constexpr const char* cAdressMismatch = "Result adress mismatch";
inline constexpr const char* cCommandMismatch = "Result command mismatch";
inline constexpr const char* cTimeoutOccured = "Timeout Occured";
// The serial device went away under an open port (USB adapter unplugged, emulator ended):
// "Lost port <device>: the device disappeared (USB adapter unplugged?) [Error=<code>]".
std::string PortLostText(const std::string& device, int code);
// OS error codes that mean the device behind an open port is gone.
bool IsPortLostCode(int code);
// Text of a Modbus exception reply's code (1..4 named, others "Modbus, Unknown Error=$XX").
std::string ModbusExceptionText(uint8_t code);

class TModMaster : public ITransactor, private ISocketEvents {
 public:
  explicit TModMaster(IReport* report = nullptr);
  ~TModMaster() override;
  TModMaster(const TModMaster&) = delete;
  TModMaster& operator=(const TModMaster&) = delete;

  // ---- link state ---------------------------------------------------------------------
  int32_t ComTmo = 10;       // inter-character gap, ms
  int32_t ComBln = 200;      // reply window, ms
  Bytes ComBuf;              // raw reply of the last transaction (at most 255 bytes)
  bool ComFai = false;       // the last attempt to open the serial port failed
  uint16_t NetTrn = 0;       // Modbus-TCP transaction counter
  bool NetOpn = false;       // TCP socket connected
  bool Network = false;      // transport: true = Modbus-TCP ("Network" page), false = RTU
  bool Flow = false;         // "Log Simulation Flow": trace every transaction
  std::string DevNam;        // current target: port name, or IP ":" port
  int32_t NetLimit = 25000;  // connect limit, ms
  // Silence on the serial line before each request, in microseconds, counted from the last
  // byte on the line. Never shorter than the standard's 3.5 characters at the line's speed
  // (at least 1.75 ms): 0 asks for just that (a "fast line").
  int32_t SilenceUs = 5000;

  TComms1 Comm1;     // the serial port
  TTcpClient Sock1;  // the TCP client socket

  uint8_t ComNod() const override { return nod_; }
  void SetComNod(uint8_t n) { nod_ = n; }
  bool ComBsy() const override { return bsy_; }
  void SetComBsy(bool b) { bsy_ = b; }

  // ---- seams (not owned; nullptr restores the built-in one) -------------------------------
  void SetReport(IReport* r) { report_ = r; }
  IReport* Report() const { return report_; }
  void SetClock(IClock* c);
  void SetPump(IEventPump* p);
  void SetSerialLink(IByteLink* l);  // default: &Comm1
  void SetNetLink(IByteLink* l);     // default: &Sock1
  // Called where the system unticks "Connect Port" (socket disconnected or error, connect
  // given up, the serial device lost). The window unticks its box, which runs NetDisconnect;
  // without a handler the master runs NetDisconnect itself.
  std::function<void()> OnUntick;
  // After every transaction of ModTxRx: how long it took (from the call to the checked reply
  // or the error) and its error text, empty when it succeeded.
  std::function<void(int64_t ns, const std::string& error)> OnTransaction;

  // ---- transactions -------------------------------------------------------------------
  Bytes ModTxRx(const Bytes& request, bool log) override;
  Bytes Konus(const Bytes& frame, bool log);
  Bytes Konus5(const Bytes& frame, bool log);
  // The last serial transaction failed: the next one first waits for a quiet line.
  bool Recovering() const { return recover_; }
  // Time one character takes on the serial line as Comm1 is set (start, data, parity, stop
  // bits), in ns.
  int64_t CharNs() const;
  // The silence the next serial request waits for (SilenceUs, at least 3.5 characters and
  // 1.75 ms), in ns.
  int64_t SilenceNs() const;

  // ---- serial link --------------------------------------------------------------------
  // Programs Comm1 from the window's list indexes (cBaud, frame formats) and opens it;
  // ComFai is set before and cleared after success. Raises the port's error unchanged.
  void SerialOpen(const std::string& device, int speedIndex, int formatIndex);
  // After a failed exchange the device may still answer it: the port is handed back only
  // once the line has been quiet (see LetLateRepliesPass), so that a late reply cannot reach
  // the port's next user.
  void SerialClose();

  // ---- network link -------------------------------------------------------------------
  // Connect with the values the window has read: clears NetOpn, ComBsy and the error line,
  // status "Socket Connecting", opens the socket and lets events run until connected, the
  // NetLimit passes ("Timeout Occured") or cancelled() says the user unticked the box.
  // Any error is raised again as a plain error with the same text; unless connected at the
  // end, "Connect Port" is unticked.
  void NetConnect(const std::string& ip, uint16_t port,
                  const std::function<bool()>& cancelled = {});
  // Status "Socket Closed" and close the socket.
  void NetDisconnect();

 private:
  void OnConnected() override;
  void OnDisconnected() override;
  void OnError(const std::string& op, int code) override;
  // A transport: how it frames a request and its reply, and the exchange Konus runs on it.
  struct TTransport {
    const IFraming& framing;
    Bytes (TModMaster::*exchange)(const Bytes& frame, bool log);
  };
  // The transport Network selects; a transaction keeps the one it started with.
  const TTransport& Transport() const;
  Bytes Exchange(const TTransport& transport, const Bytes& frame, bool log);
  Bytes Transact(const Bytes& request, bool log);
  Bytes KonusRtu(const Bytes& frame, bool log);
  void Untick();
  void Gather(IByteLink& link, const IFraming& framing, const Bytes& frame, int64_t deadline);
  void GatherTcp(int64_t deadline, bool traced);
  void Discard(IByteLink& link, bool traced);
  // Waits until the line has been quiet for `quiet` ns, dropping what comes; given up on
  // after `limit` ns.
  void QuietLine(int64_t quiet, int64_t limit, bool traced);
  // Before the port is let go after a failed exchange: waits until the line has been quiet
  // for three reply windows, dropping what comes, given up on after four.
  void LetLateRepliesPass();
  void SerialLost(const eCommError& e);
  // Waits on link for input until the deadline, in slices, telling the pump between them
  // how long the transaction has waited (the windows repaint meanwhile).
  void WaitReporting(IByteLink& link, int64_t now, int64_t until);
  void ReportWait(int64_t now);
  void EndWait();
  bool Traced(bool log) const { return (log || Flow) && report_ != nullptr; }
  void TraceRx(bool traced);
  void TraceDiscarded(const Bytes& b, bool traced);

  IReport* report_;
  IClock* clock_;
  IEventPump* pump_;
  IByteLink* serial_;
  IByteLink* net_;
  uint8_t nod_ = 0xEE;
  bool bsy_ = false;
  bool sent_ = false;          // the last serial exchange put a frame on the line
  bool recover_ = false;       // the last serial transaction failed (see Recovering)
  bool settle_ = false;        // the port was just opened: the line has to go quiet first
  int64_t lastByte_ = -1;      // when the last byte was on the serial line (-1: not yet)
  bool ticked_ = false;        // network "Connect Port" state as far as the master knows it
  int64_t waitStart_ = 0;      // when the running transaction or connect began
  bool waitReported_ = false;  // the pump heard of this wait (it hears when it is over)
};

}  // namespace vek
