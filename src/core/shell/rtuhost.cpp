/*
 * Gives the RTU host its busy check over the port's link, and installs the detector hook that
 * fills the port window's network page from the monitor only while its "Target IP:" is empty.
 */
#include "shell/rtuhost.h"

#include "common/basics.h"

namespace vek {

bool TShellRtuHost::Busy() {
  IPortLink* link = ports_.LinkPtr();
  return link && link->ComBsy();
}

void InstallRtuNetHook(TDetector& det, TPorts1Model& ports, TDir3sim1Model& monitor) {
  det.RtuNetHook = [&ports, &monitor] {
    // An address that is already typed is kept, and so are the other network fields.
    if (!ports.NetIp.Text().empty()) return;
    const tDir3net n = monitor.DoNetVars();
    ports.NetIp.SetText(InttoIPform(n.IpnAdr));
    ports.NetPort.SetText("502");
    ports.NetNode.SetText("1");
    ports.NetTmo.SetText("2");
    ports.NetBln.SetText("3000");
  };
}

}  // namespace vek
