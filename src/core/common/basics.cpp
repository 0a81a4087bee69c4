/*
 * Provides the program's text conversions and its validated field readers. The parsers accept a
 * strict syntax and signal failure with a false return or EConvertError. The formatters build
 * fixed display texts for dates, times, lot numbers, addresses and numbers. The LbEdtto readers
 * combine both with a labelled field: they read its text, colour the field for pass or fail, and
 * report failures to the process-wide report set by SetSharedReport, unless the thread is quieted
 * or Skip is set. The strict readers also throw ERefused. Skip and the quiet flag are per thread;
 * the shared report is global.
 */
#include "common/basics.h"

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/paths.h"

namespace vek {

// When set in a thread, failing readers still colour the field and build the message but do not
// report it.
thread_local bool Skip = false;

namespace {
IReport* gShared = nullptr;
thread_local bool tQuiet = false;

void ReportError(const std::string& text) {
  if (gShared && !tQuiet) gShared->Error(text);
}

std::string IntErr(const std::string& s) {
  return "'" + s + "' is not a valid integer value";
}
std::string FloatErr(const std::string& s) {
  return "'" + s + "' is not a valid floating point value";
}

// Returns the digit value, or -1 for any other character, which the hex parser treats as failure.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Rounds to nearest with ties to even, whatever rounding mode is set.
double RoundEven(double v) {
  const double r = std::nearbyint(v);
  return r;
}
}  // namespace

void SetSharedReport(IReport* report) {
  gShared = report;
}
void QuietReportsInThisThread() {
  tQuiet = true;
}

// A quieted thread sees no shared report at all, not only no errors.
IReport* SharedReport() {
  return tQuiet ? nullptr : gShared;
}

// Accepts leading spaces, an optional sign, then decimal digits or hex digits after '$', 'x', 'X'
// or '0x'; no trailing text is allowed. On failure, out is left unchanged.
bool TryStrToInt(const std::string& s, int32_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  if (i >= s.size()) return false;
  bool hex = false;
  if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
    hex = true;
    ++i;
  } else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return false;
  if (hex) {
    // More than eight hex digits are refused even when they are leading zeros, e.g. '$000000001'.
    // Up to eight are taken as raw 32 bits, so '$FFFFFFFF' gives -1.
    if (s.size() - i > 8) return false;
    uint32_t v = 0;
    for (; i < s.size(); ++i) {
      const int d = HexDigit(s[i]);
      if (d < 0) return false;
      v = (v << 4) | uint32_t(d);
    }
    int32_t r = int32_t(v);
    // Negation is done on the unsigned value so it wraps instead of overflowing; '-$80000000'
    // stays INT32_MIN.
    out = neg ? int32_t(0u - uint32_t(r)) : r;
    return true;
  }
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // The limit 2147483648 lets the magnitude of INT32_MIN through and stops the loop long before
    // v could overflow. The check below then refuses +2147483648.
    if (v > 2147483648LL) return false;
  }
  if (neg) v = -v;
  if (v > 2147483647LL) return false;
  out = int32_t(v);
  return true;
}

int32_t StrToInt(const std::string& s) {
  int32_t v = 0;
  if (!TryStrToInt(s, v)) throw EConvertError(IntErr(s));
  return v;
}

// Characters at or below space are trimmed from both ends. The sign is taken here because
// from_chars accepts '-' but not '+'.
bool TryStrToFloat(const std::string& s, double& out) {
  size_t b = 0, e = s.size();
  while (b < e && (unsigned char)s[b] <= ' ') ++b;
  while (e > b && (unsigned char)s[e - 1] <= ' ') --e;
  if (b == e) return false;
  std::string t = s.substr(b, e - b);
  bool neg = false;
  size_t i = 0;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    i = 1;
  }
  // Only digits, one point and an exponent: no "inf", "nan" or hexadecimal floats.
  bool digits = false;
  for (size_t k = i; k < t.size(); ++k) {
    const char c = t[k];
    if (c >= '0' && c <= '9') {
      digits = true;
      continue;
    }
    // A sign is allowed only right after e or E. Repeated points or exponents pass this scan and
    // are refused below, where from_chars stops early and ptr != last; '1.2.3' fails this way.
    if (c == '.' || c == 'e' || c == 'E' ||
        ((c == '+' || c == '-') && k > i && (t[k - 1] == 'e' || t[k - 1] == 'E')))
      continue;
    return false;
  }
  if (!digits) return false;
  double v = 0;
  const char* first = t.data() + i;
  const char* last = t.data() + t.size();
  auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (ec != std::errc() || ptr != last) return false;
  out = neg ? -v : v;
  return true;
}

