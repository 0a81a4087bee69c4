// The boot loader's states, its register map and its commands.
#include "vekemu/boot/boot.h"

#include <string>

#include "vekemu/device/device.h"

namespace vekemu {
namespace {

// Reads a big-endian word from bytes i and i + 1; callers check the PDU length first, so both
// bytes exist.
uint16_t Word(const Bytes& b, size_t i) {
  return static_cast<uint16_t>(b[i] << 8 | b[i + 1]);
}
void PutWord(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
// Builds an exception reply: the function code with its high bit set, then the exception code. For
// example, function 0x10 with code 2 gives {0x90, 0x02}.
Bytes Exception(uint8_t fc, uint8_t code) {
  return {static_cast<uint8_t>(fc | 0x80), code};
}
// What the boot loader answers besides its state: identity, checksum, production data, address.
bool BootRegister(uint16_t r) {
  // Registers 0-3 and 11-15 only. For example, reading 2 words from 3 fails at register 4 with
  // exception 2, and reading 11-15 succeeds.
  return r <= 3 || (r >= 11 && r <= 15);
}
std::string Hex4(uint16_t v) {
  static const char* d = "0123456789ABCDEF";
  return std::string("0x") + d[v >> 12] + d[(v >> 8) & 15] + d[(v >> 4) & 15] + d[v & 15];
}

}  // namespace

// The model is not used. The generator is seeded from the options, so random reply drops repeat
// from run to run with the same Seed.
BootLoader::BootLoader(const ModelDesc&, const BootOptions& opt) : opt_(opt), rng_(opt.Seed) {}

// Each byte is XORed into the low byte, then shifted right eight times. The polynomial is XORed in
// whenever the bit shifted out is 1.
uint16_t BootLoader::Crc(const uint8_t* p, size_t n) {
  uint16_t c = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : c >> 1;
  }
  return c;
}

// Every restart clears the expected block number and the image, so a programming session never
// survives a restart. The order of the checks decides the case: power-up with StartInBoot, then an
// invalid application, then the uploader's request, and otherwise the application runs.
void BootLoader::Restarted(Device& d, int64_t nowMs, bool intoBoot) {
  next_ = 0;
  image_.clear();
  // A negative nowMs marks power-up. With StartInBoot the loader stays Held even over a valid
  // application; only the state (-1 or -2) shows whether one exists.
  if (nowMs < 0 && opt_.StartInBoot) {
    phase_ = Phase::Held;
    state_ = d.AppValid() ? kBootReady : kBootCrc;
    d.Note("powered up in the boot loader");
    return;
  }
  if (!d.AppValid()) {
    phase_ = Phase::Held;
    state_ = kBootCrc;
    d.Note("application check failed: staying in the boot loader");
    return;
  }
  if (intoBoot) {
    phase_ = Phase::Window;
    state_ = kBootReady;
    // For example, a restart that ended at 10000 with WindowMs 3000 keeps the window open until
    // 13000.
    until_ = nowMs + opt_.WindowMs;
    d.Note("boot loader waits " + std::to_string(opt_.WindowMs) + " ms");
    return;
  }
  phase_ = Phase::App;
  state_ = kBootApp;
}

// Timed transitions happen here, when a request arrives, not on a timer. A window, an erase or a
// test only ends on the first request at or after until_, and that request is then answered by the
// application because the result turns false.
bool BootLoader::Active(Device& d, int64_t nowMs) {
  if (phase_ == Phase::Window && nowMs >= until_) {
    phase_ = Phase::App;
    state_ = kBootApp;
    d.Note("boot window over: the application starts");
    d.StartApplication();
  }
  if (phase_ == Phase::Erasing) {
    // Once the erase time is over, blocks are taken from this same call on.
    if (nowMs >= until_) {
      phase_ = Phase::Programming;
      state_ = kBootProgramming;
    } else {
      // Erasure entry first, then the erase itself.
      state_ =
          nowMs - eraseStart_ < std::min(50, opt_.EraseMs / 4) ? kBootEraseEntry : kBootErasing;
    }
  }
  if (phase_ == Phase::Testing && nowMs >= until_) {
    phase_ = Phase::App;
    state_ = kBootApp;
    d.Note("new application started");
    d.StartApplication();
  }
  return phase_ != Phase::App;
}

std::optional<Bytes> BootLoader::Serve(Device& d, const Bytes& pdu, int64_t nowMs) {
  // The PDU is never empty here, because Device::Handle drops empty requests before it asks the
  // loader.
  switch (pdu[0]) {
    case 0x03:
    case 0x04:
      return Read(d, pdu);
    case 0x10:
      return Write(d, pdu, nowMs);
    default:
      // While the loader is active, every other function gets exception 1, including coils and
      // files that the application would serve.
      return Exception(pdu[0], 1);
  }
}

std::optional<Bytes> BootLoader::Read(Device& d, const Bytes& pdu) {
  const uint8_t fc = pdu[0];
  if (pdu.size() != 5) return Exception(fc, 3);
  const uint16_t a = Word(pdu, 1), n = Word(pdu, 3);
  if (n < 1 || n > 125) return Exception(fc, 3);
  // The range is walked in 32 bits, so a range running past 0xFFFF gets exception 2 instead of
  // wrapping. For example, a = 14 with n = 3 fails at register 16.
  for (uint32_t r = a; r < static_cast<uint32_t>(a) + n; ++r)
    if (r > 0xFFFF || !BootRegister(static_cast<uint16_t>(r))) return Exception(fc, 2);
  Bytes out{fc, static_cast<uint8_t>(2 * n)};
  for (uint32_t r = a; r < static_cast<uint32_t>(a) + n; ++r) {
    // Registers 1 and 3 come from the device, where SetApplication stores the identity and CRC of
    // a checked image.
    uint16_t v = d.Reg(static_cast<uint16_t>(r));
    // Register 15 reads the loader's own state, not the device register.
    if (r == 15) v = static_cast<uint16_t>(state_);
    if (r == 1 && !d.AppValid()) v = 0;  // no application identity without an application
    PutWord(out, v);
  }
  return out;
}

// Counts every block taken, new or repeated, and never resets. DropEvery N loses the replies to
// blocks N, 2N and so on across sessions; otherwise DropRate drops replies at random.
bool BootLoader::DropReply() {
  ++blocks_;
  if (opt_.DropEvery > 0 && blocks_ % static_cast<uint64_t>(opt_.DropEvery) == 0) return true;
  if (opt_.DropRate > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < opt_.DropRate)
    return true;
  return false;
}

std::optional<Bytes> BootLoader::Write(Device& d, const Bytes& pdu, int64_t nowMs) {
  const uint8_t fc = pdu[0];
  if (pdu.size() < 6) return Exception(fc, 3);
  const uint16_t a = Word(pdu, 1), n = Word(pdu, 3);
  const uint8_t bc = pdu[5];
  // The header is function, address, count and byte count. The byte count must be exactly 2n, and
  // the PDU exactly 6 + bc bytes long.
  if (n < 1 || n > 123 || bc != 2 * n || pdu.size() != 6u + bc) return Exception(fc, 3);
  Bytes ok{fc};
  PutWord(ok, a), PutWord(ok, n);
  // A single-word write to register 15 is a command. It is always acknowledged, even when it is
  // refused or unknown; only the state on register 15 shows that.
  if (a == 15 && n == 1) {
    Command(d, Word(pdu, 6), nowMs);
    return ok;
  }
  const int seg = d.SegmentSize();
  // The window ends just below kBootBlockTag: seg/2 data words, then the block number at register
  // 240. For example, with 32-byte segments it starts at 224 with n = 17.
  const uint16_t beg = static_cast<uint16_t>(kBootBlockTag - seg / 2);
  if (a != beg || n != seg / 2 + 1) return Exception(fc, 2);
  if (phase_ != Phase::Programming) {
    state_ = kBootBadCommand;
    d.Note("block refused: not in programming mode");
    return Exception(fc, 4);
  }
  // The block number is the last word written, at byte 6 + seg.
  const uint16_t k = Word(pdu, 6 + 2 * (n - 1));
  if (opt_.RejectBlock >= 0 && k == opt_.RejectBlock) {
    state_ = kBootRange;
    d.Note("block " + std::to_string(k) + " refused");
    return Exception(fc, 4);
  }
  const Bytes data(pdu.begin() + 6, pdu.begin() + 6 + seg);
  // A new block appends seg bytes and advances next_. For example, after blocks 0 and 1 the image
  // holds 2 * seg bytes and block 2 is expected.
  if (k == next_) {
    image_.insert(image_.end(), data.begin(), data.end());
    ++next_;
    state_ = kBootProgramming;
  } else if (next_ > 0 && k == next_ - 1) {
    // The master repeats the last block after a lost reply: written again in its place.
    std::copy(data.begin(), data.end(), image_.end() - seg);
    d.Note("block " + std::to_string(k) + " repeated");
  } else {
    // Nothing is stored and next_ is kept, so the master can resume at the expected block.
    state_ = kBootRange;
    d.Note("block " + std::to_string(k) + " out of order, expected " + std::to_string(next_));
    return Exception(fc, 3);
  }
  // A drop happens only after the block was taken, so the master's repeat lands in the
  // repeated-block branch above.
  if (DropReply()) {
    d.Note("reply to block " + std::to_string(k) + " lost");
    return std::nullopt;
  }
  return ok;
}

void BootLoader::Command(Device& d, uint16_t code, int64_t nowMs) {
  switch (code) {
    case 0:
    case 0x5AA5:  // the unlock word: harmless here
      return;
    case 0x9999:
      // Restarts into the boot loader, whatever preceded this word.
      d.Restart(nowMs, true);
      return;
    case kBootCmdProgram:
      // Starts a new session: earlier blocks are discarded and block 0 is expected.
      image_.clear();
      next_ = 0;
      d.SetAppValid(false);  // the application area is erased
      // With EraseMs 0, blocks are taken at once.
      if (opt_.EraseMs > 0) {
        phase_ = Phase::Erasing;
        eraseStart_ = nowMs;
        until_ = nowMs + opt_.EraseMs;
        state_ = kBootEraseEntry;
      } else {
        phase_ = Phase::Programming;
        state_ = kBootProgramming;
      }
      d.Note("programming mode");
      return;
    case kBootCmdTest: {
      if (phase_ != Phase::Programming) {
        state_ = kBootBadCommand;
        d.Note("test refused: not in programming mode");
        return;
      }
      // The header: CRC low and high byte, the length in segments, the identity.
      const size_t seg = static_cast<size_t>(d.SegmentSize());
      // At least the 8 header bytes are needed before any field is read.
      bool good = image_.size() >= 8;
      uint16_t crc = 0, ident = 0;
      if (good) {
        // The segment count is little-endian in bytes 4-5. For example, 3 blocks of 32 bytes need
        // a count of 3, which gives 96 bytes.
        const size_t top = static_cast<size_t>(image_[4] | image_[5] << 8);
        // The CRC covers everything from byte 4 to the end, so the CRC bytes themselves are
        // outside it.
        crc = Crc(image_.data() + 4, image_.size() - 4);
        ident = static_cast<uint16_t>(image_[6] | image_[7] << 8);
        good = top * seg == image_.size() && crc == (image_[0] | image_[2] << 8);
      }
      if (!good) {
        // The image is kept, but only a new program command leaves this state.
        phase_ = Phase::Held;
        state_ = kBootCrc;
        d.Note("application check failed (" + std::to_string(image_.size()) + " bytes)");
        return;
      }
      // Registers 1 and 3 take the new identity and CRC, and the application is marked valid in
      // the state file.
      d.SetApplication(ident, crc, true);
      phase_ = Phase::Testing;
      state_ = kBootTest;
      // Active starts the new application once FlashMs have passed.
      until_ = nowMs + opt_.FlashMs;
      d.Note("application " + Hex4(ident) + " CRC " + Hex4(crc) + " checked");
      return;
    }
    default:
      state_ = kBootBadCommand;
      d.Note("boot command " + Hex4(code) + " unknown");
      return;
  }
}

std::unique_ptr<BootRom> MakeBootLoader(const ModelDesc& model, const BootOptions& opt) {
  return std::make_unique<BootLoader>(model, opt);
}

}  // namespace vekemu
