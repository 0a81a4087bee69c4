#include "comms/portlink.h"

#include <exception>

#include "common/errors.h"
#include "comms/comms.h"

namespace vek {

void TMasterLink::OpenSerial(const TSerialSettings& s) {
  m_.SetComNod(s.node);
  m_.ComTmo = s.timeoutMs;
  m_.ComBln = s.blindMs;
  m_.SilenceUs = s.silenceUs;
  m_.DevNam = s.device;
  m_.SerialOpen(s.device, s.speedIndex, s.formatIndex);
}

void TMasterLink::ConnectTcp(const TNetSettings& s, const std::function<bool()>& isCancelled) {
  m_.SetComNod(s.node);
  m_.ComTmo = s.timeoutMs;
  m_.ComBln = s.blindMs;
  m_.NetConnect(s.ip, s.port, isCancelled);
}

void ConnectSerialLink(IPortLink& link, IReport* report, const std::string& device,
                       const TSerialConnectHooks& h) {
  std::exception_ptr failure;
  try {
    link.SetNetOpn(false);
    link.SetComBsy(false);
    if (report) report->Error("");
    try {
      // A setting out of its range is refused, not used as another value; like a port that
      // does not open, it is a failed open, so retry loops stop.
      link.SetComFai(true);
      const TSerialSettings s = h.read();
      link.OpenSerial(s);
      if (h.opened) h.opened();
      link.SetComFai(false);
    } catch (const ERefused&) {
      throw;  // the field and the error line say why
    } catch (const eCommError& e) {
      throw eCommError(PortOpenErrorText(device, e.what(), e.Code()), e.Code());
    } catch (const std::exception& e) {
      throw EVekError("Error " + device + " : " + e.what());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!link.IsOpen() && h.notOpen) h.notOpen();
  if (failure) std::rethrow_exception(failure);
}

void ConnectNetLink(IPortLink& link, IReport* report, const TNetConnectHooks& h) {
  std::exception_ptr failure;
  try {
    link.SetNetOpn(false);
    link.SetComBsy(false);
    if (report) report->Error("");
    TNetSettings s;
    try {
      s = h.read();
    } catch (const std::exception&) {
      link.SetComFai(true);  // as a failed serial open: detection does not retry it
      throw;
    }
    if (h.connecting) h.connecting(s);
    link.ConnectTcp(
        s, h.cancelled ? h.cancelled : [] { return false; });
    if (link.NetOpn()) link.SetComFai(false);
  } catch (const ERefused&) {
    failure = std::current_exception();
  } catch (const std::exception& e) {
    failure = std::make_exception_ptr(EVekError(e.what()));
  }
  if (!link.NetOpn() && h.notOpen) h.notOpen();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vek
