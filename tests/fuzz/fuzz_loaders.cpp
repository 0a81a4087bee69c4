// libFuzzer target for the firmware loaders. The first byte picks the run (its low bits, so
// the seeds can start with a readable digit):
//   bit 0   segment size 64 (else 32, the small family with its fuse word at 0x400E)
//   bit 1   load the rest as boot code on top of a small sample application
//   bit 2   load the rest as Motorola S-records (else Intel-HEX)
//   bit 3   read the rest as an RTU container file (.rtum / .rtua) instead
// After a load that succeeded the combined files are made in memory (nothing is written), and
// the text must have held its end record (":" type 01, or "S8"): a file cut short never loads.
// Every failure must be an EVekError with a text; anything else (a crash, an out-of-range
// access found by the sanitizers, another exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "firmware/image.h"
#include "rtu/rtubuild.h"

namespace {

const char kApp[] =
    ";PIC16F1938\n"
    ":10004800000000000000050201020304050607087D\n"
    ":10005800090A0B0C0D0E0F10111213141516171890\n"
    ":04400E00E43FFF1E6E\n"
    ":00000001FF\n";

// Whether some line of text (blanks around it ignored) is an end record.
bool HasEndRecord(std::string_view text, bool mot) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view l = text.substr(pos, eol - pos);
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    if (mot ? l.substr(0, 2) == "S8" : (l.size() >= 9 && l[0] == ':' && l.substr(7, 2) == "01"))
      return true;
    pos = eol + 1;
  }
  return false;
}

vek::TFwImage& Image() {
  static vek::TFwImage img;
  return img;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (mode & 8) {
    try {
      const vek::tDir3File f = vek::ReadDir3File({data + 1, size - 1});
      // What a reader that passed guarantees.
      if (f.body.size() + 72 != size - 1) std::abort();
      for (const auto& v : f.vec)
        if (uint64_t(v.Ofs) + v.Siz > f.body.size()) std::abort();
    } catch (const vek::EVekError& e) {
      if (std::string_view(e.what()).empty()) std::abort();
    }
    return 0;
  }
  const uint32_t bsg = (mode & 1) ? 64 : 32;
  vek::TFwImage& img = Image();
  try {
    if (mode & 4) {
      img.MotLoadText(text, "fuzz.s28", bsg);
    } else {
      if (mode & 2) img.HexLoadText(kApp, "app.hex", false, bsg);
      img.HexLoadText(text, "fuzz.hex", (mode & 2) != 0, bsg);
    }
  } catch (const vek::EVekError& e) {
    if (std::string_view(e.what()).empty()) std::abort();
    return 0;
  }
  if (!HasEndRecord(text, (mode & 4) != 0)) std::abort();
  // The bounds a consumer relies on.
  if (img.AppBeg >= vek::cRomSiz || img.AppTop < img.AppBeg) std::abort();
  if (img.AppFus < 0 || img.AppFus > 16) std::abort();
  (void)img.CRCcalc();
  (void)img.Idf();
  if (!(mode & 4)) {
    try {
      (void)img.HexText16F();
    } catch (const vek::EVekError&) {
      if (img.AppTop <= 0x10000) std::abort();  // only a too-large image is refused
    }
    (void)img.HexText18F();
  }
  return 0;
}
