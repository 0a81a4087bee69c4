/*
 * Turns an error text raised on a link into advice for a technician. Reason drops the "Error
 * <device> : " prefix of a failed open, CodeOf reads the number after "[Error=", and ErrorWords
 * matches the text against the link's message constants, by prefix or exactly, to pick a sentence
 * naming the link through On. Texts it does not know give an empty string.
 */
#include "comms/errorwords.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "comms/comms.h"
#include "comms/framing.h"
#include "comms/master.h"

namespace vek {

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The code of a text ending in "[Error=<code>]"; 0 when there is none.
int CodeOf(const std::string& text) {
  // The last "[Error=" is taken, so a marker earlier in the text does not count.
  const size_t at = text.rfind("[Error=");
  if (at == std::string::npos) return 0;
  // The 7 skips "[Error=" and atoi stops at the closing bracket: "Read error [Error=5]" gives 5.
  return std::atoi(text.c_str() + at + 7);
}

// With no link description the sentence gets no "(on ...)" part at all.
std::string On(const std::string& link) {
  return link.empty() ? std::string() : " (on " + link + ")";
}

// A port that does not open says which one in front of the reason ("Error /dev/ttyUSB0 :
// Error accessing specified device [Error=2]"); the reason is what carries the meaning.
std::string Reason(const std::string& text) {
  if (!StartsWith(text, "Error ")) return text;
  const size_t at = text.find(" : ");
  if (at == std::string::npos) return text;
  const std::string rest = text.substr(at + 3);
  // Only the open failures lose their device prefix; any other "Error ... : " text is kept whole,
  // so none of the prefixes checked below matches it.
  return StartsWith(rest, cOpenError) || StartsWith(rest, cPortAlreadyOpen) ? rest : text;
}

}  // namespace

std::string ErrorWords(const std::string& whole, const std::string& link) {
  const std::string text = Reason(whole);
  const int code = CodeOf(text);
  if (StartsWith(text, cWriteError) || StartsWith(text, cReadError)) {
    // These codes mean the device itself is gone, which is what Read and WaitInput report (EIO)
    // when the line hangs up.
    if (code == EIO || code == ENXIO || code == ENODEV)
      return "The device stopped answering on its port" + On(link) +
             ": is the USB adapter unplugged or the device powered off?";
    return "The port failed" + On(link) + ": " + std::strerror(code) + ".";
  }
  if (StartsWith(text, cOpenError)) {
    switch (code) {
      case EACCES:
      case EPERM:
        return "No permission to use the port: add your user to the group \"dialout\" "
               "(sudo usermod -aG dialout $USER) and log in again.";
      case ENOENT:
      case ENODEV:
      case ENXIO:
        return "There is no such port: is the adapter plugged in? Its stable name is under "
               "/dev/serial/by-id/.";
      case EBUSY:
        return "Another program holds the port: close it first.";
      default:
        // An open failure without a code gets no words, rather than strerror(0).
        return code ? "The port cannot be opened: " + std::string(std::strerror(code)) + "."
                    : std::string();
    }
  }
  if (StartsWith(text, cPortAlreadyOpen))
    return "Another program (or another veksim) holds the port: close it first.";
  if (text == cNoResponse)
    return "Nothing came back within the reply window" + On(link) +
           ": check the device's power, the wiring (A and B swapped?), the speed, the frame "
           "format and the device address.";
  if (text == cTimeoutOccured)
    return "The network device did not take the connection in time" + On(link) +
           ": check its IP address, the port number and the cable.";
  if (text == cCrcMismatch)
    return "The reply was garbled" + On(link) +
           ": noise on the line, a missing terminator, or two devices answering at once.";
  if (text == cAdressMismatch)
    return "A device with another address answered" + On(link) +
           ": two devices may share one address.";
  if (text == cTooShort)
    return "The reply broke off" + On(link) +
           ": a wrong speed or frame format, or a reply window too short for this line.";
  // The number right after the first ')' is the code; only refused, reset or broken-pipe, and
  // unreachable connections get words, and other codes fall through to the empty result.
  if (StartsWith(text, "Error:(")) {
    const int c = std::atoi(text.c_str() + text.find(')') + 1);
    if (c == ECONNREFUSED)
      return "Nothing listens at that address and port" + On(link) +
             ": is the device's Modbus-TCP server on, and is the port right?";
    if (c == ECONNRESET || c == EPIPE)
      return "The network device closed the connection" + On(link) + ".";
    if (c == EHOSTUNREACH || c == ENETUNREACH)
      return "The network device cannot be reached" + On(link) +
             ": check the IP address, the cable and the network settings.";
  }
  return {};
}

}  // namespace vek
