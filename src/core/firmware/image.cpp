#include "firmware/image.h"

#include <algorithm>
#include <cstring>

#include "common/basics.h"
#include "common/errors.h"
#include "common/ini.h"

namespace vek {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The line without its line end and trailing blanks (CRLF files, editors that pad lines).
std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line;
}

// The error of line k: the same kind of error, its text extended by " Line=" + k.
[[noreturn]] void RaiseAt(const EVekError& e, size_t k) {
  const std::string text = std::string(e.what()) + " Line=" + std::to_string(k);
  if (dynamic_cast<const EConvertError*>(&e)) throw EConvertError(text);
  throw EVekError(text);
}

// Calls line(k, text) for every line of text, numbered from 1.
template <class F>
size_t ForEachLine(std::string_view text, F line) {
  size_t k = 0, pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    ++k;
    try {
      line(Trimmed(text.substr(pos, eol - pos)));
    } catch (const EVekError& e) {
      RaiseAt(e, k);
    }
    pos = eol + 1;
  }
  return k;
}

// A file cut short (a copy broken off, a truncated download) still holds good records; only
// its end record shows that it is whole. It belongs on the line after the last one read.
void NeedEnd(bool end, size_t lines) {
  if (!end) throw EVekError("End record missing Line=" + std::to_string(lines + 1));
}

// Decodes the bytes of one record after its count: count bytes and then the checksum.
void Bytes(std::string_view& s, uint8_t* out, size_t count) {
  if (s.size() > 2 * (count + 1)) throw EVekError("Record too long");
  for (size_t i = 0; i < count; ++i) out[i] = GetHex(s);
}

std::string Dec(uint64_t v) {
  return std::to_string(v);
}

}  // namespace

uint8_t GetHex(std::string_view& s) {
  // A line that ends early fails on its last, incomplete pair, with the conversion text; the
  // reading never runs past the line.
  if (s.size() < 2) throw EConvertError("'$" + std::string(s) + "' is not a valid integer value");
  const int hi = HexDigit(s[0]), lo = HexDigit(s[1]);
  if (hi < 0 || lo < 0)
    throw EConvertError("'$" + std::string(s.substr(0, 2)) + "' is not a valid integer value");
  s.remove_prefix(2);
  return uint8_t(hi << 4 | lo);
}

void HexCheck(std::string_view s, tHexRec& r) {
  // The count, the address, the type, the data and the checksum are read; whatever follows the
  // checksum on the line (a tool's remark, padding) is not part of the record.
  r.n = GetHex(s);
  uint8_t head[3];
  for (uint8_t& b : head) b = GetHex(s);
  for (size_t i = 0; i < r.n; ++i) r.dat[i] = GetHex(s);
  const uint8_t sum = GetHex(s);
  uint32_t acc = r.n + head[0] + head[1] + head[2];
  for (size_t i = 0; i < r.n; ++i) acc += r.dat[i];
  if (uint8_t(0 - acc) != sum) throw EVekError("Sum Failure");
  r.a = uint16_t(head[0] << 8 | head[1]);
  r.typ = head[2];
}

void MotCheck(std::string_view s, tMotRec& r) {
  r.c = GetHex(s);
  if (r.c == 0) throw EVekError("Record too short");
  Bytes(s, r.b.data(), size_t(r.c) - 1);
  const uint8_t sum = GetHex(s);
  uint32_t acc = r.c;
  for (size_t i = 0; i + 1 < r.c; ++i) acc += r.b[i];
  if (uint8_t(0xFF - acc) != sum) throw EVekError("Sum Failure");
}

std::string HexApply(std::span<const uint8_t> bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(2 * bytes.size() + 2);
  uint8_t sum = 0;
  for (uint8_t b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
    sum = uint8_t(sum + b);
  }
  sum = uint8_t(0 - sum);
  s += kDigits[sum >> 4];
  s += kDigits[sum & 15];
  return s;
}

TFwImage::TFwImage(std::function<void(const std::string&)> mesaj)
    : Map(cRomSiz, cHexFill), Mesaj(std::move(mesaj)) {
  Fus.fill(cHexFill);
}

void TFwImage::Say(const std::string& s) const {
  if (Mesaj) Mesaj(s);
}

tIdf TFwImage::Idf() const {
  uint8_t b[8] = {};
  if (AppBeg < cRomSiz)
    for (uint32_t i = 0; i < 8 && AppBeg + i < cRomSiz; ++i) b[i] = Map[AppBeg + i];
  const auto w = [&b](int i) { return uint16_t(b[2 * i] | b[2 * i + 1] << 8); };
  return {w(0), w(1), w(2), w(3)};
}

