/*
 * Builds the RTU's module firmware container and application file, and runs the two windows that
 * name their inputs. TDir3Container gathers images into a body, each padded to 4 bytes and, in a
 * module container, recorded in a vector table at the body's start. Finish then writes that table,
 * appends the trailer and puts the header with its CRC in front. BuildEncap and BuildApp load
 * images through TFwImage, check model and revision, and feed a container. The window models call
 * them from Process Files, write the result through WriteFileReplacing, and keep the named files
 * in an ini file read on show and written on close.
 */
#include "rtu/rtubuild.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/basics.h"
#include "common/errors.h"
#include "common/ini.h"
#include "common/paths.h"
#include "models/record.h"

namespace vek {

namespace {

constexpr uint32_t kHeader = 64, kTrailer = 8, kVecBytes = 128;

uint32_t Pad4(uint32_t n) {
  // Rounds up to a multiple of 4: 5 gives 8, 8 stays 8, 0 stays 0.
  return (n + 3) & ~3u;
}

// Both writers store little-endian, as ReadDir3File's Le32 reads them back.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

std::string Kb(uint32_t n) {
  // Bytes and rounded-up kilobytes: 1500 gives "1500/2K", 1024 gives "1024/1K"; the 64-bit sum
  // keeps values near the 32-bit maximum from wrapping.
  return IntToStr(n) + "/" + IntToStr((uint64_t(n) + 1023) / 1024) + "K";
}

constexpr const char* kHexFilter = "(*.hex) Modul Firmware Files|*.hex|(*.*) All files|*.*";
constexpr const char* kEncFilter = "(*.rtum) Modul Files|*.rtum|(*.*) All Files|*.*";
constexpr const char* kMotFilter = "(*.mot) Dir3 Firmware Files|*.mot|(*.*) All files|*.*";
constexpr const char* kAppFilter = "(*.rtua) Dir3 Application Files|*.rtua|(*.*) All Files|*.*";
constexpr const char* kSaveTitle = "Save DORN Encapsulated Modul File";

std::string FolderOf(const std::string& f) {
  const auto p = std::filesystem::path(f).parent_path();
  return p.string();
}

// The folder a dialog starts in: the named file's folder when it exists, else the default.
std::string StartDir(const std::string& named, const std::string& def, bool create) {
  const std::string d = FolderOf(named);
  std::error_code ec;
  if (!d.empty() && std::filesystem::is_directory(d, ec)) return d;
  // A default not starting with a backslash is used as given; one with a backslash names a data
  // folder, which is created first when create is set.
  if (def.empty() || def[0] != '\\') return def;
  return create ? paths::ForceDataFolder(def) : paths::DataFolder(def);
}

}  // namespace

// Row order is the window's order and indexes files in BuildEncap; the two ExO rows share model
// number and folder with their older rows but accept only revision 22 instead of 20.
const std::array<tDir3ModRow, 9> cDir3ModRows = {{
    {"Dov1 Firmware:", nMdlLpt, cLpt1Fid, -1, 64, "\\Dorn9\\Lpt1firm"},
    {"Vek272v2 Firmware:", nMdl272, 70, 20, 32, "\\Vek272\\Firmware"},
    {"Vek381 Firmware:", nMdl381, 88, 20, 32, "\\Vek381\\Firmware"},
    {"Vek751 Firmware:", nMdl751, 132, -1, 64, "\\Vek751\\Firmware"},
    {"Vek752 Firmware:", nMdl752, 131, -1, 64, "\\Vek752\\Firmware"},
    {"Vek753 Firmware:", nMdl753, 138, -1, 64, "\\Vek753\\Firmware"},
    {"Loma60 Firmware:", nMdl494, 110, -1, 64, "\\Vek494\\Firmware"},
    {"Vek272v2 ExO (2023 and further) Firmware:", nMdlX272, 70, 22, 64, "\\Vek272\\Firmware"},
    {"Vek381 ExO (2023 and further) Firmware:", nMdlX381, 88, 22, 64, "\\Vek381\\Firmware"},
}};

void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes) {
  WriteFileAtomic(path, std::string(bytes.begin(), bytes.end()));
}