double StrToFloat(const std::string& s) {
  double v = 0;
  if (!TryStrToFloat(s, v)) throw EConvertError(FloatErr(s));
  return v;
}

std::string IntToStr(int64_t v) {
  return std::to_string(v);
}

std::string IntToHex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

std::string InttoZero(int32_t v, int32_t d) {
  std::string s = std::to_string(v);
  if (int32_t(s.size()) < d) s.insert(0, size_t(d) - s.size(), '0');
  return s;
}

// Writes |v| with p decimals, adding zeros so there is a whole digit. For v=5, p=3: digits '5',
// pad 3, whole 1, giving '0.005'. v=-1234, p=2 gives '-12.34'. With p <= 0 the plain integer is
// printed.
std::string InttoDot(int32_t v, int32_t p) {
  const int64_t a = v < 0 ? -int64_t(v) : int64_t(v);
  std::string digits = std::to_string(a);
  // At least one digit before the point: zeros in front when needed.
  const size_t frac = p > 0 ? size_t(p) : 0;
  const size_t pad = digits.size() <= frac ? frac + 1 - digits.size() : 0;
  const size_t whole = digits.size() + pad - frac;  // digits before the point, zeros included
  std::string s;
  s.reserve(digits.size() + pad + 2);
  if (v < 0) s += '-';
  for (size_t i = 0; i < digits.size() + pad; ++i) {
    if (i == whole) s += '.';
    s += i < pad ? '0' : digits[i - pad];
  }
  return s;
}

// Writes the low p bits, most significant first, and positions 32 and above print '0'; v=5, p=4
// gives '0101'.
std::string InttoBin(uint32_t v, int32_t p) {
  std::string s;
  for (int32_t i = p - 1; i >= 0; --i) s += (i < 32 && ((v >> i) & 1)) ? '1' : '0';
  return s;
}

// v counts days in blocks of 1461. The first year of each block has 366 days and uses row 1 of
// cDayOfMon; the other three use row 0. For v=366: r=366, so the year becomes 2001 with r=0 on row
// 0, giving '2001/01/01'.
std::string InttoDate(uint32_t v) {
  uint32_t y = (v / 1461) * 4;
  uint32_t r = v % 1461;
  int row = 1;
  if (r >= 366) {
    r -= 366;
    y += 1;
    row = 0;
    for (int k = 0; k < 2; ++k)
      if (r >= 365) {
        r -= 365;
        y += 1;
      }
  }
  int m = 0;
  // m stops at 11, so any days left after the eleventh month fall into the twelfth.
  while (m < 11 && uint32_t(cDayOfMon[row][m]) <= r) {
    r -= uint32_t(cDayOfMon[row][m]);
    ++m;
  }
  return InttoZero(int32_t(2000 + y), 4) + "/" + InttoZero(m + 1, 2) + "/" +
         InttoZero(int32_t(r + 1), 2);
}

std::string InttoTime(uint32_t v) {
  return InttoZero(int32_t(v / 3600), 2) + ":" + InttoZero(int32_t((v / 60) % 60), 2) + ":" +
         InttoZero(int32_t(v % 60), 2);
}

// v is in milliseconds; 3723004 gives '01:02:03.004'.
std::string InttoTick(uint32_t v) {
  return InttoZero(int32_t(v / 3600000), 2) + ":" + InttoZero(int32_t((v / 60000) % 60), 2) + ":" +
         InttoZero(int32_t((v / 1000) % 60), 2) + "." + InttoZero(int32_t(v % 1000), 3);
}

