/*
 * Turns the port window's list indices and field texts into serial and network link settings.
 * SerialSettingsOf maps speed and format indices to line settings from the tables, and
 * ReadSerialSettings builds on it with the node and time-out fields, read through the strict range
 * readers. ReadSilence turns fractional milliseconds into microseconds.
 */
#include "comms/linksettings.h"

#include "common/basics.h"
#include "comms/portformats.h"

namespace vek {

TSerialSettings SerialSettingsOf(const std::string& device, int speedIndex, int formatIndex) {
  TSerialSettings s;
  s.device = device;  // Linux opens the path itself; COM names are not rewritten
  // An index outside a list falls back to that list's default instead of failing.
  if (speedIndex < 0 || speedIndex >= int(cSpeeds.size())) speedIndex = cDefaultSpeedIndex;
  if (formatIndex < 0 || formatIndex >= int(cFormats.size())) formatIndex = cDefaultFormatIndex;
  s.speedIndex = speedIndex;
  s.formatIndex = formatIndex;
  const TFormatRow& format = cFormats[size_t(formatIndex)];
  s.baud = cSpeeds[size_t(speedIndex)].bps;
  s.parity = ParityLetter(format.parity);
  s.dataBits = DataBitCount(format.dataBits);
  s.stopBits = StopBitCount(format.stopBits);
  return s;
}

TSerialSettings ReadSerialSettings(const std::string& device, int speedIndex, int formatIndex,
                                   ILabelledField& node, ILabelledField& tmoLow,
                                   ILabelledField& blnLow, ILabelledField& tmoHigh,
                                   ILabelledField& blnHigh, ILabelledField& silence) {
  TSerialSettings s = SerialSettingsOf(device, speedIndex, formatIndex);
  // Speed indices below cHighSpeedIndex read the low-speed time-out pair; the others read the
  // high-speed pair.
  const bool low = s.speedIndex < cHighSpeedIndex;
  s.node = uint8_t(LbEdttoIntStrict(node, 0, 255));
  s.timeoutMs = LbEdttoIntStrict(low ? tmoLow : tmoHigh, 1, 50);
  s.blindMs = LbEdttoIntStrict(low ? blnLow : blnHigh, 1, 500);
  s.silenceUs = ReadSilence(silence);
  return s;
}

int ReadSilence(ILabelledField& silence) {
  const std::string t = TrimSpace(silence.Text());
  double ms = 0;
  if (!TryStrToFloat(t, ms)) RefuseField(silence, "'" + t + "' is not a number", 0, 50);
  // The negated test also rejects a NaN, which fails both comparisons.
  if (!(ms >= 0 && ms <= 50)) RefuseField(silence, "Range Check", 0, 50);
  silence.SetColor(clWindow);
  // Rounds to the nearest microsecond: "1.75" gives 1750.5, stored as 1750.
  return int(ms * 1000 + 0.5);
}

TNetSettings ReadNetSettings(ILabelledField& ip, ILabelledField& port, ILabelledField& node,
                             ILabelledField& tmo, ILabelledField& bln) {
  TNetSettings s;
  s.ip = InttoIPform(LbEdttoIpformStrict(ip));
  // The normalised address is written back so that the field shows the form actually used.
  ip.SetText(s.ip);
  s.port = uint16_t(LbEdttoIntStrict(port, 1, 65535));
  s.node = uint8_t(LbEdttoIntStrict(node, 1, 31));
  s.timeoutMs = LbEdttoIntStrict(tmo, 1, 500);
  s.blindMs = LbEdttoIntStrict(bln, 1, 5000);
  return s;
}

}  // namespace vek
