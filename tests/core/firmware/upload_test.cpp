// The boot-loader upload against a unit with a boot loader behind the transaction seam, timed
// by the fake clock.
#include "firmware/upload.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "bootfake.h"
#include "clocks.h"
#include "common/errors.h"
#include "common/report.h"
#include "linkcontrols.h"

namespace {

using vek::Bytes;
using vektest::FakeBootUnit;

// The port text the loader's callback returns; the ordered-log test expects it as the second
// report line of an upload, right after the title.
constexpr const char* kPort = "COM=/dev/ttyUSB0, 19200 Bd";

// Records the window's modal run and its closing.
class RecordingHost : public vek::IUploadHost {
 public:
  // Modal calls in the order they happened, which the host tests compare whole.
  std::vector<std::string> events;
  // Exceptions thrown by the body are caught here and recorded as "error handler: <text>", so an
  // error that reaches UploadError has left the loader after RunModal returned, not inside it.
  void RunModal(vek::TFormModel&, const std::function<void()>& body) override {
    events.push_back("show");
    try {
      body();
    } catch (const std::exception& e) {
      events.push_back(std::string("error handler: ") + e.what());
    }
    // "closed" is pushed after the body returns or throws, so it ends every run; a "close" from
    // CloseModal appears before it only when the loader closed the window during the body.
    events.push_back("closed");
  }
  void CloseModal(vek::TFormModel&) override { events.push_back("close"); }
};

// Members are built in declaration order, so the clock exists before the fake unit takes its
// address, and each model is built after the parts it is given.
struct Rig {
  // The default boot register 0x658A is boot revision 0x65 = 101 for model byte 8A, and state 0 is
  // the running application. Discovery runs in the body, once every member exists, so the detector
  // starts with the unit's segment size.
  explicit Rig(uint16_t botReg = 0x658A, int16_t state = 0) : unit(&clock, botReg, state) {
    det.Discovery();
  }
  vektest::StillRetryClock clock;
  FakeBootUnit unit;
  vek::TModOps ops{unit};
  vektest::CountingLinkControl link;
  vek::CollectingReport report;
  vek::TDetector det{ops, link, clock, report};
  vek::TLoader1Model loader{ops, det, link, clock, report, [] { return std::string(kPort); }};

  bool Logged(const std::string& line) const {
    return std::find(report.log.begin(), report.log.end(), line) != report.log.end();
  }
  bool Sent(uint16_t cmd) const {
    return std::count(unit.commands.begin(), unit.commands.end(), cmd) > 0;
  }
  // Returns "" on success and the EVekError text on failure; any other exception type is not
  // caught and fails the test.
  std::string UploadError(const Bytes& img, bool unattended = false) {
    try {
      loader.Upload(img, vek::cUploadFid, unattended);
    } catch (const vek::EVekError& e) {
      return e.what();
    }
    return "";
  }
};

TEST(Upload, RunningApplicationIsResetIntoItsBootLoaderAndReplaced) {
  Rig r;
  // Built as 41 blocks of 64 bytes: 41 * 64 = 2624, the byte count the progress text and maximum
  // must reach at the end.
  const Bytes img = FakeBootUnit::MakeImage(41, 0x0A8A, 64);
  EXPECT_EQ(r.UploadError(img), "");
  // A running application is sent 0x5AA5 and 0x9999 to reset it into its boot loader. 0xFFF2 then
  // opens programming mode, and 0xFFF3 follows the blocks to start the new application.
  EXPECT_EQ(r.unit.commands, (std::vector<uint16_t>{0x5AA5, 0x9999, 0xFFF2, 0xFFF3}));
  EXPECT_EQ(r.unit.image, img);
  EXPECT_EQ(r.unit.state, 0);
  EXPECT_EQ(r.det.AppReg, 0x0A8A);
  EXPECT_TRUE(r.Logged("Target Resetting..."));
  EXPECT_EQ(r.loader.Label2.Caption(), "Application Running...");
  // Mark=8A.010 is the register 0x0A8A split into its low byte as hex (8A) and its high byte 0x0A
  // as three decimal digits (010).
  EXPECT_EQ(r.loader.form.Caption(), "Upload Firmware File=80 Mark=8A.010");
  // Only the prefix is fixed, because the elapsed time that follows it varies.
  EXPECT_EQ(r.loader.Label1.Caption().rfind(
                "Upload Firmware File=80 Mark=8A.010 Complete... Elapsed=", 0),
            0u);
  EXPECT_EQ(r.loader.Label1.Caption().substr(r.loader.Label1.Caption().size() - 5), " sec.");
  EXPECT_EQ(r.loader.Button.Caption(), "Close");
  EXPECT_FALSE(r.loader.Running());
  EXPECT_EQ(r.loader.Progress.Text(), "2624");
  EXPECT_EQ(r.loader.ProgressMax, 2624);
}

TEST(Upload, TextLinesInOrder) {
  Rig r;
  EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(2, 0x0A8A, 64)), "");
  const std::vector<std::string> want = {"Upload Firmware File=80 Mark=8A.010",
                                         kPort,
                                         "Target Resetting...",
                                         "Initiating Upload...",
                                         "Starting Upload... Blocks=2",
                                         "Process= 0/2 Size=0 bytes",
                                         "Uploading Application Size=128 bytes",
                                         "Process= 1/2 Size=64 bytes",
                                         "Process= 2/2 Size=128 bytes",
                                         "Uploading Application...",
                                         "Searching Application..."};
  std::vector<std::string> got;
  // Keeps wanted lines in log order and drops immediate repeats, so extra lines in between and
  // repeated status updates do not break the order check.
  for (const auto& l : r.report.log)
    if (std::find(want.begin(), want.end(), l) != want.end() && (got.empty() || got.back() != l))
      got.push_back(l);
  EXPECT_EQ(got, want);
  // The final running message is checked for presence only, not for its place in the order.
  EXPECT_TRUE(r.Logged("Application Running..."));
}

