// The rack RTU's file slots, their descriptors, the block transfers and the erase commands.
#include "vekemu/rtu/files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "vekemu/device/device.h"
#include "vekemu/wire/frames.h"

namespace vekemu {

// Each slot has its name, the file number used by file requests, and the first of the 14 registers
// that Publish fills for it. The slots run in active/back pairs (F then B), which Promote relies
// on.
const std::array<RtuSlot, 6> kRtuSlots = {{{"F1", 0xF1, 0x0F10},
                                           {"B1", 0xB1, 0x0B10},
                                           {"F2", 0xF2, 0x0F20},
                                           {"B2", 0xB2, 0x0B20},
                                           {"F3", 0xF3, 0x0F30},
                                           {"B3", 0xB3, 0x0B30}}};

// The name is uppercased before each comparison, so lookup ignores case.
const RtuSlot* FindRtuSlot(const std::string& name) {
  for (const RtuSlot& s : kRtuSlots) {
    std::string n = name;
    for (char& c : n) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (n == s.Name) return &s;
  }
  return nullptr;
}

namespace {

constexpr size_t kHeader = 64;
constexpr size_t kTrailer = 8;

// Reads little-endian bytes, counting any byte past the end as zero. A short file therefore yields
// partial values rather than reading outside the buffer.
uint32_t Le32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    if (at + i < b.size()) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

uint16_t Le16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(Le32(b, at) & 0xFFFF);
}

// Which slots each erase command clears (indexes into kRtuSlots); events/NvRam clears none.
// The status code each command leaves when it has finished.
struct EraseCmd {
  uint16_t Code;
  std::vector<int> Slots;
  bool Events;
  uint16_t Done;
};
// An events erase (0xEBB0) clears no slot and reports in the event register instead of the
// file-erase register.
const std::vector<EraseCmd>& EraseCmds() {
  static const std::vector<EraseCmd> c = {{0xEAF1, {0, 1}, false, kRtuApplicErased},
                                          {0xEAF2, {2, 3}, false, kRtuConfigErased},
                                          {0xEAF3, {4, 5}, false, kRtuEncapsErased},
                                          {0xEAE0, {0, 1, 2, 3, 4, 5}, false, kRtuAllErased},
                                          {0xEAEF, {0, 1, 2, 3, 4, 5}, false, kRtuFlashErased},
                                          {0xEBB0, {}, true, kRtuEventsErased}};
  return c;
}

}  // namespace

// Adds the little-endian 32-bit words between the 64-byte header and the 8-byte trailer, pads a
// final partial word with zeros, and returns the complement. For example, a body of 01 00 00 00 02
// gives words 1 and 2, a sum of 3 and a result of 0xFFFFFFFC. A file of 72 bytes or fewer sums to
// 0 and gives 0xFFFFFFFF.
uint32_t RtuBodySum(const Bytes& file) {
  uint32_t s = 0;
  if (file.size() > kHeader + kTrailer) {
    const size_t end = file.size() - kTrailer;
    for (size_t at = kHeader; at < end; at += 4) {
      uint32_t w = 0;
      for (size_t i = 0; i < 4 && at + i < end; ++i)
        w |= static_cast<uint32_t>(file[at + i]) << (8 * i);
      s += w;
    }
  }
  return ~s;
}

void RtuFiles::Reset(Device& d) {
  // Only the first Reset loads options, capacities and presets. Later restarts keep the slots as
  // they are.
  if (loaded_) return;  // the flash keeps its files over a restart
  loaded_ = true;
  opt_ = d.Options().RtuFiles;
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    const std::string name = kRtuSlots[i].Name;
    const auto cap = opt_.Capacities.find(name);
    // A per-slot capacity wins over the common one.
    s.space = cap == opt_.Capacities.end() ? opt_.Capacity : cap->second;
    const auto pre = opt_.Presets.find(name);
    if (pre == opt_.Presets.end()) continue;
    std::ifstream in(pre->second, std::ios::binary);
    if (!in) {
      d.Note("rtu: preset file " + pre->second + " cannot be read; slot " + name + " stays empty");
      continue;
    }
    s.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    Check(s);
  }
  Publish(d, 0);
}

int RtuFiles::SlotOf(uint8_t f) const {
  for (size_t i = 0; i < kRtuSlots.size(); ++i)
    if (kRtuSlots[i].File == f) return static_cast<int>(i);
  return -1;
}

