// The 384's calibration record (read, write, burn, erase, model-file keys, ranges) against the
// emulator served in-process.
#include <gtest/gtest.h>

#include "calib/vek384cal.h"
#include "common/report.h"
#include "device/detect.h"
#include "emuinproc.h"
#include "linkcontrols.h"
#include "tempdir.h"
#include "vekemu/device/device.h"

using namespace vek;
using vektest::EmuTransactor;

namespace {

// Each test unit gets the given serial and a 300 ms restart. The serial is what UnitId-based owner
// checks compare, shown as 00042.
vekemu::DeviceOptions Options(int serial) {
  vekemu::DeviceOptions o;
  o.Serial = serial;
  o.RestartMs = 300;
  return o;
}

// A record over a detection; the monitor's scan and the memory-state refresh are counted.
struct Host : ICalibHost {
  // A host over an existing detection. The second Host in the ownership test points at another
  // unit's ops and detection.
  Host(TModOps& ops, TDetector& det) : ops(ops), det(det) {}
  TModOps& ops;
  TDetector& det;
  std::vector<std::string> messages;
  bool scanning = false;
  int stops = 0, starts = 0, nvm = 0;
  bool IsBusy(TField*) override { return false; }
  TModOps& Ops() override { return ops; }
  void Mesaj(const std::string& t) override { messages.push_back(t); }
  void FindAPP() override { det.FindAPP(); }
  std::string UnitId() override { return det.UniqeIdTxt; }
  // Returns whether the scan was on before clearing it, and counts every call.
  bool StopScan() override {
    ++stops;
    const bool was = scanning;
    scanning = false;
    return was;
  }
  // Counts calls. The burn test expects exactly one start after a burn that began with the scan
  // on.
  void StartScan() override {
    ++starts;
    scanning = true;
  }
  void NvmChanged() override { ++nvm; }
};

// Members are initialized in declaration order, not initializer-list order. dev must come before
// tx, and link and report before det, because each later member takes a reference to an earlier
// one.
struct Unit {
  explicit Unit(int serial = 42)
      : dev(*vekemu::FindModel("384"), Options(serial)),
        tx(dev),
        clock(tx),
        ops(tx),
        det(ops, link, clock, report),
        host(ops, det),
        cal(host) {
    // Discovery runs once here so that det.UniqeIdTxt names this unit before any calibration call.
    det.Discovery();
  }
  vekemu::Device dev;
  EmuTransactor tx;
  vektest::CountingLinkControl link;
  vektest::EmuClock clock;
  CollectingReport report;
  TModOps ops;
  TDetector det;
  Host host;
  TVek384Calib cal;
  int Reg(uint16_t r) { return ops.ModRead(r, false); }
};

TEST(CalibRecord, ReadShowsTheFactoryDcPair) {
  Unit u;
  // ReadCalib fills the fields and sets Owner to the detected unit's id.
  u.cal.ReadCalib();
  EXPECT_EQ(u.host.messages.back(), "Read Calibration Complete");
  const auto& lo = u.cal.Range[0];
  EXPECT_EQ(lo.ClrV->Text(), "12");
  EXPECT_EQ(lo.SetV->Text(), "17");
  EXPECT_EQ(lo.ClrMu->Text(), "201");
  EXPECT_EQ(lo.SetMu->Text(), "50");
  EXPECT_EQ(lo.InpK->Text(), "47");
  EXPECT_EQ(lo.LosV->Text(), "0.70");
  EXPECT_EQ(lo.OptK->Text(), "4");
  EXPECT_EQ(lo.RefUa->Text(), "347");              // (17 - 0.70) / 47 x 1000 = 346.8
  EXPECT_EQ(u.cal.Range[1].RefUa->Text(), "709");  // (34 - 0.70) / 47 x 1000 = 708.5
  EXPECT_EQ(u.cal.Range[2].ClrV->Text(), "");      // the AC pair stays empty
  EXPECT_EQ(u.cal.PsuGood.Text(), "4.50");         // 140 / 249 x 800 = 449.8
  EXPECT_EQ(u.cal.PsuLow.Text(), "3.79");          // 118 / 249 x 800 = 379.1
  EXPECT_EQ(u.cal.ThmLow.Text(), "100, 100, 100");
  EXPECT_EQ(u.cal.ThsLow[0], 128);
  EXPECT_EQ(u.cal.Owner, u.det.UniqeIdTxt);
}

TEST(CalibRecord, WriteBurnRestartReadGivesTheSameRecord) {
  Unit u;
  u.cal.ReadCalib();
  // Feature word $0000 selects the 24v range. WriteCalib refuses to write until some range has
  // been selected.
  u.cal.AppSetup(0x0000);
  u.cal.ThsLow[3] = 201;
  u.cal.ThsHig[35] = 17;
  u.cal.ThmMeH = {90, 91, 92};
  u.cal.Range[0].SetV->SetText("18");              // ratios and reference current follow
  EXPECT_EQ(u.cal.Range[0].ClrMu->Text(), "225");  // (18/12)^2 = 2.25
  EXPECT_EQ(u.cal.Range[0].SetMu->Text(), "44");   // (12/18)^2 = 0.444
  EXPECT_EQ(u.cal.Range[0].RefUa->Text(), "368");  // 17.30 / 47 = 0.3681
  u.cal.FvrOfs.SetText("-7");
  u.cal.WriteCalib();
  EXPECT_EQ(u.host.messages.back(), "Write Calibration Complete");
  // Register 47 reads 4 after a write, 1 after a burn and restart, and 0 after an erase.
  EXPECT_EQ(u.Reg(47), 4);  // edited
  u.cal.BurnCalib();
  EXPECT_EQ(u.host.messages.back(), "Burn Calibration Complete.");
  EXPECT_EQ(u.Reg(47), 1);  // good, after the restart
  // A fresh TVek384Calib on the same host, so every value is read back from the unit.
  TVek384Calib again(u.host);
  again.ReadCalib();
  EXPECT_EQ(again.ThsLow[3], 201);
  EXPECT_EQ(again.ThsHig[35], 17);
  EXPECT_EQ(again.ThmHigh.Text(), "90, 91, 92");
  EXPECT_EQ(again.Range[0].SetV->Text(), "18");
  EXPECT_EQ(again.Range[0].RefUa->Text(), "368");
  EXPECT_EQ(again.FvrOfs.Text(), "-7");  // a negative offset reads back negative
}

TEST(CalibRecord, BurnRestoresTheMonitorScanEvenWhenItFails) {
  Unit u;
  // The scan is on before the burn, so the host must see one StartScan once the burn ends.
  u.host.scanning = true;
  u.cal.BurnCalib();
  EXPECT_EQ(u.host.starts, 1);
  EXPECT_TRUE(u.host.scanning);
  // A unit that never comes back: the wait fails, the scan is on again all the same.
  u.host.scanning = true;
  u.dev.SetAppValid(false);
  // The erase throws after its pending message, and the scan is still switched back on.
  EXPECT_THROW(u.cal.EraseCal(), EVekError);
  EXPECT_TRUE(u.host.scanning);
  EXPECT_EQ(u.host.messages.back(), "Erase Calibration Pending...");
}

TEST(CalibRecord, EraseLeavesTheStateUndefined) {
  Unit u;
  u.cal.EraseCal();
  EXPECT_EQ(u.host.messages.back(), "Erase Calibration Complete");
  EXPECT_EQ(u.Reg(47), 0);
}

TEST(CalibRecord, WriteRefusesWhatTheRecordCannotHoldBeforeAnyWrite) {
  struct Case {
    const char* field;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"LabeledEdit401", "300", "Blue %: Range Check, Valid Range: [0 ~ 255]."},
      {"LabeledEdit404", "-126", "Fvr.Ofs mV: Range Check, Valid Range: [-125 ~ 125]."},
      {"LabeledEdit404", "126", "Fvr.Ofs mV: Range Check, Valid Range: [-125 ~ 125]."},
      {"LabeledEdit406", "8.01", "Psu Good: Range Check, Valid Range: [0.00 ~ 8.00]."},
      {"LabeledEdit502", "256", "Set V: Range Check, Valid Range: [0 ~ 255]."},
      {"LabeledEdit506", "2.56", "Loss V: Range Check, Valid Range: [0.00 ~ 2.55]."},
      // 60 V over 45 kOhm: 1318 uA, above what the current source can be set to.
      {"LabeledEdit505", "45", "Ref uA: Range Check, Valid Range: [0 ~ 1300]."},
      // The selected pair's impedance empty: no reference current, nothing written.
      {"LabeledEdit605", "", "Input K: is empty, Valid Range: [1 ~ 255]."},
  };
  // A fresh Unit per case keeps one case's edits and requests from leaking into the next.
  for (const Case& c : cases) {
    Unit u;
    u.cal.ReadCalib();
    u.cal.AppSetup(0);
    // With Set V at 60, an Input K of 45 gives (60 - 0.70) / 45 x 1000 = 1317.8 uA, which is over
    // 1300.
    if (std::string(c.field) == "LabeledEdit505") u.cal.Range[0].SetV->SetText("60");
    u.cal.Get(c.field).SetText(c.text);
    // Requests are cleared so that Writes() counts only what WriteCalib sends.
    u.tx.requests.clear();
    try {
      u.cal.WriteCalib();
      ADD_FAILURE() << c.field << " " << c.text << " was written";
    } catch (const EVekError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    // Every refusal happens before the first write request.
    EXPECT_EQ(u.tx.Writes(), 0u) << c.field;
  }
}

TEST(CalibRecord, EdgesThatAreTaken) {
  Unit u;
  u.cal.ReadCalib();
  u.cal.AppSetup(0);
  u.cal.Blue.SetText("255");
  u.cal.FvrOfs.SetText("-125");
  u.cal.PsuGood.SetText("8.00");
  u.cal.Range[0].LosV->SetText("2.55");
  // BuildRecord turns the fields into the raw record without touching the unit.
  const tVek384cal c = u.cal.BuildRecord();
  EXPECT_EQ(c.BluPwm, 255);
  // -125 kept as its low 8 bits in two's complement: 256 - 125 = 131 = 0x83.
  EXPECT_EQ(c.FvrCal, 0x83);  // -125 as its low 8 bits
  // 8.00 V on the same scale as 140 / 249 x 800: 800 / 800 x 249 = 249.
  EXPECT_EQ(c.PsuVol, 249);
  // 2.55 V kept in hundredths: 255.
  EXPECT_EQ(c.LosVoL, 255);
  EXPECT_EQ(c.LosVoH, 255);  // loss of 24v is copied to the others
}

TEST(CalibRecord, WriteRefusesAnotherUnitsTable) {
  Unit a(42);
  a.cal.ReadCalib();
  a.cal.AppSetup(0);
  // Another unit on the same link: detection now names it.
  Unit b(43);
  TVek384Calib& table = a.cal;
  // A host over unit 43's ops and detection, so the moved table would write to unit 43.
  Host other(b.ops, b.det);
  TVek384Calib moved(other);
  const tVek384cal record = table.BuildRecord();
  moved.ShowRecord(record);  // a table taken from unit 42
  // The owner is copied from the table read on unit 42, which does not match the attached unit 43.
  moved.Owner = table.Owner;
  moved.AppSetup(0);
  b.tx.requests.clear();
  try {
    moved.WriteCalib();
    ADD_FAILURE() << "written to another unit";
  } catch (const EVekError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The threshold table belongs to unit 00042, not to the attached unit 00043; "
              "nothing was written.");
  }
  EXPECT_EQ(b.tx.Writes(), 0u);
  // A table of no unit at all (never read, never captured).
  TVek384Calib fresh(b.host);
  fresh.ShowRecord(record);
  fresh.AppSetup(0);
  try {
    fresh.WriteCalib();
    ADD_FAILURE() << "a table of no unit was written";
  } catch (const EVekError& e) {
    EXPECT_EQ(std::string(e.what()),
              "No threshold table of this unit: read its calibration or calibrate it first; "
              "nothing was written.");
  }
  EXPECT_EQ(b.tx.Writes(), 0u);
}

TEST(CalibRecord, NoRangeSelectedWritesNothing) {
  Unit u;
  u.cal.ReadCalib();
  // No AppSetup call after ReadCalib, so no range is selected.
  u.tx.requests.clear();
  try {
    u.cal.WriteCalib();
    ADD_FAILURE();
  } catch (const EVekError& e) {
    EXPECT_EQ(std::string(e.what()), "High/Low Range not Selected");
  }
  EXPECT_EQ(u.tx.Writes(), 0u);
}

}  // namespace
