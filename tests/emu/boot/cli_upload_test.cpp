// "vekcli upload" as a process against the emulator: progress on stderr, exit status 0 only
// when the new application runs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bootfake.h"
#include "emuproc.h"
#include "tempdir.h"
#include "vekcliproc.h"

using emutest::EmuProcess;
using emutest::CliRun;
using emutest::Vekcli;
using vektest::FakeBootUnit;

namespace {

// Builds an application of segments times 64 bytes (41 gives the 2624 bytes the progress line
// reports): bytes 8 on are filled with i * 3, bytes 6 and 7 hold ver low byte first, bytes 0 to 5
// stay zero, and the image is written as a hex file at 0x0800 in the test's home.
std::string AppHex(const vektest::TempHome& home, size_t segments, uint16_t ver) {
  vek::Bytes app(segments * 64);
  for (size_t i = 8; i < app.size(); ++i) app[i] = uint8_t(i * 3);
  app[6] = uint8_t(ver), app[7] = uint8_t(ver >> 8);
  const std::string file = home.Path("app.hex");
  FakeBootUnit::WriteHex(file, app, 0x0800);
  return file;
}

TEST(CliUpload, NewApplicationRunsExitZero) {
  vektest::TempHome home;
  // Port 0 lets the system choose the port; Ready() is the address handed to vekcli's --tcp, and
  // it is empty if the emulator did not come up.
  EmuProcess emu({"--model", "753", "--restart-ms", "300", "--tcp", "127.0.0.1:0"});
  ASSERT_FALSE(emu.Ready().empty());
  const CliRun r =
      Vekcli(home, "--tcp " + emu.Ready() + " --node 1 upload " + AppHex(home, 41, 0x0A8A));
  EXPECT_EQ(r.status, 0) << r.err;
  // The mark is built from the identity: 0x0A8A prints its low byte as 8A and its high byte 0x0A
  // as 010.
  EXPECT_EQ(r.out.rfind("Upload Firmware File=80 Mark=8A.010 Complete... Elapsed=", 0), 0u);
  EXPECT_NE(r.out.find("\nApp ID: 8A.010  <unknown> CRC=$"), std::string::npos);
  EXPECT_NE(r.err.find("\rProcess= 41/41 Size=2624 bytes\nUploading Application...\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("\nApplication Running...\n"), std::string::npos);
}

TEST(CliUpload, FailuresExitOne) {
  vektest::TempHome home;
  EmuProcess emu({"--model", "753", "--restart-ms", "300", "--tcp", "127.0.0.1:0"});
  ASSERT_FALSE(emu.Ready().empty());
  // An image of another model: refused before anything is written.
  CliRun r = Vekcli(home, "--tcp " + emu.Ready() + " --node 1 upload " + AppHex(home, 4, 0x0A83));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Model mismatch\n");
  r = Vekcli(home, "--tcp " + emu.Ready() + " --node 1 upload " + home.Path("none.hex"));
  EXPECT_EQ(r.status, 1);  // the image loader's own text on stderr
  EXPECT_FALSE(r.err.empty());
  // With no file argument the exit status is 2, kept apart from the 1 of a failed upload.
  r = Vekcli(home, "--tcp " + emu.Ready() + " --node 1 upload");
  EXPECT_EQ(r.status, 2);
}

TEST(CliUpload, UnitThatDoesNotComeBackExitsOne) {
  vektest::TempHome home;
  // --boot starts the emulator in its boot loader, and --reject-block 1 makes it refuse block 1,
  // so the unit never runs the new application.
  EmuProcess emu({"--model", "753", "--boot", "--reject-block", "1", "--tcp", "127.0.0.1:0"});
  ASSERT_FALSE(emu.Ready().empty());
  const CliRun r =
      Vekcli(home, "--tcp " + emu.Ready() + " --node 1 upload " + AppHex(home, 4, 0x0A8A));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\nError: Modbus Device Busy\nModbus Device Busy\n"), std::string::npos)
      << r.err;
}

}  // namespace
