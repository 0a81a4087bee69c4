#pragma once
// The rack RTU's live records: its clock (system clock in ms of the day and days since 2000,
// battery clock in seconds, the last IRIG-B time and quality), the clock set at 544 (seconds of
// the day and days), the erase progress and system commands at 784-785, the panel keys at
// 786-792, the eleven sockets from 1024 and the error record at 3328. A reboot asks Promote()
// first, where the file system puts a valid back file in place of the active one.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "vekemu/device/behaviour.h"

namespace vekemu {

// The RTU's registers (the emulator's own table).
namespace rtu {
constexpr uint16_t kNet = 256, kTim = 512, kAdj = 544, kErs = 784, kSys = 785, kKeys = 786,
                   kSoc = 1024, kErr = 3328;
constexpr uint16_t kTimWords = 16, kAdjWords = 3, kKeyWords = 7, kSocWords = 12, kSocStride = 16,
                   kSockets = 11, kErrWords = 15;
// System commands written to 785.
constexpr uint16_t kReboot = 0xC10F, kPipes = 0xC033, kNetwork = 0xC011, kSafe = 0xC022;
}  // namespace rtu

class RtuRecords : public Behaviour {
 public:
  void Reset(Device& d) override;
  void Refresh(Device& d, int64_t nowMs) override;
  void Written(Device& d, uint16_t reg, uint16_t cnt, int64_t nowMs) override;
  int ReadCheck(Device& d, uint16_t reg, uint16_t cnt) override;

  // The system commands taken, in order (for tests).
  const std::vector<uint16_t>& Commands() const { return commands_; }

 protected:
  // Before a reboot: the file system promotes a valid back file. Nothing here.
  virtual void Promote(Device&, int64_t /*nowMs*/) {}

 private:
  int64_t offsetMs_ = 0;  // clock set minus the host's wall clock
  std::vector<uint16_t> commands_;
};

std::unique_ptr<Behaviour> MakeRtu();

}  // namespace vekemu
