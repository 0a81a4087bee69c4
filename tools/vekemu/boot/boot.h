#pragma once
// The resident boot loader of the panels and rack modules. After the uploader's reset request
// the device restarts into it and it waits a while (the boot window) for a boot-loader
// command; "enter programming mode" erases the application and takes blocks in order through
// the block window below register 240; "test" checks the CRC of what was written and starts
// the new application, whose identity and CRC then read in registers 1 and 3.
#include <cstdint>
#include <memory>
#include <optional>
#include <random>

#include "vekemu/device/bootrom.h"
#include "vekemu/device/models.h"

namespace vekemu {

// Boot states on register 15 (read as signed 16-bit).
constexpr int16_t kBootApp = 0;           // the application runs
constexpr int16_t kBootReady = -1;        // boot loader ready
constexpr int16_t kBootCrc = -2;          // application CRC mismatch
constexpr int16_t kBootBadCommand = -3;   // invalid command state
constexpr int16_t kBootRange = -4;        // segment range failure
constexpr int16_t kBootProgramming = -5;  // programming mode
constexpr int16_t kBootErasing = -6;      // erasure mode
constexpr int16_t kBootEraseEntry = -12;  // erasure entry
constexpr int16_t kBootTest = -13;        // restart boot test

// Boot-loader commands on register 15 (no 0 before them).
constexpr uint16_t kBootCmdProgram = 0xFFF2;
constexpr uint16_t kBootCmdTest = 0xFFF3;
// The register after the block window: the block number.
constexpr uint16_t kBootBlockTag = 240;

class BootLoader : public BootRom {
 public:
  BootLoader(const ModelDesc& model, const BootOptions& opt);
  void Restarted(Device& d, int64_t nowMs, bool intoBoot) override;
  bool Active(Device& d, int64_t nowMs) override;
  std::optional<Bytes> Serve(Device& d, const Bytes& pdu, int64_t nowMs) override;

  int16_t State() const { return state_; }
  const Bytes& Image() const { return image_; }

 private:
  enum class Phase { App, Window, Held, Erasing, Programming, Testing };
  std::optional<Bytes> Read(Device& d, const Bytes& pdu);
  std::optional<Bytes> Write(Device& d, const Bytes& pdu, int64_t nowMs);
  void Command(Device& d, uint16_t code, int64_t nowMs);
  bool DropReply();
  // CRC-16 of the boot loader (polynomial 0xA001 reflected, start 0xFFFF).
  static uint16_t Crc(const uint8_t* p, size_t n);

  BootOptions opt_;
  Phase phase_ = Phase::App;
  int16_t state_ = kBootApp;
  int64_t until_ = 0;  // end of the window, the erase or the test
  int64_t eraseStart_ = 0;
  uint32_t next_ = 0;  // block number expected next
  uint64_t blocks_ = 0;
  Bytes image_;
  std::mt19937 rng_;
};

std::unique_ptr<BootRom> MakeBootLoader(const ModelDesc& model, const BootOptions& opt);

}  // namespace vekemu
