/*
 * Converts between calendar dates and a millisecond count of local wall-clock time, and between
 * that count and the device's 2000-based second and day/millisecond forms. DaysFromCivil and
 * CivilFromDays are exact inverses on day numbers, and every other function builds on them.
 * EncodeDateTime and DecodeDateTime add or split the time of day, and FormatDateTime renders
 * DecodeDateTime's parts. The 2000-based conversions all measure from kEpoch2000, which is
 * computed once from DaysFromCivil.
 */
#include "common/datetime.h"

#include <chrono>
#include <ctime>

#include "common/basics.h"

namespace vek {

int64_t DaysFromCivil(int y, int m, int d) {
  // Counting years from March puts the leap day at the end of the year, so February's length never
  // affects the day-of-year sum. Traced: 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306,
  // doe 135080, and the result is 0.
  y -= m <= 2;
  // An era is a 400-year cycle of 146097 days, and subtracting 399 first makes the division round
  // down for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  // Subtracting 146096 first floors the era for days before the shift point, so yoe and doe stay
  // non-negative.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

TDateTime EncodeDateTime(int y, int mo, int d, int h, int mi, int s, int ms) {
  return {DaysFromCivil(y, mo, d) * 86400000LL + ((h * 60LL + mi) * 60 + s) * 1000 + ms};
}

TDateParts DecodeDateTime(TDateTime t) {
  // C++ division truncates toward zero, so a negative remainder is moved up a day. For ms = -1
  // this gives days -1 and rem 86399999, which is 23:59:59.999 on the day before 1970-01-01.
  int64_t days = t.ms / 86400000, rem = t.ms % 86400000;
  if (rem < 0) {
    rem += 86400000;
    --days;
  }
  TDateParts p;
  CivilFromDays(days, p.year, p.month, p.day);
  p.hour = int(rem / 3600000);
  p.minute = int(rem / 60000 % 60);
  p.second = int(rem / 1000 % 60);
  p.msec = int(rem % 1000);
  return p;
}

TDateTime NowLocal() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  // localtime_r splits whole seconds into local wall-clock fields, and encoding those fields as if
  // they had no zone yields the local millisecond count.
  const std::time_t secs = std::time_t(ms.count() / 1000);
  std::tm lt{};
  localtime_r(&secs, &lt);
  return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                        lt.tm_sec, int(ms.count() % 1000));
}

std::string FormatDateTime(const std::string& fmt, TDateTime t) {
  const TDateParts p = DecodeDateTime(t);
  std::string out;
  size_t i = 0;
  auto at = [&](const char* tok) { return fmt.compare(i, std::char_traits<char>::length(tok), tok) == 0; };
  // Longer tokens are tried first, so "yyyy" wins over "yy". With "yyy", "yy" matches, gives two
  // digits, and the last "y" is copied. "mm" always means the month; minutes are "nn".
  while (i < fmt.size()) {
    if (at("yyyy")) { out += InttoZero(p.year, 4); i += 4; }
    else if (at("yy")) { out += InttoZero(p.year % 100, 2); i += 2; }
    else if (at("mm")) { out += InttoZero(p.month, 2); i += 2; }
    else if (at("dd")) { out += InttoZero(p.day, 2); i += 2; }
    else if (at("hh")) { out += InttoZero(p.hour, 2); i += 2; }
    else if (at("nn")) { out += InttoZero(p.minute, 2); i += 2; }
    else if (at("ss")) { out += InttoZero(p.second, 2); i += 2; }
    else if (at("zzz")) { out += InttoZero(p.msec, 3); i += 3; }
    else out += fmt[i++];
  }
  return out;
}

namespace {
const int64_t kEpoch2000 = DaysFromCivil(2000, 1, 1) * 86400000LL;
}

uint32_t DateTimetoBase(TDateTime t) {
  // Times above the 32-bit range are clamped to 0xFFFFFFFF rather than wrapped.
  if (t.ms < kEpoch2000) return 0;
  const int64_t s = (t.ms - kEpoch2000) / 1000;
  return s > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(s);
}

TDateTime BasetoDateTime(uint32_t v) { return {kEpoch2000 + int64_t(v) * 1000}; }

TDateTime ZonetoDateTime(uint16_t dat, uint32_t tim) {
  // tim is not limited to one day, so a value past midnight carries into the following days.
  return {kEpoch2000 + int64_t(dat) * 86400000LL + int64_t(tim)};
}

void DateTimetoZone(TDateTime t, uint16_t& dat, uint32_t& tim) {
  const int64_t d = t.ms - kEpoch2000;
  if (d < 0) {
    dat = 0;
    tim = 0;
    return;
  }
  dat = uint16_t(d / 86400000);
  tim = uint32_t(d % 86400000);
}

}  // namespace vek
