// The boot-loader upload end to end: the master, its link session, detection and the uploader
// against the emulator's boot loader over a pseudo-terminal (Modbus RTU) and loopback TCP,
// with lost block replies, a cancel midway and a corrupt image.
#include "firmware/upload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bootfake.h"
#include "common/errors.h"
#include "comms/master.h"
#include "comms/modops.h"
#include "comms/session.h"
#include "device/detect.h"
#include "emuproc.h"
#include "hookpump.h"
#include "tempdir.h"

using emutest::EmuProcess;
using vektest::FakeBootUnit;
using namespace vek;

namespace {

enum class Via { Pty, Tcp };

using vektest::HookPump;

// Members are initialized in declaration order, and each one is built from those above it, so
// reordering them would hand a constructor an object that is not yet built.
struct Rig {
  CollectingReport report;
  TModMaster master{&report};
  TLinkSession session{master};
  TModOps ops{master};
  TSteadyRetryClock clock;
  TDetector det{ops, session, clock, report};
  // The loader reads the device name from the master at the moment it needs it, through this
  // lambda.
  TLoader1Model loader{ops, det, session, clock, report, [this] { return master.DevNam; }};
  TFwImage image;
  TFwUpload fw{loader, det, image, {}};
  HookPump pump;
  // The pump lets a test run its own code while the master works; the cancel test uses it to click
  // the button midway.
  Rig() { master.SetPump(&pump); }
  // For the pseudo-terminal, the path from Ready() is the serial device at 19200 8n1. For TCP, the
  // loopback address and Port() are used. Both links use node 1.
  void Aim(const EmuProcess& emu, Via via) {
    const tLinkFields& f = session.Fields();
    if (via == Via::Pty) {
      session.SelectSerial();
      session.SetSerial(emu.Ready(), 19200, "8n1");
      session.SetNode("1");
      f.BlnLow->SetText("300");
      f.BlnHigh->SetText("300");
    } else {
      session.SelectNetwork();
      f.NetIp->SetText("127.0.0.1");
      f.NetPort->SetText(std::to_string(emu.Port()));
      f.NetNode->SetText("1");
      f.NetBln->SetText("1000");
    }
  }
  // Returns the text of the exception that ended the upload, or an empty string when it succeeded.
  std::string Run(const std::string& file) {
    try {
      fw.Run("753", file);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // Block writes sent (function 0x10 at 208, 33 registers, 66 bytes).
  int BlocksSent() const {
    int n = 0;
    // A block write for 64-byte segments starts at 240 - 64 / 2 = 208 (0x00D0). It holds 32 data
    // registers plus the block number, 33 (0x21) registers or 66 (0x42) bytes in all.
    for (const auto& l : report.log)
      n += l.rfind("Tx[", 0) == 0 && l.find("10 00 D0 00 21 42") != std::string::npos;
    return n;
  }
};

// --pty is given without a path, and --tcp on port 0, so the emulator picks its own link in both
// cases.
std::vector<std::string> Args(Via via, std::vector<std::string> a) {
  if (via == Via::Pty) {
    a.push_back("--pty");
  } else {
    a.push_back("--tcp");
    a.push_back("127.0.0.1:0");
  }
  return a;
}

// An application of n 64-byte segments at 0x0800 with identity ver.
Bytes App(size_t segments, uint16_t ver) {
  // Bytes 0 to 5 stay zero here.
  Bytes app(segments * 64);
  for (size_t i = 8; i < app.size(); ++i) app[i] = uint8_t(i * 31 + 5);
  app[6] = uint8_t(ver), app[7] = uint8_t(ver >> 8);
  return app;
}

class UploadEmu : public ::testing::TestWithParam<Via> {};

TEST_P(UploadEmu, RunningUnitGetsTheNewApplicationDespiteLostBlockReplies) {
  vektest::TempHome home;
  // The fixed seed makes the 5% of dropped block replies the same on every run.
  EmuProcess emu(Args(
      GetParam(), {"--model", "753", "--restart-ms", "300", "--drop-blocks", "5%", "--seed", "3"}));
  ASSERT_FALSE(emu.Ready().empty());
  Rig r;
  r.Aim(emu, GetParam());
  const std::string file = home.Path("app.hex");
  FakeBootUnit::WriteHex(file, App(100, 0x0B8A), 0x0800);
  EXPECT_EQ(r.Run(file), "");
  EXPECT_EQ(r.det.BotSta, 0);
  EXPECT_EQ(r.det.AppReg, 0x0B8A);
  // Register 3 is the checksum, and it has to equal the CRC that the image itself computes.
  EXPECT_EQ(r.ops.ModRead(3, true), r.image.CRCcalc());
  EXPECT_EQ(r.loader.Label2.Caption(), "Application Running...");
  // 0x0B8A prints as 8A.011: the low byte in hex, the high byte 11 in three decimal digits.
  EXPECT_EQ(r.loader.Label1.Caption().rfind(
                "Upload Firmware File=80 Mark=8A.011 Complete... Elapsed=", 0),
            0u);
  // Lost replies were retried: the boot loader took each repeat as the block it already had.
  EXPECT_GT(r.BlocksSent(), 100);
}

TEST_P(UploadEmu, CancelMidwayThenASuccessfulUpload) {
  vektest::TempHome home;
  EmuProcess emu(Args(GetParam(), {"--model", "753", "--restart-ms", "300"}));
  ASSERT_FALSE(emu.Ready().empty());
  Rig r;
  r.Aim(emu, GetParam());
  const std::string file = home.Path("app.hex");
  FakeBootUnit::WriteHex(file, App(40, 0x0B8A), 0x0800);
  // 1280 bytes is 20 of the 40 segments, so the click lands halfway through the upload.
  r.pump.f = [&] {
    if (r.loader.Running() && r.loader.Progress.Text() == "1280") r.loader.Button.Click();
  };
  EXPECT_EQ(r.Run(file), "User-Break...");
  EXPECT_EQ(r.loader.Label1.Caption(), "Error: User-Break...");
  // The state is read again, because the upload was cut off; -5 is programming mode.
  r.det.BootState();
  EXPECT_EQ(r.det.BotSta, -5);  // left in programming mode
  // Without the hook, the second run enters programming mode again and restarts from block 0.
  r.pump.f = nullptr;
  EXPECT_EQ(r.Run(file), "");
  EXPECT_EQ(r.det.AppReg, 0x0B8A);
  EXPECT_EQ(r.det.BotSta, 0);
}

INSTANTIATE_TEST_SUITE_P(Links, UploadEmu, ::testing::Values(Via::Pty, Via::Tcp),
                         [](const auto& i) { return i.param == Via::Pty ? "Pty" : "Tcp"; });

TEST(UploadEmuTcp, CorruptImageLeavesTheUnitInItsBootLoader) {
  EmuProcess emu(Args(Via::Tcp, {"--model", "753", "--restart-ms", "300"}));
  ASSERT_FALSE(emu.Ready().empty());
  Rig r;
  r.Aim(emu, Via::Tcp);
  r.det.Discovery();
  Bytes img = FakeBootUnit::MakeImage(20, 0x0C8A, 64);
  img[200] ^= 0x55;
  try {
    r.loader.Upload(img, cUploadFid, false);
    ADD_FAILURE() << "no error";
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(),
                 "Unable to locate application (Boot State: -2, Application Crc Mismatch)");
  }
  EXPECT_EQ(r.loader.Label1.Caption(),
            "Error: Unable to locate application (Boot State: -2, Application Crc Mismatch)");
  r.det.BootState();
  EXPECT_EQ(r.det.BotSta, -2);
  // The unit in its boot loader takes a good image.
  img[200] ^= 0x55;
  EXPECT_NO_THROW(r.loader.Upload(img, cUploadFid, false));
  EXPECT_EQ(r.det.AppReg, 0x0C8A);
}

// The 271 has no checksum register: its new application is taken once it runs, without the
// checksum read that every other model answers.
TEST(UploadEmuTcp, The271IsTakenWithoutAChecksumRead) {
  EmuProcess emu(Args(Via::Tcp, {"--model", "271", "--restart-ms", "300"}));
  ASSERT_FALSE(emu.Ready().empty());
  Rig r;
  r.Aim(emu, Via::Tcp);
  r.det.Discovery();
  // The boot identity found by discovery equals the identity the image is built with below.
  ASSERT_EQ(r.det.BotReg, 0x4316);
  EXPECT_NO_THROW(r.loader.Upload(FakeBootUnit::MakeImage(12, 0x4316, 32), cUploadFid, false));
  EXPECT_EQ(r.det.BotSta, 0);
  EXPECT_EQ(r.loader.Err, "");
  // Function 3 for one register at address 3 is the checksum read, and it must never be sent to
  // this model.
  for (const auto& l : r.report.log)
    EXPECT_EQ(l.find("03 00 03 00 01"), std::string::npos) << l;
}

TEST(UploadEmuTcp, RefusedBlockEndsWithTheDevicesError) {
  // Block 3 of the 8 is refused, so the upload stops partway.
  EmuProcess emu(Args(Via::Tcp, {"--model", "753", "--boot", "--reject-block", "3"}));
  ASSERT_FALSE(emu.Ready().empty());
  Rig r;
  r.Aim(emu, Via::Tcp);
  r.det.Discovery();
  try {
    r.loader.Upload(FakeBootUnit::MakeImage(8, 0x0C8A, 64), cUploadFid, true);
    ADD_FAILURE() << "no error";
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Modbus Device Busy");
  }
  EXPECT_EQ(r.loader.Err, "Modbus Device Busy");
  r.det.BootState();
  // -4 is the state the boot loader keeps after it refuses a block.
  EXPECT_EQ(r.det.BotSta, -4);
}

}  // namespace
