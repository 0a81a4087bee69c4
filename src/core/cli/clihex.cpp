#include "cli/clihex.h"

#include <ostream>

#include "common/ini.h"
#include "firmware/image.h"
#include "firmware/mixer1.h"

namespace vek {

namespace {
// An S-record file starts with "S" (after any blank lines); anything else is read as Intel-HEX.
bool IsSRecord(const std::string& text) {
  const size_t p = text.find_first_not_of(" \t\r\n");
  return p != std::string::npos && text[p] == 'S';
}
}  // namespace

void RunHex(const tCliOptions& o, std::ostream& out) {
  TFwImage image([&out](const std::string& s) { out << s << '\n'; });
  const std::string& sub = o.args[0];
  if (sub == "info") {
    const std::string& f = o.args[1];
    const std::string text = ReadWholeFile(f);
    if (IsSRecord(text))
      image.MotLoadText(text, f, uint32_t(o.segSet ? o.seg : 64));
    else
      image.HexLoadText(text, f, false, uint32_t(o.seg));
  } else {
    MixHex(image, o.args[1], o.args[2], o.args[3], o.seg);
  }
}

}  // namespace vek
