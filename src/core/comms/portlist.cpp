/*
 * Lists serial ports for the port window. ComPorts first reads the sysfs-style directory and keeps
 * the ttys whose device resolves to a path on a USB bus. When that directory cannot be opened, it
 * keeps device-directory names that match serial patterns instead. Names are then sorted
 * naturally, and each is replaced by a by-id link that resolves to it. RefreshComPorts fills the
 * caller's list, and when nothing is found it substitutes sixteen ttyS paths and raises an error.
 */
#include "comms/portlist.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/errors.h"

namespace vek {

namespace fs = std::filesystem;

namespace {

// ttyUSB2 before ttyUSB10: compare the name part, then the number.
bool NaturalLess(const std::string& a, const std::string& b) {
  const auto split = [](const std::string& s) {
    size_t i = s.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
    const std::string num = s.substr(i);
    // A name without trailing digits gets -1, so it sorts before numbered names with the same
    // prefix. Only the first 9 digits are parsed, which keeps stol within range.
    return std::make_pair(s.substr(0, i), num.empty() ? -1L : std::stol(num.substr(0, 9)));
  };
  return split(a) < split(b);
}

bool SerialName(const std::string& n) {
  // A ttyS name counts only when a digit follows the prefix, so "ttyS0" passes and "ttyS" alone
  // does not.
  return n.rfind("ttyUSB", 0) == 0 || n.rfind("ttyACM", 0) == 0 ||
         (n.rfind("ttyS", 0) == 0 && n.size() > 4 &&
          std::isdigit(static_cast<unsigned char>(n[4])));
}

}  // namespace

std::vector<std::string> FallbackPorts() {
  std::vector<std::string> v;
  for (int i = 0; i < 16; ++i) v.push_back("/dev/ttyS" + std::to_string(i));
  return v;
}

std::vector<std::string> ComPorts(const std::string& sysTty, const std::string& devDir) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(sysTty, ec);
  if (!ec) {
    // The platform can tell: keep the ttys whose device sits on a USB bus.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      // An error while advancing ends the scan; the names collected so far are kept.
      if (ec) break;
      const fs::path dev = it->path() / "device";
      std::error_code e2;
      const fs::path real = fs::canonical(dev, e2);
      // A tty whose device entry is missing or does not resolve is skipped.
      if (e2) continue;
      const std::string r = real.generic_string();
      if (r.find("/usb") != std::string::npos) names.push_back(it->path().filename().string());
    }
  } else {
    fs::directory_iterator d(devDir, ec);
    for (; !ec && d != fs::directory_iterator(); d.increment(ec)) {
      const std::string n = d->path().filename().string();
      if (SerialName(n)) names.push_back(n);
    }
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  // udev's stable names: an adapter keeps its /dev/serial/by-id name whichever ttyUSB number
  // it gets at the next plug-in, so that name is the one worth remembering in the settings.
  std::vector<std::pair<std::string, std::string>> byId;
  // A missing by-id directory just leaves byId empty, so every port keeps its plain device path.
  fs::directory_iterator b(fs::path(devDir) / "serial" / "by-id", ec);
  for (; !ec && b != fs::directory_iterator(); b.increment(ec)) {
    std::error_code e2;
    const fs::path target = fs::canonical(b->path(), e2);
    if (!e2) byId.emplace_back(target.filename().string(), b->path().string());
  }
  // The lookup below takes the first match, so when several links point at one node, the
  // alphabetically smallest link wins.
  std::sort(byId.begin(), byId.end());
  std::vector<std::string> out;
  for (const auto& n : names) {
    std::string path = (fs::path(devDir) / n).string();
    for (const auto& [node, link] : byId)
      if (node == n) {
        path = link;
        break;
      }
    out.push_back(path);
  }
  return out;
}

void RefreshComPorts(std::vector<std::string>& list, const std::string& sysTty,
                     const std::string& devDir) {
  list = ComPorts(sysTty, devDir);
  if (list.empty()) {
    // The list is filled before throwing so the caller still has ports to pick from manually.
    list = FallbackPorts();
    throw EVekError("Unable to detect suitable COM ports, Try Manually");
  }
}

}  // namespace vek