TEST(Upload, FortyOneBlocksOf64AtRegister208NumberedIn240) {
  Rig r;
  const Bytes img = FakeBootUnit::MakeImage(0x29, 0x0A8A, 64);
  EXPECT_EQ(r.UploadError(img), "");
  ASSERT_EQ(r.unit.blocks.size(), 41u);
  for (size_t k = 0; k < 41; ++k) {
    // A 64-byte segment goes to register 208 with a count of 32, half its byte size, and its tag
    // is the block index 0..40.
    EXPECT_EQ(r.unit.blocks[k].reg, 208);
    EXPECT_EQ(r.unit.blocks[k].count, 32);
    EXPECT_EQ(r.unit.blocks[k].tag, k);
    // Block k carries image bytes 64*k to 64*k+63; for example, block 40 carries bytes 2560..2623.
    EXPECT_EQ(r.unit.blocks[k].data, Bytes(img.begin() + 64 * k, img.begin() + 64 * (k + 1)));
  }
  EXPECT_TRUE(r.Logged("Starting Upload... Blocks=41"));
  EXPECT_TRUE(r.Logged("Process= 41/41 Size=2624 bytes"));
  // No progress line may pass the block count.
  EXPECT_FALSE(r.Logged("Process= 42/41 Size=2688 bytes"));
}

TEST(Upload, SmallFamilyWrites32ByteBlocksAt224) {
  Rig r(0x018A);  // boot revision 1: 32-byte segments
  ASSERT_EQ(r.det.SegSiz, 32);
  EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(3, 0x018A, 32)), "");
  ASSERT_EQ(r.unit.blocks.size(), 3u);
  // A 32-byte segment goes to register 224 with a count of 16, again half the segment size.
  EXPECT_EQ(r.unit.blocks[0].reg, 224);
  EXPECT_EQ(r.unit.blocks[2].reg, 224);
  EXPECT_EQ(r.unit.blocks[2].count, 16);
  EXPECT_EQ(r.unit.blocks[2].tag, 2);
}

