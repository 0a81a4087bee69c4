#pragma once
// The RTU keeps files, not a configuration: what differs between it and a file is whether the
// slot of that file's kind holds the very file, told by the slot's size and the checksum the
// RTU calculated over it, as an upload is checked. An application file belongs to "F1- Applic
// File", a module firmware container to "F3- Encaps File".
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "models/dir3type.h"
#include "report/cfgdiff.h"
#include "rtu/rtufiles.h"

namespace vek {

// The active slot of a container file's kind, from the banner in its header; raises naming
// the file when it is no RTU container or its header does not hold.
const tRtuSlot& RtuSlotOfFile(std::span<const uint8_t> file, const std::string& name);
// The differences between the slot (as its descriptor reads) and the file: "size" in bytes and
// "checksum" ($ and eight hex digits). deviceFirst: the slot is the comparison's first side.
std::vector<tCfgDiff> DiffRtuFile(const tRtuSlot& slot, const tDir3file& d,
                                  std::span<const uint8_t> file, bool deviceFirst);

}  // namespace vek
