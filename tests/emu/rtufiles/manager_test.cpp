// The RTU file manager against the emulated RTU in-process: uploads with resume, verification,
// downloads, the completion wait, the erase commands and the reply window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/report.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "emuinproc.h"
#include "forms/globals.h"
#include "linkcontrols.h"
#include "rtufile.h"
#include "rtu/rtufiles.h"
#include "tempdir.h"
#include "vekemu/device/device.h"

using namespace vek;

namespace {

// Between the manager and the emulated RTU: loses the reply of chosen file writes (the RTU
// took the block), changes a data byte of one write on its way, and calls a hook per request.
class FaultyTx : public ITransactor {
 public:
  explicit FaultyTx(vektest::EmuTransactor& t) : t_(t) {}
  int dropEvery = 0;      // lose the reply of every Nth block write
  int corruptWrite = -1;  // this block write (0 = first) arrives with a changed byte
  int writes = 0;
  std::vector<uint32_t> writeAt;  // address of every block write
  std::vector<int> writeLen;
  std::optional<Bytes> pending_;
  int64_t pendingAt_ = 0;
  std::function<void(const Bytes&)> hook;
  // A serial line with replies that come late: the reply of every lateEvery-th block read
  // misses its window and arrives lateMs later. Bytes that arrive between requests are dropped
  // (as the master drops stale bytes before it asks); bytes that arrive inside a later
  // request's window are taken as that request's reply, and its own reply then goes stale.
  int lateEvery = 0;
  int64_t lateMs = 0;
  int reads = 0;
  // The first read of a slot's size (2 registers at its first register + 2) says this much less.
  uint32_t shortSize = 0;

  Bytes ModTxRx(const Bytes& q, bool log) override {
    if (hook) hook(q);
    const int64_t start = t_.now;
    Bytes own;
    bool late = false;
    if (q.at(1) == 0x14) {
      own = t_.ModTxRx(q, log);
      late = lateEvery > 0 && ++reads % lateEvery == 0;
    } else if (q.at(1) != 0x15) {
      own = t_.ModTxRx(q, log);
      if (shortSize && q.at(1) == 0x03 && q.size() >= 6 && q[5] == 2 && (q[3] & 0x0F) == 2) {
        const uint32_t v = (uint32_t(own[3]) << 8 | own[4] | uint32_t(own[5]) << 24 |
                            uint32_t(own[6]) << 16) - shortSize;
        own[3] = uint8_t(v >> 8), own[4] = uint8_t(v), own[5] = uint8_t(v >> 24),
        own[6] = uint8_t(v >> 16);
        shortSize = 0;
      }
    }
    if (q.at(1) != 0x15) {
      if (pending_ && pendingAt_ <= start) pending_.reset();  // came between requests: dropped
      if (pending_ && pendingAt_ <= t_.now) {
        const Bytes early = *pending_;
        pending_.reset();
        if (late) pending_ = own, pendingAt_ = t_.now + lateMs;
        if (early.size() != own.size() || early.at(1) != own.at(1))
          throw EVekError("Result command mismatch");
        return early;
      }
      if (late) {
        if (!pending_) pending_ = own, pendingAt_ = t_.now + lateMs;
        throw EVekError("No Response");
      }
      return own;
    }
    const int k = writes++;
    writeAt.push_back(uint32_t(q[5]) << 16 | q[6] << 8 | q[7]);
    writeLen.push_back(q[8]);
    Bytes sent = q;
    if (k == corruptWrite) sent[9] ^= 0x5A;
    const Bytes r = t_.ModTxRx(sent, log);
    if (dropEvery > 0 && (k + 1) % dropEvery == 0) throw EVekError("No Response");
    return r;
  }
  uint8_t ComNod() const override { return 0xEE; }
  bool ComBsy() const override { return false; }

