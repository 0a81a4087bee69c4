#pragma once
// The command-line settings of the rack RTU's file system (rtu/files.h).
#include <cstdint>
#include <map>
#include <string>

namespace vekemu {

// What the command line sets about the file system.
struct RtuFileOptions {
  int AcceptMax = -1;           // bytes taken of each written block (-1: all; 0: none)
  int VerifyMs = 300;           // busy after the last write, then the slot is checked
  int EraseMs = 1000;           // duration of an erase command
  bool EraseFail = false;       // every erase command ends failed, the files kept
  uint32_t Capacity = 1048576;  // space of every slot, unless set per slot
  std::map<std::string, uint32_t> Capacities;  // slot name ("B1") -> space
  std::map<std::string, std::string> Presets;  // slot name -> file loaded at power-up
  uint32_t BadResume = 0;  // the write position of a slot being written reads this much too far
};

}  // namespace vekemu