// Header: size and version fields, header CRC; body: the stored checksum, and the trailer's
// length and checksum.
void RtuFiles::Check(Slot& s) {
  const Bytes& b = s.data;
  // A check always ends any write-busy period of the slot.
  s.busyUntil = 0;
  s.cal = RtuBodySum(b);
  if (b.empty()) {
    s.state = kRtuEmpty, s.ver = 0, s.age = 0, s.sum = 0, s.cal = 0;
    return;
  }
  // The stored checksum is at offset 48, the version at 52 and the age at 40. These are read even
  // when the header then proves bad.
  s.sum = Le32(b, 48);
  s.ver = Le16(b, 52);
  s.age = Le32(b, 40);
  // The header is valid only if the file is at least 72 bytes long, the word at 54 equals 64, the
  // length at 44 equals the size minus 64, and the CRC over bytes 0-61 matches the word at 62. For
  // a 100-byte file the word at 44 must be 36.
  const bool header = b.size() >= kHeader + kTrailer && Le16(b, 54) == kHeader &&
                      Le32(b, 44) == b.size() - kHeader && Crc16(b.data(), 62) == Le16(b, 62);
  if (!header) {
    s.state = kRtuBadHeader;
    return;
  }
  const size_t trailer = b.size() - kTrailer;
  // The body must match its stored checksum. The trailer must hold the body length (for a 100-byte
  // file, 28 at offset 92) followed by that same checksum.
  const bool body =
      s.cal == s.sum && Le32(b, trailer) == trailer - kHeader && Le32(b, trailer + 4) == s.sum;
  s.state = body ? kRtuValid : kRtuBadSum;
}

// For each slot, space, size, age and stored sum go out as low/high word pairs, followed by the
// version, the state, the remaining busy time and the computed sum.
void RtuFiles::Publish(Device& d, int64_t nowMs) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    uint32_t ban = 0;
    // The busy time is the larger of the remaining erase and write periods, and at least 1 while
    // either runs. An erase ending at 5000 read at 4200 gives 800.
    if (erasing_) ban = static_cast<uint32_t>(std::max<int64_t>(1, eraseEnd_ - nowMs));
    if (s.state == kRtuWriting)
      ban = std::max(ban, static_cast<uint32_t>(std::max<int64_t>(1, s.busyUntil - nowMs)));
    uint32_t siz = static_cast<uint32_t>(s.data.size());
    // The BadResume offset is added only while a slot is being written.
    if (s.state == kRtuWriting) siz += opt_.BadResume;
    const uint32_t words[] = {s.space, siz, s.age, s.sum};
    const uint16_t r = kRtuSlots[i].Reg;
    for (int k = 0; k < 4; ++k) {
      d.SetReg(static_cast<uint16_t>(r + 2 * k), static_cast<uint16_t>(words[k] & 0xFFFF));
      d.SetReg(static_cast<uint16_t>(r + 2 * k + 1), static_cast<uint16_t>(words[k] >> 16));
    }
    d.SetReg(static_cast<uint16_t>(r + 8), s.ver);
    d.SetReg(static_cast<uint16_t>(r + 9), s.state);
    d.SetReg(static_cast<uint16_t>(r + 10), static_cast<uint16_t>(ban & 0xFFFF));
    d.SetReg(static_cast<uint16_t>(r + 11), static_cast<uint16_t>(ban >> 16));
    d.SetReg(static_cast<uint16_t>(r + 12), static_cast<uint16_t>(s.cal & 0xFFFF));
    d.SetReg(static_cast<uint16_t>(r + 13), static_cast<uint16_t>(s.cal >> 16));
  }
  d.SetReg(kRtuEraseReg, filErs_);
  // The event register is left untouched until an events erase has finished.
  if (evnErs_ != 0) d.SetReg(kRtuEventReg, evnErs_);
}

// now_ is recorded here because FileWriteCount has no clock and takes its deadlines from it.
void RtuFiles::Refresh(Device& d, int64_t nowMs) {
  now_ = nowMs;
  for (Slot& s : slots_)
    if (s.state == kRtuWriting && nowMs >= s.busyUntil) Check(s);
  if (erasing_ && nowMs >= eraseEnd_) {
    erasing_ = false;
    for (const EraseCmd& c : EraseCmds()) {
      if (c.Code != eraseCode_) continue;
      (c.Events ? evnErs_ : filErs_) = opt_.EraseFail ? kRtuEraseFailed : c.Done;
      if (opt_.EraseFail) continue;
      for (int i : c.Slots) {
        Slot& s = slots_[static_cast<size_t>(i)];
        s.data.clear();
        Check(s);
      }
    }
  }
  Publish(d, nowMs);
}

