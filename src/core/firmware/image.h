#pragma once
// The shared firmware image: a 16 MiB flash map filled from an Intel-HEX or S-record file,
// the fuse bytes, the application's bounds and its 8-byte identification header.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vek {

constexpr uint32_t cRomSiz = 16777216;

// Identification header, 8 bytes little-endian at Map[AppBeg].
struct tIdf {
  uint16_t Crl, Crh, Top, Ver;
};

class TFwImage {
 public:
  explicit TFwImage(std::function<void(const std::string&)> mesaj = {});
  std::vector<uint8_t> Map;  // cRomSiz bytes
  std::array<uint8_t, 16> Fus{};
  uint32_t AppBeg = 0xFFFFFFFF, AppEnd = 0, AppTop = 0;
  std::string AppIdn;
  int32_t AppFus = 0;
  tIdf Idf() const;
  uint16_t CRCcalc() const;
  void HexLoader(const std::string& f, bool bt, uint32_t bsg);
  void MotLoader(const std::string& f, uint32_t bsg);
  void HexSaver16F(const std::string& f);
  void HexSaver18F(const std::string& f);
  std::span<const uint8_t> Application() const;  // Map[AppBeg .. AppTop)
  uint32_t SegSize() const;                      // bsg the last load used

 private:
  std::function<void(const std::string&)> mesaj_;
  uint32_t bsg_ = 0;
};

}  // namespace vek
