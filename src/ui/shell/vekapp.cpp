#include "shell/vekapp.h"

#include <algorithm>
#include <map>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QPointer>
#include <QTimer>
#include <utility>

#include "busmon/busmon1view.h"
#include "fleet/fleet1view.h"
#include "calib/vek382desk1.h"
#include "calib/vek384desk1.h"
#include "common/basics.h"
#include "common/errors.h"
#include "common/screenfit.h"
#include "common/statustext.h"
#include "common/waitpump.h"
#include "editors/rackcfg1.h"
#include "editors/vek753cfg1.h"
#include "firmware/loader1.h"
#include "firmware/mixer1view.h"
#include "isa/event1.h"
#include "isa/isamaps1.h"
#include "isa/isamapsform.h"
#include "monitors/vek753sim1.h"
#include "production/vek753prod1.h"
#include "report/reportpdf.h"
#include "rtu/dir3file1.h"
#include "rtu/rtufiles.h"
#include "rtu/rtuwindows.h"

namespace vekui {

namespace {

// Desktop services: the default action is xdg-open with the path as its one argument (no
// shell). Only this program's own windows can be found by title on every window system.
class TQtDesktop : public vek::IDesktop {
 public:
  bool ActivateWindow(const std::string& title) override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && w->windowTitle() == QString::fromStdString(title)) {
        w->showNormal();
        w->raise();
        w->activateWindow();
        return true;
      }
    }
    // Another program's window: the window manager is asked to restore it and bring it to
    // the front by its exact title (wmctrl, over the desktop's window-manager hints); without
    // such a window, or without the tool, the program is started instead.
    return QProcess::execute("wmctrl", {"-F", "-a", QString::fromStdString(title)}) == 0;
  }
  bool OpenDefault(const std::string& path) override {
    return QProcess::startDetached("xdg-open", {QString::fromStdString(path)});
  }
};

// Remembers the window the user last pressed a mouse button or a key in: the window whose action
// a long wait belongs to.
class TLastActed : public QObject {
 public:
  QPointer<QWidget> window;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress)
      if (o->isWidgetType()) window = static_cast<QWidget*>(o)->window();
    return false;
  }
};

}  // namespace

// A long run in the status lines: the wait ("Waiting for the device… 2.4 s") in the launcher,
// the port window and the window the user acted in; a record sent in pieces also says how far
// it is ("Reading piece 2 of 4…") and offers "Cancel" in that window's line, taken between two
// transactions.
class TRunStatus : public vek::IPieceProgress {
 public:
  struct tBar {
    TStatusText* label;
    vek::TFormModel* model;  // whose "StatusBar1" is the window's own status text
    QString Own() const { return QString::fromStdString(model->Get("StatusBar1").Text()); }
  };
  // The status lines, the acted window's first.
  explicit TRunStatus(std::function<std::vector<tBar>()> bars) : bars_(std::move(bars)) {}
  void WaitText(const QString& t) {
    wait_ = t;
    Show();
  }
  void Piece(int k, int n, bool write) override {
    if (!cancelling_)
      piece_ = QString(write ? "Writing piece %1 of %2\u2026" : "Reading piece %1 of %2\u2026")
                   .arg(k)
                   .arg(n);
    if (!cancelBar_) {
      const std::vector<tBar> bars = bars_();
      if (!bars.empty()) {
        cancelBar_ = bars.front().label;
        cancelBar_->ShowCancel([this] {
          cancel_ = cancelling_ = true;
          piece_ = "Cancelling\u2026";
          Show();
        });
      }
    }
    Show();
  }
  void PiecesDone() override {
    piece_.clear();
    cancel_ = cancelling_ = false;
    if (cancelBar_) cancelBar_->HideCancel();
    cancelBar_ = nullptr;
    Show();
  }
  bool Cancelled() override { return std::exchange(cancel_, false); }

