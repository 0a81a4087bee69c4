#pragma once
// Frames as text and back, and the Modbus RTU checksum appended to a frame.
#include <cstdint>
#include <sstream>
#include <string>

#include "common/basics.h"
#include "comms/transactor.h"

namespace vektest {

using vek::Bytes;

// "EE 03 00 64": upper-case hex bytes separated by single spaces.
inline std::string Hex(const Bytes& b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (uint8_t c : b) {
    if (!s.empty()) s += ' ';
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

inline Bytes FromHex(const std::string& s) {
  Bytes b;
  std::istringstream in(s);
  std::string t;
  while (in >> t) b.push_back(uint8_t(std::stoi(t, nullptr, 16)));
  return b;
}

// The frame with its CRC, low byte first.
inline Bytes WithCrc(Bytes b) {
  const uint16_t c = vek::CrcofBin(b.data(), int32_t(b.size()), 0xFFFF);
  b.push_back(uint8_t(c & 0xFF));
  b.push_back(uint8_t(c >> 8));
  return b;
}

}  // namespace vektest
