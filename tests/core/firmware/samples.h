#pragma once
// Sample HEX files of both families shared by the image and mixer tests, and the combined files
// they give, worked out by hand (and checked with an independent script).
#include <string>

namespace fwsamples {

// A small-family application: header + 24 code bytes at 0x0048, fuse word at 0x400E.
inline const std::string kApp16 =
    ";PIC16F1938\n"
    ":10004800000000000000050201020304050607087D\n"
    ":10005800090A0B0C0D0E0F10111213141516171890\n"
    ":04400E00E43FFF1E6E\n"
    ":00000001FF\n";
// Its boot code: 20 bytes from 0x0000, the same fuse word and processor line.
inline const std::string kBoot16 =
    ":10000000A0A1A2A3A4A5A6A7A8A9AAABACADAEAF78\n"
    ":04001000B0B1B2B326\n"
    ":04400E00E43FFF1E6E\n"
    ":00000001FF\n"
    ";PIC16F1938\n";

// A large-family application at 0x0040 with its fuses split over two records of bank 0x30.
inline const std::string kApp18 =
    ";PIC18F46K22\n"
    ":020000040000FA\n"
    ":0C0040000000000000008A6531323334FB\n"
    ":0C004C0035363738393A3B3C3D3E3F40EA\n"
    ":020000040030CA\n"
    ":020000000022DC\n"
    ":0400040081000FC0A8\n"
    ":00000001FF\n";
inline const std::string kBoot18 =
    ":08000000EF10F000120034566D\n"
    ":020000040030CA\n"
    ":020000000022DC\n"
    ":00000001FF\n"
    ";PIC18F46K22\n";

// The combined small-family file of kApp16 and kBoot16: seven rows, the last one (0x0060..0x0067
// application, then fill) only half application.
inline const std::string kMixed16 =
    ":10000000A0A1A2A3A4A5A6A7A8A9AAABACADAEAF78\r\n"
    ":10001000B0B1B2B33F3F3F3F3F3F3F3F3F3F3F3F26\r\n"
    ":100020003F3F3F3F3F3F3F3F3F3F3F3F3F3F3F3FE0\r\n"
    ":100030003F3F3F3F3F3F3F3F3F3F3F3F3F3F3F3FD0\r\n"
    ":100040003F3F3F3F3F3F3F3FC400C100010005022B\r\n"
    ":100050000102030405060708090A0B0C0D0E0F1018\r\n"
    ":1000600011121314151617183F3F3F3F3F3F3F3FF4\r\n"
    ":04400E00E43FFF1E6E\r\n"
    ":00000001FF\r\n"
    ";PIC16F1938\r\n";

// The combined large-family file of kApp18 and kBoot18 with segment size 64.
inline const std::string kMixed18 =
    ";\r\n"
    ":020000040000FA\r\n"
    ":10000000EF10F000120034563F3F3F3F3F3F3F3F6D\r\n"
    ":100010003F3F3F3F3F3F3F3F3F3F3F3F3F3F3F3FF0\r\n"
    ":100020003F3F3F3F3F3F3F3F3F3F3F3F3F3F3F3FE0\r\n"
    ":100030003F3F3F3F3F3F3F3F3F3F3F3F3F3F3F3FD0\r\n"
    ":100040005900520001008A65313233343536373871\r\n"
    ":10005000393A3B3C3D3E3F403F3F3F3F3F3F3F3FC4\r\n"
    ":100060003F3F3F3F3F3F3F3F3F3F3F3F3F3F3F3FA0\r\n"
    ":100070003F3F3F3F3F3F3F3F3F3F3F3F3F3F3F3F90\r\n"
    ":020000040030CA\r\n"
    ":0800000000223F3F81000FC008\r\n"
    ":00000001FF\r\n"
    ";PIC18F46K22\r\n";

}  // namespace fwsamples
