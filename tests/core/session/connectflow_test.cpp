// The one "Connect Port" flow that the port window and the link session both run over a link.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/report.h"
#include "comms/portlink.h"
#include "portfakes.h"

using namespace vek;
using vektest::FakePortLink;

namespace {

// Keeps only the texts passed to Error and drops every other report call, so a test can check
// exactly which error lines the connect flow wrote.
struct ErrorLines : IReport {
  std::vector<std::string> errors;
  void Log(const std::string&) override {}
  void Error(const std::string& text) override { errors.push_back(text); }
  void Mesaj(const std::string&) override {}
  void Trace(const std::string&, bool) override {}
  void ShowTransmit(const std::string&) override {}
  void ShowReceive(const std::string&) override {}
};

// Runs ConnectSerialLink on a fake link with hooks that count the outcome; read returns settings
// for /dev/ttyUSB0 unless a test swaps in a reader that throws.
struct SerialRun {
  FakePortLink link;
  ErrorLines report;
  int opened = 0, notOpen = 0;
  std::function<TSerialSettings()> read = [] {
    TSerialSettings s;
    s.device = "/dev/ttyUSB0";
    return s;
  };
  void Run() {
    TSerialConnectHooks h;
    h.read = read;
    // The opened hook counts the open and also checks that fai is still set when it runs, which
    // pins down the order of the two steps.
    h.opened = [this] {
      ++opened;
      EXPECT_TRUE(link.fai);  // cleared only once the link is shown open
    };
    h.notOpen = [this] { ++notOpen; };
    ConnectSerialLink(link, &report, "/dev/ttyUSB0", h);
  }
};

}  // namespace

// netOpn and bsy start set here, so the test also shows that a serial open clears both of them.
TEST(ConnectSerialLink, OpensClearsTheFlagsAndShowsTheLink) {
  SerialRun r;
  r.link.netOpn = r.link.bsy = true;
  r.Run();
  EXPECT_TRUE(r.link.open);
  ASSERT_EQ(r.link.opened.size(), 1u);
  EXPECT_EQ(r.link.opened[0].device, "/dev/ttyUSB0");
  EXPECT_FALSE(r.link.netOpn);
  EXPECT_FALSE(r.link.bsy);
  EXPECT_FALSE(r.link.fai);
  // On success the flow makes exactly one Error call, with an empty text.
  EXPECT_EQ(r.report.errors, std::vector<std::string>{""});
  EXPECT_EQ(r.opened, 1);
  EXPECT_EQ(r.notOpen, 0);
}

// Each OS error code must come back both in the message and in Code(); code 13 adds a permission
// hint to the text and code 5 adds nothing.
TEST(ConnectSerialLink, PortThatDoesNotOpenNamesTheDeviceAndKeepsTheOsCode) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {5, "Error /dev/ttyUSB0 : Open failed"},
      {13,
       "Error /dev/ttyUSB0 : Open failed (no permission for the port: add your user to the group "
       "that owns it, usually 'dialout': sudo usermod -aG dialout $USER, then log in again)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SerialRun r;
    // failOpen makes the fake refuse the open and report failCode.
    r.link.failOpen = true;
    r.link.failCode = c.code;
    try {
      r.Run();
      ADD_FAILURE() << "no error";
    } catch (const eCommError& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
      EXPECT_EQ(e.Code(), c.code);
    }
    // A failed open leaves fai set, never calls opened, and calls notOpen exactly once.
    EXPECT_TRUE(r.link.fai);
    EXPECT_EQ(r.opened, 0);
    EXPECT_EQ(r.notOpen, 1);
  }
}

// An ERefused from the settings reader passes through with its text unchanged, and it stops the
// flow before any open is tried.
TEST(ConnectSerialLink, RefusedSettingRaisesAsItIsAndOpensNothing) {
  SerialRun r;
  r.read = []() -> TSerialSettings { throw ERefused("Node ID: 256 is out of range"); };
  try {
    r.Run();
    ADD_FAILURE() << "no error";
  } catch (const ERefused& e) {
    EXPECT_EQ(std::string(e.what()), "Node ID: 256 is out of range");
  }
  EXPECT_TRUE(r.link.opened.empty());
  EXPECT_TRUE(r.link.fai);
  EXPECT_EQ(r.notOpen, 1);
}

