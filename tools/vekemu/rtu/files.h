#pragma once
// The rack RTU's flash file system: six file slots (an active "F" copy and a back "B" copy of
// the application, the configuration and the module container), each with a 14-register
// descriptor, written through the back copies block by block and read back bounded by the
// file size. After the last write the slot stays busy for the verify time, then its header and
// body checksum are checked and its state set. The erase commands on register 784 run for the
// erase time and then show how they ended on 784 (files) and 785 (events and non-volatile RAM).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vekemu/device/behaviour.h"
#include "vekemu/rtu/fileoptions.h"

namespace vekemu {

// The slots in the order of their registers.
struct RtuSlot {
  const char* Name;  // "F1", "B1", ...
  uint8_t File;      // file number of the file-record functions
  uint16_t Reg;      // first descriptor register
};
extern const std::array<RtuSlot, 6> kRtuSlots;
const RtuSlot* FindRtuSlot(const std::string& name);

// Slot states (descriptor word Sta).
constexpr uint16_t kRtuEmpty = 0;
constexpr uint16_t kRtuValid = 1;
constexpr uint16_t kRtuWriting = 2;
constexpr uint16_t kRtuBadHeader = 4;
constexpr uint16_t kRtuBadSum = 5;

// Registers of the erase commands and their progress.
constexpr uint16_t kRtuEraseReg = 784;  // write: erase command; read: file erase progress
constexpr uint16_t kRtuEventReg = 785;  // read: event / NvRam erase progress
// Erase status codes: 0 while an erase runs (and before the first one), then how it ended.
constexpr uint16_t kRtuEraseFailed = 130;
constexpr uint16_t kRtuFlashErased = 131;
constexpr uint16_t kRtuAllErased = 132;
constexpr uint16_t kRtuApplicErased = 133;
constexpr uint16_t kRtuConfigErased = 134;
constexpr uint16_t kRtuEncapsErased = 135;
constexpr uint16_t kRtuEventsErased = 136;

// The checksum the RTU calculates: the complement of the sum of the little-endian 32-bit words
// of the body (after the 64-byte header, without the 8-byte trailer), zero-padded.
uint32_t RtuBodySum(const Bytes& file);

class RtuFiles : public Behaviour {
 public:
  void Reset(Device& d) override;
  void Refresh(Device& d, int64_t nowMs) override;
  void Written(Device& d, uint16_t reg, uint16_t cnt, int64_t nowMs) override;
  int FileRead(Device& d, uint8_t f, uint32_t a, uint8_t n, Bytes& out) override;
  int FileWrite(Device& d, uint8_t f, uint32_t a, const Bytes& data) override;
  int FileWriteCount(Device& d, uint8_t f, uint32_t a, const Bytes& data,
                     uint8_t& accepted) override;

  const Bytes& Contents(const std::string& slot) const;
  // What a reboot does with the files: every back copy the check found valid becomes the
  // active copy, and the back slot is empty again.
  void Promote(Device& d);
  // A system command was written to 785: it answers there, so the event erase's progress no
  // longer shows.
  void CommandWritten() { evnErs_ = 0; }

 private:
  struct Slot {
    Bytes data;
    uint32_t space = 0;
    uint16_t state = kRtuEmpty, ver = 0;
    uint32_t age = 0, sum = 0, cal = 0;
    int64_t busyUntil = 0;  // writing: checked at this time
  };
  void Check(Slot& s);
  void Publish(Device& d, int64_t nowMs);
  int SlotOf(uint8_t f) const;

  RtuFileOptions opt_;
  bool loaded_ = false;
  std::array<Slot, 6> slots_;
  uint16_t eraseCode_ = 0;
  int64_t eraseStart_ = 0, eraseEnd_ = 0;
  bool erasing_ = false;
  int64_t now_ = 0;  // time of the request being served
  uint16_t filErs_ = 0, evnErs_ = 0;
};

std::unique_ptr<Behaviour> MakeRtuFiles();

}  // namespace vekemu
