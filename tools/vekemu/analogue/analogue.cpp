// The 384's analogue stage and calibration record.
#include "vekemu/analogue/analogue.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/errors.h"
#include "common/ini.h"
#include "vekemu/device/device.h"
#include "vekemu/live/live.h"

namespace vekemu {
namespace {

// The stage's own constants.
constexpr double kLoadKohm = 4.0;  // optocoupler output load: volts = mA x 4
// Transfer ratio of each group's optocouplers and of its thermistor path, relative to the
// reference current.
constexpr double kGroupCtr[3] = {0.50, 0.56, 0.45};
constexpr double kThermRatio[3] = {0.60, 0.67, 0.54};
// Supplies as the unit measures them, in counts (8 V or 18 V full scale over 249).
constexpr uint16_t kBzvCounts = 62;   // 4.5 V buzzer supply, off
constexpr uint16_t kPv1Counts = 156;  // 5.0 V
constexpr uint16_t kPv2Counts = 152;  // 4.9 V
constexpr uint16_t kFvrCounts = 209;
constexpr uint16_t kCalDifZero = 16;  // the firmware's calibration difference of 0

// The factory calibration: the DC pair (24 V low, 48 V high), 47 kOhm inputs, 4 kOhm opto
// resistors, 0.70 V diode loss, thresholds in the middle of the scale.
std::array<uint16_t, kCalibWords> FactoryRecord() {
  std::array<uint8_t, 2 * kCalibWords> b{};
  for (int i = 0; i < 72; ++i) b[size_t(i)] = 128;
  for (int i = 72; i < 78; ++i) b[size_t(i)] = 100;
  const uint8_t bytes[] = {12, 24, 17, 34, 201, 201, 50, 50, 47, 47, 4, 4, 70, 70};
  for (size_t i = 0; i < sizeof bytes; ++i) b[78 + i] = bytes[i];
  b[92] = 347 & 0xFF, b[93] = 347 >> 8;  // reference current, low range, uA
  b[94] = 709 & 0xFF, b[95] = 709 >> 8;  // high range
  b[96] = 140, b[97] = 118;              // supply good 4.5 V, low 3.8 V
  b[98] = b[99] = b[100] = 50;           // LED brightness
  std::array<uint16_t, kCalibWords> w{};
  for (size_t i = 0; i < w.size(); ++i) w[i] = uint16_t(b[2 * i] | b[2 * i + 1] << 8);
  return w;
}

uint8_t ByteOf(const std::array<uint16_t, kCalibWords>& w, int i) {
  const uint16_t v = w[size_t(i / 2)];
  return uint8_t(i % 2 ? v >> 8 : v & 0xFF);
}
void SetByte(std::array<uint16_t, kCalibWords>& w, int i, uint8_t b) {
  uint16_t& v = w[size_t(i / 2)];
  v = i % 2 ? uint16_t((v & 0x00FF) | b << 8) : uint16_t((v & 0xFF00) | b);
}

int Clamp255(double v) {
  return int(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

AnalogueFaults ParseAnalogue(const std::string& spec) {
  AnalogueFaults f;
  size_t pos = 0;
  while (pos <= spec.size()) {
    size_t comma = spec.find(',', pos);
    if (comma == std::string::npos) comma = spec.size();
    const std::string item = spec.substr(pos, comma - pos);
    pos = comma + 1;
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    int value = 0;
    if (eq != std::string::npos) {
      try {
        size_t used = 0;
        value = std::stoi(item.substr(eq + 1), &used);
        if (used != item.size() - eq - 1) throw std::invalid_argument(item);
      } catch (const std::exception&) {
        throw vek::EVekError("--analogue: '" + item + "' needs a number");
      }
    }
    if (key == "novoltage" && eq == std::string::npos) {
      f.NoVoltage = true;
    } else if (key == "drift" && eq == std::string::npos) {
      f.Drift = true;
    } else if ((key == "dead" || key == "weak") && eq != std::string::npos) {
      if (value < 1 || value > 36)
        throw vek::EVekError("--analogue: " + key + " takes an input 1-36");
      (key == "dead" ? f.Dead : f.Weak) = value;
    } else if (key == "jitter" && eq != std::string::npos) {
      if (value < 0 || value > 50) throw vek::EVekError("--analogue: jitter takes 0-50 counts");
      f.Jitter = value;
    } else {
      throw vek::EVekError("--analogue: unknown fault '" + item +
                           "' (novoltage, dead=N, weak=N, jitter=N, drift)");
    }
  }
  return f;
}

void AnalogueBehaviour::Load(Device& d) {
  loaded_ = true;
  faults_ = ParseAnalogue(d.Options().Analogue);
  stored_ = FactoryRecord();
  storedValid_ = true;
  const std::string& file = d.Options().StateFile;
  if (file.empty() || !std::filesystem::exists(file)) return;
  vek::TIniFile ini(file);
  if (!ini.SectionExists("Calibration")) return;
  storedValid_ = ini.ReadInteger("Calibration", "Valid", 1) != 0;
  for (size_t i = 0; i < stored_.size(); ++i)
    stored_[i] = uint16_t(ini.ReadInteger("Calibration", "C" + std::to_string(i), stored_[i]));
}

void AnalogueBehaviour::Save(Device& d) {
  const std::string& file = d.Options().StateFile;
  if (file.empty()) return;
  d.KeepState();  // a state file of this device first, then the calibration in it
  try {
    vek::TIniFile ini(file);
    ini.EraseSection("Calibration");
    ini.WriteInteger("Calibration", "Valid", storedValid_ ? 1 : 0);
    for (size_t i = 0; i < stored_.size(); ++i)
      ini.WriteInteger("Calibration", "C" + std::to_string(i), stored_[i]);
    ini.UpdateFile();
  } catch (const vek::EVekError& e) {
    d.Note(std::string("could not keep the calibration: ") + e.what());
  }
}

void AnalogueBehaviour::Reset(Device& d) {
  if (!loaded_) Load(d);
  live_->Reset(d);
  working_ = stored_;
  calSta_ = storedValid_ ? 1 : 0;
  for (uint16_t r = kRegControl; r < kRegControl + 15; ++r) d.SetReg(r, 0);
  d.SetReg(kRegControl + 14, 2000);  // buzzer frequency, Hz
  current_ = 0;
  cycles_ = 0;
  ShowRecord(d);
  Convert(d);
}

void AnalogueBehaviour::ShowRecord(Device& d) {
  for (uint16_t i = 0; i < kCalibWords; ++i) d.SetReg(uint16_t(kRegCalib + i), working_[i]);
  for (int n = 0; n < 36; ++n)
    d.SetReg(uint16_t(kRegThresholds + n),
             uint16_t(ByteOf(working_, n) | ByteOf(working_, 36 + n) << 8));
  for (int g = 0; g < 3; ++g) {
    d.SetReg(uint16_t(kRegThmRef + g), ByteOf(working_, 72 + g));
    d.SetReg(uint16_t(kRegThmRef + 3 + g), ByteOf(working_, 75 + g));
  }
  d.SetReg(kRegCalSta, calSta_);
}

void AnalogueBehaviour::TakeViews(Device& d) {
  for (int n = 0; n < 36; ++n) {
    const uint16_t v = d.Reg(uint16_t(kRegThresholds + n));
    SetByte(working_, n, uint8_t(v));
    SetByte(working_, 36 + n, uint8_t(v >> 8));
  }
  for (int g = 0; g < 3; ++g) {
    SetByte(working_, 72 + g, uint8_t(d.Reg(uint16_t(kRegThmRef + g))));
    SetByte(working_, 75 + g, uint8_t(d.Reg(uint16_t(kRegThmRef + 3 + g))));
  }
}

uint16_t AnalogueBehaviour::Range(const Device& d) const {
  const uint16_t rng = d.Reg(kRegAdcRng);
  if (rng & 8) return rng;
  // Automatic: the threshold level of the feature word picks the range, 1 V for the lower
  // input voltage of the pair (24 V, 110 V) and 4 V for the higher one (48 V, 220 V).
  return (d.Reg(8) & 0x8000) ? 4 : 1;
}

double AnalogueBehaviour::AdcVolts(const Device&, uint16_t rng) const {
  if (rng & 1) return 1.024;
  if (rng & 2) return 2.048;
  if (rng & 4) return 4.096;
  return kPv1Counts * 8.0 / 249.0;
}

double AnalogueBehaviour::Ctr(int n) const {
  const int g = (n - 1) / 12;
  // Inputs spread by up to 10 % around their group, the same on every power-up.
  double ctr = kGroupCtr[g] * (1.0 + ((n * 7) % 9 - 4) * 0.025);
  if (n == faults_.Weak) ctr /= 3.0;
  if (n == faults_.Dead) ctr = 0;
  return ctr;
}

int AnalogueBehaviour::InputCounts(const Device& d, int n) const {
  if (faults_.NoVoltage) return 0;
  // The bench drives every input with the current the set point names.
  const double inMa = d.Reg(kRegCurSet) / 1000.0;
  return Clamp255(inMa * Ctr(n) * kLoadKohm / AdcVolts(d, Range(d)) * 255.0);
}

void AnalogueBehaviour::Convert(Device& d) {
  ++cycles_;
  // The reference source moves half way to its set point every cycle and then holds it.
  const double set = d.Reg(kRegCurSet);
  current_ += (set - current_) / 2;
  if (std::fabs(set - current_) < 1) current_ = set;
  int curAdc = int(std::lround(current_ / 4));
  if (faults_.Jitter) {
    std::uniform_int_distribution<int> j(-faults_.Jitter, faults_.Jitter);
    curAdc = std::max(0, curAdc + j(rng_));
  }
  const uint16_t rng = Range(d);
  if (!(d.Reg(kRegAdcRng) & 8)) d.SetReg(kRegAdcRng, rng);
  const double volts = AdcVolts(d, rng);
  const int drift = faults_.Drift ? cycles_ / 3 : 0;
  const uint16_t base = kRegValues;
  d.SetReg(base + 0, kBzvCounts);
  d.SetReg(base + 1, kPv1Counts);
  d.SetReg(base + 2, kPv2Counts);
  for (int g = 0; g < 3; ++g) {
    const int thm = Clamp255(current_ / 1000.0 * kThermRatio[g] * kLoadKohm / volts * 255.0);
    d.SetReg(uint16_t(base + 3 + g), uint16_t(std::min(thm + drift, 255)));
  }
  d.SetReg(base + 6, uint16_t(curAdc));
  d.SetReg(base + 7, kFvrCounts);
  for (int i = 0; i < 3; ++i)
    d.SetReg(uint16_t(base + 8 + i), d.Reg(uint16_t(kRegControl + 2 + i)));
  d.SetReg(base + 11, d.Reg(45));  // buzzer supervision limits: low byte BuzLow, high BuzHig
  d.SetReg(base + 12, kCalDifZero);
  for (int n = 1; n <= 36; ++n) {
    d.SetReg(uint16_t(base + 12 + n), uint16_t(InputCounts(d, n)));
    // Levels: what the input reads at the 1 V and at the 4 V range.
    const double inMa = faults_.NoVoltage ? 0 : d.Reg(kRegCurSet) / 1000.0;
    const int lo = Clamp255(inMa * Ctr(n) * kLoadKohm / 1.024 * 255.0);
    const int hi = Clamp255(inMa * Ctr(n) * kLoadKohm / 4.096 * 255.0);
    d.SetReg(uint16_t(kRegLevels + n - 1), uint16_t(lo | hi << 8));
  }
}

void AnalogueBehaviour::Refresh(Device& d, int64_t nowMs) {
  live_->Refresh(d, nowMs);
  Convert(d);
  d.SetReg(kRegCalSta, calSta_);
}

void AnalogueBehaviour::Written(Device& d, uint16_t reg, uint16_t cnt, int64_t nowMs) {
  live_->Written(d, reg, cnt, nowMs);
  const auto touches = [&](uint16_t beg, uint16_t n) { return reg < beg + n && reg + cnt > beg; };
  if (touches(kRegCalib, kCalibWords)) {
    for (uint16_t i = 0; i < kCalibWords; ++i) working_[i] = d.Reg(uint16_t(kRegCalib + i));
    calSta_ = 4;
    ShowRecord(d);
  } else if (touches(kRegThresholds, 36) || touches(kRegThmRef, 6)) {
    TakeViews(d);
    calSta_ = 4;
    ShowRecord(d);
  }
}

bool AnalogueBehaviour::Command(Device& d, uint16_t code, bool unlocked, int64_t nowMs) {
  if (code != kCmdBurnCalib && code != kCmdEraseCalib && code != kCmdEraseConfig)
    return live_->Command(d, code, unlocked, nowMs);
  if (!unlocked) {
    d.Note("calibration command refused: not unlocked");
    return true;
  }
  if (code == kCmdBurnCalib) {
    stored_ = working_;
    storedValid_ = true;
    calSta_ = 2;
    d.Note("calibration stored");
  } else if (code == kCmdEraseCalib) {
    stored_.fill(0);
    storedValid_ = false;
    d.Note("calibration erased");
  } else {
    d.EraseConfiguration();
    d.Note("configuration erased");
  }
  if (code != kCmdEraseConfig) Save(d);
  d.Restart(nowMs, false);
  return true;
}

std::unique_ptr<Behaviour> MakeAnalogue384() {
  return std::make_unique<AnalogueBehaviour>(MakeLive("384"));
}

// ---- the 382 -------------------------------------------------------------------------------

void Inspector382::Reset(Device& d) {
  live_->Reset(d);
  d.SetReg(kReg382Set, 4096);  // reference 4096 mV
  for (uint16_t r = kReg382Set + 1; r < kReg382Set + 4; ++r) d.SetReg(r, 0);
}

void Inspector382::Refresh(Device& d, int64_t nowMs) {
  live_->Refresh(d, nowMs);
  const double fvr = d.Reg(kReg382Set), volts = d.Reg(kReg382Set + 1), kohm = d.Reg(kReg382Set + 2),
               div = d.Reg(kReg382Set + 3);
  // The test current through an input: the voltage less a 0.7 V diode over the resistor, uA.
  const double ua = kohm > 0 && volts > 0.7 ? (volts - 0.7) * 1000 / kohm : 0;
  std::array<uint16_t, 35> v{};
  int64_t sum = 0;
  for (int n = 0; n < 16; ++n) {
    // Each optocoupler transfers 60 % of the current, spread by up to 10 %; 1 count per uA/4.
    const double ctr = 0.6 * (1.0 + ((n * 5) % 9 - 4) * 0.025);
    v[size_t(n)] = uint16_t(std::min(1023L, std::lround(ua * ctr / 4)));
    sum += v[size_t(n)];
  }
  const uint16_t ntc[4] = {512, 498, 505, 520};
  for (int i = 0; i < 4; ++i) v[size_t(16 + i)] = ntc[i];
  const auto u16 = [](double x) { return uint16_t(std::clamp(std::lround(x), 0L, 65535L)); };
  v[20] = u16(fvr / 16);                               // RefSet, counts
  v[21] = u16(fvr / 4096 * 1000);                      // RefAdc
  v[22] = u16(fvr);                                    // RefVal, thousandths
  v[23] = 128;                                         // LthAdc
  v[24] = u16(fvr / 2);                                // LthVal
  v[25] = u16(ua * 10);                                // CurSet, tenths of uA
  v[26] = u16(ua * 10);                                // CurVal
  v[27] = u16(div > 0 ? volts * 1000 / div * 10 : 0);  // DvsCur
  v[28] = 500;                                         // PwmVal, 50.0 %
  v[29] = u16(double(sum) / 16);                       // CecAdc
  v[30] = u16(ua * 6);                                 // CecVal: 60 % of the current, tenths
  v[31] = ua > 0 ? 6000 : 0;                           // CtrVal, 60.00 %
  v[32] = u16(volts * ua / 1000 * 1000);               // PwrVal, thousandths of mW
  v[33] = 200;                                         // SupAdc
  v[34] = 5000;                                        // SupVal
  for (int i = 0; i < 35; ++i) d.SetReg(uint16_t(kReg382Val + i), v[size_t(i)]);
}

std::unique_ptr<Behaviour> MakeInspector382() {
  return std::make_unique<Inspector382>(MakeLive("382"));
}

}  // namespace vekemu
