#pragma once
// The rack RTU's two container files: the module firmware container (".rtum", up to 16 module
// images behind a vector table) and the RTU application file (".rtua"). Both are a 64-byte
// header (tDir3hed) and a body that ends in an 8-byte trailer (padded body length, checksum).
// The windows Dir3encap1 ("Dir3 Modul Firmware Encapsulator") and Dir3app1 ("Dir3 Application
// File Generator") build them from HEX and S-record images; vekcli builds the same files.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "firmware/image.h"
#include "forms/uimodel.h"
#include "models/dir3type.h"

namespace vek {

class TIniFile;

// The banners that name the two file kinds (length byte + text in the header's Idf).
constexpr const char* cEncIdf = "DORN-9000 Encapsulated Modul Firmware";
constexpr const char* cAppIdf = "DORN-9000 Application Firmware";
// The first two header words every RTU application build carries (tIdf Crl, Crh).
constexpr uint16_t cDir3AppCrl = 0x5AA5;
constexpr uint16_t cDir3AppCrh = 0xC33C;
// Whole-file limits: header + body + trailer.
constexpr uint32_t cEncBufMax = 131072;
constexpr uint32_t cAppBufMax = 262144;
// An image's length must fit the vector's 16-bit size field.
constexpr uint32_t cEncImageMax = 65535;

// Body checksum: the complement of the sum of the little-endian 32-bit words (the body is
// taken padded with zero bytes to a multiple of 4).
uint32_t Dir3Checksum(std::span<const uint8_t> body);
// Writes the bytes with the one atomic writer (WriteFileAtomic): a failed run never leaves a
// half-written file, and a link at path is written through to its target.
void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes);

// A container file as read back: its header, vector table (module containers) and body
// without the trailer.
struct tDir3File {
  tDir3hed head;
  std::array<tDir3ver, cEncMax> vec{};
  bool modules = false;  // a module container (Ver = cEncVer)
  std::vector<uint8_t> body;
};
// Reads and checks a container: header size and CRC, the body's length, trailer and checksum,
// and for a module container the vector table's CRC and that every image lies inside the body.
// Raises EVekError naming the first field that does not hold.
tDir3File ReadDir3File(std::span<const uint8_t> file);

// One container file under construction.
class TDir3Container {
 public:
  // limit: the whole file's maximum; vectors: a module container (body starts with the
  // 128-byte vector table).
  TDir3Container(uint32_t limit, bool vectors);
  // The predicted file size if an image of n bytes were added now.
  uint32_t Predict(uint32_t n) const;
  // Adds an image at the next 4-aligned body offset (module container: into vector index).
  // mesaj gets the size report. Raises the size and vector errors.
  void Add(int index, uint16_t ver, std::span<const uint8_t> image,
           const std::function<void(const std::string&)>& mesaj);
  // The whole file: header, body, trailer. ver is the header's Ver; age the creation time.
  std::vector<uint8_t> Finish(const std::string& idf, uint32_t age, uint16_t ver);
  uint32_t BodyLength() const { return uint32_t(body_.size()); }
  const std::array<tDir3ver, cEncMax>& Vectors() const { return vec_; }

 private:
  uint32_t limit_;
  bool vectors_;
  std::vector<uint8_t> body_;
  std::array<tDir3ver, cEncMax> vec_{};
};

// One row of the module window.
struct tDir3ModRow {
  const char* label;   // "Dov1 Firmware:"
  int vector;          // vector index (module kind)
  uint16_t model;      // firmware model (low byte of the image's Ver)
  int revision;        // the one allowed revision, -1: any
  uint32_t segment;    // the HEX loader's segment size
  const char* folder;  // default folder
};
// In the window's (and the body's) order: Dov1, 272v2, 381, 751, 752, 753, Loma60, 272 ExO,
// 381 ExO.
extern const std::array<tDir3ModRow, 9> cDir3ModRows;

// The module container from HEX files: files[i] for row i, empty = not included. Raises on the
// first error; nothing is written then. Returns the file's bytes.
std::vector<uint8_t> BuildEncap(TFwImage& image, const std::array<std::string, 9>& files,
                                TDateTime now);
// The application file from an S-record file.
std::vector<uint8_t> BuildApp(TFwImage& image, const std::string& mot, TDateTime now);

// Dialogs and clock of the two windows.
class IRtuBuildHost {
 public:
  virtual ~IRtuBuildHost() = default;
  virtual void Mesaj(const std::string& text) = 0;
  virtual void ClearError() = 0;
  virtual TDateTime Now() = 0;
  // True when the user chose a file; file holds the proposed name and receives the choice.
  virtual bool Dialog(bool save, const std::string& title, const std::string& filter,
                      const std::string& dir, std::string& file) = 0;
};

class TDir3encap1Model : public TFormModel {
 public:
  TDir3encap1Model(IRtuBuildHost& host, TFwImage& image);
  std::array<TField*, 9> Files{};   // "LabeledEdit0".."LabeledEdit8"
  std::array<TField*, 9> Checks{};  // "CheckBox0".."CheckBox8"
  TField& Dest;                     // "Rtu Modul Fw Encapsulator File:", "LabeledEdit50"
  TField& Process;                  // "Process Files"
  int width = 0;                    // window width kept in the settings
  void DoubleClick(TField& f);
  void ProcessFiles();
  void ReadNames(const TIniFile& ini);
  void WriteNames(TIniFile& ini) const;
  void FormShow() override;
  void FormClose() override;
  void SetIniPath(std::string p) { iniPath_ = std::move(p); }

 private:
  IRtuBuildHost& host_;
  TFwImage& image_;
  std::string iniPath_;
};

class TDir3app1Model : public TFormModel {
 public:
  TDir3app1Model(IRtuBuildHost& host, TFwImage& image);
  TField& Firm;     // "Dir3 Firmware:", "LabeledEdit1"
  TField& Dest;     // "Dir3 Application File:", "LabeledEdit50"
  TField& Process;  // "Process Files"
  void DoubleClick(TField& f);
  void ProcessFiles();
  void ReadNames(const TIniFile& ini);
  void WriteNames(TIniFile& ini) const;
  void FormShow() override;
  void FormClose() override;
  void SetIniPath(std::string p) { iniPath_ = std::move(p); }

 private:
  IRtuBuildHost& host_;
  TFwImage& image_;
  std::string iniPath_;
};

// "\Dorn9prod.ini" in the "\Dorn9" folder of the data directory.
std::string Dir3BuildIniPath();

}  // namespace vek