void RtuFiles::Written(Device& d, uint16_t reg, uint16_t cnt, int64_t nowMs) {
  // Only a write covering the erase register starts a command, where reg <= kRtuEraseReg < reg +
  // cnt.
  if (kRtuEraseReg < reg || kRtuEraseReg >= reg + cnt) {
    Publish(d, nowMs);
    return;
  }
  const uint16_t code = d.Reg(kRtuEraseReg);
  bool known = false;
  for (const EraseCmd& c : EraseCmds()) known = known || c.Code == code;
  if (!known || erasing_) {
    d.Note(erasing_ ? "rtu: erase command while erasing ignored"
                    : "rtu: unknown file-system command ignored");
    Publish(d, nowMs);
    return;
  }
  eraseCode_ = code;
  erasing_ = true;
  eraseStart_ = nowMs;
  eraseEnd_ = nowMs + opt_.EraseMs;
  (code == 0xEBB0 ? evnErs_ : filErs_) = 0;
  if (code == 0xEBB0) d.SetReg(kRtuEventReg, 0);
  // Refreshing at once means that with an erase time of 0 the command finishes within this call.
  Refresh(d, nowMs);
}

int RtuFiles::FileRead(Device&, uint8_t f, uint32_t a, uint8_t n, Bytes& out) {
  const int i = SlotOf(f);
  if (i < 0) return kExcAddress;
  const Slot& s = slots_[static_cast<size_t>(i)];
  // 6 is returned while the whole file system erases or this slot is being written.
  if (erasing_ || s.state == kRtuWriting) return 6;  // busy
  // The sum is taken in 64 bits so that a large offset cannot wrap past the check.
  if (static_cast<uint64_t>(a) + n > s.data.size()) return kExcAddress;
  out.assign(s.data.begin() + a, s.data.begin() + a + n);
  return 0;
}

int RtuFiles::FileWrite(Device& d, uint8_t f, uint32_t a, const Bytes& data) {
  uint8_t accepted = 0;
  return FileWriteCount(d, f, a, data, accepted);
}

// Uploads go to the back copies: a block at the end of the file appends, a block inside it
// cuts the file there and rewrites from that point (offset 0 starts the file anew).
int RtuFiles::FileWriteCount(Device&, uint8_t f, uint32_t a, const Bytes& data, uint8_t& accepted) {
  // accepted is cleared first, so every early error reports 0 bytes taken.
  accepted = 0;
  const int i = SlotOf(f);
  if (i < 0) return kExcAddress;
  // Only the back slots, whose names start with 'B', accept writes.
  if (kRtuSlots[static_cast<size_t>(i)].Name[0] != 'B') return kExcRefused;
  if (erasing_) return 6;
  Slot& s = slots_[static_cast<size_t>(i)];
  // The offset may equal the current size, which appends, or fall inside the file, which truncates
  // the file there. With a 100-byte file, 100 appends, 40 cuts to 40 bytes and writes from there,
  // and 101 fails.
  if (a > s.data.size() || a >= s.space) return kExcAddress;
  // The amount taken is capped by the space left in the slot and by AcceptMax when that is set.
  size_t take = std::min<size_t>(data.size(), s.space - a);
  if (opt_.AcceptMax >= 0) take = std::min<size_t>(take, static_cast<size_t>(opt_.AcceptMax));
  s.data.resize(a);
  s.data.insert(s.data.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
  s.state = kRtuWriting;
  // The deadline counts from the time of the last Refresh, not from the time of this call.
  s.busyUntil = now_ + opt_.VerifyMs;
  accepted = static_cast<uint8_t>(take);
  return 0;
}

// Unlike FindRtuSlot, this match is exact and case-sensitive. An unknown name returns a shared
// empty buffer.
const Bytes& RtuFiles::Contents(const std::string& slot) const {
  static const Bytes none;
  for (size_t i = 0; i < kRtuSlots.size(); ++i)
    if (slot == kRtuSlots[i].Name) return slots_[i].data;
  return none;
}

void RtuFiles::Promote(Device& d) {
  // For each active/back pair, a valid back copy replaces the active one and the back slot is
  // emptied. Any other back state leaves both slots as they are.
  for (size_t i = 0; i + 1 < slots_.size(); i += 2) {
    Slot& active = slots_[i];
    Slot& back = slots_[i + 1];
    if (back.state != kRtuValid) continue;
    active.data = std::move(back.data);
    Check(active);
    back.data.clear();
    Check(back);
  }
  Publish(d, now_);
}

std::unique_ptr<Behaviour> MakeRtuFiles() {
  return std::make_unique<RtuFiles>();
}

}  // namespace vekemu
