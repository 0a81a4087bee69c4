// The oscillator panel's texts.
#include "monitors/oscillator.h"

#include <array>

#include "common/basics.h"

namespace vek {

namespace {
// Named bits of OSCCON3 / OSCSTAT and OSCEN, by bit number.
std::string Bits(uint8_t v) {
  // The index is the bit number, and a null entry is a bit with no name, skipped even when set.
  // For example, v = 0x19 has bits 0, 3 and 4 set and gives "0.PLLR 3.NOSCR 4.ORDY"; bits 1, 2 and
  // 7 never appear.
  static const std::array<const char*, 8> names = {"0.PLLR", nullptr,     nullptr,     "3.NOSCR",
                                                   "4.ORDY", "5.SOSCPWR", "6.CSWHOLD", nullptr};
  std::string s;
  for (size_t b = 0; b < names.size(); ++b)
    if (names[b] && ((v >> b) & 1)) s += std::string(s.empty() ? "" : " ") + names[b];
  return s;
}
}  // namespace

std::string OscHex(uint8_t b) {
  return "$" + IntToHex(b, 2);
}

std::string OscHex2(uint8_t a, uint8_t b) {
  return OscHex(a) + " " + OscHex(b);
}

std::string OscSource(uint8_t con) {
  // Only the high nibble matters. For example, 0x62 gives 6, which reads "HFINT"; nibbles 0, 1, 3
  // and 8 to 15 read "Undef".
  switch (con >> 4) {
    case 2:
      return "ExO+4xPll";
    case 4:
      return "SOSC";
    case 5:
      return "LFINT";
    case 6:
      return "HFINT";
    case 7:
      return "EXTOSC";
    default:
      return "Undef";
  }
}

std::string OscDivider(uint8_t con) {
  const int n = con & 0x0F;
  // The low nibble is a power-of-two exponent. For example, 0x62 gives n = 2, which reads "4"; 10
  // to 15 read "Undef" instead of being shifted.
  return n > 9 ? "Undef" : std::to_string(1 << n);
}

std::string OscFrequency(uint8_t code) {
  static const std::array<const char*, 9> mhz = {"1", "2", "4", "8", "12", "16", "32", "48", "64"};
  // The code indexes the table directly, so 8 reads "64" and 9 or above reads "Undef".
  return code < mhz.size() ? mhz[code] : "Undef";
}

std::string OscConHint(uint8_t con1, uint8_t con2) {
  return "OSCCON1=[" + OscSource(con1) + ", " + OscDivider(con1) + "].   OSCCON2=[" +
         OscSource(con2) + ", " + OscDivider(con2) + "].";
}

std::string OscStatHint(uint8_t con3, uint8_t stat) {
  return "OSCCON3=[" + Bits(con3) + "].    OSCSTAT=[" + Bits(stat) + "].";
}

std::string OscFrqHint(uint8_t en, uint8_t frq) {
  return "OSCEN=[" + Bits(en) + "].    OSCFRQ=[" + OscFrequency(frq) + "mhz].";
}

}  // namespace vek
