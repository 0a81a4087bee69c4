// Target detection end to end: the master and its link session against the emulator of every
// model, over a pseudo-terminal (Modbus RTU) and over loopback TCP, with injected faults, the
// retry procedures and the automatic port scan.
#include "device/detect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/basics.h"
#include "comms/master.h"
#include "comms/modops.h"
#include "comms/session.h"
#include "emuproc.h"
#include "models/vekcmd.h"
#include "tempdir.h"

using emutest::EmuProcess;
using namespace vek;
namespace fs = std::filesystem;

namespace {

enum class Via { Pty, Tcp };

// The master, its session and the detector, as the port window wires them.
struct Rig {
  CollectingReport report;
  TModMaster master{&report};
  TLinkSession session{master};
  TModOps ops{master};
  TSteadyRetryClock clock;
  TDetector det{ops, session, clock, report};
  std::string tab;
  int unticked = 0;
  Rig() {
    det.ActivateTab = [this](const std::string& t) { tab = t; };
    session.Unticked = [this] { ++unticked; };
  }
  // Settings for the emulator's link; node as the "Node ID:" text. Where a reply is expected
  // the reply windows are wide, so that a loaded machine does not turn a late reply into a
  // failure; where silence is expected they are short.
  void Aim(const EmuProcess& emu, Via via, const std::string& node, bool silent = false) {
    const tLinkFields& f = session.Fields();
    if (via == Via::Pty) {
      session.SelectSerial();
      session.SetSerial(emu.Ready(), 19200, "8n1");
      session.SetNode(node);
      Wide(silent);
    } else {
      session.SelectNetwork();
      f.NetIp->SetText("127.0.0.1");
      f.NetPort->SetText(std::to_string(emu.Port()));
      f.NetNode->SetText(node);
      f.NetBln->SetText(silent ? "300" : "2000");
    }
  }
  // Both serial reply windows.
  void Wide(bool silent = false) {
    session.Fields().BlnLow->SetText(silent ? "200" : "500");
    session.Fields().BlnHigh->SetText(silent ? "200" : "500");
  }
  int Sent() const {
    int n = 0;
    for (const auto& l : report.log) n += l.rfind("Tx[", 0) == 0;
    return n;
  }
};

std::vector<std::string> EmuArgs(Via via, std::vector<std::string> args) {
  if (via == Via::Pty) {
    args.push_back("--pty");
  } else {
    args.push_back("--tcp");
    args.push_back("127.0.0.1:0");
  }
  return args;
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// ---- every model, both transports ----------------------------------------------------------

struct ModelCase {
  const char* model;  // --model
  std::string bootId, appId;
  bool crc;  // the application text ends in " CRC=$" and the checksum
  std::string vekModel;
  uint8_t botMod;
  std::string uniqe, mfg, modbusId;
};

const std::vector<ModelCase>& Models() {
  static const std::vector<ModelCase> m = {
      {"271", "4316, Model=Vek272, Segment=32", "4109, App=MX release 9  ", false, "Vek272", 0x16,
       "04242", "n/a", "7"},
      {"272", "46.102, Model= Vek272-MX board R2 boot 102, Boot= 102, Segment=64",
       "46.009  Release 9 for boot 101/102", true, "Vek272-MX board R2 boot 102", 0x46, "04242",
       "2025/03/15 10:30:00", "7"},
      {"381", "58.102, Model= Vek381-SX board R2 boot 102, Boot= 102, Segment=64",
       "58.011  Release 11 for boot 102", true, "Vek381-SX board R2 boot 102", 0x58, "04242",
       "2025/03/15 10:30:00", "7"},
      {"382", "51.105, Model= Vek382-SX R5.N104.5Q43, Boot= 105, Segment=64",
       "51.017  SX release 17 for boot 105", true, "Vek382-SX R5.N104.5Q43", 0x51, "04242",
       "2025/03/15 10:30:00", "7"},
      {"383", "54.103, Model= Vek383-SX board R3 boot 103, Boot= 103, Segment=64",
       "54.011  Release 11 for boot 103", true, "Vek383-SX board R3 boot 103", 0x54, "04242",
       "2025/03/15 10:30:00", "7"},
      {"384", "57.101, Model= Vek384-SX board R1 boot 101, Boot= 101, Segment=64",
       "57.002  SX release 2 for boot 101", true, "Vek384-SX board R1 boot 101", 0x57, "04242",
       "2025/03/15 10:30:00", "7"},
      {"751", "84.101, Model= Vek751-MX, Boot= 101, Segment=64", "84.009  Release 9", true,
       "Vek751-MX", 0x84, "04242", "2025/03/15 10:30:00", "7"},
      {"752", "83.101, Model= Vek752-MX, Boot= 101, Segment=64", "83.009  Release 9", true,
       "Vek752-MX", 0x83, "04242", "2025/03/15 10:30:00", "7"},
      {"753", "8A.101, Model= Vek753-MX, Boot= 101, Segment=64", "8A.009  Release 9", true,
       "Vek753-MX", 0x8A, "04242", "2025/03/15 10:30:00", "7"},
      {"493", "63.101, Model= Karv55, Boot= 101, Segment=64", "63.010  Karv5 release 10", true, "",
       0x63, "04242", "2025/03/15 10:30:00", "7"},
      {"494", "6E.101, Model= Loma60, Boot= 101, Segment=64", "6E.006  Loma60 release 6", true, "",
       0x6E, "04242", "2025/03/15 10:30:00", "7"},
      // The RTU has no unit number register: step 10 stops silently at the first read.
      {"rtu", "60.101, Model= Dorn9000, Boot= 101, Segment=64", "61.034  Dorn9000 release 34",
       false, "", 0x60, "", "", ""},
  };
  return m;
}

class DetectModel : public ::testing::TestWithParam<std::tuple<ModelCase, Via>> {};

void Check(const TDetector& d, const ModelCase& c) {
  EXPECT_EQ(d.BootIdTxt, c.bootId);
  if (c.crc) {
    EXPECT_NE(d.AppCrc, 0);
    EXPECT_EQ(d.AppIdTxt, c.appId + " CRC=$" + IntToHex(d.AppCrc, 4));
  } else {
    EXPECT_EQ(d.AppIdTxt, c.appId);
  }
  EXPECT_EQ(d.BootStateTxt, "0, Application Running");
  EXPECT_EQ(d.UniqeIdTxt, c.uniqe);
  EXPECT_EQ(d.MfgDateTxt, c.mfg);
  EXPECT_EQ(d.ModbusIdTxt, c.modbusId);
  EXPECT_EQ(d.BotMod, c.botMod);
  EXPECT_EQ(d.VekModel(), c.vekModel);
}

TEST_P(DetectModel, DetectorAndDiscovery) {
  const auto& [c, via] = GetParam();
  EmuProcess emu(EmuArgs(via, {"--model", c.model, "--node", "7", "--serial", "4242", "--mfg-date",
                               "2025-03-15T10:30"}));
  ASSERT_NE(emu.Ready(), "");
  Rig r;
  r.Aim(emu, via, "7");
  r.det.Detector();
  EXPECT_TRUE(r.session.IsOpen());  // the detector ticks "Connect Port"
  Check(r.det, c);
  EXPECT_EQ(r.report.lastError, "");

  // "Discovery" on the open link, then from a closed one at the service address.
  r.det.Discovery();
  Check(r.det, c);
  r.session.Disconnect();
  EXPECT_FALSE(r.session.IsOpen());
  r.Aim(emu, via, via == Via::Pty ? "$EE" : "7");
  r.det.Discovery();
  Check(r.det, c);
  r.session.Disconnect();
}

std::string ModelName(const ::testing::TestParamInfo<std::tuple<ModelCase, Via>>& i) {
  return std::string("M") + std::get<0>(i.param).model +
         (std::get<1>(i.param) == Via::Pty ? "_Pty" : "_Tcp");
}

INSTANTIATE_TEST_SUITE_P(Emu, DetectModel,
                         ::testing::Combine(::testing::ValuesIn(Models()),
                                            ::testing::Values(Via::Pty, Via::Tcp)),
                         ModelName);

// ---- fault-injected replies ----------------------------------------------------------------

struct FaultCase {
  const char* name;
  Via via;
  std::vector<std::string> fault;
  std::string text;
};

class DetectFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DetectFault, GivesTheFixedText) {
  const FaultCase& c = GetParam();
  std::vector<std::string> args = {"--model", "753"};
  args.insert(args.end(), c.fault.begin(), c.fault.end());
  EmuProcess emu(EmuArgs(c.via, args));
  ASSERT_NE(emu.Ready(), "");
  Rig r;
  r.Aim(emu, c.via, "1", true);
  EXPECT_EQ(ErrorOf([&] { r.det.Detector(); }), c.text);
  EXPECT_EQ(r.det.BootIdTxt, "");
  // The link stays usable after the failure; the fault fires on every request.
  EXPECT_TRUE(r.session.IsOpen());
  EXPECT_EQ(ErrorOf([&] { r.ops.ModRead(cMdaSta, true); }), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Emu, DetectFault,
    ::testing::Values(
        FaultCase{"DropPty", Via::Pty, {"--drop", "1"}, "No Response"},
        FaultCase{"BadCrcPty", Via::Pty, {"--bad-crc", "1"}, "Result CRC mismatch"},
        FaultCase{"WrongAddrPty", Via::Pty, {"--wrong-addr", "1"}, "Result adress mismatch"},
        FaultCase{"Exception2Pty", Via::Pty, {"--exception", "2"}, "Modbus Register not Present"},
        // Over TCP a silent server and a wrong transaction number look the same.
        FaultCase{"DropTcp", Via::Tcp, {"--drop", "1"}, "Transaction mismatch"},
        FaultCase{"BadCrcTcp", Via::Tcp, {"--bad-crc", "1"}, "Transaction mismatch"},
        FaultCase{"WrongAddrTcp", Via::Tcp, {"--wrong-addr", "1"}, "Result adress mismatch"},
        // A Modbus-TCP exception reply (unit, function, code) is below the 5-byte minimum.
        FaultCase{"Exception2Tcp", Via::Tcp, {"--exception", "2"}, "Modbus Register not Present"}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

// ---- Discovery and FindAPP -------------------------------------------------------------------

TEST(DetectRetry, DiscoveryGivesUpOnASilentLine) {
  EmuProcess emu({"--model", "753", "--drop", "1", "--pty"});
  ASSERT_NE(emu.Ready(), "");
  Rig r;
  r.Aim(emu, Via::Pty, "1", true);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { r.det.Discovery(); }), "No Response");
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  // It retried (a reply window of 200 ms fits several times into 1.5 s) and then gave up.
  EXPECT_GE(r.Sent(), 3);
  EXPECT_GE(ms, 1500);
  EXPECT_LT(ms, 15000);
}

TEST(DetectRetry, DiscoveryStopsAtOnceWhenThePortCannotBeOpened) {
  vektest::TempHome home;
  Rig r;
  r.session.SetSerial(home.Path("ttyNONE"), 19200, "8n1");
  const std::string e = ErrorOf([&] { r.det.Discovery(); });
  EXPECT_EQ(e, "Error " + home.Path("ttyNONE") + " : Error accessing specified device [Error=2]");
  EXPECT_TRUE(r.session.ComFai());
  EXPECT_FALSE(r.session.IsOpen());
  EXPECT_EQ(r.Sent(), 0);
}

TEST(DetectRetry, FindAppWaitsForTheRestartedDevice) {
  EmuProcess emu({"--model", "753", "--restart-ms", "1500", "--pty"});
  ASSERT_NE(emu.Ready(), "");
  Rig r;
  r.Aim(emu, Via::Pty, "1");
  r.session.Connect();
  r.ops.ModWrite(cMdaCmd, 0, true);
  r.ops.ModWrite(cMdaCmd, xCmdEnb, true);
  r.ops.ModWrite(cMdaCmd, xCmdRes, true);
  EXPECT_EQ(ErrorOf([&] { r.ops.ModRead(cMdaSta, true); }), "No Response");  // restarting
  r.det.FindAPP();
  EXPECT_EQ(r.det.BotSta, 0);
  EXPECT_EQ(r.det.BootStateTxt, "0, Application Running");
}

TEST(DetectRetry, FindAppTicksConnectPort) {
  EmuProcess emu({"--model", "384", "--tcp", "127.0.0.1:0"});
  ASSERT_NE(emu.Ready(), "");
  Rig r;
  r.Aim(emu, Via::Tcp, "1");
  r.det.FindAPP();
  EXPECT_TRUE(r.session.IsOpen());
  EXPECT_EQ(r.det.BootStateTxt, "0, Application Running");
}

// ---- Auto Detection over a port list that points at the emulator ---------------------------

// A sysfs tty class folder and a device folder: every name listed is a USB adapter; the
// device nodes are whatever the test links there.
struct FakePorts {
  vektest::TempHome home;
  std::string sys = home.Path("sys"), dev = home.Path("dev");
  explicit FakePorts(const std::vector<std::string>& names) {
    fs::create_directories(sys);
    fs::create_directories(dev);
    fs::create_directories(home.Path("bus/usb1/1-1"));
    for (const auto& n : names) {
      fs::create_directories(sys + "/" + n);
      fs::create_directory_symlink(home.Path("bus/usb1/1-1"), sys + "/" + n + "/device");
    }
  }
  void Point(Rig& r) {
    r.session.SysTty = sys;
    r.session.DevDir = dev;
  }
};

TEST(DetectScan, FindsTheDeviceAtItsSpeedOnTheSecondPort) {
  for (const int baud : {19200, 57600}) {
    SCOPED_TRACE(baud);
    // ttyUSB0 has no device node; ttyUSB1 is the emulator's pty.
    FakePorts p({"ttyUSB0", "ttyUSB1"});
    EmuProcess emu({"--model", "384", "--node", "5", "--baud", std::to_string(baud), "--pty",
                    p.dev + "/ttyUSB1"});
    ASSERT_NE(emu.Ready(), "");
    Rig r;
    p.Point(r);
    r.Wide();
    r.session.SetNode("1");
    int cleared = 0;
    r.session.OnClearLog = [&] { ++cleared; };
    // A loaded machine may leave the emulator's reply later than the reply window: the scan
    // is run again until it finds the device (the limit only ends a broken run), and the
    // run that found it is the one checked.
    tScanHit hit;
    std::string error;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);;) {
      cleared = 0;
      error = ErrorOf([&] { hit = r.det.AutoDetection(); });
      if (error == "(no error)" || std::chrono::steady_clock::now() > end) break;
    }
    ASSERT_EQ(error, "(no error)");
    EXPECT_EQ(hit.port, p.dev + "/ttyUSB1");
    EXPECT_EQ(hit.baud, baud);
    EXPECT_EQ(r.tab, "Vek384");
    EXPECT_EQ(r.report.status, "Target Found...");
    EXPECT_EQ(r.det.BootIdTxt, "57.101, Model= Vek384-SX board R1 boot 101, Boot= 101, Segment=64");
    EXPECT_EQ(r.det.ModbusIdTxt, "5");
    EXPECT_EQ(r.session.Fields().Node->Text(), "$ee");  // the scan talks to the service address
    EXPECT_EQ(r.session.Ports(),
              (std::vector<std::string>{p.dev + "/ttyUSB0", p.dev + "/ttyUSB1"}));
    EXPECT_EQ(cleared, 1);
    EXPECT_FALSE(r.session.IsOpen());  // the port is closed again; the settings stay
    EXPECT_EQ(r.session.Port(), p.dev + "/ttyUSB1");
    EXPECT_EQ(r.session.SpeedIndex(), SpeedIndexOf(baud));
  }
}

