/*
 * Looks up and prints entries of the speed and frame-format tables by list index. Each lookup
 * scans the rows in table order and returns -1 when none matches; the list texts join entries in
 * that same order, and the remaining helpers turn a row's port settings into a parity letter and
 * bit counts.
 */
#include "comms/portformats.h"

#include <algorithm>
#include <cctype>

namespace vek {

int32_t SpeedIndexOf(int32_t baud) {
  for (size_t i = 0; i < cSpeeds.size(); ++i)
    if (cSpeeds[i].bps == baud) return int32_t(i);
  return -1;
}

int32_t FormatIndexOf(const std::string& format) {
  // A lowercased copy lets "8E1" match the stored lowercase name "8e1".
  std::string f = format;
  std::transform(f.begin(), f.end(), f.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (size_t i = 0; i < cFormats.size(); ++i)
    if (f == cFormats[i].name) return int32_t(i);
  return -1;
}

std::string SpeedListText(const std::string& sep) {
  std::string t;
  // The separator goes only before the second and later entries: t is empty only while the first
  // is added.
  for (const TSpeedRow& r : cSpeeds) t += (t.empty() ? "" : sep) + std::to_string(r.bps);
  return t;
}

std::string FormatListText(const std::string& sep) {
  std::string t;
  for (const TFormatRow& r : cFormats) t += (t.empty() ? "" : sep) + r.name;
  return t;
}

char ParityLetter(TParity p) {
  switch (p) {
    case paNone:
      return 'N';
    case paOdd:
      return 'O';
    case paEven:
      return 'E';
    case paMark:
      return 'M';
    case paSpace:
      return 'S';
  }
  // A value outside the five cases falls back to 'N'.
  return 'N';
}

int DataBitCount(TDatabits d) {
  return CommDataBits[d];
}

int StopBitCount(TStopbits s) {
  return s == sb20 ? 2 : 1;
}

}  // namespace vek
