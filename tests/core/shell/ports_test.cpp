#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/basics.h"
#include "common/ini.h"
#include "fakes.h"
#include "shell/globals.h"
#include "shell/ports1.h"
#include "tempdir.h"

using namespace vek;
using vektest::FakeLink;

namespace {

struct PortsTest : ::testing::Test {
  TPorts1Model p;
  FakeLink link;
  vektest::FakeOps ops;
  vektest::FakeDetection det;
  int64_t now = 1'000'000;
  PortsTest() {
    p.SetLink(&link);
    p.SetOps(&ops);
    p.SetDetection(&det);
    p.SetClock([this] { return TDateTime{now}; });
  }
  TField& F(const std::string& n) { return p.Get(n); }
};

TEST_F(PortsTest, FirstStartDefaults) {
  EXPECT_EQ(F("ComboBox2").Text(), "19200");
  EXPECT_EQ(F("ComboBox3").Text(), "8n1");
  EXPECT_EQ(F("LabeledEdit1").Text(), "$EE");
  const std::vector<std::pair<const char*, const char*>> want = {
      {"LabeledEdit10", "10"},  {"LabeledEdit11", "200"},  {"LabeledEdit20", "5"},
      {"LabeledEdit21", "200"}, {"LabeledEdit31", "502"},  {"LabeledEdit32", "1"},
      {"LabeledEdit33", "1"},   {"LabeledEdit34", "2000"}, {"LabeledEdit30", ""},
      {"LabeledEdit101", ""},   {"LabeledEdit802", ""}};
  for (auto [k, v] : want) EXPECT_EQ(F(k).Text(), v) << k;
  EXPECT_TRUE(F("CheckBox3").Checked());
  EXPECT_FALSE(F("CheckBox4").Checked());
  EXPECT_EQ(F("PageControl2").Items()[size_t(F("PageControl2").Index())], "Details");
  EXPECT_EQ(F("Button1").Hint(), "Initialize communication port");
  // a missing settings file gives the same
  vektest::TempHome home;
  F("LabeledEdit1").SetText("7");
  p.LoadSettings();
  EXPECT_EQ(F("LabeledEdit1").Text(), "$EE");
  EXPECT_EQ(F("ComboBox2").Index(), 4);
}

TEST_F(PortsTest, SettingsRoundTripKeepsOtherSections) {
  vektest::TempHome home;
  {
    TIniFile ini(home.Path("veksim.ini"));
    ini.WriteString("Mixer", "File1", "a.hex");
    ini.UpdateFile();
  }
  F("ComboBox1").UserText("/dev/pts/7");
  F("ComboBox2").SetIndex(6);
  F("ComboBox3").SetIndex(4);
  F("LabeledEdit30").SetText("10.0.0.5");
  F("LabeledEdit602").SetText("$1234");
  F("CheckBox4").SetChecked(true);
  F("CheckBox3").SetChecked(false);
  p.SetAppTitle("VekSim, Rev 2.086.r34");
  p.SaveSettings();
  TIniFile ini(home.Path("veksim.ini"));
  EXPECT_EQ(ini.ReadString("Mixer", "File1", ""), "a.hex");
  EXPECT_EQ(ini.ReadString("Ports1", "ComboBox2", ""), "6");
  EXPECT_EQ(ini.ReadString("Ports1", "Main1", ""), "VekSim, Rev 2.086.r34");

  TPorts1Model q;
  q.LoadSettings();
  EXPECT_EQ(q.Get("ComboBox1").Text(), "/dev/pts/7");
  EXPECT_EQ(q.Get("ComboBox2").Text(), "57600");
  EXPECT_EQ(q.Get("ComboBox3").Text(), "8e2");
  EXPECT_EQ(q.Get("LabeledEdit30").Text(), "10.0.0.5");
  EXPECT_EQ(q.Get("LabeledEdit602").Text(), "$1234");
  EXPECT_TRUE(q.Get("CheckBox4").Checked());
  EXPECT_FALSE(q.Get("CheckBox3").Checked());
  // the high-speed pair shows for 57600
  EXPECT_FALSE(q.Get("LabeledEdit10").Visible());
  EXPECT_TRUE(q.Get("LabeledEdit20").Visible());
}

TEST_F(PortsTest, BadIndexInSettingsFallsBackToDefault) {
  vektest::TempHome home;
  TIniFile ini(home.Path("veksim.ini"));
  ini.WriteString("Ports1", "ComboBox2", "99");
  ini.WriteString("Ports1", "ComboBox3", "x");
  ini.UpdateFile();
  p.LoadSettings();
  EXPECT_EQ(F("ComboBox2").Text(), "19200");
  EXPECT_EQ(F("ComboBox3").Text(), "8n1");
}

TEST_F(PortsTest, LogKeeps500To510LinesNewestLast) {
  for (int i = 0; i < 600; ++i) p.Log("line " + std::to_string(i));
  p.Log("");
  const auto& items = F("Memo1").Items();
  EXPECT_GE(items.size(), 500u);
  EXPECT_LE(items.size(), 510u);
  EXPECT_EQ(items.back(), "line 599");
}

TEST_F(PortsTest, FirstErrorStaysBothLogged) {
  p.Error("first");
  p.Error("second");
  EXPECT_EQ(F("LastError").Text(), "first");
  EXPECT_EQ(F("LastError").Color(), clRed);
  EXPECT_EQ(F("LastError").FontColor(), clWhite);
  const auto& log = F("Memo1").Items();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Error: first");
  EXPECT_EQ(log[1], "Error: second");
  EXPECT_EQ(p.ComText2(), "first");
  p.Mesaj("Ready");
  EXPECT_EQ(F("LastError").Text(), "");
  EXPECT_EQ(F("LastError").Color(), clWindow);
  EXPECT_EQ(F("Status").Text(), "COM Closed, Ready");
  EXPECT_EQ(p.ComText2(), "COM Closed, Ready");
  p.Mesaj("");
  EXPECT_EQ(F("Status").Text(), "");
}

TEST_F(PortsTest, ComText) {
  EXPECT_EQ(p.ComText(), "COM Closed");
  F("ComboBox1").UserText("COM3");
  link.open = true;
  EXPECT_EQ(p.ComText(), "COM3, 19200, 8n1, Id=$EE Open");
  F("LabeledEdit1").SetText("");
  EXPECT_EQ(p.ComText(), "COM3, 19200, 8n1, Id= Open");
  F("PageControl1").SetIndex(1);
  EXPECT_TRUE(link.net);
  F("LabeledEdit30").SetText("127.0.0.1");
  EXPECT_EQ(p.ComText(), "127.0.0.1:502, Id=1, Offline");
  link.netOpn = true;
  EXPECT_EQ(p.ComText(), "127.0.0.1:502, Id=1, Online");
}

TEST_F(PortsTest, StatBarShowsErrorInRed) {
  TField bar("bar", TFieldKind::StatusBar);
  p.Mesaj("Hello");
  p.StatBar(bar);
  EXPECT_EQ(bar.Text(), "COM Closed, Hello");
  EXPECT_EQ(bar.FontColor(), clBlack);
  p.Error("Bad");
  p.StatBar(bar);
  EXPECT_EQ(bar.Text(), "Bad");
  EXPECT_EQ(bar.FontColor(), clRed);
}

TEST_F(PortsTest, ConnectSerialUsesPairBySpeed) {
  struct Case {
    int speed;
    const char* tmo;
    const char* bln;
    int wantTmo, wantBln;
  };
  for (const Case& c : {Case{4, "12", "300", 12, 300}, Case{5, "3", "150", 3, 150}}) {
    F("ComboBox1").UserText("COM3");
    F("ComboBox2").SetIndex(c.speed);
    F(c.speed < 5 ? "LabeledEdit10" : "LabeledEdit20").SetText(c.tmo);
    F(c.speed < 5 ? "LabeledEdit11" : "LabeledEdit21").SetText(c.bln);
    EXPECT_EQ(F("LabeledEdit10").Visible(), c.speed < 5);
    EXPECT_EQ(F("LabeledEdit21").Visible(), c.speed >= 5);
    F("CheckBox1").UserChecked(true);
    ASSERT_FALSE(link.opened.empty());
    const auto& s = link.opened.back();
    EXPECT_EQ(s.device, "COM3");
    EXPECT_EQ(s.baud, c.speed == 4 ? 19200 : 38400);
    EXPECT_EQ(s.node, 0xEE);
    EXPECT_EQ(s.timeoutMs, c.wantTmo);
    EXPECT_EQ(s.blindMs, c.wantBln);
    EXPECT_FALSE(link.fai);
    EXPECT_FALSE(F("PageControl1").Enabled());
    EXPECT_EQ(F("Status").Text(),
              std::string("COM3, ") + (c.speed == 4 ? "19200" : "38400") + ", 8n1, Id=$EE Open");
    F("CheckBox1").UserChecked(false);
    EXPECT_FALSE(link.open);
    EXPECT_TRUE(F("PageControl1").Enabled());
  }
}

TEST_F(PortsTest, FormatTableGivesLineSettings) {
  F("ComboBox1").UserText("/dev/ttyUSB0");
  F("ComboBox3").SetIndex(5);  // 8o2
  const TSerialSettings s = p.SerialSettings();
  EXPECT_EQ(s.device, "/dev/ttyUSB0");
  EXPECT_EQ(s.parity, 'O');
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.stopBits, 2);
}

