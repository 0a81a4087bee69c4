#pragma once
// The serial line settings a user can pick: the port window's "Baud:" list and its "Parity:"
// list of frame formats, by list index. Each row says what the entry means in numbers and how
// the port is programmed for it; the window's lists, the settings file, vekcli's options and
// the master's serial open all index these two tables.
#include <array>
#include <cstdint>
#include <string>

#include "comms/comms.h"

namespace vek {

struct TSpeedRow {
  int32_t bps;         // bits per second, as listed
  TBaudrate baudrate;  // the port setting
};
inline constexpr std::array<TSpeedRow, 8> cSpeeds = {{
    {1200, br1200},
    {2400, br2400},
    {4800, br4800},
    {9600, br9600},
    {19200, br19200},
    {38400, br38400},
    {57600, br57600},
    {115200, br115200},
}};
// Index of the speed a new setting starts with (19200).
inline constexpr int32_t cDefaultSpeedIndex = 4;
// First speed index that uses the high-speed time-out pair (38400).
inline constexpr int32_t cHighSpeedIndex = 5;

struct TFormatRow {
  const char* name;  // as listed, e.g. "8e1"
  TParity parity;
  TDatabits dataBits;
  TStopbits stopBits;
};
inline constexpr std::array<TFormatRow, 6> cFormats = {{
    {"8n1", paNone, da8, sb10},
    {"8e1", paEven, da8, sb10},
    {"8o1", paOdd, da8, sb10},
    {"8n2", paNone, da8, sb20},
    {"8e2", paEven, da8, sb20},
    {"8o2", paOdd, da8, sb20},
}};
// Index of the frame format a new setting starts with ("8n1").
inline constexpr int32_t cDefaultFormatIndex = 0;

// Index of a speed in the "Baud:" list, -1 when it is not listed.
int32_t SpeedIndexOf(int32_t baud);
// Index of a frame format ("8n1", case-insensitive) in the "Parity:" list, -1 when unknown.
int32_t FormatIndexOf(const std::string& format);
// The lists as text, entries joined by sep: "1200, 2400, ..." and "8n1, 8e1, ...".
std::string SpeedListText(const std::string& sep);
std::string FormatListText(const std::string& sep);
// A format row in plain numbers: parity 'N', 'E', 'O', 'M' or 'S'; data and stop bits
// (1.5 stop bits count as 1).
char ParityLetter(TParity p);
int DataBitCount(TDatabits d);
int StopBitCount(TStopbits s);

// Columns of the two tables, by list index, for code that programs the port.
namespace detail {
template <typename Row, size_t N, typename F>
constexpr auto Column(const std::array<Row, N>& rows, F pick) {
  std::array<decltype(pick(rows[0])), N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = pick(rows[i]);
  return out;
}
}  // namespace detail
inline constexpr auto cBaud =
    detail::Column(cSpeeds, [](const TSpeedRow& r) { return r.baudrate; });
inline constexpr auto cBaudRates =
    detail::Column(cSpeeds, [](const TSpeedRow& r) { return r.bps; });
inline constexpr auto cParity =
    detail::Column(cFormats, [](const TFormatRow& r) { return r.parity; });
inline constexpr auto cData =
    detail::Column(cFormats, [](const TFormatRow& r) { return r.dataBits; });
inline constexpr auto cStop =
    detail::Column(cFormats, [](const TFormatRow& r) { return r.stopBits; });
inline constexpr auto cFormatNames =
    detail::Column(cFormats, [](const TFormatRow& r) { return r.name; });

}  // namespace vek
