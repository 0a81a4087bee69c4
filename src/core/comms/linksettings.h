#pragma once
// The link settings as the port window and vekcli read them from their fields, with one set of
// rules: a value out of its range, or a text that is not a number (an address that is not an
// IPv4 address), is refused with the field coloured and the error line naming why; nothing is
// opened or sent with another value than the one typed.
#include <array>
#include <cstdint>
#include <string>

#include "common/field.h"

namespace vek {

// The link settings in the port window's settings section: key (the control's name) and
// first-start default text. Port, speed index, format index, then the numeric fields in the
// order of tLinkFields.
struct TLinkKey {
  const char* key;
  const char* def;
};
inline constexpr std::array<TLinkKey, 14> cLinkKeys = {{
    {"ComboBox1", ""},
    {"ComboBox2", "4"},
    {"ComboBox3", "0"},
    {"LabeledEdit1", "$EE"},
    {"LabeledEdit10", "10"},
    {"LabeledEdit11", "200"},
    {"LabeledEdit20", "5"},
    {"LabeledEdit21", "200"},
    {"LabeledEdit30", ""},
    {"LabeledEdit31", "502"},
    {"LabeledEdit32", "1"},
    {"LabeledEdit33", "1"},
    {"LabeledEdit34", "2000"},
    {"LabeledEdit12", "5"},
}};
// Where the numeric fields start in cLinkKeys.
inline constexpr size_t cLinkFieldKeys = 3;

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
  int silenceUs = 5000; // silence before a request (never below the standard's 3.5 characters)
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
// blnLow up to 19200, tmoHigh and blnHigh from 38400; and "Silence (ms):" (ReadSilence).
TSerialSettings ReadSerialSettings(const std::string& device, int speedIndex, int formatIndex,
                                   ILabelledField& node, ILabelledField& tmoLow,
                                   ILabelledField& blnLow, ILabelledField& tmoHigh,
                                   ILabelledField& blnHigh, ILabelledField& silence);
// "Silence (ms):", the quiet time before each serial request: a number of milliseconds from 0
// to 50, fractions allowed ("1.75"), in microseconds. Values below the standard's 3.5
// characters at the line's speed (at least 1.75 ms) give that: 0 asks for a "fast line".
int ReadSilence(ILabelledField& silence);
// The "Network" page: "Target IP:" normalised to four decimal numbers and written back,
// "Target Port:" (1-65535), "Node ID:" (1-31), "Timeout (ms):" (1-500), "Blind (ms):"
// (1-5000).
TNetSettings ReadNetSettings(ILabelledField& ip, ILabelledField& port, ILabelledField& node,
                             ILabelledField& tmo, ILabelledField& bln);

}  // namespace vek
