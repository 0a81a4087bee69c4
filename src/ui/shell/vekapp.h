#pragma once
// The application object: creates every window once, in the fixed order, hidden except the
// launcher, and wires the models to each other and to the desktop. Windows are reachable by
// name (Window("Ports1")).
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/main1.h"
#include "shell/main1view.h"
#include "shell/ports1.h"
#include "shell/ports1view.h"
#include "shell/portwiring.h"

namespace vek {
class TFwImage;
class TFwUpload;
class TLoader1Model;
class TMixer1Model;
class TIsaMaps1Model;
class TDir3file1Model;
class TMasterReplyWindow;
class TVek7xxCfg;
struct tVek7xxDesc;
class TRackCfg;
struct tRackDesc;
class TMonitor;
struct tMonitorDesc;
class TVek384Cfg;
class TVek384Desk;
class TVek382Desk;
class TProdModel;
struct tProdDesc;
class TBusMon1Model;
class TFleet1Model;
}  // namespace vek

namespace vekui {

class TEvent1;
class TLoader1;
class TIsaMaps1;
class TDir3file1;
class TMixer1;
class TQtEditorHost;
class TVek753cfg1;
class TRackCfgView;
class TQtMonitorHost;
class TVek753sim1;
struct TRtuWindows;
class TQtDeskHost;
class TVek384cfg1;
class TVek384desk1;
class TVek384cal1;
class TVek382desk1;
class TQtProdHost;
class TVek753prod1;
class TBusMon1;
class TFleet1;
class TRunStatus;

class TVekApp {
 public:
  // exeDir decides the demo installation rule; modesFile holds the two mode switches.
  TVekApp(const std::string& exeDir, const std::string& modesFile);
  ~TVekApp();
  TVekApp(const TVekApp&) = delete;
  TVekApp& operator=(const TVekApp&) = delete;

  vek::TPorts1Model& PortsModel() { return *portsModel_; }
  vek::TMain1Model& MainModel() { return *mainModel_; }
  // The single Modbus master with its operations and detector.
  vek::TPortWiring& Wiring() { return *wiring_; }
  // The event pump the master runs while it waits for the device.
  vek::IEventPump& Pump() { return *pump_; }
  TMain1* Main1() const { return main1_; }
  TPorts1* Ports1() const { return ports1_; }
  TIsaMaps1* IsaMaps1() const { return isaMaps1_; }
  TEvent1* Event1() const { return event1_; }
  TDir3file1* Dir3file1() const { return dir3file1_; }
  vek::TDir3file1Model& RtuFilesModel() { return *rtuFilesModel_; }
  TMixer1* Mixer1() const { return mixer1_; }
  vek::TMixer1Model& MixerModel() { return *mixerModel_; }
  // The shared firmware image (it belongs to the boot mixer).
  vek::TFwImage& FwImage() { return *fwImage_; }
  TLoader1* Loader1() const { return loader1_; }
  vek::TLoader1Model& LoaderModel() { return *loaderModel_; }
  TFormView* Window(const std::string& name) const;
  // The rack RTU's windows (monitor and file builders).
  TRtuWindows& Rtu() const { return *rtu_; }
  // Every window the application created, the launcher included (for rules that hold for all
  // of them: fitting the screen, the quit check, the size test).
  std::vector<QWidget*> Windows() const;
  // Shows the launcher (start of the event loop).
  void Start();
  // The titles of the editors holding edits that were neither written nor saved.
  std::vector<std::string> UnsavedEditors() const;
  // Asked before quitting while some editor holds such edits (their titles); true quits.
  // By default a question box.
  std::function<bool(const std::vector<std::string>& titles)> AskQuit;
  // Opens the window named name ("Ports1", "Vek753cfg1", "IsaMaps1", ...) as its launcher
  // button would (an editor then reads the attached unit); false when there is no such window.
  bool Open(const std::string& name);
  // The names Open knows, sorted.
  std::vector<std::string> WindowNames() const;

