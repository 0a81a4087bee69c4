// Request handling of one emulated device.
#include "vekemu/device/device.h"

#include <algorithm>
#include <filesystem>

#include "common/datetime.h"
#include "common/errors.h"
#include "common/ini.h"
#include "vekemu/device/codes.h"

namespace vekemu {
namespace {

// Milliseconds per day, used by the clock words and the clock offset.
constexpr int64_t kMsPerDay = 86'400'000;
// 2000-01-01 on the 1970-based local clock.
const int64_t kEpoch2000Ms = vek::DaysFromCivil(2000, 1, 1) * kMsPerDay;

// Reads a big-endian word; callers check the length first.
uint16_t Word(const Bytes& b, size_t i) {
  return static_cast<uint16_t>(b[i] << 8 | b[i + 1]);
}
void PutWord(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
Bytes Exception(uint8_t fc, uint8_t code) {
  return {static_cast<uint8_t>(fc | 0x80), code};
}

// Factory alarm sequence: every input red, First Alarm flashing fast with horn and relay 1,
// Momentary flashing slow, Acknowledged steady slow, Ring Back steady and silent; test and
// horn buttons in their default functions.
std::vector<uint16_t> FactorySequence(uint16_t words) {
  // Words not set below stay 0, such as the alarm and ring-back timers.
  std::vector<uint16_t> s(words, 0);
  constexpr uint16_t kAll = 0xFFFF;
  // Records of up to 33 words use the short form with seven-word groups.
  if (words <= 33) {
    // Short group form: Alm (7), Ack (7), Rng (7), Mom (7), AckSil, RnbRes.
    const uint16_t alm[7] = {kAll, 0, kAll, kAll, kAll, kAll, 0};
    const uint16_t ack[7] = {kAll, 0, kAll, 0, 0, 0, 0};
    const uint16_t rng[7] = {kAll, 0, 0, 0, 0, 0, 0};
    const uint16_t mom[7] = {kAll, 0, 0, kAll, kAll, kAll, 0};
    for (int i = 0; i < 7; ++i)
      s[i] = alm[i], s[7 + i] = ack[i], s[14 + i] = rng[i], s[21 + i] = mom[i];
    // Only a 32- or 33-word record has room for the button word at 31: TstBtn in the low byte,
    // HrnBtn in the high byte.
    if (words > 31) s[31] = 7 | (7 << 8);  // TstBtn, HrnBtn
    return s;
  }
  // Group blocks of 34 words: Alm (8), Mom (8), Ack (8), AckSil, Rng (8), RnbRes.
  const uint16_t alm[8] = {kAll, 0, 0, kAll, kAll, kAll, kAll, 0};
  const uint16_t mom[8] = {kAll, 0, 0, 0, kAll, kAll, kAll, 0};
  const uint16_t ack[8] = {kAll, 0, 0, kAll, 0, 0, 0, 0};
  const uint16_t rng[8] = {kAll, 0, 0, 0, 0, 0, 0, 0};
  // 102 words or more hold three groups of 34, otherwise two. For example, 74 words give two
  // groups and a tail at 68.
  const int groups = words >= 102 ? 3 : 2;
  for (int g = 0; g < groups; ++g) {
    uint16_t* b = s.data() + 34 * g;
    for (int i = 0; i < 8; ++i)
      b[i] = alm[i], b[8 + i] = mom[i], b[16 + i] = ack[i], b[25 + i] = rng[i];
  }
  // For example, the 117-word record has three groups, so the tail is at 102 and TstBtn and HrnBtn
  // sit at 104 and 105.
  const size_t tail = 34 * groups;  // AlmTim, RngTim, then the buttons
  if (words == 117) {
    s[tail + 2] = 7, s[tail + 3] = 7;  // the 384 keeps TstBtn and HrnBtn in words of their own
  } else {
    s[tail + 2] = 7 | (7 << 8);
  }
  // The 383's records with a dimmer (74 and 80 words): brightness 1 and dim level 8 in word
  // 73 (bytes 146 and 147), the dimmer timer 0.
  if (words == 74 || words == 80) s[73] = 1 | (8 << 8);
  // The 384's record likewise: DimBrg 1 and DimLev 8 in word 110 (bytes 220 and 221).
  if (words == 117) s[110] = 1 | (8 << 8);
  return s;
}

// Key of a register in the state file, e.g. "R14" for register 14.
std::string RegKey(uint16_t r) {
  std::string k = "R";
  k += std::to_string(r);
  return k;
}
std::string Hex4(uint16_t v) {
  static const char* d = "0123456789ABCDEF";
  return std::string("0x") + d[v >> 12] + d[(v >> 8) & 15] + d[(v >> 4) & 15] + d[v & 15];
}

}  // namespace

// Always answers n bytes, zero-filled where the file is missing or shorter, and never returns an
// exception.
int Behaviour::FileRead(Device&, uint8_t f, uint32_t a, uint8_t n, Bytes& out) {
  out.assign(n, 0);
  auto it = files_.find(f);
  if (it == files_.end()) return 0;
  for (uint32_t i = 0; i < n && a + i < it->second.size(); ++i) out[i] = it->second[a + i];
  return 0;
}

// Grows the file with zeros to cover the write. For example, 4 bytes at 10 into an empty file give
// 14 bytes, the first 10 of them zero.
int Behaviour::FileWrite(Device&, uint8_t f, uint32_t a, const Bytes& data) {
  Bytes& file = files_[f];
  if (file.size() < a + data.size()) file.resize(a + data.size(), 0);
  std::copy(data.begin(), data.end(), file.begin() + a);
  return 0;
}

// The construction order matters. Revisions pick the map, fixed values and identity come first,
// then the factory configuration, then the state file, then explicit options (saved back). Reload
// makes the stored configuration the working one, and the loader learns of power-up with nowMs -1.
Device::Device(const ModelDesc& model, DeviceOptions opt)
    : model_(model), opt_(std::move(opt)), regs_(65536, 0), coils_(65536, 0) {
  if (opt_.BotRev >= 0)
    botRev_ = static_cast<uint8_t>(opt_.BotRev);
  else
    botRev_ = model_.BotRev;
  appRev_ = opt_.AppRev >= 0 ? static_cast<uint16_t>(opt_.AppRev) : model_.AppRev;
  // The first-generation panel carries its revision in the whole application word.
  map_ = model_.Map(model_.FixedBotReg ? 0 : appRev_);
  behaviour_ = model_.MakeBehaviour ? model_.MakeBehaviour() : std::make_unique<Behaviour>();
  if (model_.MakeBoot) boot_ = model_.MakeBoot(model_, opt_.Boot);
  // LoadState runs later and takes the validity from a kept Boot section, so that section wins
  // over this option.
  if (opt_.Boot.Erased) appValid_ = false;

  // Fixed values from the map go in first; the identity words below overwrite any of them at 0-3.
  for (const auto& [r, v] : map_.Fixed) regs_[r] = v;
  regs_[0] = BotReg();
  if (!model_.FixedBotReg) regs_[2] = BotReg();
  regs_[1] = AppReg();
  // Application checksum: a fixed function of the identity, as a real image would have one.
  regs_[3] = static_cast<uint16_t>((AppReg() * 40503u + BotReg() * 2654435761u) >> 7);
  if (Contains(map_.Regs, 13)) {
    // Register 13 is 1, or 0 on fixed-identity models, until the state file or the Serial option
    // replaces it.
    regs_[13] = model_.FixedBotReg ? 0 : 1;
    // Made on 2024-05-02 at 08:00 (seconds since 2000-01-01).
    const uint32_t mfg = static_cast<uint32_t>(
        (vek::DaysFromCivil(2024, 5, 2) - vek::DaysFromCivil(2000, 1, 1)) * 86'400 + 8 * 3600);
    regs_[11] = static_cast<uint16_t>(mfg), regs_[12] = static_cast<uint16_t>(mfg >> 16);
  }
  // FactoryConfig builds eeprom_ before LoadState, so every stored key has a factory default to
  // fall back on.
  FactoryConfig();
  LoadState();
  // Explicit options win over what the state file kept.
  bool save = false;
  if (!opt_.Unit.empty()) {
    // "erased" fills the production registers among 8-13 with 0xFFFF; any other non-empty value
    // fills them with 0.
    const uint16_t fill = opt_.Unit == "erased" ? 0xFFFF : 0;
    for (uint16_t r = 8; r <= 13; ++r) {
      RegKind kind{};
      if (Contains(map_.Regs, r, &kind) && kind == RegKind::Production) regs_[r] = fill, save = true;
    }
  }
  if (opt_.Serial >= 0 && Contains(map_.Regs, 13))
    regs_[13] = static_cast<uint16_t>(opt_.Serial), save = true;
  if (opt_.MfgDate >= 0 && Contains(map_.Regs, 11)) {
    regs_[11] = static_cast<uint16_t>(opt_.MfgDate);
    regs_[12] = static_cast<uint16_t>(opt_.MfgDate >> 16);
    save = true;
  }
  if (opt_.Node >= 0) {
    regs_[14] = static_cast<uint16_t>(opt_.Node);
    // The node is written into the stored copy too, otherwise Reload would restore the old
    // address.
    for (auto& [r, v] : eeprom_)
      if (r == 14) v = regs_[14];
    save = true;
  }
  // Saved only when an option changed something.
  if (save) SaveState();
  // Remembered for LoseNumber: Reload falls back to this unit number.
  powerUpNumber_ = regs_[13];
  Reload();
  if (boot_) boot_->Restarted(*this, -1, false);
}

Device::~Device() = default;

// High byte is the boot revision, low byte the model code. For example, revision 101 and code 0x12
// give 0x6512.
uint16_t Device::BotReg() const {
  if (model_.FixedBotReg) return model_.FixedBotReg;
  return static_cast<uint16_t>(botRev_ << 8 | model_.Code);
}

// Application revision in the high byte and AppLow in the low byte; fixed-identity models carry
// the whole revision.
uint16_t Device::AppReg() const {
  if (model_.FixedBotReg) return appRev_;
  return static_cast<uint16_t>((appRev_ & 0xFF) << 8 | model_.AppLow);
}

// Sets working registers only where the map has them, then takes every Config range into eeprom_.
// The stored copy therefore holds exactly the factory values just set.
void Device::FactoryConfig() {
  auto set = [&](uint16_t r, uint16_t v) {
    if (Contains(map_.Regs, r)) regs_[r] = v;
  };
  set(14, 1);
  // Timers: detection 5 ms, clearance 20 ms wherever the model keeps them.
  if (Contains(map_.Regs, 18) && !Contains(map_.Regs, 16)) {
    set(18, 5), set(19, 20);
    for (uint16_t r = 20; r <= 23; ++r) set(r, 500);  // output pulse times of the 493
  } else if (Contains(map_.Regs, 19)) {
    set(16, 0xFFFF), set(17, 0), set(18, 5), set(19, 20);  // horn on every input, no bell
  } else {
    set(16, 5), set(17, 20);
  }
  if (map_.SeqWords) {
    auto seq = FactorySequence(map_.SeqWords);
    // The sequence record starts at register 128.
    for (size_t i = 0; i < seq.size(); ++i) regs_[128 + i] = seq[i];
  }
  eeprom_.clear();
  for (const auto& r : map_.Regs)
    if (r.Kind == RegKind::Config)
      for (uint32_t a = r.Beg; a < static_cast<uint32_t>(r.Beg) + r.Cnt; ++a)
        eeprom_.push_back({static_cast<uint16_t>(a), regs_[a]});
}

// A missing file is fine and leaves factory values. A missing folder, or a file kept for another
// model, throws. Keys absent from the file keep the current values.
void Device::LoadState() {
  if (opt_.StateFile.empty()) return;
  const auto dir = std::filesystem::absolute(opt_.StateFile).parent_path();
  if (!std::filesystem::is_directory(dir))
    throw vek::EVekError("state file " + opt_.StateFile + ": folder " + dir.string() +
                         " does not exist");
  if (!std::filesystem::exists(opt_.StateFile)) return;
  vek::TIniFile ini(opt_.StateFile);
  const std::string owner = ini.ReadString("Device", "Model", "");
  if (owner != model_.Name)
    throw vek::EVekError("state file " + opt_.StateFile + " belongs to model \"" + owner +
                         "\", not " + model_.Name);
  // Only the stored copy is read here; the working registers get it at Reload.
  for (auto& [r, v] : eeprom_) v = static_cast<uint16_t>(ini.ReadInteger("Eeprom", RegKey(r), v));
  // A Boot section sets bootKept_, so SaveState writes it back.
  if (ini.SectionExists("Boot")) {
    regs_[1] = static_cast<uint16_t>(ini.ReadInteger("Boot", "App", regs_[1]));
    regs_[3] = static_cast<uint16_t>(ini.ReadInteger("Boot", "Crc", regs_[3]));
    appValid_ = ini.ReadInteger("Boot", "Valid", 1) != 0;
    bootKept_ = true;
  }
  for (const auto& range : map_.Regs)
    if (range.Kind == RegKind::Production)
      for (uint32_t a = range.Beg; a < static_cast<uint32_t>(range.Beg) + range.Cnt; ++a)
        regs_[a] = static_cast<uint16_t>(ini.ReadInteger("Production", RegKey(a), regs_[a]));
}

// Only the four sections are rewritten; any other sections in the file stay. Boot is written only
// once bootKept_ is set. Errors throw, and the callers after construction turn them into notes.
void Device::SaveState() {
  if (opt_.StateFile.empty()) return;
  vek::TIniFile ini(opt_.StateFile);
  ini.EraseSection("Device"), ini.EraseSection("Eeprom"), ini.EraseSection("Production");
  ini.EraseSection("Boot");
  ini.WriteString("Device", "Model", model_.Name);
  for (const auto& [r, v] : eeprom_) ini.WriteInteger("Eeprom", RegKey(r), v);
  for (const auto& range : map_.Regs)
    if (range.Kind == RegKind::Production)
      for (uint32_t a = range.Beg; a < static_cast<uint32_t>(range.Beg) + range.Cnt; ++a)
        ini.WriteInteger("Production", RegKey(a), regs_[a]);
  if (bootKept_) {
    ini.WriteInteger("Boot", "App", regs_[1]);
    ini.WriteInteger("Boot", "Crc", regs_[3]);
    ini.WriteInteger("Boot", "Valid", appValid_ ? 1 : 0);
  }
  ini.UpdateFile();
}

// Power-up: the stored configuration becomes the working one and its address the one in use.
void Device::Reload() {
  // Stored values overwrite the working registers, so configuration written without a store is
  // lost over a restart.
  for (const auto& [r, v] : eeprom_) regs_[r] = v;
  if (opt_.LoseNumber && Contains(map_.Regs, 13) && regs_[13] != powerUpNumber_) {
    regs_[13] = powerUpNumber_;
    Note("unit number lost over the restart");
  }
  // Address 0 is served as 1.
  node_ = static_cast<uint8_t>(regs_[14] ? regs_[14] : 1);
  regs_[kRegCmd] = 0;  // boot state: the application runs
  eepState_ = 1;
  // The command sequence starts over: a command needs a fresh 0 (and unlock) after this.
  armed_ = unlocked_ = false;
  restarting_ = false;
  behaviour_->Reset(*this);
}

// Saves, and turns a failure into a note instead of an exception.
void Device::KeepState() {
  try {
    SaveState();
  } catch (const vek::EVekError& e) {
    Note(std::string("could not keep the state: ") + e.what());
  }
}

void Device::EraseConfiguration() {
  // A copy of all 65536 registers, so the working values can be put back after FactoryConfig.
  const std::vector<uint16_t> working = regs_;
  FactoryConfig();
  // FactoryConfig sets the working registers too; they stay as they were until the restart.
  for (const auto& [r, v] : eeprom_) regs_[r] = working[r];
  eepState_ = 2;
  try {
    SaveState();
  } catch (const vek::EVekError& e) {
    Note(std::string("could not keep the EEPROM: ") + e.what());
  }
}

// The working configuration becomes the stored one and is saved at once.
void Device::Store() {
  for (auto& [r, v] : eeprom_) v = regs_[r];
  eepState_ = 2;
  try {
    SaveState();
  } catch (const vek::EVekError& e) {
    Note(std::string("could not keep the EEPROM: ") + e.what());
  }
}

// A restart ends on the first request at or after restartEnd_. The loader is told the end time,
// not nowMs, and that request is answered because restarting_ is now false.
bool Device::Silent(int64_t nowMs) {
  if (restarting_ && nowMs >= restartEnd_) {
    Reload();
    Note("restarted, address " + std::to_string(node_));
    if (boot_) boot_->Restarted(*this, restartEnd_, restartBoot_);
    restartBoot_ = false;
  }
  return restarting_;
}

void Device::Restart(int64_t nowMs, bool intoBoot) {
  // Registers stay unchanged until Silent reloads them; until then every request goes unanswered.
  restarting_ = true;
  restartBoot_ = intoBoot;
  restartEnd_ = nowMs + opt_.RestartMs;
  armed_ = unlocked_ = false;
  // -1 is not 0, so an unlock as the first word after a restart counts as the uploader's reset
  // request.
  lastCode_ = -1;
  Note(std::string("restarting for ") + std::to_string(opt_.RestartMs) + " ms" +
       (intoBoot ? " into the boot loader" : ""));
}

// Boot revisions 100-199 use 64-byte segments, all others 32. For example, BotReg 0x6512 has
// revision 101, giving 64.
int Device::SegmentSize() const {
  const int rev = BotReg() >> 8;
  return rev >= 100 && rev <= 199 ? 64 : 32;
}

void Device::SetApplication(uint16_t ident, uint16_t crc, bool valid) {
  regs_[1] = ident, regs_[3] = crc;
  SetAppValid(valid);
}

// bootKept_ makes every later save carry the Boot section.
void Device::SetAppValid(bool valid) {
  appValid_ = valid;
  bootKept_ = true;
  try {
    SaveState();
  } catch (const vek::EVekError& e) {
    Note(std::string("could not keep the application: ") + e.what());
  }
}

int64_t Device::ClockMs() const {
  // An injected WallMs replaces the local clock. The result is ms since 2000, plus the offset left
  // by clock writes.
  const int64_t wall = opt_.WallMs ? opt_.WallMs() : vek::NowLocal().ms - kEpoch2000Ms;
  return wall + clockOffset_;
}

// Hands the notes over and leaves the list empty.
std::vector<std::string> Device::TakeNotes() {
  std::vector<std::string> n;
  n.swap(notes_);
  return n;
}

// Milliseconds of the day go in two words, low first, then days since 2000. For example, t = 1 day
// + 5000 ms gives 5000, 0, 1. A negative time reads as 0.
void Device::RefreshStatus() {
  if (map_.ClockBase) {
    const int64_t t = std::max<int64_t>(ClockMs(), 0);
    const uint32_t tim = static_cast<uint32_t>(t % kMsPerDay);
    regs_[map_.ClockBase] = static_cast<uint16_t>(tim);
    regs_[map_.ClockBase + 1] = static_cast<uint16_t>(tim >> 16);
    regs_[map_.ClockBase + 2] = static_cast<uint16_t>(t / kMsPerDay);
  }
  // The low three bits of each flag register carry eepState_; the other bits are kept.
  for (uint16_t r : map_.FlagRegs) regs_[r] = static_cast<uint16_t>((regs_[r] & ~7u) | eepState_);
}

// The order matters: a restart in progress swallows the request, then the loader takes it if
// active, and only then are live words refreshed for the application.
std::optional<Bytes> Device::Handle(const Bytes& pdu, int64_t nowMs) {
  if (Silent(nowMs) || pdu.empty()) return std::nullopt;
  if (boot_ && boot_->Active(*this, nowMs)) return boot_->Serve(*this, pdu, nowMs);
  behaviour_->Refresh(*this, nowMs);
  RefreshStatus();
  return Serve(pdu, nowMs);
}

std::optional<Bytes> Device::Serve(const Bytes& pdu, int64_t nowMs) {
  switch (pdu[0]) {
    case 0x01:
    case 0x02:  // coils and discrete inputs share one bit space
      return ReadCoils(pdu);
    case 0x03:
    case 0x04:  // holding and input registers share one register space
      return ReadRegs(pdu);
    case 0x05:
      return WriteCoil(pdu);
    case 0x08:
      return Echo(pdu);
    case 0x10:
      return WriteRegs(pdu, nowMs);
    case 0x14:
      return FileRead(pdu);
    case 0x15:
      return FileWrite(pdu);
    default:
      return Exception(pdu[0], kExcFunction);
  }
}

Bytes Device::ReadRegs(const Bytes& pdu) {
  const uint8_t fc = pdu[0];
  if (pdu.size() != 5) return Exception(fc, kExcValue);
  const uint16_t a = Word(pdu, 1), n = Word(pdu, 3);
  if (n < 1 || n > 125) return Exception(fc, kExcValue);
  // Computed in int, so a range past 0xFFFF gets an address exception.
  if (a + n > 65536) return Exception(fc, kExcAddress);
  for (uint32_t r = a; r < static_cast<uint32_t>(a) + n; ++r) {
    RegKind k;
    // Every register must be mapped, and write-only ranges refuse reads.
    if (!Contains(map_.Regs, static_cast<uint16_t>(r), &k) || k == RegKind::WriteOnly)
      return Exception(fc, kExcAddress);
  }
  // The model may veto the read with its own exception code.
  if (const int e = behaviour_->ReadCheck(*this, a, n)) return Exception(fc, uint8_t(e));
  Bytes out{fc, static_cast<uint8_t>(2 * n)};
  for (uint32_t r = a; r < static_cast<uint32_t>(a) + n; ++r)
    PutWord(out, regs_[r]);  // register 15 holds the boot state (0: application running)
  return out;
}

// The first pass checks every register, so a refused request changes nothing. The second pass
// writes.
Bytes Device::WriteRegs(const Bytes& pdu, int64_t nowMs) {
  const uint8_t fc = pdu[0];
  if (pdu.size() < 6) return Exception(fc, kExcValue);
  const uint16_t a = Word(pdu, 1), n = Word(pdu, 3);
  const uint8_t bc = pdu[5];
  if (n < 1 || n > 123 || bc != 2 * n || pdu.size() != 6u + bc) return Exception(fc, kExcValue);
  if (a + n > 65536) return Exception(fc, kExcAddress);
  bool clock = false;
  for (uint32_t r = a; r < static_cast<uint32_t>(a) + n; ++r) {
    RegKind k;
    if (!Contains(map_.Regs, static_cast<uint16_t>(r), &k)) return Exception(fc, kExcAddress);
    switch (k) {
      case RegKind::Identity:
      case RegKind::Descriptor:
      case RegKind::Status:
      case RegKind::Events:
        return Exception(fc, kExcAddress);
      case RegKind::Config:
      case RegKind::Production:
      case RegKind::Calib:
        // Config, production and calibration words need the unlock sequence on register 15 first.
        if (!unlocked_) {
          Note("write of register " + std::to_string(r) + " refused: not unlocked");
          return Exception(fc, kExcRefused);
        }
        break;
      case RegKind::Clock:
        clock = true;
        break;
      default:
        break;
    }
    const uint16_t v = Word(pdu, 6 + 2 * (r - a));
    // The address must lie in 1..ModIdfMax, or the whole write is refused.
    if (r == 14 && (v < 1 || v > model_.ModIdfMax)) return Exception(fc, kExcValue);
  }
  int64_t oldClock = 0;
  // The clock is read before the words change, so the offset can be taken from the difference.
  if (clock) oldClock = ClockMs();
  bool production = false, config = false, command = false;
  uint16_t commandValue = 0;
  for (uint32_t r = a; r < static_cast<uint32_t>(a) + n; ++r) {
    RegKind k = RegKind::Live;
    Contains(map_.Regs, static_cast<uint16_t>(r), &k);
    const uint16_t v = Word(pdu, 6 + 2 * (r - a));
    // The command word is not stored; it runs after every other word is written.
    if (k == RegKind::Command) {
      command = true, commandValue = v;
      continue;
    }
    regs_[r] = v;
    production |= k == RegKind::Production;
    config |= k == RegKind::Config;
  }
  if (clock) {
    // The clock words as they now stand give the new time; the offset keeps it running.
    const uint32_t tim = regs_[map_.ClockBase] | static_cast<uint32_t>(regs_[map_.ClockBase + 1])
                                                     << 16;
    const int64_t set = static_cast<int64_t>(regs_[map_.ClockBase + 2]) * kMsPerDay + tim;
    // The offset accumulates: ClockMs afterwards returns the time set plus the time elapsed since.
    clockOffset_ += set - oldClock;
  }
  // The flag bits read 4 until Store or EraseConfiguration sets 2, or Reload sets 1.
  if (config) eepState_ = 4;
  // Production data is saved at once, without a store command.
  if (production) {
    try {
      SaveState();
    } catch (const vek::EVekError& e) {
      Note(std::string("could not keep the production data: ") + e.what());
    }
  }
  behaviour_->Written(*this, a, n, nowMs);
  // The command runs after Written, so the model sees the other words of the same request first.
  if (command) DoCommand(commandValue, nowMs);
  Bytes out{fc};
  PutWord(out, a), PutWord(out, n);
  return out;
}

// A 0 arms; the unlock word arms and unlocks; any other code uses both up. For example, 0, 0x5AA5,
// 0x8888 stores, while 0, 0x8888 is refused.
void Device::DoCommand(uint16_t code, int64_t nowMs) {
  const int last = lastCode_;
  lastCode_ = code;
  if (code == 0) {
    armed_ = true, unlocked_ = false;
    return;
  }
  if (code == kCmdUnlock) {
    armed_ = unlocked_ = true;
    // The uploader's reset request: the unlock word without a 0 before it, then the restart.
    bootRequest_ = last != 0;
    return;
  }
  const bool armed = armed_, unlocked = unlocked_;
  armed_ = unlocked_ = false;
  if (!armed) {
    // An unarmed code is offered to the model first as a held key.
    if (behaviour_->Repeat(*this, code, nowMs)) return;
    Note("command " + Hex4(code) + " ignored: not preceded by 0");
    return;
  }
  if (code == kCmdStore || code == kCmdRestart) {
    if (!unlocked) {
      Note(std::string(code == kCmdStore ? "store" : "restart") + " refused: not unlocked");
      return;
    }
    if (code == kCmdStore) {
      Store();
      Note("configuration stored");
    } else {
      // Into the boot loader only when the last unlock was a reset request and the model has a
      // loader.
      Restart(nowMs, bootRequest_ && boot_);
    }
    return;
  }
  if (!behaviour_->Command(*this, code, unlocked, nowMs))
    Note("command " + Hex4(code) + " has no effect here");
}

// Every coil must lie in a mapped range. Bits are packed from the low bit up. For example, n = 10
// gives 2 bytes, and coil a + 9 is bit 1 of the second byte.
Bytes Device::ReadCoils(const Bytes& pdu) {
  const uint8_t fc = pdu[0];
  if (pdu.size() != 5) return Exception(fc, kExcValue);
  const uint16_t a = Word(pdu, 1), n = Word(pdu, 3);
  if (n < 1 || n > 2000) return Exception(fc, kExcValue);
  for (uint32_t c = a; c < static_cast<uint32_t>(a) + n; ++c) {
    bool ok = false;
    for (const auto& r : map_.Coils) ok |= c >= r.Beg && c - r.Beg < r.Cnt;
    if (!ok) return Exception(fc, kExcAddress);
  }
  Bytes out{fc, static_cast<uint8_t>((n + 7) / 8)};
  out.resize(2 + (n + 7) / 8, 0);
  for (uint32_t i = 0; i < n; ++i)
    if (coils_[a + i]) out[2 + i / 8] |= static_cast<uint8_t>(1 << (i % 8));
  return out;
}

Bytes Device::WriteCoil(const Bytes& pdu) {
  const uint8_t fc = pdu[0];
  // The low value byte must be 0, and the reply echoes the request.
  if (pdu.size() != 5 || pdu[4] != 0) return Exception(fc, kExcValue);
  const uint16_t a = Word(pdu, 1);
  bool ok = false;
  for (const auto& r : map_.Coils) ok |= a >= r.Beg && a - r.Beg < r.Cnt;
  if (!ok) return Exception(fc, kExcAddress);
  coils_[a] = pdu[3] ? 1 : 0;  // 0xFF (or any non-zero value byte) switches it on
  return pdu;
}

Bytes Device::Echo(const Bytes& pdu) {
  if (pdu.size() != 5) return Exception(pdu[0], kExcValue);
  if (Word(pdu, 1) != 0) return Exception(pdu[0], kExcFunction);  // only "return query data"
  return pdu;
}

// 0x14 in this family's forms: reference type 4 (file, 16-bit address), type 5 (RTU file with a
// 24-bit address, or the event log by sequence number).
Bytes Device::FileRead(const Bytes& pdu) {
  const uint8_t fc = pdu[0];
  if (model_.Files == FileKind::None) return Exception(fc, kExcFunction);
  if (pdu.size() < 3) return Exception(fc, kExcValue);
  const uint8_t ref = pdu[2];
  Bytes data;
  int exc = 0;
  if (ref == 4 && model_.Files == FileKind::Panel) {
    if (pdu[1] != 5 || pdu.size() != 7) return Exception(fc, kExcValue);
    const uint8_t n = pdu[6];
    if (n < 1 || n > 100) return Exception(fc, kExcValue);
    const uint32_t a = Word(pdu, 4);
    // Address plus count must stay inside the 16-bit byte space.
    if (a + n > 65536) return Exception(fc, kExcAddress);
    exc = behaviour_->FileRead(*this, pdu[3], a, n, data);
  } else if (ref == 5 && model_.Files == FileKind::RtuFiles) {
    if (pdu[1] != 6 || pdu.size() != 8) return Exception(fc, kExcValue);
    const uint8_t n = pdu[7];
    if (n < 1 || n >= 245) return Exception(fc, kExcValue);
    // A 24-bit byte address in bytes 4-6, with the file number in byte 3.
    const uint32_t a = static_cast<uint32_t>(pdu[4]) << 16 | pdu[5] << 8 | pdu[6];
    exc = behaviour_->FileRead(*this, pdu[3], a, n, data);
  } else if (ref == 5 && model_.Files == FileKind::Sequence) {
    if (pdu[1] != 6 || pdu.size() != 8) return Exception(fc, kExcValue);
    const uint8_t n = pdu[7];
    if (n < 1 || n >= 248) return Exception(fc, kExcValue);
    // A 32-bit sequence number in bytes 3-6, with no file number.
    const uint32_t s = static_cast<uint32_t>(pdu[3]) << 24 | pdu[4] << 16 | pdu[5] << 8 | pdu[6];
    exc = behaviour_->SequenceRead(*this, s, n, data);
    if (exc) return Exception(fc, static_cast<uint8_t>(exc));
    // The reply never exceeds the n bytes asked for, even if the model returned more.
    if (data.size() > n) data.resize(n);
    Bytes out{fc, static_cast<uint8_t>(data.size() + 1), static_cast<uint8_t>(data.size())};
    out.insert(out.end(), data.begin(), data.end());
    return out;
  } else {
    return Exception(fc, kExcAddress);
  }
  if (exc) return Exception(fc, static_cast<uint8_t>(exc));
  // The response length is data + 2, the subrequest length data + 1, then the reference type.
  Bytes out{fc, static_cast<uint8_t>(data.size() + 2), static_cast<uint8_t>(data.size() + 1), ref};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes Device::FileWrite(const Bytes& pdu) {
  const uint8_t fc = pdu[0];
  if (model_.Files == FileKind::None) return Exception(fc, kExcFunction);
  if (pdu.size() < 3) return Exception(fc, kExcValue);
  const uint8_t ref = pdu[2];
  if (ref == 4 && model_.Files == FileKind::Panel) {
    if (pdu.size() < 7) return Exception(fc, kExcValue);
    const uint8_t n = pdu[6];
    // The request's byte count must be n + 5, and the PDU must end exactly after the n data bytes.
    if (n < 1 || n > 100 || pdu[1] != n + 5 || pdu.size() != 7u + n)
      return Exception(fc, kExcValue);
    const uint32_t a = Word(pdu, 4);
    if (a + n > 65536) return Exception(fc, kExcAddress);
    const int exc = behaviour_->FileWrite(*this, pdu[3], a, Bytes(pdu.begin() + 7, pdu.end()));
    if (exc) return Exception(fc, static_cast<uint8_t>(exc));
    // The reply is a fixed header: two bytes follow, reference type 4, and the count written.
    return {fc, 0x02, 0x04, n};
  }
  if (ref == 5 && model_.Files == FileKind::RtuFiles) {
    if (pdu.size() < 8) return Exception(fc, kExcValue);
    const uint8_t n = pdu[7];
    // As for type 4, but with a 24-bit address: the byte count is n + 6 and the data starts at
    // byte 8.
    if (n < 1 || n >= 245 || pdu[1] != n + 6 || pdu.size() != 8u + n)
      return Exception(fc, kExcValue);
    const uint32_t a = static_cast<uint32_t>(pdu[4]) << 16 | pdu[5] << 8 | pdu[6];
    uint8_t took = 0;
    const int exc =
        behaviour_->FileWriteCount(*this, pdu[3], a, Bytes(pdu.begin() + 8, pdu.end()), took);
    if (exc) return Exception(fc, static_cast<uint8_t>(exc));
    // The echoed header carries the number of bytes the device took.
    return {fc, 0x06, 0x05, pdu[3], pdu[4], pdu[5], pdu[6], took};
  }
  // Any other reference type or model pairing gets an address exception.
  return Exception(fc, kExcAddress);
}

}  // namespace vekemu
