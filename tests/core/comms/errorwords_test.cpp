// What an error of the link means, in words: whole texts for each kind of error, and nothing
// for texts that say enough by themselves.
#include "comms/errorwords.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

// Serial link description that ErrorWords puts in parentheses after the first clause of serial
// errors; the expected texts below copy it word for word, so any change here must be made in each
// of them.
const std::string kSerial = "/dev/ttyUSB0, 19200, 8n1, Id=$EE Open";
// Network link description, used only for the two errors a TCP link reports: a connection timeout
// and a refused connect.
const std::string kNet = "192.168.1.20:502, Id=1, Online";

// One table row: an error text as raised, the link it happened on, and the exact sentence
// ErrorWords must return for that pair.
struct Case {
  const char* text;
  // A pointer, so each row names one of the two shared descriptions; both are namespace-scope
  // constants and outlive the table.
  const std::string* link;
  const char* words;
};

TEST(ErrorWords, EachKindOfError) {
  // Write error 5 and Read error 6 get the same sentence. The open errors 13, 2 and 16 each get
  // their own advice and no link in parentheses. An open error still gets its words when the
  // device name is put in front of it, or when the failure text carries advice of its own.
  const Case cases[] = {
      {"Write error [Error=5]", &kSerial,
       "The device stopped answering on its port (on /dev/ttyUSB0, 19200, 8n1, Id=$EE Open): is "
       "the USB adapter unplugged or the device powered off?"},
      {"Read error [Error=6]", &kSerial,
       "The device stopped answering on its port (on /dev/ttyUSB0, 19200, 8n1, Id=$EE Open): is "
       "the USB adapter unplugged or the device powered off?"},
      {"Write error [Error=11]", &kSerial,
       "The port failed (on /dev/ttyUSB0, 19200, 8n1, Id=$EE Open): Resource temporarily "
       "unavailable."},
      {"No Response", &kSerial,
       "Nothing came back within the reply window (on /dev/ttyUSB0, 19200, 8n1, Id=$EE Open): "
       "check the device's power, the wiring (A and B swapped?), the speed, the frame format and "
       "the device address."},
      {"Error accessing specified device [Error=13]", &kSerial,
       "No permission to use the port: add your user to the group \"dialout\" (sudo usermod "
       "-aG dialout $USER) and log in again."},
      {"Error accessing specified device [Error=2]", &kSerial,
       "There is no such port: is the adapter plugged in? Its stable name is under "
       "/dev/serial/by-id/."},
      {"Error accessing specified device [Error=16]", &kSerial,
       "Another program holds the port: close it first."},
      // as the port really reports a failed open: the device's name in front
      {"Error /dev/ttyUSB0 : Error accessing specified device [Error=13] (no permission for "
       "the port: add your user to the group that owns it, usually 'dialout': sudo usermod "
       "-aG dialout $USER, then log in again)",
       &kSerial,
       "No permission to use the port: add your user to the group \"dialout\" (sudo usermod "
       "-aG dialout $USER) and log in again."},
      {"Error /dev/ttyUSB0 : Error accessing specified device [Error=16]", &kSerial,
       "Another program holds the port: close it first."},
      {"Error /dev/ttyUSB0 : Port already assigned (open) [Error=-1]", &kSerial,
       "Another program (or another veksim) holds the port: close it first."},
      {"Port already assigned (open) [Error=-1]", &kSerial,
       "Another program (or another veksim) holds the port: close it first."},
      {"Timeout Occured", &kNet,
       "The network device did not take the connection in time (on 192.168.1.20:502, Id=1, "
       "Online): check its IP address, the port number and the cable."},
      {"Result CRC mismatch", &kSerial,
       "The reply was garbled (on /dev/ttyUSB0, 19200, 8n1, Id=$EE Open): noise on the line, a "
       "missing terminator, or two devices answering at once."},
      {"Result adress mismatch", &kSerial,
       "A device with another address answered (on /dev/ttyUSB0, 19200, 8n1, Id=$EE Open): two "
       "devices may share one address."},
      {"Result too short", &kSerial,
       "The reply broke off (on /dev/ttyUSB0, 19200, 8n1, Id=$EE Open): a wrong speed or frame "
       "format, or a reply window too short for this line."},
      {"Error:(connect) 111", &kNet,
       "Nothing listens at that address and port (on 192.168.1.20:502, Id=1, Online): is the "
       "device's Modbus-TCP server on, and is the port right?"},
  };
  // Streaming the input text names the failing row, since the loop gives no row number.
  for (const Case& c : cases) EXPECT_EQ(ErrorWords(c.text, *c.link), c.words) << c.text;
}

// These texts must get an empty result. "No Response from the moon" shows a text is matched whole
// and not by its start. "Error:(connect) 0" shows only connect code 111 gets words. The "Lost
// port" text already says what happened.
TEST(ErrorWords, TextsThatSayEnoughGetNone) {
  for (const char* t : {"", "Modbus Register not Present",
                        "Lost port /dev/ttyUSB0: the device "
                        "disappeared (USB adapter unplugged?) [Error=5]",
                        "Requested Value: Range Check, Valid Range:  [0 ~ 65535].",
                        "No Response from the moon", "Error:(connect) 0"})
    EXPECT_EQ(ErrorWords(t, kSerial), "") << t;
}

// With an empty link, the whole "(on ...)" part goes and the colon follows the first clause
// directly.
TEST(ErrorWords, WithoutALinkNoParenthesis) {
  EXPECT_EQ(ErrorWords("Result adress mismatch", ""),
            "A device with another address answered: two devices may share one address.");
}

}  // namespace
}  // namespace vek