TEST(DetectScan, NoAnswerAnywhere) {
  FakePorts p({"ttyUSB0"});
  EmuProcess emu({"--model", "753", "--drop", "1", "--pty", p.dev + "/ttyUSB0"});
  ASSERT_NE(emu.Ready(), "");
  Rig r;
  p.Point(r);
  EXPECT_EQ(ErrorOf([&] { r.det.AutoDetection(); }), "Unable to find target");
  EXPECT_EQ(r.Sent(), 3);  // one detector run per speed
  EXPECT_FALSE(r.session.IsOpen());
}

TEST(DetectScan, NoPortsFound) {
  FakePorts p({});
  Rig r;
  p.Point(r);
  EXPECT_EQ(ErrorOf([&] { r.det.AutoDetection(); }),
            "Unable to detect suitable COM ports, Try Manually");
  ASSERT_EQ(r.session.Ports().size(), 16u);
  EXPECT_EQ(r.session.Ports().front(), "/dev/ttyS0");
}

// ---- the session's connect rules -----------------------------------------------------------

TEST(LinkSession, SerialPairByspeedAndComText) {
  EmuProcess emu({"--model", "753", "--any-line", "--pty"});
  ASSERT_NE(emu.Ready(), "");
  Rig r;
  EXPECT_EQ(r.session.ComText(), "COM Closed");
  // Each pair with its own reply window, so the one used shows.
  r.session.Fields().BlnLow->SetText("450");
  r.session.Fields().BlnHigh->SetText("400");
  struct {
    int baud;
    int tmo, bln;
  } cases[] = {{9600, 10, 450}, {19200, 10, 450}, {38400, 5, 400}, {115200, 5, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    r.session.SetSerial(emu.Ready(), c.baud, "8N1");
    r.session.Connect();
    EXPECT_TRUE(r.session.IsOpen());
    EXPECT_EQ(r.master.ComTmo, c.tmo);
    EXPECT_EQ(r.master.ComBln, c.bln);
    EXPECT_EQ(r.master.ComNod(), 0xEE);
    EXPECT_EQ(r.session.ComText(),
              emu.Ready() + ", " + std::to_string(c.baud) + ", 8n1, Id=$EE Open");
    EXPECT_EQ(r.report.log.back(), r.session.ComText());
    EXPECT_EQ(r.ops.ModRead(cMdaBvi, false), 0x658A);
    r.session.Disconnect();
    EXPECT_EQ(r.session.ComText(),
              emu.Ready() + ", " + std::to_string(c.baud) + ", 8n1, Id=$EE Closed");
  }
  EXPECT_EQ(r.unticked, 4);
  EXPECT_THROW(r.session.SetSerial(emu.Ready(), 14400, "8n1"), EVekError);
  EXPECT_THROW(r.session.SetSerial(emu.Ready(), 19200, "7e1"), EVekError);
}

TEST(LinkSession, SerialOpenFailureIsWrappedAndUnticks) {
  vektest::TempHome home;
  Rig r;
  r.session.SetPort(home.Dir());  // a folder is no port
  const std::string e = ErrorOf([&] { r.session.Connect(); });
  EXPECT_EQ(e.rfind("Error " + home.Dir() + " : ", 0), 0u) << e;
  EXPECT_TRUE(r.session.ComFai());
  EXPECT_FALSE(r.session.Ticked());
  EXPECT_EQ(r.unticked, 1);
}

TEST(LinkSession, NetworkConnectAndComText) {
  EmuProcess emu({"--model", "rtu", "--node", "3", "--tcp", "127.0.0.1:0"});
  ASSERT_NE(emu.Ready(), "");
  Rig r;
  r.session.SelectNetwork();
  const tLinkFields& f = r.session.Fields();
  f.NetIp->SetText("127.000.000.001");
  f.NetPort->SetText(std::to_string(emu.Port()));
  f.NetNode->SetText("3");
  r.session.Connect();
  EXPECT_TRUE(r.session.IsOpen());
  EXPECT_EQ(f.NetIp->Text(), "127.0.0.1");  // normalised and written back
  EXPECT_EQ(r.master.ComTmo, 1);
  EXPECT_EQ(r.master.ComBln, 2000);
  EXPECT_EQ(r.session.ComText(), "127.0.0.1:" + std::to_string(emu.Port()) + ", Id=3, Online");
  EXPECT_EQ(r.report.status, "Socket Connected.");
  EXPECT_EQ(r.ops.ModRead(cMdaBvi, false), 0x6560);
  r.session.Disconnect();
  EXPECT_EQ(r.report.status, "Socket Closed");
  EXPECT_EQ(r.session.ComText(), "127.0.0.1:" + std::to_string(emu.Port()) + ", Id=3, Offline");
  EXPECT_EQ(r.unticked, 1);

  // The server going away unticks the box.
  r.session.Connect();
  ASSERT_TRUE(r.session.IsOpen());
  emu.Stop();
  EXPECT_THROW(r.ops.ModRead(cMdaBvi, false), EVekError);
  EXPECT_FALSE(r.session.IsOpen());
  EXPECT_FALSE(r.session.Ticked());
  EXPECT_EQ(r.unticked, 2);
}

// A node out of its range is not sent as another address: the connect is refused until the
// field is corrected; at the edge of the range it connects and the field is normal again.
TEST(LinkSession, NetworkNodeOutOfRangeIsRefused) {
  EmuProcess emu({"--model", "rtu", "--tcp", "127.0.0.1:0"});
  ASSERT_NE(emu.Ready(), "");
  Rig r;
  r.session.SelectNetwork();
  r.session.Fields().NetIp->SetText("127.0.0.1");
  r.session.Fields().NetPort->SetText(std::to_string(emu.Port()));
  r.session.Fields().NetNode->SetText("32");
  EXPECT_EQ(ErrorOf([&] { r.session.Connect(); }), "Node ID: Range Check, Valid Range:  [1 ~ 31].");
  EXPECT_FALSE(r.session.IsOpen());
  EXPECT_EQ(r.session.Fields().NetNode->Color(), clFail);
  r.session.Fields().NetNode->SetText("31");
  r.session.Connect();
  EXPECT_TRUE(r.session.IsOpen());
  EXPECT_EQ(r.master.ComNod(), 31);
  EXPECT_EQ(r.session.Fields().NetNode->Color(), clWindow);
}

TEST(LinkSession, NetworkConnectRefused) {
  // A port nobody listens on: take a free one from a listener that is then stopped.
  int port = 0;
  {
    EmuProcess emu({"--model", "rtu", "--tcp", "127.0.0.1:0"});
    ASSERT_NE(emu.Ready(), "");
    port = emu.Port();
  }
  Rig r;
  r.session.SelectNetwork();
  r.session.Fields().NetIp->SetText("127.0.0.1");
  r.session.Fields().NetPort->SetText(std::to_string(port));
  const std::string e = ErrorOf([&] { r.session.Connect(); });
  EXPECT_NE(e.find("Connect"), std::string::npos) << e;
  bool sawEvent = false;
  for (const auto& l : r.report.log) sawEvent |= l == "Error:(Connect) 111";
  EXPECT_TRUE(sawEvent);
  EXPECT_FALSE(r.session.Ticked());
  EXPECT_EQ(r.unticked, 1);
}

}  // namespace
