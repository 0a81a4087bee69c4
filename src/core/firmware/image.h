#pragma once
// The firmware image: one flat 16 MiB flash map filled from an Intel-HEX application (and a
// boot-code file on top of it) or a Motorola S-record application, the fuse bytes, the bounds
// of the application and its 8-byte identification header. The loaders check every record,
// stamp the header with the application's size and CRC and report a summary line by line;
// the writers make one combined HEX file for a device programmer.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

constexpr uint32_t cRomSiz = 16777216;

// The identification header, 8 bytes little-endian at Map[AppBeg]: CRC low byte, CRC high
// byte (each in a word of its own), length in segments, firmware identity (low byte model,
// high byte revision).
struct tIdf {
  uint16_t Crl, Crh, Top, Ver;
};

// Fill bytes of a fresh image.
constexpr uint8_t cHexFill = 0x3F;
constexpr uint8_t cMotFill = 0x00;
// The small family's configuration word (bank 0) and the large family's fuse bank.
constexpr uint32_t cFuseAdr16F = 0x400E;
constexpr uint32_t cFuseBank18F = 0x30;
// Application code starts above the boot loader's first 32 bytes.
constexpr uint32_t cBootVectors = 0x20;

// One decoded Intel-HEX record.
struct tHexRec {
  uint8_t n = 0;    // data length
  uint16_t a = 0;   // 16-bit address
  uint8_t typ = 0;  // record type
  std::array<uint8_t, 255> dat{};
};

// One decoded S-record: the count and the c - 1 bytes after it (address and data).
struct tMotRec {
  uint8_t c = 0;
  std::array<uint8_t, 255> b{};
};

// Takes the first two characters of s as a hexadecimal byte and removes them. A pair that is
// not hexadecimal raises EConvertError "'$xy' is not a valid integer value"; fewer than two
// characters raise "Record too short".
uint8_t GetHex(std::string_view& s);
// Decodes an Intel-HEX line without its leading ":": the count, count + 3 bytes and the
// checksum; text after the checksum is not read. Raises "Sum Failure" for a wrong checksum and
// the conversion text for a pair that is missing or not hexadecimal.
void HexCheck(std::string_view s, tHexRec& r);
// Decodes an S-record line without its leading "S" and type digit, with the S-record checksum;
// "Record too short" for a count of 0, "Record too long" when the line's length does not match
// its count.
void MotCheck(std::string_view s, tMotRec& r);
// Upper-case hexadecimal of the bytes followed by the Intel-HEX checksum byte.
std::string HexApply(std::span<const uint8_t> bytes);

class TFwImage {
 public:
  // mesaj receives the report lines ("Loading ...", the summary, "Saving ...").
  explicit TFwImage(std::function<void(const std::string&)> mesaj = {});

  std::vector<uint8_t> Map;  // cRomSiz bytes, allocated once
  std::array<uint8_t, 16> Fus{};
  uint32_t AppBeg = 0xFFFFFFFF, AppEnd = 0, AppTop = 0;
  std::string AppIdn;
  int32_t AppFus = 0;
  // The fill byte of the last application load (0x3F HEX, 0x00 S-record).
  uint8_t Fill = cHexFill;
  // Where the report lines go; may be changed after construction.
  std::function<void(const std::string&)> Mesaj;

  tIdf Idf() const;  // header read from Map[AppBeg]
  uint16_t CRCcalc() const;
  // bt = false: an application into a fresh image; bt = true: boot code on top of the loaded
  // application, checked against it. bsg is the boot loader's segment size in bytes; 32 means
  // the small family (whose configuration word sits at 0x400E).
  void HexLoader(const std::string& f, bool bt, uint32_t bsg);
  void MotLoader(const std::string& f, uint32_t bsg);
  void HexSaver16F(const std::string& f);
  void HexSaver18F(const std::string& f);
  // The same from text in memory (the file loaders read the file and call these; fuzzing and
  // tests use them directly). name is what "Loading " reports.
  void HexLoadText(std::string_view text, const std::string& name, bool bt, uint32_t bsg);
  void MotLoadText(std::string_view text, const std::string& name, uint32_t bsg);
  // The combined files as text (CRLF line ends), as the savers write them.
  std::string HexText16F() const;
  std::string HexText18F() const;

  std::span<const uint8_t> Application() const;  // Map[AppBeg .. AppTop)
  uint32_t SegSize() const;                      // bsg the last load used

 private:
  void Say(const std::string& s) const;
  void SetWord(uint32_t at, uint16_t v);
  void HexLine(std::string_view line, bool bt, uint32_t bsg, bool& end, uint32_t& bank, uint32_t& t,
               tHexRec& r);
  void MotLine(std::string_view line, bool& start, bool& end, tMotRec& r);
  // One row of 16 bytes from address at, bytes at or above AppTop as the fill byte.
  void Row(std::string& out, uint32_t at) const;
  uint32_t bsg_ = 0;
};

}  // namespace vek
