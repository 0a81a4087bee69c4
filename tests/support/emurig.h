#pragma once
// The window tests' one rig: an emulated device (vekemu on TCP loopback) with the master, its
// operations and detection over it, wired as the port window wires them. A test's own rig
// derives from it and adds the window under test; the members are built in this order, first.
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "comms/linkcontrol.h"
#include "comms/master.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "emuproc.h"
#include "shell/ports1.h"

namespace vektest {

// "Connect Port" over the emulator's TCP port: the rig's link control.
class EmuTcpLink : public vek::ILinkControl {
 public:
  EmuTcpLink(vek::TModMaster& m, int port) : m_(m), port_(port) {}
  bool IsOpen() const override { return m_.NetOpn; }
  void Connect() override { m_.NetConnect("127.0.0.1", uint16_t(port_)); }
  // As the port window's session does: the socket closed is the link closed.
  void Disconnect() override {
    m_.NetDisconnect();
    m_.NetOpn = false;
  }
  bool ComFai() const override { return false; }
  void SelectSerial() override {}
  std::vector<std::string> RefreshPorts() override { return {}; }
  void SetSerial(const std::string&, int32_t, const std::string&) override {}
  void SetNode(const std::string&) override {}
  void ProcessEvents() override {}
  void ClearLog() override {}

 private:
  vek::TModMaster& m_;
  int port_;
};

struct EmuMasterRig {
  // emuArgs: vekemu's arguments ("--model", "753", "--tcp", "127.0.0.1:0", ...).
  explicit EmuMasterRig(std::vector<std::string> emuArgs)
      : emu(std::move(emuArgs)),
        master(&ports),
        link(master, emu.Ready().empty() ? 1 : emu.Port()),
        ops(master),
        det(ops, link, clock, ports) {
    master.Network = true;
    master.SetComNod(1);
    master.ComTmo = 2;
    master.ComBln = 500;
  }
  ~EmuMasterRig() {
    if (master.NetOpn) master.NetDisconnect();
  }
  EmuMasterRig(const EmuMasterRig&) = delete;
  EmuMasterRig& operator=(const EmuMasterRig&) = delete;

  // The device is silent while it restarts: asks until it answers again (the limit only ends
  // a broken run).
  bool AnswersAfterRestart() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      try {
        ops.ModRead(0, false);
        return true;
      } catch (const std::exception&) {
      }
    }
    return false;
  }

  emutest::EmuProcess emu;
  vek::TPorts1Model ports;
  vek::TModMaster master;
  EmuTcpLink link;
  vek::TSteadyRetryClock clock;
  vek::TModOps ops;
  vek::TDetector det;
};

}  // namespace vektest
