// The 7xx configuration editor against the emulator: in-process through its request handling
// (every revision and model), and as a separate process through the real master over
// Modbus-TCP on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "comms/master.h"
#include "editors/vek7xxcfg.h"
#include "emuinproc.h"
#include "emuproc.h"
#include "forms/globals.h"
#include "linkcontrols.h"
#include "tempdir.h"
#include "vekemu/device/device.h"

using namespace vek;

namespace {

// Administrator mode for one test.
struct AdminMode {
  // Sets the global AdmMod flag for the object's lifetime. The destructor always writes false and
  // does not restore an earlier value. Because it runs on scope exit, it also runs when an ASSERT
  // returns early, so the next test starts outside admin mode.
  AdminMode() { AdmMod = true; }
  ~AdminMode() { AdmMod = false; }
};

using vektest::EmuClock;
using vektest::EmuTransactor;

// Serial 321 is why the reads below show "00321". The 300 ms restart is why the tests advance the
// transactor clock by 500 after "Restart".
vekemu::DeviceOptions Options(int appRev) {
  vekemu::DeviceOptions o;
  o.AppRev = appRev;
  o.Serial = 321;
  o.RestartMs = 300;
  return o;
}

// Connects an emulated device to the editor without sockets. The transactor passes requests to
// dev, the clock follows the transactor's time, and ops, detector, host and editor are each built
// on the ones before them.
struct InProcess {
  InProcess(const char* model, const tVek7xxDesc& desc, int appRev)
      : dev(*vekemu::FindModel(model), Options(appRev)),
        tx(dev),
        clock(tx),
        ops(tx),
        det(ops, link, clock, report),
        host(ops, det, link, report),
        ed(desc, host) {
    ed.Show();
  }
  // C++ builds members in declaration order, not initializer order. link and report are declared
  // before det, and tx before clock and ops, so each is constructed before anything that is handed
  // it.
  vekemu::Device dev;
  EmuTransactor tx;
  vektest::CountingLinkControl link;
  EmuClock clock;
  CollectingReport report;
  TModOps ops;
  TDetector det;
  TPlainEditorHost host;
  TVek7xxCfg ed;
};

struct Case {
  const char* name;
  const char* model;
  const tVek7xxDesc* desc;
  int rev;
};
class EmuEditor : public ::testing::TestWithParam<Case> {};

// Read, change a colour and the detection time, write, store, restart, read again.
TEST_P(EmuEditor, ChangeSurvivesStoreAndRestart) {
  const Case& c = GetParam();
  vektest::TempHome home;
  InProcess p(c.model, *c.desc, c.rev);
  const AdminMode admin;
  p.ed.Button1Click();
  ASSERT_EQ(p.host.status, "Read Config Complete");
  EXPECT_EQ(p.ed.UniqeId.Text(), "00321");
  EXPECT_EQ(p.ed.ModbusId.Text(), "1");
  EXPECT_EQ(p.ed.Detection.Text(), "5");
  EXPECT_EQ(p.ed.Clearance.Text(), "20");
  // Revision 9 is the full record. Revisions 4 and 5 in kCases take the short path: the EEPROM
  // state has no descriptor, and the inverse and preset checks are skipped.
  const bool full = c.rev == 9;
  // The full record's firmware has the EEPROM descriptor; the short one rejects it.
  EXPECT_EQ(p.ed.EpromState.Text(), full ? "$01, Good 252,238" : "$01, Good");
  // The factory sequence is preset T: every input red.
  for (const auto& in : p.ed.Inputs) EXPECT_EQ(in.swatch.Color(), cRenk[lcRed]);
  EXPECT_EQ(p.host.maps.Isa.TstBtn, 7);

  // Input numbers are 1-based here. Input 3 is Inputs[2], which the second read expects green with
  // its bell checked.
  p.ed.BellClick(3, true);
  p.ed.Detection.SetText("8");
  if (full) {
    p.ed.InverseClick(2);
    p.host.maps.PresetRK({});
  }
  // A copy of the masks as they were before the write. After the restart, each field read back is
  // compared with it.
  const tIsa18 written = p.host.maps.Isa;
  p.ed.Button2Click();
  EXPECT_EQ(p.host.status, "Write Config Complete");
  // The device's EEPROM state reads 4 after a configuration write and 2 after the store.
  EXPECT_EQ(p.dev.EepState(), 4);
  p.ed.Button3Click();
  EXPECT_EQ(p.dev.EepState(), 2);
  p.ed.Button4Click();
  EXPECT_EQ(p.host.status, "Reset Complete");
  // Moving the emulator's time past the 300 ms restart lets the next read be answered without a
  // real wait.
  p.tx.now += 500;  // past the restart

  p.ed.Button1Click();
  EXPECT_EQ(p.ed.Detection.Text(), "8");
  EXPECT_EQ(p.ed.EpromState.Text().substr(0, 9), "$01, Good");
  EXPECT_EQ(p.ed.Inputs[2].swatch.Color(), cRenk[lcGreen]);
  EXPECT_TRUE(p.ed.Inputs[2].bell.Checked());
  const tIsa18& back = p.host.maps.Isa;
  // cIsaMasks pairs each pointer-to-member with a name, so a mismatch reports which mask changed.
  for (const auto& m : cIsaMasks) EXPECT_EQ(back.*m.mask, written.*m.mask) << m.name;
  if (full) {
    // n is the model's input count. InverseClick(2) sets bit 1 of InpInv (value 2), which shows as
    // "NC" at Inputs[1]. SelRst, SelUnm and the last input's blue swatch are what PresetRK({})
    // left.
    const int n = c.desc->inputs;
    EXPECT_EQ(back.InpInv, 2u);
    EXPECT_EQ(p.ed.Inputs[1].inverse.Text(), "NC");
    EXPECT_EQ(back.SelRst, n - 3);
    EXPECT_EQ(back.SelUnm, n - 4);
    EXPECT_FALSE(p.ed.Inputs[size_t(n - 1)].horn.Enabled());
    EXPECT_EQ(p.ed.Inputs[size_t(n - 1)].swatch.Color(), cRenk[lcBlue]);
  }
}

const Case kCases[] = {
    {"v753_rev9", "753", &cVek753Desc, 9}, {"v753_rev5", "753", &cVek753Desc, 5},
    {"v752_rev9", "752", &cVek752Desc, 9}, {"v752_rev4", "752", &cVek752Desc, 4},
    {"v751_rev9", "751", &cVek751Desc, 9},
};
INSTANTIATE_TEST_SUITE_P(Editor, EmuEditor, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Button6Click writes the backup under the unit's serial. A second, separate emulated device with
// the same serial reads first and then restores it with Button7Click, getting ID 12 back and input
// 7 black from the horn change.
TEST(EmuEditorModelFile, BackupAndRestoreOnTheSameUnit) {
  vektest::TempHome home;
  InProcess p("753", cVek753Desc, 9);
  p.ed.Button1Click();
  p.ed.ModbusId.SetText("12");
  p.ed.HornClick(7, false);
  p.ed.Button6Click();  // SN00321.eep
  InProcess r("753", cVek753Desc, 9);
  r.ed.Button1Click();
  r.ed.Button7Click();
  EXPECT_EQ(r.ed.ModbusId.Text(), "12");
  EXPECT_EQ(r.ed.Inputs[6].swatch.Color(), cRenk[lcBlack]);
}

// ---- the real master over TCP ---------------------------------------------------------------

class TcpLink : public ILinkControl {
 public:
  // Adapts a TModMaster to ILinkControl for the loopback test. Only IsOpen, Connect and Disconnect
  // reach the master, and ComFai always reports false.
  TcpLink(TModMaster& m, int port) : m_(m), port_(port) {}
  bool IsOpen() const override { return m_.NetOpn; }
  void Connect() override { m_.NetConnect("127.0.0.1", uint16_t(port_)); }
  void Disconnect() override { m_.NetDisconnect(); }
  bool ComFai() const override { return false; }
  void SelectSerial() override {}
  std::vector<std::string> RefreshPorts() override { return {}; }
  void SetSerial(const std::string&, int32_t, const std::string&) override {}
  void SetNode(const std::string&) override {}
  void ProcessEvents() override {}
  void ClearLog() override {}

 private:
  TModMaster& m_;
  int port_;
};

TEST(EmuEditorTcp, ReadEditWriteStoreRestartRead) {
  vektest::TempHome home;
  // Port 0 lets the emulator process pick a free port. Ready() is checked non-empty before the
  // test goes on, and Port() gives the chosen port to the link.
  emutest::EmuProcess emu(
      {"--model", "753", "--tcp", "127.0.0.1:0", "--serial", "77", "--restart-ms", "300"});
  ASSERT_NE(emu.Ready(), "");
  CollectingReport report;
  TModMaster m(&report);
  m.Network = true;
  m.SetComNod(1);
  m.ComTmo = 2;
  m.ComBln = 500;
  TcpLink link(m, emu.Port());
  // Uses a real-time retry clock rather than EmuClock, because the emulator runs in another
  // process and its time cannot be advanced.
  TSteadyRetryClock clock;
  TModOps ops(m);
  TDetector det(ops, link, clock, report);
  TPlainEditorHost host(ops, det, link, report);
  TVek7xxCfg ed(cVek753Desc, host);
  ed.Show();

  ed.Button1Click();
  ASSERT_EQ(host.status, "Read Config Complete");
  EXPECT_EQ(ed.UniqeId.Text(), "00077");
  EXPECT_EQ(ed.Detection.Text(), "5");
  EXPECT_TRUE(host.maps.HasRemoteKeys());
  // Input 36 appears at Inputs[35] after the re-read, checked green.
  ed.BellClick(36, true);
  ed.Clearance.SetText("44");
  ed.Button2Click();
  ed.Button3Click();
  ed.Button4Click();
  EXPECT_EQ(host.status, "Reset Complete");
  // The panel is silent while it restarts: ask until it answers again (the limit only ends a
  // broken run).
  bool back = false;
  // ModRead throws while the panel restarts. Each exception is swallowed and the read retried
  // until one succeeds or 20 seconds pass.
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !back && std::chrono::steady_clock::now() < end;) {
    try {
      ops.ModRead(0, false);
      back = true;
    } catch (const std::exception&) {
    }
  }
  ASSERT_TRUE(back);
  ed.Cleanup();
  ed.Button1Click();
  EXPECT_EQ(host.status, "Read Config Complete");
  EXPECT_EQ(ed.Clearance.Text(), "44");
  EXPECT_EQ(ed.Inputs[35].swatch.Color(), cRenk[lcGreen]);
  EXPECT_EQ(ed.EpromState.Text(), "$01, Good");

  // The model file of this read, loaded and written to the panel again, changes nothing.
  const std::string file = home.Path("tcp.eem");
  // Clearance is set to 99 between save and load, so reading 44 afterwards shows that the load
  // replaced the field.
  ed.SaveModelTo(file);
  ed.Clearance.SetText("99");
  ed.LoadModelFrom(file);
  EXPECT_EQ(ed.Clearance.Text(), "44");
  ed.Button2Click();
  EXPECT_EQ(host.status, "Write Config Complete");
  // The link is closed before the emulator process is stopped, and Stop() is expected to return 0.
  link.Disconnect();
  EXPECT_EQ(emu.Stop(), 0);
}

}  // namespace