TDir3Container::TDir3Container(uint32_t limit, bool vectors)
    : limit_(limit), vectors_(vectors), body_(vectors ? kVecBytes : 0, 0) {}

uint32_t TDir3Container::Predict(uint32_t n) const {
  // The image is stored padded to 4 bytes: the limit holds for what is written.
  return BodyLength() + Pad4(n) + kHeader + kTrailer;
}

void TDir3Container::Add(int index, uint16_t ver, std::span<const uint8_t> image,
                         const std::function<void(const std::string&)>& mesaj) {
  const uint32_t n = uint32_t(image.size());
  const uint32_t p = Predict(n);
  // The size report goes out before the limit check, so the user sees the sizes even when the
  // image is refused.
  if (mesaj) mesaj("File: " + Kb(n) + "   " + "Encapsulation: " + Kb(p) + " ");
  // All checks come before the body changes, so a refused image leaves the container as it was.
  if (p > limit_)
    throw EVekError("Encapfile Size Exceeded: " + IntToStr(p) + " > " + IntToStr(limit_));
  if (vectors_) {
    if (n > cEncImageMax)
      throw EVekError("Modul Image Size Exceeded: " + IntToStr(n) + " > " + IntToStr(cEncImageMax));
    if (index < 0 || index >= cEncMax)
      throw EVekError("Encapfile Vector Range: " + IntToStr(index) + "/" + IntToStr(cEncMax));
    // The offset is the body length before this image; every earlier image was padded, so it is a
    // multiple of 4.
    vec_[size_t(index)] = {ver, uint16_t(n), BodyLength()};
  }
  body_.insert(body_.end(), image.begin(), image.end());
  // Zero padding keeps the next offset and the final body length 4-aligned.
  body_.resize(body_.size() + (Pad4(n) - n), 0);
}

std::vector<uint8_t> TDir3Container::Finish(const std::string& idf, uint32_t age, uint16_t ver) {
  tDir3hed h;
  h.Vsz = cEncMax;
  if (vectors_) {
    std::vector<uint8_t> table;
    for (const auto& v : vec_) {
      const auto b = ToBytes(v);
      table.insert(table.end(), b.begin(), b.end());
    }
    h.Vrc = CrcofBin(table.data(), int32_t(table.size()), 0xFFFF);
    // The serialized table overwrites the reserved bytes at the body's start; its CRC covers the
    // table alone.
    std::copy(table.begin(), table.end(), body_.begin());
  }
  const uint32_t l = BodyLength();  // always a multiple of 4 here
  // The checksum covers the body without the trailer, as ReadDir3File recomputes it.
  const uint32_t sum = Dir3Checksum(body_);
  body_.resize(l + kTrailer, 0);
  // Trailer: the body length, then the checksum, both little-endian 32-bit.
  Put32(body_, l, l);
  Put32(body_, l + 4, sum);
  h.SetIdf(idf);
  h.Age = age;
  // Siz now includes the trailer, so it equals l + 8.
  h.Siz = BodyLength();
  h.Sum = sum;
  h.Ver = ver;
  h.Hsz = uint16_t(kHeader);
  auto head = ToBytes(h);
  // The header CRC covers its first 62 bytes and is stored in bytes 62 and 63.
  Put16(head, 62, CrcofBin(head.data(), 62, 0xFFFF));
  head.insert(head.end(), body_.begin(), body_.end());
  return head;
}

std::vector<uint8_t> BuildEncap(TFwImage& image, const std::array<std::string, 9>& files,
                                TDateTime now) {
  TDir3Container c(cEncBufMax, true);
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].empty()) continue;
    const tDir3ModRow& r = cDir3ModRows[i];
    // Each row's file is loaded with that row's segment size.
    image.HexLoader(files[i], false, r.segment);
    const uint16_t ver = image.Idf().Ver;
    // Example: Ver 0x1446 has model 0x46 = 70 and revision 0x14 = 20, matching the Vek272v2 row.
    if ((ver & 0xFF) != r.model) throw EVekError("Firmware Model mismatch: " + InttoTerso(ver));
    if (r.revision >= 0 && (ver >> 8) != r.revision)
      throw EVekError("Firmware Version mismatch: " + InttoTerso(ver));
    // The row's vector, not the row number, chooses the table entry.
    c.Add(r.vector, ver, image.Application(), image.Mesaj);
  }
  // With every row empty the result holds only the zeroed vector table.
  return c.Finish(cEncIdf, DateTimetoBase(now), cEncVer);
}

