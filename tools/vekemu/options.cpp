// Command-line parsing of the emulator.
#include "vekemu/options.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "common/datetime.h"
#include "common/errors.h"
#include "vekemu/analogue/analogue.h"
#include "vekemu/live/script.h"
#include "vekemu/rtu/files.h"

namespace vekemu {
namespace {

using vek::EVekError;

// Parses a whole argument as a number and checks it against [lo, hi]. A "0x" or "0X" prefix
// selects hex, so "0x1F" gives 31. Leading text that is not a number, trailing text, or an empty
// string throws an error that names the option and the range.
int64_t Number(const std::string& opt, const std::string& text, int64_t lo, int64_t hi) {
  char* end = nullptr;
  // The hex prefix only counts when at least one digit follows it. A bare "0x" is read as decimal
  // and fails at the 'x'.
  const int base =
      text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10;
  const long long v = std::strtoll(text.c_str(), &end, base);
  // The empty check is needed because strtoll on "" leaves end on the terminating zero, so ""
  // would otherwise pass as 0. An overlong number saturates in strtoll, and the range test then
  // rejects it.
  if (text.empty() || *end || v < lo || v > hi)
    throw EVekError(opt + ": '" + text + "' is not a number from " + std::to_string(lo) + " to " +
                    std::to_string(hi));
  return v;
}

// Comma-separated words into the front of a fixed list; the rest become 0.
template <size_t N>
void WordList(const std::string& opt, const std::string& text, std::array<uint16_t, N>& out) {
  // Zeroing first means that a short list such as "101,5" leaves every later entry at 0.
  out.fill(0);
  size_t k = 0, at = 0;
  while (true) {
    const size_t comma = text.find(',', at);
    // The count is tested before each store, so the list may hold exactly N values. With N = 11, a
    // twelfth value throws.
    if (k == N) throw EVekError(opt + ": more than " + std::to_string(N) + " values");
    // When no comma is left, comma - at is huge and substr simply takes the rest. An empty item,
    // as in "1,,2", reaches Number as "" and is rejected.
    out[k++] = static_cast<uint16_t>(Number(opt, text.substr(at, comma - at), 0, 65535));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
}

// "YYYY-MM-DD", "YYYY-MM-DDThh:mm[:ss]" (or a blank for T), or plain seconds since 2000.
int64_t MfgDate(const std::string& text) {
  // Text made only of digits is taken as raw seconds since 2000-01-01, limited to 32 bits.
  bool digits = !text.empty();
  for (char c : text) digits &= std::isdigit(static_cast<unsigned char>(c)) != 0;
  if (digits) return Number("--mfg-date", text, 0, 0xFFFFFFFFLL);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep = 0;
  // sscanf returns how many fields it filled. "2024-03-05" fills 3. "2024-03-05T08:30" fills 6,
  // and adding ":15" fills 7. %c takes the separator between date and time.
  int got = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &s);
  const bool ok =
      (got == 3 && text.size() == 10) || ((got == 6 || got == 7) && (sep == 'T' || sep == ' '));
  if (!ok || y < 2000 || y > 2135 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
      s > 59)
    throw EVekError("--mfg-date: '" + text +
                    "' is not a date YYYY-MM-DD[Thh:mm[:ss]] or seconds since 2000-01-01");
  // Counting days as a difference of two DaysFromCivil values anchors the result at 2000-01-01.
  // For example, 2000-01-02T01:00 gives 1 day and 1 hour, so 86400 + 3600 = 90000.
  const int64_t days = vek::DaysFromCivil(y, mo, d) - vek::DaysFromCivil(2000, 1, 1);
  const int64_t v = days * 86400 + h * 3600 + mi * 60 + s;
  // The value is stored as a 32-bit count, so late times within year 2135 can still overflow it.
  if (v > 0xFFFFFFFFLL) throw EVekError("--mfg-date: '" + text + "' is too late");
  return v;
}

// Replaces only the data bits, parity and stop bits of f, so a baud rate already set by --baud
// survives. For example, "8E1" gives DataBits 8, Parity 'e' and StopBits 1.
LineFormat Format(const std::string& text, LineFormat f) {
  if (text.size() != 3 || text[0] < '5' || text[0] > '8' ||
      std::string("neoNEO").find(text[1]) == std::string::npos ||
      (text[2] != '1' && text[2] != '2'))
    throw EVekError("--format: '" + text + "' is not a frame format such as 8n1, 8e1, 8o1 or 8n2");
  f.DataBits = text[0] - '0';
  f.Parity = static_cast<char>(std::tolower(static_cast<unsigned char>(text[1])));
  f.StopBits = text[2] - '0';
  return f;
}

// "V" or "V,WHEN" for faults that carry a value.
Fault ValueFault(const std::string& opt, const std::string& text, int64_t lo, int64_t hi) {
  Fault f;
  f.On = true;
  const auto comma = text.find(',');
  f.Value = static_cast<int>(Number(opt, text.substr(0, comma), lo, hi));
  // This default of every request stays in place unless a WHEN follows the comma.
  f.At.Every = 1;
  if (comma != std::string::npos) f.At = ParseWhen(text.substr(comma + 1));
  return f;
}

// A fault with no value: the whole text is its WHEN, and ParseWhen decides what it accepts.
Fault WhenFault(const std::string& text) {
  Fault f;
  f.On = true;
  f.At = ParseWhen(text);
  return f;
}

}  // namespace

namespace {

// Options of the whole line: they cannot be given to one unit of a bus.
bool LineWide(const std::string& opt) {
  // These options describe the line, the transport or the bus layout. They are checked only when
  // an option carries @ADDR.
  static const char* const kLine[] = {"--help", "-h",         "--model", "--pty",  "--tap",
                                      "--tcp",  "--baud",     "--format", "--any-line",
                                      "--node", "--verbose",  "-v",       "--bus"};
  for (const char* o : kLine)
    if (opt == o) return true;
  return false;
}

// "753@1,753@2,493@5": the units of a multi-drop line.
std::vector<BusUnit> BusList(const std::string& text) {
  std::vector<BusUnit> units;
  size_t at = 0;
  while (true) {
    const size_t comma = text.find(',', at);
    // For the last item, npos as the length makes substr take the rest of the text.
    const std::string item = text.substr(at, comma == std::string::npos ? comma : comma - at);
    const auto sep = item.find('@');
    if (sep == std::string::npos)
      throw EVekError("--bus: '" + item + "' is not MODEL@ADDRESS (such as 753@1)");
    BusUnit u;
    u.Model = FindModel(item.substr(0, sep));
    if (!u.Model) throw EVekError("--bus: unknown model '" + item.substr(0, sep) + "'");
    // The general 1-255 range is checked first. The model's own limit is checked just after, once
    // the model is known.
    u.Dev.Node = static_cast<int>(Number("--bus address", item.substr(sep + 1), 1, 255));
    if (u.Dev.Node > u.Model->ModIdfMax)
      throw EVekError("--bus: the " + std::string(u.Model->Name) + " takes addresses 1 to " +
                      std::to_string(u.Model->ModIdfMax) + ", not " + item.substr(sep + 1));
    if (u.Dev.Node == 0xEE)
      throw EVekError("--bus: 238 ($EE) is the service address every device answers anyway");
    // Addresses are compared against every unit accepted so far, so "753@1,493@1" fails on the
    // second item.
    for (const auto& o : units)
      if (o.Dev.Node == u.Dev.Node)
        throw EVekError("--bus: two units at address " + std::to_string(u.Dev.Node));
    units.push_back(u);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return units;
}

// Options given to one unit of a bus (--opt@ADDR), kept as the words that gave them.
using Addressed = std::vector<std::pair<int, std::vector<std::string>>>;

// What must hold for one device's options.
void CheckDevice(const EmuConfig& c) {
  // Node is only range-checked here against the model. The 1-255 bounds were already enforced when
  // --node or --bus was read.
  if (c.Dev.Node > c.Model->ModIdfMax)
    throw EVekError("--node: the " + std::string(c.Model->Name) + " takes addresses 1 to " +
                    std::to_string(c.Model->ModIdfMax));
  if (c.Dev.Node == 0xEE)
    throw EVekError("--node: 238 ($EE) is the service address every device answers anyway");
  // The script is parsed only so that a bad pattern or an input the model lacks fails now. The
  // parse result is not kept.
  if (!c.Dev.Inputs.empty()) InputScript::Parse(c.Dev.Inputs, c.Model->Inputs);
  // The model is matched by its name string.
  if (!c.Dev.Analogue.empty() && std::string(c.Model->Name) != "384")
    throw EVekError("--analogue applies to the 384 only");
  // Revisions above 255 are accepted only for models whose FixedBotReg is set.
  if (c.Dev.AppRev > 255 && !c.Model->FixedBotReg)
    throw EVekError("--app-rev: the " + std::string(c.Model->Name) + " takes revisions 0 to 255");
}

// Reads the options into c. An option with @ADDR goes to addressed (checked on a scratch
// copy); when addressed is null the words are one unit's own and apply to c.
void ParseInto(EmuConfig& target, const std::vector<std::string>& args, Addressed* addressed) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string opt = args[i], val;
    bool hasVal = false;
    int unit = -1;
    // Only "--" options can carry "=VALUE" or "@ADDR". "-h" and "-v" are matched as they stand.
    if (opt.rfind("--", 0) == 0) {
      const auto eq = opt.find('=');
      // "=" is split off before '@'. So "--serial@2=17" yields val "17" and then unit 2 with opt
      // "--serial".
      if (eq != std::string::npos) val = opt.substr(eq + 1), opt = opt.substr(0, eq), hasVal = true;
      const auto at = opt.find('@');
      if (at != std::string::npos) {
        unit = static_cast<int>(Number(opt + " address", opt.substr(at + 1), 1, 255));
        opt = opt.substr(0, at);
        if (LineWide(opt))
          throw EVekError(opt + " belongs to the whole line; it cannot be given to one unit (" +
                          args[i] + ")");
      }
    }
    // An addressed option is still parsed so that its value is validated now, but into a throwaway
    // config. Its words are recorded below and replayed for the unit later.
    EmuConfig scratch;
    EmuConfig& c = unit >= 0 ? scratch : target;
    // first marks where this option began, so that the arguments it consumed can be collected
    // after parsing.
    const size_t first = i;
    // The value of an option that needs one: after "=" or the next argument.
    auto value = [&]() -> std::string {
      // A required value is taken even if it starts with '-'. "--node -3" passes "-3" to Number,
      // which rejects it.
      if (hasVal) return val;
      if (i + 1 >= args.size()) throw EVekError(opt + " needs a value");
      return args[++i];
    };
    // An optional value: after "=" or a next argument that does not begin with "-".
    auto optional = [&]() -> std::string {
      if (hasVal) return val;
      // An optional value is taken only when the next argument does not start with '-'. "--pty
      // /tmp/link -v" takes the path, while "--pty -v" leaves PtyLink empty.
      if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') return args[++i];
      return "";
    };
    if (opt == "--help" || opt == "-h") {
      c.Help = true;
    } else if (opt == "--model") {
      const std::string m = value();
      c.Model = FindModel(m);
      if (!c.Model) {
        std::string all;
        // The list of known models goes into the error message, separated by commas.
        for (const auto& d : Models()) all += std::string(all.empty() ? "" : ", ") + d.Name;
        throw EVekError("--model: unknown model '" + m + "' (one of " + all + ")");
      }
    } else if (opt == "--pty") {
      c.Pty = true;
      c.PtyLink = optional();
    } else if (opt == "--tap") {
      c.Tap = value();
      if (c.Tap.empty()) throw EVekError("--tap needs a path for the link to the tap");
    } else if (opt == "--tcp") {
      c.Tcp = true;
      const std::string hp = value();
      const auto colon = hp.rfind(':');
      std::string port = hp;
      if (colon != std::string::npos) {
        port = hp.substr(colon + 1);
        if (colon > 0) c.Host = hp.substr(0, colon);
      }
      c.Port = static_cast<int>(Number("--tcp port", port, 0, 65535));
    } else if (opt == "--baud") {
      c.Line.Baud = static_cast<int>(Number(opt, value(), 50, 4'000'000));
    } else if (opt == "--format") {
      c.Line = Format(value(), c.Line);
    } else if (opt == "--any-line") {
      c.LineCheck = false;
    } else if (opt == "--node") {
      c.Dev.Node = static_cast<int>(Number(opt, value(), 1, 255));
    } else if (opt == "--boot-rev") {
      c.Dev.BotRev = static_cast<int>(Number(opt, value(), 0, 255));
    } else if (opt == "--app-rev") {
      // The full 16-bit range is accepted here. CheckDevice narrows it to 0-255 for models without
      // FixedBotReg.
      c.Dev.AppRev = static_cast<int>(Number(opt, value(), 0, 65535));
    } else if (opt == "--serial") {
      c.Dev.Serial = Number(opt, value(), 0, 65535);
    } else if (opt == "--unit") {
      c.Dev.Unit = value();
      if (c.Dev.Unit != "new" && c.Dev.Unit != "erased")
        throw EVekError("--unit takes new or erased, not '" + c.Dev.Unit + "'");
    } else if (opt == "--mfg-date") {
      c.Dev.MfgDate = MfgDate(value());
    } else if (opt == "--state") {
      c.Dev.StateFile = value();
      if (c.Dev.StateFile.empty()) throw EVekError("--state needs a file name");
    } else if (opt == "--restart-ms") {
      c.Dev.RestartMs = static_cast<int>(Number(opt, value(), 0, 600'000));
    } else if (opt == "--boot") {
      c.Dev.Boot.StartInBoot = true;
    } else if (opt == "--boot-erased") {
      c.Dev.Boot.Erased = true;
    } else if (opt == "--lose-number") {
      c.Dev.LoseNumber = true;
    } else if (opt == "--boot-window-ms") {
      c.Dev.Boot.WindowMs = static_cast<int>(Number(opt, value(), 0, 600'000));
    } else if (opt == "--erase-ms") {
      c.Dev.Boot.EraseMs = static_cast<int>(Number(opt, value(), 0, 600'000));
    } else if (opt == "--flash-ms") {
      c.Dev.Boot.FlashMs = static_cast<int>(Number(opt, value(), 0, 600'000));
    } else if (opt == "--reject-block") {
      c.Dev.Boot.RejectBlock = static_cast<int>(Number(opt, value(), 0, 65535));
    } else if (opt == "--drop-blocks") {
      // The WHEN is stored as its Every and Rate fields rather than as a Fault.
      const When w = ParseWhen(value());
      c.Dev.Boot.DropEvery = w.Every;
      c.Dev.Boot.DropRate = w.Rate;
    } else if (opt == "--rtu-accept") {
      c.Dev.RtuFiles.AcceptMax = static_cast<int>(Number(opt, value(), 0, 244));
    } else if (opt == "--rtu-verify-ms") {
      c.Dev.RtuFiles.VerifyMs = static_cast<int>(Number(opt, value(), 0, 600'000));
    } else if (opt == "--rtu-erase-ms") {
      c.Dev.RtuFiles.EraseMs = static_cast<int>(Number(opt, value(), 0, 600'000));
    } else if (opt == "--rtu-erase-fail") {
      c.Dev.RtuFiles.EraseFail = true;
    } else if (opt == "--rtu-bad-resume") {
      c.Dev.RtuFiles.BadResume = static_cast<uint32_t>(Number(opt, value(), 0, 0xFFFFFF));
    } else if (opt == "--rtu-capacity" || opt == "--rtu-file") {
      // [SLOT=]VALUE: one slot (F1, B1, F2, B2, F3, B3) or, for the capacity, every slot.
      const std::string v = value();
      const auto eq = v.find('=');
      const std::string slot = eq == std::string::npos ? "" : v.substr(0, eq);
      const std::string rest = eq == std::string::npos ? v : v.substr(eq + 1);
      // FindRtuSlot ignores case, so "f1=..." is accepted.
      const RtuSlot* s = slot.empty() ? nullptr : FindRtuSlot(slot);
      if (!slot.empty() && !s)
        throw EVekError(opt + ": unknown slot '" + slot + "' (one of F1 B1 F2 B2 F3 B3)");
      if (opt == "--rtu-file") {
        if (!s || rest.empty()) throw EVekError("--rtu-file needs SLOT=FILE, such as F1=app.rtua");
        // This only checks that the file can be opened now. The file is read again when the device
        // powers up.
        std::ifstream probe(rest, std::ios::binary);
        if (!probe) throw EVekError("--rtu-file: cannot read '" + rest + "'");
        // The map is keyed by the slot's canonical name, such as "F1", which is the key the file
        // system looks up.
        c.Dev.RtuFiles.Presets[s->Name] = rest;
      } else {
        const auto n = static_cast<uint32_t>(Number(opt, rest, 0, 0xFFFFFF));
        // A slot-specific capacity overrides the common Capacity for that slot only.
        if (s)
          c.Dev.RtuFiles.Capacities[s->Name] = n;
        else
          c.Dev.RtuFiles.Capacity = n;
      }
    } else if (opt == "--inputs") {
      c.Dev.Inputs = value();
      if (c.Dev.Inputs.empty()) throw EVekError("--inputs needs a pattern such as 1:on@2s");
    } else if (opt == "--logged") {
      c.Dev.Logged = static_cast<int>(Number(opt, value(), 0, 999));
    } else if (opt == "--rtu-irig") {
      c.Dev.Rtu.IrigQuality = static_cast<uint16_t>(Number(opt, value(), 0, 65535));
    } else if (opt == "--rtu-sockets") {
      WordList(opt, value(), c.Dev.Rtu.Sockets);
    } else if (opt == "--rtu-errors") {
      WordList(opt, value(), c.Dev.Rtu.Errors);
    } else if (opt == "--rtu-fail") {
      c.Dev.Rtu.FailReg = static_cast<int>(Number(opt, value(), 0, 65535));
    } else if (opt == "--analogue") {
      c.Dev.Analogue = value();
      // The raw text is what gets kept. ParseAnalogue is run on it here, so any error it raises
      // surfaces while the command line is read.
      ParseAnalogue(c.Dev.Analogue);
    } else if (opt == "--verbose" || opt == "-v") {
      c.Verbose = true;
    } else if (opt == "--drop") {
      c.Faults.Drop = WhenFault(value());
    } else if (opt == "--bad-crc") {
      c.Faults.BadCrc = WhenFault(value());
    } else if (opt == "--wrong-addr") {
      c.Faults.WrongAddr = WhenFault(value());
    } else if (opt == "--exception") {
      c.Faults.Exc = ValueFault(opt, value(), 1, 255);
    } else if (opt == "--delay") {
      c.Faults.Delay = ValueFault(opt, value(), 0, 600'000);
    } else if (opt == "--split") {
      c.Faults.Split = ValueFault(opt, value(), 0, 600'000);
    } else if (opt == "--late") {
      c.Faults.Late = ValueFault(opt, value(), 0, 600'000);
    } else if (opt == "--pace") {
      // --pace takes an optional WHEN and defaults to every request.
      const std::string w = optional();
      c.Faults.Pace.On = true;
      c.Faults.Pace.At.Every = 1;
      if (!w.empty()) c.Faults.Pace.At = ParseWhen(w);
    } else if (opt == "--seed") {
      c.Faults.Seed = static_cast<uint32_t>(Number(opt, value(), 0, 0xFFFFFFFFLL));
    } else if (opt == "--bus") {
      c.Bus = BusList(value());
    } else {
      throw EVekError("unknown option '" + args[i] + "'");
    }
    // The option is rebuilt as its words without the address, plus every argument it consumed.
    // "--drop@5 3" becomes {"--drop", "3"} and "--serial@2=17" becomes {"--serial=17"}. These
    // words are later replayed through ParseInto with addressed null.
    if (unit >= 0) {
      std::vector<std::string> words{opt + (hasVal ? "=" + val : "")};
      words.insert(words.end(), args.begin() + static_cast<long>(first) + 1,
                   args.begin() + static_cast<long>(i) + 1);
      // When replaying one unit's words there is no list to add to, so an address inside them is
      // refused.
      if (!addressed) throw EVekError("unexpected address in '" + args[first] + "'");
      addressed->emplace_back(unit, std::move(words));
    }
  }
}

}  // namespace

// Reads every option once, then checks them as a whole. With --bus, the options given to all units
// are applied per unit and followed by that unit's own addressed options.
EmuConfig ParseCommandLine(const std::vector<std::string>& args) {
  EmuConfig c;
  Addressed addressed;
  ParseInto(c, args, &addressed);
  // The boot loader's random choices follow --seed, unless a unit sets its own seed below.
  c.Dev.Boot.Seed = c.Faults.Seed;
  // Help returns before any checks, so "--help" works without --model or a transport.
  if (c.Help) return c;
  if (c.Bus.empty()) {
    if (!addressed.empty())
      throw EVekError("an option for one unit (@" + std::to_string(addressed.front().first) +
                      ") needs --bus");
    if (!c.Model) throw EVekError("--model is required");
    CheckDevice(c);
  } else {
    if (c.Model) throw EVekError("--bus names the models of its units: leave out --model");
    // --node can only store 1 to 255, so any value from 0 up means it was given.
    if (c.Dev.Node >= 0) throw EVekError("--bus names the addresses of its units: leave out --node");
    // A single shared state file is allowed on a bus of one unit but refused when two or more
    // units would share it.
    if (!c.Dev.StateFile.empty() && c.Bus.size() > 1)
      throw EVekError("--state on a bus belongs to one unit: give it as --state@ADDR FILE");
    // Every addressed option must name an address on the bus. The error names the option without
    // its "=VALUE".
    for (const auto& a : addressed) {
      bool found = false;
      for (const auto& u : c.Bus) found |= u.Dev.Node == a.first;
      if (!found)
        throw EVekError(a.second.front().substr(0, a.second.front().find('=')) + "@" +
                        std::to_string(a.first) + ": no unit at address " +
                        std::to_string(a.first) + " on the bus");
    }
    // Every unit starts from the options given to all, then takes its own, in order.
    for (auto& u : c.Bus) {
      // Each unit starts from a copy of the full config, so options given to all apply to it. Its
      // addressed words are then replayed in command-line order. With "--serial 5 --serial@2=17",
      // unit 2 gets 17 and the other units get 5.
      EmuConfig uc = c;
      uc.Bus.clear();
      uc.Model = u.Model;
      uc.Dev.Node = u.Dev.Node;
      for (const auto& a : addressed)
        if (a.first == u.Dev.Node) ParseInto(uc, a.second, nullptr);
      // The seed is copied again because a unit may have its own --seed@ADDR.
      uc.Dev.Boot.Seed = uc.Faults.Seed;
      CheckDevice(uc);
      // Only device options and faults are taken back, since line-wide options cannot be
      // addressed.
      u.Dev = uc.Dev;
      u.Faults = uc.Faults;
    }
    // Every pair of units is compared. Units without a state file are skipped, so many units may
    // have none.
    for (size_t i = 0; i < c.Bus.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (!c.Bus[i].Dev.StateFile.empty() && c.Bus[i].Dev.StateFile == c.Bus[j].Dev.StateFile)
          throw EVekError("--state: two units cannot keep one file (" + c.Bus[i].Dev.StateFile +
                          ")");
  }
  // Either neither transport or both are rejected.
  if (c.Pty == c.Tcp) throw EVekError("give exactly one of --pty [LINK] and --tcp HOST:PORT");
  if (!c.Tap.empty() && !c.Pty) throw EVekError("--tap listens on the RTU line: it needs --pty");
  // The tap and the pty link need distinct paths.
  if (!c.Tap.empty() && c.Tap == c.PtyLink)
    throw EVekError("--tap and --pty need two different link paths");
  return c;
}

std::string HelpText() {
  return R"(vekemu - a device of the annunciator family as a Modbus slave

Usage: vekemu --model M [options] (--pty [LINK] | --tcp HOST:PORT)
       vekemu --bus M@ADDR,M@ADDR,... [options] (--pty [LINK] | --tcp HOST:PORT)

  --bus LIST        several units on one line, each at its own address, such as
                    753@1,753@2,493@5,384@7 (no --model, no --node). A device option
                    applies to every unit, or to one unit when written --OPTION@ADDR
                    (--drop@5 3, --serial@2=17); a unit's own options win
  --model M         271, 272, 381, 382, 383, 384, 751, 752, 753, 493, 494 or rtu
  --pty [LINK]      serve Modbus RTU on a new pseudo-terminal; prints its path and, with
                    LINK, makes LINK a symbolic link to it
  --tcp HOST:PORT   serve Modbus-TCP; HOST defaults to 127.0.0.1 (":5020" or "5020");
                    port 0 picks a free port. Prints HOST:PORT once listening
  --tap PATH        a second pseudo-terminal that hears every byte on the RTU line, both
                    directions, with the line's timing; PATH becomes a symbolic link to it
                    (for a bus listener such as "vekcli sniff"; needs --pty)
  --baud N          line speed the device runs at (default 19200)
  --format F        frame format: data bits 5-8, parity n/e/o, stop bits 1/2 (default 8n1)
  --any-line        answer whatever line settings the master set on the pty (by default
                    requests sent at another speed or format are garbage to the device)
  --node N          the device's Modbus address, 1-255 (rack modules 1-31); it also answers
                    the service address 238 ($EE). Default: the stored address, else 1
  --boot-rev N      boot-loader revision (high byte of register 2)
  --app-rev N       application revision (high byte of register 1; on the 271 the whole
                    application word, e.g. 0x4109)
  --serial N        unique unit number (register 13)
  --unit new|erased production registers (8-13) at power-up: new all 0 (never produced),
                    erased all 0xFFFF (blank memory); --serial and --mfg-date still win
  --mfg-date D      manufacturing date: YYYY-MM-DD[Thh:mm[:ss]] or seconds since 2000-01-01
  --state FILE      keep the stored EEPROM and production data in FILE (INI text, written
                    atomically), so they survive restarts of the emulator
  --restart-ms N    how long the device stays silent after a restart command (default 1000)
  --lose-number     a unit number written to register 13 is lost at the next restart
  --boot            power up in the boot loader and stay there (boot state -1)
  --boot-erased     the application area is erased: the unit stays in its boot loader (-2)
  --boot-window-ms N  how long the boot loader waits for a boot command after the reset
                    request before it starts the application (default 3000)
  --erase-ms N      erasing after "enter programming mode" (-12, then -6; default 0)
  --flash-ms N      checking and starting a new application after "test" (-13; default 300)
  --reject-block K  refuse block K of every upload (exception 4, boot state -4)
  --drop-blocks WHEN  the block is written but its reply is lost (WHEN as below)
  --rtu-accept N    rtu: take at most N bytes (0-244) of every written file block; the
                    reply says how many were taken (0: none)
  --rtu-verify-ms N rtu: a slot stays busy this long after its last block, then its header
                    and checksum are checked (default 300)
  --rtu-erase-ms N  rtu: how long an erase command runs (default 1000)
  --rtu-erase-fail  rtu: every erase command ends failed (130), the files kept
  --rtu-capacity [SLOT=]N  rtu: space of one slot (F1 B1 F2 B2 F3 B3) or of every slot
                    (default 1048576)
  --rtu-file SLOT=FILE  rtu: the slot holds this file at power-up
  --rtu-bad-resume N  rtu: the size (write position) of a slot being written reads N bytes
                    too far
  --inputs PATTERN  scripted input contacts, counted from the start: comma-separated
                    steps INPUTS:ACTION[@TIME[/EVERY]], INPUTS = N or N-M, ACTION = on,
                    off, toggle or pulse[=WIDTH]; times as 500ms, 2s, 1.5m.
                    Example: "1:on@2s,1:off@5s,3:pulse@1s/3s"
  --logged N        start with N events already logged (0-999): SET and CLEAR of the
                    inputs in turn, one a second, before the power-up event
  --rtu-irig Q      rtu: IRIG-B quality figure (register 527; default 0)
  --rtu-sockets L   rtu: states of sockets 1-11, comma-separated (default 101,0,...)
  --rtu-errors L    rtu: the 15 words of the error record at 3328 in order (RegIni ...
                    SysSta; default all 0 but SysSta 153)
  --rtu-fail REG    rtu: every read that covers register REG answers exception 4
  --analogue FAULTS 384 test-bench faults, comma-separated: novoltage, dead=N, weak=N,
                    jitter=N (reference current counts), drift (thermistors)
  --verbose         one line per request and reply on stderr
  --help            this text

Fault injection (WHEN is N = every Nth request, 1 = every request, or P% = at random
with probability P; the default WHEN is 1):
  --drop WHEN           serve the request but send no reply
  --bad-crc WHEN        reply with an inverted CRC (TCP: a wrong transaction number)
  --wrong-addr WHEN     reply from the address + 1
  --exception C[,WHEN]  answer exception code C instead of serving the request
  --delay MS[,WHEN]     send the reply MS milliseconds late
  --split MS[,WHEN]     send the reply in two halves MS milliseconds apart
  --late MS[,WHEN]      send the reply MS milliseconds late, after the master has given up
                        (the bytes then arrive in front of the next reply)
  --pace [WHEN]         send the reply byte by byte at the line speed
  --seed N              seed of the random faults (default 1)

Stops on SIGINT or SIGTERM.
)";
}

}  // namespace vekemu
