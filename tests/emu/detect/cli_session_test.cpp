// vekcli's real link in process: the options become the session's settings, and "scan" runs
// Auto Detection over a port list that points at the emulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/clilink.h"
#include "comms/session.h"
#include "emuproc.h"
#include "tempdir.h"

using emutest::EmuProcess;
using namespace vek;
namespace fs = std::filesystem;

namespace {

// Splits on runs of whitespace only, so no argument can contain a space; an empty or blank string
// gives an empty vector.
std::vector<std::string> Split(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> v;
  std::string t;
  while (in >> t) v.push_back(t);
  return v;
}

// report is declared before link, so it is built first and destroyed last.
struct Made {
  CollectingReport report;
  tCliLink link;
  TLinkSession* session = nullptr;
  explicit Made(const std::string& args) {
    link = MakeCliSession(ParseCli(Split(args)), report);
    // session stays null when the link is not a TLinkSession; every test asserts it before use.
    session = dynamic_cast<TLinkSession*>(link.link.get());
  }
};

TEST(CliSession, OptionsBecomeSettings) {
  struct Case {
    const char* args;
    int speed, format;
    const char *node, *tmoLow, *blnLow, *tmoHigh, *blnHigh;
  };
  // speed and format are indices, not rates: 57600 gives index 6 and 8e2 gives 4; without options
  // the node is 238 and the high-speed time-out is 5.
  const Case cases[] = {
      {"--port /dev/ttyUSB3 detect", 4, 0, "238", "10", "200", "5", "200"},
      {"--port /dev/ttyUSB3 --baud 57600 --format 8e2 --node 7 detect", 6, 4, "7", "10", "200", "5",
       "200"},
      // Given time-outs hold for every speed, so that "scan" uses them too.
      {"--port /dev/ttyUSB3 --timeout 20 --blind 300 scan", 4, 0, "238", "20", "300", "20", "300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Made m(c.args);
    ASSERT_NE(m.session, nullptr);
    EXPECT_FALSE(m.session->IsNetwork());
    EXPECT_EQ(m.session->Port(), "/dev/ttyUSB3");
    EXPECT_EQ(m.session->SpeedIndex(), c.speed);
    EXPECT_EQ(m.session->FormatIndex(), c.format);
    const tLinkFields& f = m.session->Fields();
    EXPECT_EQ(f.Node->Text(), c.node);
    EXPECT_EQ(f.TmoLow->Text(), c.tmoLow);
    EXPECT_EQ(f.BlnLow->Text(), c.blnLow);
    EXPECT_EQ(f.TmoHigh->Text(), c.tmoHigh);
    EXPECT_EQ(f.BlnHigh->Text(), c.blnHigh);
    EXPECT_FALSE(m.session->IsOpen());
  }

  Made t("--tcp localhost:1502 --node 3 --blind 500 read 0 1");
  ASSERT_NE(t.session, nullptr);
  EXPECT_TRUE(t.session->IsNetwork());
  const tLinkFields& f = t.session->Fields();
  EXPECT_EQ(f.NetIp->Text(), "127.0.0.1");
  EXPECT_EQ(f.NetPort->Text(), "1502");
  EXPECT_EQ(f.NetNode->Text(), "3");
  EXPECT_EQ(f.NetTmo->Text(), "1");
  EXPECT_EQ(f.NetBln->Text(), "500");
  EXPECT_EQ(t.session->ComText(), "127.0.0.1:1502, Id=3, Offline");

  // An unresolvable host makes the Made constructor throw before any session exists.
  EXPECT_THROW(Made("--tcp no-such-host.invalid detect"), EVekError);
}

// "scan" through the whole program, with the port list taken from a folder of the test.
struct ScanRun {
  int rc = -1;
  std::string out, err;
};

// extra goes before "scan" so options precede the command; the factory passes sys and dev on, so
// ports are listed from the test's folders.
ScanRun Scan(const std::string& sys, const std::string& dev, const std::string& extra = "") {
  std::ostringstream out, err;
  ScanRun r;
  r.rc = CliMain(
      Split(extra + " scan"),
      [&](const tCliOptions& o, IReport& rep) { return MakeCliSession(o, rep, sys, dev); }, out,
      err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

TEST(CliSession, ScanFindsTheEmulator) {
  vektest::TempHome home;
  const std::string sys = home.Path("sys"), dev = home.Path("dev");
  // The device link into a bus/usb tree makes ttyACM0 list as a USB adapter.
  fs::create_directories(home.Path("bus/usb2/2-1"));
  fs::create_directories(sys + "/ttyACM0");
  fs::create_directory_symlink(home.Path("bus/usb2/2-1"), sys + "/ttyACM0/device");
  fs::create_directories(dev);
  EmuProcess emu(
      {"--model", "752", "--baud", "38400", "--serial", "12", "--pty", dev + "/ttyACM0"});
  // An empty Ready() means the emulator did not come up.
  ASSERT_NE(emu.Ready(), "");
  const ScanRun r = Scan(sys, dev, "--trace --blind 500");
  EXPECT_EQ(r.rc, 0) << r.err;
  // rfind at position 0 checks that the output starts with these lines.
  EXPECT_EQ(r.out.rfind("Port: " + dev +
                            "/ttyACM0\nBaud: 38400\n"
                            "Boot ID: 83.101, Model= Vek752-MX, Boot= 101, Segment=64\n",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("Uniqe ID: 00012\n"), std::string::npos);
  // The first request of the scan goes to the service address.
  EXPECT_EQ(r.err.rfind("Tx[8]= EE 03 00 00 00 01 ", 0), 0u) << r.err;
}

TEST(CliSession, ScanWithoutPorts) {
  vektest::TempHome home;
  fs::create_directories(home.Path("sys"));
  const ScanRun r = Scan(home.Path("sys"), home.Path("dev"));
  // With no tty entries the scan fails with code 1 and writes only to the error stream.
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Unable to detect suitable COM ports, Try Manually\n");
}

}  // namespace
