#pragma once
// The 384's analogue input stage and its calibration record, on top of the live panel: the
// reference current source, the ADC and its ranges, the three group thermistors, the
// optocoupler of every input, the workshop's control block, the measured values, the level and
// threshold tables, and the calibration record at 3072 with its own store ("burn"), erase and
// state word (47). Faults of a test bench can be switched on from the command line.
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "vekemu/device/behaviour.h"

namespace vekemu {

// Registers of the analogue stage (the device's own numbers).
constexpr uint16_t kRegCalSta = 47;     // state of the stored calibration
constexpr uint16_t kRegValues = 1280;   // measured values, 49 words
constexpr uint16_t kRegControl = 1536;  // control block, 15 words (1536-1550)
constexpr uint16_t kRegAdcRng = 1542;
constexpr uint16_t kRegThmRef = 1543;      // thermistor references, low ADC range (3), high (3)
constexpr uint16_t kRegCurSet = 1549;      // reference current set point, uA
constexpr uint16_t kRegLevels = 1792;      // 36 words
constexpr uint16_t kRegThresholds = 1828;  // 36 words
constexpr uint16_t kRegCalib = 3072;       // calibration record, 61 words
constexpr uint16_t kCalibWords = 61;

// Commands on register 15 (after 0 and the unlock word).
constexpr uint16_t kCmdBurnCalib = 0x7753;
constexpr uint16_t kCmdEraseCalib = 0x5A5C;
constexpr uint16_t kCmdEraseConfig = 0x5A5E;

// Test-bench faults (--analogue).
struct AnalogueFaults {
  bool NoVoltage = false;  // no test voltage on the inputs: every input reads 0
  int Dead = 0;            // this input (1-36) reads 0
  int Weak = 0;            // this input's optocoupler transfers a third of its group's
  int Jitter = 0;          // the reference current reading jumps by up to this many counts
  bool Drift = false;      // the thermistor readings creep up by one count every third cycle
};
// Parses "novoltage,dead=N,weak=N,jitter=N,drift" (any subset, comma-separated). Raises
// vek::EVekError with a one-line reason.
AnalogueFaults ParseAnalogue(const std::string& spec);

class AnalogueBehaviour : public Behaviour {
 public:
  explicit AnalogueBehaviour(std::unique_ptr<Behaviour> live) : live_(std::move(live)) {}

  void Reset(Device& d) override;
  void Refresh(Device& d, int64_t nowMs) override;
  void Written(Device& d, uint16_t reg, uint16_t cnt, int64_t nowMs) override;
  bool Command(Device& d, uint16_t code, bool unlocked, int64_t nowMs) override;
  bool Repeat(Device& d, uint16_t code, int64_t nowMs) override {
    return live_->Repeat(d, code, nowMs);
  }
  int FileRead(Device& d, uint8_t f, uint32_t a, uint8_t n, Bytes& out) override {
    return live_->FileRead(d, f, a, n, out);
  }
  int FileWrite(Device& d, uint8_t f, uint32_t a, const Bytes& data) override {
    return live_->FileWrite(d, f, a, data);
  }
  int SequenceRead(Device& d, uint32_t s, uint8_t n, Bytes& out) override {
    return live_->SequenceRead(d, s, n, out);
  }

  // For tests: one conversion cycle's input reading of input n (1-36) at the range in use.
  int InputCounts(const Device& d, int n) const;
  bool StoredValid() const { return storedValid_; }

 private:
  using Record = std::array<uint16_t, kCalibWords>;
  void Load(Device& d);
  void Save(Device& d);
  void ShowRecord(Device& d);  // working record -> 3072.., thresholds, thermistor references
  void TakeViews(Device& d);   // thresholds and references as written -> working record
  void Convert(Device& d);     // one conversion cycle: the values block and the levels
  double AdcVolts(const Device& d, uint16_t rng) const;
  uint16_t Range(const Device& d) const;
  double Ctr(int n) const;

  std::unique_ptr<Behaviour> live_;
  AnalogueFaults faults_;
  bool loaded_ = false;
  Record working_{}, stored_{};
  bool storedValid_ = true;
  uint16_t calSta_ = 1;
  double current_ = 0;  // reference current now, uA
  int cycles_ = 0;
  std::mt19937 rng_{1};
};

// The 384's behaviour: the live panel with the analogue stage.
std::unique_ptr<Behaviour> MakeAnalogue384();

// The 382's input stage as its inspector sees it: the four test settings at 1536-1539 (written
// freely) and 35 values from 1280, recomputed before every request.
constexpr uint16_t kReg382Set = 1536, kReg382Val = 1280;
class Inspector382 : public Behaviour {
 public:
  explicit Inspector382(std::unique_ptr<Behaviour> live) : live_(std::move(live)) {}
  void Reset(Device& d) override;
  void Refresh(Device& d, int64_t nowMs) override;
  void Written(Device& d, uint16_t reg, uint16_t cnt, int64_t nowMs) override {
    live_->Written(d, reg, cnt, nowMs);
  }
  bool Command(Device& d, uint16_t code, bool unlocked, int64_t nowMs) override {
    return live_->Command(d, code, unlocked, nowMs);
  }
  bool Repeat(Device& d, uint16_t code, int64_t nowMs) override {
    return live_->Repeat(d, code, nowMs);
  }
  int FileRead(Device& d, uint8_t f, uint32_t a, uint8_t n, Bytes& out) override {
    return live_->FileRead(d, f, a, n, out);
  }
  int FileWrite(Device& d, uint8_t f, uint32_t a, const Bytes& data) override {
    return live_->FileWrite(d, f, a, data);
  }

 private:
  std::unique_ptr<Behaviour> live_;
};
std::unique_ptr<Behaviour> MakeInspector382();

}  // namespace vekemu