 private:
  vektest::EmuTransactor& t_;
};

class Window : public IReplyWindow {
 public:
  int32_t ms = 300;
  bool network = true;
  int32_t baud = 19200;
  std::vector<int32_t> set;
  int32_t ReplyWindow() const override { return ms; }
  void SetReplyWindow(int32_t v) override {
    ms = v;
    set.push_back(v);
  }
  bool Network() const override { return network; }
  int32_t LineBaud() const override { return baud; }
};

vekemu::DeviceOptions Opts(const vekemu::RtuFileOptions& f = {}) {
  vekemu::DeviceOptions o;
  o.RtuFiles = f;
  return o;
}

struct Rig {
  explicit Rig(const vekemu::RtuFileOptions& f = {})
      : dev(*vekemu::FindModel("rtu"), Opts(f)), et(dev), tx(et), clock(et) {}
  vekemu::Device dev;
  vektest::EmuTransactor et;
  FaultyTx tx;
  vektest::EmuClock clock;
  TModOps ops{tx};
  vektest::CountingLinkControl link;
  CollectingReport report;
  TDetector det{ops, link, clock, report};
  Window window;
  TDir3file1Model fm{ops, det, link, clock, report, window};

  // Runs f and returns "" or the error text.
  template <class F>
  std::string Try(F f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

// The slot read back with plain file-record reads.
Bytes ReadSlot(Rig& r, uint8_t file, uint32_t size) {
  Bytes out(size);
  for (uint32_t a = 0; a < size; a += 64) {
    const uint8_t n = uint8_t(std::min<uint32_t>(64, size - a));
    r.ops.ModReadFileRtu(file, a, n, std::span<uint8_t>(out.data() + a, n), false);
  }
  return out;
}

uint32_t SlotSize(Rig& r, uint16_t reg) {
  return r.ops.ModReadLong(reg + 2u, false);
}

std::string WriteFile(const vektest::TempHome& home, const std::string& name, const Bytes& b) {
  const std::string p = home.Path(name);
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  return p;
}

Bytes ReadBack(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Pattern(size_t n, int salt = 7) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 31 + salt + i / 251);
  return b;
}

TEST(RtuUpload, ThreeBlocksOf64_64_2ThenVerifiedComplete) {
  vektest::TempHome home;
  Rig r;
  const Bytes data = vektest::Sealed(Pattern(130));
  r.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "a.rtua", data));
  EXPECT_EQ(r.fm.Status.Text(), "Uploading 3 / 3 Complete.");
  EXPECT_EQ(r.tx.writeAt, (std::vector<uint32_t>{0, 64, 128}));
  EXPECT_EQ(r.tx.writeLen, (std::vector<int>{64, 64, 2}));
  EXPECT_EQ(SlotSize(r, 0x0B10), 130u);
  EXPECT_EQ(ReadSlot(r, 0xB1, 130), data);
  EXPECT_EQ(r.fm.Grid[2][3], "130");  // the grid was refreshed after the wait
  EXPECT_TRUE(r.fm.UpBtn[0]->Enabled());
  EXPECT_FALSE(r.fm.CancelBtn.Enabled());
  EXPECT_FALSE(r.fm.Running());
}

TEST(RtuUpload, DeviceTaking32BytesMakesTheNextBlockStartAt32) {
  vektest::TempHome home;
  vekemu::RtuFileOptions o;
  o.AcceptMax = 32;
  Rig r(o);
  const Bytes data = vektest::Sealed(Pattern(200, 3));
  r.fm.FileUpload(0x0B20, 0xB2, WriteFile(home, "c.rtuc", data));
  EXPECT_EQ(r.fm.Status.Text(), "Uploading 4 / 4 Complete.");
  EXPECT_EQ(r.tx.writeAt, (std::vector<uint32_t>{0, 32, 64, 96, 128, 160, 192}));
  EXPECT_EQ(r.tx.writeLen, (std::vector<int>{64, 64, 64, 64, 64, 40, 8}));
  EXPECT_EQ(ReadSlot(r, 0xB2, 200), data);
}

TEST(RtuUpload, LostRepliesResumeAtTheDevicePosition) {
  vektest::TempHome home;
  Rig r;
  r.tx.dropEvery = 3;  // writes 3, 6, 9, ... were taken but their reply is lost
  const Bytes data = vektest::Sealed(Pattern(1000, 11));
  r.fm.FileUpload(0x0B30, 0xB3, WriteFile(home, "m.rtum", data));
  EXPECT_EQ(r.fm.Status.Text(), "Uploading 16 / 16 Complete.");
  // After the lost reply of the block at 128 the RTU says 192: no block is sent twice.
  ASSERT_GE(r.tx.writeAt.size(), 4u);
  EXPECT_EQ(r.tx.writeAt[3], 192u);
  EXPECT_EQ(r.tx.writeAt.size(), 16u);
  EXPECT_EQ(ReadSlot(r, 0xB3, 1000), data);
}

