#pragma once
// Words for a technician after an error text of the link. The error texts themselves stay as
// they are (the log, the error line and the scripts that read them keep them); this says what
// probably happened and what to check, naming the link it happened on.
#include <string>

namespace vek {

// What text (an error raised on the link) most likely means, for link (the link description
// as the port window shows it: "/dev/ttyUSB0, 19200, 8n1, Id=$EE Open"). Empty when the text
// says enough by itself.
std::string ErrorWords(const std::string& text, const std::string& link);

}  // namespace vek
