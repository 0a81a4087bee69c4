// Serial ports on Linux: every tty under /sys/class/tty with a device behind it (virtual
// consoles and ptys have none). A device whose sysfs path runs through a USB bus is a USB
// adapter; it is listed under its stable /dev/serial/by-id name where udev made one.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "shell/portdeps.h"

namespace vek {

namespace fs = std::filesystem;

bool TLinuxPortList::KnowsDevices() const {
  std::error_code ec;
  return fs::is_directory(root_ + "/sys/class/tty", ec);
}

std::vector<TPortEntry> TLinuxPortList::Ports() {
  std::vector<TPortEntry> out;
  std::error_code ec;
  // by-id links: device node -> stable name
  std::vector<std::pair<std::string, std::string>> byId;
  for (const auto& e : fs::directory_iterator(root_ + "/dev/serial/by-id", ec)) {
    std::error_code ec2;
    const fs::path target = fs::canonical(e.path(), ec2);
    if (!ec2) byId.emplace_back(target.filename().string(), e.path().string());
  }
  for (const auto& e : fs::directory_iterator(root_ + "/sys/class/tty", ec)) {
    std::error_code ec2;
    const fs::path dev = e.path() / "device";
    if (!fs::exists(dev, ec2)) continue;
    const std::string real = fs::canonical(dev, ec2).string();
    if (ec2) continue;
    const std::string tty = e.path().filename().string();
    // Legacy 8250 ports exist in sysfs whether or not hardware is fitted; only USB adapters
    // and platform ports that are not the serial8250 placeholders count.
    const bool usb = real.find("/usb") != std::string::npos;
    if (!usb && real.find("serial8250") != std::string::npos) continue;
    TPortEntry p;
    p.devicePath = "/dev/" + tty;
    p.name = p.devicePath;
    p.usb = usb;
    for (const auto& [node, name] : byId)
      if (node == tty) p.name = name;
    out.push_back(p);
  }
  std::sort(out.begin(), out.end(),
            [](const TPortEntry& a, const TPortEntry& b) { return a.devicePath < b.devicePath; });
  return out;
}

}  // namespace vek
