#pragma once
// The link under the "Connect Port" box: the serial port and the TCP socket with the master's
// state flags (IPortLink, TMasterLink over the real master), and the one connect flow the port
// window and vekcli both run over it. What each shows of a connect (status, log, the box, the
// transport pages) comes back to it through the flow's hooks.
#include <functional>
#include <string>

#include "common/report.h"
#include "comms/linksettings.h"
#include "comms/master.h"

namespace vek {

class IPortLink {
 public:
  virtual ~IPortLink() = default;
  // Opens the serial port (raises eCommError with the OS code on failure).
  virtual void OpenSerial(const TSerialSettings& s) = 0;
  virtual void CloseSerial() = 0;
  virtual bool IsOpen() const = 0;
  // The TCP connect flow of the master: clear NetOpn, ComBsy and the error line, status
  // "Socket Connecting", open the socket and let events run until connected, the 25 s limit
  // ("Timeout Occured") or isCancelled() says the box was unticked; raises on error or
  // time-out. The master's socket events report "Socket Connected." etc. themselves and call
  // the master's OnUntick where the box must be unticked.
  virtual void ConnectTcp(const TNetSettings& s, const std::function<bool()>& isCancelled) = 0;
  // Status "Socket Closed" and close the socket.
  virtual void DisconnectTcp() = 0;
  virtual bool NetOpn() const = 0;
  virtual void SetNetOpn(bool v) = 0;
  virtual bool ComBsy() const = 0;
  virtual void SetComBsy(bool v) = 0;
  virtual bool ComFai() const = 0;
  virtual void SetComFai(bool v) = 0;
  // Which transport every transaction takes: the active page of the port window.
  virtual void SetNetwork(bool network) = 0;
  // "Log Simulation Flow": polling traffic also shows in the log.
  virtual void SetLogFlow(bool on) = 0;
  // The socket is connecting or connected (not closed), whatever NetOpn says.
  virtual bool SocketOpen() const = 0;
  // Where the link's status, error and log lines go (may be null).
  virtual IReport* Report() const = 0;
  // Called when the link itself gives up (socket lost, socket error, connect given up): the
  // box goes unticked. Empty: nothing is called.
  virtual void SetOnUntick(std::function<void()> f) = 0;
};

// IPortLink over the master: the settings become the master's node, time-outs and device
// name before the port or socket opens.
class TMasterLink : public IPortLink {
 public:
  explicit TMasterLink(TModMaster& m) : m_(m) {}
  void OpenSerial(const TSerialSettings& s) override;
  void CloseSerial() override { m_.SerialClose(); }
  bool IsOpen() const override { return m_.Comm1.Enabled(); }
  void ConnectTcp(const TNetSettings& s, const std::function<bool()>& isCancelled) override;
  void DisconnectTcp() override { m_.NetDisconnect(); }
  bool NetOpn() const override { return m_.NetOpn; }
  void SetNetOpn(bool v) override { m_.NetOpn = v; }
  bool ComBsy() const override { return m_.ComBsy(); }
  void SetComBsy(bool v) override { m_.SetComBsy(v); }
  bool ComFai() const override { return m_.ComFai; }
  void SetComFai(bool v) override { m_.ComFai = v; }
  void SetNetwork(bool network) override { m_.Network = network; }
  void SetLogFlow(bool on) override { m_.Flow = on; }
  bool SocketOpen() const override { return m_.Sock1.GetState() != TTcpClient::tsClosed; }
  IReport* Report() const override { return m_.Report(); }
  void SetOnUntick(std::function<void()> f) override { m_.OnUntick = std::move(f); }

 private:
  TModMaster& m_;
};

// What a serial connect asks of its caller.
struct TSerialConnectHooks {
  // The settings, read from the fields with the validated reader (may refuse).
  std::function<TSerialSettings()> read;
  // The port is open: show the link.
  std::function<void()> opened;
  // The port is not open at the end (failed or refused): untick the box.
  std::function<void()> notOpen;
};

// Ticking "Connect Port" on the "Comm/Usb" page: NetOpn, ComBsy and the error line cleared,
// ComFai set until the port is open, so that a refused setting or a port that does not open
// stops the retry loops of detection at once. A refused setting raises as it is (the field
// and the error line say why); a port that does not open raises "Error " + device + " : " +
// the port's message (eCommError with the OS code and its hint; EVekError for anything else).
void ConnectSerialLink(IPortLink& link, IReport* report, const std::string& device,
                       const TSerialConnectHooks& h);

// What a network connect asks of its caller.
struct TNetConnectHooks {
  // The settings, read from the fields with the validated reader (may refuse).
  std::function<TNetSettings()> read;
  // The settings are valid and the socket is about to connect.
  std::function<void(const TNetSettings&)> connecting;
  // Asked while the socket connect waits: true when the box was unticked.
  std::function<bool()> cancelled;
  // The socket is not open at the end (failed, refused, given up): untick the box.
  std::function<void()> notOpen;
};

// Ticking "Connect Port" on the "Network" page: NetOpn, ComBsy and the error line cleared;
// a refused setting sets ComFai (as a failed serial open: detection does not retry it) and
// raises as it is; otherwise the socket connect flow of the link runs, ComFai is cleared when
// the socket is open, and a failure raises a plain error with the link's text.
void ConnectNetLink(IPortLink& link, IReport* report, const TNetConnectHooks& h);

}  // namespace vek