// v is in seconds from the same start as InttoDate; zero prints '-'.
std::string InttoBase(uint32_t v) {
  if (v == 0) return "-";
  return InttoDate(v / 86400) + " " + InttoTime(v % 86400);
}

// Prints the high byte as two hex digits and the low byte as three decimals, so 0x1205 gives
// '12.005'. InttoTerso takes the bytes the other way round.
std::string InttoModel(int32_t v) {
  return IntToHex(uint32_t(v >> 8) & 0xFF, 2) + "." + InttoZero(v & 0xFF, 3);
}

std::string InttoTerso(int32_t v) {
  return IntToHex(uint32_t(v) & 0xFF, 2) + "." + InttoZero((v >> 8) & 0xFF, 3);
}

std::string InttoVekxx(int32_t v) {
  return IntToHex(uint32_t(v), 4);
}

std::string InttoIPform(uint32_t v) {
  return std::to_string(v & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) + "." +
         std::to_string((v >> 16) & 0xFF) + "." + std::to_string(v >> 24);
}

std::string InttoMacform(uint16_t v) {
  return IntToHex(v & 0xFF, 2) + ":" + IntToHex(v >> 8, 2);
}

// The packing is 480 per year and 40 per month. For 5000: year 10, month 125%12+1 = 6, day 0+1 =
// 1, giving 100601. InttoLotno is the inverse.
int32_t LotnotoInt(uint16_t v) {
  if (v == 0) return 0;
  const int32_t year = v / 480, month = (v / 40) % 12 + 1, day = v % 40 + 1;
  return year * 10000 + month * 100 + day;
}

std::string LotnotoStr(uint16_t v, bool ln) {
  return (ln ? "LN-" : "") + InttoZero(LotnotoInt(v), 6);
}

// Below one second the value shows in milliseconds: 0.25 gives '250 mS'. With the default rounding
// mode, 2.5 gives '2 S'.
std::string DelaytoStr(double v) {
  if (v < 1) return IntToStr(int64_t(RoundEven(v * 1000))) + " mS";
  return IntToStr(int64_t(RoundEven(v))) + " S";
}

