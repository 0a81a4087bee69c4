/*
 * Reads and checks a plan file: an INI of [Link:NAME] and [Unit:NAME] sections, turned into a
 * tFleetPlan. ReadPlan handles every link section first and sets unit sections aside, so a unit
 * may name a link declared after it. Units then find their link case-insensitively and take its
 * exact name. Any problem throws EVekError naming the file, section and key, so a plan loads whole
 * or not at all. Addresses pass through ParseNodeList and Whole, bounded by the serial or network
 * limit.
 */
#include "fleet/plan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/basics.h"
#include "common/errors.h"
#include "common/ini.h"
#include "comms/portformats.h"

namespace vek {

namespace {

// Addresses a serial line carries (247 the highest Modbus slave address) and the ones the
// network "Node ID:" takes.
constexpr int32_t cSerialNodeMax = 247;
constexpr int32_t cNetNodeMax = 31;

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Surrounding spaces are trimmed, so " 12 " is accepted. Both bounds are inclusive.
int32_t Whole(const std::string& text, int32_t lo, int32_t hi) {
  int32_t v = 0;
  if (!TryStrToInt(TrimSpace(text), v)) throw EVekError("'" + text + "' is not a whole number");
  if (v < lo || v > hi)
    throw EVekError("'" + text + "' is outside " + std::to_string(lo) + "-" + std::to_string(hi));
  return v;
}

}  // namespace

std::string tFleetLink::Where() const {
  if (tcp) return host + ":" + std::to_string(tcpPort);
  return port + " " + std::to_string(baud) + " " + format;
}

// Case-insensitive, so "BUS1" finds the link named "bus1"; the first match wins.
const tFleetLink* tFleetPlan::Link(const std::string& n) const {
  for (const auto& l : links)
    if (Lower(l.name) == Lower(n)) return &l;
  return nullptr;
}

// Example: "1-3, 5, 2" gives 1, 2, 3, 5. Duplicates are dropped and first appearances keep their
// order. Any bad item or reversed range throws, with nothing returned.
std::vector<int32_t> ParseNodeList(const std::string& text, int32_t lo, int32_t hi) {
  std::vector<int32_t> out;
  size_t at = 0;
  if (TrimSpace(text).empty()) throw EVekError("no address listed");
  while (true) {
    const size_t comma = text.find(',', at);
    const std::string item =
        TrimSpace(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    // The search starts after the first character, so a leading '-' is never taken as a range
    // separator.
    const size_t dash = item.find('-', 1);
    int32_t a = 0, b = 0;
    if (dash == std::string::npos) {
      a = b = Whole(item, lo, hi);
    } else {
      a = Whole(item.substr(0, dash), lo, hi);
      b = Whole(item.substr(dash + 1), lo, hi);
      if (b < a) throw EVekError("'" + item + "' runs backwards");
    }
    for (int32_t n = a; n <= b; ++n)
      if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

tFleetPlan ReadPlan(const std::string& file) {
  std::error_code ec;
  // Checked first so that a missing path gets its own message.
  if (!std::filesystem::is_regular_file(file, ec)) throw EVekError(file + ": no such plan file");
  const TIniFile ini(file);
  tFleetPlan plan;
  plan.file = file;
  // Messages look like "site.ini: [Link:bus1] Baud: …", "site.ini: [Unit:x]: …" or, without a
  // section, "site.ini: no [Link:NAME] section".
  const auto fail = [&](const std::string& sec, const std::string& key, const std::string& why) {
    std::string t = file + ": ";
    if (!sec.empty()) t += "[" + sec + "]" + (key.empty() ? ": " : " " + key + ": ");
    throw EVekError(t + why);
  };
  const std::filesystem::path base = std::filesystem::path(file).parent_path();
  std::vector<std::string> unitSections;
  for (const std::string& sec : ini.Sections()) {
    // The kind before the colon is matched case-insensitively, and the name after it is trimmed:
    // "Link: bus1" gives kind "link" and name "bus1".
    const size_t colon = sec.find(':');
    const std::string kind = Lower(TrimSpace(sec.substr(0, colon)));
    const std::string name = colon == std::string::npos ? "" : TrimSpace(sec.substr(colon + 1));
    if (colon == std::string::npos || (kind != "link" && kind != "unit"))
      fail(sec, "", "unknown section; a plan holds [Link:NAME] and [Unit:NAME] sections");
    if (name.empty()) fail(sec, "", "the section needs a name after the colon");
    if (kind == "unit") {
      unitSections.push_back(sec);
      continue;
    }
    if (plan.Link(name)) fail(sec, "", "a second link named " + name);
    tFleetLink l;
    l.name = name;
    for (const std::string& key : ini.Keys(sec)) {
      const std::string k = Lower(key);
      if (k != "port" && k != "baud" && k != "format" && k != "nodes" && k != "tcp")
        fail(sec, key, "unknown key; a link takes Port, Baud, Format, Nodes or Tcp");
    }
    const bool hasPort = ini.ValueExists(sec, "Port"), hasTcp = ini.ValueExists(sec, "Tcp");
    // Exactly one of Port and Tcp must be given; both or neither are rejected.
    if (hasPort == hasTcp)
      fail(sec, hasTcp ? "Tcp" : "Port",
           "a link is either a serial port (Port=) or a Modbus-TCP gateway (Tcp=HOST:PORT)");
    {
      if (hasTcp) {
        l.tcp = true;
        if (ini.ValueExists(sec, "Baud") || ini.ValueExists(sec, "Format"))
          fail(sec, ini.ValueExists(sec, "Baud") ? "Baud" : "Format",
               "a Modbus-TCP gateway has no line settings");
        const std::string hp = TrimSpace(ini.ReadString(sec, "Tcp", ""));
        // The last colon splits host from port. Without a colon, the whole value is the host and
        // tcpPort keeps its default.
        const size_t c = hp.rfind(':');
        l.host = c == std::string::npos ? hp : hp.substr(0, c);
        if (l.host.empty()) fail(sec, "Tcp", "'" + hp + "' names no host (HOST or HOST:PORT)");
        if (c != std::string::npos) {
          try {
            l.tcpPort = Whole(hp.substr(c + 1), 1, 65535);
          } catch (const EVekError& e) {
            fail(sec, "Tcp", std::string("port ") + e.what());
          }
        }
      } else {
        l.port = TrimSpace(ini.ReadString(sec, "Port", ""));
        if (l.port.empty()) fail(sec, "Port", "empty; give the serial port's path");
        if (ini.ValueExists(sec, "Baud")) {
          const std::string b = ini.ReadString(sec, "Baud", "");
          int32_t v = 0;
          // The baud must be one of the known speeds, not merely a number.
          if (!TryStrToInt(TrimSpace(b), v) || SpeedIndexOf(v) < 0)
            fail(sec, "Baud", "'" + b + "' is not one of " + SpeedListText(", "));
          l.baud = v;
        }
        if (ini.ValueExists(sec, "Format")) {
          const std::string f = TrimSpace(ini.ReadString(sec, "Format", ""));
          if (FormatIndexOf(f) < 0)
            fail(sec, "Format", "'" + f + "' is not one of " + FormatListText(", "));
          l.format = Lower(f);
        }
      }
      // Serial addresses run from 1 to 247, and gateway addresses from 1 to 31. 238 can only
      // appear on a serial link, since it is above the gateway limit.
      const int32_t hi = l.tcp ? cNetNodeMax : cSerialNodeMax;
      if (ini.ValueExists(sec, "Nodes")) {
        try {
          l.nodes = ParseNodeList(ini.ReadString(sec, "Nodes", ""), 1, hi);
        } catch (const EVekError& e) {
          fail(sec, "Nodes", e.what());
        }
        if (std::find(l.nodes.begin(), l.nodes.end(), 238) != l.nodes.end())
          fail(sec, "Nodes", "238 is the service address every device answers");
      } else {
        // Without Nodes, a gateway scans address 1 only, and a serial link scans 1 through 31.
        l.nodes = l.tcp ? std::vector<int32_t>{1} : ParseNodeList("1-31", 1, hi);
      }
    }
    plan.links.push_back(l);
  }
  // A plan with units but no link is rejected here, before any unit is read.
  if (plan.links.empty()) fail("", "", "no [Link:NAME] section");
  for (const std::string& sec : unitSections) {
    tFleetUnit u;
    u.name = TrimSpace(sec.substr(sec.find(':') + 1));
    for (const auto& o : plan.units)
      if (Lower(o.name) == Lower(u.name)) fail(sec, "", "a second unit named " + u.name);
    for (const std::string& key : ini.Keys(sec)) {
      const std::string k = Lower(key);
      if (k != "link" && k != "node" && k != "modelfile")
        fail(sec, key, "unknown key; a unit takes Link, Node and ModelFile");
    }
    if (!ini.ValueExists(sec, "Link")) fail(sec, "Link", "missing; name the unit's link");
    u.link = TrimSpace(ini.ReadString(sec, "Link", ""));
    const tFleetLink* l = plan.Link(u.link);
    if (!l) fail(sec, "Link", "no link named '" + u.link + "' ([Link:" + u.link + "])");
    // Stores the link's exact name, so the exact o.link comparison below finds addresses already
    // taken regardless of case.
    u.link = l->name;
    if (!ini.ValueExists(sec, "Node")) fail(sec, "Node", "missing; give the unit's address");
    try {
      u.node = Whole(ini.ReadString(sec, "Node", ""), 1, l->tcp ? cNetNodeMax : cSerialNodeMax);
    } catch (const EVekError& e) {
      fail(sec, "Node", e.what());
    }
    if (u.node == 238) fail(sec, "Node", "238 is the service address every device answers");
    // Two units may share a node number only on different links.
    for (const auto& o : plan.units)
      if (o.link == u.link && o.node == u.node)
        fail(sec, "Node",
             std::to_string(u.node) + " on link " + u.link + " is already unit " + o.name);
    u.modelFile = TrimSpace(ini.ReadString(sec, "ModelFile", ""));
    // A missing ModelFile is allowed and leaves the unit without a model file; a key that is
    // present but empty is an error.
    if (ini.ValueExists(sec, "ModelFile") && u.modelFile.empty())
      fail(sec, "ModelFile", "empty; name the model file (.eem) the unit must hold");
    if (!u.modelFile.empty()) {
      const std::filesystem::path p(u.modelFile);
      // Relative paths resolve against the plan's folder: ModelFile=m/753.eem in plants/site.ini
      // gives plants/m/753.eem. A plan path with no folder keeps the path as given.
      u.modelPath = p.is_absolute() || base.empty() ? p.string() : (base / p).string();
    }
    plan.units.push_back(u);
  }
  return plan;
}

}  // namespace vek
