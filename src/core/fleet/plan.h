#pragma once
// The plan of a plant: its links (a serial port with its line settings, or a Modbus-TCP
// gateway) and its units (a link, an address and the model file the unit must hold), read
// from one INI file:
//   [Link:bus1]  Port=/dev/ttyUSB0  Baud=19200  Format=8n1  Nodes=1-31
//   [Link:gw1]   Tcp=127.0.0.1:502  Nodes=1
//   [Unit:feeder-3]  Link=bus1  Node=3  ModelFile=feeder.eem
// Every error names the file, the section and the key.
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct tFleetLink {
  std::string name;  // "bus1" of [Link:bus1]
  bool tcp = false;
  std::string port;  // serial: the device path
  int32_t baud = 19200;
  std::string format = "8n1";
  std::string host;  // TCP: the gateway's address and port
  int32_t tcpPort = 502;
  std::vector<int32_t> nodes;  // the addresses inventory tries, in order
  // "/dev/ttyUSB0 19200 8n1" or "127.0.0.1:502".
  std::string Where() const;
};

struct tFleetUnit {
  std::string name;  // "feeder-3" of [Unit:feeder-3]
  std::string link;  // the link's name
  int32_t node = 0;
  std::string modelFile;  // as written (empty: none given)
  std::string modelPath;  // resolved against the plan's folder (empty: none given)
};

struct tFleetPlan {
  std::string file;  // the plan file as given
  std::vector<tFleetLink> links;
  std::vector<tFleetUnit> units;
  const tFleetLink* Link(const std::string& name) const;
};

// Reads and checks a plan. Raises EVekError "<file>: [Section] Key: reason" (or
// "<file>: [Section]: reason", "<file>: reason" where no key or section is at fault).
tFleetPlan ReadPlan(const std::string& file);

// "1-31", "1,3,7-9": the addresses lo..hi listed, in order, without repeats. Raises EVekError
// with the reason (without section and key).
std::vector<int32_t> ParseNodeList(const std::string& text, int32_t lo, int32_t hi);

}  // namespace vek
