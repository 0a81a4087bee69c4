#pragma once
// The 272/381 oscillator panel's texts: the oscillator registers as "$" and two hexadecimal
// digits, and their decoded hints. A code the table does not hold reads "Undef" (no lookup
// past the table's end).
#include <cstdint>
#include <string>

namespace vek {

// "$1F" of one register byte; "$1F $20" of a pair.
std::string OscHex(uint8_t b);
std::string OscHex2(uint8_t a, uint8_t b);
// "OSCCON1=[" + source + ", " + divider + "].   OSCCON2=[" + ... + "]."
std::string OscConHint(uint8_t con1, uint8_t con2);
// "OSCCON3=[" bits "].    OSCSTAT=[" bits "]."
std::string OscStatHint(uint8_t con3, uint8_t stat);
// "OSCEN=[" bits "].    OSCFRQ=[" frequency "mhz]."
std::string OscFrqHint(uint8_t en, uint8_t frq);
// The clock source by the high nibble, the divider by the low one, the frequency by its code.
std::string OscSource(uint8_t con);
std::string OscDivider(uint8_t con);
std::string OscFrequency(uint8_t code);

}  // namespace vek
