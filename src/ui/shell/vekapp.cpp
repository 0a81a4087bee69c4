#include "shell/vekapp.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>

#include "common/basics.h"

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
    return false;
  }
  bool OpenDefault(const std::string& path) override {
    return QProcess::startDetached("xdg-open", {QString::fromStdString(path)});
  }
};

}  // namespace

TVekApp::TVekApp(const std::string& exeDir, const std::string& modesFile) {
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
  m.OnMoveLauncher = [this](int x, int y) { main1_->move(x, y); };
  SetErrorSink([this](std::exception_ptr e) { mainModel_->HandleError(e); });

  // Ports1 second: its settings are read when it is created.
  ports1_ = new TPorts1(p);
  views_["Ports1"] = ports1_;
  portList_ = std::make_unique<vek::TLinuxPortList>();
  p.SetPortList(portList_.get());
  p.SetEventPump([] { QCoreApplication::processEvents(); });
  p.SetAppTitle(std::string(vek::cAppTitle) + ", " + vek::cRevision);
  try {
    p.LoadSettings();
  } catch (const std::exception& e) {
    p.Error(e.what());
  }

  // Windows of later subsystems are created here, in the order of vek::cWindowOrder, and
  // registered with AddWindow; their launcher buttons stay disabled until then.
  m.UpdateAvailability();
  for (auto& [name, v] : views_) {
    TFormView* view = v;
    view->OnPlace = [this](TFormView& w) { Place(w); };
  }
}

TVekApp::~TVekApp() {
  SetErrorSink(nullptr);
  if (ports1_ && portsModel_->Visible()) portsModel_->FormClose();
  portsModel_->Shutdown();
  delete ports1_;
  delete main1_;
  mainModel_.reset();
  portsModel_.reset();
}

TFormView* TVekApp::Window(const std::string& name) const {
  auto it = views_.find(name);
  return it == views_.end() ? nullptr : it->second;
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
      return;
    case vek::TPlacement::At:
      v.move(p.dx, p.dy);
      break;
    case vek::TPlacement::BelowLauncher:
      v.move(l.left() + p.dx, l.bottom() + 1 + p.dy);
      break;
    case vek::TPlacement::RightOfLauncher:
      v.move(l.right() + 1 + p.dx, l.top() + p.dy);
      break;
    case vek::TPlacement::RightOfWindow:
      if (TFormView* o = Window(p.other)) {
        const QRect g = o->frameGeometry();
        v.move(g.right() + 1 + p.dx, g.top() + p.dy);
      }
      break;
  }
}

}  // namespace vekui
