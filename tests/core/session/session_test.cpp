// The link session without a device: settings file, field binding, texts and list lookups.
#include "comms/session.h"

#include <gtest/gtest.h>

#include "common/ini.h"
#include "portfakes.h"
#include "raised.h"
#include "tempdir.h"

using namespace vek;

namespace {

TEST(LinkSettings, FirstStartDefaults) {
  vektest::TempHome home;
  const TIniFile ini(home.Path("veksim.ini"));  // no file yet
  TModMaster m;
  TLinkSession s(m);
  s.SetPort("leftover");
  s.ReadSettings(ini);
  EXPECT_EQ(s.Port(), "");
  EXPECT_EQ(s.SpeedIndex(), 4);
  EXPECT_EQ(s.FormatIndex(), 0);
  const tLinkFields& f = s.Fields();
  EXPECT_EQ(f.Node->Text(), "$EE");
  EXPECT_EQ(f.TmoLow->Text(), "10");
  EXPECT_EQ(f.BlnLow->Text(), "200");
  EXPECT_EQ(f.TmoHigh->Text(), "5");
  EXPECT_EQ(f.BlnHigh->Text(), "200");
  EXPECT_EQ(f.NetIp->Text(), "");
  EXPECT_EQ(f.NetPort->Text(), "502");
  EXPECT_EQ(f.NetNode->Text(), "1");
  EXPECT_EQ(f.NetTmo->Text(), "1");
  EXPECT_EQ(f.NetBln->Text(), "2000");
  EXPECT_EQ(f.Silence->Text(), "5");
  EXPECT_FALSE(s.HighSpeed());
  EXPECT_EQ(s.ComText(), "COM Closed");
}

TEST(LinkSettings, RoundTripKeepsOtherKeys) {
  vektest::TempHome home;
  const std::string path = home.Path("veksim.ini");
  {
    TIniFile ini(path);
    ini.WriteString("Ports1", "CheckBox4", "1");  // the window's own key
    TModMaster m;
    TLinkSession s(m);
    s.SetSerial("/dev/ttyUSB1", 57600, "8o2");
    s.SetNode("$12");
    s.Fields().TmoHigh->SetText("7");
    s.Fields().NetIp->SetText("10.1.2.3");
    s.Fields().NetBln->SetText("3000");
    s.Fields().Silence->SetText("1.75");
    s.WriteSettings(ini);
    ini.UpdateFile();
  }
  const TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("ports1", "comboBox1", ""), "/dev/ttyUSB1");
  EXPECT_EQ(ini.ReadInteger("Ports1", "ComboBox2", -1), 6);
  EXPECT_EQ(ini.ReadInteger("Ports1", "ComboBox3", -1), 5);
  EXPECT_EQ(ini.ReadString("Ports1", "LabeledEdit1", ""), "$12");
  EXPECT_EQ(ini.ReadString("Ports1", "CheckBox4", ""), "1");
  EXPECT_EQ(ini.ReadString("Ports1", "LabeledEdit12", ""), "1.75");
  TModMaster m;
  TLinkSession s(m);
  s.ReadSettings(ini);
  EXPECT_EQ(s.Port(), "/dev/ttyUSB1");
  EXPECT_EQ(s.SpeedIndex(), 6);
  EXPECT_TRUE(s.HighSpeed());
  EXPECT_EQ(s.FormatIndex(), 5);
  EXPECT_EQ(s.Fields().Node->Text(), "$12");
  EXPECT_EQ(s.Fields().TmoHigh->Text(), "7");
  EXPECT_EQ(s.Fields().NetIp->Text(), "10.1.2.3");
  EXPECT_EQ(s.Fields().NetBln->Text(), "3000");
  EXPECT_EQ(s.Fields().Silence->Text(), "1.75");
  EXPECT_EQ(s.ComText(), "/dev/ttyUSB1, 57600, 8o2, Id=$12 Closed");
}

TEST(LinkSettings, ListIndexesOutsideTheListsGiveDefaults) {
  vektest::TempHome home;
  TIniFile ini(home.Path("veksim.ini"));
  ini.WriteString("Ports1", "ComboBox2", "8");
  ini.WriteString("Ports1", "ComboBox3", "-1");
  TModMaster m;
  TLinkSession s(m);
  s.ReadSettings(ini);
  EXPECT_EQ(s.SpeedIndex(), 4);
  EXPECT_EQ(s.FormatIndex(), 0);
}