struct ResumeCase {
  const char* name;
  uint32_t badResume;  // how far beyond the true position the RTU reports
  const char* error;   // "" : completes
};

class RtuResume : public ::testing::TestWithParam<ResumeCase> {};

// The position may be at most the block that was lost; one byte more fails the upload.
TEST_P(RtuResume, PositionIsCheckedAgainstWhatWasSent) {
  vektest::TempHome home;
  vekemu::RtuFileOptions o;
  o.BadResume = GetParam().badResume;
  o.VerifyMs = 5000;  // still being written when the position is read after the quiet wait
  Rig r(o);
  r.tx.dropEvery = 2;
  // The reply of the second block is lost, the RTU then holds 128 bytes (sent 64 + 64).
  const Bytes data = vektest::Sealed(Pattern(300));
  const std::string err = r.Try([&] { r.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "a", data)); });
  EXPECT_EQ(err, GetParam().error);
  if (err.empty()) {
    EXPECT_EQ(r.fm.Status.Text(), "Uploading 5 / 5 Complete.");
  } else {
    EXPECT_EQ(r.fm.Status.Text(),
              std::string("Error Occured: ") + GetParam().error + " Uploading 1 / 5");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, RtuResume,
    ::testing::Values(ResumeCase{"Exact", 0, ""},
                      ResumeCase{"OneBeyond", 1, "Resume position invalid=129 sent=64 size=300"},
                      ResumeCase{"FarBeyond", 5000,
                                 "Resume position invalid=5128 sent=64 size=300"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(RtuUpload, AcceptedCountZeroFailsAfterThreeAttempts) {
  vektest::TempHome home;
  vekemu::RtuFileOptions o;
  o.AcceptMax = 0;
  Rig r(o);
  const std::string err =
      r.Try([&] { r.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "a", Pattern(130))); });
  EXPECT_EQ(err, "Block not accepted");
  EXPECT_EQ(r.fm.Status.Text(), "Error Occured: Block not accepted Uploading 0 / 3");
  EXPECT_EQ(r.tx.writes, 3);
  EXPECT_TRUE(r.fm.UpBtn[0]->Enabled());
}

// The bytes arrive whole, but the RTU's own check of the file fails: not "Complete.".
TEST(RtuUpload, AFileTheRtuRejectsIsNotComplete) {
  vektest::TempHome home;
  Rig r;
  const std::string err =
      r.Try([&] { r.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "a", Pattern(130))); });
  EXPECT_EQ(err, "All 130 bytes arrived, but the RTU found its header bad (state 4)");
  EXPECT_EQ(r.fm.Status.Text(),
            "Error Occured: All 130 bytes arrived, but the RTU found its header bad (state 4) "
            "Uploading 2 / 3");
  Bytes c = vektest::Sealed(Pattern(232));
  c[64 + 5] ^= 0x11;  // a body byte: the stored checksum no longer matches
  const std::string err2 = r.Try([&] { r.fm.FileUpload(0x0B20, 0xB2, WriteFile(home, "c", c)); });
  EXPECT_EQ(err2, "All 232 bytes arrived, but the RTU found its checksum bad (state 5)");
  r.fm.FileUpload(0x0B30, 0xB3, WriteFile(home, "g", vektest::Sealed(Pattern(232, 2))));
  EXPECT_EQ(r.fm.Status.Text(), "Uploading 4 / 4 Complete.");
}

TEST(RtuUpload, CorruptedBlockIsFoundByTheChecksumNotReportedComplete) {
  vektest::TempHome home;
  Rig r;
  r.tx.corruptWrite = 1;
  const Bytes data = Pattern(300);
  const std::string err = r.Try([&] { r.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "a", data)); });
  EXPECT_EQ(err.rfind("File checksum mismatch: RTU=$", 0), 0u) << err;
  EXPECT_EQ(r.fm.Status.Text().find("Complete."), std::string::npos);
}

