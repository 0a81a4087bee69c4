#pragma once
// RTU files as the RTU checks them after an upload, made by the tests' own arithmetic: any
// bytes (at least 72) turned into a file the RTU finds valid, keeping their length.
#include <cstdint>
#include <string>

#include "comms/transactor.h"

namespace vektest {

inline void PutLe(vek::Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The header's size, version fields and CRC, the stored checksum and the trailer written over
// the bytes; the body between stays as given.
inline vek::Bytes Sealed(vek::Bytes f) {
  if (f.size() < 72) f.resize(72);
  const size_t size = f.size(), trailer = size - 8;
  uint32_t sum = 0;
  for (size_t at = 64; at < trailer; ++at) sum += uint32_t(f[at]) << (8 * ((at - 64) % 4));
  sum = ~sum;
  PutLe(f, 44, uint32_t(size - 64), 4);
  PutLe(f, 48, sum, 4);
  PutLe(f, 54, 64, 2);
  PutLe(f, trailer, uint32_t(trailer - 64), 4);
  PutLe(f, trailer + 4, sum, 4);
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < 62; ++i) {
    crc ^= f[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  PutLe(f, 62, crc, 2);
  return f;
}

}  // namespace vektest