void TFwImage::SetWord(uint32_t at, uint16_t v) {
  if (at + 1 >= cRomSiz) return;
  Map[at] = uint8_t(v & 0xFF);
  Map[at + 1] = uint8_t(v >> 8);
}

uint16_t TFwImage::CRCcalc() const {
  const std::span<const uint8_t> app = Application();
  if (app.size() <= 4) return 0xFFFF;
  return CrcofBin(app.data() + 4, int32_t(app.size() - 4), 0xFFFF);
}

std::span<const uint8_t> TFwImage::Application() const {
  if (AppBeg >= cRomSiz || AppTop <= AppBeg) return {};
  const uint32_t top = std::min(AppTop, cRomSiz);
  return {Map.data() + AppBeg, top - AppBeg};
}

uint32_t TFwImage::SegSize() const {
  return bsg_;
}

// ---- Intel-HEX ------------------------------------------------------------------------------

void TFwImage::HexLoader(const std::string& f, bool bt, uint32_t bsg) {
  const std::string text = ReadWholeFile(f);
  HexLoadText(text, f, bt, bsg);
}

void TFwImage::HexLine(std::string_view line, bool bt, uint32_t bsg, bool& end, uint32_t& bank,
                       uint32_t& t, tHexRec& r) {
  if (line.empty()) return;
  if (line[0] == ';') {
    if (line.substr(0, 4) == ";PIC") {
      if (!bt)
        AppIdn = std::string(line);
      else if (line != AppIdn)
        throw EVekError("Processor Identifier mismatch");
    }
    return;
  }
  if (end) throw EVekError("Extra bytes in Hex file");
  if (line[0] != ':') throw EVekError("Semicolon missing");
  HexCheck(line.substr(1), r);
  const uint32_t a = r.a, n = r.n;
  const auto unexpected = [a] { return EVekError("Unexpected Code at Adress=$" + IntToHex(a, 4)); };
  if (r.typ == 1) {
    end = true;
    return;
  }
  if (r.typ == 4) {
    if (n != 2) throw EVekError("Extended address record needs 2 bytes");
    bank = uint32_t(r.dat[0]) << 8 | r.dat[1];
    return;
  }
  if (r.typ != 0) throw EVekError("Undefined process");

  // Fuse bytes: the small family's configuration word in bank 0 (offset from 0x400E), the large
  // family's configuration bank 0x30 (offset = address). The count kept is the highest offset
  // + 1 over all fuse records, so a file that splits its fuses keeps every byte.
  const auto fuses = [&](uint32_t off) {
    if (off + n > Fus.size()) throw EVekError("Fuse Adress outof range");
    for (uint32_t i = 0; i < n; ++i) {
      if (!bt)
        Fus[off + i] = r.dat[i];
      else if (Fus[off + i] != r.dat[i])
        throw EVekError("Fuse content mismatch");
    }
    if (!bt && n > 0) AppFus = std::max(AppFus, int32_t(off + n));
  };

  if (bank == 0) {
    // 0x400E is the configuration word only in the small family; the large family has code
    // there.
    if (bsg == 32 && a == cFuseAdr16F) {
      fuses(0);
      return;
    }
    if (!bt) {
      if (a < cBootVectors) throw unexpected();
      AppBeg = std::min(AppBeg, a);
      AppEnd = std::max(AppEnd, a + n);
    } else if (AppBeg != 0xFFFFFFFF && (a >= AppBeg || a + n > AppBeg)) {
      // Boot code lies wholly below the application; a record that runs into it would
      // overwrite the header.
      throw unexpected();
    }
    std::memcpy(Map.data() + a, r.dat.data(), n);
    t += n;
  } else if (bank == 1) {
    if (bt) throw unexpected();
    AppEnd = std::max(AppEnd, 0x10000 + a + n);
    std::memcpy(Map.data() + 0x10000 + a, r.dat.data(), n);
    t += n;
  } else if (bank == cFuseBank18F) {
    fuses(a);
  } else {
    throw EVekError("Undefined Memory Bank=$" + IntToHex(bank, 2));
  }
}