TEST(RtuUpload, SizeLimitBothEdges) {
  vektest::TempHome home;
  {
    Rig r;
    const std::string err =
        r.Try([&] { r.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "big", Pattern(1048577))); });
    EXPECT_EQ(err, "File is too big=1048577 max=1048576");
    EXPECT_EQ(r.tx.writes, 0);
  }
  {
    Rig r;
    const Bytes data = vektest::Sealed(Pattern(1048576, 5));
    r.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "max", data));
    EXPECT_EQ(r.fm.Status.Text(), "Uploading 16384 / 16384 Complete.");
    EXPECT_EQ(SlotSize(r, 0x0B10), 1048576u);
  }
}

TEST(RtuUpload, RangeChecksAndWrongTarget) {
  vektest::TempHome home;
  Rig r;
  const std::string f = WriteFile(home, "a", Pattern(10));
  EXPECT_EQ(r.Try([&] { r.fm.FileUpload(0x0F10, 0xB1, f); }),
            "File register not in range [$B10..$BF0]");
  EXPECT_EQ(r.Try([&] { r.fm.FileUpload(0x0B10, 0xF1, f); }),
            "File number not in range [$B1..$BF]");
  EXPECT_EQ(
      r.Try([&] { r.fm.FileUpload(0x0B10, 0xB1, home.Path("none")); }).rfind("Cannot read file", 0),
      0u);
  EXPECT_EQ(r.Try([&] { r.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "e", {})); }),
            "File is empty");
  EXPECT_EQ(r.tx.writes, 0);
  vekemu::Device other(*vekemu::FindModel("753"), {});
  vektest::EmuTransactor et(other);
  vektest::EmuClock clock(et);
  TModOps ops(et);
  vektest::CountingLinkControl link;
  CollectingReport report;
  TDetector det(ops, link, clock, report);
  Window w;
  TDir3file1Model fm(ops, det, link, clock, report, w);
  EXPECT_EQ(r.Try([&] { fm.FileUpload(0x0B10, 0xB1, f); }), "Target model incompatible");
  EXPECT_EQ(fm.Status.Text(), "Error Occured: Target model incompatible Discovering Target");
}

// The short reply window holds for the blocks only and comes back on every path.
TEST(RtuUpload, ReplyWindowSetForTheBlocksAndRestored) {
  vektest::TempHome home;
  Rig r;
  std::vector<int32_t> during;
  r.tx.hook = [&](const Bytes& q) {
    if (q.at(1) == 0x15) during.push_back(r.window.ms);
  };
  r.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "a", vektest::Sealed(Pattern(130))));
  EXPECT_EQ(during, (std::vector<int32_t>{50, 50, 50}));
  EXPECT_EQ(r.window.ms, 300);
  vekemu::RtuFileOptions o;
  o.AcceptMax = 0;
  Rig f(o);
  EXPECT_FALSE(
      f.Try([&] { f.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "b", Pattern(9))); }).empty());
  EXPECT_EQ(f.window.ms, 300);
}

// While the RTU is still busy after the transfer no button can start anything.
TEST(RtuUpload, ButtonsStayDisabledThroughTheCompletionWait) {
  vektest::TempHome home;
  vekemu::RtuFileOptions o;
  o.VerifyMs = 3000;
  Rig r(o);
  int reads = 0, enabled = 0;
  r.tx.hook = [&](const Bytes& q) {
    if (q.at(1) != 0x03) return;
    ++reads;
    for (TField* b :
         {r.fm.UpBtn[0], r.fm.DownBtn[1], r.fm.EraseBtn[0], r.fm.SysBtn[1], &r.fm.CheckBtn})
      enabled += b->Enabled();
  };
  const int64_t t0 = r.clock.NowMs();
  r.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "a", vektest::Sealed(Pattern(100))));
  EXPECT_GE(r.clock.NowMs() - t0, 3000);
  EXPECT_GT(reads, 6);
  EXPECT_EQ(enabled, 0);
  EXPECT_TRUE(r.fm.UpBtn[0]->Enabled());
}