TEST_F(PortsTest, FailedOpenUnticksAndNamesDevice) {
  F("ComboBox1").UserText("/dev/ttyUSB9");
  link.failOpen = true;
  link.failCode = 13;  // EACCES
  try {
    F("CheckBox1").UserChecked(true);
    FAIL() << "no error";
  } catch (const EVekError& e) {
    const std::string m = e.what();
    EXPECT_EQ(m.rfind("Error /dev/ttyUSB9 : Open failed", 0), 0u) << m;
    EXPECT_NE(m.find("dialout"), std::string::npos);
  }
  EXPECT_FALSE(F("CheckBox1").Checked());
  EXPECT_TRUE(link.fai);
  EXPECT_TRUE(F("PageControl1").Enabled());
}

TEST_F(PortsTest, OutOfRangeNodeIsReportedButUsed) {
  SetSharedReport(&p);
  F("ComboBox1").UserText("COM1");
  F("LabeledEdit1").SetText("300");
  F("CheckBox1").UserChecked(true);
  EXPECT_EQ(F("LabeledEdit1").Color(), clFail);
  EXPECT_NE(F("LastError").Text(), "");
  EXPECT_TRUE(link.open);
  SetSharedReport(nullptr);
}

TEST_F(PortsTest, NetworkConnectAndUntick) {
  F("PageControl1").SetIndex(1);
  F("LabeledEdit30").SetText("127.000.0.1");
  F("LabeledEdit31").SetText("1502");
  F("CheckBox1").UserChecked(true);
  ASSERT_EQ(link.connected.size(), 1u);
  EXPECT_EQ(link.connected[0].ip, "127.0.0.1");
  EXPECT_EQ(link.connected[0].port, 1502);
  EXPECT_EQ(link.connected[0].node, 1);
  EXPECT_EQ(F("LabeledEdit30").Text(), "127.0.0.1");
  EXPECT_EQ(p.DevNam(), "127.0.0.1:1502");
  EXPECT_TRUE(p.LinkOpen());
  EXPECT_FALSE(F("PageControl1").Enabled());
  p.Untick();  // the socket went away
  EXPECT_FALSE(F("CheckBox1").Checked());
  EXPECT_FALSE(link.netOpn);
  EXPECT_FALSE(p.LinkOpen());
  EXPECT_TRUE(F("PageControl1").Enabled());
  // a failed connect unticks and raises the plain text
  link.connectOk = false;
  EXPECT_THROW(F("CheckBox1").UserChecked(true), EVekError);
  EXPECT_FALSE(F("CheckBox1").Checked());
  EXPECT_TRUE(F("PageControl1").Enabled());
  // a bad address is named
  F("LabeledEdit30").SetText("10.0.x.1");
  link.connectOk = true;
  EXPECT_THROW(F("CheckBox1").UserChecked(true), EVekError);
  EXPECT_EQ(F("LabeledEdit30").Color(), clFail);
}

