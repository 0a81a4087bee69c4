#pragma once
// The boot-loader upload ("Upload", Loader1): brings the target into its boot loader, switches
// it to programming mode, writes the application segment by segment, starts it and confirms
// that it runs. Two text lines, a progress bar and one button ("Cancel" while running, "Close"
// afterwards). The window's single pass of the event loop per transaction is how a press of the
// button reaches the running sequence, which looks at it between transactions.
//
// Also here: the launcher's "Fw Upload" (choose a file, detect the unit, load the image for its
// segment size, check it against the unit, upload) and the compatibility check production
// reuses.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/report.h"
#include "comms/linkcontrol.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "firmware/image.h"
#include "forms/uimodel.h"
#include "models/vekpanel.h"

namespace vek {

// Boot-loader commands on register 15, written without a 0 before them: eCmdPrg (enter
// programming mode) and eCmdTst (leave it and start the application), in models/vekpanel.h.
// The register after the block window: the block number.
constexpr uint16_t cMdaPag = 240;
// The file identifier every caller passes.
constexpr uint8_t cUploadFid = 0x80;
// How long the boot search runs before it gives up, ms.
constexpr int64_t cBootSearchMs = 10000;
// Entering programming mode: the state is read up to three times, this far apart (ms); a boot
// loader that erases first (-6, -12) is waited for up to cEraseWaitMs.
constexpr int64_t cPrgPollMs = 100;
constexpr int64_t cEraseWaitMs = 10000;

// Where the upload window shows (the window layer, or nothing for the command line).
class IUploadHost {
 public:
  virtual ~IUploadHost() = default;
  // Shows the window modally and runs body once it is showing; returns when the window has
  // closed. An error body raises goes to the application's error handler and the window stays
  // until the user closes it.
  virtual void RunModal(TFormModel& window, const std::function<void()>& body) = 0;
  // Closes the modal window.
  virtual void CloseModal(TFormModel& window) = 0;
};

// Boot states under which the boot loader is present and can be (re)programmed: ready,
// application CRC mismatch, and the states an interrupted upload leaves (invalid command,
// segment range failure, programming mode).
bool BootLoaderPresent(int32_t state);

class TLoader1Model : public TFormModel {
 public:
  TLoader1Model(TModOps& ops, TDetector& det, ILinkControl& link, IRetryClock& clock,
                IReport& report, std::function<std::string()> comText);

  TField& Label1;    // first text line
  TField& Label2;    // second text line
  TField& Progress;  // "ProgressBar1": text = position; ProgressMax the range
  TField& Button;    // "Button1": "Cancel" while running, "Close" afterwards

  // ---- the uploader's copy of the image ----
  tIdf Idf{};
  std::vector<uint8_t> Map;  // Siz bytes of the application, header first
  int32_t Siz = 0;
  uint8_t Fid = 0;
  int32_t Seg = 0;
  bool Poc = false;  // unattended
  std::string Err;
  int32_t ProgressMax = 0;

  void SetHost(IUploadHost* h) { host_ = h; }
  // Upload of the application image m (header first). Unattended (c): the window closes by
  // itself and an error is raised to the caller after it closed; attended: errors go to the
  // error handler from inside the window.
  void Upload(std::span<const uint8_t> m, uint8_t f, bool c);
  // The same for a loaded image, which must have been sized for the unit's segment size.
  void UploadImage(const TFwImage& img, uint8_t f, bool c);
  // The sequence the window runs once it shows.
  void DoUpload();
  // The button: during the run the user break, afterwards it closes the window.
  void Press();
  bool Running() const { return running_; }
  // Called whenever a line or the progress changed (the command line's progress output).
  std::function<void()> OnProgress;

 private:
  void Line1(const std::string& t);
  void Line2(const std::string& t);
  void SetProgress(int32_t pos);
  template <class F>
  void Thrice(F f);
  void EnterProgramming();
  void Verify();

  TModOps& ops_;
  TDetector& det_;
  ILinkControl& link_;
  IRetryClock& clock_;
  IReport& report_;
  std::function<std::string()> comText_;
  IUploadHost* host_ = nullptr;
  bool running_ = false, cancel_ = false;
};

// Raises when the image's identity word v does not suit the detected unit (boot identity
// botReg): the production windows' check for the 272, 381, 383 and 384, and for every other
// model the image's model byte against the unit's ("Model mismatch").
void CheckCompatible(const std::string& model, uint16_t v, uint16_t botReg);

// The model a boot identity belongs to ("753", "272", ...), empty for none.
std::string ModelOfBoot(uint16_t botReg);

// The model's firmware folder ("\Vek753\Firmware"), empty for a model without one.
std::string FirmwareFolder(const std::string& model);

// "Fw Upload" of a launcher tab.
class TFwUpload {
 public:
  // openFile(title, filter, folder) returns the chosen file, empty when cancelled.
  using OpenFile = std::function<std::string(const std::string& title, const std::string& filter,
                                             const std::string& folder)>;
  TFwUpload(TLoader1Model& loader, TDetector& det, TFwImage& image, OpenFile openFile)
      : loader_(loader), det_(det), image_(image), openFile_(std::move(openFile)) {}
  // Asks for the file, then Run.
  void UploadFirm(const std::string& model);
  // Detects the unit first (the image is loaded for the unit's segment size), loads the file,
  // checks it and uploads it; unattended hands the error back instead of showing it. An empty
  // model takes the detected unit's.
  void Run(const std::string& model, const std::string& file, bool unattended = false);

 private:
  TLoader1Model& loader_;
  TDetector& det_;
  TFwImage& image_;
  OpenFile openFile_;
};

}  // namespace vek
