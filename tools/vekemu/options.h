#pragma once
// The emulator's command line.
#include <string>
#include <vector>

#include "vekemu/device/device.h"
#include "vekemu/wire/frames.h"

namespace vekemu {

struct EmuConfig {
  const ModelDesc* Model = nullptr;
  bool Pty = false;
  std::string PtyLink;  // symlink to the pty slave (empty: none)
  std::string Tap;      // symlink to the line tap's pty slave (empty: no tap)
  bool Tcp = false;
  std::string Host = "127.0.0.1";
  int Port = 0;
  LineFormat Line;
  bool LineCheck = true;  // ignore requests sent with other line settings than ours
  DeviceOptions Dev;
  FaultPlan Faults;
  bool Verbose = false;
  bool Help = false;
};

// Raises vek::EVekError with a clear text for a bad command line.
EmuConfig ParseCommandLine(const std::vector<std::string>& args);
std::string HelpText();

}  // namespace vekemu
