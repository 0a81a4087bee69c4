// The firmware image: plain Intel-HEX data, end and extended-address records, the header
// stamped with the application's size in segments and its CRC.
#include "firmware/image.h"

#include <fstream>

#include "common/basics.h"
#include "common/errors.h"

namespace vek {

TFwImage::TFwImage(std::function<void(const std::string&)> mesaj)
    : Map(cRomSiz, 0x3F), mesaj_(std::move(mesaj)) {
  Fus.fill(0x3F);
}

tIdf TFwImage::Idf() const {
  tIdf d{};
  if (AppBeg == 0xFFFFFFFF || AppBeg + 8 > cRomSiz) return d;
  auto w = [&](uint32_t o) { return uint16_t(Map[AppBeg + o] | Map[AppBeg + o + 1] << 8); };
  d.Crl = w(0), d.Crh = w(2), d.Top = w(4), d.Ver = w(6);
  return d;
}

uint16_t TFwImage::CRCcalc() const {
  if (AppBeg == 0xFFFFFFFF || AppTop <= AppBeg + 4) return 0xFFFF;
  return CrcofBin(Map.data() + AppBeg + 4, int32_t(AppTop - AppBeg - 4), 0xFFFF);
}

void TFwImage::HexLoader(const std::string& f, bool bt, uint32_t bsg) {
  if (!bt) {
    std::fill(Map.begin(), Map.end(), uint8_t(0x3F));
    Fus.fill(0x3F);
    AppIdn.clear();
    AppTop = 0, AppBeg = 0xFFFFFFFF, AppEnd = 0, AppFus = 0;
  }
  std::ifstream in(f, std::ios::binary);
  if (!in) throw EVekError("Cannot open file " + f);
  if (mesaj_) mesaj_("Loading " + f);
  std::string line;
  uint32_t bank = 0;
  bool end = false;
  int k = 0;
  while (std::getline(in, line)) {
    ++k;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    if (line[0] == ';') {
      if (line.rfind(";PIC", 0) == 0 && !bt) AppIdn = line;
      continue;
    }
    auto fail = [&](const std::string& m) { throw EVekError(m + " Line=" + IntToStr(k)); };
    if (end) fail("Extra bytes in Hex file");
    if (line[0] != ':') fail("Semicolon missing");
    std::vector<uint8_t> b;
    for (size_t i = 1; i + 1 < line.size(); i += 2) {
      int32_t v;
      if (!TryStrToInt("$" + line.substr(i, 2), v))
        fail("'$" + line.substr(i, 2) + "' is not a valid integer value");
      b.push_back(uint8_t(v));
    }
    if (b.size() < 5 || b.size() != size_t(b[0]) + 5) fail("Sum Failure");
    uint8_t sum = 0;
    for (uint8_t x : b) sum = uint8_t(sum + x);
    if (sum != 0) fail("Sum Failure");
    const uint32_t n = b[0], a = uint32_t(b[1] << 8 | b[2]);
    const uint8_t type = b[3];
    if (type == 1) {
      end = true;
      continue;
    }
    if (type == 4) {
      bank = uint32_t(b[4] << 8 | b[5]);
      continue;
    }
    if (type != 0) fail("Undefined process");
    const uint32_t at = bank * 0x10000 + a;
    if (at + n > cRomSiz) fail("Undefined Memory Bank=$" + IntToHex(bank, 2));
    if (!bt) {
      AppBeg = std::min(AppBeg, at);
      AppEnd = std::max(AppEnd, at + n);
    }
    for (uint32_t i = 0; i < n; ++i) Map[at + i] = b[4 + i];
  }
  bsg_ = bsg;
  if (AppBeg == 0xFFFFFFFF || bsg == 0) return;
  const uint32_t top = (AppEnd + bsg - AppBeg - 1) / bsg;
  AppTop = AppBeg + top * bsg;
  Map[AppBeg] = 0xFF, Map[AppBeg + 1] = 0xFF, Map[AppBeg + 2] = 0xFF, Map[AppBeg + 3] = 0xFF;
  Map[AppBeg + 4] = uint8_t(top), Map[AppBeg + 5] = uint8_t(top >> 8);
  const uint16_t crc = CRCcalc();
  Map[AppBeg] = uint8_t(crc & 0xFF), Map[AppBeg + 1] = 0;
  Map[AppBeg + 2] = uint8_t(crc >> 8), Map[AppBeg + 3] = 0;
}

void TFwImage::MotLoader(const std::string&, uint32_t) {
  throw EVekError("MotLoader: not available in this build");
}

void TFwImage::HexSaver16F(const std::string&) {
  throw EVekError("HexSaver16F: not available in this build");
}

void TFwImage::HexSaver18F(const std::string&) {
  throw EVekError("HexSaver18F: not available in this build");
}

std::span<const uint8_t> TFwImage::Application() const {
  if (AppBeg == 0xFFFFFFFF || AppTop <= AppBeg) return {};
  return {Map.data() + AppBeg, AppTop - AppBeg};
}

uint32_t TFwImage::SegSize() const {
  return bsg_;
}

}  // namespace vek
