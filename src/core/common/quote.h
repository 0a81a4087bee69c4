#pragma once
// Texts quoted for the files the tool writes for other programs: JSON string literals, CSV
// fields and HTML text.
#include <string>

namespace vek {

// A JSON string literal of s: quotes and backslashes escaped, control characters as \u00XX.
std::string JsonString(const std::string& s);
// A CSV field: s itself, or s in double quotes (inner quotes doubled) when it holds a comma, a
// quote or a line end.
std::string CsvField(const std::string& s);
// s with <, >, & and " written as HTML entities.
std::string HtmlText(const std::string& s);

}  // namespace vek
