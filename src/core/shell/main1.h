#pragma once
// The launcher's model (Main1): operating modes, the tabs of device models and their buttons,
// the 250 ms tick, the idle pass that drives every visible window, the busy check with its
// deferred click, the application error handler and the sibling configuration program.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "forms/uimodel.h"
#include "shell/ports1.h"

namespace vek {

inline constexpr const char* cRevision = "Rev 2.086.r34";
inline constexpr const char* cAppTitle = "VekSim";
inline constexpr const char* cNotAvailable = "not available in this build";

// Windows in the order they are created at start.
inline constexpr const char* cWindowOrder[] = {
    "Main1",       "Ports1",      "Loader1",     "Mixer1",     "IsaMaps1",    "Event1",
    "Vek381cfg1",  "Vek381sim1",  "Vek381prod1", "Vek271cfg1", "Vek271sim1",  "Vek271prod1",
    "Vek272cfg1",  "Vek272sim1",  "Vek272prod1", "Vek382cfg1", "Vek382desk1", "Vek382sim1",
    "Vek382prod1", "Vek383prod1", "Vek383cfg1",  "Vek383sim1", "Vek384prod1", "Vek384desk1",
    "Vek384sim1",  "Vek384cfg1",  "Vek384cal1",  "Vek493cfg1", "Vek493sim1",  "Vek493prod1",
    "Vek494cfg1",  "Vek494sim1",  "Vek494prod1", "Vek751cfg1", "Vek751prod1", "Vek751sim1",
    "Vek753cfg1",  "Vek752prod1", "Vek752sim1",  "Vek753sim1", "Vek753prod1", "Dir3file1",
    "Dir3encap1",  "Dir3app1",    "Dir3sim1",    "Vek752cfg1",  "BusMon1",     "Fleet1"};

// Installations whose executable lives under one of these folders (compared upper-cased, as a
// prefix) are demo or simulator installations: they never run in administrator mode.
inline constexpr std::array<const char*, 2> cDemoDirs = {"/OPT/VEKDEMO", "/OPT/VEKSIM"};

struct TModes {
  bool des = false, adm = false, srv = false;
};
// Modes from the per-user file (section "Ormiscal" key "Products" switches administrator mode,
// section "Kestrom" key "Service" service mode, section "Veksim" key "Design" design mode;
// non-zero = on; missing or unreadable = off). Demo and simulator installations run in neither
// administrator nor design mode.
TModes ReadModes(const std::string& exeDir, const std::string& modesFile);
// $XDG_CONFIG_HOME/veksim/modes.ini (or $VEKSIM_HOME/modes.ini).
std::string ModesFile();

// Desktop services for the sibling configuration program.
class IDesktop {
 public:
  virtual ~IDesktop() = default;
  // Restores and raises a top-level window with exactly this title; false when none.
  virtual bool ActivateWindow(const std::string& title) = 0;
  // Opens the file with the desktop's default action (path passed as one argument).
  virtual bool OpenDefault(const std::string& path) = 0;
};
// "VekConfg.Ini" in iniDir: section "Config1", "Caption" (default empty) and "Execute"
// (default "VekConfg.Exe"). Never reports an error.
void RunSibling(const std::string& iniDir, IDesktop& desktop);

// Where a window goes when the launcher shows it.
struct TPlacement {
  enum Kind { None, At, BelowLauncher, RightOfLauncher, RightOfWindow, RightOfLauncherBelow };
  Kind kind = None;
  int dx = 0, dy = 0;  // At: left/top; RightOfLauncher: offsets from launcher right/top
  // RightOfWindow: the window it goes beside; RightOfLauncherBelow: the window it goes under
  // (left edge dx right of the launcher, top dy below that window's bottom).
  std::string other;
};

// One device tab of the launcher.
struct TLaunchTab {
  std::string name, model;  // tab caption, model number used in window names
  std::array<std::string, 3> panel;
  std::vector<std::string> buttons;
};
const std::vector<TLaunchTab>& LaunchTabs();

// A launcher tab as the launcher built it from its table row: the page, the three panel lines
// and the buttons in the order of the row's captions.
struct TLaunchRow {
  const TLaunchTab& tab;
  TField& page;                  // "Tab." + name
  std::array<TField*, 3> panel;  // name + ".Panel1" ... ".Panel3"
  std::vector<TField*> buttons;  // name + "." + caption
  // The button of that caption of the row; nullptr when the tab has none.
  TField* Button(const std::string& caption) const;
};

class TMain1Model : public TFormModel {
 public:
  explicit TMain1Model(TPorts1Model& ports);
  ~TMain1Model() override;

