#pragma once
// The rack RTU as one behaviour: its live records (clock, commands, keys, sockets, errors) and
// its file system. A reboot promotes the valid back files before the RTU restarts; register
// 785 shows the event erase's progress until the next system command answers there.
#include <memory>

#include "vekemu/rtu/files.h"
#include "vekemu/rtu/records.h"

namespace vekemu {

class Rtu : public RtuRecords {
 public:
  void Reset(Device& d) override;
  void Refresh(Device& d, int64_t nowMs) override;
  void Written(Device& d, uint16_t reg, uint16_t cnt, int64_t nowMs) override;
  int FileRead(Device& d, uint8_t f, uint32_t a, uint8_t n, Bytes& out) override;
  int FileWrite(Device& d, uint8_t f, uint32_t a, const Bytes& data) override;
  int FileWriteCount(Device& d, uint8_t f, uint32_t a, const Bytes& data,
                     uint8_t& accepted) override;

  RtuFiles& Files() { return files_; }

 protected:
  void Promote(Device& d, int64_t nowMs) override;

 private:
  RtuFiles files_;
};

std::unique_ptr<Behaviour> MakeRtuDevice();

}  // namespace vekemu