TEST_F(PortsTest, WhatDetectionDrives) {
  F("PageControl1").SetIndex(1);
  p.SelectSerial();
  EXPECT_FALSE(p.Network());
  p.SetSerial("/dev/ttyUSB1", 38400, "8e1");
  p.SetNode("$ee");
  p.Connect();
  ASSERT_EQ(link.opened.size(), 1u);
  const auto& s = link.opened[0];
  EXPECT_EQ(s.device, "/dev/ttyUSB1");
  EXPECT_EQ(s.speedIndex, 5);
  EXPECT_EQ(s.formatIndex, 1);
  EXPECT_EQ(s.node, 0xEE);
  EXPECT_EQ(s.timeoutMs, 5);  // the high-speed pair
  EXPECT_TRUE(p.LinkOpen());
  p.Disconnect();
  EXPECT_FALSE(p.LinkOpen());
  EXPECT_THROW(p.SetSerial("/dev/ttyUSB1", 12345, "8n1"), EVekError);
  p.Log("x");
  p.ClearLog();
  EXPECT_TRUE(F("Memo1").Items().empty());
  vektest::FakePortList list;
  list.ports = {{"/dev/ttyUSB3", "/dev/ttyUSB3", true}};
  p.SetPortList(&list);
  EXPECT_EQ(p.RefreshPorts(), std::vector<std::string>{"/dev/ttyUSB3"});
}

