// The oscillator panel's texts: both ends of every table and the codes past them.
#include "monitors/oscillator.h"

#include <gtest/gtest.h>

using namespace vek;

// Codes 0 to 8 map to fixed texts, and every larger code up to 255 gives Undef. OscFrqHint lists
// the set bits of its first byte by number and name (0x50 has bits 4 and 6) and appends the
// frequency text with mhz, even when that text is Undef.
TEST(Oscillator, FrequencyCodesAndUndef) {
  const struct {
    uint8_t code;
    const char* text;
  } cases[] = {{0, "1"},  {1, "2"},  {2, "4"},  {3, "8"},     {4, "12"},     {5, "16"},
               {6, "32"}, {7, "48"}, {8, "64"}, {9, "Undef"}, {15, "Undef"}, {255, "Undef"}};
  for (const auto& c : cases) EXPECT_EQ(OscFrequency(c.code), c.text) << int(c.code);
  EXPECT_EQ(OscFrqHint(0, 9), "OSCEN=[].    OSCFRQ=[Undefmhz].");
  EXPECT_EQ(OscFrqHint(0x50, 2), "OSCEN=[4.ORDY 6.CSWHOLD].    OSCFRQ=[4mhz].");
}

// The source comes from the whole high nibble: 2, 4, 5, 6 and 7 are named, while 0, 3, 8 and F
// give Undef. The divider is 2 to the power of the low nibble, so 5 gives 32 and 9 gives 512,
// while A and F give Undef.
TEST(Oscillator, SourcesDividersAndHints) {
  const struct {
    uint8_t con;
    const char* source;
    const char* divider;
  } cases[] = {{0x20, "ExO+4xPll", "1"}, {0x41, "SOSC", "2"},       {0x55, "LFINT", "32"},
               {0x69, "HFINT", "512"},   {0x7A, "EXTOSC", "Undef"}, {0x00, "Undef", "1"},
               {0x30, "Undef", "1"},     {0x8F, "Undef", "Undef"},  {0xF9, "Undef", "512"}};
  for (const auto& c : cases) {
    EXPECT_EQ(OscSource(c.con), c.source) << int(c.con);
    EXPECT_EQ(OscDivider(c.con), c.divider) << int(c.con);
  }
  EXPECT_EQ(OscConHint(0x60, 0x7A), "OSCCON1=[HFINT, 1].   OSCCON2=[EXTOSC, Undef].");
  // 0x09 has bits 0 and 3 set and 0x78 has bits 3 to 6; each set bit appears as its number and
  // name.
  EXPECT_EQ(OscStatHint(0x09, 0x78),
            "OSCCON3=[0.PLLR 3.NOSCR].    OSCSTAT=[3.NOSCR 4.ORDY 5.SOSCPWR 6.CSWHOLD].");
  EXPECT_EQ(OscHex2(0x0A, 0xF1), "$0A $F1");
}
