#pragma once
// The RTU monitor over the launcher, the port window and the master: its busy check, the
// detected model, the port's "Connect Port", the error handler; and the network read that
// detection's RTU step uses to fill the port window's network page.
#include <functional>

#include "rtu/rtumonitor.h"
#include "shell/main1.h"
#include "shell/portwiring.h"

namespace vek {

class TShellRtuHost : public IRtuHost {
 public:
  TShellRtuHost(TMain1Model& main, TPorts1Model& ports, TPortWiring& wiring)
      : main_(main), ports_(ports), wiring_(wiring) {}
  // Runs a function after the current event (the window layer's queued call); unset: at once.
  std::function<void(std::function<void()>)> post;

  bool IsBusy(TField* sender, bool autoConnect) override {
    return main_.IsBusy(sender, autoConnect);
  }
  bool Busy() override;
  TModOps& Ops() override { return wiring_.ops; }
  int BotMod() override { return ports_.BotMod(); }
  bool Connected() override { return ports_.Session().IsOpen(); }
  void Discovery() override { ports_.Discover.Click(); }
  void Disconnect() override { ports_.ConnectPort.SetChecked(false); }
  void StatBar(TField& bar) override { ports_.StatBar(bar); }
  void HandleError(std::exception_ptr e) override { main_.HandleError(e); }
  TDateTime Now() override { return NowLocal(); }
  void Post(std::function<void()> f) override {
    if (post)
      post(std::move(f));
    else
      f();
  }

 private:
  TMain1Model& main_;
  TPorts1Model& ports_;
  TPortWiring& wiring_;
};

// Detection's RTU step: with an empty "Target IP:", the monitor reads the RTU's network
// settings and the network page gets its address, port 502, node 1, timeout 2, blind 3000.
void InstallRtuNetHook(TDetector& det, TPorts1Model& ports, TDir3sim1Model& monitor);

}  // namespace vek
