// The RTU file manager's records and checks that need no link: slots, the write reply, the
// descriptor and its grid row, the checksum, the transfer window.
#include <algorithm>

#include "common/basics.h"
#include "common/errors.h"
#include "models/record.h"
#include "rtu/rtufiles.h"

namespace vek {

namespace {

// The first 64 and last 8 bytes of a file are left out of the checksum.
constexpr size_t kHead = 64, kTrail = 8;

// Positions are 1-based. A position outside the reply gives -1, which can never equal a byte
// value, so a short reply fails the checks instead of reading past its end.
int At(const Bytes& r, size_t p) {
  return p >= 1 && p <= r.size() ? r[p - 1] : -1;
}

}  // namespace

const std::array<tRtuSlot, 6> cRtuSlots = {{{"F1- Applic File", "F1", 0xF1, 0x0F10},
                                            {"B1- Applic Back", "B1", 0xB1, 0x0B10},
                                            {"F2- Config File", "F2", 0xF2, 0x0F20},
                                            {"B2- Config Back", "B2", 0xB2, 0x0B20},
                                            {"F3- Encaps File", "F3", 0xF3, 0x0F30},
                                            {"B3- Encaps Back", "B3", 0xB3, 0x0B30}}};

// Spaces at both ends are trimmed and the rest is upper-cased before matching. An input of only
// spaces becomes empty and finds nothing. For example, " f2 " finds the F2 slot.
const tRtuSlot* FindRtuSlot(const std::string& name) {
  const size_t b = name.find_first_not_of(' '), e = name.find_last_not_of(' ');
  const std::string u = b == std::string::npos ? "" : UpperCase(name.substr(b, e - b + 1));
  for (const tRtuSlot& s : cRtuSlots)
    if (u == s.name || u == UpperCase(s.title)) return &s;
  return nullptr;
}

// Each body byte is added at its place in a 32-bit little-endian word, and the sum wraps. For
// example, the bytes 01 02 add 0x0201. A file of 72 bytes or fewer has no body and gives
// 0xFFFFFFFF.
uint32_t RtuFileChecksum(std::span<const uint8_t> file) {
  uint32_t sum = 0;
  if (file.size() > kHead + kTrail) {
    const std::span<const uint8_t> body = file.subspan(kHead, file.size() - kHead - kTrail);
    for (size_t i = 0; i < body.size(); ++i) sum += uint32_t(body[i]) << (8 * (i % 4));
  }
  return 0xFFFFFFFFu - sum;
}

// The checks run in order: length byte, subfunction, total size, file, address, then accepted
// count, and the first mismatch throws. The address is compared big-endian across positions 6 to
// 8.
uint8_t ParseRtuWriteReply(const Bytes& r, uint8_t f, uint32_t a, uint8_t n) {
  if (At(r, 3) != 6) throw EVekError("Result size[+1] mismatch");
  if (At(r, 4) != 5) throw EVekError("Result subfunction mismatch");
  if (r.size() != 9) throw EVekError("Result size mismatch");
  if (At(r, 5) != f) throw EVekError("Result file mismatch");
  if (At(r, 6) != int(a >> 16 & 0xFF) || At(r, 7) != int(a >> 8 & 0xFF) ||
      At(r, 8) != int(a & 0xFF))
    throw EVekError("Result address mismatch");
  // The accepted count must lie between 1 and n. The caller then resends whatever was not taken.
  const int took = At(r, 9);
  if (took == 0) throw EVekError("Block not accepted");
  if (took > n)
    throw EVekError("Accepted count too big=" + IntToStr(took) + " sent=" + IntToStr(n));
  return uint8_t(took);
}

tDir3file RtuDescriptor(const std::vector<uint16_t>& regs) {
  return FromRegs<tDir3file>(regs);
}

std::array<std::string, 8> RtuDescriptorCells(const tDir3file& d) {
  return {InttoModel(d.Ver),        IntToStr(d.Sta),          IntToStr(d.Siz), IntToStr(d.Spc),
          "$" + IntToHex(d.Sum, 8), "$" + IntToHex(d.Cal, 8), IntToStr(d.Ban), InttoBase(d.Age)};
}

// A network link uses the fixed window. A baud rate of 0 or below leaves the current window
// unchanged.
int32_t RtuTransferWindow(bool network, int32_t baud, int32_t current) {
  if (network) return cRtuBlind;
  if (baud <= 0) return current;
  // The largest request (64 data bytes, 9 header, 2 CRC) and reply (64 data, 5 header, 2 CRC)
  // at 11 bits a character, plus the short window itself for the device's turn-around.
  const int64_t chars = (cRtuBlock + 11) + (cRtuBlock + 7);
  // The division rounds up. If chars were 146 at 9600 baud, this gives 1606000 / 9600 = 167.3, so
  // 168 ms.
  const int64_t line = (chars * 11 * 1000 + baud - 1) / baud;
  // The window only grows here; a slower line raises it and a faster one leaves a larger current
  // value in place.
  return int32_t(std::max<int64_t>(current, line + cRtuBlind));
}

}  // namespace vek
