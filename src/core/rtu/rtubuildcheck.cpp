// The container files' checksum and their reader (kept apart from the windows so that the
// fuzzing target links only this).
#include "common/basics.h"
#include "common/errors.h"
#include "models/record.h"
#include "rtu/rtubuild.h"

namespace vek {

namespace {
// Little-endian 32-bit read; the caller keeps at + 3 inside the span.
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
}  // namespace

uint32_t Dir3Checksum(std::span<const uint8_t> body) {
  uint32_t s = 0;
  for (size_t i = 0; i < body.size(); i += 4) {
    uint32_t w = 0;
    // A final partial word is padded with zero bytes: {1,2,3,4,5} gives words 0x04030201 and
    // 0x00000005, sum 0x04030206, result 0xFBFCFDF9.
    for (size_t k = 0; k < 4 && i + k < body.size(); ++k) w |= uint32_t(body[i + k]) << (8 * k);
    s += w;
  }
  // Subtracting from 0xFFFFFFFF equals the bitwise complement; the running sum wraps modulo 2^32.
  return 0xFFFFFFFFu - s;
}

tDir3File ReadDir3File(std::span<const uint8_t> file) {
  constexpr size_t kHead = tDir3hed::kSize;
  // A file shorter than the header plus the 8-byte trailer is refused before any field is read.
  if (file.size() < kHead + 8)
    throw EVekError("Container too short: " + IntToStr(int64_t(file.size())) + " bytes");
  tDir3File f;
  f.head = FromBytes<tDir3hed>(std::vector<uint8_t>(file.begin(), file.begin() + kHead));
  const tDir3hed& h = f.head;
  if (h.Hsz != kHead) throw EVekError("Container header size " + IntToStr(h.Hsz));
  if (CrcofBin(file.data(), 62, 0xFFFF) != h.Crc) throw EVekError("Container header CRC mismatch");
  // RtuSlotOfFile reads the banner with this length byte.
  if (h.Idf[0] > 39) throw EVekError("Container banner too long");
  // Siz must be the rest of the file, hold the trailer and be 4-aligned; then both trailer reads
  // below stay inside the body.
  if (h.Siz != file.size() - kHead || h.Siz < 8 || h.Siz % 4 != 0)
    throw EVekError("Container size mismatch: " + IntToStr(h.Siz) + " / " +
                    IntToStr(int64_t(file.size() - kHead)));
  const auto body = file.subspan(kHead);
  const uint32_t l = h.Siz - 8;
  if (Le32(body, l) != l) throw EVekError("Container trailer length mismatch");
  const uint32_t sum = Dir3Checksum(body.first(l));
  // Both the trailer's and the header's checksum must equal the recomputed one.
  if (Le32(body, l + 4) != sum || h.Sum != sum) throw EVekError("Container checksum mismatch");
  f.modules = h.Ver == cEncVer;
  if (f.modules) {
    // The table takes 8 bytes per entry at the body's start.
    if (h.Vsz != cEncMax || l < 8u * cEncMax) throw EVekError("Container vector table missing");
    if (CrcofBin(body.data(), 8 * cEncMax, 0xFFFF) != h.Vrc)
      throw EVekError("Container vector CRC mismatch");
    for (size_t i = 0; i < size_t(cEncMax); ++i) {
      f.vec[i] = FromBytes<tDir3ver>(
          std::vector<uint8_t>(body.begin() + long(8 * i), body.begin() + long(8 * i + 8)));
      const tDir3ver& v = f.vec[i];
      // An all-zero entry is an unused vector and is not range-checked.
      if (v.Siz == 0 && v.Ofs == 0 && v.Ver == 0) continue;
      // An image must start after the table, be 4-aligned and end inside the body without the
      // trailer; the 64-bit sum cannot wrap.
      if (v.Ofs < 8u * cEncMax || v.Ofs % 4 != 0 || uint64_t(v.Ofs) + v.Siz > l)
        throw EVekError("Container vector " + IntToStr(int64_t(i)) + " out of the body");
    }
  }
  // The returned body excludes the 8-byte trailer.
  f.body.assign(body.begin(), body.begin() + l);
  return f;
}

}  // namespace vek
