/*
 * Drives the port window model against fake link, operation and detection objects. It covers the
 * defaults and their round trip through veksim.ini, the log, error and status lines, how the
 * connect box follows the session, range checks on link and test fields, the test buttons' calls,
 * port listing from a sysfs tree, trace timing and time displays. The fixture wires one model to a
 * fake link whose report points back at it, and to a clock read from its own now field, so tests
 * step time by changing now. Tests that expect refusals set the model as the shared report first
 * and clear it at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/basics.h"
#include "common/ini.h"
#include "forms/globals.h"
#include "portfakes.h"
#include "shell/portwiring.h"
#include "tempdir.h"

using namespace vek;
using vektest::FakePortLink;

namespace {

// A USB adapter in a sysfs tree under r, with its device node.
void UsbTty(const std::string& r, const std::string& tty) {
  namespace fs = std::filesystem;
  // Builds the layout the port scan reads: a device directory under a USB interface path, a
  // /sys/class/tty entry whose device link points into it, and an empty regular file as the node
  // under dev.
  const std::string sysdev = r + "/sys/devices/pci0000:00/usb1/1-1/1-1:1.0/" + tty;
  fs::create_directories(sysdev);
  fs::create_directories(r + "/sys/class/tty/" + tty);
  fs::create_directory_symlink(sysdev, r + "/sys/class/tty/" + tty + "/device");
  fs::create_directories(r + "/dev");
  std::ofstream(r + "/dev/" + tty) << "";
}

// Every fake is attached in the constructor, so each test starts from first-start defaults with a
// closed link.
struct PortsTest : ::testing::Test {
  TPorts1Model p;
  FakePortLink link;
  vektest::FakePortOps ops;
  vektest::FakeDetection det;
  // Milliseconds the model's clock returns through SetClock; tests advance it to move time
  // forward.
  int64_t now = 1'000'000;
  PortsTest() {
    link.report = &p;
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
      {"LabeledEdit12", "5"},
      {"LabeledEdit101", ""},   {"LabeledEdit802", ""}};
  for (auto [k, v] : want) EXPECT_EQ(F(k).Text(), v) << k;
  EXPECT_TRUE(F("CheckBox3").Checked());
  EXPECT_FALSE(F("CheckBox4").Checked());
  // The second page control opens on its "Details" page.
  EXPECT_EQ(F("PageControl2").Items()[size_t(F("PageControl2").Index())], "Details");
  EXPECT_EQ(F("Button1").Hint(), "Initialize communication port");
  // a missing settings file gives the same
  vektest::TempHome home;
  F("LabeledEdit1").SetText("7");
  p.LoadSettings();
  EXPECT_EQ(F("LabeledEdit1").Text(), "$EE");
  EXPECT_EQ(F("ComboBox2").Index(), 4);
}

// Saving rewrites only the Ports1 section; the Mixer entry written beforehand has to survive it.
TEST_F(PortsTest, SettingsRoundTripKeepsOtherSections) {
  vektest::TempHome home;
  {
    TIniFile ini(home.Path("veksim.ini"));
    ini.WriteString("Mixer", "File1", "a.hex");
    ini.UpdateFile();
  }
  F("ComboBox1").UserText("/dev/pts/7");
  // Index 6 is 57600 in the speed list and index 4 is 8e2 in the format list, which is what the
  // second model reads back.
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
  // The speed is stored as its list index, not as its text.
  EXPECT_EQ(ini.ReadString("Ports1", "ComboBox2", ""), "6");
  // The application title is saved in the Ports1 section under the key Main1.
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

// An index past the end of the list (99) and one that is not a number ("x") both fall back to the
// defaults, 19200 and 8n1.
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

// Only the first error shows on the error line, in white on red, and ComText2 returns it; every
// error still gets its own log line.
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
  // A status message clears the error line back to the window colour. The status is the session's
  // ComText joined to the message, here "COM Closed, Ready"; an empty message empties the status.
  p.Mesaj("Ready");
  EXPECT_EQ(F("LastError").Text(), "");
  EXPECT_EQ(F("LastError").Color(), clWindow);
  EXPECT_EQ(F("Status").Text(), "COM Closed, Ready");
  EXPECT_EQ(p.ComText2(), "COM Closed, Ready");
  p.Mesaj("");
  EXPECT_EQ(F("Status").Text(), "");
}

// The serial form is "port, speed, format, Id=node" followed by Open or Closed, and an empty node
// gives a bare "Id=". Page 1 switches the link to network, where the form is "ip:port, Id=node"
// with Online or Offline taken from the link's netOpn. Id=1 there comes from LabeledEdit32's
// default.
TEST_F(PortsTest, ComText) {
  EXPECT_EQ(p.Session().ComText(), "COM Closed");
  F("ComboBox1").UserText("COM3");
  link.open = true;
  EXPECT_EQ(p.Session().ComText(), "COM3, 19200, 8n1, Id=$EE Open");
  F("LabeledEdit1").SetText("");
  EXPECT_EQ(p.Session().ComText(), "COM3, 19200, 8n1, Id= Open");
  F("PageControl1").SetIndex(1);
  EXPECT_TRUE(link.net);
  F("LabeledEdit30").SetText("127.0.0.1");
  EXPECT_EQ(p.Session().ComText(), "127.0.0.1:502, Id=1, Offline");
  link.netOpn = true;
  EXPECT_EQ(p.Session().ComText(), "127.0.0.1:502, Id=1, Online");
}

// StatBar copies the status text in black, but once an error shows it copies the error text in
// red.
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
  // Speed indexes below 5 take timeout and blind from LabeledEdit10/11, and 5 and above from
  // LabeledEdit20/21. Index 4 is 19200 and index 5 is 38400, so "12"/"300" and "3"/"150" reach the
  // link as 12/300 and 3/150.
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
    // While connected the transport page is disabled; unticking closes the link and frees the page
    // again.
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
  // Index 5 is 8o2, which gives the link parity 'O', 8 data bits and 2 stop bits.
  F("ComboBox3").SetIndex(5);  // 8o2
  const TSerialSettings s = p.Session().SerialSettings();
  EXPECT_EQ(s.device, "/dev/ttyUSB0");
  EXPECT_EQ(s.parity, 'O');
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.stopBits, 2);
}

TEST_F(PortsTest, FailedOpenUnticksAndNamesDevice) {
  F("ComboBox1").UserText("/dev/ttyUSB9");
  link.failOpen = true;
  // Code 13 makes the message name the device after "Error " and mention the dialout group. The
  // box is left unticked and the link's fai flag is set.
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

// A link setting out of its range or not a number is not used as some other value: the
// field turns light red, the error line names the range, the link stays closed and the box
// unticked. Corrected to either edge of its range, the field is normal again and the value
// is used as typed.
TEST_F(PortsTest, LinkSettingsOutOfRangeOrNotNumbersAreRefused) {
  // The refusal checks read this model's error line and log, so the model is set as the shared
  // report for the whole loop.
  SetSharedReport(&p);
  struct Case {
    bool net;
    int speed;
    const char* field;
    const char* bad;
    const char* message;
    const char* edge;
    // Silence is typed in ms with fractions and reaches the link in microseconds: "50" becomes
    // 50000 and "1.75" becomes 1750, while "1,75" is refused as not a number. "$00" is hex for
    // node 0.
    int want;  // the edge value as the link gets it
  };
  const Case cases[] = {
      {false, 4, "LabeledEdit1", "256", "Node ID: Range Check, Valid Range:  [0 ~ 255].", "255",
       255},
      {false, 4, "LabeledEdit1", "300", "Node ID: Range Check, Valid Range:  [0 ~ 255].", "0", 0},
      {false, 4, "LabeledEdit1", "-1", "Node ID: Range Check, Valid Range:  [0 ~ 255].", "$00", 0},
      {false, 4, "LabeledEdit1", "1x",
       "Node ID: '1x' is not a valid integer value, Valid Range:  [0 ~ 255].", "$EE", 0xEE},
      {false, 4, "LabeledEdit10", "0", "Timeout (ms): Range Check, Valid Range:  [1 ~ 50].", "1",
       1},
      {false, 4, "LabeledEdit10", "51", "Timeout (ms): Range Check, Valid Range:  [1 ~ 50].", "50",
       50},
      {false, 4, "LabeledEdit11", "0", "Blind (ms): Range Check, Valid Range:  [1 ~ 500].", "1", 1},
      {false, 4, "LabeledEdit11", "501", "Blind (ms): Range Check, Valid Range:  [1 ~ 500].", "500",
       500},
      {false, 5, "LabeledEdit20", "51", "Timeout (ms): Range Check, Valid Range:  [1 ~ 50].", "50",
       50},
      {false, 5, "LabeledEdit21", "0", "Blind (ms): Range Check, Valid Range:  [1 ~ 500].", "1", 1},
      // The silence before each request, in ms with fractions; the link gets microseconds.
      {false, 4, "LabeledEdit12", "51", "Silence (ms): Range Check, Valid Range:  [0 ~ 50].",
       "50", 50000},
      {false, 7, "LabeledEdit12", "-1", "Silence (ms): Range Check, Valid Range:  [0 ~ 50].",
       "0", 0},
      {false, 7, "LabeledEdit12", "1,75",
       "Silence (ms): '1,75' is not a number, Valid Range:  [0 ~ 50].", "1.75", 1750},
      {true, 4, "LabeledEdit31", "70000", "Target Port: Range Check, Valid Range:  [1 ~ 65535].",
       "65535", 65535},
      {true, 4, "LabeledEdit31", "0", "Target Port: Range Check, Valid Range:  [1 ~ 65535].", "1",
       1},
      {true, 4, "LabeledEdit31", "5o2",
       "Target Port: '5o2' is not a valid integer value, Valid Range:  [1 ~ 65535].", "502", 502},
      {true, 4, "LabeledEdit32", "0", "Node ID: Range Check, Valid Range:  [1 ~ 31].", "1", 1},
      {true, 4, "LabeledEdit32", "32", "Node ID: Range Check, Valid Range:  [1 ~ 31].", "31", 31},
      {true, 4, "LabeledEdit33", "501", "Timeout (ms): Range Check, Valid Range:  [1 ~ 500].",
       "500", 500},
      {true, 4, "LabeledEdit34", "0", "Blind (ms): Range Check, Valid Range:  [1 ~ 5000].", "1", 1},
      {true, 4, "LabeledEdit34", "5001", "Blind (ms): Range Check, Valid Range:  [1 ~ 5000].",
       "5000", 5000},
  };
  // A port and an address are set once, so every serial and network case has something to open.
  F("ComboBox1").UserText("COM1");
  F("LabeledEdit30").SetText("127.0.0.1");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.bad);
    // Each case starts from an empty log and empty fake-link records, with its page and speed
    // selected. The field's text is kept to put back at the end.
    p.ClearLog();
    F("PageControl1").SetIndex(c.net ? 1 : 0);
    F("ComboBox2").SetIndex(c.speed);
    link.opened.clear();
    link.connected.clear();
    link.fai = false;
    const std::string before = F(c.field).Text();
    F(c.field).SetText(c.bad);
    try {
      F("CheckBox1").UserChecked(true);
      ADD_FAILURE() << "not refused";
    } catch (const ERefused& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_TRUE(link.opened.empty());
    EXPECT_TRUE(link.connected.empty());
    EXPECT_FALSE(F("CheckBox1").Checked());
    // The refused connect counts as a failed open, so fai is set even though nothing was opened.
    EXPECT_TRUE(link.fai);  // a failed open: detection does not retry it
    EXPECT_TRUE(F("PageControl1").Enabled());
    EXPECT_EQ(F(c.field).Color(), clFail);
    EXPECT_EQ(F(c.field).Text(), c.bad);
    EXPECT_EQ(F("LastError").Text(), c.message);
    const auto& log = F("Memo1").Items();
    // The refusal is logged exactly once, not once for the throw and again for the report.
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Error: ") + c.message), 1);

    // The edge value is accepted as typed: the connect succeeds, the field turns back to the
    // window colour and the error line empties.
    F(c.field).SetText(c.edge);
    F("CheckBox1").UserChecked(true);
    EXPECT_EQ(F(c.field).Color(), clWindow);
    EXPECT_EQ(F("LastError").Text(), "");
    EXPECT_TRUE(p.Session().IsOpen());
    EXPECT_FALSE(link.fai);
    if (c.net) {
      ASSERT_EQ(link.connected.size(), 1u);
      const TNetSettings& s = link.connected[0];
      // Picks the network setting the case's field feeds: LabeledEdit31 is the port, 32 the node,
      // 33 the timeout, and anything else (34) the blind time.
      const int got = c.field == std::string("LabeledEdit31")   ? s.port
                      : c.field == std::string("LabeledEdit32") ? s.node
                      : c.field == std::string("LabeledEdit33") ? s.timeoutMs
                                                                : s.blindMs;
      EXPECT_EQ(got, c.want);
    } else {
      ASSERT_EQ(link.opened.size(), 1u);
      const TSerialSettings& s = link.opened[0];
      const std::string f = c.field;
      // Picks the serial setting the field feeds: LabeledEdit1 is the node, 10 and 20 the timeout,
      // 12 the silence in microseconds, and the rest (11, 21) the blind time.
      const int got = f == "LabeledEdit1"                            ? s.node
                      : f == "LabeledEdit10" || f == "LabeledEdit20" ? s.timeoutMs
                      : f == "LabeledEdit12"                         ? s.silenceUs
                                                                     : s.blindMs;
      EXPECT_EQ(got, c.want);
    }
    // Unticking and restoring the field leaves only the next case's field out of range.
    F("CheckBox1").UserChecked(false);
    F(c.field).SetText(before);
  }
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
  // The node is LabeledEdit32's default of 1.
  EXPECT_EQ(link.connected[0].node, 1);
  EXPECT_EQ(F("LabeledEdit30").Text(), "127.0.0.1");
  EXPECT_EQ(p.Session().DevNam(), "127.0.0.1:1502");
  EXPECT_TRUE(p.Session().IsOpen());
  EXPECT_FALSE(F("PageControl1").Enabled());
  // The session installs onUntick on the link when it connects; calling it acts like the socket
  // going away.
  ASSERT_TRUE(link.onUntick);  // the session handles the link giving up
  link.onUntick();             // the socket went away
  EXPECT_FALSE(F("CheckBox1").Checked());
  EXPECT_FALSE(link.netOpn);
  EXPECT_FALSE(p.Session().IsOpen());
  EXPECT_TRUE(F("PageControl1").Enabled());
  // a failed connect unticks and raises the plain text
  link.connectOk = false;
  // A failed connect raises EVekError, and the box and page go back to unticked and free.
  EXPECT_THROW(F("CheckBox1").UserChecked(true), EVekError);
  EXPECT_FALSE(F("CheckBox1").Checked());
  EXPECT_TRUE(F("PageControl1").Enabled());
  // a bad address is named
  F("LabeledEdit30").SetText("10.0.x.1");
  link.connectOk = true;
  EXPECT_THROW(F("CheckBox1").UserChecked(true), EVekError);
  EXPECT_EQ(F("LabeledEdit30").Color(), clFail);
}

// The box shows the session's ticked state: a link that gives up unticks both, the link is
// closed once, shows closed, and the transport page is free again. The log line of a close is the
// status line, or the error line when it shows an error.
TEST_F(PortsTest, TheBoxFollowsTheSession) {
  F("ComboBox1").UserText("/dev/ttyUSB0");
  F("CheckBox1").UserChecked(true);
  ASSERT_TRUE(p.Session().Ticked());
  // A successful tick logs the status line, the same text as ComText with "Open".
  EXPECT_EQ(F("Memo1").Items().back(), "/dev/ttyUSB0, 19200, 8n1, Id=$EE Open");
  EXPECT_FALSE(F("PageControl1").Enabled());
  link.open = false;  // the device went away
  link.onUntick();
  EXPECT_FALSE(p.Session().Ticked());
  EXPECT_FALSE(F("CheckBox1").Checked());
  // The link gives up once and is closed once; the status and the log show the "Closed" form.
  EXPECT_EQ(link.closes, 1);
  EXPECT_EQ(F("Status").Text(), "/dev/ttyUSB0, 19200, 8n1, Id=$EE Closed");
  EXPECT_EQ(F("Memo1").Items().back(), "/dev/ttyUSB0, 19200, 8n1, Id=$EE Closed");
  EXPECT_TRUE(F("PageControl1").Enabled());

  F("CheckBox1").UserChecked(true);
  // With an error showing, the close logs the error line instead of the status.
  p.Error("Lost port /dev/ttyUSB0");
  link.open = false;
  link.onUntick();
  EXPECT_EQ(link.closes, 2);
  EXPECT_EQ(F("Status").Text(), "/dev/ttyUSB0, 19200, 8n1, Id=$EE Closed");
  EXPECT_EQ(F("Memo1").Items().back(), "Lost port /dev/ttyUSB0");

  // unticked by hand: the same close
  p.Error("");
  F("CheckBox1").UserChecked(true);
  F("CheckBox1").UserChecked(false);
  EXPECT_EQ(link.closes, 3);
  EXPECT_FALSE(p.Session().Ticked());
  EXPECT_EQ(F("Memo1").Items().back(), "/dev/ttyUSB0, 19200, 8n1, Id=$EE Closed");
}

// The window's lists are the session's: the link description shows their texts.
TEST_F(PortsTest, ListsAreTheSessionsFields) {
  // Speed index 0 is 1200 and format index 3 is 8n2, which is what ComText shows after the user
  // picks them.
  EXPECT_EQ(F("ComboBox2").Items(),
            (std::vector<std::string>{"1200", "2400", "4800", "9600", "19200", "38400", "57600",
                                      "115200"}));
  EXPECT_EQ(F("ComboBox3").Items(),
            (std::vector<std::string>{"8n1", "8e1", "8o1", "8n2", "8e2", "8o2"}));
  // The session's fields are the window's own field objects, not copies, so what the user types is
  // what the session reads.
  const tLinkFields& f = p.Session().Fields();
  EXPECT_EQ(f.Transport, &F("PageControl1"));
  EXPECT_EQ(f.Port, &F("ComboBox1"));
  EXPECT_EQ(f.Speed, &F("ComboBox2"));
  EXPECT_EQ(f.Format, &F("ComboBox3"));
  EXPECT_EQ(f.Node, &F("LabeledEdit1"));
  EXPECT_EQ(f.NetBln, &F("LabeledEdit34"));
  F("ComboBox1").UserText("/dev/ttyS2");
  F("ComboBox2").UserIndex(0);
  F("ComboBox3").UserIndex(3);
  EXPECT_EQ(p.Session().ComText(), "/dev/ttyS2, 1200, 8n2, Id=$EE Closed");
  EXPECT_EQ(p.Session().Port(), "/dev/ttyS2");
  EXPECT_EQ(p.Session().SpeedIndex(), 0);
  EXPECT_EQ(p.Session().FormatIndex(), 3);
}

TEST_F(PortsTest, WhatDetectionDrives) {
  TFuncPump pump;
  // TPortLinkControl is the interface detection uses to drive the window through the pump.
  TPortLinkControl control(p, pump);
  F("PageControl1").SetIndex(1);
  control.SelectSerial();
  EXPECT_FALSE(p.Network());
  EXPECT_EQ(F("PageControl1").Index(), 0);
  EXPECT_FALSE(link.net);
  // Speed and format are chosen by their text. 38400 is index 5, which selects the high-speed
  // pair, so the timeout is LabeledEdit20's default of 5.
  control.SetSerial("/dev/ttyUSB1", 38400, "8e1");
  EXPECT_EQ(F("ComboBox2").Text(), "38400");
  EXPECT_EQ(F("ComboBox3").Text(), "8e1");
  EXPECT_TRUE(F("LabeledEdit20").Visible());  // the high-speed pair shows
  // The node accepts lower-case hex after "$", giving 0xEE.
  control.SetNode("$ee");
  control.Connect();
  EXPECT_TRUE(F("CheckBox1").Checked());
  ASSERT_EQ(link.opened.size(), 1u);
  const auto& s = link.opened[0];
  EXPECT_EQ(s.device, "/dev/ttyUSB1");
  EXPECT_EQ(s.speedIndex, 5);
  EXPECT_EQ(s.formatIndex, 1);
  EXPECT_EQ(s.node, 0xEE);
  EXPECT_EQ(s.timeoutMs, 5);  // the high-speed pair
  EXPECT_TRUE(p.Session().IsOpen());
  EXPECT_TRUE(control.IsOpen());
  control.Disconnect();
  EXPECT_FALSE(F("CheckBox1").Checked());
  EXPECT_FALSE(link.open);
  EXPECT_FALSE(control.IsOpen());
  // 12345 is not in the speed list, so SetSerial throws and the earlier selection stays.
  EXPECT_THROW(control.SetSerial("/dev/ttyUSB1", 12345, "8n1"), EVekError);
  EXPECT_EQ(F("ComboBox2").Text(), "38400");  // a refused selection changes nothing
  p.Log("x");
  control.ClearLog();
  EXPECT_TRUE(F("Memo1").Items().empty());
  vektest::TempHome home;
  const std::string r = home.Dir();
  UsbTty(r, "ttyUSB3");
  // SetPortRoots points the scan at the temporary tree; RefreshPorts returns the dev path of each
  // tty that has a USB device.
  p.SetPortRoots(r + "/sys/class/tty", r + "/dev");
  EXPECT_EQ(control.RefreshPorts(), std::vector<std::string>{r + "/dev/ttyUSB3"});
}

// The "Port:" list: USB adapters under their stable name, and the fall-back names with the
// message when none is found; a typed path stays.
TEST_F(PortsTest, PortListRules) {
  namespace fs = std::filesystem;
  vektest::TempHome home;
  const std::string r = home.Dir();
  p.SetPortRoots(r + "/sys/class/tty", r + "/dev");
  fs::create_directories(r + "/sys/class/tty");
  F("ComboBox1").UserText("/dev/pts/3");
  // An empty tty class directory throws "Unable to detect suitable COM ports, Try Manually" and
  // fills the list with /dev/ttyS0 to /dev/ttyS15, 16 names. The typed path and the error line are
  // left as they were.
  try {
    p.RefreshPortList();
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Unable to detect suitable COM ports, Try Manually");
  }
  EXPECT_EQ(F("ComboBox1").Items().size(), 16u);
  EXPECT_EQ(F("ComboBox1").Items().front(), "/dev/ttyS0");
  EXPECT_EQ(F("ComboBox1").Items().back(), "/dev/ttyS15");
  EXPECT_EQ(F("ComboBox1").Text(), "/dev/pts/3");  // the typed path stays
  EXPECT_EQ(F("LastError").Text(), "");            // the caller reports the error
  UsbTty(r, "ttyUSB0");
  fs::create_directories(r + "/dev/serial/by-id");
  // A by-id link to ttyUSB0 makes the list show only the stable by-id name, not /dev/ttyUSB0.
  fs::create_symlink("../../ttyUSB0", r + "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
  p.RefreshPortList();
  EXPECT_EQ(F("ComboBox1").Items(),
            std::vector<std::string>{r + "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"});
  EXPECT_EQ(F("ComboBox1").Text(), "/dev/pts/3");
}

TEST_F(PortsTest, CoilAddressButtons) {
  // The address hint drops the last hex digit: 0x0013 hints "0x001", and its last digit 3 makes
  // Coil3 the default button. Clicking Coil7 replaces that digit, giving 0x0017.
  F("LabeledEdit501").SetText("0x0013");
  EXPECT_EQ(F("LabeledEdit503").TextHint(), "0x001");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(F("Coil" + std::to_string(i)).Default(), i == 3);
  F("Coil7").Click();
  EXPECT_EQ(F("LabeledEdit501").Text(), "0x0017");
  // With the base "$20", Coil15 gives 0x020F, and the hint follows LabeledEdit501 as "0x020".
  F("LabeledEdit503").SetText("$20");
  F("Coil15").Click();
  EXPECT_EQ(F("LabeledEdit501").Text(), "0x020F");
  EXPECT_EQ(F("LabeledEdit503").TextHint(), "0x020");
  // An unreadable address removes the hint and every default button.
  F("LabeledEdit501").SetText("zz");
  EXPECT_EQ(F("LabeledEdit503").TextHint(), "");
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(F("Coil" + std::to_string(i)).Default());
}

TEST_F(PortsTest, TestButtonsCallOperationsAndRestoreConnect) {
  // "$10" is hex 16, so the call is "03 16 2". The box is put back to its state before the click,
  // which here is unticked.
  F("LabeledEdit301").SetText("$10");
  F("LabeledEdit302").SetText("2");
  F("Values03").SetItems({"0x0001 0x0002"});
  F("Send03").Click();
  EXPECT_EQ(ops.calls.back(), "03 16 2");
  EXPECT_TRUE(F("Values03").Items().empty());  // cleared first; the mirror fills it
  EXPECT_FALSE(F("CheckBox1").Checked());

  // "Output Value:": one byte, 1 stands for 255
  F("LabeledEdit501").SetText("5");
  // The output value goes out as one byte, with 1 sent as 255. Other values pass through,
  // including 0x80 as 128.
  for (auto [typed, sent] : {std::pair{"1", "05 5 255"},
                             {"0", "05 5 0"},
                             {"2", "05 5 2"},
                             {"255", "05 5 255"},
                             {"0x80", "05 5 128"}}) {
    F("LabeledEdit502").SetText(typed);
    F("Send05").Click();
    EXPECT_EQ(ops.calls.back(), sent) << typed;
  }

  F("LabeledEdit801").SetText("4660");
  F("LabeledEdit802").SetText("0x0001");
  F("Send08").Click();
  EXPECT_EQ(ops.calls.back(), "08 4660");
  EXPECT_EQ(F("LabeledEdit802").Text(), "");  // cleared; the mirror shows the echo

  // 0x10: an empty quantity takes every value and shows the count as the hint
  F("LabeledEdit101").SetText("100");
  F("Values10").SetText("1 2\n$10, 0x11");
  F("Send10").Click();
  EXPECT_EQ(ops.written, (std::vector<uint16_t>{1, 2, 16, 17}));
  EXPECT_EQ(F("LabeledEdit102").TextHint(), "4");
  F("LabeledEdit102").SetText("6");
  F("Send10").Click();
  EXPECT_EQ(ops.written, (std::vector<uint16_t>{1, 2, 16, 17, 0, 0}));
  F("LabeledEdit102").SetText("2");
  F("Send10").Click();
  EXPECT_EQ(ops.written, (std::vector<uint16_t>{1, 2}));
  F("LabeledEdit102").SetText("124");
  EXPECT_THROW(F("Send10").Click(), ERefused);
  EXPECT_EQ(F("LabeledEdit102").Color(), clFail);
  F("LabeledEdit102").SetText("");
  // Values accept decimal, 0x, $ and a trailing h, so FFh is 255 and $7f is 127.
  F("Values10").SetText("0 65535 0xFFFF FFh $7f");
  F("Send10").Click();
  EXPECT_EQ(ops.written, (std::vector<uint16_t>{0, 65535, 65535, 255, 127}));
  EXPECT_EQ(F("LabeledEdit102").Color(), clWindow);
  EXPECT_EQ(F("LabeledEdit102").TextHint(), "5");

  // an error still restores the box, and reaches the caller
  ops.fail = true;
  EXPECT_THROW(F("Send06").Click(), EVekError);
  EXPECT_FALSE(F("CheckBox1").Checked());
}

// A test field out of its range or not a number is refused: nothing is sent, the field is
// light red and the error line names the range. Corrected to the edge of its range, the
// field is normal again and that value goes out.
TEST_F(PortsTest, TestFieldsOutOfRangeOrNotNumbersAreRefused) {
  SetSharedReport(&p);
  struct Case {
    const char* button;
    const char* field;
    const char* bad;
    const char* message;
    const char* edge;
    const char* sent;  // the operation called with the edge value
  };
  // The sent text is the function code followed by the arguments. A field that cannot be read
  // reports its text with the spaces removed ("5xyz20"), while the Values list names only the bad
  // token ("xyz"). With a quantity of 3, "1 65535" is padded to "1 65535 0".
  const Case cases[] = {
      {"Send01", "LabeledEdit201", "65536",
       "Starting Address: Range Check, Valid Range:  [0 ~ 65535].", "65535", "01 65535 8"},
      {"Send01", "LabeledEdit201", "-1",
       "Starting Address: Range Check, Valid Range:  [0 ~ 65535].", "0", "01 0 8"},
      {"Send02", "LabeledEdit202", "0", "Quantity of Inputs: Range Check, Valid Range:  [1 ~ 512].",
       "1", "02 16 1"},
      {"Send01", "LabeledEdit202", "513",
       "Quantity of Inputs: Range Check, Valid Range:  [1 ~ 512].", "512", "01 16 512"},
      {"Send03", "LabeledEdit301", "70000",
       "Starting Address: Range Check, Valid Range:  [0 ~ 65535].", "65535", "03 65535 3"},
      {"Send04", "LabeledEdit301", "5 xyz 20",
       "Starting Address: '5xyz20' is not a valid integer value, Valid Range:  [0 ~ 65535].", "0",
       "04 0 3"},
      {"Send03", "LabeledEdit302", "124",
       "Quantity of Registers: Range Check, Valid Range:  [0 ~ 123].", "123", "03 14 123"},
      {"Send03", "LabeledEdit302", "-1",
       "Quantity of Registers: Range Check, Valid Range:  [0 ~ 123].", "0", "03 14 0"},
      {"Send10", "LabeledEdit101", "65536",
       "Starting Address: Range Check, Valid Range:  [0 ~ 65535].", "65535", "10 65535 1 2 3"},
      {"Send10", "LabeledEdit102", "124",
       "Quantity of Registers: Range Check, Valid Range:  [0 ~ 123].", "3", "10 100 1 2 3"},
      {"Send10", "Values10", "5 xyz 20",
       "Values: 'xyz' is not a valid integer value, Valid Range:  [0 ~ 65535].", "5 0 20",
       "10 100 5 0 20"},
      {"Send10", "Values10", "1 70000", "Values: Range Check, Valid Range:  [0 ~ 65535].",
       "1 65535", "10 100 1 65535 0"},
      {"Send10", "Values10", "-1", "Values: Range Check, Valid Range:  [0 ~ 65535].", "0 1 2",
       "10 100 0 1 2"},
      {"Send06", "LabeledEdit601", "70000",
       "Register Address: Range Check, Valid Range:  [0 ~ 65535].", "65535", "06 65535 4464"},
      {"Send06", "LabeledEdit602", "70000",
       "Register Value: Range Check, Valid Range:  [0 ~ 65535].", "65535", "06 32 65535"},
      {"Send06", "LabeledEdit602", "-1", "Register Value: Range Check, Valid Range:  [0 ~ 65535].",
       "0", "06 32 0"},
      {"Send05", "LabeledEdit501", "65536",
       "Output Address: Range Check, Valid Range:  [0 ~ 65535].", "0xFFFF", "05 65535 255"},
      {"Send05", "LabeledEdit502", "256", "Output Value: Range Check, Valid Range:  [0 ~ 255].",
       "255", "05 5 255"},
      {"Send05", "LabeledEdit502", "258", "Output Value: Range Check, Valid Range:  [0 ~ 255].",
       "0", "05 5 0"},
      {"Send05", "LabeledEdit502", "-1", "Output Value: Range Check, Valid Range:  [0 ~ 255].", "2",
       "05 5 2"},
      {"Send08", "LabeledEdit801", "65536",
       "Requested Value: Range Check, Valid Range:  [0 ~ 65535].", "65535", "08 65535"},
      {"Send08", "LabeledEdit801", "ten",
       "Requested Value: 'ten' is not a valid integer value, Valid Range:  [0 ~ 65535].", "0",
       "08 0"},
  };
  const std::vector<std::pair<const char*, const char*>> good = {
      {"LabeledEdit201", "16"}, {"LabeledEdit202", "8"},   {"LabeledEdit301", "14"},
      {"LabeledEdit302", "3"},  {"LabeledEdit101", "100"}, {"LabeledEdit102", "3"},
      {"Values10", "1 2 3"},    {"LabeledEdit601", "32"},  {"LabeledEdit602", "4464"},
      {"LabeledEdit501", "5"},  {"LabeledEdit502", "1"},   {"LabeledEdit801", "7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.bad);
    // Every case restarts from good values and a clear error line, so only the case's field can be
    // refused and LastError shows this case's message.
    for (auto [f, t] : good) F(f).SetText(t);
    p.Error("");
    ops.calls.clear();
    F(c.field).SetText(c.bad);
    try {
      F(c.button).Click();
      ADD_FAILURE() << "not refused";
    } catch (const ERefused& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_TRUE(ops.calls.empty());
    EXPECT_EQ(F(c.field).Color(), clFail);
    EXPECT_EQ(F(c.field).Text(), c.bad);
    EXPECT_EQ(F("LastError").Text(), c.message);
    // The refusal is the newest log line, with the "Error: " prefix.
    EXPECT_EQ(F("Memo1").Items().back(), std::string("Error: ") + c.message);

    F(c.field).SetText(c.edge);
    F(c.button).Click();
    ASSERT_EQ(ops.calls.size(), 1u);
    EXPECT_EQ(ops.calls[0], c.sent);
    EXPECT_EQ(F(c.field).Color(), clWindow);
  }
  SetSharedReport(nullptr);
}

TEST_F(PortsTest, TransmitAndReceiveShowInTheRunningGroup) {
  ops.fail = false;
  // ModEcho shows the frames it sends and gets back while Send08 runs.
  struct EchoOps : vektest::FakePortOps {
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
  // Outside a test button's run, ShowTransmit changes only the "Transmit:" field, leaving Query08
  // as it was.
  EXPECT_EQ(F("Query08").Text(), "EE 08 00 00");  // outside a test only "Transmit:" changes
}

TEST_F(PortsTest, DetectionShowsIdentification) {
  det.ident.appId = "Vek753 App";
  det.ident.files[5] = "six";
  // Button2 runs detection once. files[5] is shown in File6.
  F("Button2").Click();
  EXPECT_EQ(det.discoveries, 1);
  EXPECT_EQ(F("AppId").Text(), "Vek753 App");
  EXPECT_EQ(F("File6").Text(), "six");
}

TEST_F(PortsTest, TraceFormatAndPin) {
  now = 5'000;
  F("CheckBox3").SetChecked(false);
  // Turning CheckBox3 back on at now = 5000 resets both reference times.
  F("CheckBox3").SetChecked(true);  // resets both reference times
  now += 1'234;
  p.Trace("a", false);
  now += 61'005;
  p.Trace("b", true);
  F("CheckBox3").SetChecked(false);
  p.Trace("c", false);
  const auto& log = F("Memo1").Items();
  ASSERT_EQ(log.size(), 2u);
  // "a" comes 1234 ms after the reset and shows as 01.234. "b" comes 61005 ms after "a" and 62239
  // ms after the reset, shown as 01.005 and 02.239, so only seconds and milliseconds print. "c",
  // traced with CheckBox3 off, is not logged.
  EXPECT_EQ(log[0], ">> 01.234 a");
  EXPECT_EQ(log[1], ">> 01.005 *** 02.239 b");
}

TEST_F(PortsTest, TraceOncePerTick) {
  uint16_t stamp = Tim250;
  // The stamped form traces only when Tim250 has moved past the stamp, then copies Tim250 into the
  // stamp so the same tick does not trace twice.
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
  // The read time is local + off. 5 ms ahead gives green with "+++", 50 ms behind gives the window
  // colour with "---", and 2500 ms ahead gives light red.
  for (const Case& c :
       {Case{5, clGood, "+++"}, Case{-50, clWindow, "---"}, Case{2500, clFail, "+++"}}) {
    p.TimeElapsed(TDateTime{local.ms + c.off}, local, start, f);
    EXPECT_EQ(f.Color(), c.color) << c.off;
    EXPECT_NE(f.Text().find(std::string("[") + c.sign + "]"), std::string::npos) << f.Text();
  }
  // Elapsed is local minus start, 1.5 s; Difference is read minus local, 2.5 s.
  EXPECT_EQ(f.Text(),
            "Read=05/03/24 10:00:02.500 Elapsed=00:00:01.500 Difference=00:00:02.500 [+++]");
  // device time as day and milliseconds since 2000
  uint16_t dat;
  uint32_t tim;
  // DateTimetoZone splits local into the device's day and millisecond values. With no offset the
  // result is green.
  DateTimetoZone(local, dat, tim);
  p.TimeElapsed(tim, dat, local, start, f);
  EXPECT_EQ(f.Color(), clGood);
}

TEST_F(PortsTest, TractorHiddenOutsideAdministratorMode) {
  // Outside administrator mode, FormShow hides and unticks CheckBox3 and hides FakeBootId.
  AdmMod = false;
  p.FormShow();
  EXPECT_FALSE(F("CheckBox3").Visible());
  EXPECT_FALSE(F("CheckBox3").Checked());
  EXPECT_FALSE(F("FakeBootId").Visible());
}

}  // namespace