// Values from 1e7 up and non-finite values use the exponent form. Others are cut to seven
// significant digits through '%.6e', then printed with p decimals and the whole part grouped in
// threes; 1234567.0f with p=1 gives '1 234 567.0'.
std::string NumtoStr(float value, int32_t p) {
  const double v = value;
  if (p < 0) p = 0;
  if (p > 18) p = 18;
  char buf[64];
  if (std::fabs(v) >= 1e7 || !std::isfinite(v)) {
    std::snprintf(buf, sizeof buf, "%.6E", v);
    return buf;
  }
  // At most seven significant digits, then exactly p decimals.
  std::snprintf(buf, sizeof buf, "%.6e", v);
  double r = 0;
  std::from_chars(buf, buf + std::char_traits<char>::length(buf), r);
  std::snprintf(buf, sizeof buf, "%.*f", int(p), r);
  std::string s = buf;
  // snprintf follows the C locale's decimal point; the format is always ".".
  for (auto& c : s)
    if (c == ',') c = '.';
  const bool neg = !s.empty() && s[0] == '-';
  std::string digits = neg ? s.substr(1) : s;
  const size_t dot = digits.find('.');
  const size_t whole = dot == std::string::npos ? digits.size() : dot;
  // "-0.0" reads as zero.
  bool allZero = true;
  for (char c : digits)
    if (c >= '1' && c <= '9') allZero = false;
  // The whole part in groups of three digits, separated by spaces.
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (neg && !allZero) out += '-';
  for (size_t i = 0; i < whole; ++i) {
    if (i > 0 && (whole - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  out.append(digits, whole, std::string::npos);
  return out;
}

std::string BitstoStr(uint32_t v, const std::vector<std::string>& names) {
  std::string s;
  for (size_t i = 0; i < names.size() && i < 32; ++i) {
    if (!((v >> i) & 1)) continue;
    if (!s.empty()) s += ",";
    s += names[i];
  }
  return s;
}

// Each byte is written as two hex digits and a space. The loop stops once the text passes 254
// characters, so at most 85 bytes are shown.
std::string Str255toHex(const Str255& str) {
  std::string s;
  for (unsigned char c : str.s) {
    if (s.size() > 254) break;
    s += IntToHex(c, 2) + " ";
  }
  if (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Expects yymmdd as an integer. Day, month and year are checked in that order, so the first
// failing part names the message. The day may go up to 40, matching the 40-per-month packing.
uint16_t InttoLotno(int32_t v) {
  const int32_t day = v % 100;
  if (v < 0 || day < 1 || day > 40) throw EConvertError("Valid Day Range:[01..40]");
  const int32_t month = (v / 100) % 100;
  if (month < 1 || month > 12) throw EConvertError("Valid Month Range:[01..12]");
  const int32_t year = v / 10000;
  if (year > 99) throw EConvertError("Valid Year Range:[00..99]");
  return uint16_t(year * 480 + (month - 1) * 40 + (day - 1));
}

uint16_t StrtoLotno(const std::string& s) {
  try {
    std::string t = s;
    // An 'LN-' prefix in any letter case is dropped. Every failure, a bad integer included, is
    // rethrown with the 'Invalid Lot-Number' prefix.
    if (UpperCase(t.substr(0, 3)) == "LN-") t = t.substr(3);
    return InttoLotno(StrToInt(TrimSpace(t)));
  } catch (const std::exception& e) {
    throw EConvertError(std::string("Invalid Lot-Number: ") + e.what());
  }
}

// Splits a leading number from its unit, and any 'm' or 'M' in the rest divides by 1000. '250 ms'
// gives 0.25 and '3 s' gives 3. Empty text gives 0; a number that does not parse throws
// EConvertError from StrToFloat.
double StrtoDelay(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  size_t j = i;
  if (j < s.size()) ++j;  // the first character is taken without test
  while (j < s.size() && (s[j] == '-' || s[j] == '.' || (s[j] >= '0' && s[j] <= '9'))) ++j;
  const std::string num = s.substr(i, j - i);
  const std::string unit = s.substr(j);
  double v = num.empty() ? 0 : StrToFloat(num);
  if (unit.find_first_of("mM") != std::string::npos) v /= 1000;
  return v;
}

uint64_t Make64(uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3) {
  return uint64_t(w0) | (uint64_t(w1) << 16) | (uint64_t(w2) << 32) | (uint64_t(w3) << 48);
}

// Returns the next space-delimited word after skipping leading spaces. The word and the one space
// after it are removed from s, so repeated calls walk through the words.
std::string GetStr(std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  size_t j = s.find(' ', i);
  std::string w;
  if (j == std::string::npos) {
    w = s.substr(i);
    s.clear();
  } else {
    w = s.substr(i, j - i);
    s.erase(0, j + 1);
  }
  return w;
}

std::string GetStrc(std::string& s, char c) {
  const size_t j = s.find(c);
  std::string w;
  if (j == std::string::npos) {
    w = s;
    s.clear();
  } else {
    w = s.substr(0, j);
    s.erase(0, j + 1);
  }
  return w;
}

// Hex in '0x..' and trailing-'h' forms is rewritten with '$'. Any parse failure returns the
// default v: '1Fh' gives 31 and 'abc' gives v.
int32_t GetInt(std::string& s, int32_t v) {
  std::string w = GetStr(s);
  if (w.size() >= 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X'))
    w = "$" + w.substr(2);
  else if (!w.empty() && (w.back() == 'h' || w.back() == 'H'))
    w = "$" + w.substr(0, w.size() - 1);
  int32_t r = 0;
  return TryStrToInt(w, r) ? r : v;
}

// Removes every character at or below 0x20 anywhere in the text, not only at the ends; ' 1 2 '
// gives '12'.
std::string TrimSpace(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (unsigned char c : s)
    if (c > 0x20) r += char(c);
  return r;
}

std::string UpperCase(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Only a path starting with a backslash is mapped into the data folder; anything else is returned
// as given.
std::string ForceDir(const std::string& s) {
  if (s.empty() || s[0] != '\\') return s;
  return paths::ForceDataFolder(s);
}

// Computes a bitwise reflected CRC-16 with polynomial 0xA001. It continues from c, so data can be
// fed in parts; CrcofStr starts from 0xFFFF.
uint16_t CrcofBin(const uint8_t* p, int32_t n, uint16_t c) {
  uint16_t r = c;
  for (int32_t i = 0; i < n; ++i) {
    r ^= p[i];
    for (int k = 0; k < 8; ++k) r = (r & 1) ? uint16_t((r >> 1) ^ 0xA001) : uint16_t(r >> 1);
  }
  return r;
}

uint16_t CrcofStr(const Str255& s) {
  return CrcofBin(reinterpret_cast<const uint8_t*>(s.s.data()), int32_t(s.s.size()), 0xFFFF);
}

// ---- validated readers ---------------------------------------------------------------------
namespace {
// Steps 1 and 2 shared by the integer, number and fixed-point readers.
std::string ReaderText(ILabelledField& e) {
  // For a focused field, an empty text is reported first, unless the thread is quieted.
  if (e.Focused()) ReportError("");
  std::string t = e.Text();
  const size_t comma = t.find(',');
  // Everything from the first comma on is dropped before trimming, so '12,5' reads as '12'.
  if (comma != std::string::npos) t.erase(comma);
  return TrimSpace(t);
}

// Returns the message it reported (also when Skip kept it from the error line).
std::string ReaderFail(ILabelledField& e, const std::string& why, const std::string& lo,
                       const std::string& hi) {
  e.SetColor(clFail);
  // The message is the caption, the reason, then the range in brackets with ' ~ ' between its
  // limits.
  const std::string m = e.Caption() + " " + why + ", Valid Range: " + " [" + lo + " ~ " + hi + "].";
  if (!Skip) ReportError(m);
  return m;
}
}  // namespace

// The soft reader always returns a value: 0 when the text does not parse, or the parsed value when
// it is out of range. The field is marked and the failure reported either way.
int32_t LbEdttoInt(ILabelledField& e, int32_t mn, int32_t mx) {
  const std::string t = ReaderText(e);
  int32_t v = 0;
  std::string why;
  if (!TryStrToInt(t, v)) {
    why = IntErr(t);
  } else if (v < mn || v > mx) {
    why = "Range Check";
  }
  if (why.empty()) {
    e.SetColor(clWindow);
  } else {
    ReaderFail(e, why, IntToStr(mn), IntToStr(mx));
  }
  return v;
}

// Does the same checks as LbEdttoInt but throws ERefused through RefuseField instead of returning
// a value that failed.
int32_t LbEdttoIntStrict(ILabelledField& e, int32_t mn, int32_t mx) {
  const std::string t = ReaderText(e);
  int32_t v = 0;
  if (!TryStrToInt(t, v)) RefuseField(e, IntErr(t), mn, mx);
  if (v < mn || v > mx) RefuseField(e, "Range Check", mn, mx);
  e.SetColor(clWindow);
  return v;
}

// Needs exactly four dot-separated parts of one to three digits, each at most 255. The first part
// goes to the low byte, as in InttoIPform. '10.0.0' and '1..2.3' are refused.
uint32_t LbEdttoIpformStrict(ILabelledField& e) {
  const std::string t = TrimSpace(e.Text());
  uint32_t r = 0;
  int parts = 0;
  bool ok = !t.empty();
  size_t at = 0;
  while (ok && at <= t.size()) {
    const size_t dot = t.find('.', at);
    const std::string part = t.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    ok = !part.empty() && part.size() <= 3 &&
         std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (ok) {
      const int v = std::stoi(part);
      ok = v <= 255 && parts < 4;
      if (ok) r |= uint32_t(v) << (8 * parts++);
    }
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  if (!ok || parts != 4) {
    e.SetColor(clFail);
    const std::string m = "'" + t + "' is not a valid IPv4 address";
    if (!Skip) ReportError(m);
    throw ERefused(m);
  }
  e.SetColor(clWindow);
  return r;
}

void RefuseField(ILabelledField& e, const std::string& why, int32_t mn, int32_t mx) {
  throw ERefused(ReaderFail(e, why, IntToStr(mn), IntToStr(mx)));
}

float LbEdttoNum(ILabelledField& e, int32_t p, float mn, float mx) {
  const std::string t = ReaderText(e);
  double d = 0;
  float v = 0;
  std::string why;
  if (!TryStrToFloat(t, d)) {
    why = FloatErr(t);
  } else {
    v = float(d);
    if (v < mn || v > mx) why = "Range Check";
  }
  if (why.empty()) {
    e.SetColor(clWindow);
    // The text is rewritten in its canonical form only when the field is not focused, so text
    // being typed is left alone.
    if (!e.Focused()) e.SetText(NumtoStr(v, p));
  } else {
    ReaderFail(e, why, NumtoStr(mn, 1), NumtoStr(mx, 1));
  }
  return v;
}

int32_t LbEdttoDot(ILabelledField& e, int32_t dd, int32_t mn, int32_t mx) {
  const std::string t = ReaderText(e);
  double d = 0;
  int32_t v = 0;
  std::string why;
  if (!TryStrToFloat(t, d)) {
    why = FloatErr(t);
  } else {
    // Scales by 10^dd and rounds, so '3.14' with dd=2 gives 314. A result beyond int32 is clamped
    // to INT32_MIN or INT32_MAX and marked as a range failure.
    const double scaled = RoundEven(d * std::pow(10.0, dd));
    if (scaled < -2147483648.0 || scaled > 2147483647.0) {
      why = "Range Check";
      v = scaled < 0 ? INT32_MIN : INT32_MAX;
    } else {
      v = int32_t(scaled);
      if (v < mn || v > mx) why = "Range Check";
    }
  }
  if (why.empty()) {
    e.SetColor(clWindow);
    if (!e.Focused()) e.SetText(InttoDot(v, dd));
  } else {
    ReaderFail(e, why, InttoDot(mn, dd), InttoDot(mx, dd));
  }
  return v;
}

// The lenient IP reader masks each of the four pieces to 8 bits. A missing piece reads as empty
// text, which makes StrToInt throw EConvertError.
uint32_t LbEdttoIpform(ILabelledField& e) {
  std::string t = e.Text();
  uint32_t r = 0;
  for (int k = 0; k < 4; ++k) r |= (uint32_t(StrToInt(GetStrc(t, '.'))) & 0xFF) << (8 * k);
  return r;
}

// Only colours the field on failure; the EConvertError from StrtoLotno propagates unchanged.
uint16_t LbEdttoLotno(ILabelledField& e) {
  try {
    return StrtoLotno(e.Text());
  } catch (...) {
    e.SetColor(clFail);
    throw;
  }
}

// On failure the field is coloured and focus is tried, with any error from that ignored. The
// EConvertError then uses ee's caption, not e's, and gives the range in DelaytoStr form, such as
// '250 mS ~ 5 S'.
double LbEdttoDelay(ILabelledField& e, const ILabelledField& ee, double mn, double mx) {
  const std::string t = TrimSpace(e.Text());
  std::string why;
  double v = 0;
  try {
    v = StrtoDelay(t);
    if (v < mn || v > mx) why = "Range Check";
  } catch (const std::exception& x) {
    why = x.what();
  }
  if (why.empty()) {
    e.SetColor(clWindow);
    return v;
  }
  e.SetColor(clFail);
  try {
    if (e.CanFocus()) e.SetFocus();
  } catch (...) {
  }
  throw EConvertError(ee.Caption() + " " + why + ", Valid Range: " + " [" + DelaytoStr(mn) + " ~ " +
                      DelaytoStr(mx) + "].");
}

}  // namespace vek
