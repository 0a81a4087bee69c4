#pragma once
// The emulator's own register-level description of every device model: identity codes, default
// firmware revisions, and which registers exist (and what kind they are) for a given application
// revision. The tables are kept here, apart from the master's record definitions, so that a
// fault in one is not copied into the other.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vekemu {

class Behaviour;
class BootRom;
struct BootOptions;

// What a register range is to the device.
enum class RegKind : uint8_t {
  Identity,    // read only, computed from the identity (registers 0-3)
  Production,  // unit data written by production after the unlock word; kept permanently
  Command,     // register 15: reads the boot state, writes are commands
  Config,      // working configuration: written after the unlock word, stored by "store"
  Descriptor,  // read only constants (EEPROM / calibration descriptor)
  Status,      // read only live record; its first words are the clock and the flag word
  Clock,       // status words that a write of the clock may set (registers 48-50)
  Live,        // read and written freely (output command words and the like)
  Events,      // read only event samples
  WriteOnly,   // accepted writes, reads refused (remote input records)
  Calib,       // calibration record: written after the unlock word, kept by its own command
};

struct RegRange {
  uint16_t Beg;
  uint16_t Cnt;
  RegKind Kind;
};

// A block of coils (function 01/05; 02 reads the same space).
struct CoilRange {
  uint16_t Beg;
  uint16_t Cnt;
};

// How the device answers the family's own file-record functions (0x14/0x15).
enum class FileKind : uint8_t {
  None,      // exception 1
  Panel,     // reference type 4: 16-bit address, at most 100 bytes
  RtuFiles,  // reference type 5: 24-bit address, file slots of the RTU
  Sequence,  // reference type 5 read: event log by sequence number
};

// The register map that one application revision of a model serves.
struct RegisterMap {
  std::vector<RegRange> Regs;
  std::vector<CoilRange> Coils;
  uint16_t SeqWords = 0;           // alarm-sequence record at 128 (0: none)
  std::vector<uint16_t> FlagRegs;  // flag words carrying the EEPROM state bits
  uint16_t ClockBase = 0;          // Tim (2 words) and Dat of the device clock (0: no clock)
  // Values of read-only registers that are not 0 (descriptors, network settings).
  std::vector<std::pair<uint16_t, uint16_t>> Fixed;
};

struct ModelDesc {
  const char* Name;      // command-line name: "753", "rtu"
  const char* Title;     // what detection calls it
  uint8_t Code;          // model code, low byte of the boot identity
  uint16_t FixedBotReg;  // whole boot identity of the first-generation panel (0: none)
  uint8_t BotRev;        // default boot revision
  uint16_t AppRev;       // default application revision (271: the whole application word)
  uint8_t AppLow;        // low byte of the application identity
  int Inputs;            // number of alarm inputs (0: none)
  uint8_t ModIdfMax;     // highest Modbus address the device accepts in register 14
  FileKind Files;
  RegisterMap (*Map)(uint16_t appRev);
  // The model's own behaviour on top of the register map (status record, events, alarm
  // sequence, ...); null gives the base behaviour.
  std::unique_ptr<Behaviour> (*MakeBehaviour)();
  // The resident boot loader (null: none).
  std::unique_ptr<BootRom> (*MakeBoot)(const ModelDesc&, const BootOptions&) = nullptr;
};

// Every model the emulator knows, in command-line order.
const std::vector<ModelDesc>& Models();
// The model of a command-line name (case-insensitive), or null.
const ModelDesc* FindModel(const std::string& name);

// True when reg lies in one of the ranges.
bool Contains(const std::vector<RegRange>& regs, uint16_t reg, RegKind* kind = nullptr);

}  // namespace vekemu
