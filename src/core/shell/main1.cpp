/*
 * Builds the launcher: one tab per product row, each with label panels and action buttons. Every
 * button opens a window by name, and those windows are registered through AddWindow. Modes read
 * from an ini file set which tabs, buttons and suffixes are shown. IsBusy remembers a click made
 * while the port link is busy, and IdlePass replays it on the next pass instead of doing its usual
 * idle work. Otherwise IdlePass drives the tick flags and calls each visible window's idle handler
 * in a fixed order. Errors from any of these paths go to the port window.
 */
#include "shell/main1.h"

#include <cxxabi.h>

#include <filesystem>
#include <set>
#include <typeinfo>

#include "common/basics.h"
#include "common/errors.h"
#include "common/ini.h"
#include "common/paths.h"
#include "forms/globals.h"

namespace vek {

namespace {
// The inch mark is added as a single '"' character.
const std::string kRackModule = std::string("19") + '"' + " Rack Module";
const std::string kRackRtu = std::string("19") + '"' + " Rack RTU";
const std::vector<std::string> kFour = {"Fw Upload", "Configuration", "Production", "Simulator"};

// The panel models whose "Simulator" ticks "Start Scan" and whose configuration window is
// placed below the launcher.
bool IsPanel(const std::string& model) {
  return model != "494" && model != "493";
}
}  // namespace

// The table is built once. Its order sets the order of the tabs and the rows; the "About" tab is
// added after it.
const std::vector<TLaunchTab>& LaunchTabs() {
  static const std::vector<TLaunchTab> tabs = {
      {"Vek272",
       "271",
       {"  Vek272", "16in/2out+Watch", "Announciator"},
       {"Configuration", "Production", "Simulator"}},
      {"Vek272v2", "272", {"  Vek272v2", "16in/2out+Fault", "Announciator"}, kFour},
      {"Vek381", "381", {"  Vek381", "8in/2out+Fault", "Announciator"}, kFour},
      {"Vek382", "382", {"  Vek382", "16in/2out+Fault", "Announciator"}, kFour},
      {"Vek383", "383", {"  Vek383", "24in/2out+Fault", "Announciator"}, kFour},
      {"Vek384",
       "384",
       {"  Vek384", "36in/4out+F/W+3x485+Rtcc+Event+RemKey", "Announciator"},
       {"Fw Upload", "Configuration", "Production", "Simulator", "Workshop Desk"}},
      {"Vek751", "751", {"  Vek751", "24in/2out+Fault", "Announciator"}, kFour},
      {"Vek752", "752", {"  Vek752", "32in/2out+Fault", "Announciator"}, kFour},
      {"Vek753", "753", {"  Vek753", "36in/2out+Fault", "Announciator"}, kFour},
      {"Loma60", "494", {"  LOMA-60", kRackModule, "48input"}, kFour},
      {"Karv5", "493", {"  KARV-5", kRackModule, "48input/24output/12ssr"}, kFour},
      {"Dorn9",
       "Dir3",
       {"  DORN-9000", "5000io", kRackRtu},
       {"Fw Upload", "Configuration", "Simulator"}},
  };
  return tabs;
}

std::string ModesFile() {
  return paths::ConfigDir() + "/modes.ini";
}

// Any exception while reading the ini resets all three modes to off. An exe directory that starts
// with one of the demo directories then turns adm and des off again, but leaves srv as read.
TModes ReadModes(const std::string& exeDir, const std::string& modesFile) {
  TModes m;
  try {
    TIniFile ini(modesFile);
    m.adm = ini.ReadInteger("Ormiscal", "Products", 0) != 0;
    m.srv = ini.ReadInteger("Kestrom", "Service", 0) != 0;
    m.des = ini.ReadInteger("Veksim", "Design", 0) != 0;
  } catch (const std::exception&) {
    m = TModes{};
  }
  const std::string up = UpperCase(exeDir);
  for (const char* d : cDemoDirs)
    if (up.rfind(d, 0) == 0) m.adm = m.des = false;
  return m;
}

// A failed ini read keeps the defaults. If a window with the configured caption exists, it is
// activated and nothing is started. Otherwise the path has its backslashes turned into slashes and
// is opened if it names a file. A bare file name is tried under a fixed relative folder.
void RunSibling(const std::string& iniDir, IDesktop& desktop) {
  try {
    std::string caption, execute = "VekConfg.Exe";
    try {
      TIniFile ini(iniDir + "/VekConfg.Ini");
      caption = ini.ReadString("Config1", "Caption", "");
      execute = ini.ReadString("Config1", "Execute", "VekConfg.Exe");
    } catch (const std::exception&) {
    }
    if (!caption.empty() && desktop.ActivateWindow(caption)) return;
    std::string path = execute;
    for (char& c : path)
      if (c == '\\') c = '/';
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
      desktop.OpenDefault(path);
      return;
    }
    const std::string name = std::filesystem::path(path).filename().string();
    if (paths::IsPlainFileName(name)) desktop.OpenDefault("../Dir3ws/VekEvent/" + name);
  } catch (...) {
    // Starting the sibling program never reports an error.
  }
}

