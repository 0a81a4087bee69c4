#pragma once
// The two ways to reach the device: a pseudo-terminal carrying Modbus RTU, and a loopback
// TCP listener carrying Modbus-TCP. Each serves until Stop() is called or SIGINT/SIGTERM
// arrives (see InstallStopSignals).
#include <atomic>
#include <functional>
#include <string>

#include "vekemu/options.h"

namespace vekemu {

// Blocks SIGINT and SIGTERM except while a link waits, and makes them end Serve().
void InstallStopSignals();
// Asks a running link to stop (safe from another thread).
void RequestStop();

// Opens the link, calls ready(text) once with the pty slave path or HOST:PORT, then serves.
// Raises vek::EVekError when the link cannot be opened. log gets the verbose lines.
void ServePty(const EmuConfig& cfg, Device& dev,
              const std::function<void(const std::string&)>& ready,
              const std::function<void(const std::string&)>& log);
void ServeTcp(const EmuConfig& cfg, Device& dev,
              const std::function<void(const std::string&)>& ready,
              const std::function<void(const std::string&)>& log);

}  // namespace vekemu
