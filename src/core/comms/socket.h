#pragma once
// TTcpClient: the Modbus-TCP client socket, a POSIX non-blocking socket that connects
// asynchronously and reports connected / disconnected / error events to a listener.
// There is no event loop in the core: Service() waits for socket activity (up to a time-out)
// and fires the events; the window layer may call it from a socket notifier or a timer.
#include <cstdint>
#include <string>

#include "comms/link.h"

namespace vek {

class ISocketEvents {
 public:
  virtual ~ISocketEvents() = default;
  virtual void OnConnected() = 0;
  virtual void OnDisconnected() = 0;
  // op: "General", "Send", "Receive", "Connect", "Disconnect" or "Accept"; code: errno.
  virtual void OnError(const std::string& op, int code) = 0;
};

class TTcpClient : public IByteLink {
 public:
  enum State { tsClosed, tsConnecting, tsConnected };
  explicit TTcpClient(ISocketEvents* events = nullptr) : events_(events) {}
  ~TTcpClient() override;
  TTcpClient(const TTcpClient&) = delete;
  TTcpClient& operator=(const TTcpClient&) = delete;

  void SetEvents(ISocketEvents* e) { events_ = e; }
  // Starts connecting to a dotted IPv4 address. An immediate failure fires the error event
  // and raises the socket error.
  void Open(const std::string& address, uint16_t port);
  // Closes without events. Harmless when closed.
  void Close() override;
  State GetState() const { return state_; }
  int Fd() const { return fd_; }
  // Waits up to timeoutNs for the connect to finish or the peer to close, and fires the
  // matching event. A failed connect fires the error event and then raises the socket error.
  void Service(int64_t timeoutNs);

  int InQue() override;
  int Read(uint8_t* buf, int count) override;
  int Write(const uint8_t* buf, int count) override;
  void WaitInput(int64_t timeoutNs) override;

 private:
  [[noreturn]] void Fail(const char* op, int code);
  void PeerClosed();
  bool CheckEof();
  ISocketEvents* events_;
  int fd_ = -1;
  State state_ = tsClosed;
};

// A dotted IPv4 address as given, or the first IPv4 address of a host name. Raises
// "Unknown host NAME" when it has none.
std::string ResolveIpv4(const std::string& host);

}  // namespace vek