void TFwImage::HexLoadText(std::string_view text, const std::string& name, bool bt, uint32_t bsg) {
  if (bsg == 0) throw EVekError("Seg Size Undetermined");
  bsg_ = bsg;
  if (!bt) {
    std::fill(Map.begin(), Map.end(), cHexFill);
    Fus.fill(cHexFill);
    Fill = cHexFill;
    AppIdn.clear();
    AppTop = 0;
    AppBeg = 0xFFFFFFFF;
    AppEnd = 0;
    AppFus = 0;
  }
  Say("Loading " + name);
  bool end = false;
  uint32_t bank = 0, t = 0;
  tHexRec r;
  NeedEnd(end, ForEachLine(text, [&](std::string_view line) {
            HexLine(line, bt, bsg, end, bank, t, r);
          }));
  if (AppBeg == 0xFFFFFFFF)
    throw EVekError("No application code in bank 0: the identification header has no place");

  // The header: CRC words as 0xFFFF while the size is stamped, then the CRC over the rest.
  const uint32_t top = (AppEnd + bsg - AppBeg - 1) / bsg;
  SetWord(AppBeg, 0xFFFF);
  SetWord(AppBeg + 2, 0xFFFF);
  SetWord(AppBeg + 4, uint16_t(top));
  AppTop = bsg * top + AppBeg;
  const uint16_t crc = CRCcalc();
  SetWord(AppBeg, crc & 0xFF);
  SetWord(AppBeg + 2, crc >> 8);

  const tIdf h = Idf();
  Say("Model=          " + InttoTerso(h.Ver));
  Say("CRC=          $" + IntToHex(h.Crh, 2) + IntToHex(h.Crl, 2));
  Say("Start=          $" + IntToHex(AppBeg, 4));
  Say("End=           $" + IntToHex(AppEnd, 4));
  Say("Code=         " + Dec((t + 1023) / 1024) + "K (" + Dec(t) + ")");
  const uint64_t image = uint64_t(bsg) * h.Top;
  Say("Image=        $" + IntToHex(h.Top, 4) + " x " + Dec(bsg) + "   " +
      Dec((image + 1023) / 1024) + "K (" + Dec(image) + ")");
  Say("Flash=         $" + IntToHex(AppTop, 5) +
      " ->  Estimate= " + Dec((uint64_t(AppTop) + 1023) / 1024) + "K (" + Dec(AppTop) + ")");
  Say("Cpu=           " + (AppIdn.empty() ? std::string() : AppIdn.substr(1)));
  std::string fuses = "Fuses=       ";
  for (int32_t k = 0; k < AppFus / 2; ++k)
    fuses += " $" + IntToHex(Fus[size_t(2 * k + 1)], 2) + IntToHex(Fus[size_t(2 * k)], 2);
  Say(fuses);
}

// ---- Motorola S-record ----------------------------------------------------------------------

void TFwImage::MotLoader(const std::string& f, uint32_t bsg) {
  const std::string text = ReadWholeFile(f);
  MotLoadText(text, f, bsg);
}

void TFwImage::MotLine(std::string_view line, bool& start, bool& end, tMotRec& r) {
  if (line.empty()) return;
  if (line[0] != 'S') throw EVekError("Semicolon missing");
  if (line.size() < 2) throw EConvertError("'$' is not a valid integer value");
  const char type = line[1];
  MotCheck(line.substr(2), r);
  switch (type) {
    case '0':
      start = true;
      return;
    case '2':
    case '8': {
      if (!start) throw EVekError("Start marker not found");
      if (r.c < 4) throw EVekError("Record too short");
      if (type == '8') {
        end = true;
        return;
      }
      if (end) throw EVekError("Extra bytes in file");
      const uint32_t a = uint32_t(r.b[0]) << 16 | uint32_t(r.b[1]) << 8 | r.b[2];
      const uint32_t n = uint32_t(r.c) - 4;
      if (uint64_t(a) + n > cRomSiz)
        throw EVekError("Data beyond the 16 MiB image at Adress=$" + IntToHex(a, 6));
      if (n == 0) return;
      std::memcpy(Map.data() + a, r.b.data() + 3, n);
      AppBeg = std::min(AppBeg, a);
      AppEnd = std::max(AppEnd, a + n - 1);
      return;
    }
    default:
      throw EVekError(std::string("Undefined process found=") + type);
  }
}

