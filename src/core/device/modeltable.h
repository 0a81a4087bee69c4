#pragma once
// Which device a boot identity names, the one-line firmware descriptions of every model and
// the launcher tab that belongs to it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace vek {

// Boot identity of the first-generation 271 panel (its whole register 0/2 value).
constexpr uint16_t cVek271Bid = 0x4316;

// Model codes (low byte of the boot identity).
constexpr uint8_t cVek272Fid = 70;
constexpr uint8_t cVek382Fid = 81;
constexpr uint8_t cVek383Fid = 84;
constexpr uint8_t cVek384Fid = 87;
constexpr uint8_t cVek381Fid = 88;
constexpr uint8_t cDir3Fid = 96;
constexpr uint8_t cVek493Fid = 99;
constexpr uint8_t cVek494Fid = 110;
constexpr uint8_t cVek752Fid = 131;
constexpr uint8_t cVek751Fid = 132;
constexpr uint8_t cVek753Fid = 138;

// Reads the application checksum (register 3); false when the read failed.
using tCrcReader = std::function<bool(uint16_t& crc)>;

// One row per model code: the model text shown after "Model= " (by boot revision), the
// application text (by application register, reading the checksum where the model's table
// asks for it) and the launcher tab. Detection loops over these rows.
struct tModelRow {
  uint8_t code;
  const char* tab;
  std::string (*model)(uint8_t botRev);
  std::string (*aplic)(uint16_t appReg, const tCrcReader& crc);
};
extern const std::array<tModelRow, 11> cModelRows;
// The row of a model code; nullptr for an unknown code.
const tModelRow* ModelRowOf(uint8_t code);

// Model text shown after "Model= " for a boot identity; empty for an unknown model code.
// Not used for cVek271Bid, whose text is fixed ("Vek272").
std::string ModelTextOf(uint16_t botReg);

// Application text for a detected device. Where the model's table reads the checksum, crc is
// called and " CRC=$" + 4 hex digits appended when it succeeds. Empty for unknown models.
std::string AplicTextOf(uint16_t botReg, uint16_t appReg, const tCrcReader& crc);

// The launcher tab to show for a boot identity ("About" for unknown models).
std::string LauncherTab(uint16_t botReg);

// The revision tables. Each returns the table's text for the given identity, with its own
// fall-backs; the checksum is appended by the caller where the table asks for it.
std::string Vek272soft(uint16_t appReg);  // first-generation 271, keyed on the whole word
std::string Vek382soft(uint16_t appReg, const tCrcReader& crc);
std::string Vek7XXsoft(uint16_t appReg, const tCrcReader& crc);
std::string Vek493soft(uint16_t appReg, const tCrcReader& crc);
std::string Vek494soft(uint16_t appReg, const tCrcReader& crc);
std::string Dir3soft(uint16_t appReg);

// Hardware and application descriptions of the production windows (272, 381, 383, 384).
// model is the model code; botRev / appReg as detected.
std::string ModelText(uint8_t model, uint8_t botRev);
std::string AplicText(uint8_t model, uint16_t appReg, const tCrcReader& crc);

}  // namespace vek
