#pragma once
// The two ways to reach the device: a pseudo-terminal carrying Modbus RTU, and a loopback
// TCP listener carrying Modbus-TCP. Each serves until Stop() is called or SIGINT/SIGTERM
// arrives (see InstallStopSignals).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vekemu/options.h"

namespace vekemu {

// Blocks SIGINT and SIGTERM except while a link waits, and makes them end Serve().
void InstallStopSignals();
// Asks a running link to stop (safe from another thread).
void RequestStop();

// One device on the link and the faults it injects.
struct LineUnit {
  Device* Dev = nullptr;
  FaultPlan Faults;
};

// The units of one line. Every frame reaches every unit; the ones it is for answer. Two
// answers at once collide on the line: what the master hears is the bytes of both run
// together (a wired AND, as drivers fighting over a line leave it), which no CRC survives.
class LineUnits {
 public:
  // bus: a multi-drop line (broadcasts taken, log lines marked with the unit's address).
  LineUnits(const std::vector<LineUnit>& units, Responder::Link link, const LineFormat& line,
            bool bus);
  // One whole frame heard at nowMs: the reply to put on the line, in timed chunks.
  std::vector<Chunk> Serve(const Bytes& frame, int64_t nowMs, bool verbose,
                           const std::function<void(const std::string&)>& log);

 private:
  bool bus_;
  std::vector<std::unique_ptr<Responder>> r_;
};

// Opens the link, calls ready(text) once with the pty slave path or HOST:PORT, then serves.
// Raises vek::EVekError when the link cannot be opened. log gets the verbose lines.
void ServePty(const EmuConfig& cfg, Device& dev,
              const std::function<void(const std::string&)>& ready,
              const std::function<void(const std::string&)>& log);
void ServeTcp(const EmuConfig& cfg, Device& dev,
              const std::function<void(const std::string&)>& ready,
              const std::function<void(const std::string&)>& log);
// Several units sharing the line (--bus): each request is heard by every unit, the one it is
// addressed to answers; on a bus (cfg.Bus given) a broadcast is taken by all.
void ServePty(const EmuConfig& cfg, const std::vector<LineUnit>& units,
              const std::function<void(const std::string&)>& ready,
              const std::function<void(const std::string&)>& log);
void ServeTcp(const EmuConfig& cfg, const std::vector<LineUnit>& units,
              const std::function<void(const std::string&)>& ready,
              const std::function<void(const std::string&)>& log);

}  // namespace vekemu
