#pragma once
// The serial ports offered in the "Port:" list. Where the platform tells the devices apart
// (sysfs), only USB adapters are listed; otherwise every serial port it knows.
#include <string>
#include <vector>

namespace vek {

// The names listed when no port is found ("COM1" ... "COM16" elsewhere).
std::vector<std::string> FallbackPorts();

// USB serial adapters as device paths ("/dev/ttyUSB0", "/dev/ttyACM0"), in natural order;
// a port with a stable name under devDir/serial/by-id is listed under that name instead.
// sysTty is the sysfs class folder, devDir the device folder; both can be pointed elsewhere.
// When sysTty cannot be read, every serial device in devDir (ttyS*, ttyUSB*, ttyACM*) is
// listed instead.
std::vector<std::string> ComPorts(const std::string& sysTty = "/sys/class/tty",
                                  const std::string& devDir = "/dev");

// The refresh of the "Port:" list: list gets ComPorts(); when that is empty it gets
// FallbackPorts() and "Unable to detect suitable COM ports, Try Manually" is raised.
void RefreshComPorts(std::vector<std::string>& list, const std::string& sysTty = "/sys/class/tty",
                     const std::string& devDir = "/dev");

}  // namespace vek
