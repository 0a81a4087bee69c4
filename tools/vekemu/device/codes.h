#pragma once
// The device's own numbers: command codes and keys on the command register, fixed register and
// coil addresses, the bits of the status flag word, the 384's key bytes, the 493's module types
// and the option bits of the sequence record. Written down here from the device's documentation
// and kept apart from the master's tables, so that a wrong number on one side shows up as a
// failing conversation instead of being copied to the other.
#include <cstdint>

namespace vekemu {

// Registers and coils.
constexpr uint16_t kRegCmd = 15;            // command register; reads the boot state
constexpr uint16_t kRegEvent = 2560;        // newest event sample(s), 13 words each
constexpr uint16_t kRegRemote = 3328;       // remote-input block (7xx DX) / EX input words
constexpr uint16_t kCoilRemote = 0xB000;    // + n - 1: remote contact of input n
constexpr uint16_t kCoilActivate = 0xB100;  // + n - 1: activation request of input n

// Commands on register 15 (each after a 0).
constexpr uint16_t kCmdUnlock = 0x5AA5;  // opens configuration writes and stored-data commands
constexpr uint16_t kCmdStore = 0x8888;   // working configuration to EEPROM
constexpr uint16_t kCmdRestart = 0x9999;
constexpr uint16_t kCmdEraseEvents = 0xF417;

// Keys on register 15.
constexpr uint16_t kKeyReset = 0x81, kKeyHorn = 0x82, kKeyTest = 0x83, kKeyAck = 0x84,
                   kKeyTestOff = 0x85;
constexpr uint16_t kKeyUnman384 = 0x86;
constexpr uint16_t kKeyReset271 = 0x11, kKeyHorn271 = 0x22, kKeyTest271 = 0x33, kKeyAck271 = 0x44,
                   kKeyTestOff271 = 0x55;
// 384: 0x90 toggles the common output, 0x91-0x96 outputs 1-6, 0x97 freezes the lamps.
constexpr uint16_t kToggleCommon384 = 0x90;
constexpr uint16_t kFreezeLamps384 = 0x97;

// Status flag word StaFlg (the low three bits are the EEPROM state).
constexpr uint16_t kFlgTestPending = 0x0008;
constexpr uint16_t kFlgHornOn = 0x0010;
constexpr uint16_t kFlgClockSynced = 0x0020;  // 7xx, 383, 384 and the rack modules
constexpr uint16_t kFlgClockValid = 0x0020;   // 272, 381: the same bit means "clock valid"
constexpr uint16_t kFlgVirtual = 0x0080;
constexpr uint16_t kFlgOut1 = 0x0100, kFlgOut2 = 0x0200, kFlgCommon = 0x0800;
constexpr uint16_t kFlgOut3 = 0x1000, kFlgOut4 = 0x2000, kFlgOut5 = 0x4000, kFlgOut6 = 0x8000;

// 384 key bytes after the status record: KeySta (panel keys), RmkSta (remote keys).
constexpr uint8_t kKeyStaUnmanned = 0x04;
constexpr uint8_t kRmkUnmanned = 0x10;  // RESET 0x01, HORN 0x02, TEST 0x04, ACK 0x08 below it

// 493: module types in its slots (TypId1..TypId3).
constexpr uint16_t kModInput16 = 21, kModRelay8x5 = 76, kModRelay8x8 = 131;

// Option bits of the sequence record: TstBtn ...
constexpr uint16_t kTstBuzzer = 0x01, kTstOut1 = 0x02, kTstOut2 = 0x04, kTstVirtualLock = 0x20;
// ... and HrnBtn.
constexpr uint16_t kHrnToggle = 0x01, kHrnOut1 = 0x02, kHrnOut2 = 0x04, kHrnBuzzer = 0x08,
                   kHrnAlmOut1 = 0x10, kHrnAlmOut2 = 0x20, kHrnRngOut1 = 0x40, kHrnRngOut2 = 0x80;

}  // namespace vekemu
