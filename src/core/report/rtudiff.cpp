/*
 * Finds the RTU slot a container file's kind belongs to, and compares a slot's descriptor with a
 * file by size and checksum. RtuSlotOfFile reads and checks the file first, and turns any read
 * error into one that names the file.
 */
#include "report/rtudiff.h"

#include <utility>

#include "common/basics.h"
#include "common/errors.h"
#include "rtu/rtubuild.h"

namespace vek {

const tRtuSlot& RtuSlotOfFile(std::span<const uint8_t> file, const std::string& name) {
  tDir3File f;
  try {
    f = ReadDir3File(file);
  } catch (const std::exception& e) {
    throw EVekError(name + " is no RTU application or module firmware file: " + e.what());
  }
  // Idf[0] is the banner's length and its text follows; ReadDir3File has already rejected lengths
  // over 39.
  const std::string banner(reinterpret_cast<const char*>(f.head.Idf.data()) + 1,
                           size_t(f.head.Idf[0]));
  // An application banner selects "F1", a module container banner "F3"; any other banner raises
  // below.
  const char* want = banner == cAppIdf ? "F1" : banner == cEncIdf ? "F3" : nullptr;
  if (!want)
    throw EVekError(name + " is no RTU application or module firmware file: its banner is \"" +
                    banner + "\"");
  return *FindRtuSlot(want);
}

std::vector<tCfgDiff> DiffRtuFile(const tRtuSlot& slot, const tDir3file& d,
                                  std::span<const uint8_t> file, bool deviceFirst) {
  std::vector<tCfgDiff> out;
  const auto differ = [&](const char* what, std::string inSlot, std::string inFile) {
    // Equal values produce no entry, so an identical file gives an empty list.
    if (inSlot == inFile) return;
    // Values arrive as slot then file; when the file is the comparison's first side they are
    // swapped, so the entry's third and fourth members always follow the comparison's order.
    if (!deviceFirst) std::swap(inSlot, inFile);
    out.push_back({slot.title, what, inSlot, inFile, slot.name});
  };
  differ("size", IntToStr(d.Siz), IntToStr(int64_t(file.size())));
  differ("checksum", "$" + IntToHex(d.Cal, 8), "$" + IntToHex(RtuFileChecksum(file), 8));
  return out;
}

}  // namespace vek
