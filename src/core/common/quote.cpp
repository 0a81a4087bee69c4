// Texts quoted for JSON, CSV and HTML (see quote.h).
#include "common/quote.h"

#include <cstdio>

namespace vek {

std::string JsonString(const std::string& s) {
  std::string o = "\"";
  // Bytes are taken as unsigned so that 8-bit characters from 0x80 up pass through as they are
  // instead of counting as control characters.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      o += buf;
    } else {
      o += char(c);
    }
  }
  return o + "\"";
}

std::string CsvField(const std::string& s) {
  // Returned unquoted when it holds no comma, quote, CR or LF.
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string o = "\"";
  for (char c : s) {
    // A quote is doubled: a"b is written as "a""b".
    if (c == '"') o += '"';
    o += c;
  }
  return o + "\"";
}

std::string HtmlText(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '<':
        o += "&lt;";
        break;
      case '>':
        o += "&gt;";
        break;
      case '&':
        o += "&amp;";
        break;
      case '"':
        o += "&quot;";
        break;
      default:
        o += c;
    }
  }
  return o;
}

}  // namespace vek