// The tab names come first and "About" last, and the last index is made active.
TMain1Model::TMain1Model(TPorts1Model& p)
    : TFormModel("Main1", cAppTitle),
      Tabs(Add("PageControl1", TFieldKind::Page)),
      BootMixerBtn(Add("Button3", TFieldKind::Button, "Boot Mixer")),
      BusMonitorBtn(Add("Button4", TFieldKind::Button, "Bus Monitor")),
      FleetBtn(Add("Button5", TFieldKind::Button, "Fleet")),
      Revision(Add("StatusPanel0", TFieldKind::StatusBar, cRevision)),
      StatusBar(Add("StatusBar1", TFieldKind::StatusBar)),
      ports(p) {
  using K = TFieldKind;
  auto& pc = Tabs;
  std::vector<std::string> names;
  for (const auto& t : LaunchTabs()) names.push_back(t.name);
  names.push_back("About");
  pc.SetItems(names);
  for (const auto& t : LaunchTabs()) {
    // Panel labels are named "<tab>.Panel1" and up, and buttons "<tab>.<caption>". Buttons are
    // kept index-aligned with t.buttons.
    TLaunchRow row{t, Add("Tab." + t.name, K::Page, t.name), {}, {}};
    for (size_t i = 0; i < row.panel.size(); ++i)
      row.panel[i] = &Add(t.name + ".Panel" + std::to_string(i + 1), K::Label, t.panel[i]);
    for (const auto& b : t.buttons) row.buttons.push_back(&AddButton(t, b));
    rows_.push_back(std::move(row));
  }
  aboutTab_ = &Add("Tab.About", K::Page, "About");
  Add("About.Maker", K::Label, "Vek annunciator panels");
  Add("About.Revision", K::Label, cRevision);
  Add("About.Web", K::Label, "");
  Add("About.Notice", K::Label,
      "Engineering, service and production utility. Use at your own risk.");
  Add("About.Title", K::Label, cAppTitle);
  Add("Button1", K::Button, "Detect Target").OnClick = [this](TField&) { DetectTarget(); };
  Add("Button2", K::Button, "Port Settings").OnClick = [this](TField&) { PortSettings(); };
  BootMixerBtn.OnClick = [this](TField&) { BootMixer(); };
  BusMonitorBtn.SetHint("Listen to another master's traffic on a serial line, without sending");
  BusMonitorBtn.OnClick = [this](TField&) { BusMonitor(); };
  FleetBtn.SetHint("Inventory of a plant and apply of model files to many units at once");
  FleetBtn.OnClick = [this](TField&) { Fleet(); };
  pc.SetIndex(int(names.size()) - 1);  // "About" is the active tab
  windows_["Ports1"] = &ports;
  // The destructor clears this handler again, so nothing calls into a destroyed model.
  SetIsBusyHandler([this](TField* s, bool a) { return IsBusy(s, a); });
  ApplyModes(TModes{});
}

TMain1Model::~TMain1Model() {
  SetIsBusyHandler(nullptr);
}

// This relies on buttons and tab.buttons having the same order.
TField* TLaunchRow::Button(const std::string& caption) const {
  for (size_t i = 0; i < buttons.size(); ++i)
    if (tab.buttons[i] == caption) return buttons[i];
  return nullptr;
}

const TLaunchRow* TMain1Model::Row(const std::string& name) const {
  for (const TLaunchRow& r : rows_)
    if (r.tab.name == name) return &r;
  return nullptr;
}