// A unit already in its boot loader gets no reset request; every state an interrupted upload
// leaves is taken as a boot loader that can be programmed again.
TEST(Upload, BootLoaderStatesAcceptedWithoutReset) {
  for (int16_t s : {-1, -2, -3, -4, -5}) {
    // Each state gets its own Rig, so neither the fake unit's state nor its command list carries
    // over between iterations.
    SCOPED_TRACE(s);
    Rig r(0x658A, s);
    EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(4, 0x0A8A, 64)), "");
    EXPECT_FALSE(r.Sent(0x9999));
    EXPECT_FALSE(r.Sent(0x5AA5));
    // A unit already in its boot loader is asked for programming mode first.
    EXPECT_EQ(r.unit.commands.front(), 0xFFF2);
    EXPECT_EQ(r.unit.state, 0);
  }
}

TEST(Upload, OtherStatesAreNoBootLoader) {
  // The negative states -6, -7 and -13 and the positive state 5 are refused before any command is
  // sent; the message carries the raw state value.
  for (int16_t s : {-6, -7, -13, 5}) {
    SCOPED_TRACE(s);
    Rig r(0x658A, s);
    EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(4, 0x0A8A, 64)),
              "Unable to locate bootcode status=" + std::to_string(s));
    // Label1 shows the same message with "Error: " in front.
    EXPECT_EQ(r.loader.Label1.Caption(),
              "Error: Unable to locate bootcode status=" + std::to_string(s));
    EXPECT_TRUE(r.unit.commands.empty());
  }
}

TEST(Upload, BootSearchGivesUpAfterTenSeconds) {
  Rig r;
  // neverBoot keeps the unit from ever reporting a boot loader, so the search runs to its time
  // limit.
  r.unit.neverBoot = true;
  const int64_t t0 = r.clock.now;
  EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(4, 0x0A8A, 64)),
            "Unable to locate bootcode <timeout 10sec>");
  // Passes of three answered transactions (60 ms) until more than 10 s have passed.
  EXPECT_GT(r.clock.now - t0, 10000);
  // The search may run past 10 s by at most one 60 ms pass.
  EXPECT_LE(r.clock.now - t0, 10000 + 60);
  // A failed search never asks for programming mode.
  EXPECT_FALSE(r.Sent(0xFFF2));
  EXPECT_EQ(r.loader.Button.Caption(), "Close");
}

TEST(Upload, SearchStillWithinTenSecondsGoesOn) {
  Rig r;
  // 9 s is under the 10 s limit, so the search must keep going and find the boot loader.
  r.unit.silentAfterReset = 45;  // 45 unanswered reads of 200 ms: 9 s
  EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(4, 0x0A8A, 64)), "");
}

// A cancel while the boot loader is still searched for is the user break, as in the block
// loop; no programming mode is asked for.
TEST(Upload, CancelDuringSearchIsUserBreak) {
  Rig r;
  r.unit.neverBoot = true;
  // The press lands on the 20th transaction, while neverBoot still holds the loader in its search.
  r.unit.onTx = [&] {
    if (r.unit.transactions == 20) r.loader.Button.Click();
  };
  EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(4, 0x0A8A, 64)), "User-Break...");
  EXPECT_EQ(r.loader.Label1.Caption(), "Error: User-Break...");
  EXPECT_FALSE(r.Sent(0xFFF2));
  EXPECT_EQ(r.loader.Button.Caption(), "Close");
}

TEST(Upload, CancelDuringBlocksIsUserBreakWithoutStart) {
  Rig r;
  r.unit.onTx = [&] {
    // Pressed while the upload runs, the button acts as cancel rather than close.
    if (r.unit.blocks.size() == 10) r.loader.Button.Click();
  };
  EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(41, 0x0A8A, 64)), "User-Break...");
  EXPECT_EQ(r.loader.Label1.Caption(), "Error: User-Break...");
  EXPECT_EQ(r.unit.blocks.size(), 11u);  // the press is seen after the block in flight
  EXPECT_FALSE(r.Sent(0xFFF3));
  EXPECT_EQ(r.loader.Button.Caption(), "Close");
  EXPECT_FALSE(r.loader.Running());
  // The break leaves state -5, one of the boot-loader states accepted above, so the second upload
  // below needs no reset.
  EXPECT_EQ(r.unit.state, -5);
  // The next upload finds the unit in programming mode and completes.
  r.unit.onTx = nullptr;
  // The same Rig and unit are reused, so this upload starts from the state the break left.
  EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(41, 0x0A8A, 64)), "");
  EXPECT_EQ(r.unit.state, 0);
}

