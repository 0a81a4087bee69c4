#pragma once
// Modbus RTU and Modbus-TCP framing on the device side, and the fault injection that bends the
// replies for reliability tests of the master.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "vekemu/device/device.h"

namespace vekemu {

// Modbus CRC-16 (polynomial 0xA001 reflected, start 0xFFFF), sent low byte first.
uint16_t Crc16(const uint8_t* p, size_t n);
// address + pdu + CRC.
Bytes RtuFrame(uint8_t addr, const Bytes& pdu);
// Space-separated upper-case hex bytes.
std::string HexText(const Bytes& b);

// When a fault fires: on every Nth request (Every > 0), or at random with a probability.
struct When {
  int Every = 0;
  double Rate = 0;  // 0..1
  bool Fires(uint64_t n, std::mt19937& rng) const;
};
// "N" (every Nth request; 1 = every request) or "P%" (probability in percent).
When ParseWhen(const std::string& text);

struct Fault {
  bool On = false;
  When At;
  int Value = 0;  // milliseconds or exception code
};

struct FaultPlan {
  Fault Drop;       // no reply
  Fault BadCrc;     // RTU: CRC inverted; TCP: transaction number changed
  Fault WrongAddr;  // reply from address + 1
  Fault Exc;        // this exception code instead of serving the request
  Fault Delay;      // reply Value ms late
  Fault Split;      // reply in two pieces, Value ms apart
  Fault Late;       // reply Value ms late, meant to fall after the master's reply window
  Fault Pace;       // bytes one by one at the line speed
  uint32_t Seed = 1;
};

// The line the emulator pretends to be on.
struct LineFormat {
  int Baud = 19200;
  int DataBits = 8;
  char Parity = 'n';  // n, e, o
  int StopBits = 1;
  int BitsPerChar() const { return 1 + DataBits + (Parity == 'n' ? 0 : 1) + StopBits; }
  int64_t CharUs() const { return (1'000'000LL * BitsPerChar() + Baud - 1) / Baud; }
  // Silence that ends a frame: 3.5 characters, at least 1.75 ms above 19200 Bd.
  int64_t FrameGapUs() const;
};

// A piece of reply and when to send it, in µs after the request was taken.
struct Chunk {
  int64_t AtUs = 0;
  Bytes Data;
};

// Serves whole frames of one link kind: checks framing and address, lets the device answer,
// applies the faults and cuts the reply into timed chunks.
class Responder {
 public:
  enum class Link { Rtu, Tcp };
  // broadcast: a frame to address 0 is taken (served, no reply), as every unit on a
  // multi-drop line takes it; otherwise it is ignored.
  Responder(Device& dev, Link link, LineFormat line, FaultPlan plan, bool broadcast = false);

  // frame: RTU with CRC, or TCP with its 6-byte header. log (when given) gets one line.
  std::vector<Chunk> Serve(const Bytes& frame, int64_t nowMs, std::string* log);
  uint64_t Requests() const { return count_; }
  // The last frame was for this device (its address, the service address or a broadcast taken).
  bool Heard() const { return heard_; }
  Device& Dev() { return dev_; }

 private:
  Device& dev_;
  Link link_;
  LineFormat line_;
  FaultPlan plan_;
  std::mt19937 rng_;
  uint64_t count_ = 0;
  bool broadcast_ = false;
  bool heard_ = false;
};

}  // namespace vekemu
