#pragma once
// "File Upload / Download Manager" (Dir3file1): the rack RTU's six file slots (the active "F"
// and back "B" copies of the application, configuration and module container), uploads from
// disk into a back copy in blocks of 64 bytes with resume, downloads of a copy to disk, the
// slot grid, the erase and system commands. Every transfer and erase ends with the wait until
// the RTU's slot is no longer busy; an upload is reported complete only after the slot's size
// and the RTU's checksum were found to match the file and the RTU found the file valid, and a
// download is saved only when its size and checksum are the slot's.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/report.h"
#include "comms/linkcontrol.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "forms/uimodel.h"
#include "models/dir3type.h"

namespace vek {

class TModMaster;

// One slot of the grid: its title, file number and first descriptor register.
struct tRtuSlot {
  const char* title;  // "F1- Applic File"
  const char* name;   // "F1": how vekcli names it
  uint8_t file;
  uint16_t reg;
};
// In grid order: F1, B1, F2, B2, F3, B3.
extern const std::array<tRtuSlot, 6> cRtuSlots;
// The slot of a name ("B1", "b1", or the whole grid title), nullptr for none.
const tRtuSlot* FindRtuSlot(const std::string& name);

constexpr int32_t cRtuMemMax = 1048576;  // the transfer buffer
constexpr int32_t cRtuBlock = 64;        // bytes per file-record transfer
constexpr int32_t cRtuBlind = 50;        // reply window of the transfers on the network, ms
constexpr int64_t cRtuWaitMs = 20000;    // the completion wait gives up after this
constexpr int64_t cRtuWaitStepMs = 500;  // and reads the slot this often
// After a failed block the line is left alone this long (or the link's reply window when that is
// longer) before the block is asked for again: a reply that comes late then lands in no later
// block's window, where a read reply (which carries no offset) would pass for that block's data.
constexpr int64_t cRtuLateMs = 1000;
constexpr uint16_t cRtuWaitErase = 0x0B10;
constexpr uint16_t cRtuSlotValid = 1;  // slot state: the RTU checked the file and found it good
constexpr const char* cDir3Aplics = "\\Dorn9\\Aplics";
constexpr const char* cDir3Config = "\\Dorn9\\Config";
constexpr const char* cDir3Encaps = "\\Dorn9\\Encaps";
constexpr const char* cRtuFilesSection = "RtuFiles";

// The checksum the RTU keeps for a file: the complement of the sum of the little-endian 32-bit
// words of the body (after the 64-byte header, without the 8-byte trailer), the last word
// zero-padded; a file without a body gives 0xFFFFFFFF.
uint32_t RtuFileChecksum(std::span<const uint8_t> file);

// The reply to a file-record write (reference type 5): address, 0x15, 6, 5, then the request's
// file number and 24-bit address echoed and the number of bytes the RTU took. Returns that
// number; raises on a malformed reply, on a count of 0 and on more than was sent.
uint8_t ParseRtuWriteReply(const Bytes& reply, uint8_t f, uint32_t a, uint8_t n);
// A descriptor from the 14 registers read at a slot's first register.
tDir3file RtuDescriptor(const std::vector<uint16_t>& regs);
// The grid row of a descriptor: "Version", "Status", "Size", "Space", "Sum", "Calc", "Ban",
// "Age".
std::array<std::string, 8> RtuDescriptorCells(const tDir3file& d);

// The link's reply window: the transfers run with a short one and restore it afterwards.
class IReplyWindow {
 public:
  virtual ~IReplyWindow() = default;
  virtual int32_t ReplyWindow() const = 0;
  virtual void SetReplyWindow(int32_t ms) = 0;
  virtual bool Network() const = 0;
  // The serial line speed, bits per second (0: unknown).
  virtual int32_t LineBaud() const = 0;
};

// The reply window of the master itself.
class TMasterReplyWindow : public IReplyWindow {
 public:
  explicit TMasterReplyWindow(TModMaster& m) : m_(m) {}
  int32_t ReplyWindow() const override;
  void SetReplyWindow(int32_t ms) override;
  bool Network() const override;
  int32_t LineBaud() const override;

