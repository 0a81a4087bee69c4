#pragma once
// What the port window needs from the Modbus master underneath it: the link (IPortLink, in
// comms/portlink.h), target detection, and the typed test operations.
// The port window's model only drives these; the engine, the detector and the operations
// implement them.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "comms/linksettings.h"
#include "comms/portlink.h"

namespace vek {

// The identification the detector leaves for the "Details" and "Files" pages.
struct TPortIdent {
  std::string appId, uniqeId, mfgDate, bootId, bootState, modbusId;
  std::array<std::string, 6> files;
  int botMod = -1;  // BotMod of the last detection, -1 when none
  int segSiz = 0;   // SegSiz of the last detection that identified the model, 0 when none
};

class IDetection {
 public:
  virtual ~IDetection() = default;
  virtual void AutoDetection() = 0;  // "Auto Detection"
  virtual void DetectorB51() = 0;    // "Detector.B51"
  virtual void Discovery() = 0;      // "Discovery": repeated detection, connects the port
  virtual void FindAPP() = 0;        // "FindAPP.B52"
  virtual void InspectFiles() = 0;   // "Inspect Files"
  virtual TPortIdent Ident() const = 0;
};

// The typed Modbus operations behind the test buttons (each logs its traffic).
class IPortOps {
 public:
  virtual ~IPortOps() = default;
  virtual std::vector<bool> ModReadCoils(int start, int count) = 0;
  virtual std::vector<bool> ModReadInputs(int start, int count) = 0;
  virtual std::vector<uint16_t> ModReadMulti(int start, int count) = 0;
  virtual std::vector<uint16_t> ModReadMulti0x04(int start, int count) = 0;
  virtual void ModWriteMulti(int start, const std::vector<uint16_t>& values) = 0;
  virtual void ModWrite(int address, uint16_t value) = 0;  // sent as 0x10 with one register
  virtual void ModWriteCoil(int address, uint8_t value) = 0;
  virtual uint16_t ModEcho(uint16_t value) = 0;  // 0x08 sub-function 0
};

}  // namespace vek