std::vector<uint8_t> BuildApp(TFwImage& image, const std::string& mot, TDateTime now) {
  if (mot.empty()) throw EVekError("No Dir3 Firmware file named");
  TDir3Container c(cAppBufMax, false);
  image.MotLoader(mot, cRtuSeg);
  const tIdf idf = image.Idf();
  // The low byte of Ver must be the application model.
  if ((idf.Ver & 0xFF) != cDir3App)
    throw EVekError("Firmware model mismatch: " + InttoTerso(idf.Ver));
  c.Add(0, idf.Ver, image.Application(), image.Mesaj);
  // The marker words are checked after Add, so a size error is reported before a marker mismatch.
  if (idf.Crl != cDir3AppCrl) throw EVekError("Application CrcLo mismatch");
  if (idf.Crh != cDir3AppCrh) throw EVekError("Application CrcHi mismatch");
  // Bytes swapped: Ver 0x1234 is stored as 0x3412 in the header.
  const uint16_t swapped = uint16_t((idf.Ver << 8) | (idf.Ver >> 8));
  return c.Finish(cAppIdf, DateTimetoBase(now), swapped);
}

std::string Dir3BuildIniPath() {
  return paths::ForceDataFolder("\\Dorn9") + "/Dorn9prod.ini";
}

// ---- the module window ------------------------------------------------------------------------

TDir3encap1Model::TDir3encap1Model(IRtuBuildHost& host, TFwImage& image)
    : TFormModel("Dir3encap1", "Dir3 Modul Firmware Encapsulator"),
      Dest(Add("LabeledEdit50", TFieldKind::Edit, "Rtu Modul Fw Encapsulator File:")),
      Process(Add("Process", TFieldKind::Button, "Process Files")),
      host_(host),
      image_(image) {
  // Rows are "LabeledEdit0".."LabeledEdit8" with "CheckBox0".."CheckBox8"; every row starts
  // checked.
  for (size_t i = 0; i < 9; ++i) {
    Files[i] = &Add("LabeledEdit" + IntToStr(int64_t(i)), TFieldKind::Edit, cDir3ModRows[i].label);
    Checks[i] = &Add("CheckBox" + IntToStr(int64_t(i)), TFieldKind::CheckBox);
    Checks[i]->SetChecked(true);
  }
  Process.OnClick = [this](TField&) { ProcessFiles(); };
}

void TDir3encap1Model::DoubleClick(TField& f) {
  std::string file = f.Text();
  // The destination opens a save dialog in its folder, or in "\Dorn9\Encaps" when that folder does
  // not exist.
  if (&f == &Dest) {
    if (host_.Dialog(true, kSaveTitle, kEncFilter, StartDir(file, "\\Dorn9\\Encaps", true), file))
      f.SetText(file);
    return;
  }
  for (size_t i = 0; i < 9; ++i) {
    if (Files[i] != &f) continue;
    if (host_.Dialog(false, "Select Modul Firmware File", kHexFilter,
                     StartDir(file, cDir3ModRows[i].folder, true), file))
      f.SetText(file);
  }
}

void TDir3encap1Model::ProcessFiles() {
  host_.ClearError();
  std::array<std::string, 9> files;
  for (size_t i = 0; i < 9; ++i)
    if (Checks[i]->Checked()) files[i] = Files[i]->Text();
  const std::string dest = Dest.Text();
  if (dest.empty()) throw EVekError("No destination file named");
  const auto bytes = BuildEncap(image_, files, host_.Now());
  // The file is written only after BuildEncap returns, so a failed build writes nothing.
  WriteFileReplacing(dest, bytes);
  host_.Mesaj("Complete: " + dest);
}

