// The port window's model over the master, the operations and the detector: the settings reach
// the master, the test buttons' operations unpack and mirror into their groups, detection
// drives the window's "Connect Port" and fills its identification, and the socket's events
// untick the box.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "clocks.h"
#include "common/errors.h"
#include "common/ini.h"
#include "opsfakes.h"
#include "ptypair.h"
#include "shell/main1.h"
#include "shell/portwiring.h"
#include "tempdir.h"

using namespace vek;

namespace {

// An IPortLink that opens whatever it is asked to.
struct OpenLink : IPortLink {
  // open and netOpn stand for the serial port and the TCP link, and bsy and fai hold the busy and
  // fail flags. failOpen makes OpenSerial throw eCommError after it has recorded the settings.
  bool open = false, netOpn = false, bsy = false, fai = false, failOpen = false;
  // Every OpenSerial request is kept in order, the failed ones included, so tests can check which
  // device and node were tried.
  std::vector<TSerialSettings> opened;
  void OpenSerial(const TSerialSettings& s) override {
    opened.push_back(s);
    if (failOpen) throw eCommError("Open failed", 2);
    open = true;
  }
  void CloseSerial() override { open = false; }
  bool IsOpen() const override { return open; }
  // The settings and the callback are ignored: connecting only marks the link open.
  void ConnectTcp(const TNetSettings&, const std::function<bool()>&) override { netOpn = true; }
  void DisconnectTcp() override { netOpn = false; }
  bool NetOpn() const override { return netOpn; }
  void SetNetOpn(bool v) override { netOpn = v; }
  bool ComBsy() const override { return bsy; }
  void SetComBsy(bool v) override { bsy = v; }
  bool ComFai() const override { return fai; }
  void SetComFai(bool v) override { fai = v; }
  void SetNetwork(bool) override {}
  void SetLogFlow(bool) override {}
  // The socket counts as open exactly when the TCP link is marked open.
  bool SocketOpen() const override { return netOpn; }
  IReport* Report() const override { return report; }
  void SetOnUntick(std::function<void()>) override {}
  // Set by the fixtures to the window model, so the link reports back into the window under test.
  IReport* report = nullptr;  // the port window under test
};

// ---- test buttons over the typed operations --------------------------------------------------

struct OpsTest : ::testing::Test {
  // Members are built in declaration order, so p and tx exist before diag, ops and portOps take
  // references to them.
  TPorts1Model p;
  vektest::ScriptedTransactor tx;
  TPortDiag diag{p};
  TModOps ops{tx, &diag};
  TPortOps portOps{ops};
  TField& F(const std::string& n) { return p.Get(n); }
};

// Start 0x10 and count 10 go out as 00 10 00 0A. The two data bytes are unpacked low bit first:
// 0x05 gives 1,0,1 and then five zeros, and 0x02 gives 0,1 for coils 8 and 9. The start is echoed
// in hex ("0x0010") and the count in decimal.
TEST_F(OpsTest, CoilsUnpackFirstBitFirstAndMirror) {
  tx.Reply({0xEE, 0x01, 2, 0x05, 0x02});
  // The diagnostic group's Transmit and Receive are filled first, so the copy into Query01 and
  // Result01 can be checked after the call.
  p.ShowTransmit("EE 01 00 10 00 0A");
  p.ShowReceive("EE 01 02 05 02");
  const auto v = portOps.ModReadCoils(0x10, 10);
  EXPECT_EQ(v, (std::vector<bool>{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(tx.sent.back(), (Bytes{0xEE, 0x01, 0x00, 0x10, 0x00, 0x0A}));
  // The last request went out with its second flag set to true.
  EXPECT_TRUE(tx.logs.back());
  EXPECT_EQ(F("LabeledEdit201").Text(), "0x0010");
  EXPECT_EQ(F("LabeledEdit202").Text(), "10");
  EXPECT_EQ(F("Values01").Items(), std::vector<std::string>{"0x05=00000101 0x02=00000010"});
  EXPECT_EQ(F("Query01").Text(), "EE 01 00 10 00 0A");
  EXPECT_EQ(F("Result01").Text(), "EE 01 02 05 02");
}

// Each diagnostic group copies "Transmit:" and "Receive:" into its own test group's "Query:"
// and "Result:", and no other group's.
TEST_F(OpsTest, EachGroupCopiesIntoItsOwnQueryAndResult) {
  // Each group is paired with the suffix of its test fields. The suffix is the Modbus function
  // code, with 08 for the echo.
  const std::pair<tDiagGroup, const char*> groups[] = {
      {tDiagGroup::Coils, "01"},    {tDiagGroup::ReadRegs, "03"},  {tDiagGroup::WriteRegs, "10"},
      {tDiagGroup::WriteReg, "06"}, {tDiagGroup::WriteCoil, "05"}, {tDiagGroup::Echo, "08"}};
  for (auto [g, sfx] : groups) {
    SCOPED_TRACE(sfx);
    for (auto [other, o] : groups) {
      // Every group's Query and Result are emptied before each copy, so a leftover text cannot
      // hide a copy into the wrong group.
      F(std::string("Query") + o).SetText("");
      F(std::string("Result") + o).SetText("");
    }
    p.Transmit.SetText(std::string("tx ") + sfx);
    p.Receive.SetText(std::string("rx ") + sfx);
    diag.CopyQuery(g);
    for (auto [other, o] : groups) {
      const bool own = other == g;
      EXPECT_EQ(F(std::string("Query") + o).Text(), own ? std::string("tx ") + sfx : "") << o;
      EXPECT_EQ(F(std::string("Result") + o).Text(), own ? std::string("rx ") + sfx : "") << o;
    }
    // The group's Query and Result refer to the very fields found by name, not to copies.
    EXPECT_EQ(&diag.Group(g).Query, &F(std::string("Query") + sfx));
    EXPECT_EQ(&diag.Group(g).Result, &F(std::string("Result") + sfx));
  }
}

// Each case scripts a reply, runs one operation, and then checks the request and the field where
// that group shows its result. For example ModReadMulti(100, 2) sends start 00 64 and count 00 02
// and gets byte count 4 with the words 0x0001 and 0x1234. ModWrite goes out as function 0x10 with
// count 1 and byte count 2, and ModWriteCoil(0x13, 255) sends FF 00.
TEST_F(OpsTest, EveryTestOperationWithItsGroup) {
  struct Case {
    std::function<void()> run;
    Bytes reply, request;
    std::string field, text;
  };
  const std::vector<Case> cases = {
      {[&] {
         EXPECT_EQ(portOps.ModReadMulti(100, 2), (std::vector<uint16_t>{1, 0x1234}));
       },
       {0xEE, 0x03, 4, 0, 1, 0x12, 0x34},
       {0xEE, 0x03, 0, 100, 0, 2},
       "Values03",
       "0x0001 0x1234"},
      {[&] { EXPECT_EQ(portOps.ModReadMulti0x04(7, 1), std::vector<uint16_t>{9}); },
       {0xEE, 0x04, 2, 0, 9},
       {0xEE, 0x04, 0, 7, 0, 1},
       "LabeledEdit301",
       "0x0007"},
      {[&] {
         // The one input byte 0x06 unpacks low bit first to 0,1,1 for the three inputs.
         EXPECT_EQ(portOps.ModReadInputs(0, 3), (std::vector<bool>{0, 1, 1}));
       },
       {0xEE, 0x02, 1, 0x06},
       {0xEE, 0x02, 0, 0, 0, 3},
       "Values01",
       "0x06=00000110"},
      {[&] {
         // Two values make byte count 4, followed by each value as a big-endian word. The reply
         // echoes start 5 and count 2.
         portOps.ModWriteMulti(5, {1, 2});
       },
       {0xEE, 0x10, 0, 5, 0, 2},
       {0xEE, 0x10, 0, 5, 0, 2, 4, 0, 1, 0, 2},
       "Values10",
       "0x0001 0x0002"},
      {[&] { portOps.ModWrite(0x20, 0xBEEF); },
       {0xEE, 0x10, 0, 0x20, 0, 1},
       {0xEE, 0x10, 0, 0x20, 0, 1, 2, 0xBE, 0xEF},
       "LabeledEdit602",
       "0xBEEF"},
      {[&] { portOps.ModWriteCoil(0x13, 255); },
       {0xEE, 0x05, 0, 0x13, 0xFF, 0},
       {0xEE, 0x05, 0, 0x13, 0xFF, 0},
       "LabeledEdit501",
       "0x0013"},
      {[&] { EXPECT_EQ(portOps.ModEcho(7), 7); },
       {0xEE, 0x08, 0, 0, 0, 7},
       {0xEE, 0x08, 0, 0, 0, 7},
       "LabeledEdit802",
       "0x0007"},
  };
  for (const auto& c : cases) {
    tx.Reply(c.reply);
    c.run();
    EXPECT_EQ(tx.sent.back(), c.request) << c.field;
    EXPECT_TRUE(tx.logs.back()) << c.field;
    const TField& f = F(c.field);
    // A list field is compared by its first item and any other field by its text.
    const std::string shown = f.Kind() == TFieldKind::List ? f.Items().at(0) : f.Text();
    EXPECT_EQ(shown, c.text) << c.field;
  }
}

// A zero count or an empty write is refused with EVekError before anything is sent. CheckBox4
// alone switches the diagnostic log flow.
TEST_F(OpsTest, RefusedCountsAndFlowSwitch) {
  EXPECT_THROW(portOps.ModReadMulti(0, 0), EVekError);
  EXPECT_THROW(portOps.ModWriteMulti(0, {}), EVekError);
  EXPECT_TRUE(tx.sent.empty());
  EXPECT_FALSE(diag.LogFlow());
  F("CheckBox4").SetChecked(true);
  EXPECT_TRUE(diag.LogFlow());
}

// ---- detection through the window -------------------------------------------------------------

struct DetectTest : ::testing::Test {
  // The detector is built over the register device, the link control and the still clock.
  // Detection over the detector is then handed to the window in the constructor.
  TPorts1Model p;
  OpenLink link;
  vektest::RegisterDevice dev;
  vektest::StillRetryClock clock;
  TFuncPump pump;
  TModOps ops{dev};
  TPortLinkControl control{p, pump};
  TDetector det{ops, control, clock, p};
  TPortDetection detection{det, p};
  std::vector<std::string> tabs;
  DetectTest() {
    link.report = &p;
    p.SetLink(&link);
    p.SetDetection(&detection);
    // Each detector change refreshes the shown identification, and tab requests are collected in
    // tabs.
    det.Changed = [this] { p.ShowIdent(); };
    det.ActivateTab = [this](const std::string& t) { tabs.push_back(t); };
    // a Vek753: boot 101, application 9
    dev.regs = {{0, 0x658A}, {1, 0x0900}, {2, 0x658A}, {3, 0xABCD}, {11, 0},
                {12, 0},     {13, 42},    {14, 1},     {15, 0}};
    // Each transaction moves the still clock 10 ms forward, so the detector's waits and timeouts
    // pass without real sleeping.
    dev.onTx = [this] { clock.now += 10; };
  }
  // The window is detached from link and detection in the body, which runs before any member is
  // destroyed. Members die in reverse order, so link and detection go before p.
  ~DetectTest() override {
    p.SetLink(nullptr);
    p.SetDetection(nullptr);
  }
  TField& F(const std::string& n) { return p.Get(n); }
};

// Discovery opens the port typed in ComboBox1, ticks CheckBox1 and reads the identification
// registers. Boot word 0x658A gives the low byte 8A and the high byte 0x65 = 101, so "8A.101" and
// BotMod 138 (0x8A). Register 13 gives UniqeId 42 and register 14 gives ModbusId 1.
TEST_F(DetectTest, DiscoveryConnectsAndShowsTheIdentification) {
  F("ComboBox1").SetText("/dev/pts/5");
  F("Button2").Click();  // "Discovery"
  ASSERT_EQ(link.opened.size(), 1u);
  EXPECT_EQ(link.opened[0].device, "/dev/pts/5");
  EXPECT_TRUE(F("CheckBox1").Checked());
  EXPECT_EQ(F("BootId").Text(), "8A.101, Model= Vek753-MX, Boot= 101, Segment=64");
  EXPECT_EQ(F("AppId").Text().rfind("00.009  ", 0), 0u);  // application identity 0x0900
  EXPECT_NE(F("AppId").Text().find("CRC=$ABCD"), std::string::npos);
  EXPECT_EQ(F("BootState").Text(), "0, Application Running");
  EXPECT_EQ(F("UniqeId").Text(), "00042");
  EXPECT_EQ(F("ModbusId").Text(), "1");
  EXPECT_EQ(p.BotMod(), 138);
  EXPECT_NE(p.Get("Status").Text().find("Slave ID= 1"), std::string::npos);
}

// The visible FakeBootId text is used in place of the device's boot identity. "8A140" gives boot
// 140, and text that does not parse makes the button throw EVekError.
TEST_F(DetectTest, FakeBootIdFieldReachesTheDetector) {
  F("FakeBootId").SetVisible(true);
  F("FakeBootId").SetText("8A140");
  F("Button51").Click();  // "Detector.B51"
  EXPECT_EQ(F("BootId").Text(), "8A.140, Model= Vek753-DX, Boot= 140, Segment=64");
  F("FakeBootId").SetText("zz");
  EXPECT_THROW(F("Button51").Click(), EVekError);
}

// The port roots point to an empty temporary directory. PresetPort switches the page to the serial
// tab (index 0), and the scan tries only the preset port at node 0xEE, shows the Vek753 tab and
// closes the port again.
TEST_F(DetectTest, AutoDetectionScansThePresetPortAndShowsTheTab) {
  vektest::TempHome home;
  std::filesystem::create_directories(home.Path("sys"));
  p.SetPortRoots(home.Path("sys"), home.Path("dev"));
  F("PageControl1").SetIndex(1);
  p.PresetPort("/dev/pts/9");
  EXPECT_EQ(F("PageControl1").Index(), 0);
  F("Button1").Click();  // "Auto Detection"
  EXPECT_EQ(tabs, std::vector<std::string>{"Vek753"});
  EXPECT_EQ(link.opened.at(0).device, "/dev/pts/9");
  EXPECT_EQ(link.opened.at(0).node, 0xEE);
  EXPECT_FALSE(F("CheckBox1").Checked());  // closed again after the scan
  EXPECT_EQ(F("ComboBox1").Items(), std::vector<std::string>{"/dev/pts/9"});
  EXPECT_NE(F("BootId").Text().find("Vek753"), std::string::npos);
}

// A preset port is not written as the saved choice: the text typed before it is saved. Once the
// user picks another port, that one is saved.
TEST_F(DetectTest, PresetPortIsNotSaved) {
  vektest::TempHome home;
  TIniFile ini(home.Path("veksim.ini"));
  F("ComboBox1").SetText("/dev/ttyUSB0");
  p.PresetPort("/dev/pts/9");
  p.SaveSettings(ini);
  EXPECT_EQ(ini.ReadString("Ports1", "ComboBox1", ""), "/dev/ttyUSB0");
  F("ComboBox1").SetText("/dev/ttyUSB1");  // the user chose another: that one is kept
  p.SaveSettings(ini);
  EXPECT_EQ(ini.ReadString("Ports1", "ComboBox1", ""), "/dev/ttyUSB1");
}

// ---- test buttons with detection, the busy check and the mirror ------------------------------

// The window's test buttons over the real operations, detector and busy check: a closed port
// is connected through "Discovery" before the button's own request goes out.
struct ButtonFlowTest : ::testing::Test {
  TPorts1Model p;
  OpenLink link;
  vektest::RegisterDevice dev;
  vektest::StillRetryClock clock;
  TFuncPump pump;
  TPortDiag diag{p};
  TModOps ops{dev, &diag};
  TPortOps portOps{ops};
  TPortLinkControl control{p, pump};
  TDetector det{ops, control, clock, p};
  TPortDetection detection{det, p};
  TMain1Model main{p};
  ButtonFlowTest() {
    link.report = &p;
    p.SetLink(&link);
    p.SetDetection(&detection);
    p.SetOps(&portOps);
    // a Vek753 at address 1: boot 101, application 9
    dev.regs = {{0, 0x658A}, {1, 0x098A}, {2, 0x658A}, {3, 0xABCD}, {11, 0},
                {12, 0},     {13, 42},    {14, 1},     {15, 0}};
    // The register map matches DetectTest except register 1, 0x098A, so the identity differs.
    dev.onTx = [this] { clock.now += 10; };
    F("ComboBox1").SetText("/dev/pts/5");
  }
  ~ButtonFlowTest() override {
    p.SetLink(nullptr);
    p.SetDetection(nullptr);
    p.SetOps(nullptr);
  }
  TField& F(const std::string& n) { return p.Get(n); }
  // Gives the request counted back from the last one, in hex. at() throws when fewer requests were
  // sent.
  std::string Sent(size_t fromEnd = 0) const {
    return vektest::Hex(dev.sent.at(dev.sent.size() - 1 - fromEnd));
  }
};

// With the box unticked, Send03 first runs Discovery and then sends start 0 and count 3. The reply
// holds registers 0 to 2, the start edit is rewritten as "0x0000", and the port is closed again
// afterwards.
TEST_F(ButtonFlowTest, ClosedPortConnectsThenSendsWhatWasTyped) {
  F("LabeledEdit301").UserText("0");
  F("LabeledEdit302").UserText("3");
  F("Send03").Click();
  EXPECT_EQ(link.opened.size(), 1u);  // "Discovery" opened the port
  EXPECT_GT(dev.sent.size(), 1u);     // and read the identification
  EXPECT_EQ(Sent(), "EE 03 00 00 00 03");
  EXPECT_EQ(F("Values03").Items(), std::vector<std::string>{"0x658A 0x098A 0x658A"});
  EXPECT_EQ(F("LabeledEdit301").Text(), "0x0000");
  EXPECT_EQ(F("LabeledEdit302").Text(), "3");
  // the box is back as it was: unticked, the port closed
  EXPECT_FALSE(F("CheckBox1").Checked());
  EXPECT_FALSE(link.open);
}

// Either failure must leave the box unticked and the port closed, and the group's request (start
// 100 = 00 64) must never go out.
TEST_F(ButtonFlowTest, FailedConnectRestoresTheBoxAndSendsNothing) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"silent device", [this] { dev.allFail = "No Response"; }, "No Response"},
      {"port cannot open", [this] { link.failOpen = true; }, "Error /dev/pts/5 : Open failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both failure switches and the request log are cleared before each case, so one case cannot
    // leak into the next.
    dev.allFail.clear();
    link.failOpen = false;
    dev.sent.clear();
    c.arrange();
    F("LabeledEdit301").UserText("100");
    F("LabeledEdit302").UserText("3");
    try {
      F("Send03").Click();
      ADD_FAILURE() << "no error";
    } catch (const EVekError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    EXPECT_FALSE(F("CheckBox1").Checked());
    EXPECT_FALSE(link.open);
    for (const Bytes& q : dev.sent) EXPECT_NE(vektest::Hex(q), "EE 03 00 64 00 03");
  }
}

// A port the user opened by ticking the box stays open and ticked when the test button fails.
TEST_F(ButtonFlowTest, OpenPortStaysOpenAfterAFailedTest) {
  F("CheckBox1").UserChecked(true);
  ASSERT_TRUE(link.open);
  dev.allFail = "No Response";
  F("LabeledEdit801").UserText("7");
  EXPECT_THROW(F("Send08").Click(), EVekError);
  EXPECT_TRUE(F("CheckBox1").Checked());
  EXPECT_TRUE(link.open);
}

// Every group shows its result as the operations mirror it; the buttons do not write over it.
TEST_F(ButtonFlowTest, ResultsShowInTheGroupsFormat) {
  // Returns the same scripted reply whatever is asked and records every request. Node 0xEE and
  // never busy.
  struct ReplyDevice : ITransactor {
    Bytes reply;
    std::vector<Bytes> sent;
    Bytes ModTxRx(const Bytes& q, bool) override {
      sent.push_back(q);
      return reply;
    }
    uint8_t ComNod() const override { return 0xEE; }
    bool ComBsy() const override { return false; }
  } rd;
  TModOps ops2{rd, &diag};
  TPortOps portOps2{ops2};
  // The buttons now go through rd. The port is opened by the user first, so no Discovery runs
  // before each button.
  p.SetOps(&portOps2);
  F("CheckBox1").UserChecked(true);
  struct Case {
    const char* button;
    std::vector<std::pair<const char*, const char*>> typed;
    Bytes reply;
    const char* request;
    const char* field;
    const char* shown;
  };
  // The edits accept decimal, "$" hex and "h" hex. Send04 shows in Values03, and Send06 goes out
  // as function 0x10. Send05 sends a 1 as FF 00 and shows "255". Send10 with an empty count sends
  // as many words as the list holds (3, byte count 6).
  const std::vector<Case> cases = {
      {"Send03",
       {{"LabeledEdit301", "14"}, {"LabeledEdit302", "2"}},
       {0xEE, 0x03, 4, 0x65, 0x8A, 0x09, 0x8A},
       "EE 03 00 0E 00 02",
       "Values03",
       "0x658A 0x098A"},
      {"Send04",
       {{"LabeledEdit301", "$10"}, {"LabeledEdit302", "1"}},
       {0xEE, 0x04, 2, 0x00, 0x07},
       "EE 04 00 10 00 01",
       "Values03",
       "0x0007"},
      {"Send01",
       {{"LabeledEdit201", "16"}, {"LabeledEdit202", "10"}},
       {0xEE, 0x01, 2, 0x05, 0x02},
       "EE 01 00 10 00 0A",
       "Values01",
       "0x05=00000101 0x02=00000010"},
      {"Send02",
       {{"LabeledEdit201", "0"}, {"LabeledEdit202", "3"}},
       {0xEE, 0x02, 1, 0x06},
       "EE 02 00 00 00 03",
       "Values01",
       "0x06=00000110"},
      {"Send08",
       {{"LabeledEdit801", "4660"}},
       {0xEE, 0x08, 0, 0, 0x12, 0x34},
       "EE 08 00 00 12 34",
       "LabeledEdit802",
       "0x1234"},
      {"Send08",
       {{"LabeledEdit801", "0"}},
       {0xEE, 0x08, 0, 0, 0, 0},
       "EE 08 00 00 00 00",
       "LabeledEdit802",
       "0x0000"},
      {"Send06",
       {{"LabeledEdit601", "32"}, {"LabeledEdit602", "48879"}},
       {0xEE, 0x10, 0, 0x20, 0, 1},
       "EE 10 00 20 00 01 02 BE EF",
       "LabeledEdit602",
       "0xBEEF"},
      {"Send05",
       {{"LabeledEdit501", "19"}, {"LabeledEdit502", "1"}},
       {0xEE, 0x05, 0, 0x13, 0xFF, 0},
       "EE 05 00 13 FF 00",
       "LabeledEdit502",
       "255"},
      {"Send10",
       {{"LabeledEdit101", "5"}, {"LabeledEdit102", ""}, {"Values10", "1 0x20 30h"}},
       {0xEE, 0x10, 0, 5, 0, 3},
       "EE 10 00 05 00 03 06 00 01 00 20 00 30",
       "Values10",
       "0x0001 0x0020 0x0030"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The typed texts are not cleared between cases: each case types every field its button reads.
    for (auto [f, t] : c.typed) F(f).UserText(t);
    rd.reply = c.reply;
    F(c.button).Click();
    EXPECT_EQ(vektest::Hex(rd.sent.back()), c.request);
    const TField& f = F(c.field);
    if (f.Kind() == TFieldKind::List)
      EXPECT_EQ(f.Items(), std::vector<std::string>{c.shown});
    else
      EXPECT_EQ(f.Text(), c.shown);
  }
}

// ---- the real master ---------------------------------------------------------------------------

TEST(MasterLink, SerialSettingsReachTheMaster) {
  // A pseudo-terminal pair gives a real device that can open.
  vektest::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TModMaster m;
  TMasterLink link(m);
  TSerialSettings s;
  s.device = pty.Slave();
  s.speedIndex = 5;
  s.node = 7;
  s.timeoutMs = 3;
  s.blindMs = 150;
  // Opening copies the node, timeout, blind time and device name into the master.
  link.OpenSerial(s);
  EXPECT_TRUE(link.IsOpen());
  EXPECT_EQ(m.ComNod(), 7);
  EXPECT_EQ(m.ComTmo, 3);
  EXPECT_EQ(m.ComBln, 150);
  EXPECT_EQ(m.DevNam, pty.Slave());
  EXPECT_FALSE(link.ComFai());
  link.CloseSerial();
  EXPECT_FALSE(link.IsOpen());
  // A device that does not open throws eCommError and sets the fail flag.
  s.device = "/nonexistent/tty";
  EXPECT_THROW(link.OpenSerial(s), eCommError);
  EXPECT_TRUE(link.ComFai());
  // These setters pass straight through to the master's fields and busy flag.
  link.SetNetwork(true);
  link.SetLogFlow(true);
  link.SetComBsy(true);
  EXPECT_TRUE(m.Network);
  EXPECT_TRUE(m.Flow);
  EXPECT_TRUE(link.ComBsy());
}

TEST(PortWiring, SocketConnectsAndThePeerClosingUnticks) {
  // A loopback listener on port 0, so the system picks a free port. getsockname then reads that
  // port back into a.
  const int srv = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(srv, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(srv, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(srv, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(srv, reinterpret_cast<sockaddr*>(&a), &len);

  TPorts1Model p;
  TFuncPump pump;
  std::vector<std::string> tabs;
  // Tab 1 is the network page. The test expects selecting it to put the master in network mode.
  TPortWiring w(p, pump, [&](const std::string& t) { tabs.push_back(t); });
  p.Get("PageControl1").SetIndex(1);
  EXPECT_TRUE(w.master.Network);
  p.Get("LabeledEdit30").SetText("127.0.0.1");
  p.Get("LabeledEdit31").SetText(std::to_string(ntohs(a.sin_port)));
  p.Get("LabeledEdit32").SetText("3");
  // Ticking the box connects to the listener with node 3, and the master's blind time is then 2000
  // whatever the edits hold.
  p.Get("CheckBox1").UserChecked(true);
  EXPECT_TRUE(w.master.NetOpn);
  EXPECT_TRUE(p.Session().IsOpen());
  EXPECT_EQ(w.master.ComNod(), 3);
  EXPECT_EQ(w.master.ComBln, 2000);
  EXPECT_EQ(p.Session().ComText(),
            "127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + ", Id=3, Online");
  // The connection is accepted and closed at once, so the master sees the peer go away.
  const int peer = ::accept(srv, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  ::close(peer);
  // the close arrives between transactions: serviced like the idle loop does
  // (the limit only ends a broken run)
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       p.Get("CheckBox1").Checked() && std::chrono::steady_clock::now() < end;) {
    // Each call services the socket once, as the idle loop would, and the loop stops as soon as
    // the box is unticked.
    w.ServiceSocket();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(p.Get("CheckBox1").Checked());
  EXPECT_FALSE(w.master.NetOpn);
  // After the disconnect the page control is enabled again and the log holds "Socket
  // Disconnected.".
  EXPECT_TRUE(p.Get("PageControl1").Enabled());
  const auto& log = p.Get("Memo1").Items();
  EXPECT_NE(std::find(log.begin(), log.end(), "Socket Disconnected."), log.end());
  ::close(srv);
}

// A port that does not open: the error line holds the port's own text, and "Meaning:" says
// what it means, read from that whole text (the device's name in front included).
TEST(PortWiring, PortThatDoesNotOpenGetsItsMeaning) {
  // The launcher model's HandleError is the one that fills LastError and Meaning from the caught
  // exception.
  TPorts1Model p;
  TFuncPump pump;
  TPortWiring w(p, pump, [](const std::string&) {});
  TMain1Model launcher(p);  // the application's error handler
  p.Get("ComboBox1").SetText("/nonexistent/ttyVEK");
  try {
    // Ticking the box for a device that does not exist throws, and the tick is undone.
    p.Get("CheckBox1").UserChecked(true);
  } catch (...) {
    launcher.HandleError(std::current_exception());
  }
  EXPECT_FALSE(p.Get("CheckBox1").Checked());
  EXPECT_EQ(p.Get("LastError").Text(),
            "Error /nonexistent/ttyVEK : Error accessing specified device [Error=2]");
  EXPECT_EQ(p.Get("Meaning").Text(),
            "There is no such port: is the adapter plugged in? Its stable name is under "
            "/dev/serial/by-id/.");
}

}  // namespace
