// The 382 inspector against the emulated 382 in-process.
#include <gtest/gtest.h>

#include "calib/vek382desk.h"
#include "common/errors.h"
#include "emuinproc.h"
#include "vekemu/device/device.h"

using namespace vek;

namespace {

struct Unit {
  Unit() : dev(*vekemu::FindModel("382"), {}), tx(dev), ops(tx), desk(ops) {}
  vekemu::Device dev;
  vektest::EmuTransactor tx;
  TModOps ops;
  TVek382Desk desk;
};

TEST(Inspector382, ReadingsStatisticsAndCopyText) {
  Unit u;
  u.desk.DoSimul();  // no test current: no input above 5
  EXPECT_EQ(u.desk.InputValues[0], "0");
  EXPECT_EQ(u.desk.InputValues[16], "");
  EXPECT_EQ(u.desk.InputValues[17], "");
  EXPECT_EQ(u.desk.InputValues[18], "");
  EXPECT_EQ(u.desk.InputValues[19], "512");  // "1.Opto"
  EXPECT_EQ(u.desk.Values[2], "4.096");      // "RefVal mV", 3 decimals
  u.desk.Voltage.SetText("24");
  u.desk.Resistor.SetText("47");
  EXPECT_TRUE(u.desk.Pending[1]);
  u.tx.requests.clear();
  u.desk.DoSimul();
  EXPECT_FALSE(u.desk.Pending[1]);
  EXPECT_EQ(u.tx.Writes(), 2u);  // voltage, then resistor
  EXPECT_EQ(u.dev.Reg(1537), 24);
  EXPECT_EQ(u.dev.Reg(1538), 47);
  // (24 - 0.7) / 47 = 495.7 uA; inputs at 60 % +-10 % / 4: 67..82 counts.
  int mx = 0, mn = 1000;
  for (int n = 0; n < 16; ++n) {
    const int v = std::stoi(u.desk.InputValues[size_t(n)]);
    mx = std::max(mx, v), mn = std::min(mn, v);
  }
  int64_t sum = 0;
  for (int n = 0; n < 16; ++n) sum += std::stoi(u.desk.InputValues[size_t(n)]);
  const int mean = int(sum / 16);
  EXPECT_EQ(u.desk.InputValues[16], std::to_string(mean));
  EXPECT_EQ(u.desk.InputValues[17],
            std::to_string(mx) + " %" + std::to_string((mx - mean) * 100 / mean));
  EXPECT_EQ(u.desk.InputValues[18],
            std::to_string(mn) + " %" + std::to_string((mn - mean) * 100 / mean));
  EXPECT_EQ(u.desk.Values[5], "495.7");  // "CurSet uA": 4957 tenths of a uA
  EXPECT_EQ(u.desk.Values[11], "60.00");
  EXPECT_EQ(u.desk.Copy.Text(), u.desk.Values[4] + ",60.00," + u.desk.Values[9] + "," +
                                    u.desk.InputValues[16] + "," + u.desk.InputValues[17] + "," +
                                    u.desk.InputValues[18]);
  EXPECT_EQ(u.desk.ClipboardText().find(','), std::string::npos);
}

TEST(Inspector382, RefusedValuesAreNotWrittenAndAFailedWriteStaysPending) {
  Unit u;
  EXPECT_THROW(u.desk.Fvr.SetText("3899"), EVekError);
  EXPECT_THROW(u.desk.Fvr.SetText("4201"), EVekError);
  EXPECT_FALSE(u.desk.Pending[0]);
  u.desk.Fvr.SetText("4200");
  EXPECT_TRUE(u.desk.Pending[0]);
  u.desk.Divisor.SetText("10000");
  // The register the write goes to is refused: the value stays pending for the next poll.
  vekemu::Device other(*vekemu::FindModel("753"), {});
  vektest::EmuTransactor tx(other);
  TModOps ops(tx);
  TVek382Desk desk(ops);
  desk.Fvr.SetText("4000");
  EXPECT_THROW(desk.DoSimul(), EVekError);
  EXPECT_TRUE(desk.Pending[0]);
  u.desk.DoSimul();
  EXPECT_EQ(u.dev.Reg(1536), 4200);
  EXPECT_EQ(u.dev.Reg(1539), 10000);
  u.desk.AppClean();
  EXPECT_EQ(u.desk.Values[0], "");
  EXPECT_EQ(u.desk.Set[0], 0);
}

}  // namespace
