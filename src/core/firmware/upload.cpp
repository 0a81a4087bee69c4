// The boot-loader upload and the launcher's "Fw Upload".
#include "firmware/upload.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/basics.h"
#include "common/errors.h"
#include "device/modeltable.h"
#include "models/vek271type.h"
#include "models/vek272type.h"
#include "models/vek381type.h"
#include "models/vek382type.h"
#include "models/vek383type.h"
#include "models/vek384type.h"
#include "models/vek493type.h"
#include "models/vek494type.h"
#include "models/vek751type.h"
#include "models/vek752type.h"
#include "models/vek753type.h"
#include "models/vekcmd.h"

namespace vek {

// Only these five states count as a boot loader that can take an upload; 0 (an application
// answering) and any other value give false, which DoUpload reports with the state's number.
bool BootLoaderPresent(int32_t state) {
  return state == eBotIni || state == eBotCrc || state == -3 || state == -4 || state == eBotPrg;
}

TLoader1Model::TLoader1Model(TModOps& ops, TDetector& det, ILinkControl& link, IRetryClock& clock,
                             IReport& report, std::function<std::string()> comText)
    : TFormModel("Loader1", "Upload"),
      Label1(Add("Label1", TFieldKind::Label)),
      Label2(Add("Label2", TFieldKind::Label)),
      Progress(Add("ProgressBar1", TFieldKind::Panel, "", "0")),
      Button(Add("Button1", TFieldKind::Button, "Close")),
      ops_(ops),
      det_(det),
      link_(link),
      clock_(clock),
      report_(report),
      comText_(std::move(comText)) {
  // One button serves both roles: Press decides from running_ whether a click cancels the run or
  // closes the window.
  Button.OnClick = [this](TField&) { Press(); };
}

// The caption always changes, but only non-empty text reaches the report, so Line2("") clears the
// line without logging anything; OnProgress then lets a command-line host redraw.
void TLoader1Model::Line1(const std::string& t) {
  Label1.SetCaption(t);
  if (!t.empty()) report_.Mesaj(t);
  if (OnProgress) OnProgress();
}

void TLoader1Model::Line2(const std::string& t) {
  Label2.SetCaption(t);
  if (!t.empty()) report_.Mesaj(t);
  if (OnProgress) OnProgress();
}

// The bar's position is kept as decimal text in the panel; its range lives apart in ProgressMax,
// counted in bytes.
void TLoader1Model::SetProgress(int32_t pos) {
  Progress.SetText(IntToStr(pos));
  if (OnProgress) OnProgress();
}

// During a run a click only sets cancel_; the transaction in flight finishes, and DoUpload acts on
// the flag at its next check. Without a host, a click after the run does nothing.
void TLoader1Model::Press() {
  if (running_) {
    cancel_ = true;
  } else if (host_) {
    host_->CloseModal(*this);
  }
}

// The header's four words are little-endian: bytes 34 12 give 0x1234. With Top=256 and a 64-byte
// segment the copy is 16384 bytes, header included, and it must fit both cRomSiz and the given
// image.
void TLoader1Model::Upload(std::span<const uint8_t> m, uint8_t f, bool c) {
  // Err is cleared first so that an error left by an earlier unattended run is not raised again.
  Fid = f, Poc = c, Err.clear();
  if (m.size() < 8) throw EVekError("Image incomplete. Bytes=" + IntToStr(int64_t(m.size())));
  Idf.Crl = uint16_t(m[0] | m[1] << 8), Idf.Crh = uint16_t(m[2] | m[3] << 8);
  Idf.Top = uint16_t(m[4] | m[5] << 8), Idf.Ver = uint16_t(m[6] | m[7] << 8);
  // The product is formed in 64 bits, so a large Top times the segment size cannot wrap before it
  // is compared.
  const int64_t siz = int64_t(Idf.Top) * det_.SegSiz;
  if (siz > int64_t(cRomSiz)) throw EVekError("File size too big. Bytes=" + IntToStr(siz));
  // The copy never reads past the image it was given.
  if (siz > int64_t(m.size()))
    throw EVekError("Image incomplete. Bytes=" + IntToStr(int64_t(m.size())) +
                    " Size=" + IntToStr(siz));
  Siz = int32_t(siz);
  Map.assign(m.begin(), m.begin() + siz);
  if (host_)
    host_->RunModal(*this, [this] { DoUpload(); });
  else
    DoUpload();
  // Err is only filled by DoUpload's unattended path; attended errors have already left DoUpload
  // by rethrow.
  if (!Err.empty()) throw EVekError(Err);
}

// Upload takes the copy's length from the detected segment size, so an image laid out for another
// size is refused before any traffic.
void TLoader1Model::UploadImage(const TFwImage& img, uint8_t f, bool c) {
  if (int64_t(img.SegSize()) != det_.SegSiz)
    throw EVekError("Image loaded for Segment Size=" + IntToStr(img.SegSize()) +
                    ", target Segment Size=" + IntToStr(det_.SegSiz));
  Upload(img.Application(), f, c);
}

// Retries f at once, with no pause: std::exception from the first two calls is swallowed, and the
// third call's exception goes to the caller unchanged. Exceptions not derived from std::exception
// pass on the first try.
template <class F>
void TLoader1Model::Thrice(F f) {
  for (int attempt = 1;; ++attempt) {
    try {
      f();
      return;
    } catch (const std::exception&) {
      if (attempt >= 3) throw;
    }
  }
}

void TLoader1Model::EnterProgramming() {
  Thrice([this] { ops_.ModWrite(cMdaCmd, eCmdPrg, true); });
  // A boot loader may take a moment to switch, or erase the application first (-12 erasure
  // entry, -6 erasure mode): read the state up to three times, and wait out an erasure.
  const int64_t start = clock_.NowMs();
  // Only reads that failed or showed a non-erasing state count towards the three. For example, -6,
  // -6, eBotPrg returns; eBotIni three times throws after two pauses of cPrgPollMs; an erasure
  // that keeps going ends at cEraseWaitMs.
  int reads = 0;
  for (;;) {
    bool erasing = false;
    try {
      det_.BootState();
      if (det_.BotSta == eBotPrg) return;
      erasing = det_.BotSta == -6 || det_.BotSta == -12;
    } catch (const std::exception&) {
    }
    if (!erasing) ++reads;
    if (reads >= 3 || clock_.NowMs() - start > cEraseWaitMs)
      throw EVekError("Unable to start programming mode");
    clock_.Delay(cPrgPollMs);
  }
}

// The new application must run and carry the identity and CRC of the image just written.
void TLoader1Model::Verify() {
  // BotSta of 0 means the application answers; any boot state here means the boot loader stayed.
  if (det_.BotSta != 0) throw EVekError("Unable to locate application");
  // The 271 has no checksum register and names its application by a revision word of its
  // own: that it runs after its boot loader checked the image is all it can show.
  if (det_.BotReg == cVek271Bid) return;
  // The expected CRC takes the low byte of each word: Crh=0x0012 and Crl=0x0034 give 0x1234.
  // AppReg comes from the Discovery that runs just before.
  const uint16_t crc = uint16_t((Idf.Crh & 0xFF) << 8 | (Idf.Crl & 0xFF));
  const uint16_t appCrc = ops_.ModRead(cMdaCrc, true);
  if (det_.AppReg != Idf.Ver || appCrc != crc)
    throw EVekError("Application mismatch: App=" + InttoTerso(det_.AppReg) + " CRC=$" +
                    IntToHex(appCrc, 4) + ", File App=" + InttoTerso(Idf.Ver) + " CRC=$" +
                    IntToHex(crc, 4));
}

void TLoader1Model::DoUpload() {
  // running_ is set first, so a click from here on cancels instead of closing the window.
  running_ = true;
  cancel_ = false;
  Err.clear();
  const int64_t t0 = clock_.NowMs();
  Button.SetCaption("Cancel");
  try {
    const std::string cap =
        "Upload Firmware File=" + IntToHex(Fid, 2) + " Mark=" + InttoTerso(Idf.Ver);
    form.SetCaption(cap);
    Line1(cap);
    Line2("");
    Line2(comText_ ? comText_() : std::string());
    ProgressMax = Siz;
    SetProgress(0);
    // The link is only connected when it is not already open; an open link is reused as it stands.
    if (!link_.IsOpen()) link_.Connect();

    // Find the boot loader: an application that still runs is asked to restart into it.
    int32_t state = 0;
    const int64_t search = clock_.NowMs();
    // While state reads 0, the application is sent the enable and then the reset command, and the
    // state is read again. Any failed read or write is swallowed, and the loop ends only on a
    // non-zero state, a cancel or cBootSearchMs.
    for (;;) {
      try {
        det_.BootState();
        state = det_.BotSta;
        if (state != 0) break;
        Line2("Target Resetting...");
        ops_.ModWrite(cMdaCmd, xCmdEnb, true);
        ops_.ModWrite(cMdaCmd, xCmdRes, true);
      } catch (const std::exception&) {
      }
      // The operator's cancel ends the search as it ends the block loop: a user break, not
      // a boot state of 0 that reads as a device fault.
      if (cancel_) throw EVekError("User-Break...");
      if (clock_.NowMs() - search > cBootSearchMs)
        throw EVekError("Unable to locate bootcode <timeout 10sec>");
    }
    if (!BootLoaderPresent(state))
      throw EVekError("Unable to locate bootcode status=" + IntToStr(state));
    Seg = det_.SegSiz;
    // Only 32- and 64-byte segments are handled; the block window and block count below are
    // derived from Seg.
    if (Seg != 32 && Seg != 64) throw EVekError("Unexpected Segment Size=" + IntToStr(Seg));

    Line2("Initiating Upload...");
    EnterProgramming();

    // For example, Siz=16384 and Seg=64 give 256 blocks.
    const int32_t blocks = Siz / Seg;
    Line1("Starting Upload... Blocks=" + IntToStr(blocks));
    ProgressMax = Siz;
    SetProgress(0);
    Line2("Process= 0/" + IntToStr(blocks) + " Size=0 bytes");
    Line2("Uploading Application Size=" + IntToStr(Siz) + " bytes");
    // The block window is Seg/2 registers that end just before cMdaPag: 64-byte segments start at
    // register 208, 32-byte ones at 224.
    const uint16_t reg = uint16_t(cMdaPag - Seg / 2);
    for (int32_t offset = 0; offset < Siz; offset += Seg) {
      const uint16_t k = uint16_t(offset / Seg);
      const std::span<const uint8_t> block(Map.data() + offset, size_t(Seg));
      // Each block goes with its 0-based number k and is tried up to three times; the progress
      // shows k+1 and the bytes sent so far.
      Thrice([&] { ops_.ModWriteBooter(reg, uint16_t(Seg / 2), block, k, true); });
      SetProgress(offset + Seg);
      Line2("Process= " + IntToStr(k + 1) + "/" + IntToStr(blocks) +
            " Size=" + IntToStr(offset + Seg) + " bytes");
      if (cancel_) throw EVekError("User-Break...");
    }

    Line2("Uploading Application...");
    Line2("Searching Application...");
    // The start command is retried like the programming command; FindAPP then waits for the
    // application to answer.
    Thrice([this] { ops_.ModWrite(cMdaCmd, eCmdTst, true); });
    try {
      det_.FindAPP();
    } catch (const std::exception& e) {
      // Say why: a boot loader that stayed (a failed check) shows its state.
      if (det_.BotSta == 0) throw;
      throw EVekError(std::string(e.what()) + " (Boot State: " + det_.BootStateTxt + ")");
    }
    // Discovery refreshes AppReg and BotReg, which Verify compares with the image's header.
    det_.Discovery();
    Verify();
    Line2("Application Running...");
    Line1(cap + " Complete... Elapsed=" + InttoDot(int32_t(clock_.NowMs() - t0), 3) + " sec.");
  } catch (const std::exception& e) {
    Line1(std::string("Error: ") + e.what());
    running_ = false;
    Button.SetCaption("Close");
    if (Poc) {
      Err = e.what();
      if (host_) host_->CloseModal(*this);
      return;
    }
    throw;
  }
  running_ = false;
  Button.SetCaption("Close");
  // After success only an unattended run closes the window; attended, the user reads the result
  // and presses Close.
  if (Poc && host_) host_->CloseModal(*this);
}

// ---- compatibility ----------------------------------------------------------------------

namespace {

using tRevs = std::map<int, std::set<int>>;

// The range a..b is inclusive, plus the extra values: Span(1, 8, {20, 40}) gives 1 to 8, 20 and
// 40.
std::set<int> Span(int a, int b, std::initializer_list<int> more = {}) {
  std::set<int> s(more);
  for (int i = a; i <= b; ++i) s.insert(i);
  return s;
}

// Image revisions each boot revision accepts.
const tRevs& Revs(const std::string& model) {
  static const tRevs r384 = {{101, {2}}, {190, {1}}};
  static const tRevs r383 = {{101, Span(1, 5)}, {102, Span(6, 8)}, {103, {9, 11}}, {104, {10}},
                             {105, {12}},       {120, {20}},       {140, {40}}};
  static const tRevs r381 = {{1, Span(1, 8, {20, 40})}, {20, {20}},  {40, {40}},  {101, {9}},
                             {102, {9, 11, 22, 42}},    {103, {10}}, {104, {14}}, {105, {16}}};
  static const tRevs r272 = {{1, Span(1, 8, {20, 40})},
                             {40, {40}},
                             {101, {9}},
                             {102, {9, 22, 42}},
                             {103, {10}},
                             {104, {12}},
                             {105, {15}},
                             {142, {42}},
                             {145, {45}}};
  if (model == "384") return r384;
  if (model == "383") return r383;
  if (model == "381") return r381;
  return r272;
}

// An unknown boot revision and an image revision its boot does not list fail with different
// messages.
void CheckRevision(const std::string& model, int boot, int image) {
  const tRevs& r = Revs(model);
  const auto it = r.find(boot);
  if (it == r.end()) throw EVekError("Boot version not supported");
  if (!it->second.count(image)) throw EVekError("Firmware version not supported");
}

}  // namespace

// Each word holds the model in its low byte and the revision in its high byte: 0x0B00 | model
// gives revision 11. Only the 384 and 383 errors carry both words; the 381 checks the unit's model
// byte before the image's.
void CheckCompatible(const std::string& model, uint16_t v, uint16_t botReg) {
  const int vm = v & 0xFF, vr = v >> 8;
  const int bm = botReg & 0xFF, br = botReg >> 8;
  if (model == "384" || model == "383") {
    const int fid = model == "384" ? cVek384Fid : cVek383Fid;
    try {
      if (vm != fid) throw EVekError("Firmware model mismatch");
      if (vm != bm) throw EVekError("Model mismatch");
      CheckRevision(model, br, vr);
    } catch (const EVekError& e) {
      throw EVekError(std::string(e.what()) + ". Boot=" + InttoTerso(botReg) +
                      " File=" + InttoTerso(v));
    }
    return;
  }
  if (model == "272") {
    if (vm != cVek272Fid) throw EVekError("Firmware model mismatch");
    if (vm != bm) throw EVekError("Model mismatch");
    CheckRevision(model, br, vr);
    return;
  }
  if (model == "381") {
    if (bm != cVek381Fid) throw EVekError("Target model incompatible");
    if (vm != bm) throw EVekError("Model mismatch");
    CheckRevision(model, br, vr);
    return;
  }
  // Any other model compares only the two model bytes; revisions are not checked.
  if (vm != bm) throw EVekError("Model mismatch");
}

// The 271 is recognised by its whole boot word, every other model by the low byte alone; an
// unknown byte gives an empty name, which Run reports as an unknown target.
std::string ModelOfBoot(uint16_t botReg) {
  if (botReg == cVek271Bid) return "271";
  static const std::map<int, const char*> m = {
      {cVek272Fid, "272"}, {cVek382Fid, "382"}, {cVek383Fid, "383"}, {cVek384Fid, "384"},
      {cVek381Fid, "381"}, {cVek493Fid, "493"}, {cVek494Fid, "494"}, {cVek752Fid, "752"},
      {cVek751Fid, "751"}, {cVek753Fid, "753"}};
  const auto it = m.find(botReg & 0xFF);
  return it == m.end() ? std::string() : it->second;
}

std::string FirmwareFolder(const std::string& model) {
  static const std::map<std::string, const char*> f = {
      {"271", cVek271Firmware}, {"272", cVek272Firmware}, {"381", cVek381Firmware},
      {"382", cVek382Firmware}, {"383", cVek383Firmware}, {"384", cVek384Firmware},
      {"493", cVek493Firmware}, {"494", cVek494Firmware}, {"751", cVek751Firmware},
      {"752", cVek752Firmware}, {"753", cVek753Firmware}};
  const auto it = f.find(model);
  return it == f.end() ? std::string() : it->second;
}

void TFwUpload::UploadFirm(const std::string& model) {
  const std::string folder = FirmwareFolder(model);
  // Without an openFile callback, or when the dialog is cancelled, the file is empty and nothing
  // happens. A folder is only forced into existence when the model has one.
  const std::string file = openFile_
                               ? openFile_("Select Application File",
                                           "(*.hex) Application Files|*.hex|(*.*) All files|*.*",
                                           folder.empty() ? std::string() : ForceDir(folder))
                               : std::string();
  if (file.empty()) return;
  Run(model, file, false);
}

// Discovery must come before HexLoader because the image is laid out for the unit's segment size.
// The compatibility check runs before any upload, and an explicit model overrides the detected
// one.
void TFwUpload::Run(const std::string& model, const std::string& file, bool unattended) {
  // The unit first: the image is sized for its segment size.
  det_.Discovery();
  const std::string unit = model.empty() ? ModelOfBoot(det_.BotReg) : model;
  if (unit.empty()) throw EVekError("Target model unknown: Boot ID=" + det_.BootIdTxt);
  image_.HexLoader(file, false, uint32_t(det_.SegSiz));
  CheckCompatible(unit, image_.Idf().Ver, det_.BotReg);
  loader_.UploadImage(image_, cUploadFid, unattended);
}

}  // namespace vek