TEST_F(PortsTest, PortListRules) {
  vektest::FakePortList list;
  p.SetPortList(&list);
  list.ports = {{"/dev/ttyS0", "/dev/ttyS0", false},
                {"/dev/serial/by-id/usb-FTDI", "/dev/ttyUSB0", true}};
  p.RefreshPortList();
  EXPECT_EQ(F("ComboBox1").Items(), std::vector<std::string>{"/dev/serial/by-id/usb-FTDI"});
  list.knows = false;
  p.RefreshPortList();
  EXPECT_EQ(F("ComboBox1").Items().size(), 2u);
  list.ports.clear();
  F("ComboBox1").UserText("/dev/pts/3");
  try {
    p.RefreshPortList();
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Unable to detect suitable COM ports, Try Manually");
  }
  EXPECT_EQ(F("ComboBox1").Items().size(), 16u);
  EXPECT_EQ(F("ComboBox1").Items().front(), "COM1");
  EXPECT_EQ(F("ComboBox1").Text(), "/dev/pts/3");  // the typed path stays
}

TEST_F(PortsTest, CoilAddressButtons) {
  F("LabeledEdit501").SetText("0x0013");
  EXPECT_EQ(F("LabeledEdit503").TextHint(), "0x001");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(F("Coil" + std::to_string(i)).Default(), i == 3);
  F("Coil7").Click();
  EXPECT_EQ(F("LabeledEdit501").Text(), "0x0017");
  F("LabeledEdit503").SetText("$20");
  F("Coil15").Click();
  EXPECT_EQ(F("LabeledEdit501").Text(), "0x020F");
  EXPECT_EQ(F("LabeledEdit503").TextHint(), "0x020");
  F("LabeledEdit501").SetText("zz");
  EXPECT_EQ(F("LabeledEdit503").TextHint(), "");
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(F("Coil" + std::to_string(i)).Default());
}

TEST_F(PortsTest, TestButtonsCallOperationsAndRestoreConnect) {
  F("LabeledEdit301").SetText("$10");
  F("LabeledEdit302").SetText("2");
  F("Send03").Click();
  EXPECT_EQ(ops.calls.back(), "03 16 2");
  EXPECT_EQ(F("Values03").Items().size(), 2u);
  EXPECT_FALSE(F("CheckBox1").Checked());

  F("LabeledEdit501").SetText("5");
  F("LabeledEdit502").SetText("1");
  F("Send05").Click();
  EXPECT_EQ(ops.calls.back(), "05 5 255");
  F("LabeledEdit502").SetText("258");
  F("Send05").Click();
  EXPECT_EQ(ops.calls.back(), "05 5 2");

  F("LabeledEdit801").SetText("4660");
  F("Send08").Click();
  EXPECT_EQ(F("LabeledEdit802").Text(), "4660");

  // 0x10: an empty quantity takes every value and shows the count as the hint
  F("LabeledEdit101").SetText("100");
  F("Values10").SetText("1 2\n$10, 0x11");
  F("Send10").Click();
  EXPECT_EQ(ops.written, (std::vector<uint16_t>{1, 2, 16, 17}));
  EXPECT_EQ(F("LabeledEdit102").TextHint(), "4");
  F("LabeledEdit102").SetText("6");
  F("Send10").Click();
  EXPECT_EQ(ops.written, (std::vector<uint16_t>{1, 2, 16, 17, 0, 0}));

  // an error still restores the box, and reaches the caller
  ops.fail = true;
  EXPECT_THROW(F("Send06").Click(), EVekError);
  EXPECT_FALSE(F("CheckBox1").Checked());
}

TEST_F(PortsTest, TransmitAndReceiveShowInTheRunningGroup) {
  ops.fail = false;
  struct EchoOps : vektest::FakeOps {
    TPorts1Model* p = nullptr;
    uint16_t ModEcho(uint16_t v) override {
      p->ShowTransmit("EE 08 00 00");
      p->ShowReceive("EE 08 00 00");
      return v;
    }
  } echo;
  echo.p = &p;
  p.SetOps(&echo);
  F("LabeledEdit801").SetText("0");
  F("Send08").Click();
  EXPECT_EQ(F("Query08").Text(), "EE 08 00 00");
  EXPECT_EQ(F("Result08").Text(), "EE 08 00 00");
  EXPECT_EQ(F("Transmit").Text(), "EE 08 00 00");
  p.ShowTransmit("x");
  EXPECT_EQ(F("Query08").Text(), "EE 08 00 00");  // outside a test only "Transmit:" changes
}