TEST(LinkSession, BoundFieldsAreTheOnesRead) {
  TModMaster m;
  TLinkSession s(m);
  PlainField node("Node ID:", "$21"), ip("Target IP:", "192.168.001.020");
  s.Bind({.Node = &node, .NetIp = &ip});
  EXPECT_EQ(s.Fields().Node, &node);
  EXPECT_EQ(s.Fields().NetIp, &ip);
  EXPECT_EQ(s.Fields().NetPort->Text(), "502");  // the others stay built in
  s.SetNode("$ee");
  EXPECT_EQ(node.text, "$ee");
  s.SetSerial("/dev/ttyS3", 19200, "8n1");
  EXPECT_EQ(s.ComText(), "/dev/ttyS3, 19200, 8n1, Id=$ee Closed");
  s.SelectNetwork();
  EXPECT_EQ(s.ComText(), "192.168.001.020:502, Id=1, Offline");
  s.Fields().NetNode->SetText("");
  EXPECT_EQ(s.ComText(), "192.168.001.020:502, Id=, Offline");
}

TEST(LinkSession, Lists) {
  struct {
    int32_t baud, index;
  } speeds[] = {{1200, 0}, {19200, 4}, {38400, 5}, {115200, 7}, {14400, -1}, {0, -1}};
  for (const auto& c : speeds) EXPECT_EQ(SpeedIndexOf(c.baud), c.index) << c.baud;
  struct {
    const char* f;
    int32_t index;
  } formats[] = {{"8n1", 0}, {"8E1", 1}, {"8o2", 5}, {"7e1", -1}, {"", -1}};
  for (const auto& c : formats) EXPECT_EQ(FormatIndexOf(c.f), c.index) << c.f;

  TModMaster m;
  TLinkSession s(m);
  EXPECT_THROW(s.SetSerial("/dev/ttyS0", 14400, "8n1"), EVekError);
  EXPECT_THROW(s.SetSerial("/dev/ttyS0", 9600, "8x1"), EVekError);
  EXPECT_EQ(s.Port(), "");  // a refused selection changes nothing
  EXPECT_EQ(s.SpeedIndex(), 4);
}

TEST(LinkSession, EmptyPortFailsAsTheWindowDoes) {
  TModMaster m;
  TLinkSession s(m);
  int unticked = 0;
  s.Unticked = [&] { ++unticked; };
  try {
    s.Connect();
    FAIL() << "no error";
  } catch (const eCommError& e) {
    EXPECT_EQ(std::string(e.what()), "Error  : Error accessing specified device [Error=2]");
    EXPECT_EQ(e.Code(), 2);
  }
  EXPECT_TRUE(s.ComFai());
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(unticked, 1);
  s.Disconnect();  // nothing open: no second untick
  EXPECT_EQ(unticked, 1);
}

