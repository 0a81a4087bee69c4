#pragma once
// The link settings as the port window and vekcli read them from their fields, with one set of
// rules: a value out of its range, or a text that is not a number (an address that is not an
// IPv4 address), is refused with the field coloured and the error line naming why; nothing is
// opened or sent with another value than the one typed.
#include <cstdint>
#include <string>

#include "common/field.h"

namespace vek {

// Line settings of a serial open; parity is 'N', 'E' or 'O'.
struct TSerialSettings {
  std::string device;   // the path opened (the port text itself on this platform)
  int speedIndex = 4;   // index in the "Baud:" list
  int formatIndex = 0;  // index in the "Parity:" list of frame formats
  int baud = 19200;
  char parity = 'N';
  int dataBits = 8;
  int stopBits = 1;
  uint8_t node = 0xEE;  // ComNod
  int timeoutMs = 10;   // ComTmo: inter-character gap
  int blindMs = 200;    // ComBln: reply window
};

struct TNetSettings {
  std::string ip;
  uint16_t port = 502;
  uint8_t node = 1;
  int timeoutMs = 1;
  int blindMs = 2000;
};

// Port, speed and frame format from the lists (an index outside a list: its default), with
// the line settings the table gives them.
TSerialSettings SerialSettingsOf(const std::string& device, int speedIndex, int formatIndex);
// The settings of a serial connect: SerialSettingsOf, then "Node ID:" (0-255) and the
// time-out pair the speed uses, "Timeout (ms):" (1-50) and "Blind (ms):" (1-500): tmoLow and
// blnLow up to 19200, tmoHigh and blnHigh from 38400.
TSerialSettings ReadSerialSettings(const std::string& device, int speedIndex, int formatIndex,
                                   ILabelledField& node, ILabelledField& tmoLow,
                                   ILabelledField& blnLow, ILabelledField& tmoHigh,
                                   ILabelledField& blnHigh);
// The "Network" page: "Target IP:" normalised to four decimal numbers and written back,
// "Target Port:" (1-65535), "Node ID:" (1-31), "Timeout (ms):" (1-500), "Blind (ms):"
// (1-5000).
TNetSettings ReadNetSettings(ILabelledField& ip, ILabelledField& port, ILabelledField& node,
                             ILabelledField& tmo, ILabelledField& bln);

}  // namespace vek