 private:
  TModMaster& m_;
};

// The reply window of a block transfer: the fixed short window on the network; on a serial
// line one that still fits a full request and reply at the line speed (never shorter than the
// window set for the link).
int32_t RtuTransferWindow(bool network, int32_t baud, int32_t current);

class TDir3file1Model : public TFormModel {
 public:
  TDir3file1Model(TModOps& ops, TDetector& det, ILinkControl& link, IRetryClock& clock,
                  IReport& report, IReplyWindow& window);

  std::array<TField*, 3> UpFile;    // "LabeledEdit31".."33": "Applic File:" ...
  std::array<TField*, 3> DownFile;  // "LabeledEdit34".."36": "Download Applic File:" ...
  std::array<TField*, 3> UpBtn;     // "Upload File"
  std::array<TField*, 3> DownBtn;   // "Download File"
  TField& CheckBtn;                 // "Check Files"
  TField& CancelBtn;                // "Cancel"
  std::array<TField*, 6> EraseBtn;  // in the order of cDir3FilCmds
  std::array<TField*, 4> SysBtn;    // "Safe Mode Request", "Reboot System", ...
  TField& EncapBtn;                 // "Encap Modul Files" (designer mode)
  TField& AppBtn;                   // "Rtu Application File" (designer mode)
  TField& Status;                   // "Status:" line
  TField& Progress;                 // "ProgressBar1": text = position
  TField& StatusBar;                // "StatusBar1"

  // The grid: 7 rows (titles first) of 9 columns (slot titles first).
  std::array<std::array<std::string, 9>, 7> Grid{};
  int32_t ProgressMax = 0;
  // The transfer buffer and its fill count; the break and settings-read flags.
  std::vector<uint8_t> MemArr;
  int32_t MemSiz = 0;
  bool Brk = false, Shw = false;

  // ---- hooks of the window layer ----
  // A file dialog: save or open, its title, filter and start file; returns the chosen file or
  // "" when cancelled.
  std::function<std::string(bool save, const std::string& title, const std::string& filter,
                            const std::string& start)>
      Dialog;
  // Asks the user to confirm a destructive command; without a handler nothing is erased.
  std::function<bool(const std::string& question)> Confirm;
  // The grid or the progress changed.
  std::function<void()> OnGrid, OnProgress;
  // Opens another window ("Dir3encap1", "Dir3app1").
  std::function<void(const std::string&)> OpenWindow;
  // The port window's status bar text.
  std::function<std::string()> PortStatus;
  // Where the settings are kept (default: "\Dorn9\Dorn9prod.ini" under the data folder).
  void SetIniPath(std::string path) { iniPath_ = std::move(path); }

  // ---- actions ----
  void FileUpload(uint16_t fr, uint8_t fn, const std::string& file);
  void FileDownload(uint16_t fr, uint8_t fn, const std::string& file);
  void CheckFiles();
  void Erase(uint16_t code);
  void SystemCommand(uint16_t code);
  void DoubleClick(TField& f);
  void ApplyModes();
  bool Running() const { return running_; }

  void FormShow() override;
  void FormClose() override;
  void DoIdle() override;

 private:
  void Begin();
  void End(uint16_t fr, bool waited);
  void SetStatus(const std::string& s);
  void SetProgress(int32_t n);
  void Fail(const std::exception& e);
  void ShortWindow();
  void SetButtons(bool idle);
  void Discover();
  // The completion wait: reads the slot at fr until its Ban reads 0 (at most 20 s), then
  // refreshes the grid. eraseStatus: show the erase status words in the status line.
  // Returns whether the slot was seen no longer busy.
  bool WaitDone(uint16_t fr, const std::string& eraseStatus = {});
  void Verify(uint16_t fr);
  void VerifyDownload(uint16_t fr, uint32_t size, const std::string& file);
  void WaitQuiet();
  uint8_t WriteBlock(uint8_t fn, uint32_t a, uint8_t n);
  std::string IniPath() const;
  void ReadNames();
  void WriteNames() const;

  TModOps& ops_;
  TDetector& det_;
  ILinkControl& link_;
  IRetryClock& clock_;
  IReport& report_;
  IReplyWindow& window_;
  std::string iniPath_;
  int32_t savedWindow_ = 0;
  bool windowSet_ = false;
  bool running_ = false;
  bool lost_ = false;                // the serial port went away during this command
  std::string lostText_;             // and what the link said then
  std::array<uint16_t, 2> erase_{};  // the erase status words last read (784, 785)
};

}  // namespace vek