TEST(Upload, UnattendedErrorRaisedAfterTheWindowClosed) {
  Rig r;
  RecordingHost host;
  // SetHost sends the upload through RecordingHost's modal run instead of running it directly.
  r.loader.SetHost(&host);
  r.unit.onTx = [&] {
    if (r.unit.blocks.size() == 2) r.loader.Button.Click();
  };
  EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(8, 0x0A8A, 64), true), "User-Break...");
  // "close" comes before "closed" and no "error handler" entry appears, yet UploadError gets the
  // message. So the window is closed inside the body, and the error is raised only after RunModal
  // returns.
  EXPECT_EQ(host.events, (std::vector<std::string>{"show", "close", "closed"}));
  // The error text is also kept in Err.
  EXPECT_EQ(r.loader.Err, "User-Break...");
}

TEST(Upload, AttendedErrorGoesToTheErrorHandlerInsideTheWindow) {
  // State -7 is no boot loader, so this upload fails before any block is written.
  Rig r(0x658A, -7);
  RecordingHost host;
  r.loader.SetHost(&host);
  // In an attended upload the error is handled inside the body, so UploadError sees none.
  EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(8, 0x0A8A, 64)), "");
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"show", "error handler: Unable to locate bootcode status=-7",
                                      "closed"}));
  EXPECT_EQ(r.loader.Button.Caption(), "Close");
  // After the end the button closes the window.
  r.loader.Button.Click();
  EXPECT_EQ(host.events.back(), "close");
}

TEST(Upload, UnattendedSuccessClosesTheWindow) {
  Rig r;
  RecordingHost host;
  r.loader.SetHost(&host);
  // An unattended success closes the window itself and leaves Err empty.
  EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(2, 0x0A8A, 64), true), "");
  EXPECT_EQ(host.events, (std::vector<std::string>{"show", "close", "closed"}));
  EXPECT_EQ(r.loader.Err, "");
}

TEST(Upload, ProgrammingModeReadUpToThreeTimes) {
  struct Case {
    std::deque<int16_t> steps;
    std::string error;
  };
  // Each list holds the states the fake unit gives in turn. One or two -1 answers are retried and
  // a third fails the upload. The -12 and the nine -6 answers that follow it are waited out and
  // not counted against the three tries.
  const std::vector<Case> cases = {
      {{-1}, ""},
      {{-1, -1}, ""},
      {{-1, -1, -1}, "Unable to start programming mode"},
      {{-12, -6, -6, -6, -6, -6, -6, -6, -6, -6}, ""},  // erasing first: waited for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps.size());
    // Starting at state -1 skips the reset, so only programming mode is exercised.
    Rig r(0x658A, -1);
    r.unit.prgSteps = c.steps;
    EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(2, 0x0A8A, 64)), c.error);
    // Blocks must be written exactly when programming mode was reached.
    EXPECT_EQ(r.unit.blocks.empty(), !c.error.empty());
  }
}

TEST(Upload, EraseThatNeverEndsGivesUp) {
  Rig r(0x658A, -1);
  // 500 answers of -6 outlast the wait; the loader gives up after more than 10 s but before 11 s
  // of fake time.
  r.unit.prgSteps = std::deque<int16_t>(500, -6);
  const int64_t t0 = r.clock.now;
  EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(2, 0x0A8A, 64)),
            "Unable to start programming mode");
  EXPECT_GT(r.clock.now - t0, 10000);
  EXPECT_LT(r.clock.now - t0, 11000);
}

TEST(Upload, BlockWriteTriedThreeTimes) {
  for (int fails : {1, 2, 3}) {
    SCOPED_TRACE(fails);
    Rig r(0x658A, -1);
    int left = fails;
    // Fails the first `fails` requests that are longer than 12 bytes and end in byte 5, which is
    // how block 5's tag is picked out.
    r.unit.fault = [&](const Bytes& q) -> std::string {
      if (q.size() > 12 && q[q.size() - 1] == 5 && left > 0) {
        --left;
        return "No Response";
      }
      return "";
    };
    EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(8, 0x0A8A, 64)),
              fails < 3 ? "" : "No Response");
    EXPECT_EQ(r.Sent(0xFFF3), fails < 3);
  }
}