// A link setting out of its range or not a number is refused before anything is opened: the
// field is coloured, the error names the range, the box stays unticked and retry loops stop.
// At either edge of its range the value is taken and the open goes ahead (and here fails on
// the missing port).
TEST(LinkSession, SettingsOutOfRangeAreRefusedBeforeOpening) {
  struct Case {
    bool net;
    const char* bad;
    const char* message;
    const char* edge;
  };
  const Case cases[] = {
      {false, "256", "Node ID: Range Check, Valid Range:  [0 ~ 255].", "255"},
      {false, "-1", "Node ID: Range Check, Valid Range:  [0 ~ 255].", "0"},
      {false, "1x", "Node ID: '1x' is not a valid integer value, Valid Range:  [0 ~ 255].", "$EE"},
      {true, "70000", "Target Port: Range Check, Valid Range:  [1 ~ 65535].", "65535"},
      {true, "0", "Target Port: Range Check, Valid Range:  [1 ~ 65535].", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad);
    TModMaster m;
    TLinkSession s(m);
    int unticked = 0;
    s.Unticked = [&] { ++unticked; };
    ILabelledField* f = c.net ? s.Fields().NetPort : s.Fields().Node;
    if (c.net) {
      s.SelectNetwork();
      s.Fields().NetIp->SetText("127.0.0.1");
    } else {
      s.SetPort("/nonexistent/tty");
    }
    f->SetText(c.bad);
    try {
      s.Connect();
      ADD_FAILURE() << "not refused";
    } catch (const ERefused& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(f->Color(), clFail);
    EXPECT_TRUE(s.ComFai());
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(unticked, 1);
    EXPECT_EQ(m.Sock1.GetState(), TTcpClient::tsClosed);  // no connect was tried

    // the value is taken; the open then fails on the missing port or the closed loopback port
    f->SetText(c.edge);
    try {
      s.Connect();
      ADD_FAILURE() << "opened";
    } catch (const ERefused& e) {
      ADD_FAILURE() << "refused: " << e.what();
    } catch (const EVekError&) {
    }
    EXPECT_EQ(f->Color(), clWindow);
  }
}

// The lists show what the link description says: the speeds in bits per second and the frame
// formats' names, in the order the settings file's indexes count.
TEST(LinkSession, ListsShowTheTextsOfTheDescription) {
  EXPECT_EQ(TLinkSession::SpeedItems(),
            (std::vector<std::string>{"1200", "2400", "4800", "9600", "19200", "38400", "57600",
                                      "115200"}));
  EXPECT_EQ(TLinkSession::FormatItems(),
            (std::vector<std::string>{"8n1", "8e1", "8o1", "8n2", "8e2", "8o2"}));
  TLinkSession s;
  EXPECT_EQ(s.Fields().Speed->Text(), "19200");
  EXPECT_EQ(s.Fields().Format->Text(), "8n1");
  s.SetSerial("/dev/ttyUSB0", 115200, "8E2");
  EXPECT_EQ(s.Fields().Speed->Text(), "115200");
  EXPECT_EQ(s.Fields().Format->Text(), "8e2");
  EXPECT_EQ(s.ComText(), "/dev/ttyUSB0, 115200, 8e2, Id=$EE Closed");
  // the lists' texts, also when a window's list shows another text for an index
  PlainList speed("Baud:", {"1200", "2400", "4800", "9600", "19200 baud"}, 4);
  s.Bind({.Speed = &speed});
  EXPECT_EQ(s.SpeedIndex(), 4);
  EXPECT_EQ(s.ComText(), "/dev/ttyUSB0, 19200 baud, 8e2, Id=$EE Closed");
}

TEST(LinkSession, WithoutALinkNothingOpens) {
  TLinkSession s;
  s.SetPort("/dev/ttyUSB0");
  int unticked = 0;
  s.Unticked = [&] { ++unticked; };
  EXPECT_EQ(vektest::Message([&] { s.Connect(); }), "No Modbus master in this build");
  EXPECT_FALSE(s.Ticked());
  EXPECT_FALSE(s.IsOpen());
  EXPECT_FALSE(s.ComFai());
  s.Disconnect();
  EXPECT_EQ(unticked, 0);
  EXPECT_EQ(s.ComText(), "/dev/ttyUSB0, 19200, 8n1, Id=$EE Closed");
}

// What the window shows of connect and disconnect comes through the session's hooks: the link
// description (status line and log), the transport page locked while the link is open, and
// the box unticked once, also after an open that failed.
struct HookedSession : ::testing::Test {
  vektest::FakePortLink link;
  TLinkSession s;
  std::vector<std::string> shown, events;
  HookedSession() {
    s.SetLink(&link);
    s.OnStatus = [this](const std::string& t) { shown.push_back(t); };
    s.OnLocked = [this](bool on) { events.push_back(on ? "locked" : "free"); };
    s.Unticked = [this] { events.push_back("unticked"); };
    s.SetPump([this] { events.push_back("pump"); });
    s.SetPort("/dev/ttyUSB0");
  }
};

TEST_F(HookedSession, SerialConnectAndDisconnect) {
  s.Connect();
  EXPECT_TRUE(s.IsOpen());
  EXPECT_EQ(s.DevNam(), "/dev/ttyUSB0");
  EXPECT_EQ(shown, std::vector<std::string>{"/dev/ttyUSB0, 19200, 8n1, Id=$EE Open"});
  EXPECT_EQ(events, std::vector<std::string>{"locked"});
  s.Disconnect();
  EXPECT_FALSE(link.open);
  EXPECT_FALSE(s.Ticked());
  EXPECT_EQ(shown.back(), "/dev/ttyUSB0, 19200, 8n1, Id=$EE Closed");
  EXPECT_EQ(events,
            (std::vector<std::string>{"locked", "pump", "pump", "pump", "free", "unticked"}));
  events.clear();
  s.Disconnect();  // nothing ticked or open: the page stays free, no untick
  EXPECT_EQ(events, std::vector<std::string>{"free"});
}

TEST_F(HookedSession, FailedOpenShowsTheLinkClosedAndUnticksOnce) {
  link.failOpen = true;
  EXPECT_EQ(vektest::Message([&] { s.Connect(); }), "Error /dev/ttyUSB0 : Open failed");
  EXPECT_FALSE(s.Ticked());
  EXPECT_TRUE(s.ComFai());
  EXPECT_EQ(shown, std::vector<std::string>{"/dev/ttyUSB0, 19200, 8n1, Id=$EE Closed"});
  EXPECT_EQ(events, (std::vector<std::string>{"pump", "pump", "pump", "free", "unticked"}));
}

TEST_F(HookedSession, NetworkConnectAndTheLinkGivingUp) {
  s.SelectNetwork();
  EXPECT_TRUE(link.net);
  s.Fields().NetIp->SetText("10.0.0.5");
  s.Connect();
  EXPECT_TRUE(s.IsOpen());
  EXPECT_EQ(s.DevNam(), "10.0.0.5:502");
  EXPECT_EQ(s.ComText(), "10.0.0.5:502, Id=1, Online");
  EXPECT_EQ(events, std::vector<std::string>{"locked"});
  ASSERT_TRUE(link.onUntick);
  link.onUntick();  // the socket went away
  EXPECT_FALSE(s.Ticked());
  EXPECT_FALSE(link.netOpn);
  EXPECT_EQ(s.ComText(), "10.0.0.5:502, Id=1, Offline");
  EXPECT_EQ(events, (std::vector<std::string>{"locked", "free", "unticked"}));
  EXPECT_TRUE(shown.empty());  // the socket's own events report connect and close
}

TEST_F(HookedSession, UntickHandlerFollowsTheLink) {
  EXPECT_TRUE(link.onUntick);
  vektest::FakePortLink other;
  other.net = true;
  s.SetLink(&other);
  EXPECT_FALSE(link.onUntick);
  EXPECT_TRUE(other.onUntick);
  EXPECT_FALSE(other.net);  // handed the page that shows
  int unticked = 0;
  {
    TLinkSession t;
    t.Unticked = [&] { ++unticked; };
    t.SetLink(&link);
    EXPECT_TRUE(link.onUntick);
    t.SetPort("/dev/ttyS0");
    t.Connect();
  }
  link.onUntick();  // the link outlived its session: nothing happens
  EXPECT_EQ(unticked, 0);
  EXPECT_TRUE(link.open);
}

// Without a status handler (vekcli) the description goes to the link's report.
TEST(LinkSession, DescriptionGoesToTheReportWithoutAStatusHandler) {
  struct Lines : IReport {
    std::vector<std::string> log;
    void Log(const std::string& l) override { log.push_back(l); }
    void Error(const std::string&) override {}
    void Mesaj(const std::string& t) override { log.push_back("Mesaj " + t); }
    void Trace(const std::string&, bool) override {}
    void ShowTransmit(const std::string&) override {}
    void ShowReceive(const std::string&) override {}
  } report;
  vektest::FakePortLink link;
  link.report = &report;
  TLinkSession s;
  s.SetLink(&link);
  s.SetPort("/dev/ttyS1");
  s.Connect();
  s.Disconnect();
  EXPECT_EQ(report.log, (std::vector<std::string>{"/dev/ttyS1, 19200, 8n1, Id=$EE Open",
                                                  "/dev/ttyS1, 19200, 8n1, Id=$EE Closed"}));
}

}  // namespace