TField& TMain1Model::Button(const std::string& tab, const std::string& caption) const {
  const TLaunchRow* r = Row(tab);
  TField* b = r ? r->Button(caption) : nullptr;
  if (!b) throw EVekError("No button " + caption + " on tab " + tab);
  return *b;
}

// The model string is copied into each lambda. Dorn9 buttons open fixed windows or the sibling
// program. A caption with no action gets an empty act, and its click does nothing.
TField& TMain1Model::AddButton(const TLaunchTab& t, const std::string& caption) {
  TField& b = Add(t.name + "." + caption, TFieldKind::Button, caption);
  const std::string m = t.model;
  std::function<void(TField&)> act;
  if (t.name == "Dorn9") {
    if (caption == "Fw Upload")
      act = [this](TField&) { Show("Dir3file1", {TPlacement::RightOfLauncher, 8, 65, {}}); };
    if (caption == "Simulator")
      act = [this](TField&) { Show("Dir3sim1", {TPlacement::BelowLauncher, 0, 4, {}}); };
    if (caption == "Configuration") act = [this](TField&) { DornConfiguration(); };
  } else if (caption == "Fw Upload") {
    act = [this, m](TField&) { FwUpload(m); };
  } else if (caption == "Configuration") {
    act = [this, m](TField&) { OpenConfiguration(m); };
  } else if (caption == "Production") {
    act = [this, m](TField&) { OpenProduction(m); };
  } else if (caption == "Simulator") {
    act = [this, m](TField&) { OpenSimulator(m); };
  } else if (caption == "Workshop Desk") {
    act = [this](TField& sender) { WorkshopDesk(&sender); };
  }
  b.OnClick = [act](TField& sender) {
    if (act) act(sender);
  };
  return b;
}

// Row and Button here assume the Vek382 row and the Vek384 "Workshop Desk" button exist; Button
// throws otherwise. The suffixes follow adm, des, srv in that order; for example, adm and des give
// cRevision + "AD".
void TMain1Model::ApplyModes(const TModes& m) {
  DesMod = m.des;
  AdmMod = m.adm;
  SrvMod = m.srv;
  Row("Vek382")->page.SetVisible(DesMod);
  BootMixerBtn.SetVisible(DesMod && AdmMod);
  for (const TLaunchRow& r : rows_)
    if (TField* f = r.Button("Production")) f->SetVisible(AdmMod || SrvMod);
  Button("Vek384", "Workshop Desk").SetVisible(AdmMod || SrvMod);
  std::string s = cRevision;
  if (AdmMod) s += "A";
  if (DesMod) s += "D";
  if (SrvMod) s += "S";
  Revision.SetText(s);
  ports.FakeBootId.SetVisible(DesMod);
  ports.FakeBootId.SetEnabled(DesMod);
}

void TMain1Model::AddWindow(TFormModel& w) {
  windows_[w.Name()] = &w;
}

TFormModel* TMain1Model::Window(const std::string& name) const {
  auto it = windows_.find(name);
  return it == windows_.end() ? nullptr : it->second;
}

// A button is enabled only when every window it needs is registered. An empty list, as for Dorn9's
// "Configuration", leaves it enabled.
void TMain1Model::UpdateAvailability() {
  auto need = [this](const TLaunchTab& t, const std::string& caption) -> std::vector<std::string> {
    const std::string v = "Vek" + t.model;
    if (t.name == "Dorn9") {
      if (caption == "Fw Upload") return {"Dir3file1"};
      if (caption == "Simulator") return {"Dir3sim1"};
      return {};
    }
    // Without its production window a model's "Fw Upload" runs in the upload window.
    if (caption == "Fw Upload" && !Window(v + "prod1") && OnFwUpload) return {"Loader1"};
    if (caption == "Fw Upload" || caption == "Production") return {v + "prod1"};
    if (caption == "Configuration") return {v + "cfg1"};
    if (caption == "Simulator") return {v + "sim1"};
    if (caption == "Workshop Desk") return {v + "desk1"};
    return {};
  };
  for (const TLaunchRow& r : rows_)
    for (size_t i = 0; i < r.buttons.size(); ++i) {
      bool ok = true;
      for (const auto& w : need(r.tab, r.tab.buttons[i])) ok = ok && Window(w);
      TField& f = *r.buttons[i];
      f.SetEnabled(ok);
      f.SetHint(ok ? "" : cNotAvailable);
    }
  const bool mixer = Window("Mixer1") != nullptr;
  BootMixerBtn.SetEnabled(mixer);
  BootMixerBtn.SetHint(mixer ? "" : cNotAvailable);
  const bool monitor = Window("BusMon1") != nullptr;
  BusMonitorBtn.SetEnabled(monitor);
  if (!monitor) BusMonitorBtn.SetHint(cNotAvailable);
  const bool fleet = Window("Fleet1") != nullptr;
  FleetBtn.SetEnabled(fleet);
  if (!fleet) FleetBtn.SetHint(cNotAvailable);
}