// A block whose reply was lost and whose retry the unit takes as the repeat of the last one.
TEST(Upload, RepeatOfTheLastBlockAfterALostReply) {
  Rig r(0x658A, -1);
  bool lost = false;
  r.unit.onTx = [&] {
    // Acts only once, the first time the unit holds three blocks.
    if (!lost && r.unit.blocks.size() == 3) {
      lost = true;
      r.unit.silent = 0;
    }
  };
  // The unit takes block 3 and the reply is lost: the master sends it again.
  r.unit.fault = [&](const Bytes& q) -> std::string {
    // A static local inside the lambda keeps this fault to a single firing over all calls.
    static bool once = false;
    // Fires once, when a request tagged 3 arrives while four blocks are already recorded. The unit
    // has stored block 3 and only the reply is lost, so the resend with the same tag must still
    // end without error.
    if (!once && q.size() > 12 && q[q.size() - 1] == 3 && r.unit.blocks.size() == 4) {
      once = true;
      return "No Response";
    }
    return "";
  };
  EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(6, 0x0A8A, 64)), "");
}

TEST(Upload, CorruptImageLeavesTheUnitInItsBootLoader) {
  Rig r(0x658A, -1);
  Bytes img = FakeBootUnit::MakeImage(6, 0x0A8A, 64);
  // Byte 100 lies in block 1 (100 / 64 = 1). Flipping all its bits after MakeImage stamped the
  // checksum makes the unit's own check fail.
  img[100] ^= 0xFF;  // after the CRC was stamped
  EXPECT_EQ(r.UploadError(img),
            "Unable to locate application (Boot State: -2, Application Crc Mismatch)");
  EXPECT_EQ(r.loader.Label1.Caption(),
            "Error: Unable to locate application (Boot State: -2, Application Crc Mismatch)");
  // The unit stays in its boot loader at state -2, and the loader puts that state and its text
  // into the message.
  EXPECT_EQ(r.unit.state, -2);
  EXPECT_FALSE(r.Logged("Application Running..."));
}

TEST(Upload, ApplicationMustCarryTheNewIdentity) {
  Rig r(0x658A, -1);
  r.unit.fault = [&](const Bytes& q) -> std::string {
    // After the start command the unit reports its old application.
    if (r.unit.state == 0 && q[1] == 0x03) r.unit.appReg = 0x098A;
    return "";
  };
  // 0x098A shows as App=8A.009. Only the prefix is compared, because the text from CRC=$ on
  // depends on the image.
  EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(6, 0x0A8A, 64))
                .rfind("Application mismatch: App=8A.009 CRC=$", 0),
            0u);
  EXPECT_FALSE(r.Logged("Application Running..."));
}

// The identity alone does not prove the new application runs: its checksum must be the
// image's too.
TEST(Upload, ApplicationMustCarryTheNewChecksum) {
  Rig r(0x658A, -1);
  const Bytes img = FakeBootUnit::MakeImage(6, 0x0A8A, 64);
  // The image's checksum is read from header byte 0 (low) and byte 2 (high).
  const uint16_t crc = uint16_t(img[2] << 8 | img[0]);
  // Keeps the forced 0x1234 different from the real checksum, so the mismatch the test expects
  // really occurs.
  ASSERT_NE(crc, 0x1234);
  r.unit.fault = [&](const Bytes& q) -> std::string {
    // After the start command the unit reports the new identity with the old checksum.
    if (r.unit.state == 0 && q[1] == 0x03) r.unit.appCrc = 0x1234;
    return "";
  };
  // IntToHex(crc, 4) gives the expected checksum as four hex digits after "$".
  EXPECT_EQ(r.UploadError(img), "Application mismatch: App=8A.010 CRC=$1234, File App=8A.010 CRC=$" +
                                    vek::IntToHex(crc, 4));
  EXPECT_FALSE(r.Logged("Application Running..."));
}

