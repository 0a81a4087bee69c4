/*
 * Owns the RTU's three models, their hosts and their views. The constructor routes the build
 * host's messages to the port window and defers the monitor's posts onto the simulator view. The
 * destructor removes these hooks before deleting the views.
 */
#include "rtu/rtuwindows.h"

#include <QPointer>
#include <QTimer>

namespace vekui {

TRtuWindows::TRtuWindows(vek::TMain1Model& main, vek::TPorts1Model& ports, vek::TPortWiring& wiring,
                         vek::TFwImage& image)
    : host(main, ports, wiring),
      sim(host),
      encap(buildHost, image),
      app(buildHost, image),
      det_(wiring.detector) {
  buildHost.mesaj = [&ports](const std::string& t) { ports.Mesaj(t); };
  buildHost.clearError = [&ports] { ports.Error(""); };
  encapView = new TDir3encap1(encap);
  appView = new TDir3app1(app);
  simView = new TDir3sim1(sim);
  buildHost.parent = encapView;
  // The monitor's poll message: run once the current event is done.
  QPointer<TDir3sim1> view = simView;
  host.post = [view](std::function<void()> f) {
    // Zero delay runs f after the current event; with the view as context, the call is dropped
    // once the view is gone.
    QTimer::singleShot(0, view, [view, f = std::move(f)] {
      if (view) Guarded(f);
    });
  };
  vek::InstallRtuNetHook(det_, ports, sim);
}

TRtuWindows::~TRtuWindows() {
  det_.RtuNetHook = nullptr;
  host.post = nullptr;
  for (vek::TFormModel* m :
       {static_cast<vek::TFormModel*>(&encap), static_cast<vek::TFormModel*>(&app)})
    if (m->Visible()) m->FormClose();
  delete simView;
  delete appView;
  delete encapView;
}

std::vector<std::pair<vek::TFormModel*, TFormView*>> TRtuWindows::Windows() const {
  return {{const_cast<vek::TDir3encap1Model*>(&encap), encapView},
          {const_cast<vek::TDir3app1Model*>(&app), appView},
          {const_cast<vek::TDir3sim1Model*>(&sim), simView}};
}

}  // namespace vekui