TPlacement TMain1Model::Placement(const std::string& window) const {
  auto it = placement_.find(window);
  return it == placement_.end() ? TPlacement{} : it->second;
}

bool TMain1Model::Visible(const std::string& window) const {
  TFormModel* w = Window(window);
  return w && w->Visible();
}

// A window that is not registered throws. The placement is stored only when the window is hidden,
// so raising a visible window keeps its position.
void TMain1Model::Show(const std::string& window, TPlacement p) {
  TFormModel* w = Window(window);
  if (!w) throw EVekError(window + " is " + cNotAvailable);
  if (!w->Visible()) placement_[window] = p;
  w->ShowOrRaise();
}

// A missing window or control is ignored without an error.
void TMain1Model::ClickIn(const std::string& window, const std::string& control) {
  if (TFormModel* w = Window(window))
    if (TField* f = w->Find(control)) f->Click();
}

void TMain1Model::CheckIn(const std::string& window, const std::string& control, bool v) {
  if (TFormModel* w = Window(window))
    if (TField* f = w->Find(control)) f->SetChecked(v);
}

// ---- busy check, tick and idle ---------------------------------------------------------------

bool TMain1Model::IsBusy(TField* sender, bool autoConnect) {
  ComShf = KeyState();
  IPortLink* link = ports.LinkPtr();
  // Only the last sender is kept, so a newer click during the same transaction replaces an older
  // one.
  if (link && link->ComBsy()) {
    comNxt_ = sender;
    return true;
  }
  // Clicking Discover may throw, and its error reaches the caller.
  if (autoConnect && !ports.ConnectPort.Checked())
    ports.Discover.Click();  // "Discovery"; its error reaches the caller
  else
    ports.Mesaj("");
  // The link is checked again because discovery may have started a transaction.
  return link && link->ComBsy();
}

void TMain1Model::IdlePass() {
  // preRun_ limits this to the first pass in adm mode. When detection reports model code 81 and
  // the 382 simulator button is enabled, that simulator is opened.
  if (AdmMod && !preRun_ && !Visible("Vek382sim1")) {
    preRun_ = true;
    try {
      DetectTarget();
      TField& sim382 = Button("Vek382", "Simulator");
      if (ports.BotMod() == 81 && sim382.Enabled()) sim382.Click();
    } catch (...) {
      HandleError(std::current_exception());
    }
  }
  ports.StatBar(StatusBar);
  // A replayed click returns at once, so that pass skips the tick and the window idling below.
  // Only clickable kinds are replayed.
  if (TField* c = comNxt_) {
    comNxt_ = nullptr;
    switch (c->Kind()) {
      case TFieldKind::Label:
      case TFieldKind::Button:
      case TFieldKind::CheckBox:
      case TFieldKind::RadioButton:
      case TFieldKind::Group:
        try {
          c->Click();
        } catch (...) {
          HandleError(std::current_exception());
        }
        break;
      default:
        break;
    }
    return;
  }
  // Tim4Hz flips on every tick, Tim2Hz on every second and Tim1Hz on every fourth. Starting from
  // all false, the fourth tick is the first to set Tim1Hz.
  if (timTick_) {
    ++Tim250;
    Tim4Hz = !Tim4Hz;
    if (!Tim4Hz) {
      Tim2Hz = !Tim2Hz;
      if (!Tim2Hz) Tim1Hz = !Tim1Hz;
    }
    timTick_ = false;
  }
  try {
    for (const char* w : {"Vek271cfg1", "Vek272cfg1", "Vek381cfg1", "Vek382cfg1", "Vek383cfg1",
                          "Vek384cfg1", "Vek751cfg1", "Vek752cfg1", "Vek753cfg1", "Vek494cfg1",
                          "Vek493cfg1", "Dir3file1", "Ports1"})
      Idle(w, false);
    for (const char* w :
         {"Vek271sim1", "Vek272sim1", "Vek381sim1", "Vek382sim1", "Vek383sim1", "Vek384sim1"})
      Idle(w, true);
    // The 384 desk idles here only while the 384 simulator is hidden, and only when the desk is
    // visible or a production run is going on.
    if (!Visible("Vek384sim1")) {
      TFormModel* prod = Window("Vek384prod1");
      if (Visible("Vek384desk1") || (prod && prod->Producting())) {
        if (TFormModel* desk = Window("Vek384desk1")) desk->AppIdle();
      }
    }
    for (const char* w :
         {"Vek751sim1", "Vek752sim1", "Vek753sim1", "Vek494sim1", "Vek493sim1", "Dir3sim1"})
      Idle(w, true);
  } catch (...) {
    HandleError(std::current_exception());
  }
}