TEST(Upload, UnexpectedSegmentSize) {
  // 16, 48 and 128 are each refused by their value before any command reaches the unit.
  for (int seg : {16, 48, 128}) {
    Rig r(0x658A, -1);
    r.det.SegSiz = seg;
    const Bytes img = FakeBootUnit::MakeImage(2, 0x0A8A, 128);
    EXPECT_EQ(r.UploadError(img), "Unexpected Segment Size=" + std::to_string(seg));
    EXPECT_TRUE(r.unit.commands.empty());
  }
}

// The copy is bounded by the image it is given.
TEST(Upload, ImageShorterThanItsHeaderSays) {
  Rig r;
  Bytes img = FakeBootUnit::MakeImage(41, 0x0A8A, 64);
  // One byte short of the 2624 the header declares.
  img.resize(2623);
  EXPECT_EQ(r.UploadError(img), "Image incomplete. Bytes=2623 Size=2624");
  // With only seven bytes the message carries Bytes= and no Size= part; neither short image sends
  // anything.
  EXPECT_EQ(r.UploadError(Bytes(7, 0)), "Image incomplete. Bytes=7");
  EXPECT_EQ(r.unit.commands.size(), 0u);
  img.resize(2624);
  // A full image then uploads on the same rig.
  EXPECT_EQ(r.UploadError(FakeBootUnit::MakeImage(41, 0x0A8A, 64)), "");
}

// ---- Fw Upload ---------------------------------------------------------------------------

std::string WriteHex(const Bytes& app, uint32_t at) {
  // The process id and load address in the name keep files of concurrent test processes and of
  // different calls apart.
  const auto path =
      std::filesystem::temp_directory_path() /
      ("vek_upload_" + std::to_string(::getpid()) + "_" + std::to_string(at) + ".hex");
  FakeBootUnit::WriteHex(path.string(), app, at);
  return path.string();
}

TEST(FwUpload, DetectsFirstAndLoadsForTheUnitsSegmentSize) {
  vektest::StillRetryClock clock;
  FakeBootUnit unit(&clock, 0x658A, 0);
  vek::TModOps ops{unit};
  vektest::CountingLinkControl link;
  vek::CollectingReport report;
  vek::TDetector det{ops, link, clock, report};
  vek::TLoader1Model loader{ops, det, link, clock, report, [] { return std::string(kPort); }};
  vek::TFwImage image;
  // Before detection the detector holds 32, so the upload must detect the unit first to learn its
  // 64.
  ASSERT_EQ(det.SegSiz, 32);  // nothing detected yet
  Bytes app(1000);
  for (size_t i = 8; i < app.size(); ++i) app[i] = uint8_t(i);
  // Bytes 6 and 7 carry the application register 0x0A8A, low byte first; the detector must read
  // the same value back after the upload.
  app[6] = 0x8A, app[7] = 0x0A;
  const std::string file = WriteHex(app, 0x0800);
  std::string folder;
  vek::TFwUpload fw(
      loader, det, image,
      [&](const std::string& title, const std::string& filter, const std::string& dir) {
        folder = dir;
        EXPECT_EQ(title, "Select Application File");
        EXPECT_EQ(filter, "(*.hex) Application Files|*.hex|(*.*) All files|*.*");
        return file;
      });
  // The model "753" picks the folder the dialog opens in.
  fw.UploadFirm("753");
  EXPECT_EQ(folder.substr(folder.size() - 16), "/Vek753/Firmware");
  EXPECT_EQ(det.SegSiz, 64);
  // 1000 bytes round up to 16 segments of 64: 15 full ones and one of 40 bytes.
  ASSERT_EQ(unit.blocks.size(), 16u);  // 1000 bytes in 64-byte segments
  EXPECT_EQ(unit.blocks[0].reg, 208);
  EXPECT_EQ(unit.state, 0);
  EXPECT_EQ(det.AppReg, 0x0A8A);
  std::filesystem::remove(file);
}

