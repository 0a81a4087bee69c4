/*
 * Runs the RTU as one behaviour. Each register call goes to the RtuRecords base first and then to
 * the RtuFiles member, file-record calls go only to the files, and the reboot hook Promote hands
 * over to the files.
 */
#include "vekemu/rtu/rtu.h"

namespace vekemu {

void Rtu::Reset(Device& d) {
  RtuRecords::Reset(d);
  files_.Reset(d);
}

void Rtu::Refresh(Device& d, int64_t nowMs) {
  RtuRecords::Refresh(d, nowMs);
  files_.Refresh(d, nowMs);
}

void Rtu::Written(Device& d, uint16_t reg, uint16_t cnt, int64_t nowMs) {
  // A system command answers in 785, where the event erase's progress showed until then.
  if (reg <= kRtuEventReg && kRtuEventReg - reg < cnt) files_.CommandWritten();
  // The files see the write only after the records have answered any system command in it.
  RtuRecords::Written(d, reg, cnt, nowMs);
  files_.Written(d, reg, cnt, nowMs);
}

int Rtu::FileRead(Device& d, uint8_t f, uint32_t a, uint8_t n, Bytes& out) {
  return files_.FileRead(d, f, a, n, out);
}

int Rtu::FileWrite(Device& d, uint8_t f, uint32_t a, const Bytes& data) {
  return files_.FileWrite(d, f, a, data);
}

int Rtu::FileWriteCount(Device& d, uint8_t f, uint32_t a, const Bytes& data, uint8_t& accepted) {
  return files_.FileWriteCount(d, f, a, data, accepted);
}

void Rtu::Promote(Device& d, int64_t) {
  files_.Promote(d);
}

std::unique_ptr<Behaviour> MakeRtuDevice() {
  return std::make_unique<Rtu>();
}

}  // namespace vekemu