// Hidden or unregistered windows are skipped. app chooses AppIdle over DoIdle.
void TMain1Model::Idle(const std::string& window, bool app) {
  TFormModel* w = Window(window);
  if (!w || !w->Visible()) return;
  if (app)
    w->AppIdle();
  else
    w->DoIdle();
}

void TMain1Model::FormActivate() {
  for (const char* m :
       {"271", "272", "381", "382", "383", "384", "494", "493", "751", "752", "753"})
    CheckIn(std::string("Vek") + m + "sim1", "Start Scan", false);
}

// A null pointer reports nothing. A standard exception takes the overload below, and anything else
// is logged as "Unknown error".
void TMain1Model::HandleError(std::exception_ptr e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& x) {
    HandleError(x);
  } catch (...) {
    ports.Error("Unknown error");
  }
}

void TMain1Model::HandleError(const std::exception& e) {
  // A refused field has reported itself already; it is shown again only when something
  // cleared the error line since.
  if (dynamic_cast<const ERefused*>(&e) && ports.LastError.Text() == e.what()) return;
  ports.Error(e.what());
  if (AdmMod) {
    // No stack trace travels with an error here; the engineer gets its class instead.
    int status = 0;
    // status 0 means demangling worked. Otherwise the raw type name is logged. free on a null
    // pointer does nothing.
    char* n = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    ports.Log(std::string("Error class: ") + (status == 0 && n ? n : typeid(e).name()));
    std::free(n);
  }
}

// ---- launcher actions -------------------------------------------------------------------------

void TMain1Model::DetectTarget() {
  if (!ports.Visible()) {
    if (OnMoveLauncher) OnMoveLauncher(200, 50);
    Show("Ports1", {TPlacement::RightOfLauncher, 5, 0, {}});
  }
  // Auto detection is tried up to three times, and the third failure is passed on to the caller.
  for (int attempt = 1;; ++attempt) {
    try {
      ports.AutoDetect.Click();  // "Auto Detection"
      return;
    } catch (...) {
      if (attempt >= 3) throw;
    }
  }
}

void TMain1Model::PortSettings() {
  Show("Ports1", {TPlacement::RightOfLauncher, 5, 0, {}});
}

void TMain1Model::BusMonitor() {
  Show("BusMon1", {TPlacement::BelowLauncher, 0, 5, {}});
}

void TMain1Model::Fleet() {
  Show("Fleet1", {TPlacement::BelowLauncher, 0, 5, {}});
}

void TMain1Model::BootMixer() {
  TFormModel* m = Window("Mixer1");
  if (!m) throw EVekError(std::string("Boot Mixer is ") + cNotAvailable);
  // A modal handler takes precedence when set.
  if (OnShowModal)
    OnShowModal(*m);
  else
    m->ShowOrRaise();
}

void TMain1Model::OpenConfiguration(const std::string& model) {
  const std::string w = "Vek" + model + "cfg1";
  // Panels open below the launcher, while 494 and 493 use the default placement. "Read Config" is
  // clicked right after the window is shown.
  Show(w, IsPanel(model) ? TPlacement{TPlacement::BelowLauncher, 0, 5, {}} : TPlacement{});
  ClickIn(w, "Read Config");
  if (model == "384" && AdmMod) WorkshopDesk(&Button("Vek384", "Configuration"));
}

