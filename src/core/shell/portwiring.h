#pragma once
// The port window's model over the real Modbus master: the master's link behind IPortLink,
// the detector behind IDetection, the typed operations behind IPortOps, the window's test
// groups as the operations' diagnostic mirror (IModDiag), and the window's "Connect Port",
// port list and settings as what detection drives (ILinkControl). TPortWiring builds the
// master, operations and detector and connects them to one TPorts1Model; the window layer
// only passes its event pump and the launcher's tab switch.
#include <functional>
#include <string>

#include "comms/link.h"
#include "comms/linkcontrol.h"
#include "comms/master.h"
#include "comms/modops.h"
#include "comms/portlink.h"
#include "device/detect.h"
#include "shell/portdeps.h"
#include "shell/ports1.h"

namespace vek {

// "Let pending events run once" from a plain function (the window layer's processEvents).
class TFuncPump : public IEventPump {
 public:
  explicit TFuncPump(std::function<void()> f = {}) : f_(std::move(f)) {}
  void ProcessEvents() override {
    if (f_) f_();
  }

 private:
  std::function<void()> f_;
};

// What detection drives of the port window: its link session, with "Connect Port" ticked and
// unticked as a click does (the busy check first), and the window's "Port:" list.
class TPortLinkControl : public ILinkControl {
 public:
  TPortLinkControl(TPorts1Model& p, IEventPump& pump) : p_(p), pump_(pump) {}
  bool IsOpen() const override { return p_.Session().IsOpen(); }
  void Connect() override { p_.ConnectPort.SetChecked(true); }
  void Disconnect() override { p_.ConnectPort.SetChecked(false); }
  bool ComFai() const override { return p_.Session().ComFai(); }
  void SelectSerial() override { p_.Session().SelectSerial(); }
  std::vector<std::string> RefreshPorts() override { return p_.RefreshPorts(); }
  void SetSerial(const std::string& port, int32_t baud, const std::string& format) override {
    p_.Session().SetSerial(port, baud, format);
  }
  void SetNode(const std::string& text) override { p_.Session().SetNode(text); }
  void ProcessEvents() override { pump_.ProcessEvents(); }
  void ClearLog() override { p_.ClearLog(); }

 private:
  TPorts1Model& p_;
  IEventPump& pump_;
};

// IDetection over the detector. The "Fake BootID:" field is handed to the detector before
// every run.
class TPortDetection : public IDetection {
 public:
  TPortDetection(TDetector& d, TPorts1Model& p) : d_(d), p_(p) {}
  void AutoDetection() override;
  void DetectorB51() override;
  void Discovery() override;
  void FindAPP() override;
  void InspectFiles() override;
  TPortIdent Ident() const override;

 private:
  void Fake();
  TDetector& d_;
  TPorts1Model& p_;
};

// The test buttons' operations over TModOps, each with the log flag set.
class TPortOps : public IPortOps {
 public:
  explicit TPortOps(TModOps& ops) : ops_(ops) {}
  std::vector<bool> ModReadCoils(int start, int count) override;
  std::vector<bool> ModReadInputs(int start, int count) override;
  std::vector<uint16_t> ModReadMulti(int start, int count) override;
  std::vector<uint16_t> ModReadMulti0x04(int start, int count) override;
  void ModWriteMulti(int start, const std::vector<uint16_t>& values) override;
  void ModWrite(int address, uint16_t value) override;
  void ModWriteCoil(int address, uint8_t value) override;
  uint16_t ModEcho(uint16_t value) override;

 private:
  TModOps& ops_;
};

// The port window's test groups as the mirror of traced operations: start address, counts
// and values go to the group's fields, "Transmit:" / "Receive:" to its "Query:" / "Result:".
class TPortDiag : public IModDiag {
 public:
  explicit TPortDiag(TPorts1Model& p) : p_(p) {}
  bool LogFlow() const override { return p_.LogFlow.Checked(); }
  void ClearValues(tDiagGroup g) override;
  void AddValues(tDiagGroup g, const std::string& line) override;
  void SetField(tDiagGroup g, tDiagField f, const std::string& text) override;
  void CopyQuery(tDiagGroup g) override;
  // The window's test group that shows the diagnostic group.
  TPorts1Model::TTestGroup& Group(tDiagGroup g);

 private:
  TField* ValuesField(tDiagGroup g);
  TPorts1Model& p_;
};

// The retry clock of detection and the flows: its fixed waits (FindAPP's 2 s, the pauses
// between retries) are reported to the event pump as a transaction's wait is, so the windows
// repaint and show that they wait.
class TPumpedRetryClock : public IRetryClock {
 public:
  // base keeps the time and sleeps (the steady clock when null).
  explicit TPumpedRetryClock(IEventPump& pump, IRetryClock* base = nullptr)
      : pump_(pump), base_(base ? base : &steady_) {}
  int64_t NowMs() override { return base_->NowMs(); }
  void Delay(int64_t ms) override;

 private:
  IEventPump& pump_;
  TSteadyRetryClock steady_;
  IRetryClock* base_;
};

// The single master with its operations and detector, connected to the port window's model.
class TPortWiring {
 public:
  // activateTab shows a launcher tab ("Vek753", "About"); pump lets pending events run.
  TPortWiring(TPorts1Model& ports, IEventPump& pump,
              std::function<void(const std::string&)> activateTab);
  ~TPortWiring();
  TPortWiring(const TPortWiring&) = delete;
  TPortWiring& operator=(const TPortWiring&) = delete;

  // Socket events that arrive while no transaction runs (the peer closed, an error):
  // call from the idle loop or when the socket's descriptor is readable.
  void ServiceSocket();

  TModMaster master;
  TModOps ops;
  TPumpedRetryClock clock;
  // What detection drives of the port window ("Connect Port"), for the other windows' flows.
  ILinkControl& Control() { return control_; }

 private:
  TPorts1Model& ports_;
  TMasterLink link_;
  TPortLinkControl control_;
  TPortDiag diag_;
  TPortOps portOps_;

 public:
  TDetector detector;

 private:
  TPortDetection detection_;
};

}  // namespace vek
