#pragma once
// Local civil date-times with milliseconds. Device clocks and base times count in local time,
// so these carry no time zone: a TDateTime is milliseconds since 1970-01-01 00:00 on the
// local wall clock.
#include <cstdint>
#include <string>

namespace vek {

struct TDateTime {
  int64_t ms = 0;
  friend bool operator==(TDateTime a, TDateTime b) { return a.ms == b.ms; }
  friend auto operator<=>(TDateTime a, TDateTime b) { return a.ms <=> b.ms; }
};

struct TDateParts {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
};

// Days from 1970-01-01 for a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int y, int m, int d);
void CivilFromDays(int64_t z, int& y, int& m, int& d);

TDateTime EncodeDateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0);
TDateParts DecodeDateTime(TDateTime t);
// The local wall clock now.
TDateTime NowLocal();
// Formats with the tokens yyyy, yy, mm, dd, hh, nn, ss, zzz; other characters are copied.
std::string FormatDateTime(const std::string& fmt, TDateTime t);

// Seconds since 2000-01-01 00:00:00 local time, truncated; 0 for earlier times.
uint32_t DateTimetoBase(TDateTime t);
TDateTime BasetoDateTime(uint32_t v);
// Device time: days since 2000-01-01 and milliseconds since midnight.
TDateTime ZonetoDateTime(uint16_t dat, uint32_t tim);
void DateTimetoZone(TDateTime t, uint16_t& dat, uint32_t& tim);

}  // namespace vek
