#pragma once
// Shared types, colours and constants used by every subsystem.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>

namespace vek {

constexpr bool TT = true;
constexpr bool FF = false;

using tQuadByte = std::array<uint8_t, 4>;  // IPv4 address, index 0 = first octet
using tQuadChar = std::array<char, 4>;
using tByteSet = std::bitset<256>;

// Colours are 0xRRGGBB.
using TColor = uint32_t;
constexpr TColor Rgb(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }

constexpr TColor clGood = Rgb(0xD0, 0xFF, 0xD0);
constexpr TColor clGreen = clGood;
constexpr TColor clFail = Rgb(0xFF, 0x80, 0x80);
constexpr TColor clWarn = clFail;
constexpr TColor clOrange = Rgb(0xFF, 0xA0, 0x50);
constexpr TColor clYellow = Rgb(0xFF, 0x87, 0x0F);
constexpr TColor clBlue = Rgb(0x40, 0x80, 0xFF);
// Standard window-system colours the system refers to by name.
constexpr TColor clWindow = Rgb(0xFF, 0xFF, 0xFF);    // normal background of an edit field
constexpr TColor clBtnFace = Rgb(0xF0, 0xF0, 0xF0);   // normal face of panels and labels
constexpr TColor clLime = Rgb(0x00, 0xFF, 0x00);
constexpr TColor clRed = Rgb(0xFF, 0x00, 0x00);
constexpr TColor clWhite = Rgb(0xFF, 0xFF, 0xFF);
constexpr TColor clBlack = Rgb(0x00, 0x00, 0x00);
constexpr TColor clSilver = Rgb(0xC0, 0xC0, 0xC0);

// Month lengths: row 0 common year, row 1 leap year.
constexpr int cDayOfMon[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                  {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Packed 6-byte device time: day number since 2000-01-01 and milliseconds since midnight.
struct tZone {
  uint16_t Dat = 0;
  uint32_t Tim = 0;
  static constexpr int kSize = 6;
  void ToBytes(uint8_t* p) const {
    p[0] = Dat & 0xFF; p[1] = Dat >> 8;
    for (int i = 0; i < 4; ++i) p[2 + i] = (Tim >> (8 * i)) & 0xFF;
  }
  static tZone FromBytes(const uint8_t* p) {
    tZone z;
    z.Dat = uint16_t(p[0] | (p[1] << 8));
    z.Tim = uint32_t(p[2]) | (uint32_t(p[3]) << 8) | (uint32_t(p[4]) << 16) | (uint32_t(p[5]) << 24);
    return z;
  }
};

// Length-prefixed 8-bit strings: a std::string cut to the maximum length.
template <size_t N>
struct StrN {
  std::string s;
  StrN() = default;
  StrN(std::string v) : s(std::move(v)) { if (s.size() > N) s.resize(N); }
  operator const std::string&() const { return s; }
};
using Str40 = StrN<40>;
using Str255 = StrN<255>;

}  // namespace vek
