#pragma once
// Codes written to the command register (15) of every device. Every command is written as 0
// and then the code; configuration writes and commands that change stored data put the unlock
// word in between (0, xCmdEnb, code).
#include <cstdint>

namespace vek {

constexpr uint16_t cRegCmd = 15;      // command register
constexpr uint16_t xCmdEnb = 0x5AA5;  // unlock: permits the next configuration write or command
constexpr uint16_t xCmdEep = 0x8888;  // store the working configuration in EEPROM
constexpr uint16_t xCmdRes = 0x9999;  // restart the device
constexpr uint16_t xCmdErs = 0xF417;  // erase the event log (494)
// 384 only: the calibration record and the stored configuration.
constexpr uint16_t xCmdBurnCal = 0x7753;   // store the working calibration, then restart
constexpr uint16_t xCmdEraseCal = 0x5A5C;  // erase the stored calibration, then restart
constexpr uint16_t xCmdEraseEep = 0x5A5E;  // erase the stored configuration, then restart

}  // namespace vek
