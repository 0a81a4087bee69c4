/*
 * Implements the rtu subcommands: argument checks, the two offline file builders and the commands
 * that use the link. ParseRtu validates everything before anything runs. RtuOffline then chooses
 * between two paths. RunRtuOffline builds an encap or app image and writes it to the output path.
 * RunRtu detects the unit and either writes a system command or the time registers, or drives the
 * monitor model through one full poll cycle. For status, TCliRtuHost takes the window host's place
 * and collects read errors, which are printed after the output and then turned into a failure.
 */
#include "cli/clirtu.h"

#include <ostream>

#include "common/basics.h"
#include "common/datetime.h"
#include "rtu/rtubuild.h"
#include "rtu/rtumonitor.h"

namespace vek {

namespace {

// Maps a command word to the register value written and to the caption printed after sending.
struct tSysCmd {
  const char* word;
  uint16_t code;
  const char* caption;
};
constexpr tSysCmd kSysCmds[] = {{"reboot", 0xC10F, "Reboot System"},
                                {"restart-pipes", 0xC033, "Restart Pipes"},
                                {"restart-network", 0xC011, "Restart Network"},
                                {"safe-mode", 0xC022, "Safe Mode Request"}};

// The module kinds as "rtu encap" names them, in the rows' order.
constexpr const char* kEncapKinds[9] = {"dov1", "272v2",  "381",    "751",   "752",
                                        "753",  "loma60", "272exo", "381exo"};

// Escapes only the double quote and the backslash; for example, a"b becomes "a\"b" including the
// outer quotes.
std::string Json(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  return r + "\"";
}

// The monitor over vekcli's link: detection is the command's own, errors are collected.
class TCliRtuHost : public IRtuHost {
 public:
  TCliRtuHost(TModOps& ops, TDetector& det, ILinkControl& link)
      : ops_(ops), det_(det), link_(link) {}
  bool IsBusy(TField*, bool) override { return false; }
  bool Busy() override { return false; }
  TModOps& Ops() override { return ops_; }
  int BotMod() override { return det_.BotMod; }
  bool Connected() override { return link_.IsOpen(); }
  void Discovery() override { det_.Discovery(); }
  void Disconnect() override {}
  void StatBar(TField&) override {}
  // Only exceptions derived from std::exception are caught here and their text kept for the
  // summary. Any other kind leaves this method.
  void HandleError(std::exception_ptr e) override {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(x.what());
    }
  }
  TDateTime Now() override { return NowLocal(); }
  std::vector<std::string> errors;

 private:
  TModOps& ops_;
  TDetector& det_;
  ILinkControl& link_;
};

}  // namespace

bool RtuOffline(const tCliOptions& o) {
  return !o.args.empty() && (o.args[0] == "encap" || o.args[0] == "app");
}

void ParseRtu(const tCliOptions& o) {
  const auto& g = o.args;
  const std::string& sub = g[0];
  // Option checks come first, so 'rtu app --json' fails on --json before its argument count is
  // looked at.
  if (o.json && sub != "status") throw EUsage("--json applies to 'rtu status' only");
  if (o.yes) throw EUsage("--yes applies to 'rtu erase' only");
  if (sub == "status" || sub == "set-time") {
    if (g.size() != 1) throw EUsage("wrong number of arguments for 'rtu " + sub + "'");
  } else if (sub == "command") {
    if (g.size() != 2) throw EUsage("wrong number of arguments for 'rtu command'");
    bool known = false;
    for (const auto& c : kSysCmds) known |= g[1] == c.word;
    if (!known)
      throw EUsage(
          "rtu command: expected reboot, safe-mode, restart-pipes or restart-network, "
          "not '" +
          g[1] + "'");
  } else if (sub == "encap") {
    if (g.size() < 2) throw EUsage("rtu encap needs OUT.rtum and KIND=FILE arguments");
    // Items from index 2 on must be KIND=FILE with a known kind and a non-empty file; index 1 is
    // the output path. Duplicate kinds are caught later, in RunRtuOffline.
    for (size_t i = 2; i < g.size(); ++i) {
      const size_t eq = g[i].find('=');
      bool known = false;
      if (eq != std::string::npos && eq + 1 < g[i].size())
        for (const char* k : kEncapKinds) known |= g[i].substr(0, eq) == k;
      if (!known)
        throw EUsage("rtu encap: '" + g[i] +
                     "' is not KIND=FILE with KIND one of dov1, 272v2, 381, 751, 752, 753, "
                     "loma60, 272exo, 381exo");
    }
  } else if (sub == "app") {
    if (g.size() != 3) throw EUsage("wrong number of arguments for 'rtu app'");
  } else {
    throw EUsage("rtu: expected status, command, set-time, encap or app, not '" + sub + "'");
  }
}

