// Event records as viewer lines.
#include "isa/event.h"

namespace vek {

const char* EventTypeText(uint16_t typ) {
  // The index is the type code, and the table holds 22 entries for codes 0 to 21. Codes 32 and 33
  // have their own texts, and every other code gives "UNDEF".
  static const char* const kTexts[] = {
      "UNDEF",       "SET",        "CLEAR",   "POWER",    "TIME VALID", "CONFIG",
      "USER",        "HUGETEST",   "HUGEFIN", "ERASELOG", "TIME SHIFT", "IRIG-B SYNC",
      "IRIG-B FAIL", "QUERY FAIL", "UNDEF",   "UNDEF",    "ALARM",      "MOMENTARY",
      "ACKNOWLEDGE", "RINGBACK",   "RESET",   "NORMAL"};
  if (typ < sizeof kTexts / sizeof kTexts[0]) return kTexts[typ];
  if (typ == 32) return "FORCED";
  if (typ == 33) return "RELEASED";
  return "UNDEF";
}

TDateTime EventMoment(uint16_t dat, uint32_t tim) {
  TDateTime t = EncodeDateTime(2000, 1, 1);
  // Days and milliseconds are added in 64 bits. Example: dat 1 with tim 3600000 gives 2000-01-02
  // 01:00:00.000.
  t.ms += int64_t(dat) * 86400000 + int64_t(tim);
  return t;
}

void TEventLog::ShowEvent(const tVekEvn& e) {
  if (e.Seq == 0) return;
  const std::string t = " Seq=" + std::to_string(e.Seq) + " " + EventTypeText(e.Typ);
  const TDateTime at = EventMoment(e.Dat, e.Tim);
  if (IsSystemEvent(e.Typ)) {
    AddEvent(t, at);
    return;
  }
  // Bit k of group g is channel 16*g+k+1, so bit 0 of Dif23 is channel 17. A channel event with no
  // bit set adds no line.
  const uint16_t dif[3] = {e.Dif01, e.Dif23, e.Dif45};
  for (int g = 0; g < 3; ++g)
    for (int k = 0; k < 16; ++k)
      if ((dif[g] >> k) & 1) AddEvent(t + " Channel=" + std::to_string(16 * g + k + 1), at);
}

void TEventLog::ShowSekans(const tVekSek& s) {
  // Copies the fields the two records share, so entries of a stored log print exactly like live
  // events.
  tVekEvn e;
  e.Seq = s.Seq;
  e.Typ = s.Typ;
  e.Dat = s.Dat;
  e.Tim = s.Tim;
  e.Dif01 = s.Dif01;
  e.Dif23 = s.Dif23;
  e.Dif45 = s.Dif45;
  ShowEvent(e);
}

void TEventLog::AddEvent(const std::string& text, TDateTime moment) {
  size_t removed = 0;
  // Trims to 300 lines before the push, so the log never holds more than kMaxLines (301). removed
  // tells the view how many top lines to drop.
  while (lines_.size() > kMaxLines - 1) {
    lines_.pop_front();
    ++removed;
  }
  lines_.push_back(FormatDateTime("dd/mm/yy hh:nn:ss.zzz", moment) + " - " + text);
  if (OnAdd) OnAdd(lines_.back(), removed);
}

void TEventLog::Clear() {
  lines_.clear();
  if (OnClear) OnClear();
}

std::string TEventLog::Text() const {
  std::string s;
  for (const auto& l : lines_) {
    if (!s.empty()) s += '\n';
    s += l;
  }
  return s;
}

}  // namespace vek