void TMain1Model::OpenSimulator(const std::string& model) {
  const std::string w = "Vek" + model + "sim1";
  TPlacement p;
  // 494 and 493 fall through with the default placement.
  if (model == "271" || model == "272" || model == "381") {
    p = {TPlacement::RightOfWindow, 5, 0, "Vek" + model + "cfg1"};
  } else if (model == "382") {
    p = {TPlacement::RightOfLauncher, 30, 0, {}};
  } else if (model == "383") {
    p = {TPlacement::RightOfLauncher, 5, 30, {}};
  } else if (model == "751" || model == "752" || model == "753") {
    p = {TPlacement::RightOfLauncher, 35, 0, {}};
  } else if (model == "384") {
    p = {TPlacement::BelowLauncher, 0, 0, {}};
  }
  Show(w, p);
  // "Start Scan" is ticked only for panels. The 382 opens its desk as well when "Inspector" stays
  // ticked.
  if (IsPanel(model)) CheckIn(w, "Start Scan", true);
  if (model == "382") {
    CheckIn(w, "Inspector", AdmMod);
    TFormModel* sim = Window(w);
    TField* insp = sim ? sim->Find("Inspector") : nullptr;
    if (insp && insp->Checked()) Inspector382();
  }
  if (model == "384" && AdmMod && Window("Vek384desk1"))
    WorkshopDesk(&Button("Vek384", "Simulator"));
}

void TMain1Model::OpenProduction(const std::string& model) {
  const std::string name = "Vek" + model + "prod1";
  // The 384, 383 and 7xx windows are shown only while their "Produce" button is enabled, that
  // is, while no production runs in them.
  static const std::set<std::string> kWhenIdle = {"384", "383", "751", "752", "753"};
  // For these models, a window whose "Produce" button is disabled is left alone and not raised.
  if (kWhenIdle.count(model))
    if (TFormModel* w = Window(name))
      if (TField* p = w->Find("Produce"); p && !p->Enabled()) return;
  Show(name, {});
}

void TMain1Model::FwUpload(const std::string& model) {
  TFormModel* w = Window("Vek" + model + "prod1");
  // The loader is used only when the model has no production window of its own.
  if (!w && OnFwUpload && Window("Loader1")) {
    OnFwUpload(model);
    return;
  }
  if (!w) throw EVekError("Fw Upload is " + std::string(cNotAvailable));
  if (TField* f = w->Find("UploadFirm"))
    f->Click();
  else
    throw EVekError("Fw Upload is " + std::string(cNotAvailable));
}

void TMain1Model::Inspector382() {
  if (Window("Vek382desk1"))
    Show("Vek382desk1", {TPlacement::RightOfLauncherBelow, 5, 0, "Vek382sim1"});
}

void TMain1Model::WorkshopDesk(TField* sender) {
  const std::string w = "Vek384desk1";
  TPlacement p{TPlacement::BelowLauncher, 0, 5, {}};
  // The desk goes to the right of a visible 384 configuration window, or else of a visible
  // simulator, and otherwise below the launcher.
  if (Visible("Vek384cfg1"))
    p = {TPlacement::RightOfWindow, 5, 0, "Vek384cfg1"};
  else if (Visible("Vek384sim1"))
    p = {TPlacement::RightOfWindow, 5, 0, "Vek384sim1"};
  Show(w, p);
  if (sender) {
    // Show throws for an unregistered window, so desk is registered here.
    TFormModel* desk = Window(w);
    for (const char* g : {"Value Limits", "Channel Limits"})
      if (TField* f = desk->Find(g)) f->SetVisible(AdmMod);
    if (AdmMod) CheckIn(w, "Start Scan", true);
  }
  ClickIn(w, "Input Check");
}

void TMain1Model::ActivateTab(const std::string& name) {
  const TLaunchRow* row = Row(name);
  // A name that is neither a row nor "About", or whose tab is hidden, leaves the selection
  // unchanged.
  TField* tab = row ? &row->page : name == "About" ? aboutTab_ : nullptr;
  if (!tab || !tab->Visible()) return;
  TField& pc = Tabs;
  const auto& items = pc.Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == name) pc.SetIndex(int(i));
}

void TMain1Model::DornConfiguration() {
  if (!desktop_) return;
  // The sibling program runs only when a desktop is set. Its ini is looked for in siblingDir_, or
  // in the data directory when that is empty.
  RunSibling(siblingDir_.empty() ? paths::DataDir() : siblingDir_, *desktop_);
}

}  // namespace vek
