#pragma once
// The rack RTU's windows with their models and hosts: the monitor Dir3sim1 and the file
// builders Dir3encap1 and Dir3app1. The application creates them once and registers them.
#include <memory>
#include <utility>
#include <vector>

#include "rtu/dir3build1.h"
#include "rtu/dir3sim1.h"
#include "shell/rtuhost.h"

namespace vekui {

struct TRtuWindows {
  TRtuWindows(vek::TMain1Model& main, vek::TPorts1Model& ports, vek::TPortWiring& wiring,
              vek::TFwImage& image);
  ~TRtuWindows();
  TRtuWindows(const TRtuWindows&) = delete;
  TRtuWindows& operator=(const TRtuWindows&) = delete;
  // In the order of creation.
  std::vector<std::pair<vek::TFormModel*, TFormView*>> Windows() const;

  vek::TShellRtuHost host;
  vek::TDir3sim1Model sim;
  TQtRtuBuildHost buildHost;
  vek::TDir3encap1Model encap;
  vek::TDir3app1Model app;
  TDir3encap1* encapView = nullptr;
  TDir3app1* appView = nullptr;
  TDir3sim1* simView = nullptr;

 private:
  vek::TDetector& det_;
};

}  // namespace vekui