 private:
  void Show() {
    QString t = piece_;
    if (!wait_.isEmpty()) t += (t.isEmpty() ? "" : " ") + wait_;
    const std::vector<tBar> bars = bars_();
    for (const tBar& b : bars) b.label->SetFullText(t.isEmpty() ? b.Own() : t);
    if (!t.isEmpty()) {
      for (const tBar& b : bars) shown_[b.label] = {b.label, b.model};
      return;
    }
    // A line that showed the run but is no longer among them (the user acted in another window
    // meanwhile) gets its own text back too.
    for (auto& [key, line] : shown_)
      if (line.first && std::none_of(bars.begin(), bars.end(),
                                     [&](const tBar& b) { return b.label == key; }))
        line.first->SetFullText(tBar{line.first, line.second}.Own());
    shown_.clear();
  }
  std::function<std::vector<tBar>()> bars_;
  // The lines showing the run's text, and whose they are.
  std::map<TStatusText*, std::pair<QPointer<TStatusText>, vek::TFormModel*>> shown_;
  QString piece_, wait_;
  QPointer<TStatusText> cancelBar_;
  bool cancel_ = false, cancelling_ = false;
};

TVekApp::TVekApp(const std::string& exeDir, const std::string& modesFile) {
  // The editors' "Report…" writes PDFs through Qt's rich-text layout.
  vek::SetPdfWriter(&vek::WriteReportPdf);
  portsModel_ = std::make_unique<vek::TPorts1Model>();
  mainModel_ = std::make_unique<vek::TMain1Model>(*portsModel_);
  vek::TMain1Model& m = *mainModel_;
  vek::TPorts1Model& p = *portsModel_;

  // Main1 first: its creation fixes the modes.
  main1_ = new TMain1(m);
  views_["Main1"] = main1_;
  m.ApplyModes(vek::ReadModes(exeDir, modesFile));
  desktop_ = std::make_unique<TQtDesktop>();
  m.SetDesktop(desktop_.get());
  // The sibling configuration program's "VekConfg.Ini" lies beside this program.
  m.SetSiblingDir(exeDir);
  // "Detect Target" moves the launcher before it shows the port window at its right: as far
  // left as it takes for both to lie side by side on the screen, so neither hides the other.
  m.OnMoveLauncher = [this](int x, int y) {
    if (QScreen* s = main1_->screen()) {
      const QRect avail = s->availableGeometry();
      const QMargins f = FrameMargins(main1_);
      const int both = main1_->width() + ports1_->width() + 2 * (f.left() + f.right()) + 5;
      x = std::max(avail.left(), std::min(x, avail.right() + 1 - both));
    }
    PlaceOnScreen(main1_, {x, y});
  };
  SetErrorSink([this](std::exception_ptr e) { mainModel_->HandleError(e); });

  // Ports1 second: its settings are read when it is created.
  ports1_ = new TPorts1(p);
  views_["Ports1"] = ports1_;
  p.SetEventPump([] { QCoreApplication::processEvents(); });
  p.AskLogFile = [this] {
    return QFileDialog::getSaveFileName(ports1_, "Save Log", QString(),
                                        "Text files (*.txt *.log);;All files (*)")
        .toStdString();
  };
  // The master, its operations and the detector behind the port window. Transactions and
  // the socket connect let pending events run; socket events between transactions (the
  // peer closed) are picked up by a short timer.
  auto pump = std::make_unique<TWaitPump>();
  // A long wait says so in the status bars of the launcher and the port window; when it is
  // over they show their fields again.
  // So does the window the user acted in last, whose action is waiting, when it has a status
  // line of its own.
  auto* acted = new TLastActed;
  acted->setParent(main1_);
  qApp->installEventFilter(acted);
  runStatus_ = std::make_unique<TRunStatus>([this, acted] {
    std::vector<std::pair<TFormView*, vek::TFormModel*>> bars = {{main1_, mainModel_.get()},
                                                                 {ports1_, portsModel_.get()}};
    if (auto* w = qobject_cast<TFormView*>(acted->window.data()))
      if (w != main1_ && w != ports1_ && w->Model().Find("StatusBar1"))
        bars.insert(bars.begin(), {w, &w->Model()});
    std::vector<TRunStatus::tBar> out;
    for (auto [view, model] : bars)
      if (auto* s = view->findChild<TStatusText*>("StatusBar1"))
        out.push_back({s, model});
    return out;
  });
  pump->OnWaitText = [this](const QString& text) { runStatus_->WaitText(text); };
  pump_ = std::move(pump);
  wiring_ = std::make_unique<vek::TPortWiring>(
      p, *pump_, [this](const std::string& tab) { mainModel_->ActivateTab(tab); });
  auto* sock = new QTimer(main1_);
  QObject::connect(sock, &QTimer::timeout, main1_, [this] {
    if (wiring_) wiring_->ServiceSocket();
  });
  sock->start(100);
  wiring_->ops.SetProgress(runStatus_.get());
  p.SetAppTitle(std::string(vek::cAppTitle) + ", " + vek::cRevision);
  try {
    p.LoadSettings();
  } catch (const std::exception& e) {
    p.Error(e.what());
  }

  // The one firmware image: the boot mixer, "Fw Upload" and later production load into it.
  fwImage_ =
      std::make_unique<vek::TFwImage>([this](const std::string& s) { portsModel_->Mesaj(s); });
  // Loader1 third: the upload window, and "Fw Upload" over it while the models have no
  // production window.
  loaderModel_ = std::make_unique<vek::TLoader1Model>(
      wiring_->ops, wiring_->detector, wiring_->Control(), wiring_->clock, p,
      [this] { return portsModel_->Session().ComText(); });
  loader1_ = new TLoader1(*loaderModel_);
  loaderModel_->SetHost(loader1_);
  views_["Loader1"] = loader1_;
  m.AddWindow(*loaderModel_);
  fwUpload_ = std::make_unique<vek::TFwUpload>(
      *loaderModel_, wiring_->detector, *fwImage_,
      [this](const std::string& title, const std::string& filter, const std::string& dir) {
        return QFileDialog::getOpenFileName(main1_, QString::fromStdString(title),
                                            QString::fromStdString(dir), QtFilter(filter))
            .toStdString();
      });
  m.OnFwUpload = [this](const std::string& model) { fwUpload_->UploadFirm(model); };

  // Windows of later subsystems are created here, in the order of vek::cWindowOrder, and
  // registered with AddWindow; their launcher buttons stay disabled until then.
  // The boot mixer over the shared firmware image; the launcher's "Boot Mixer" opens it
  // modally. Mixing needs the segment size of a detection that identified the target.
  mixerModel_ = std::make_unique<vek::TMixer1Model>(
      *fwImage_, p, [this] { return portsModel_->SegSiz(); }, exeDir);
  mixer1_ = new TMixer1(*mixerModel_);
  views_["Mixer1"] = mixer1_;
  m.AddWindow(*mixerModel_);
  m.OnShowModal = [this](vek::TFormModel& w) {
    if (&w == mixerModel_.get()) mixer1_->Exec();
  };
  isaModel_ = std::make_unique<vek::TIsaMaps1Model>(vek::IsaMaps1());
  isaMaps1_ = new TIsaMaps1(*isaModel_);
  views_["IsaMaps1"] = isaMaps1_;
  m.AddWindow(*isaModel_);
  event1_ = new TEvent1();
  // In the order of creation: the small panels 381, 271, 272, 382, 383; the rack modules 493
  // and 494; then 751, 753, and the 752 last.
  for (const vek::tVek7xxDesc* d : {&vek::cVek381Desc, &vek::cVek271Desc, &vek::cVek272Desc,
                                    &vek::cVek382Desc, &vek::cVek383Desc})
    AddEditor7xx(*d);
  AddEditorRack(vek::cVek493Desc);
  AddEditorRack(vek::cVek494Desc);
  AddEditor7xx(vek::cVek751Desc);
  AddEditor7xx(vek::cVek753Desc);
  rtu_ = std::make_unique<TRtuWindows>(m, p, *wiring_, *fwImage_);
  for (auto [model, view] : rtu_->Windows()) {
    views_[model->Name()] = view;
    m.AddWindow(*model);
  }
  AddEditor7xx(vek::cVek752Desc);
  AddVek382();
  for (const vek::tMonitorDesc* d : vek::MonitorDescs()) AddMonitor(*d);
  WireVek382Monitor();
  // The RTU's file manager, opened from the Dorn9 tab.
  rtuWindow_ = std::make_unique<vek::TMasterReplyWindow>(wiring_->master);
  rtuFilesModel_ = std::make_unique<vek::TDir3file1Model>(
      wiring_->ops, wiring_->detector, wiring_->Control(), wiring_->clock, p, *rtuWindow_);
  rtuFilesModel_->PortStatus = [this] { return portsModel_->StatusBar.Text(); };
  rtuFilesModel_->OpenWindow = [this](const std::string& w) {
    if (mainModel_->Window(w)) mainModel_->Window(w)->ShowOrRaise();
  };
  dir3file1_ = new TDir3file1(*rtuFilesModel_);
  views_["Dir3file1"] = dir3file1_;
  m.AddWindow(*rtuFilesModel_);
  AddVek384();
  // The production windows, in the launcher's order; with them the launcher's "Production"
  // and "Fw Upload" buttons run in these windows.
  for (const char* name : vek::cWindowOrder)
    for (const vek::tProdDesc& d : vek::ProdDescs())
      if (name == std::string(d.instance)) AddProduction(d);
  // The bus monitor, on the port window's line to begin with.
  busMonModel_ = std::make_unique<vek::TBusMon1Model>();
  busMonModel_->DefaultLine = [this] {
    vek::TPorts1Model& ports = *portsModel_;
    return vek::TBusMon1Model::tLine{ports.Port.Text(), ports.Baud.Index(), ports.Parity.Index()};
  };
  busMon1_ = new TBusMon1(*busMonModel_);
  views_["BusMon1"] = busMon1_;
  m.AddWindow(*busMonModel_);
  // The fleet tools, each link in a worker of its own.
  fleetModel_ = std::make_unique<vek::TFleet1Model>();
  fleet1_ = new TFleet1(*fleetModel_);
  views_["Fleet1"] = fleet1_;
  m.AddWindow(*fleetModel_);
  m.UpdateAvailability();
  for (auto& [name, v] : views_) {
    TFormView* view = v;
    view->OnPlace = [this](TFormView& w) { Place(w); };
  }
  // Quitting with edits that were neither written nor saved asks first.
  for (auto& e : editors_) e.model->TrackEdits();
  for (auto& e : racks_) e.model->TrackEdits();
  if (cfg384Model_) cfg384Model_->TrackEdits();
  AskQuit = [this](const std::vector<std::string>& titles) {
    QString list;
    for (const std::string& t : titles) list += "\n  " + QString::fromStdString(t);
    return QMessageBox::question(
               main1_, "Quit",
               "These windows hold changes that were neither written to the device nor "
               "saved to a file:" +
                   list + "\n\nQuit and lose them?",
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  };
  main1_->CanClose = [this] {
    const std::vector<std::string> titles = UnsavedEditors();
    return titles.empty() || !AskQuit || AskQuit(titles);
  };
  // Every window fits the smallest screen; a larger layout scrolls. Each window's frame is
  // kept whole on the screen once the window manager has framed it.
  for (QWidget* w : Windows()) {
    FitSmallScreen(w);
    KeepFramedOnScreen(w);
  }
}

TVekApp::~TVekApp() {
  SetErrorSink(nullptr);
  // The status lines go before the wait and the operations could tell them anything.
  if (auto* w = dynamic_cast<TWaitPump*>(pump_.get())) w->OnWaitText = nullptr;
  wiring_->ops.SetProgress(nullptr);
  if (ports1_ && portsModel_->Visible()) portsModel_->FormClose();
  portsModel_->Shutdown();
  for (auto& e : editors_) {
    if (e.model->Visible()) e.model->FormClose();
    delete e.view;
  }
  editors_.clear();
  for (auto& e : racks_) {
    if (e.model->Visible()) e.model->FormClose();
    delete e.view;
  }
  racks_.clear();
  rtu_.reset();
  if (rtuFilesModel_ && rtuFilesModel_->Visible()) rtuFilesModel_->FormClose();
  delete dir3file1_;
  rtuFilesModel_.reset();
  rtuWindow_.reset();
  for (auto& w : prods_) delete w.view;
  prods_.clear();
  // Stops its listener first.
  delete busMon1_;
  busMonModel_.reset();
  // Stops its workers after their current unit.
  delete fleet1_;
  fleetModel_.reset();
  delete cfg384_;
  cfg384Model_.reset();
  cfg384Host_.reset();
  delete cal1_;
  delete desk1_;
  deskModel_.reset();
  deskHost_.reset();
  delete loader1_;
  fwUpload_.reset();
  loaderModel_.reset();
  for (auto& w : monitors_) {
    if (w.model->Visible()) w.model->FormClose();
    delete w.view;
  }
  monitors_.clear();
  // After the monitors: closing the 382 monitor still cleans its inspector.
  delete insp382_;
  insp382Model_.reset();
  wiring_.reset();
  delete mixer1_;
  mixerModel_.reset();
  fwImage_.reset();
  delete event1_;
  delete isaMaps1_;
  isaModel_.reset();
  delete ports1_;
  delete main1_;
  mainModel_.reset();
  portsModel_.reset();
}

void TVekApp::AddEditor7xx(const vek::tVek7xxDesc& desc) {
  Editor7xx e;
  e.host = std::make_unique<TQtEditorHost>(wiring_->detector, wiring_->ops, *portsModel_,
                                           vek::IsaMaps1());
  e.model = std::make_unique<vek::TVek7xxCfg>(desc, *e.host);
  e.view = new TVek753cfg1(*e.model);
  e.host->SetParent(e.view);
  TVek753cfg1* view = e.view;
  // The configurator opens 5 pixels right of the editor that asked for it.
  e.host->configVisible = [this] { return isaModel_->Visible(); };
  e.host->showConfig = [this, view] {
    const QRect g = view->frameGeometry();
    isaModel_->form.SetVisible(true);
    PlaceOnScreen(isaMaps1_, {g.right() + 1 + 5, g.top()});
    isaMaps1_->raise();
  };
  e.host->hideConfig = [this] { isaModel_->form.SetVisible(false); };
  e.host->setChannel = [](int input) { vek::IsaMaps1().SetChannel(input); };
  e.host->optionChanged = [] { vek::IsaMaps1().OptionChanged(); };
  // A live monitor, once there, stops polling before a store or restart.
  e.host->stopScan = [this](const std::string& monitor) {
    for (auto& w : monitors_)
      if (w.model->Name() == monitor) w.model->StopScan();
  };
  views_[e.model->Name()] = e.view;
  mainModel_->AddWindow(*e.model);
  editors_.push_back(std::move(e));
}

void TVekApp::AddEditorRack(const vek::tRackDesc& desc) {
  EditorRack e;
  e.host = std::make_unique<TQtEditorHost>(wiring_->detector, wiring_->ops, *portsModel_,
                                           vek::IsaMaps1());
  e.model = std::make_unique<vek::TRackCfg>(desc, *e.host);
  e.view = MakeRackCfgView(*e.model);
  e.host->SetParent(e.view);
  views_[e.model->Name()] = e.view;
  mainModel_->AddWindow(*e.model);
  racks_.push_back(std::move(e));
}

void TVekApp::AddMonitor(const vek::tMonitorDesc& desc) {
  Monitor w;
  w.host = std::make_unique<TQtMonitorHost>(wiring_->detector, wiring_->ops, *portsModel_, event1_);
  w.model = std::make_unique<vek::TMonitor>(desc, *w.host);
  w.view = new TVek753sim1(*w.model);
  w.host->SetWindow(w.view, w.model.get());
  views_[w.model->Name()] = w.view;
  mainModel_->AddWindow(*w.model);
  monitors_.push_back(std::move(w));
}

void TVekApp::AddVek382() {
  insp382Model_ = std::make_unique<vek::TVek382Desk>(wiring_->ops);
  insp382_ = new TVek382desk1(*insp382Model_);
  views_[insp382Model_->Name()] = insp382_;
  mainModel_->AddWindow(*insp382Model_);
}

// The 382 monitor and its inspector: the inspector polls after each poll of the monitor while
// it shows, is cleaned with the monitor, and a click on it brings both to the front while the
// port window shows.
void TVekApp::WireVek382Monitor() {
  vek::TMonitor* m = nullptr;
  TFormView* view = nullptr;
  for (auto& w : monitors_)
    if (w.model->Desc.inspector) m = w.model.get(), view = w.view;
  if (!m) return;
  vek::TVek382Desk* insp = insp382Model_.get();
  m->Inspector = [insp] { insp->DoSimul(); };
  m->InspectorActive = [insp] { return insp->Visible(); };
  m->InspectorClean = [insp] { insp->AppClean(); };
  m->ShowInspector = [this] { mainModel_->Inspector382(); };
  insp->PortsVisible = [this] { return portsModel_->Visible(); };
  insp->BringToFront = [this, view] {
    for (QWidget* w : {static_cast<QWidget*>(view), static_cast<QWidget*>(insp382_)}) {
      w->raise();
      w->activateWindow();
    }
  };
}

void TVekApp::AddVek384() {
  vek::TPortWiring& w = *wiring_;
  deskHost_ = std::make_unique<TQtDeskHost>(
      w.ops, [&w]() -> vek::TDetector& { return w.detector; },
      [this](const std::string& t) { portsModel_->Mesaj(t); });
  deskModel_ = std::make_unique<vek::TVek384Desk>(*deskHost_);
  deskHost_->desk = deskModel_.get();
  try {
    deskModel_->LoadLimits();
  } catch (...) {
    // A limit the file spoils stays in its field for the user to mend; the defaults hold.
  }
  desk1_ = new TVek384desk1(*deskModel_);
  cal1_ = new TVek384cal1(deskModel_->Console);
  cal1_->Workshop = desk1_;
  deskHost_->console = cal1_;
  cfg384Host_ = std::make_unique<TQtEditorHost>(w.detector, w.ops, *portsModel_, vek::IsaMaps1());
  cfg384Model_ = std::make_unique<vek::TVek384Cfg>(*cfg384Host_, &deskModel_->Calib);
  // "Write Calib", "Burn Calib" and "Erase Cal" of the workshop change what the editor shows
  // as "Calibration State:".
  deskHost_->nvmChanged = [this] { cfg384Model_->NvmStates(); };
  deskHost_->trace = [this](const std::string& t) { portsModel_->Trace(t, false); };
  deskHost_->workshopDesk = [this] { mainModel_->WorkshopDesk(nullptr); };
  cfg384_ = new TVek384cfg1(*cfg384Model_);
  cfg384Host_->SetParent(cfg384_);
  TVek384cfg1* view = cfg384_;
  cfg384Host_->configVisible = [this] { return isaModel_->Visible(); };
  cfg384Host_->showConfig = [this, view] {
    const QRect g = view->frameGeometry();
    isaModel_->form.SetVisible(true);
    PlaceOnScreen(isaMaps1_, {g.right() + 1 + 5, g.top()});
    isaMaps1_->raise();
  };
  cfg384Host_->hideConfig = [this] { isaModel_->form.SetVisible(false); };
  WireVek384Monitor();
  for (TFormView* v : std::initializer_list<TFormView*>{desk1_, cal1_, cfg384_}) {
    views_[v->Model().Name()] = v;
    mainModel_->AddWindow(v->Model());
  }
}

// The 384 monitor and the 384 windows: the workshop polls in the monitor's spare slots while
// its own scan is on; "Set Eeprom", "Burn Calib" and "Erase Cal" stop the monitor's scan and
// switch it on again on every way out.
void TVekApp::WireVek384Monitor() {
  auto monitor = [this]() -> vek::TMonitor* {
    for (auto& w : monitors_)
      if (w.model->Name() == "Vek384sim1") return w.model.get();
    return nullptr;
  };
  auto stop = [monitor] {
    vek::TMonitor* m = monitor();
    if (!m || !m->StartScan.Checked()) return false;
    m->StopScan();
    return true;
  };
  // Ticking the box runs its click handler (the scan's start with its "Discovery") once.
  auto start = [monitor] {
    vek::TMonitor* m = monitor();
    if (!m || m->StartScan.Checked()) return;
    m->StartScan.SetChecked(true);
  };
  deskHost_->stopScan = stop;
  deskHost_->startScan = start;
  deskHost_->connected = [this] { return wiring_->Control().IsOpen(); };
  deskHost_->monitorScan = [monitor, start] {
    vek::TMonitor* m = monitor();
    if (!m || !m->Visible()) return false;
    start();
    return true;
  };
  cfg384Model_->StopMonitor = stop;
  cfg384Model_->StartMonitor = start;
  if (vek::TMonitor* m = monitor()) {
    vek::TVek384Desk* desk = deskModel_.get();
    TQtDeskHost* host = deskHost_.get();
    m->Workshop = [desk] { desk->DoSimul(); };
    // The spare polls go to the workshop while it shows or the 384 production produces (and
    // its own scan is on: otherwise its poll does nothing).
    m->WorkshopActive = [desk, host] {
      return (desk->Visible() || host->Producing()) && desk->StartScan.Checked();
    };
    // The workshop's "Start Scan" follows the monitor's: ticked with it while the workshop
    // shows; unticked with it, the workshop cleaned.
    m->ScanFollowers = [desk](bool on) {
      if (on) {
        if (desk->Visible()) desk->StartScan.SetChecked(true);
        return;
      }
      desk->StartScan.SetChecked(false);
      desk->AppClean();
    };
  }
}

void TVekApp::AddProduction(const vek::tProdDesc& desc) {
  Production w;
  w.host = std::make_unique<TQtProdHost>(wiring_->detector, wiring_->ops, *portsModel_);
  w.model = std::make_unique<vek::TProdModel>(desc, *w.host);
  w.view = MakeProdView(*w.model);
  TQtProdHost& h = *w.host;
  h.SetParent(w.view);
  h.editor = [this](const std::string& name) -> vek::TCfgEditor* {
    for (auto& e : editors_)
      if (e.model->Name() == name) return e.model.get();
    for (auto& e : racks_)
      if (e.model->Name() == name) return e.model.get();
    if (cfg384Model_ && cfg384Model_->Name() == name) return cfg384Model_.get();
    return nullptr;
  };
  h.workshop = [this] { return deskModel_.get(); };
  h.setTime = [this](const std::string& monitor) {
    for (auto& m : monitors_)
      if (m.model->Name() == monitor) {
        m.model->SyncTimeClick();
        return;
      }
    throw vek::EVekError("The monitor " + monitor + " is not available");
  };
  h.stopScan = [this](const std::string& monitor) {
    for (auto& m : monitors_)
      if (m.model->Name() == monitor && m.model->Visible()) m.model->StopScan();
  };
  h.upload = [this](const vek::TFwImage& image, bool unattended) {
    loaderModel_->UploadImage(image, vek::cUploadFid, unattended);
  };
  h.disconnect = [this] { wiring_->Control().Disconnect(); };
  // The 384 editor leaves the unit's calibration alone while production reads the unit.
  if (desc.calib && cfg384Model_) {
    vek::TProdModel* prod = w.model.get();
    cfg384Model_->Producting = [prod] { return prod->Producting(); };
    deskHost_->producing = [prod] { return prod->Producting(); };
  }
  views_[w.model->Name()] = w.view;
  mainModel_->AddWindow(*w.model);
  prods_.push_back(std::move(w));
}

std::vector<std::string> TVekApp::UnsavedEditors() const {
  std::vector<std::string> titles;
  for (const auto& e : editors_)
    if (e.model->Unsaved()) titles.push_back(e.model->form.Caption());
  for (const auto& e : racks_)
    if (e.model->Unsaved()) titles.push_back(e.model->form.Caption());
  if (cfg384Model_ && cfg384Model_->Unsaved()) titles.push_back(cfg384Model_->form.Caption());
  return titles;
}

std::vector<QWidget*> TVekApp::Windows() const {
  std::vector<QWidget*> all;
  for (const auto& [name, v] : views_) all.push_back(v);
  all.push_back(event1_);
  return all;
}

TFormView* TVekApp::Window(const std::string& name) const {
  auto it = views_.find(name);
  return it == views_.end() ? nullptr : it->second;
}

bool TVekApp::Open(const std::string& name) {
  TFormView* v = Window(name);
  if (!v) return false;
  if (v == main1_) {
    mainModel_->form.SetVisible(true);
  } else if (v == ports1_) {
    mainModel_->PortSettings();
  } else if (v == mixer1_) {
    // a modal window: it runs its own loop once the application's has started
    QTimer::singleShot(0, mixer1_, [this] { mixer1_->Exec(); });
  } else if (name.size() > 7 && name.rfind("Vek", 0) == 0 &&
             name.compare(name.size() - 4, 4, "cfg1") == 0) {
    // an editor opens as "Configuration" does: shown, then "Read Config"
    Guarded([&] { mainModel_->OpenConfiguration(name.substr(3, name.size() - 7)); });
  } else {
    v->Model().ShowOrRaise();
  }
  return true;
}

std::vector<std::string> TVekApp::WindowNames() const {
  std::vector<std::string> names;
  for (const auto& [name, v] : views_) names.push_back(name);
  return names;
}

void TVekApp::Start() {
  mainModel_->form.SetVisible(true);
}

void TVekApp::Place(TFormView& v) {
  if (&v == main1_) return;
  const QRect l = main1_->frameGeometry();
  const vek::TPlacement p = &v == ports1_
                                ? vek::TPlacement{vek::TPlacement::RightOfLauncher, 5, 0, {}}
                                : mainModel_->Placement(v.Model().Name());
  switch (p.kind) {
    case vek::TPlacement::None:
      // where it was (or where the window system puts it), but whole on the screen
      PlaceOnScreen(&v, v.pos());
      return;
    case vek::TPlacement::At:
      PlaceOnScreen(&v, {p.dx, p.dy});
      break;
    case vek::TPlacement::BelowLauncher:
      PlaceOnScreen(&v, {l.left() + p.dx, l.bottom() + 1 + p.dy});
      break;
    case vek::TPlacement::RightOfLauncher:
      PlaceOnScreen(&v, {l.right() + 1 + p.dx, l.top() + p.dy});
      break;
    case vek::TPlacement::RightOfWindow:
      if (TFormView* o = Window(p.other)) {
        const QRect g = o->frameGeometry();
        PlaceOnScreen(&v, {g.right() + 1 + p.dx, g.top() + p.dy});
      }
      break;
    case vek::TPlacement::RightOfLauncherBelow:
      if (TFormView* o = Window(p.other)) {
        const QRect g = o->frameGeometry();
        PlaceOnScreen(&v, {l.right() + 1 + p.dx, g.bottom() + 1 + p.dy});
      }
      break;
  }
}

}  // namespace vekui