void RunRtuOffline(const tCliOptions& o, std::ostream& out, std::ostream& err) {
  const auto& g = o.args;
  TFwImage image([&err](const std::string& s) { err << s << '\n'; });
  std::vector<uint8_t> bytes;
  // ParseRtu has already checked these arguments, so each item has an '=' and a known kind. Each
  // file lands in the slot of its kind's index in kEncapKinds; an empty slot means that kind was
  // not given.
  if (g[0] == "encap") {
    std::array<std::string, 9> files;
    for (size_t i = 2; i < g.size(); ++i) {
      const size_t eq = g[i].find('=');
      for (size_t k = 0; k < 9; ++k)
        if (g[i].substr(0, eq) == kEncapKinds[k]) {
          if (!files[k].empty())
            throw EUsage("rtu encap: " + std::string(kEncapKinds[k]) + " given twice");
          files[k] = g[i].substr(eq + 1);
        }
    }
    bytes = BuildEncap(image, files, NowLocal());
  } else {
    bytes = BuildApp(image, g[2], NowLocal());
  }
  // The file is written only after the build has returned, so a build that throws leaves the
  // output path untouched.
  WriteFileReplacing(g[1], bytes);
  out << "Complete: " << g[1] << " (" << bytes.size() << " bytes)\n";
}

void RunRtu(const tCliOptions& o, TModOps& ops, TDetector& det, ILinkControl& link,
            std::ostream& out, std::ostream& err) {
  const auto& g = o.args;
  det.Discovery();
  if (det.BotMod != cDir3Fid)
    throw EVekError("The attached device is not the rack RTU (Boot ID: " + det.BootIdTxt + ")");
  if (g[0] == "command") {
    for (const auto& c : kSysCmds)
      if (g[1] == c.word) {
        ops.ModWrite(cRegDir3Sys, c.code, true);
        out << c.caption << ": sent\n";
      }
    return;
  }
  if (g[0] == "set-time") {
    const auto r = Dir3AdjRegs(NowLocal());
    ops.ModWriteMulti(cRegDir3Adj, 3, r, true);
    // The second is r[0] as the low word and r[1] as the high word. For example, r[0]=0x1F40 and
    // r[1]=1 give 0x11F40 = 73536.
    out << "SetTime by PC: day " << r[2] << ", second " << (r[0] | uint32_t(r[1]) << 16) << '\n';
    return;
  }
  // status: one whole poll cycle of the monitor.
  TCliRtuHost host(ops, det, link);
  // StartScan is checked, then Poll is called cDir3Steps times to make one whole cycle. Each
  // failed read reaches host.errors through HandleError.
  TDir3sim1Model m(host);
  m.StartScan.SetChecked(true);
  for (int s = 0; s < cDir3Steps; ++s) m.Poll();
  const std::vector<TField*> shown = {&m.SysSta, &m.CfgErr, &m.SfmErr,  &m.RamErr,  &m.NvrErr,
                                      &m.EepErr, &m.RegErr, &m.RtcErr,  &m.WdtErr,  &m.PrnErr,
                                      &m.FilErs, &m.EvnErs, &m.SysTime, &m.RtcTime, &m.IrgTime,
                                      &m.IrgQlt, &m.IpAdr,  &m.Gateway, &m.Mask,    &m.Mac};
  // Row 0 of the grid holds the column headings. The JSON uses them as keys for rows 1 on and
  // takes the first nine columns.
  const auto& grid = m.Grid();
  if (o.json) {
    out << "{";
    bool first = true;
    for (TField* f : shown) {
      std::string k = f->Caption();
      if (!k.empty() && k.back() == ':') k.pop_back();
      out << (first ? "" : ",") << "\n  " << Json(k) << ": " << Json(f->Text());
      first = false;
    }
    out << ",\n  \"Sockets\": [";
    for (size_t r = 1; r < grid.size(); ++r) {
      out << (r > 1 ? "," : "") << "\n    {";
      for (size_t c = 0; c < 9; ++c)
        out << (c ? ", " : "") << Json(grid[0][c]) << ": " << Json(grid[r][c]);
      out << "}";
    }
    out << "\n  ],\n  \"Errors\": [";
    for (size_t i = 0; i < host.errors.size(); ++i) out << (i ? ", " : "") << Json(host.errors[i]);
    out << "]\n}\n";
  } else {
    for (TField* f : shown) out << f->Caption() << ' ' << f->Text() << '\n';
    for (const auto& row : grid) {
      std::string line;
      for (size_t c = 0; c < row.size(); ++c) line += (c ? " | " : "") + row[c];
      out << line << '\n';
    }
  }
  for (const auto& e : host.errors) err << e << '\n';
  // The output is printed in full first. The command still fails when any step's read failed, with
  // a message of the form 'N of cDir3Steps reads failed'.
  if (!host.errors.empty())
    throw EVekError(IntToStr(int64_t(host.errors.size())) + " of " + IntToStr(cDir3Steps) +
                    " reads failed");
}

}  // namespace vek
