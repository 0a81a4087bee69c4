#pragma once
// The application object: creates every window once, in the fixed order, hidden except the
// launcher, and wires the models to each other and to the desktop. Windows are reachable by
// name (Window("Ports1")).
#include <QPointer>
#include <map>
#include <memory>
#include <string>

#include "shell/main1.h"
#include "shell/main1view.h"
#include "shell/ports1.h"
#include "shell/ports1view.h"

namespace vekui {

class TVekApp {
 public:
  // exeDir decides the demo installation rule; modesFile holds the two mode switches.
  TVekApp(const std::string& exeDir, const std::string& modesFile);
  ~TVekApp();
  TVekApp(const TVekApp&) = delete;
  TVekApp& operator=(const TVekApp&) = delete;

  vek::TPorts1Model& PortsModel() { return *portsModel_; }
  vek::TMain1Model& MainModel() { return *mainModel_; }
  TMain1* Main1() const { return main1_; }
  TPorts1* Ports1() const { return ports1_; }
  TFormView* Window(const std::string& name) const;
  // Shows the launcher (start of the event loop).
  void Start();

 private:
  void Place(TFormView& v);
  std::unique_ptr<vek::TPorts1Model> portsModel_;
  std::unique_ptr<vek::TMain1Model> mainModel_;
  std::unique_ptr<vek::IDesktop> desktop_;
  std::unique_ptr<vek::IPortList> portList_;
  TMain1* main1_ = nullptr;
  TPorts1* ports1_ = nullptr;
  std::map<std::string, TFormView*> views_;
};

}  // namespace vekui
