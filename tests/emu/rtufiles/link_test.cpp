// The RTU file manager end to end over the master and its link session against the emulator
// as a process, on a pseudo-terminal (Modbus RTU at 19200) and on loopback Modbus-TCP: a valid
// container uploaded despite lost replies and a device taking 32 bytes a block, read back
// byte for byte; a cancel midway.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/report.h"
#include "comms/master.h"
#include "comms/modops.h"
#include "comms/session.h"
#include "device/detect.h"
#include "emuproc.h"
#include "hookpump.h"
#include "rtu/rtufiles.h"
#include "tempdir.h"

using emutest::EmuProcess;
using namespace vek;

namespace {

enum class Via { Pty, Tcp };

using vektest::HookPump;

struct Rig {
  CollectingReport report;
  TModMaster master{&report};
  TLinkSession session{master};
  TModOps ops{master};
  TSteadyRetryClock clock;
  TDetector det{ops, session, clock, report};
  TMasterReplyWindow window{master};
  TDir3file1Model fm{ops, det, session, clock, report, window};
  HookPump pump;
  Rig() { master.SetPump(&pump); }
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
};

std::vector<std::string> Args(Via via, std::vector<std::string> a) {
  if (via == Via::Pty) {
    a.push_back("--pty");
  } else {
    a.push_back("--tcp");
    a.push_back("127.0.0.1:0");
  }
  return a;
}

uint16_t Crc16(const Bytes& b, size_t n) {
  uint16_t c = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    c ^= b[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
  }
  return c;
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A container as the RTU checks it: header with banner, size, checksum and CRC; body; trailer.
Bytes Container(size_t bodyWords) {
  Bytes f(64 + bodyWords * 4 + 8, 0);
  const std::string banner = "Test Container";
  f[0] = uint8_t(banner.size());
  std::copy(banner.begin(), banner.end(), f.begin() + 1);
  uint32_t sum = 0;
  for (size_t w = 0; w < bodyWords; ++w) {
    const uint32_t v = uint32_t(w * 2654435761u);
    Put32(f, 64 + 4 * w, v);
    sum += v;
  }
  sum = ~sum;
  Put32(f, 64 + bodyWords * 4, uint32_t(bodyWords * 4));
  Put32(f, 64 + bodyWords * 4 + 4, sum);
  Put32(f, 40, 0x12345678);                   // Age
  Put32(f, 44, uint32_t(bodyWords * 4 + 8));  // Siz
  Put32(f, 48, sum);
  f[52] = 0x0A, f[53] = 0x60;  // Ver
  f[54] = 64;                  // Hsz
  f[60] = 16;                  // Vsz
  const uint16_t crc = Crc16(f, 62);
  f[62] = uint8_t(crc), f[63] = uint8_t(crc >> 8);
  return f;
}

std::string Save(const vektest::TempHome& home, const std::string& name, const Bytes& b) {
  const std::string p = home.Path(name);
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  return p;
}

Bytes Load(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RtuLink : public ::testing::TestWithParam<Via> {};

TEST_P(RtuLink, UploadDespiteLostRepliesAndShortAcceptsThenReadBack) {
  vektest::TempHome home;
  EmuProcess emu(Args(GetParam(), {"--model", "rtu", "--rtu-accept", "32", "--rtu-verify-ms", "200",
                                   "--drop", "9"}));
  ASSERT_FALSE(emu.Ready().empty());
  Rig r;
  r.Aim(emu, GetParam());
  const Bytes file = Container(300);  // 1272 bytes
  r.fm.FileUpload(0x0B10, 0xB1, Save(home, "up.rtua", file));
  EXPECT_EQ(r.fm.Status.Text(), "Uploading 20 / 20 Complete.");
  EXPECT_EQ(r.fm.Grid[2][0], "B1- Applic Back");
  EXPECT_EQ(r.fm.Grid[2][1], "60.010");  // the header's version
  EXPECT_EQ(r.fm.Grid[2][2], "1");       // checked valid by the RTU
  EXPECT_EQ(r.fm.Grid[2][3], "1272");
  EXPECT_EQ(r.fm.Grid[2][5], r.fm.Grid[2][6]);  // stored and calculated checksums agree
  EXPECT_EQ(r.master.ComBln, r.master.Network ? 1000 : 300);  // restored
  const std::string down = home.Path("down.rtua");
  r.fm.FileDownload(0x0B10, 0xB1, down);
  EXPECT_EQ(r.fm.Status.Text(), "File Download complete...");
  EXPECT_EQ(Load(down), file);
}

TEST_P(RtuLink, CancelMidwayStopsTheUploadAndAFreshOneCompletes) {
  vektest::TempHome home;
  EmuProcess emu(Args(GetParam(), {"--model", "rtu", "--rtu-verify-ms", "100"}));
  ASSERT_FALSE(emu.Ready().empty());
  Rig r;
  r.Aim(emu, GetParam());
  const std::string up = Save(home, "up.rtum", Container(200));
  r.pump.f = [&] {
    if (r.fm.Running() && r.fm.Progress.Text() == "320") r.fm.CancelBtn.Click();
  };
  std::string err;
  try {
    r.fm.FileUpload(0x0B30, 0xB3, up);
  } catch (const std::exception& e) {
    err = e.what();
  }
  EXPECT_EQ(err, "User Break");
  EXPECT_EQ(r.fm.Status.Text(), "Error Occured: User Break Uploading 5 / 14");
  // The block under way when the button came in is finished; the next one is not sent.
  EXPECT_EQ(r.fm.Grid[6][3], "384");
  r.pump.f = nullptr;
  r.fm.FileUpload(0x0B30, 0xB3, up);
  EXPECT_EQ(r.fm.Status.Text(), "Uploading 14 / 14 Complete.");
  EXPECT_EQ(r.fm.Grid[6][2], "1");
}

// The serial device goes away under a transfer: the transfer stops at once with the lost-port
// text, and neither the retries nor the completion wait go on asking the closed port.
TEST(RtuLinkLost, APortLostMidwayStopsTheTransferWithItsText) {
  vektest::TempHome home;
  EmuProcess emu(Args(Via::Pty, {"--model", "rtu", "--rtu-verify-ms", "100"}));
  ASSERT_FALSE(emu.Ready().empty());
  Rig r;
  r.Aim(emu, Via::Pty);
  const std::string up = Save(home, "up.rtum", Container(400));
  r.pump.f = [&] {
    if (r.fm.Running() && r.fm.Progress.Text() == "640") emu.Stop();
  };
  std::string err;
  try {
    r.fm.FileUpload(0x0B30, 0xB3, up);
  } catch (const std::exception& e) {
    err = e.what();
  }
  const std::string lost = "Lost port " + emu.Ready() + ": the device disappeared";
  EXPECT_EQ(err.rfind(lost, 0), 0u) << err;
  EXPECT_EQ(r.fm.Status.Text().rfind("Error Occured: " + lost, 0), 0u) << r.fm.Status.Text();
  for (const std::string& l : r.report.log) EXPECT_EQ(l.find("Write error"), std::string::npos) << l;
  EXPECT_TRUE(r.fm.UpBtn[0]->Enabled());
  EXPECT_FALSE(r.fm.Running());
}

INSTANTIATE_TEST_SUITE_P(Links, RtuLink, ::testing::Values(Via::Pty, Via::Tcp),
                         [](const auto& i) { return i.param == Via::Pty ? "Pty" : "Tcp"; });

}  // namespace
