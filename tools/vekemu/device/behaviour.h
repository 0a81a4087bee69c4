#pragma once
// What a model does beyond serving its register map: the seam where each model's own working
// (its status record and alarm sequence, clock, events, file slots) is added as a module of its
// own. The base class is what every model does until such a module exists: identity, command
// register, configuration and EEPROM are the device's; live words stay as written or 0, the event
// log is empty and files are plain zero-filled byte areas.
#include <cstdint>
#include <map>
#include <vector>

namespace vekemu {

class Device;
using Bytes = std::vector<uint8_t>;

class Behaviour {
 public:
  virtual ~Behaviour() = default;

  // After power-up and after every restart, once the stored configuration is loaded.
  virtual void Reset(Device&) {}
  // Before every request is served, so that live registers are current at nowMs.
  virtual void Refresh(Device&, int64_t /*nowMs*/) {}
  // After registers [reg, reg + cnt) were written.
  virtual void Written(Device&, uint16_t /*reg*/, uint16_t /*cnt*/, int64_t /*nowMs*/) {}
  // A command code the base device does not know (remote keys, erase, ...). unlocked tells
  // whether the unlock word preceded it. Returns false when the model has no such command.
  virtual bool Command(Device&, uint16_t /*code*/, bool /*unlocked*/, int64_t /*nowMs*/) {
    return false;
  }
  // A code written without the 0 before it: a held key repeated by the master. Returns true
  // when the model takes it.
  virtual bool Repeat(Device&, uint16_t /*code*/, int64_t /*nowMs*/) { return false; }
  // Before registers [reg, reg + cnt) are read: 0, or the exception code to answer instead.
  virtual int ReadCheck(Device&, uint16_t /*reg*/, uint16_t /*cnt*/) { return 0; }

  // File records. Each returns 0 or a Modbus exception code.
  // Reference type 4 (panels) and 5 (RTU): n bytes of file f from byte address a.
  virtual int FileRead(Device&, uint8_t f, uint32_t a, uint8_t n, Bytes& out);
  virtual int FileWrite(Device&, uint8_t f, uint32_t a, const Bytes& data);
  // Reference type 5 (RTU): as FileWrite, and how many of the bytes the device took (the
  // reply's count). By default all of them.
  virtual int FileWriteCount(Device& d, uint8_t f, uint32_t a, const Bytes& data,
                             uint8_t& accepted) {
    accepted = static_cast<uint8_t>(data.size());
    return FileWrite(d, f, a, data);
  }
  // The event log by sequence number: at most n bytes from sequence s (may be fewer, or none).
  virtual int SequenceRead(Device&, uint32_t /*s*/, uint8_t /*n*/, Bytes& out) {
    out.clear();
    return 0;
  }

 protected:
  std::map<uint32_t, Bytes> files_;  // file number -> contents (grown by writes)
};

}  // namespace vekemu
