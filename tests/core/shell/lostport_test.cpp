// A serial device that goes away under an open port (an unplugged USB adapter) and comes back
// under the same name: the port window unticks "Connect Port" and says which port was lost;
// the next connect opens the same name again and the link works.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "bytes.h"
#include "common/basics.h"
#include "common/errors.h"
#include "ptypair.h"
#include "raised.h"
#include "shell/main1.h"
#include "shell/portwiring.h"
#include "tempdir.h"

using namespace vek;

namespace {

void PointAt(const std::string& link, const std::string& target) {
  std::filesystem::remove(link);
  std::filesystem::create_symlink(target, link);
}

using vektest::Message;

// A port window over the real master, connected to a pseudo-terminal under a by-id name.
struct LostPort : ::testing::Test {
  vektest::TempHome home;
  const std::string byId = home.Path("usb-FTDI_FT232R_A10K-if00-port0");
  std::unique_ptr<vektest::PtyPair> pty;
  TPorts1Model p;
  TFuncPump pump;
  TPortWiring w{p, pump, [](const std::string&) {}};
  TMain1Model main{p};
  const std::string lost =
      "Lost port " + byId + ": the device disappeared (USB adapter unplugged?) [Error=5]";

  // A device is plugged in under the by-id name.
  void Plug() {
    pty = std::make_unique<vektest::PtyPair>();
    ASSERT_TRUE(pty->Ok());
    PointAt(byId, pty->Slave());
  }
  void SetUp() override {
    Plug();
    p.Get("ComboBox1").SetText(byId);
    p.Get("CheckBox1").UserChecked(true);
    ASSERT_TRUE(p.Session().IsOpen());
  }
};

TEST_F(LostPort, UnticksSaysSoAndTheSameNameOpensAgain) {
  EXPECT_FALSE(p.Get("PageControl1").Enabled());
  pty->CloseMaster();  // unplugged
  EXPECT_EQ(Message([&] { w.ops.ModRead(13, true); }), lost);
  EXPECT_FALSE(p.Get("CheckBox1").Checked());
  EXPECT_FALSE(p.Session().IsOpen());
  EXPECT_FALSE(w.master.Comm1.Enabled());
  EXPECT_TRUE(p.Get("PageControl1").Enabled());

  // Plugged in again: the by-id name points at the new device node.
  Plug();
  std::thread device([&] {
    if (pty->ReadFrame().empty()) return;
    pty->Write(vektest::WithCrc({0xEE, 0x03, 0x02, 0x12, 0x34}));
  });
  p.Get("CheckBox1").UserChecked(true);
  EXPECT_TRUE(p.Session().IsOpen());
  uint16_t v = 0;
  EXPECT_EQ(Message([&] { v = w.ops.ModRead(13, true); }), "");
  device.join();
  EXPECT_EQ(v, 0x1234);
}

// A test button pressed on a ticked port whose device has gone: the button puts the box back
// as it was before the click, except that a lost link stays unticked, so the error line says
// why it was lost rather than why it could not be opened again.
TEST_F(LostPort, TestButtonLeavesTheLostLinkUnticked) {
  pty->CloseMaster();
  std::filesystem::remove(byId);  // the by-id name goes with the device
  p.Get("LabeledEdit301").UserText("0");
  p.Get("LabeledEdit302").UserText("3");
  EXPECT_EQ(Message([&] { p.Get("Send03").Click(); }), lost);
  EXPECT_FALSE(p.Get("CheckBox1").Checked());
  EXPECT_FALSE(w.master.Comm1.Enabled());
  const auto& log = p.Get("Memo1").Items();
  EXPECT_NE(std::find(log.begin(), log.end(), lost), log.end());
  for (const std::string& line : log) EXPECT_EQ(line.find("Error accessing"), std::string::npos);
}

}  // namespace