TEST(FwUpload, ImageLoadedForAnotherSegmentSizeIsRefused) {
  vektest::StillRetryClock clock;
  FakeBootUnit unit(&clock, 0x658A, 0);
  vek::TModOps ops{unit};
  vektest::CountingLinkControl link;
  vek::CollectingReport report;
  vek::TDetector det{ops, link, clock, report};
  vek::TLoader1Model loader{ops, det, link, clock, report, {}};
  det.Discovery();
  vek::TFwImage image;
  Bytes app(200, 1);
  const std::string file = WriteHex(app, 0x0800);
  // The image is loaded for 32-byte segments, while the discovered unit uses 64.
  image.HexLoader(file, false, 32);
  try {
    loader.UploadImage(image, vek::cUploadFid, false);
    ADD_FAILURE() << "no error";
  } catch (const vek::EVekError& e) {
    EXPECT_STREQ(e.what(), "Image loaded for Segment Size=32, target Segment Size=64");
  }
  EXPECT_TRUE(unit.commands.empty());
  std::filesystem::remove(file);
}

TEST(FwUpload, CancelledDialogDoesNothing) {
  vektest::StillRetryClock clock;
  FakeBootUnit unit(&clock);
  vek::TModOps ops{unit};
  vektest::CountingLinkControl link;
  vek::CollectingReport report;
  vek::TDetector det{ops, link, clock, report};
  vek::TLoader1Model loader{ops, det, link, clock, report, {}};
  vek::TFwImage image;
  vek::TFwUpload fw(loader, det, image,
                    [](const std::string&, const std::string&, const std::string&) { return ""; });
  fw.UploadFirm("753");
  // Nothing reaches the unit, not even detection.
  EXPECT_EQ(unit.transactions, 0);
}

// ---- compatibility -----------------------------------------------------------------------

TEST(CheckCompatible, Table) {
  struct Case {
    const char* model;
    uint16_t v, bot;
    const char* error;  // "" = compatible
  };
  // The low byte is the model, shown in hex, and the high byte is the revision, shown as three
  // decimal digits. So 0x0257 is File=57.002 and 0x6557 is Boot=57.101. For models 272, 381 and
  // 753 the expected messages carry no Boot=/File= suffix.
  const Case cases[] = {
      {"384", 0x0257, 0x6557, ""},  // boot 101, image 2
      {"384", 0x0157, 0xBE57, ""},  // boot 190, image 1
      {"384", 0x0157, 0x6557, "Firmware version not supported. Boot=57.101 File=57.001"},
      {"384", 0x0257, 0x6657, "Boot version not supported. Boot=57.102 File=57.002"},
      {"384", 0x0254, 0x6557, "Firmware model mismatch. Boot=57.101 File=54.002"},
      {"384", 0x0257, 0x6554, "Model mismatch. Boot=54.101 File=57.002"},
      {"383", 0x0154, 0x6554, ""},
      {"383", 0x0554, 0x6554, ""},
      {"383", 0x0654, 0x6554, "Firmware version not supported. Boot=54.101 File=54.006"},
      {"383", 0x0B54, 0x6754, ""},
      {"383", 0x2854, 0x8C54, ""},
      {"383", 0x0154, 0x0154, "Boot version not supported. Boot=54.001 File=54.001"},
      {"272", 0x0146, 0x0146, ""},
      {"272", 0x0846, 0x0146, ""},
      {"272", 0x0946, 0x0146, "Firmware version not supported"},
      {"272", 0x2D46, 0x9146, ""},
      {"272", 0x1446, 0x1446, "Boot version not supported"},
      {"272", 0x0957, 0x6546, "Firmware model mismatch"},
      {"381", 0x1458, 0x1458, ""},
      {"381", 0x0B58, 0x6658, ""},
      {"381", 0x1058, 0x6958, ""},
      {"381", 0x0958, 0x6557, "Target model incompatible"},
      {"381", 0x0957, 0x6558, "Model mismatch"},
      {"753", 0x098A, 0x658A, ""},
      {"753", 0x0983, 0x658A, "Model mismatch"},
      {"494", 0x066E, 0x656E, ""},
  };
  for (const auto& c : cases) {
    // The trace prints both words in decimal.
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.v) + " " + std::to_string(c.bot));
    std::string got;
    try {
      vek::CheckCompatible(c.model, c.v, c.bot);
    } catch (const vek::EVekError& e) {
      got = e.what();
    }
    // "" means the call returned without throwing.
    EXPECT_EQ(got, c.error);
  }
}

}  // namespace
