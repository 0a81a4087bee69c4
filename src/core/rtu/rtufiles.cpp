// The RTU file manager: slots, block transfers with resume, the completion wait, the grid.
#include "rtu/rtufiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/basics.h"
#include "common/errors.h"
#include "common/ini.h"
#include "common/paths.h"
#include "comms/master.h"
#include "forms/globals.h"
#include "models/record.h"
#include "rtu/rtumonitor.h"

namespace vek {

namespace {

// Header row of the grid: the empty first cell sits above the column of slot titles, and the other
// eight name the cells that RtuDescriptorCells fills.
constexpr const char* kColumns[9] = {"",    "Version", "Status", "Size", "Space",
                                     "Sum", "Calc",    "Ban",    "Age"};

// The dialog settings for one file kind, used by DoubleClick.
struct tFileKind {
  const char* folder;
  const char* name;  // default upload name; the download adds "-Down"
  const char* filter;
  const char* openTitle;
  const char* saveTitle;
};
// Indexed like UpFile and DownFile: 0 application, 1 configuration, 2 module container.
constexpr tFileKind kKinds[3] = {
    {cDir3Aplics, "Stn00001", "(*.rtua) Dorn Application Files|*.rtua|(*.*) All Files|*.*",
     "Open DORN Application Files", "Save DORN Application File"},
    {cDir3Config, "Stn00001", "(*.rtuc) Rtu Config Files|*.rtuc|(*.*) All Files|*.*",
     "Open DORN Config Files", "Save DORN Config File"},
    {cDir3Encaps, "Stn00001", "(*.rtum) Encap Modul Files|*.rtum|(*.*) All Files|*.*",
     "Open DORN Encapsulated Modul Files", "Save DORN Encapsulated Modul File"}};
// Same index as kKinds; it completes the default name when the edit field is empty.
constexpr const char* kExt[3] = {".rtua", ".rtuc", ".rtum"};

// The serial device went away under the transfer: nothing more can be asked of the RTU.
bool PortLost(const std::exception& e) {
  // dynamic_cast gives null for any other exception type, so only a link error whose code marks
  // the port as lost counts.
  const auto* c = dynamic_cast<const eCommError*>(&e);
  return c && IsPortLostCode(c->Code());
}

// Rounds up to whole kilobytes and leaves the bracket open for the caller to close: 1500 gives "2K
// (1500", and the upload appends "bytes)".
std::string K(int64_t n) {
  return IntToStr((n + 1023) / 1024) + "K (" + IntToStr(n);
}

}  // namespace

int32_t TMasterReplyWindow::ReplyWindow() const {
  return m_.ComBln;
}
void TMasterReplyWindow::SetReplyWindow(int32_t ms) {
  m_.ComBln = ms;
}
bool TMasterReplyWindow::Network() const {
  return m_.Network;
}
int32_t TMasterReplyWindow::LineBaud() const {
  // The stored baud rate is an index into CommBaudRates; an index outside the table gives 0, which
  // means an unknown speed.
  const int i = int(m_.Comm1.Baudrate);
  return i >= 0 && i < int(std::size(CommBaudRates)) ? CommBaudRates[i] : 0;
}

// ---- the window -----------------------------------------------------------------------------

TDir3file1Model::TDir3file1Model(TModOps& ops, TDetector& det, ILinkControl& link,
                                 IRetryClock& clock, IReport& report, IReplyWindow& window)
    : TFormModel("Dir3file1", "File Upload / Download Manager"),
      CheckBtn(Add("Button7", TFieldKind::Button, "Check Files")),
      CancelBtn(Add("Button8", TFieldKind::Button, "Cancel")),
      EncapBtn(Add("Button19", TFieldKind::Button, "Encap Modul Files")),
      AppBtn(Add("Button20", TFieldKind::Button, "Rtu Application File")),
      Status(Add("Label1", TFieldKind::Label, "Status:")),
      Progress(Add("ProgressBar1", TFieldKind::Panel, "", "0")),
      StatusBar(Add("StatusBar1", TFieldKind::StatusBar)),
      ops_(ops),
      det_(det),
      link_(link),
      clock_(clock),
      report_(report),
      window_(window) {
  static const char* up[3] = {"Applic File:", "Config File:", "Encaps File:"};
  static const char* down[3] = {
      "Download Applic File:", "Download Config File:", "Download Encaps File:"};
  for (int i = 0; i < 3; ++i) {
    UpFile[size_t(i)] = &Add("LabeledEdit3" + IntToStr(1 + i), TFieldKind::Edit, up[i]);
    DownFile[size_t(i)] = &Add("LabeledEdit3" + IntToStr(4 + i), TFieldKind::Edit, down[i]);
    UpBtn[size_t(i)] = &Add("Button" + IntToStr(1 + i), TFieldKind::Button, "Upload File");
    DownBtn[size_t(i)] = &Add("Button" + IntToStr(4 + i), TFieldKind::Button, "Download File");
    // Each row gets its own registers and file numbers. For i = 1: upload register 0x0B20 and file
    // 0xB2, download register 0x0F20 and file 0xF2.
    const uint16_t fr = uint16_t(0x0B10 + 16 * i), dr = uint16_t(0x0F10 + 16 * i);
    const uint8_t fn = uint8_t(0xB1 + i), dn = uint8_t(0xF1 + i);
    // The lambda copies the register, the number and the index, so each button keeps its own slot
    // after the loop ends. The file name is read from the field at click time.
    UpBtn[size_t(i)]->OnClick = [this, fr, fn, i](TField& s) {
      if (!IsBusy(&s, true)) FileUpload(fr, fn, UpFile[size_t(i)]->Text());
    };
    DownBtn[size_t(i)]->OnClick = [this, dr, dn, i](TField& s) {
      if (!IsBusy(&s, true)) FileDownload(dr, dn, DownFile[size_t(i)]->Text());
    };
  }
  for (size_t i = 0; i < EraseBtn.size(); ++i) {
    const tDir3Cmd c = cDir3FilCmds[i];
    // The six erase buttons become Button9..Button14 and take their captions from cDir3FilCmds.
    EraseBtn[i] = &Add("Button" + IntToStr(9 + int(i)), TFieldKind::Button, c.caption);
    EraseBtn[i]->OnClick = [this, c](TField& s) {
      if (!IsBusy(&s, true)) Erase(c.code);
    };
  }
  // In the window's order: safe mode, reboot, restart pipes, restart network.
  static const uint16_t sys[4] = {0xC022, 0xC10F, 0xC033, 0xC011};
  for (size_t i = 0; i < SysBtn.size(); ++i) {
    std::string cap;
    // The caption is looked up by code; a code missing from cDir3SysCmds leaves the button without
    // a caption.
    for (const tDir3Cmd& c : cDir3SysCmds)
      if (c.code == sys[i]) cap = c.caption;
    SysBtn[i] = &Add("Button" + IntToStr(15 + int(i)), TFieldKind::Button, cap);
    const uint16_t code = sys[i];
    SysBtn[i]->OnClick = [this, code](TField& s) {
      if (!IsBusy(&s, true)) SystemCommand(code);
    };
  }
  CheckBtn.OnClick = [this](TField& s) {
    if (!IsBusy(&s, true)) CheckFiles();
  };
  // Cancel only raises Brk. The block loops and the completion wait poll it, so it takes effect at
  // their next check.
  CancelBtn.OnClick = [this](TField&) { Brk = true; };
  CancelBtn.SetEnabled(false);
  EncapBtn.OnClick = [this](TField&) {
    if (OpenWindow) OpenWindow("Dir3encap1");
  };
  AppBtn.OnClick = [this](TField&) {
    if (OpenWindow) OpenWindow("Dir3app1");
  };
  // Row 0 holds the column titles and column 0 the six slot titles; CheckFiles clears only the
  // cells inside these.
  for (size_t c = 0; c < 9; ++c) Grid[0][c] = kColumns[c];
  for (size_t r = 0; r < cRtuSlots.size(); ++r) Grid[r + 1][0] = cRtuSlots[r].title;
  ApplyModes();
}

// Also called from FormShow, so a mode changed while the window was closed shows on the next
// opening.
void TDir3file1Model::ApplyModes() {
  EncapBtn.SetVisible(DesMod);
  AppBtn.SetVisible(DesMod);
  EraseBtn[4]->SetVisible(AdmMod || SrvMod);  // "Erase All Flash"
  EraseBtn[5]->SetVisible(AdmMod || SrvMod);  // "Erase Events/NvRam"
}

void TDir3file1Model::SetStatus(const std::string& s) {
  Status.SetText(s);
  if (OnProgress) OnProgress();
}

void TDir3file1Model::SetProgress(int32_t n) {
  Progress.SetText(IntToStr(n));
  if (OnProgress) OnProgress();
}

// Cancel is not part of this set; Begin and End switch it the opposite way.
void TDir3file1Model::SetButtons(bool idle) {
  for (TField* f : UpBtn) f->SetEnabled(idle);
  for (TField* f : DownBtn) f->SetEnabled(idle);
  for (TField* f : EraseBtn) f->SetEnabled(idle);
  for (TField* f : SysBtn) f->SetEnabled(idle);
  CheckBtn.SetEnabled(idle);
}

// Runs first in every upload, download and erase. Clearing windowSet_ and lost_ keeps End from
// restoring a stale window or skipping the wait because of an earlier command.
void TDir3file1Model::Begin() {
  windowSet_ = false;
  lost_ = false;
  running_ = true;
  Brk = false;
  Status.SetText("");  // the last action's error is over
  SetButtons(false);
  CancelBtn.SetEnabled(true);
}

// Restores the reply window, logs the status and waits for the RTU; the buttons come back
// only after the wait, so that no second command starts while the RTU is still busy.
// "Cancel" stays usable through that wait and ends it (an RTU that vanished mid-transfer
// would otherwise hold every button for the whole wait).
void TDir3file1Model::End(uint16_t fr, bool waited) {
  // The window is restored only when ShortWindow ran during this command; an error during
  // discovery leaves the link's window untouched.
  if (windowSet_) window_.SetReplyWindow(savedWindow_);
  windowSet_ = false;
  report_.Mesaj(Status.Text());
  // The wait is skipped when the caller already waited, or when the port is gone and no reply can
  // come.
  if (!waited && !lost_) {
    Brk = false;  // a break of the transfer is done; a new "Cancel" ends the wait
    WaitDone(fr);
  }
  CancelBtn.SetEnabled(false);
  SetButtons(true);
  running_ = false;
}

// The window of the link as connected (detection may have just opened it) is kept for the end.
void TDir3file1Model::ShortWindow() {
  // Saved before the change, so End and WaitQuiet have the link's own window.
  savedWindow_ = window_.ReplyWindow();
  windowSet_ = true;
  window_.SetReplyWindow(RtuTransferWindow(window_.Network(), window_.LineBaud(), savedWindow_));
}

void TDir3file1Model::Fail(const std::exception& e) {
  // The error goes before the status text that was showing, for example the block count it had
  // reached, so the user sees where it stopped.
  SetStatus("Error Occured: " + std::string(e.what()) + " " + Status.Text());
}

void TDir3file1Model::Discover() {
  SetStatus("Discovering Target");
  det_.Discovery();
  // Detection has to report the RTU's model; any other target stops the command before anything is
  // written.
  if (det_.BotMod != cDir3Fid) throw EVekError("Target model incompatible");
}

bool TDir3file1Model::WaitDone(uint16_t fr, const std::string& eraseStatus) {
  const int64_t start = clock_.NowMs();
  bool done = false;
  for (;;) {
    // On a Cancel the loop ends with done still false, but the grid is refreshed below.
    if (Brk) break;  // "Cancel": the user does not wait for the RTU
    try {
      std::vector<uint16_t> w(14);
      // The 14 descriptor registers of the slot; when Ban reads 0 the slot is no longer busy.
      ops_.ModReadMulti(fr, 14, w, false);
      if (!eraseStatus.empty()) {
        std::vector<uint16_t> e(2);
        ops_.ModReadMulti(cRegDir3Ers, 2, e, false);
        // Kept so that Erase can check afterwards how each word ended.
        erase_ = {e[0], e[1]};
        SetStatus(eraseStatus + " Files=" + Dir3State(e[0], "ok") +
                  " Events=" + Dir3State(e[1], "ok"));
      }
      if (RtuDescriptor(w).Ban == 0) {
        done = true;
        break;
      }
    } catch (const std::exception& e) {
      // Other read errors are passed over and the read is tried again at the next step, until the
      // 20 s limit.
      if (PortLost(e)) lost_ = true, lostText_ = e.what();
    }
    // The limit counts from the first read. A lost port ends the wait at once.
    if (lost_ || clock_.NowMs() - start >= cRtuWaitMs) break;
    // A short pause, the window staying responsive.
    const int64_t until = clock_.NowMs() + cRtuWaitStepMs;
    while (clock_.NowMs() < until && !Brk) {
      link_.ProcessEvents();
      // A step of at most 50 ms, so a 500 ms pause pumps events about ten times and reacts to
      // Cancel within one step.
      clock_.Delay(std::min<int64_t>(50, until - clock_.NowMs()));
    }
  }
  // With the port gone the grid refresh is skipped, since every read would fail.
  if (lost_) return false;
  try {
    // The grid is refreshed after every wait; a failure there does not change the result.
    CheckFiles();
  } catch (const std::exception&) {
  }
  return done;
}

uint8_t TDir3file1Model::WriteBlock(uint8_t fn, uint32_t a, uint8_t n) {
  // The request is the node, 0x15, a length byte, 0x05, the file number, the 24-bit address from
  // the high byte down, and the count. The length byte n + 6 counts the six bytes after it plus
  // the n data bytes.
  const uint8_t head[9] = {ops_.Transactor().ComNod(),
                           0x15,
                           uint8_t(n + 6),
                           0x05,
                           fn,
                           uint8_t(a >> 16),
                           uint8_t(a >> 8 & 0xFF),
                           uint8_t(a & 0xFF),
                           n};
  Bytes q(9 + size_t(n));
  std::copy(std::begin(head), std::end(head), q.begin());
  // The caller keeps a + n within MemSiz, since each block is min(cRtuBlock, MemSiz - n).
  std::copy(MemArr.begin() + a, MemArr.begin() + a + n, q.begin() + 9);
  // Returns how many bytes the RTU took, which may be fewer than n. The caller continues from
  // there.
  return ParseRtuWriteReply(ops_.Transactor().ModTxRx(q, false), fn, a, n);
}

// The slot must hold what was sent: its size and the RTU's own checksum.
void TDir3file1Model::Verify(uint16_t fr) {
  std::vector<uint16_t> w(14);
  ops_.ModReadMulti(fr, 14, w, true);
  const tDir3file d = RtuDescriptor(w);
  // Checked first: a busy slot can still be changing its size and checksum.
  if (d.Ban != 0)
    throw EVekError("File not verified: the RTU is still busy (Ban=" + IntToStr(d.Ban) + ")");
  if (int64_t(d.Siz) != MemSiz)
    throw EVekError("File size mismatch: RTU=" + IntToStr(d.Siz) + " file=" + IntToStr(MemSiz));
  // The checksum is computed over the whole file as sent, in the way the RTU computes it, and
  // compared with the RTU's own "Calc".
  const uint32_t sum = RtuFileChecksum(std::span<const uint8_t>(MemArr.data(), size_t(MemSiz)));
  if (d.Cal != sum)
    throw EVekError("File checksum mismatch: RTU=$" + IntToHex(d.Cal, 8) + " file=$" +
                    IntToHex(sum, 8));
  // The bytes are there; the RTU's own check of the file decides whether it is usable.
  if (d.Sta != cRtuSlotValid) {
    // States 4 and 5 get their own wording; any other state that is not valid gets the general
    // one.
    const std::string what = d.Sta == 4   ? "its header bad"
                             : d.Sta == 5 ? "its checksum bad"
                                          : "it not valid";
    throw EVekError("All " + IntToStr(MemSiz) + " bytes arrived, but the RTU found " + what +
                    " (state " + IntToStr(d.Sta) + ")");
  }
}

// The downloaded bytes must be the slot's: the same size as read before the transfer and the
// checksum the RTU calculated over its copy. Otherwise the file on disk stays as it was.
void TDir3file1Model::VerifyDownload(uint16_t fr, uint32_t size, const std::string& file) {
  std::vector<uint16_t> w(14);
  ops_.ModReadMulti(fr, 14, w, false);
  const tDir3file d = RtuDescriptor(w);
  const std::string kept = " (" + file + " left as it was)";
  // Checked against the size read before the transfer, so a slot that changed during the download
  // is caught.
  if (d.Siz != size)
    throw EVekError("Download not verified: the slot holds " + IntToStr(d.Siz) +
                    " bytes, the transfer read " + IntToStr(size) + kept);
  // With no bytes read there is no sum to compare, so a matching empty slot passes.
  if (size == 0) return;  // an empty slot has no checksum
  const uint32_t sum = RtuFileChecksum(std::span<const uint8_t>(MemArr.data(), size));
  if (d.Cal != sum)
    throw EVekError("Download not verified: checksum RTU=$" + IntToHex(d.Cal, 8) +
                    " received=$" + IntToHex(sum, 8) + kept);
}

// A failed block may still be answered: the line is left alone (the window staying
// responsive) so that the late reply arrives, and is dropped, before the next request.
void TDir3file1Model::WaitQuiet() {
  // While ShortWindow is active the current window is the short one, so the saved window is used.
  // With a 3000 ms window the wait is 3000 ms; with 200 ms it is cRtuLateMs.
  const int64_t ms =
      std::max<int64_t>(cRtuLateMs, windowSet_ ? savedWindow_ : window_.ReplyWindow());
  const int64_t until = clock_.NowMs() + ms;
  while (clock_.NowMs() < until) {
    link_.ProcessEvents();
    clock_.Delay(std::min<int64_t>(50, until - clock_.NowMs()));
  }
}

void TDir3file1Model::FileUpload(uint16_t fr, uint8_t fn, const std::string& file) {
  Begin();
  bool waited = false;
  try {
    Discover();
    report_.Mesaj("File Uploading: " + file);
    MemSiz = 0;
    // Only the back-copy registers 0x0B10..0x0BF0 are accepted, matching file numbers 0xB1..0xBF.
    if (fr < 0x0B10 || fr > 0x0BF0) throw EVekError("File register not in range [$B10..$BF0]");
    if (fn < 0xB1 || fn > 0xBF) throw EVekError("File number not in range [$B1..$BF]");
    std::error_code ec;
    // The size is checked on disk first, so an oversized file is never read into memory.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) throw EVekError("Cannot read file \"" + file + "\": " + ec.message());
    if (size > uint64_t(cRtuMemMax))
      throw EVekError("File is too big=" + IntToStr(int64_t(size)) +
                      " max=" + IntToStr(cRtuMemMax));
    const std::string data = ReadWholeFile(file);
    // Checked again on the bytes actually read, since the file can change between the two steps.
    if (data.size() > size_t(cRtuMemMax))
      throw EVekError("File is too big=" + IntToStr(int64_t(data.size())) +
                      " max=" + IntToStr(cRtuMemMax));
    // An empty file would leave the slot as it was and still look transferred.
    if (data.empty()) throw EVekError("File is empty");
    MemArr.assign(data.begin(), data.end());
    MemSiz = int32_t(MemArr.size());
    // The header is parsed from at most the first 64 bytes; a shorter file gives fewer.
    const tDir3hed h = FromBytes<tDir3hed>(
        std::vector<uint8_t>(MemArr.begin(), MemArr.begin() + std::min<int32_t>(64, MemSiz)));
    // Rounds up: a 1000-byte file is 16 blocks, fifteen of 64 bytes and one of 40.
    const int32_t total = (MemSiz + 63) / 64;
    report_.Mesaj("Text=          " + h.IdfText());
    report_.Mesaj("Version=      " + InttoModel(h.Ver));
    report_.Mesaj("CRC=          $" + IntToHex(h.Crc, 4));
    report_.Mesaj("Size=           " + K(MemSiz) + "bytes)");
    report_.Mesaj("Block=         " + IntToStr(total) + " blocks");
    ProgressMax = MemSiz;
    SetProgress(0);
    ShortWindow();
    // A Cancel pressed before this point is cleared; only one pressed during the block loop breaks
    // the upload.
    Brk = false;
    int32_t n = 0;
    while (n < MemSiz) {
      if (Brk) throw EVekError("User Break");
      // The block number is the bytes sent rounded up: after 128 bytes it shows "2 / 16".
      SetStatus("Uploading " + IntToStr((n + 63) / 64) + " / " + IntToStr(total));
      // Three attempts; after a failed one the upload goes on where the RTU says it is:
      // never beyond what was sent plus the block just tried, and never beyond the file.
      for (int attempt = 1;; ++attempt) {
        // Recomputed on each attempt, because a resume can move n. At n = 960 of 1000 the block is
        // 40 bytes.
        const uint8_t len = uint8_t(std::min(cRtuBlock, MemSiz - n));
        try {
          n += WriteBlock(fn, uint32_t(n), len);
          break;
        } catch (const std::exception& e) {
          if (PortLost(e)) lost_ = true;
          // The third failure, or a lost port, ends the upload through the outer handler.
          if (attempt >= 3 || lost_) throw;
        }
        WaitQuiet();
        uint32_t pos = 0;
        try {
          // The long at fr + 2 is taken as the position the RTU has reached. FileDownload reads
          // the same pair as the slot size.
          pos = ops_.ModReadLong(uint32_t(fr + 2), false);
        } catch (const std::exception& e) {
          if (PortLost(e)) {
            lost_ = true;
            throw;
          }
          // A failed position read sends the same block again on the next attempt.
          continue;  // the same block again
        }
        // Example: with n = 640 and len = 64, a position up to 704 is accepted and 800 is
        // rejected. A position below n is accepted and the upload sends from there again.
        if (int64_t(pos) > int64_t(n) + len || int64_t(pos) > MemSiz)
          throw EVekError("Resume position invalid=" + IntToStr(pos) + " sent=" + IntToStr(n) +
                          " size=" + IntToStr(MemSiz));
        n = int32_t(pos);
        // The RTU reports holding the whole file, so the block loop ends.
        if (n >= MemSiz) break;
      }
      SetProgress(n);
    }
    // The slot is busy after the last block; Verify would throw on Ban != 0 if it ran before this
    // wait.
    WaitDone(fr);
    // Tells End not to wait a second time.
    waited = true;
    if (lost_) throw EVekError(lostText_);
    Verify(fr);
    SetStatus("Uploading " + IntToStr(total) + " / " + IntToStr(total) + " Complete.");
    report_.Mesaj("File Upload complete...");
  } catch (const std::exception& e) {
    Fail(e);
    // End restores the window and the buttons. The rethrow still passes the error to the caller.
    End(fr, waited);
    throw;
  }
  End(fr, waited);
}

void TDir3file1Model::FileDownload(uint16_t fr, uint8_t fn, const std::string& file) {
  Begin();
  try {
    Discover();
    report_.Mesaj("File Downloading: " + file);
    // Uses the detector's tab hook only when one is set.
    if (det_.ActivateTab) det_.ActivateTab("About");
    MemSiz = 0;
    if (file.empty()) throw EVekError("File name must be specified");
    // Both the back copies (0x0B10..0x0BF0) and the active copies (0x0F10..0x0FF0) can be
    // downloaded.
    if (!((fr >= 0x0B10 && fr <= 0x0BF0) || (fr >= 0x0F10 && fr <= 0x0FF0)))
      throw EVekError("File register not in range [$B10..$BF0,$F10..$FF0]");
    if (!((fn >= 0xB1 && fn <= 0xBF) || fn >= 0xF1))
      throw EVekError("File number not in range [$B1..$BF,$F1..$FF]");
    // The version and the size are read from the slot's descriptor before any block, and the size
    // bounds the whole transfer.
    const uint16_t ver = ops_.ModRead(uint32_t(fr + 8), true);
    const uint32_t size = ops_.ModReadLong(uint32_t(fr + 2), true);
    report_.Mesaj("File=         " + IntToStr(fn));
    report_.Mesaj("Version=   " + InttoModel(ver));
    report_.Mesaj("Size=        " + K(size) + ")");
    if (size > uint32_t(cRtuMemMax))
      throw EVekError("File size on the RTU too big=" + IntToStr(size) +
                      " max=" + IntToStr(cRtuMemMax));
    // The buffer is zero-filled to the slot's size, and the blocks are read into it in place.
    MemArr.assign(size, 0);
    ProgressMax = int32_t(size);
    SetProgress(0);
    Brk = false;
    ShortWindow();
    const int32_t total = int32_t((size + 63) / 64);
    int32_t n = 0;
    while (n < int32_t(size)) {
      if (Brk) throw EVekError("User Break");
      SetStatus("Downloading " + IntToStr((n + 63) / 64) + " / " + IntToStr(total));
      // The last block is shortened to what remains: 40 bytes at n = 960 of 1000.
      const uint8_t len = uint8_t(std::min(cRtuBlock, int32_t(size) - n));
      for (int attempt = 1;; ++attempt) {
        try {
          // Returns the count received; a short read moves n less, and the outer loop asks for the
          // rest.
          n += ops_.ModReadFileRtu(fn, uint32_t(n), len, std::span<uint8_t>(MemArr.data() + n, len),
                                   false);
          break;
        } catch (const std::exception& e) {
          if (PortLost(e)) lost_ = true;
          if (attempt >= 3 || lost_) throw;
        }
        WaitQuiet();
      }
      // Tracks the bytes received so far, so a failure leaves MemSiz at what arrived.
      MemSiz = n;
      SetProgress(n);
    }
    // Verified before anything is written, so on a mismatch the file on disk keeps its old
    // content.
    VerifyDownload(fr, size, file);
    SetStatus("Downloading " + IntToStr(total) + " / " + IntToStr(total) + " Complete.");
    // Writes only the n bytes received.
    WriteFileAtomic(file, std::string(MemArr.begin(), MemArr.begin() + n));
    SetStatus("File Download complete...");
  } catch (const std::exception& e) {
    Fail(e);
    // A download always passes false, so End does the completion wait unless the port was lost.
    End(fr, false);
    throw;
  }
  End(fr, false);
}

void TDir3file1Model::CheckFiles() {
  // Clears rows 1..6 and columns 1..8 and keeps the titles, so the old values vanish before the
  // reads start.
  for (size_t r = 1; r < 7; ++r)
    for (size_t c = 1; c < 9; ++c) Grid[r][c].clear();
  if (OnGrid) OnGrid();
  if (!link_.IsOpen()) link_.Connect();
  for (size_t n = 0; n < 3; ++n) {
    // For each file the back copy (even row) is read before the active copy (odd row). For n = 0
    // that is row 2 and then row 1.
    for (const size_t row : {2 + 2 * n, 1 + 2 * n}) {
      const uint16_t reg = cRtuSlots[row - 1].reg;
      std::vector<uint16_t> w(14);
      ops_.ModReadMulti(reg, 14, w, false);
      const auto cells = RtuDescriptorCells(RtuDescriptor(w));
      for (size_t c = 0; c < 8; ++c) Grid[row][c + 1] = cells[c];
      // Redraws after each row, so the rows appear one by one as they are read.
      if (OnGrid) OnGrid();
    }
  }
}

// What an erase command leaves in the erase status words when it has finished: the word
// (0: files at 784, 1: events at 785) and its code.
struct tEraseDone {
  uint16_t code;
  int word;
  uint16_t done;
};
constexpr tEraseDone kEraseDone[] = {{0xEAF1, 0, 133}, {0xEAF2, 0, 134}, {0xEAF3, 0, 135},
                                     {0xEAE0, 0, 132}, {0xEAEF, 0, 131}, {0xEBB0, 1, 136}};
constexpr uint16_t kEraseFailed = 130;

void TDir3file1Model::Erase(uint16_t code) {
  std::string cap;
  for (const tDir3Cmd& c : cDir3FilCmds)
    if (c.code == code) cap = c.caption;
  // Thrown before Begin, so the buttons and the status stay as they were.
  if (cap.empty()) throw EVekError("Unknown erase command $" + IntToHex(code, 4));
  // Those that wipe more than one file ask first.
  if (code == 0xEAE0 || code == 0xEAEF || code == 0xEBB0) {
    // Without a Confirm hook these three erases are always cancelled.
    if (!Confirm || !Confirm(cap + "? This cannot be undone.")) {
      SetStatus(cap + " cancelled");
      return;
    }
  }
  Begin();
  bool waited = false;
  try {
    if (!link_.IsOpen()) link_.Connect();
    SetStatus(cap);
    // Cleared so that words left from an earlier erase cannot pass as this one's result.
    erase_ = {0, 0};
    ops_.ModWrite(cRegDir3Ers, code, true);
    // Set before the wait because the wait follows at once; End must not repeat it even if a check
    // below throws.
    waited = true;
    // Waits on the slot at cRtuWaitErase and shows both erase status words as they change.
    const bool done = WaitDone(cRtuWaitErase, cap);
    if (lost_) throw EVekError(lostText_);
    if (!done)
      throw EVekError("Erase not finished: the RTU is still erasing after " +
                      IntToStr(cRtuWaitMs / 1000) + " s");
    // The erase status word says how it ended.
    for (const tEraseDone& d : kEraseDone) {
      if (d.code != code) continue;
      const uint16_t got = erase_[size_t(d.word)];
      const std::string word = d.word == 0 ? "Files=" : "Events=";
      if (got == kEraseFailed) throw EVekError("Erase failed: " + word + Dir3State(got, "ok"));
      if (got != d.done)
        throw EVekError("Erase not confirmed: " + word + Dir3State(got, "ok") + ", expected " +
                        Dir3State(d.done, "ok"));
    }
    SetStatus(cap + " Complete.");
  } catch (const std::exception& e) {
    Fail(e);
    End(cRtuWaitErase, waited);
    throw;
  }
  End(cRtuWaitErase, true);
}

// Runs without Begin and End: there is no busy state, no wait and no change to the buttons, and
// the status shows the caption once the write went through.
void TDir3file1Model::SystemCommand(uint16_t code) {
  std::string cap;
  for (const tDir3Cmd& c : cDir3SysCmds)
    if (c.code == code) cap = c.caption;
  if (cap.empty()) throw EVekError("Unknown system command $" + IntToHex(code, 4));
  if (!link_.IsOpen()) link_.Connect();
  ops_.ModWrite(cRegDir3Sys, code, true);
  SetStatus(cap);
}

// The dialog starts at the field's file when it exists, else at the default folder with the
// field's name (or the default name when the field is empty).
void TDir3file1Model::DoubleClick(TField& f) {
  int k = -1;
  bool save = false;
  for (int i = 0; i < 3; ++i) {
    // k picks the file kind; a download field also turns the dialog into a save dialog.
    if (&f == UpFile[size_t(i)]) k = i;
    if (&f == DownFile[size_t(i)]) k = i, save = true;
  }
  if (k < 0 || !Dialog) return;
  const tFileKind& kind = kKinds[k];
  namespace fs = std::filesystem;
  const std::string cur = f.Text();
  std::error_code ec;
  std::string start;
  if (!cur.empty() && fs::is_regular_file(cur, ec)) {
    start = cur;
  } else {
    const std::string dir = ForceDir(kind.folder);
    // An empty download field of kind 1 gives "Stn00001-Down.rtuc". A field naming a file that
    // does not exist keeps only its file name and places it in the default folder.
    const std::string name = cur.empty() ? std::string(kind.name) + (save ? "-Down" : "") + kExt[k]
                                         : fs::path(cur).filename().string();
    start = (fs::path(dir) / name).string();
  }
  const std::string chosen =
      Dialog(save, save ? kind.saveTitle : kind.openTitle, kind.filter, start);
  // A cancelled dialog returns "", which leaves the field unchanged.
  if (!chosen.empty()) f.SetText(chosen);
}

std::string TDir3file1Model::IniPath() const {
  if (!iniPath_.empty()) return iniPath_;
  return (std::filesystem::path(ForceDir(cDir3Model)) / "Dorn9prod.ini").string();
}

void TDir3file1Model::ReadNames() {
  // Each field's name is its key in the section; a missing key gives "".
  const TIniFile ini(IniPath());
  for (int i = 0; i < 3; ++i) {
    UpFile[size_t(i)]->SetText(ini.ReadString(cRtuFilesSection, UpFile[size_t(i)]->Name(), ""));
    DownFile[size_t(i)]->SetText(ini.ReadString(cRtuFilesSection, DownFile[size_t(i)]->Name(), ""));
  }
}

void TDir3file1Model::WriteNames() const {
  TIniFile ini(IniPath());
  for (int i = 0; i < 3; ++i) {
    ini.WriteString(cRtuFilesSection, UpFile[size_t(i)]->Name(), UpFile[size_t(i)]->Text());
    ini.WriteString(cRtuFilesSection, DownFile[size_t(i)]->Name(), DownFile[size_t(i)]->Text());
  }
  // The written values reach the file only through this call.
  ini.UpdateFile();
}

void TDir3file1Model::FormShow() {
  ApplyModes();
  // Shw limits the reading of names and the first grid check to the first show; later shows only
  // reapply the modes.
  if (Shw) return;
  Shw = true;
  ReadNames();
  try {
    CheckFiles();
  } catch (const std::exception& e) {
    // An error in the first check is shown in the status line instead of being thrown out of the
    // show.
    SetStatus(std::string("Error Occured: ") + e.what());
  }
}

void TDir3file1Model::FormClose() {
  // The window is hidden first; a failure to save the names is only reported.
  form.SetVisible(false);
  try {
    WriteNames();
  } catch (const std::exception& e) {
    report_.Error(e.what());
  }
}

void TDir3file1Model::DoIdle() {
  if (PortStatus) StatusBar.SetText(PortStatus());
  // Another target than the RTU was detected: the window closes.
  if (det_.BotMod != 0 && det_.BotMod != cDir3Fid && Visible() && !running_) FormClose();
}

}  // namespace vek
