// The legend of the monitors' state lamps names every letter of the columns.
#include <gtest/gtest.h>

#include "monitors/monitor.h"

namespace vek {
namespace {

TEST(StateLamps, LegendNamesEachLetter) {
  EXPECT_EQ(StateLampLegend(),
            "I Input State   A Alarm Interlock   H Holding Interlock   S Silence Interlock   "
            "F First Alarm   M Momentary   K Acknowledged   R Ringback");
  const char* letters[8] = {"I", "A", "H", "S", "F", "M", "K", "R"};
  for (int k = 0; k < 8; ++k) EXPECT_STREQ(StateLampLetter(k), letters[k]);
  EXPECT_STREQ(StateLampHint(6), "Acknowledged");
  EXPECT_STREQ(StateLampLetter(8), "");
  EXPECT_STREQ(StateLampHint(-1), "");
}

}  // namespace
}  // namespace vek