// Any other exception from the reader comes back as an EVekError whose text is "Error <device> : "
// followed by the original message. The eCommError handler is placed first, so a port error cannot
// fall through to the EVekError branch.
TEST(ConnectSerialLink, OtherFailureIsAnErrorNamingTheDevice) {
  SerialRun r;
  r.read = []() -> TSerialSettings { throw std::runtime_error("no such list entry"); };
  try {
    r.Run();
    ADD_FAILURE() << "no error";
  } catch (const eCommError&) {
    ADD_FAILURE() << "not a port error";
  } catch (const EVekError& e) {
    EXPECT_EQ(std::string(e.what()), "Error /dev/ttyUSB0 : no such list entry");
  }
  EXPECT_TRUE(r.link.fai);
  EXPECT_EQ(r.notOpen, 1);
}

namespace {

struct NetRun {
  FakePortLink link;
  ErrorLines report;
  int notOpen = 0;
  std::vector<std::string> connecting;
  std::function<TNetSettings()> read = [] {
    TNetSettings s;
    s.ip = "192.168.1.5";
    s.port = 1502;
    return s;
  };
  void Run() {
    TNetConnectHooks h;
    h.read = read;
    h.connecting = [this](const TNetSettings& s) {
      connecting.push_back(s.ip + ":" + std::to_string(s.port));
    };
    // cancelled always returns false, so the flow is never stopped early.
    h.cancelled = [] { return false; };
    h.notOpen = [this] { ++notOpen; };
    ConnectNetLink(link, &report, h);
  }
};

}  // namespace

// fai and bsy start set here; a good connect clears both, sets netOpn, and announces the target
// exactly once.
TEST(ConnectNetLink, ConnectsAndClearsTheFailedFlag) {
  NetRun r;
  r.link.fai = r.link.bsy = true;
  r.Run();
  EXPECT_TRUE(r.link.netOpn);
  EXPECT_FALSE(r.link.fai);
  EXPECT_FALSE(r.link.bsy);
  EXPECT_EQ(r.report.errors, std::vector<std::string>{""});
  EXPECT_EQ(r.connecting, std::vector<std::string>{"192.168.1.5:1502"});
  ASSERT_EQ(r.link.connected.size(), 1u);
  EXPECT_EQ(r.link.connected[0].ip, "192.168.1.5");
  EXPECT_EQ(r.notOpen, 0);
}

// A failed connect raises the plain EVekError "Timeout Occured" rather than an ERefused. Unlike a
// failed serial open, it leaves fai clear, and it still calls notOpen once.
TEST(ConnectNetLink, FailedConnectIsAPlainErrorAndUnticks) {
  NetRun r;
  r.link.connectOk = false;
  try {
    r.Run();
    ADD_FAILURE() << "no error";
  } catch (const ERefused&) {
    ADD_FAILURE() << "not a refusal";
  } catch (const EVekError& e) {
    EXPECT_EQ(std::string(e.what()), "Timeout Occured");
  }
  EXPECT_FALSE(r.link.netOpn);
  EXPECT_FALSE(r.link.fai);
  EXPECT_EQ(r.notOpen, 1);
}

// A refused setting stops the flow before the connecting hook runs. It sets fai, just as a refused
// serial setting does.
TEST(ConnectNetLink, RefusedSettingSetsTheFailedFlagAndConnectsNothing) {
  NetRun r;
  r.read = []() -> TNetSettings { throw ERefused("Target IP: 300.1.1.1 is not an address"); };
  try {
    r.Run();
    ADD_FAILURE() << "no error";
  } catch (const ERefused& e) {
    EXPECT_EQ(std::string(e.what()), "Target IP: 300.1.1.1 is not an address");
  }
  EXPECT_TRUE(r.link.connected.empty());
  EXPECT_TRUE(r.connecting.empty());
  EXPECT_TRUE(r.link.fai);
  EXPECT_EQ(r.notOpen, 1);
}
