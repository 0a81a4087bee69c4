#pragma once
// One emulated device: its registers, coils, working and stored configuration, command register
// and restart, and the Modbus request handling on protocol data units (function code + data),
// free of any I/O so that it can be driven directly.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vekemu/device/behaviour.h"
#include "vekemu/device/bootrom.h"
#include "vekemu/device/models.h"
#include "vekemu/rtu/fileoptions.h"

namespace vekemu {

// Exception codes the device answers.
constexpr uint8_t kExcFunction = 1;  // unknown function
constexpr uint8_t kExcAddress = 2;   // register or coil the model does not have
constexpr uint8_t kExcValue = 3;     // bad count or value
constexpr uint8_t kExcRefused = 4;   // protected write without the unlock word

// The rack RTU's live records (tools/vekemu/rtu).
struct RtuOptions {
  uint16_t IrigQuality = 0;               // IRIG-B quality figure
  std::array<uint16_t, 11> Sockets{101};  // socket states 1-11 (0: unused)
  std::array<uint16_t, 15> Errors{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 153};  // tDir3err
  int FailReg = -1;  // reads that cover it answer exception 4
};

struct DeviceOptions {
  int BotRev = -1;        // -1: the model's default
  int AppRev = -1;        // -1: the model's default (271: the whole application word)
  int Node = -1;          // -1: stored address, else 1
  int64_t Serial = -1;    // -1: stored, else the model's default
  int64_t MfgDate = -1;   // seconds since 2000-01-01; -1: stored, else a fixed date
  // The production registers (8-13) at power-up: "new" all 0 (never produced), "erased" all
  // 0xFFFF (a blank memory); empty: stored, else the model's defaults.
  std::string Unit;
  int RestartMs = 1000;   // silence after the restart command
  std::string StateFile;  // stored EEPROM and production data; empty: kept in memory only
  // Local wall time in ms since 2000-01-01 00:00; empty: the host's clock.
  std::function<int64_t()> WallMs;
  std::string Inputs;       // scripted input pattern (see script.h); empty: none
  int Logged = 0;           // events already in the log at the first power-up (--logged)
  int64_t StartMs = -1;     // monotonic ms the pattern counts from; -1: the first request
  BootOptions Boot;         // the resident boot loader
  RtuOptions Rtu;           // the rack RTU's records
  RtuFileOptions RtuFiles;  // the rack RTU's file system
  std::string Analogue;     // 384: test-bench faults of the analogue stage (see analogue.h)
  // A unit number written to register 13 is not kept: every restart brings back the number
  // the unit powered up with (a unit whose memory does not take the number).
  bool LoseNumber = false;
};

class Device {
 public:
  // Raises vek::EVekError when the state file cannot be used.
  Device(const ModelDesc& model, DeviceOptions opt);
  ~Device();

  // Serves one request PDU at monotonic time nowMs. No value: the device stays silent.
  std::optional<Bytes> Handle(const Bytes& pdu, int64_t nowMs);
  // True while the device restarts (it hears nothing).
  bool Silent(int64_t nowMs);
  // True when a request to addr heard at nowMs is for this device (its own address or the
  // service address). A restart that is over by nowMs completes first, so a new address counts
  // from the first request after it.
  bool Accepts(uint8_t addr, int64_t nowMs) {
    Silent(nowMs);
    return addr == node_ || addr == 0xEE;
  }

  const ModelDesc& Model() const { return model_; }
  const DeviceOptions& Options() const { return opt_; }
  const RegisterMap& Map() const { return map_; }
  uint8_t Node() const { return node_; }
  uint16_t BotReg() const;
  uint16_t AppReg() const;
  uint8_t EepState() const { return eepState_; }
  bool Unlocked() const { return unlocked_; }

  // Direct access for behaviour modules and tests. Register 15 as read is the boot state.
  uint16_t Reg(uint16_t a) const { return regs_[a]; }
  void SetReg(uint16_t a, uint16_t v) { regs_[a] = v; }
  bool Coil(uint16_t a) const { return coils_[a] != 0; }
  void SetCoil(uint16_t a, bool on) { coils_[a] = on ? 1 : 0; }
  // Local wall time of the device clock, ms since 2000-01-01.
  int64_t ClockMs() const;

  // The application the boot loader holds: its identity (register 1) and CRC (register 3), and
  // whether it passed the loader's check. Kept in the state file (section "Boot").
  bool AppValid() const { return appValid_; }
  void SetApplication(uint16_t ident, uint16_t crc, bool valid);
  void SetAppValid(bool valid);
  // Restart now: silent for the restart time; intoBoot stays in the boot loader afterwards.
  void Restart(int64_t nowMs, bool intoBoot);
  // Writes the state file now (the stored EEPROM, production data, boot record); sections of
  // behaviour modules in the file stay.
  void KeepState();
  // The stored configuration goes back to the factory's (the working one stays until a restart).
  void EraseConfiguration();
  // The application starts: the stored configuration is loaded as at power-up.
  void StartApplication() { Reload(); }
  // Segment size of the boot loader in bytes: 64 for boot revisions 100-199, else 32.
  int SegmentSize() const;

  // Notes about refused commands and the like since the last call (for the verbose log).
  std::vector<std::string> TakeNotes();
  void Note(std::string s) { notes_.push_back(std::move(s)); }

 private:
  uint16_t powerUpNumber_ = 0;  // register 13 at power-up (LoseNumber)
  std::optional<Bytes> Serve(const Bytes& pdu, int64_t nowMs);
  Bytes ReadRegs(const Bytes& pdu);
  Bytes WriteRegs(const Bytes& pdu, int64_t nowMs);
  Bytes ReadCoils(const Bytes& pdu);
  Bytes WriteCoil(const Bytes& pdu);
  Bytes Echo(const Bytes& pdu);
  Bytes FileRead(const Bytes& pdu);
  Bytes FileWrite(const Bytes& pdu);
  void DoCommand(uint16_t code, int64_t nowMs);
  void RefreshStatus();
  void Reload();
  void Store();
  void LoadState();
  void SaveState();
  void FactoryConfig();

  const ModelDesc& model_;
  DeviceOptions opt_;
  RegisterMap map_;
  std::unique_ptr<Behaviour> behaviour_;
  std::unique_ptr<BootRom> boot_;
  std::vector<uint16_t> regs_;
  std::vector<uint8_t> coils_;
  std::vector<std::pair<uint16_t, uint16_t>> eeprom_;  // stored configuration registers
  uint8_t botRev_ = 0;
  uint16_t appRev_ = 0;
  uint8_t node_ = 1;
  uint8_t eepState_ = 1;
  bool armed_ = false;     // the last command write was 0 or the unlock word
  bool unlocked_ = false;  // the unlock word was written and no other command since
  bool restarting_ = false;
  bool restartBoot_ = false;  // the restart goes into the boot loader
  int lastCode_ = -1;         // the last value written to the command register (-1: none)
  bool appValid_ = true;
  bool bootKept_ = false;     // the boot loader changed the application: keep it in the state
  bool bootRequest_ = false;  // the unlock word came without a 0 before it
  int64_t restartEnd_ = 0;
  int64_t clockOffset_ = 0;  // set by writes of the clock
  std::vector<std::string> notes_;
};

}  // namespace vekemu