void TFwImage::MotLoadText(std::string_view text, const std::string& name, uint32_t bsg) {
  if (bsg == 0) throw EVekError("Seg Size Undetermined");
  bsg_ = bsg;
  std::fill(Map.begin(), Map.end(), cMotFill);
  Fus.fill(cMotFill);
  Fill = cMotFill;
  AppIdn = ";Motorola-S";
  AppBeg = 0xFFFFFFFF;
  AppEnd = 0;
  AppFus = 0;
  AppTop = 0;
  Say("Loading " + name);
  bool start = false, end = false;
  tMotRec r;
  NeedEnd(end, ForEachLine(text, [&](std::string_view line) { MotLine(line, start, end, r); }));
  if (AppBeg == 0xFFFFFFFF)
    throw EVekError("No data records in file: the identification header has no place");

  const uint32_t top = (AppEnd + bsg - AppBeg) / bsg;
  AppTop = uint32_t(std::min<uint64_t>(uint64_t(top) * bsg + AppBeg, 0xFFFFFFFFu));
  const tIdf h = Idf();
  Say("Model=          " + InttoTerso(h.Ver));
  Say("CRC=          $" + IntToHex(h.Crh, 4) + "/ $" + IntToHex(h.Crl, 4));
  Say("Start=          $" + IntToHex(AppBeg, 4));
  Say("End=           $" + IntToHex(AppEnd, 4));
  Say("Code=         " + Dec((uint64_t(AppEnd) - AppBeg + 1024) / 1024) + "K (" +
      Dec(uint64_t(AppEnd) - AppBeg + 1) + ")");
  const uint64_t image = uint64_t(top) * bsg;
  Say("Image=        " + Dec(top) + " x " + Dec(bsg) + "   " + Dec((image + 1023) / 1024) + "K (" +
      Dec(image) + ")");
  Say("Cpu=           Motorola-S");
}

// ---- writers --------------------------------------------------------------------------------

namespace {
const char* const kEol = "\r\n";
const char* const kEof = ":00000001FF";

void Record(std::string& out, std::span<const uint8_t> bytes) {
  out += ':';
  out += HexApply(bytes);
  out += kEol;
}
}  // namespace

void TFwImage::Row(std::string& out, uint32_t at) const {
  uint8_t rec[4 + 16] = {0x10, uint8_t(at >> 8 & 0xFF), uint8_t(at & 0xFF), 0x00};
  // A last row that is only partly application is padded with the fill byte.
  for (uint32_t i = 0; i < 16; ++i) rec[4 + i] = at + i < AppTop ? Map[at + i] : Fill;
  Record(out, rec);
}

std::string TFwImage::HexText16F() const {
  // The small family's records carry 16-bit addresses and no bank records.
  if (AppTop > 0x10000)
    throw EVekError("Image too large for the small family: Flash=$" + IntToHex(AppTop, 5));
  std::string out;
  out.reserve(size_t(AppTop / 16 + 4) * 45);
  for (uint32_t at = 0; at < AppTop; at += 16) Row(out, at);
  std::vector<uint8_t> fuse = {uint8_t(AppFus), 0x40, 0x0E, 0x00};
  fuse.insert(fuse.end(), Fus.begin(), Fus.begin() + std::clamp(AppFus, 0, 16));
  Record(out, fuse);
  out += kEof;
  out += kEol;
  out += AppIdn;
  out += kEol;
  return out;
}

std::string TFwImage::HexText18F() const {
  std::string out = ";";
  out += kEol;
  out.reserve(size_t(AppTop / 16 + 8) * 45);
  uint32_t bank = 0xFFFFFFFF;
  for (uint64_t at = 0; at < AppTop; at += 16) {
    const uint32_t b = uint32_t(at >> 16);
    if (b != bank) {
      bank = b;
      const uint8_t ext[] = {0x02, 0x00, 0x00, 0x04, uint8_t(b >> 8 & 0xFF), uint8_t(b & 0xFF)};
      Record(out, ext);
    }
    Row(out, uint32_t(at));
  }
  out += ":020000040030CA";
  out += kEol;
  std::vector<uint8_t> fuse = {uint8_t(AppFus), 0x00, 0x00, 0x00};
  fuse.insert(fuse.end(), Fus.begin(), Fus.begin() + std::clamp(AppFus, 0, 16));
  Record(out, fuse);
  out += kEof;
  out += kEol;
  out += AppIdn;
  out += kEol;
  return out;
}

void TFwImage::HexSaver16F(const std::string& f) {
  const std::string text = HexText16F();
  Say("Saving " + f);
  WriteFileAtomic(f, text);
}

void TFwImage::HexSaver18F(const std::string& f) {
  const std::string text = HexText18F();
  Say("Saving " + f);
  WriteFileAtomic(f, text);
}

}  // namespace vek