void TDir3encap1Model::ReadNames(const TIniFile& ini) {
  for (size_t i = 0; i < 9; ++i) {
    const std::string n = IntToStr(int64_t(i));
    Files[i]->SetText(ini.ReadString("ModFiles", "LabeledEdit" + n, ""));
    // A row missing from the ini counts as checked.
    Checks[i]->SetChecked(ini.ReadBool("ModFiles", "CheckBox" + n, true));
  }
  Dest.SetText(ini.ReadString("ModFiles", "LabeledEdit50", ""));
  // A missing width reads 0, and WriteNames stores only positive widths.
  width = ini.ReadInteger("ModFiles", "Dir3encap1", 0);
}

void TDir3encap1Model::WriteNames(TIniFile& ini) const {
  for (size_t i = 0; i < 9; ++i) {
    const std::string n = IntToStr(int64_t(i));
    ini.WriteString("ModFiles", "LabeledEdit" + n, Files[i]->Text());
    ini.WriteBool("ModFiles", "CheckBox" + n, Checks[i]->Checked());
  }
  ini.WriteString("ModFiles", "LabeledEdit50", Dest.Text());
  if (width > 0) ini.WriteInteger("ModFiles", "Dir3encap1", width);
}

void TDir3encap1Model::FormShow() {
  // A path set with SetIniPath takes the place of the default one.
  ReadNames(TIniFile(iniPath_.empty() ? Dir3BuildIniPath() : iniPath_));
}

void TDir3encap1Model::FormClose() {
  TIniFile ini(iniPath_.empty() ? Dir3BuildIniPath() : iniPath_);
  WriteNames(ini);
  // The written values reach the file only through UpdateFile.
  ini.UpdateFile();
}

// ---- the application window -------------------------------------------------------------------

TDir3app1Model::TDir3app1Model(IRtuBuildHost& host, TFwImage& image)
    : TFormModel("Dir3app1", "Dir3 Application File Generator"),
      Firm(Add("LabeledEdit1", TFieldKind::Edit, "Dir3 Firmware:")),
      Dest(Add("LabeledEdit50", TFieldKind::Edit, "Dir3 Application File:")),
      Process(Add("Process", TFieldKind::Button, "Process Files")),
      host_(host),
      image_(image) {
  Process.OnClick = [this](TField&) { ProcessFiles(); };
}

void TDir3app1Model::DoubleClick(TField& f) {
  std::string file = f.Text();
  if (&f == &Firm) {
    // An empty field proposes a name; the start folder comes from the field's own text, so the
    // proposed name never moves the dialog.
    if (file.empty()) file = "Dir3boot.mot";
    if (host_.Dialog(false, "Select Dir3 Firmware File", kMotFilter,
                     StartDir(f.Text(), "../Dir3ws/Dir3ws/Release_App", false), file))
      f.SetText(file);
  } else if (&f == &Dest) {
    if (file.empty()) file = "Dir3app-61034.rtua";
    if (host_.Dialog(true, kSaveTitle, kAppFilter, StartDir(f.Text(), "\\Dorn9\\Aplics", true),
                     file))
      f.SetText(file);
  }
}

void TDir3app1Model::ProcessFiles() {
  host_.ClearError();
  const std::string dest = Dest.Text();
  if (dest.empty()) throw EVekError("No destination file named");
  // BuildApp raises when no firmware file is named, before any loading.
  const auto bytes = BuildApp(image_, Firm.Text(), host_.Now());
  WriteFileReplacing(dest, bytes);
  host_.Mesaj("Complete: " + dest);
}

void TDir3app1Model::ReadNames(const TIniFile& ini) {
  // Missing keys leave both fields empty.
  Firm.SetText(ini.ReadString("AppFiles", "LabeledEdit1", ""));
  Dest.SetText(ini.ReadString("AppFiles", "LabeledEdit50", ""));
}

void TDir3app1Model::WriteNames(TIniFile& ini) const {
  ini.WriteString("AppFiles", "LabeledEdit1", Firm.Text());
  ini.WriteString("AppFiles", "LabeledEdit50", Dest.Text());
}

void TDir3app1Model::FormShow() {
  ReadNames(TIniFile(iniPath_.empty() ? Dir3BuildIniPath() : iniPath_));
}

void TDir3app1Model::FormClose() {
  TIniFile ini(iniPath_.empty() ? Dir3BuildIniPath() : iniPath_);
  WriteNames(ini);
  ini.UpdateFile();
}

}  // namespace vek