TEST_F(PortsTest, DetectionShowsIdentification) {
  det.ident.appId = "Vek753 App";
  det.ident.files[5] = "six";
  F("Button2").Click();
  EXPECT_EQ(det.discoveries, 1);
  EXPECT_EQ(F("AppId").Text(), "Vek753 App");
  EXPECT_EQ(F("File6").Text(), "six");
}

TEST_F(PortsTest, TraceFormatAndPin) {
  now = 5'000;
  F("CheckBox3").SetChecked(false);
  F("CheckBox3").SetChecked(true);  // resets both reference times
  now += 1'234;
  p.Trace("a", false);
  now += 61'005;
  p.Trace("b", true);
  F("CheckBox3").SetChecked(false);
  p.Trace("c", false);
  const auto& log = F("Memo1").Items();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], ">> 01.234 a");
  EXPECT_EQ(log[1], ">> 01.005 *** 02.239 b");
}

TEST_F(PortsTest, TraceOncePerTick) {
  uint16_t stamp = Tim250;
  EXPECT_FALSE(p.Trace(stamp, "x", false));
  ++Tim250;
  EXPECT_TRUE(p.Trace(stamp, "x", false));
  EXPECT_FALSE(p.Trace(stamp, "x", false));
  EXPECT_EQ(stamp, Tim250);
}

TEST_F(PortsTest, TimeElapsed) {
  TField f("t", TFieldKind::Edit);
  const TDateTime local = EncodeDateTime(2024, 3, 5, 10, 0, 0, 0);
  const TDateTime start = EncodeDateTime(2024, 3, 5, 9, 59, 58, 500);
  struct Case {
    int64_t off;
    TColor color;
    const char* sign;
  };
  for (const Case& c :
       {Case{5, clGood, "+++"}, Case{-50, clWindow, "---"}, Case{2500, clFail, "+++"}}) {
    p.TimeElapsed(TDateTime{local.ms + c.off}, local, start, f);
    EXPECT_EQ(f.Color(), c.color) << c.off;
    EXPECT_NE(f.Text().find(std::string("[") + c.sign + "]"), std::string::npos) << f.Text();
  }
  EXPECT_EQ(f.Text(),
            "Read=05/03/24 10:00:02.500 Elapsed=00:00:01.500 Difference=00:00:02.500 [+++]");
  // device time as day and milliseconds since 2000
  uint16_t dat;
  uint32_t tim;
  DateTimetoZone(local, dat, tim);
  p.TimeElapsed(tim, dat, local, start, f);
  EXPECT_EQ(f.Color(), clGood);
}

TEST_F(PortsTest, TractorHiddenOutsideAdministratorMode) {
  AdmMod = false;
  p.FormShow();
  EXPECT_FALSE(F("CheckBox3").Visible());
  EXPECT_FALSE(F("CheckBox3").Checked());
  EXPECT_FALSE(F("FakeBootId").Visible());
}

}  // namespace

namespace {

TEST(LinuxPortList, UsbAdaptersByStableName) {
  namespace fs = std::filesystem;
  vektest::TempHome home;
  const std::string r = home.Dir();
  auto dev = [&](const std::string& tty, const std::string& sysdev) {
    fs::create_directories(r + "/sys/devices/" + sysdev);
    fs::create_directories(r + "/sys/class/tty/" + tty);
    fs::create_directory_symlink(r + "/sys/devices/" + sysdev,
                                 r + "/sys/class/tty/" + tty + "/device");
  };
  dev("ttyUSB0", "pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0");
  dev("ttyACM0", "pci0000:00/usb1/1-2/1-2:1.0");
  dev("ttyS0", "platform/serial8250/tty/ttyS0");
  dev("ttyAMA0", "platform/fe201000.serial");
  fs::create_directories(r + "/sys/class/tty/tty1");  // a console: no device
  fs::create_directories(r + "/dev/serial/by-id");
  std::ofstream(r + "/dev/ttyUSB0") << "";
  fs::create_symlink("../../ttyUSB0", r + "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
  vek::TLinuxPortList list(r);
  EXPECT_TRUE(list.KnowsDevices());
  const auto ports = list.Ports();
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0].devicePath, "/dev/ttyACM0");
  EXPECT_TRUE(ports[0].usb);
  EXPECT_EQ(ports[1].devicePath, "/dev/ttyAMA0");
  EXPECT_FALSE(ports[1].usb);
  EXPECT_EQ(ports[2].name, r + "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
  EXPECT_TRUE(ports[2].usb);
  EXPECT_FALSE(vek::TLinuxPortList(r + "/nothing").KnowsDevices());
}

}  // namespace