  // The launcher's fixed controls (the tabs' buttons are made from the tab table).
  TField& Tabs;          // the model tabs, "PageControl1"
  TField& BootMixerBtn;  // "Boot Mixer", "Button3"
  TField& BusMonitorBtn;  // "Bus Monitor", "Button4"
  TField& FleetBtn;      // "Fleet", "Button5"
  TField& Revision;      // the revision panel of the status bar, "StatusPanel0"
  TField& StatusBar;     // the link status, "StatusBar1"

  // The tabs built from the tab table, in its order ("About" is not one of them).
  const std::vector<TLaunchRow>& Rows() const { return rows_; }
  // The row of the tab with that caption ("Vek753"); nullptr when none.
  const TLaunchRow* Row(const std::string& name) const;
  TField& AboutTab() const { return *aboutTab_; }  // "Tab.About"

  // Fixes the modes (globals DesMod, AdmMod, SrvMod) and the visibility that depends on them.
  void ApplyModes(const TModes& m);
  // Registers a created window (by its name); then refresh the buttons' availability.
  void AddWindow(TFormModel& w);
  TFormModel* Window(const std::string& name) const;
  void UpdateAvailability();
  void SetDesktop(IDesktop* d) { desktop_ = d; }
  void SetSiblingDir(const std::string& dir) { siblingDir_ = dir; }

  // Placement requested for a window by the last Open (the view applies it when showing).
  TPlacement Placement(const std::string& window) const;

  // ---- busy check, tick and idle --------------------------------------------------------------
  bool IsBusy(TField* sender, bool autoConnect);
  TField* ComNxt() const { return comNxt_; }
  void OnPoll() { timTick_ = true; }  // WM_POLL: only noted; counted in the idle pass
  bool TimTick() const { return timTick_; }
  void IdlePass();
  void FormActivate();
  bool PreRun() const { return preRun_; }

  // Errors nothing else caught: "Last Error:" and the log of the port window.
  void HandleError(std::exception_ptr e);
  void HandleError(const std::exception& e);

  // ---- launcher actions -----------------------------------------------------------------------
  void DetectTarget();
  void PortSettings();
  void BootMixer();
  // "Bus Monitor": the passive listener's window, below the launcher.
  void BusMonitor();
  // "Fleet": inventory and apply over a plan of links and units, below the launcher.
  void Fleet();
  void OpenConfiguration(const std::string& model);
  void OpenSimulator(const std::string& model);
  void OpenProduction(const std::string& model);
  void FwUpload(const std::string& model);
  void WorkshopDesk(TField* sender);
  // The 382 inspector: brought to the front when it shows, otherwise shown right of the
  // launcher just below the 382 monitor.
  void Inspector382();
  void DornConfiguration();
  // Makes the launcher tab of that caption the active one ("Vek753", "About"); unknown or
  // hidden tabs are ignored (detection shows the tab of the model it found).
  void ActivateTab(const std::string& name);

  // Runs the actions the view cannot: a modal boot mixer, and the fact a window's
  // Bring-to-front/placement is done by the view.
  std::function<void(TFormModel&)> OnShowModal;
  // "Fw Upload" of a model that has no production window: the upload window's own flow.
  std::function<void(const std::string& model)> OnFwUpload;
  // Moves the launcher window ("Detect Target" makes room for the port window).
  std::function<void(int left, int top)> OnMoveLauncher;

  TPorts1Model& ports;

 private:
  void Show(const std::string& window, TPlacement p);
  void ClickIn(const std::string& window, const std::string& control);
  void CheckIn(const std::string& window, const std::string& control, bool v);
  TField& AddButton(const TLaunchTab& t, const std::string& caption);
  // The button of a tab and caption of the tab table (both exist).
  TField& Button(const std::string& tab, const std::string& caption) const;
  bool Visible(const std::string& window) const;
  void Idle(const std::string& window, bool app);

  std::vector<TLaunchRow> rows_;
  TField* aboutTab_ = nullptr;
  std::map<std::string, TFormModel*> windows_;
  std::map<std::string, TPlacement> placement_;
  TField* comNxt_ = nullptr;
  bool timTick_ = false, preRun_ = false;
  IDesktop* desktop_ = nullptr;
  std::string siblingDir_;
};

}  // namespace vek
