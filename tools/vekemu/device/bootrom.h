#pragma once
// The seam of the resident boot loader every panel and rack module carries: while it is active
// it, not the application, answers the device's requests. The loader itself is a module of its
// own (boot/); the device only asks it whether it is active, hands it the requests then, and
// tells it about restarts.
#include <cstdint>
#include <optional>
#include <vector>

namespace vekemu {

class Device;
using Bytes = std::vector<uint8_t>;

// Command-line choices for the boot loader.
struct BootOptions {
  bool StartInBoot = false;  // power up in the boot loader and stay there (state -1)
  bool Erased = false;       // the application area is erased: the check fails (state -2)
  int WindowMs = 3000;       // how long the boot loader waits after the reset request
  int EraseMs = 0;           // erasing after "enter programming mode" (-12, then -6)
  int FlashMs = 300;         // the check and start of a new application (-13)
  int RejectBlock = -1;      // this block number is always refused (exception 4, state -4)
  int DropEvery = 0;         // the reply to every Nth block is lost (the block is taken)
  double DropRate = 0;       // or at random with this probability
  uint32_t Seed = 1;
};

class BootRom {
 public:
  virtual ~BootRom() = default;
  // After power-up (nowMs < 0) and after every restart that ended at nowMs. intoBoot: the
  // restart came from the uploader's reset request (the unlock word directly followed by the
  // restart code, without a 0 before them).
  virtual void Restarted(Device&, int64_t nowMs, bool intoBoot) = 0;
  // True while the boot loader serves requests at nowMs.
  virtual bool Active(Device&, int64_t nowMs) = 0;
  // One request while active; no value: no reply.
  virtual std::optional<Bytes> Serve(Device&, const Bytes& pdu, int64_t nowMs) = 0;
};

}  // namespace vekemu