 private:
  void Place(TFormView& v);
  std::unique_ptr<vek::TPorts1Model> portsModel_;
  std::unique_ptr<vek::TMain1Model> mainModel_;
  std::unique_ptr<vek::IDesktop> desktop_;
  std::unique_ptr<vek::IEventPump> pump_;
  std::unique_ptr<TRunStatus> runStatus_;
  std::unique_ptr<vek::TPortWiring> wiring_;
  TMain1* main1_ = nullptr;
  TPorts1* ports1_ = nullptr;
  std::unique_ptr<vek::TFwImage> fwImage_;
  std::unique_ptr<vek::TMixer1Model> mixerModel_;
  TMixer1* mixer1_ = nullptr;
  std::unique_ptr<vek::TLoader1Model> loaderModel_;
  TLoader1* loader1_ = nullptr;
  std::unique_ptr<vek::TFwUpload> fwUpload_;
  std::unique_ptr<vek::TIsaMaps1Model> isaModel_;
  TIsaMaps1* isaMaps1_ = nullptr;
  TEvent1* event1_ = nullptr;
  std::unique_ptr<vek::TMasterReplyWindow> rtuWindow_;
  std::unique_ptr<vek::TDir3file1Model> rtuFilesModel_;
  TDir3file1* dir3file1_ = nullptr;
  // The 7xx configuration editors: one model, host and window per panel model.
  struct Editor7xx {
    std::unique_ptr<TQtEditorHost> host;
    std::unique_ptr<vek::TVek7xxCfg> model;
    TVek753cfg1* view = nullptr;
  };
  std::vector<Editor7xx> editors_;
  void AddEditor7xx(const vek::tVek7xxDesc& desc);
  // The rack modules' configuration editors (493, 494).
  struct EditorRack {
    std::unique_ptr<TQtEditorHost> host;
    std::unique_ptr<vek::TRackCfg> model;
    TRackCfgView* view = nullptr;
  };
  std::vector<EditorRack> racks_;
  void AddEditorRack(const vek::tRackDesc& desc);
  // The live monitors: one model, host and window per panel model.
  struct Monitor {
    std::unique_ptr<TQtMonitorHost> host;
    std::unique_ptr<vek::TMonitor> model;
    TVek753sim1* view = nullptr;
  };
  std::vector<Monitor> monitors_;
  void AddMonitor(const vek::tMonitorDesc& desc);
  void WireVek384Monitor();
  void WireVek382Monitor();
  std::unique_ptr<TRtuWindows> rtu_;
  // The 384: the calibration workshop (owner of the calibration record) with its console, and
  // the configuration editor over the same record.
  std::unique_ptr<TQtDeskHost> deskHost_;
  std::unique_ptr<vek::TVek384Desk> deskModel_;
  TVek384desk1* desk1_ = nullptr;
  TVek384cal1* cal1_ = nullptr;
  std::unique_ptr<TQtEditorHost> cfg384Host_;
  std::unique_ptr<vek::TVek384Cfg> cfg384Model_;
  TVek384cfg1* cfg384_ = nullptr;
  void AddVek384();
  // The 382 inspector, polled by the 382 monitor after each of its polls while it shows.
  std::unique_ptr<vek::TVek382Desk> insp382Model_;
  TVek382desk1* insp382_ = nullptr;
  void AddVek382();
  // The production windows: one model, host and window per model.
  struct Production {
    std::unique_ptr<TQtProdHost> host;
    std::unique_ptr<vek::TProdModel> model;
    TVek753prod1* view = nullptr;
  };
  std::vector<Production> prods_;
  void AddProduction(const vek::tProdDesc& desc);
  // "Bus Monitor": the passive listener on a port of its own.
  std::unique_ptr<vek::TBusMon1Model> busMonModel_;
  TBusMon1* busMon1_ = nullptr;
  std::unique_ptr<vek::TFleet1Model> fleetModel_;
  TFleet1* fleet1_ = nullptr;
  std::map<std::string, TFormView*> views_;
};

}  // namespace vekui
