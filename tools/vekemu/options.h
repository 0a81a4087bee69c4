#pragma once
// The emulator's command line.
#include <string>
#include <vector>

#include "vekemu/device/device.h"
#include "vekemu/wire/frames.h"

namespace vekemu {

// One unit of a multi-drop line (--bus): its model, address and its own options.
struct BusUnit {
  const ModelDesc* Model = nullptr;
  DeviceOptions Dev;
  FaultPlan Faults;
};

struct EmuConfig {
  const ModelDesc* Model = nullptr;
  // --bus: the units sharing the line, in the order given (empty: one device, --model).
  std::vector<BusUnit> Bus;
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