// The RTU checks an uploaded slot in 300 ms: the manager sees it done soon after, not on a
// half-second beat (times on the rig's clock, 10 ms per transaction).
TEST(RtuUpload, CompletionIsSeenSoonAfterTheRtuHasCheckedTheSlot) {
  vektest::TempHome home;
  vekemu::RtuFileOptions o;
  o.VerifyMs = 300;
  Rig r(o);
  int64_t lastBlock = 0;
  r.tx.hook = [&](const Bytes& q) {
    if (q.at(1) == 0x15) lastBlock = r.clock.NowMs();
  };
  r.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "a", vektest::Sealed(Pattern(100))));
  EXPECT_EQ(r.fm.Status.Text(), "Uploading 2 / 2 Complete.");
  const int64_t after = r.clock.NowMs() - lastBlock;
  EXPECT_GE(after, 300);
  EXPECT_LT(after, 450);
}

// "Cancel" stays usable through the completion wait and ends it; the next action starts with
// the last one's error gone from the status line.
TEST(RtuUpload, CancelEndsTheCompletionWaitAndTheNextActionClearsTheError) {
  vektest::TempHome home;
  vekemu::RtuFileOptions o;
  o.VerifyMs = 60000;  // the RTU stays busy
  Rig r(o);
  bool cancelUsable = false;
  r.tx.hook = [&](const Bytes& q) {
    if (q.at(1) != 0x03 || !r.fm.Running()) return;
    cancelUsable = r.fm.CancelBtn.Enabled();
    if (cancelUsable) r.fm.CancelBtn.Click();
  };
  const int64_t t0 = r.clock.NowMs();
  const std::string err =
      r.Try([&] { r.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "a", Pattern(100))); });
  EXPECT_TRUE(cancelUsable);
  EXPECT_LT(r.clock.NowMs() - t0, 2000);  // not the whole 20 s
  EXPECT_EQ(err.rfind("File not verified: the RTU is still busy (Ban=", 0), 0u) << err;
  EXPECT_EQ(r.fm.Status.Text().rfind("Error Occured: File not verified", 0), 0u)
      << r.fm.Status.Text();
  EXPECT_FALSE(r.fm.CancelBtn.Enabled());
  EXPECT_TRUE(r.fm.UpBtn[0]->Enabled());
  std::string atFirstRequest = "none";
  r.tx.hook = [&](const Bytes&) {
    if (atFirstRequest == "none") atFirstRequest = r.fm.Status.Text();
  };
  r.Try([&] { r.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "b", Pattern(10))); });
  EXPECT_EQ(atFirstRequest.find("Error Occured"), std::string::npos) << atFirstRequest;
}

TEST(RtuUpload, WaitGivesUpAfter20sAndTheSlotIsNotCalledComplete) {
  vektest::TempHome home;
  vekemu::RtuFileOptions o;
  o.VerifyMs = 60000;
  Rig r(o);
  const int64_t t0 = r.clock.NowMs();
  const std::string err =
      r.Try([&] { r.fm.FileUpload(0x0B10, 0xB1, WriteFile(home, "a", Pattern(100))); });
  const int64_t waited = r.clock.NowMs() - t0;
  EXPECT_GE(waited, 20000);
  EXPECT_LT(waited, 22000);
  EXPECT_EQ(err.rfind("File not verified: the RTU is still busy (Ban=", 0), 0u) << err;
  EXPECT_EQ(r.fm.Grid[2][3], "100");  // the grid is still refreshed
}

TEST(RtuDownload, CopyOfTheSlotAndEdgeCases) {
  vektest::TempHome home;
  const Bytes data = Pattern(777, 9);
  vekemu::RtuFileOptions o;
  o.Presets["F2"] = WriteFile(home, "preset", data);
  o.Presets["F3"] = WriteFile(home, "huge", Pattern(1048577));
  o.Capacity = 2 * 1048576;
  Rig r(o);
  const std::string out = home.Path("down.rtuc");
  r.fm.FileDownload(0x0F20, 0xF2, out);
  EXPECT_EQ(ReadBack(out), data);
  EXPECT_EQ(r.fm.Status.Text(), "File Download complete...");
  // An empty slot gives an empty file.
  const std::string empty = home.Path("empty.rtua");
  r.fm.FileDownload(0x0F10, 0xF1, empty);
  EXPECT_TRUE(std::filesystem::exists(empty));
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);
  // A size above the buffer is refused before any block is read.
  r.et.requests.clear();
  const std::string big = home.Path("big.rtum");
  EXPECT_EQ(r.Try([&] { r.fm.FileDownload(0x0F30, 0xF3, big); }),
            "File size on the RTU too big=1048577 max=1048576");
  for (const Bytes& q : r.et.requests) EXPECT_NE(q.at(1), 0x14);
  EXPECT_FALSE(std::filesystem::exists(big));
  EXPECT_EQ(r.Try([&] { r.fm.FileDownload(0x0F10, 0xF1, ""); }), "File name must be specified");
  EXPECT_EQ(r.Try([&] { r.fm.FileDownload(0x0A10, 0xF1, out); }),
            "File register not in range [$B10..$BF0,$F10..$FF0]");
  EXPECT_EQ(r.Try([&] { r.fm.FileDownload(0x0F10, 0xA1, out); }),
            "File number not in range [$B1..$BF,$F1..$FF]");
}

// A reply later than its window lands in no later block's window: after a failed block the
// manager leaves the line alone before it asks again, so the saved file is the slot's.
TEST(RtuDownload, LateRepliesAreWaitedOutNotTakenForLaterBlocks) {
  vektest::TempHome home;
  const Bytes data = Pattern(64 * 60 + 17, 5);
  vekemu::RtuFileOptions o;
  o.Presets["F1"] = WriteFile(home, "preset", data);
  Rig r(o);
  r.tx.lateEvery = 7;
  r.tx.lateMs = 400;
  const std::string out = home.Path("down.rtua");
  r.fm.FileDownload(0x0F10, 0xF1, out);
  EXPECT_EQ(r.fm.Status.Text(), "File Download complete...");
  EXPECT_EQ(ReadBack(out), data);
}

struct VerifyCase {
  const char* name;
  int lateEvery;
  int64_t lateMs;
  uint32_t shortSize;
  const char* error;
};

class RtuDownloadVerify : public ::testing::TestWithParam<VerifyCase> {};

// A download whose bytes are not the slot's (a reply later than any wait, a size read short) is
// refused, and the file on disk keeps what it held.
TEST_P(RtuDownloadVerify, ComparedWithTheSlotBeforeComplete) {
  vektest::TempHome home;
  const Bytes data = Pattern(64 * 80 + 9, 3);
  vekemu::RtuFileOptions o;
  o.Presets["F3"] = WriteFile(home, "preset", data);
  Rig r(o);
  r.tx.lateEvery = GetParam().lateEvery;
  r.tx.lateMs = GetParam().lateMs;
  r.tx.shortSize = GetParam().shortSize;
  const std::string out = WriteFile(home, "down.rtum", Pattern(10, 1));
  const std::string err = r.Try([&] { r.fm.FileDownload(0x0F30, 0xF3, out); });
  std::string want = GetParam().error;
  want += " (" + out + " left as it was)";
  EXPECT_EQ(err, want);
  EXPECT_EQ(r.fm.Status.Text().rfind("Error Occured: " + want, 0), 0u) << r.fm.Status.Text();
  EXPECT_EQ(ReadBack(out), Pattern(10, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtuDownloadVerify,
    ::testing::Values(
        VerifyCase{"ReplyLaterThanTheWait", 30, 1200, 0,
                   "Download not verified: checksum RTU=$192E46B9 received=$B5CBE457"},
        VerifyCase{"SizeReadShort", 0, 0, 100,
                   "Download not verified: the slot holds 5129 bytes, the transfer read 5029"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(RtuErase, DestructiveOnesAskFirstAndTheStatusWordsTellTheEnd) {
  vektest::TempHome home;
  vekemu::RtuFileOptions o;
  o.Presets["F1"] = WriteFile(home, "p1", Pattern(500));
  o.Presets["B2"] = WriteFile(home, "p2", Pattern(300));
  o.EraseMs = 2000;
  Rig r(o);
  std::vector<std::string> asked;
  r.fm.Confirm = [&](const std::string& q) {
    asked.push_back(q);
    return false;
  };
  r.fm.Erase(0xEAE0);
  r.fm.Erase(0xEAEF);
  r.fm.Erase(0xEBB0);
  EXPECT_EQ(asked, (std::vector<std::string>{"Erase All Files? This cannot be undone.",
                                             "Erase All Flash? This cannot be undone.",
                                             "Erase Events/NvRam? This cannot be undone."}));
  EXPECT_EQ(r.et.Writes(), 0u);
  EXPECT_EQ(r.fm.Status.Text(), "Erase Events/NvRam cancelled");
  EXPECT_EQ(SlotSize(r, 0x0F10), 500u);
  std::vector<std::string> statuses;
  r.fm.OnProgress = [&] { statuses.push_back(r.fm.Status.Text()); };
  r.fm.Erase(0xEAF1);  // the application's two copies only, no question
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_EQ(statuses.front(), "Erase Applic File");
  EXPECT_EQ(statuses[1], "Erase Applic File Files=0 - ok Events=0 - ok");
  EXPECT_EQ(statuses[statuses.size() - 2],
            "Erase Applic File Files=133 - applic file erased Events=0 - ok");
  EXPECT_EQ(statuses.back(), "Erase Applic File Complete.");
  EXPECT_EQ(SlotSize(r, 0x0F10), 0u);
  EXPECT_EQ(SlotSize(r, 0x0B20), 300u);
  r.fm.Confirm = [](const std::string&) { return true; };
  struct End {
    uint16_t code;
    const char* status;
  };
  const End ends[] = {{0xEAF2, "Files=134 - config file erased Events=0 - ok"},
                      {0xEAF3, "Files=135 - encaps file erased Events=0 - ok"},
                      {0xEAE0, "Files=132 - all files erased Events=0 - ok"},
                      {0xEAEF, "Files=131 - sfmem erased Events=0 - ok"},
                      {0xEBB0, "Files=131 - sfmem erased Events=136 - nvram/events erased"}};
  for (const End& e : ends) {
    statuses.clear();
    r.fm.Erase(e.code);
    ASSERT_GE(statuses.size(), 2u);
    const std::string cap = statuses.front();
    EXPECT_EQ(statuses[statuses.size() - 2], cap + " " + e.status);
    EXPECT_EQ(statuses.back(), cap + " Complete.");
  }
  EXPECT_EQ(SlotSize(r, 0x0B20), 0u);
}

// An erase that has not finished when the wait gives up, or that the RTU reports failed, is an
// error, not "Complete.".
TEST(RtuErase, NotFinishedOrFailedIsAnError) {
  vektest::TempHome home;
  vekemu::RtuFileOptions o;
  o.Presets["F2"] = WriteFile(home, "p", Pattern(400));
  o.EraseMs = 25000;
  Rig r(o);
  EXPECT_EQ(r.Try([&] { r.fm.Erase(0xEAF2); }),
            "Erase not finished: the RTU is still erasing after 20 s");
  EXPECT_EQ(r.fm.Status.Text(),
            "Error Occured: Erase not finished: the RTU is still erasing after 20 s "
            "Erase Config File Files=0 - ok Events=0 - ok");
  EXPECT_TRUE(r.fm.UpBtn[0]->Enabled());
  o.EraseMs = 500;
  o.EraseFail = true;
  Rig f(o);
  EXPECT_EQ(f.Try([&] { f.fm.Erase(0xEAF2); }), "Erase failed: Files=130 - file erase failed");
  EXPECT_EQ(SlotSize(f, 0x0F20), 400u);
}

TEST(RtuFiles, GridShowsEverySlotInItsRow) {
  vektest::TempHome home;
  vekemu::RtuFileOptions o;
  o.Presets["B3"] = WriteFile(home, "p", Pattern(70));
  o.Capacities["F2"] = 4096;
  Rig r(o);
  r.fm.CheckFiles();
  EXPECT_EQ(r.fm.Grid[0], (std::array<std::string, 9>{"", "Version", "Status", "Size", "Space",
                                                      "Sum", "Calc", "Ban", "Age"}));
  EXPECT_EQ(r.fm.Grid[3][0], "F2- Config File");
  EXPECT_EQ(r.fm.Grid[3][4], "4096");
  EXPECT_EQ(r.fm.Grid[6][0], "B3- Encaps Back");
  EXPECT_EQ(r.fm.Grid[6][3], "70");
  EXPECT_EQ(r.fm.Grid[6][2], "4");  // no valid header
  EXPECT_EQ(r.fm.Grid[1][3], "0");
}

}  // namespace
