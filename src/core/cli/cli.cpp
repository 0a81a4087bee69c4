/*
 * Turns the vekcli command line into a checked tCliOptions and runs it. ParseCli first sorts argv
 * into options, the command and its arguments, then fills in the transport-dependent defaults and
 * rejects any option that does not apply to the chosen command. CliMain maps usage errors to exit
 * status 2. It runs the file-only commands (diff, report --from, hex, offline rtu) without a link,
 * and hands sniff and the fleet commands a poll controller. Every other command gets a link from
 * the factory and goes to RunPolling, the monitor or RunCli, and the port is closed on every way
 * out. Device and link failures print their text on err and give 1.
 */
#include "cli/cli.h"
#include "cli/clidiff.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>

#include "cli/clicalib.h"
#include "cli/clifleet.h"
#include "cli/clihex.h"
#include "cli/climon.h"
#include "cli/cliprod.h"
#include "cli/clisniff.h"
#include "cli/clirtu.h"
#include "cli/clirtufiles.h"
#include "common/basics.h"
#include "common/ini.h"
#include "comms/modops.h"
#include "comms/portformats.h"
#include "comms/session.h"
#include "device/detect.h"
#include "editors/editortable.h"
#include "firmware/upload.h"

namespace vek {

namespace {

// A number in the system's integer syntax ($1F, 0x1F, decimal) within mn..mx.
int32_t Number(const std::string& what, const std::string& text, int32_t mn, int32_t mx) {
  // The parse result is checked before the range, so "abc" reports an invalid integer and never a
  // range. For example, Number("--node", "300", 0, 255) throws "--node: 300 is out of range
  // [0..255]".
  int32_t v = 0;
  if (!TryStrToInt(text, v)) throw EUsage(what + ": '" + text + "' is not a valid integer value");
  if (v < mn || v > mx)
    throw EUsage(what + ": " + text + " is out of range [" + std::to_string(mn) + ".." +
                 std::to_string(mx) + "]");
  return v;
}

// minArgs and maxArgs bound o.args, which holds the words after the command word; the command word
// itself is not counted.
struct tCommand {
  const char* name;
  size_t minArgs, maxArgs;
};
// The table is searched by exact name, so a command missing here is rejected as unknown even if
// RunCli handles it. "write" allows ADDR plus up to 123 values, the most registers one Modbus
// write-multiple request may carry.
const tCommand kCommands[] = {
    {"detect", 0, 0}, {"read", 2, 2},      {"read-input", 2, 2},   {"write", 2, 124},
    {"coils", 2, 2},  {"inputs", 2, 2},    {"write-coil", 2, 2},   {"echo", 1, 1},
    {"files", 0, 0},  {"scan", 0, 0},      {"config", 1, 2},       {"restart", 0, 0},
    {"hex", 2, 4},    {"upload", 1, 1},    {"status", 0, 0},       {"events", 0, 0},
    {"key", 1, 1},    {"sync-time", 0, 0}, {"erase-events", 0, 0}, {"rtu", 1, 12},
    {"calib", 1, 2},  {"calibrate", 0, 0}, {"inspect", 0, 4},     {"virtual-dx", 1, 1},
    {"osc", 0, 0},    {"output", 2, 2},    {"produce", 0, 0},     {"sniff", 0, 0},
    {"diff", 2, 2},   {"report", 0, 0},   {"inventory", 1, 1}, {"apply", 1, 1},
};

}  // namespace

// --node, --timeout, --blind and --interval are kept as text during the scan. Their ranges depend
// on --tcp and --repeat, which may come later on the line, so they are converted only after the
// loop.
tCliOptions ParseCli(const std::vector<std::string>& argv) {
  tCliOptions o;
  // These flags record whether an option was actually given, so the checks after the loop can tell
  // an explicit value from a default.
  bool nodeSet = false, timeoutSet = false, blindSet = false, baudSet = false, formatSet = false;
  bool intervalSet = false;
  std::string node, timeout, blind, interval;
  for (size_t i = 0; i < argv.size(); ++i) {
    std::string a = argv[i], val;
    // Only words longer than two characters that start with "--" are options. "--" alone, "-x" or
    // a negative number such as "-5" become the command or an argument.
    const bool isOpt = a.size() > 2 && a.rfind("--", 0) == 0;
    if (!isOpt) {
      // The first plain word becomes the command wherever it appears, and every later plain word
      // is an argument, even when options come in between.
      if (o.command.empty())
        o.command = a;
      else
        o.args.push_back(a);
      continue;
    }
    // "--name=value" is split at the first '=', so any later '=' stays part of the value.
    const size_t eq = a.find('=');
    bool inlineVal = false;
    if (eq != std::string::npos) {
      val = a.substr(eq + 1);
      a = a.substr(0, eq);
      inlineVal = true;
    }
    // Without an inline value, the next argv element is consumed and i is advanced so the loop
    // skips it. That element is taken even if it looks like an option, and the lambda throws when
    // the line ends first.
    const auto value = [&]() -> std::string {
      if (inlineVal) return val;
      if (i + 1 >= argv.size()) throw EUsage("option " + a + " needs a value");
      return argv[++i];
    };
    // Boolean options refuse "--opt=value", so "--help=1" is a usage error rather than being
    // ignored.
    const auto flag = [&] {
      if (inlineVal) throw EUsage("option " + a + " takes no value");
    };
    if (a == "--help") {
      flag();
      o.help = true;
    } else if (a == "--trace") {
      flag();
      o.trace = true;
    } else if (a == "--hex") {
      flag();
      o.hex = true;
    } else if (a == "--fast") {
      flag();
      o.fast = true;
    } else if (a == "--range") {
      const std::string v = value();
      if (v != "24" && v != "48" && v != "110" && v != "220")
        throw EUsage("--range: expected 24, 48, 110 or 220, not '" + v + "'");
      // The whitelist above guarantees the text is one of four integers, so this conversion cannot
      // fail.
      o.range = StrToInt(v);
    } else if (a == "--model-file" || a == "--firmware" || a == "--user-id" || a == "--lot") {
      // The nested conditional picks which string member is assigned, so the four file and
      // identity options share one empty-value check.
      std::string v = value();
      if (v.empty()) throw EUsage("option " + a + " needs a value");
      (a == "--model-file" ? o.modelFile
       : a == "--firmware" ? o.firmware
       : a == "--user-id"  ? o.userId
                           : o.lot) = v;
    } else if (a == "--variant") {
      const std::string v = value();
      if (v != "24" && v != "48" && v != "110" && v != "220")
        throw EUsage("--variant: expected 24, 48, 110 or 220, not '" + v + "'");
      o.variant = StrToInt(v);
    } else if (a == "--both-ranges") {
      flag();
      o.bothRanges = true;
    } else if (a == "--port") {
      o.port = value();
      if (o.port.empty()) throw EUsage("--port needs a device path");
    } else if (a == "--baud") {
      const std::string v = value();
      // The number is range-checked first and then must match an entry of the speed list, so
      // "--baud 1000" fails the second test.
      o.baud = Number("--baud", v, 1, 115200);
      if (SpeedIndexOf(o.baud) < 0)
        throw EUsage("--baud: " + v + " is not one of " + SpeedListText(", "));
      baudSet = true;
    } else if (a == "--format") {
      o.format = value();
      // The format is lower-cased before the lookup, so "8N1" is accepted and stored as "8n1".
      std::transform(o.format.begin(), o.format.end(), o.format.begin(),
                     [](unsigned char c) { return char(std::tolower(c)); });
      if (FormatIndexOf(o.format) < 0)
        throw EUsage("--format: " + o.format + " is not one of " + FormatListText(", "));
      formatSet = true;
    } else if (a == "--tcp") {
      std::string v = value();
      o.tcp = true;
      const size_t colon = v.rfind(':');
      if (colon != std::string::npos) {
        o.tcpPort = Number("--tcp port", v.substr(colon + 1), 1, 65535);
        v = v.substr(0, colon);
      }
      if (v.empty()) throw EUsage("--tcp needs a host");
      o.host = v;
    } else if (a == "--out") {
      o.out = value();
      if (o.out.empty()) throw EUsage("--out needs a file name");
    } else if (a == "--from") {
      o.from = value();
      if (o.from.empty()) throw EUsage("--from needs a model file");
    } else if (a == "--seg") {
      // The value here is the boot loader segment size; segSet lets the later check refuse --seg
      // for any command other than hex.
      o.seg = Number("--seg", value(), 1, 65535);
      o.segSet = true;
    } else if (a == "--json" || a == "--follow" || a == "--yes") {
      flag();
      (a == "--json" ? o.json : a == "--follow" ? o.follow : o.yes) = true;
    } else if (a == "--model") {
      const std::string v = value();
      if (v.empty()) throw EUsage("--model needs MODEL@ADDRESS, such as 753@1");
      o.models.push_back(v);
    } else if (a == "--window") {
      o.window = Number("--window", value(), 1, 60000);
      o.windowSet = true;
    } else if (a == "--stats") {
      flag();
      o.stats = true;
    } else if (a == "--csv" || a == "--store" || a == "--dry-run") {
      flag();
      (a == "--csv" ? o.csv : a == "--store" ? o.store : o.dryRun) = true;
    } else if (a == "--alarm") {
      flag();
      o.alarm = true;
    } else if (a == "--tune") {
      o.tune = Number("--tune", value(), -32, 31);
      o.tuneSet = true;
    } else if (a == "--hold") {
      o.hold = Number("--hold", value(), 0, 600000);
      o.holdSet = true;
    } else if (a == "--repeat") {
      // Zero is allowed and means poll until stopped, because RunPolling's loop only counts polls
      // when repeat is non-zero.
      o.repeat = Number("--repeat", value(), 0, INT32_MAX);
      o.repeatSet = true;
    } else if (a == "--interval") {
      // The value is kept as text and checked only after the loop, together with the rule that
      // --interval needs --repeat.
      interval = value();
      intervalSet = true;
    } else if (a == "--node") {
      // The text is stored now and converted after the loop, where the range for serial (0..255)
      // or network (1..31) is known.
      node = value();
      nodeSet = true;
    } else if (a == "--timeout") {
      timeout = value();
      timeoutSet = true;
    } else if (a == "--blind") {
      blind = value();
      blindSet = true;
    } else if (a == "--silence") {
      // --silence stays a string in the options and is only validated here. The negated test also
      // rejects a NaN, which would pass the separate comparisons ms < 0 and ms > 50.
      o.silence = value();
      double ms = 0;
      if (!TryStrToFloat(o.silence, ms) || !(ms >= 0 && ms <= 50))
        throw EUsage("--silence: expected milliseconds from 0 to 50, not '" + o.silence + "'");
    } else {
      throw EUsage("unknown option " + a);
    }
  }
  // --help returns before any other check, so a help request with a bad or missing command still
  // prints the help text.
  if (o.help) return o;
  // Only these two presence flags are passed on; the others are consumed by the checks below.
  o.timeoutSet = timeoutSet;
  o.blindSet = blindSet;
  // Serial-only settings are refused with --tcp rather than silently ignored.
  if (o.tcp && !o.port.empty()) throw EUsage("give either --port or --tcp, not both");
  if (o.tcp && (baudSet || formatSet)) throw EUsage("--baud and --format apply to --port only");
  if (o.tcp && !o.silence.empty()) throw EUsage("--silence applies to --port only");

  // The port window's defaults and ranges for the chosen transport.
  if (o.tcp) {
    // Network defaults: node 1, timeout 1 ms, reply window 2000 ms, each checked against the
    // network ranges when given.
    o.node = nodeSet ? Number("--node", node, 1, 31) : 1;
    o.timeout = timeoutSet ? Number("--timeout", timeout, 1, 500) : 1;
    o.blind = blindSet ? Number("--blind", blind, 1, 5000) : 2000;
  } else {
    // Serial defaults: node $EE and a 200 ms reply window. The default timeout is 10 when the baud
    // rate's speed index is below cHighSpeedIndex and 5 otherwise, so it follows --baud or its
    // default.
    o.node = nodeSet ? Number("--node", node, 0, 255) : 0xEE;
    o.timeout = timeoutSet ? Number("--timeout", timeout, 1, 50)
                           : (SpeedIndexOf(o.baud) < cHighSpeedIndex ? 10 : 5);
    o.blind = blindSet ? Number("--blind", blind, 1, 500) : 200;
  }

  // Transport checks run before this point, so "--tcp h --port p" without a command reports the
  // conflict first.
  if (o.command.empty()) throw EUsage("no command given");
  const tCommand* cmd = nullptr;
  for (const auto& c : kCommands)
    if (o.command == c.name) cmd = &c;
  if (!cmd) throw EUsage("unknown command '" + o.command + "'");
  // For example, "read 100" has one argument against minArgs 2 and fails here before any
  // per-command check.
  if (o.args.size() < cmd->minArgs || o.args.size() > cmd->maxArgs)
    throw EUsage("wrong number of arguments for '" + o.command + "'");
  if (o.command == "produce" && (o.modelFile.empty() || o.firmware.empty()))
    throw EUsage("produce needs --model-file FILE.eem and --firmware FILE.hex");
  // Each branch names a command that needs no link or brings its own. The final else demands
  // --port or --tcp for everything else; scan needs neither because it searches the serial ports
  // itself.
  if (o.command == "scan") {
    if (o.tcp) throw EUsage("scan searches the serial ports; --tcp does not apply");
  } else if (o.command == "hex") {
    // Files only: no link.
    const std::string& sub = o.args[0];
    if (sub != "info" && sub != "mix") throw EUsage("hex: expected info or mix, not '" + sub + "'");
    // "hex info FILE" takes 2 arguments and "hex mix BOOT APP OUT" takes 4; the table allows 2..4,
    // so the exact count is enforced here.
    if (o.args.size() != (sub == "info" ? 2u : 4u))
      throw EUsage("wrong number of arguments for 'hex " + sub + "'");
  } else if (o.command == "rtu" && RtuOffline(o)) {
    // Files only: no link.
  } else if (o.command == "diff" && !IsDeviceSide(o.args[0]) && !IsDeviceSide(o.args[1])) {
    // Two files: no link.
  } else if (o.command == "report" && !o.from.empty()) {
    // A model file: no link.
  } else if (IsFleetCommand(o.command)) {
    // The plan names the links.
    CheckFleetArgs(o);
  } else if (!o.tcp && o.port.empty()) {
    throw EUsage("no link: give --port PATH or --tcp HOST[:PORT]");
  }

  // Arguments: addresses and values are 16-bit; counts are checked by the operations.
  const auto& g = o.args;
  // Number's result is discarded, because this only validates. RunCli and RunPolling convert the
  // same text again with StrToInt and rely on it having passed. COUNT accepts any 32-bit value
  // because the Modbus operations check the count.
  if (o.command == "read" || o.command == "read-input" || o.command == "coils" ||
      o.command == "inputs") {
    Number("ADDR", g[0], 0, 65535);
    Number("COUNT", g[1], INT32_MIN, INT32_MAX);
  } else if (o.command == "write") {
    Number("ADDR", g[0], 0, 65535);
    for (size_t i = 1; i < g.size(); ++i) Number("VALUE", g[i], 0, 65535);
  } else if (o.command == "write-coil") {
    Number("ADDR", g[0], 0, 65535);
    if (g[1] != "on" && g[1] != "off")
      throw EUsage("write-coil: expected on or off, not '" + g[1] + "'");
  } else if (o.command == "echo") {
    Number("VALUE", g[0], 0, 65535);
  } else if (o.command == "config") {
    const std::string& sub = g[0];
    // "config write" takes the model file as its second argument; read and store take none.
    const size_t want = sub == "write" ? 2 : 1;
    if (sub != "read" && sub != "write" && sub != "store")
      throw EUsage("config: expected read, write or store, not '" + sub + "'");
    if (g.size() != want) throw EUsage("wrong number of arguments for 'config " + sub + "'");
    // A configuration read always saves to a file, so --out is required up front instead of
    // failing after the device was read.
    if (sub == "read" && o.out.empty()) throw EUsage("config read needs --out FILE");
  } else if (o.command == "calib") {
    const std::string& sub = g[0];
    if (sub != "read" && sub != "write" && sub != "burn" && sub != "erase")
      throw EUsage("calib: expected read, write, burn or erase, not '" + sub + "'");
    if (g.size() != (sub == "write" ? 2u : 1u))
      throw EUsage("wrong number of arguments for 'calib " + sub + "'");
    if (sub == "read" && o.out.empty()) throw EUsage("calib read needs --out FILE");
  }
  // The monitor and sniff modules check their own commands' arguments and options.
  CheckMonitorArgs(o);
  CheckSniffArgs(o);
  if (o.command == "report" && o.out.empty())
    throw EUsage("report needs --out FILE.pdf or FILE.html");
  if (!o.from.empty() && o.command != "report") throw EUsage("--from applies to 'report' only");
  // --out is accepted only where a command writes it; the read sub-commands of config and calib
  // are the only sub-command cases.
  if (!o.out.empty() && o.command != "sniff" && o.command != "report" && o.command != "apply" &&
      !((o.command == "config" || o.command == "calib") && g[0] == "read"))
    throw EUsage("--out applies to 'config read', 'calib read', 'report', 'sniff' and 'apply' only");
  // The three flags are allowed for any fleet command; the message states which of them each
  // command uses.
  if ((o.csv || o.store || o.dryRun) && !IsFleetCommand(o.command))
    throw EUsage("--csv applies to 'inventory', --store and --dry-run to 'apply' only");
  if (o.segSet && o.command != "hex") throw EUsage("--seg applies to 'hex' only");
  // calibrate and --range must come together: each test below fails in one direction.
  if (o.command == "calibrate" && o.range == 0)
    throw EUsage("calibrate needs --range 24|48|110|220");
  if (o.range != 0 && o.command != "calibrate")
    throw EUsage("--range applies to 'calibrate' only");
  if (o.fast && o.command != "calibrate" && o.command != "produce")
    throw EUsage("--fast applies to 'calibrate' and 'produce' only");
  if ((!o.modelFile.empty() || !o.firmware.empty() || !o.userId.empty() || !o.lot.empty() ||
       o.variant != 0 || o.bothRanges) &&
      o.command != "produce")
    throw EUsage("--model-file, --firmware, --user-id, --lot, --variant and --both-ranges apply "
                 "to 'produce' only");
  // rtu arguments are parsed by the file manager's checker when IsRtuFilesCommand says so,
  // otherwise by ParseRtu.
  if (o.command == "rtu") {
    // The file manager's commands, then the monitor's and the file builders'.
    if (IsRtuFilesCommand(o))
      CheckRtuFilesArgs(o);
    else
      ParseRtu(o);
  }
  // Only the four read commands can be repeated, because PollOnce handles just those.
  const bool pollable = o.command == "read" || o.command == "read-input" || o.command == "coils" ||
                        o.command == "inputs";
  if (o.repeatSet && !pollable)
    throw EUsage("--repeat applies to read, read-input, coils and inputs only");
  // The interval is only converted when given; otherwise o.interval keeps its default from
  // tCliOptions.
  if (intervalSet) {
    if (!o.repeatSet) throw EUsage("--interval needs --repeat");
    o.interval = Number("--interval", interval, 0, 86400000);
  }
  return o;
}

// The text lists commands and options by hand, so it must be kept in step with kCommands and
// ParseCli's checks.
std::string CliHelp() {
  return R"(Usage: vekcli [--port PATH [--baud N] [--format 8n1] | --tcp HOST[:PORT]]
              [--node ID] [--timeout MS] [--blind MS] [--silence MS] [--trace] [--hex]
              [--out FILE]
              [--repeat N [--interval MS]] [--seg N] [--json] [--follow] [--hold MS]
              [--yes] [--model MODEL@ADDR] [--window MS] [--stats] COMMAND [ARG...]

Talks Modbus to an annunciator panel, rack module or RTU as the master, or listens to
another master's traffic on the line ("sniff").

Link:
  --port PATH      serial device (Modbus RTU), e.g. /dev/ttyUSB0
  --baud N         1200 2400 4800 9600 19200 38400 57600 115200 (default 19200)
  --format F       8n1 8e1 8o1 8n2 8e2 8o2 (default 8n1)
  --tcp HOST[:PORT]  Modbus-TCP target: IPv4 address or host name (default port 502)
  --node ID        slave address: serial 0-255 (default $EE), network 1-31 (default 1)
  --timeout MS     inter-character gap: serial 1-50 (default 10 up to 19200 baud, 5 above),
                   network 1-500 (default 1); on serial a given value holds for every speed
  --blind MS       reply window: serial 1-500 (default 200), network 1-5000 (default 2000)
  --silence MS     serial: quiet time before each request, from the last byte on the line,
                   0-50 (default 5); never below the standard's 3.5 characters (at least
                   1.75 ms): 0 gives just that, for a "fast line"
  --trace          print the Tx/Rx lines of every transaction to stderr
  --hex            print register values as 0x0000 instead of decimal
  --yes            "rtu erase", "calib erase": erase without asking; "produce": update a
                   produced unit
  --out FILE       the model file "config read" or "calib read" writes; "sniff": the lines
                   also go to FILE
  --model M@A      "sniff": the model at address A (271 ... 753, 493, 494, rtu), such as
                   753@1; may be given several times; other models are learnt from the
                   identification reads heard
  --window MS      "sniff": the master's reply window, 1-60000 (default 200); a reply that
                   ends later after its request is shown as a late reply
  --stats          "sniff": print the statistics per address every 10 s as well
  --csv            "inventory": one CSV line per address instead of text
  --store          "apply": store each verified configuration in the unit's EEPROM
  --dry-run        "apply": show what would change per unit, write nothing
  --range V        the calibration range of "calibrate": 24, 48, 110 or 220
  --fast           "calibrate" in fast mode (fewer cycles per group); also the calibration
                   stages of "produce"
  --model-file F   "produce": the model file (.eem) loaded into the unit
  --firmware F     "produce": the application file (.hex) the unit must run
  --user-id N      "produce": give a new unit this number instead of the log's "NextID"
  --lot LN-...     "produce" (384): the lot number of a new unit
  --variant V      "produce" (384): the model variant 24, 48, 110 or 220
  --both-ranges    "produce" (384): calibrate both input ranges of the pair
  --seg N          boot loader segment size for "hex": 32 the small family (default), 64 the
                   large family (S-record files: default 64)
  --json           status or rtu status as one JSON object; sniff: one JSON object per
                   transaction and line; inventory and apply: the report as JSON
  --follow         events: keep polling and print new events until Ctrl-C; sync-time on
                   the 272/381: keep the clock set until Ctrl-C
  --alarm          virtual-dx: the inputs' "A" labels (activation requests)
  --tune N         osc: set "OscTune:" to N, -32..31
  --hold MS        key test: how long TEST is held, 0-600000
  --yes            erase-events: the confirmation
  --repeat N       poll read, read-input, coils or inputs N times (0: until Ctrl-C); one line
                   per poll, "time stamp  values", errors on stderr, a summary at the end
  --interval MS    time from the start of one poll to the next, 0-86400000 (default 1000)
  --help           show this text

Commands:
  detect                 identify the device (Boot ID, App ID, Boot State, Uniqe ID,
                         Mfg Date, Modbus ID)
  read ADDR COUNT        read holding registers (function 0x03), one value per line
  read-input ADDR COUNT  read input registers (function 0x04)
  write ADDR VALUE...    write registers from ADDR on (function 0x10)
  coils ADDR COUNT       read coils (function 0x01), one 0/1 per line
  inputs ADDR COUNT      read discrete inputs (function 0x02)
  write-coil ADDR on|off write one coil (function 0x05)
  echo VALUE             diagnostic echo (function 0x08, sub-function 0)
  files                  headers of the stored files ("File #1:" ... "File #6:")
  scan                   Auto Detection: every serial port at 38400, 19200, 57600, node $EE
  config read --out FILE read the attached unit's configuration with its model's editor and
                         save it as a model file (.eem), as "Save Model" does
  config write FILE      load a model file and write it to the unit ("Load Model", then
                         "Write Config"); the unit keeps it in working memory only
  config store           store the working configuration in the unit's EEPROM ("Set Eeprom")
  restart                restart the unit ("Restart")
  diff A B               compare two configurations of one model, each a model file (.eem,
                         .eep) or "device" (the attached unit, read as "Read Config" does):
                         one line per difference, named by the editor's captions and, for
                         alarm sequences, by input, state and cell; --json for scripts.
                         Exit 0 equal, 1 different, 2 when they cannot be compared
  report --out FILE.pdf|FILE.html [--from MODEL.eem]
                         commissioning report of the attached unit (or of a model file):
                         identity, configuration, every input's alarm sequence with its
                         state diagram, options, events, signature block
  calib read --out FILE  384: read the calibration record ("Read Calib"), print it and save its
                         model-file keys in section [Vek384cfg1] of FILE
  calib write FILE       384: the range fields of FILE's [Vek384cfg1] with the unit's own
                         thresholds, written to the unit ("Write Calib"; working memory only)
  calib burn             384: store the working calibration and wait for the restart
  calib erase --yes      384: erase the stored calibration and wait for the restart
  inspect [fvr=MV] [volt=V] [res=K] [div=K]
                         382: the inspector's poll: writes the given test conditions
                         (Fvr 3900..4200 mV, 0..300 V, 0..100 K, 0..10000 K), then prints
                         the 16 inputs with mean, max and min, the thermistors, the values
                         and the copy text
  calibrate --range 24|48|110|220 [--fast]
                         384: the automatic calibration with the test voltage applied to all
                         inputs: one progress line per poll on stderr; exit 0 only when all
                         three groups were captured and the record written ("Write Calib")
  produce --model-file F.eem --firmware F.hex [--user-id N] [--yes]
          [--lot LN-YYMMDD --variant 24|48|110|220 [--both-ranges] [--fast]]
                         the production window's "Produce" on the attached unit: firmware,
                         unit number and date, configuration, restart, check, the line in the
                         model's production log and the backup (384: lot, variant and the
                         calibration stages); one line per stage on stderr; --yes updates a
                         unit that was already produced; exit 0 only when it is complete
  hex info FILE          load an application file (Intel-HEX, or Motorola S-record when it
                         starts with S) and print the loader's report; no link
  hex mix BOOT APP OUT   the boot mixer: load the application APP and the boot code BOOT on
                         top of it, check them and write the combined HEX file OUT; no link
  rtu status [--json]    the rack RTU's monitor: one whole poll cycle (status, clocks,
                         network, erase progress, the 11 sockets); failed reads on stderr
  rtu command WHAT       a system command: reboot, safe-mode, restart-pipes or
                         restart-network (register 785)
  rtu set-time           "SetTime by PC": the PC's local time (seconds of the day, days)
  rtu encap OUT KIND=FILE...  the module firmware container (.rtum) from HEX files; KIND is
                         dov1, 272v2, 381, 751, 752, 753, loma60, 272exo or 381exo; no link
  rtu app OUT FILE.mot   the RTU application file (.rtua) from an S-record file; no link
  upload FILE.hex        "Fw Upload" unattended: detect the unit, load the HEX file for its
                         segment size, check it against the unit, upload it through the boot
                         loader and confirm the new application runs; progress on stderr
  status [--json]        one status read of the attached panel's monitor: clock, flags and per
                         input its state, alarm, hold, silence, first alarm, momentary,
                         acknowledged, ringback and lamp colour
  events [--follow]      the newest event as the event viewer shows it; with --follow, every
                         new event until Ctrl-C (polled every 250 ms, each shown once)
  key reset|horn|test|ack|unmn [--hold MS]
                         press a panel key remotely; test is pressed, held MS ms (repeated
                         while held, default 0) and released
  sync-time [--follow]   set the panel clock from the PC clock ("Sync Time"; on the 272/381
                         "Set Time": the 14-bit millisecond counter, read back)
  erase-events --yes     erase the panel's event log ("Erase Events")
  virtual-dx N[,N...] [--alarm]
                         272/381: click input N's label as "Virtual DX" does (firmware 20 and
                         22: the block at 3328; 40 and 42: the coils)
  osc [--tune N]         272/381 with firmware 22: the oscillator panel ("OscTune")
  output N on|off|pulse|pulse-off
                         493: output N's (1-48) "Out" or "Pulse" box, carried out by a poll
  sniff [--model M@A ...] [--json] [--out FILE] [--stats] [--window MS]
                         listen to the line without ever sending: one line per transaction
                         (time, address, function, what was asked and answered with names
                         from the register maps, reply time, error) until Ctrl-C, then the
                         statistics per address on stderr; needs --port (and --baud,
                         --format of the line)
  inventory PLAN.ini [--json|--csv]
                         every address of every link of the plan (in parallel, one worker
                         per link): model, application and boot identity, unit number,
                         manufacturing date, EEPROM state, or why it did not answer
  apply PLAN.ini [--store] [--dry-run] [--json] [--out DIR]
                         every unit of the plan: detect, refuse a model mismatch, write its
                         model file, read it back and compare key by key, store (--store);
                         links in parallel, units of a link in turn; a progress line per
                         unit on stderr; Ctrl-C stops after the current units. The report
                         (report.json, report.html) and each unit's configuration before
                         the write (backups/UNIT.eem) go to DIR (default: beside the plan,
                         PLAN-YYYYMMDDHHNNSS); exit 0 only when every unit ended unchanged or
                         written and verified
  rtu files              the RTU's six file slots as the file manager's grid shows them
  rtu upload SLOT FILE   upload FILE into a back copy (B1, B2, B3) in 64-byte blocks,
                         resuming where the RTU says after a failed block; complete only
                         when the RTU's size and checksum match the file
  rtu download SLOT FILE download slot F1, B1, F2, B2, F3 or B3 to FILE
  rtu erase WHAT --yes   erase applic, config, encaps, files, flash or events and wait
                         until the RTU has finished

Numbers: decimal, or hexadecimal as $1F or 0x1F.
Exit status: 0 success, 1 device or link failure (the error text on stderr; when polling,
any poll failed), 2 usage error.
)";
}

// With trace off, or for any line not starting with "Tx[" or "Rx[", nothing is written.
void TCliReport::Log(const std::string& line) {
  if (trace_ && (line.rfind("Tx[", 0) == 0 || line.rfind("Rx[", 0) == 0)) err_ << line << '\n';
}

namespace {

// The order and captions match the detector's identity fields, so detect and scan print the same
// block.
void PrintIdent(const TDetector& d, std::ostream& out) {
  out << "Boot ID: " << d.BootIdTxt << '\n'
      << "App ID: " << d.AppIdTxt << '\n'
      << "Boot State: " << d.BootStateTxt << '\n'
      << "Uniqe ID: " << d.UniqeIdTxt << '\n'
      << "Mfg Date: " << d.MfgDateTxt << '\n'
      << "Modbus ID: " << d.ModbusIdTxt << '\n';
}

// With hex, each value is printed as four hex digits after "0x", so 26 becomes "0x001A".
void PrintWords(const std::vector<uint16_t>& w, bool hex, std::ostream& out) {
  for (uint16_t v : w) out << (hex ? "0x" + IntToHex(v, 4) : std::to_string(v)) << '\n';
}

// Bits are packed least significant first, so bit i is bit i%8 of byte i/8; i = 10 reads bit 2 of
// byte 1. The vector must hold at least (n+7)/8 bytes.
void PrintBits(const std::vector<uint8_t>& b, int32_t n, std::ostream& out) {
  for (int32_t i = 0; i < n; ++i) out << ((b[size_t(i / 8)] >> (i % 8)) & 1) << '\n';
}

}  // namespace

namespace {

// "config ..." and "restart": the attached model's configuration editor, without its window.
void RunEditor(const tCliOptions& o, TModOps& ops, TDetector& det, ILinkControl& link,
               IReport& report, std::ostream& out) {
  // Discovery must run first, because MakeEditorFor chooses the editor from the boot model and
  // register the detector found.
  TPlainEditorHost host(ops, det, link, report);
  det.Discovery();
  std::unique_ptr<TCfgEditor> ed = MakeEditorFor(det.BotMod, det.BotReg, host);
  if (!ed)
    throw EVekError(
        "No configuration editor serves the attached device (Boot ID: " + det.BootIdTxt + ")");
  // The instance is the model-file section name the editor reads and writes; the write branch
  // checks the file against it.
  const char* instance = ed->EditorDesc().instance;
  ed->ShowOrRaise();
  // For "restart" the command word itself is the sub-command, so one chain serves both commands.
  const std::string sub = o.command == "config" ? o.args[0] : o.command;
  if (sub == "read") {
    ed->ReadConfig();
    ed->SaveModelTo(o.out);
    // The rack modules' identity texts carry no "Vek" name: the editor's model then.
    const std::string model = det.VekModel();
    // When the detector finds no model name in the identity texts, the editor's descriptor
    // supplies it.
    out << "Model: " << (model.empty() ? ed->EditorDesc().model : model) << '\n';
    for (TField* f : ed->ReadoutFields()) out << f->Caption() << ' ' << f->Text() << '\n';
    out << host.status << '\n' << "Saved " << o.out << " [" << instance << "]\n";
  } else if (sub == "write") {
    // The application revision picks the record variant that is written.
    det.RequireFields({"App ID:"});
    const std::string& file = o.args[1];
    ed->SetupConfig();
    // The error_code overload keeps a missing or unreadable path from throwing here. Only an
    // existing regular file without the editor's section is refused before anything is written;
    // other paths go on to LoadModelFrom.
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec) && !TIniFile(file).SectionExists(instance))
      throw EVekError("Model file " + file + " holds no section [" + instance +
                      "] for this device; nothing was written to the device.");
    ed->LoadModelFrom(file);
    ed->WriteConfig();
    out << host.status << '\n';
  } else if (sub == "store") {
    // The editor's own button fields are passed to the store and restart handlers; the result is
    // reported through host.status.
    ed->StoreEeprom(ed->Get("Button3"));
    out << host.status << '\n';
  } else if (sub == "restart") {
    ed->RestartDevice(ed->Get("Button4"));
    out << host.status << '\n';
  }
}

// "upload FILE.hex": "Fw Upload" without a window. The text lines go to stderr, the block
// count rewritten in place on one line; the complete line and the new identity to out.
void RunUpload(const tCliOptions& o, TModOps& ops, TDetector& det, const tCliLink& l,
               IReport& report, std::ostream& out) {
  // When the report is not a TCliReport, the progress lines go to out instead of stderr.
  auto* cr = dynamic_cast<TCliReport*>(&report);
  std::ostream& err = cr ? cr->ErrStream() : out;
  // The link description is handed to the loader as a callback returning a copy of this text.
  const std::string where =
      o.tcp ? o.host + ":" + std::to_string(o.tcpPort) : o.port + " " + std::to_string(o.baud);
  TLoader1Model loader(ops, det, *l.link, *l.clock, report, [where] { return where; });
  std::string l1, l2;
  bool inPlace = false;
  // The hook prints only captions that changed since the last call and skips empty ones. Lines
  // starting with "Process= " are written after '\r' and overwrite each other; any other line
  // first ends a pending in-place line. For example, "Process= 12", "Process= 13", "Done" prints
  // "\rProcess= 12\rProcess= 13\nDone\n".
  loader.OnProgress = [&] {
    const std::string texts[2] = {loader.Label1.Caption(), loader.Label2.Caption()};
    std::string* last[2] = {&l1, &l2};
    for (int i = 0; i < 2; ++i) {
      const std::string& t = texts[i];
      if (t == *last[i]) continue;
      *last[i] = t;
      if (t.empty()) continue;
      const bool block = t.rfind("Process= ", 0) == 0;
      if (block) {
        err << '\r' << t << std::flush;
      } else {
        if (inPlace) err << '\n';
        err << t << '\n' << std::flush;
      }
      inPlace = block;
    }
  };
  TFwImage image;
  TFwUpload fw(loader, det, image, {});
  // On any failure the in-place block line is ended before rethrowing, so the error text starts on
  // its own line.
  try {
    fw.Run("", o.args[0], true);
  } catch (...) {
    if (inPlace) err << '\n' << std::flush;
    throw;
  }
  if (inPlace) err << '\n' << std::flush;
  // The label's final caption and the App ID read after the upload confirm which application now
  // runs.
  out << loader.Label1.Caption() << '\n' << "App ID: " << det.AppIdTxt << '\n';
}

}  // namespace

// One TModOps and one TDetector over the factory's transport serve the whole command. RunCli
// closes the link when the command succeeds; CliMain closes it when the command throws.
void RunCli(const tCliOptions& o, const tCliLink& l, IReport& report, std::ostream& out) {
  TModOps ops(*l.tx);
  TDetector det(ops, *l.link, *l.clock, report);
  const auto& g = o.args;
  const std::string& c = o.command;
  if (c == "config" || c == "restart") {
    RunEditor(o, ops, det, *l.link, report, out);
  } else if (c == "report") {
    RunReport(o, &l, report, out);
  } else if (c == "detect") {
    // The identity is printed even when detection lost the unit, and then LostText turns the run
    // into a failure with exit 1.
    det.Discovery();
    PrintIdent(det, out);
    if (!det.LostText().empty()) throw EVekError(det.LostText());
  } else if (c == "scan") {
    // The scan reports where the unit answered and then the same identity block as detect.
    const tScanHit hit = det.AutoDetection();
    out << "Port: " << hit.port << '\n' << "Baud: " << hit.baud << '\n';
    PrintIdent(det, out);
    if (!det.LostText().empty()) throw EVekError(det.LostText());
  } else if (c == "upload") {
    RunUpload(o, ops, det, l, report, out);
  } else if (c == "rtu" && IsRtuFilesCommand(o)) {
    RunRtuFiles(o, ops, det, l, report, out);
  } else if (c == "rtu") {
    auto* cr = dynamic_cast<TCliReport*>(&report);
    RunRtu(o, ops, det, *l.link, out, cr ? cr->ErrStream() : out);
  } else if (c == "calib") {
    RunCalib(o, ops, det, out);
  } else if (c == "inspect") {
    RunInspect(o, ops, det, out);
  } else if (c == "produce") {
    auto* cr = dynamic_cast<TCliReport*>(&report);
    RunProduce(o, ops, det, l, report, out, cr ? cr->ErrStream() : out);
  } else if (c == "calibrate") {
    auto* cr = dynamic_cast<TCliReport*>(&report);
    RunCalibrate(o, ops, det, out, cr ? cr->ErrStream() : out);
  } else if (c == "files") {
    // The file headers are read once, and each is printed as "File #n:" counting from 1.
    det.InspectFiles();
    for (size_t i = 0; i < det.FileTxt.size(); ++i)
      out << "File #" << i + 1 << ": " << det.FileTxt[i] << '\n';
  } else {
    // The raw Modbus commands connect only if the link is closed, so an already open port is
    // reused.
    if (!l.link->IsOpen()) l.link->Connect();
    // g[0] was validated as 0..65535 by ParseCli, so this conversion does not fail for these
    // commands.
    const uint32_t a = uint32_t(StrToInt(g[0]));
    if (c == "read" || c == "read-input") {
      const int32_t n = StrToInt(g[1]);
      // The buffer is clamped to 0..255 words while the unclamped count goes to the read, which
      // checks it; 10 gives 10 words.
      std::vector<uint16_t> w(size_t(std::clamp(n, 0, 255)));
      if (c == "read")
        ops.ModReadMulti(a, n, w, true);
      else
        ops.ModReadMulti0x04(a, n, w, true);
      PrintWords(w, o.hex, out);
    } else if (c == "coils" || c == "inputs") {
      const int32_t n = StrToInt(g[1]);
      // The count is clamped to 0..1984 and rounded up to whole bytes: n = 10 gives 2 bytes, and
      // 1984 gives 248.
      std::vector<uint8_t> b(size_t(std::clamp(n, 0, 1984) + 7) / 8);
      if (c == "coils")
        ops.ModReadCoils(uint16_t(a), n, b, true);
      else
        ops.ModReadInputs(uint16_t(a), n, b, true);
      PrintBits(b, n, out);
    } else if (c == "write") {
      std::vector<uint16_t> w;
      for (size_t i = 1; i < g.size(); ++i) w.push_back(uint16_t(StrToInt(g[i])));
      // A single value uses ModWrite, and two or more use ModWriteMulti with the whole vector.
      if (w.size() == 1)
        ops.ModWrite(a, w[0], true);
      else
        ops.ModWriteMulti(a, int32_t(w.size()), w, true);
    } else if (c == "write-coil") {
      ops.ModWriteCoil(uint16_t(a), g[1] == "on", true);
    } else if (c == "echo") {
      // The value parsed into a is sent as the echo data with sub-function 0, and the returned
      // word is printed.
      const uint16_t v = ops.ModEcho(0, uint16_t(a), true);
      out << (o.hex ? "0x" + IntToHex(v, 4) : std::to_string(v)) << '\n';
    }
  }
  if (l.link->IsOpen()) l.link->Disconnect();
}

namespace {

// One poll's values on one line: registers in decimal or as 0x0000, bits as 0 or 1.
std::string PollOnce(const tCliOptions& o, TModOps& ops, uint32_t a, int32_t n) {
  // The read is the same as in RunCli, but the values are joined on one line separated by single
  // spaces.
  std::string line;
  const auto add = [&line](const std::string& v) {
    if (!line.empty()) line += ' ';
    line += v;
  };
  if (o.command == "read" || o.command == "read-input") {
    std::vector<uint16_t> w(size_t(std::clamp(n, 0, 255)));
    if (o.command == "read")
      ops.ModReadMulti(a, n, w, true);
    else
      ops.ModReadMulti0x04(a, n, w, true);
    for (uint16_t v : w) add(o.hex ? "0x" + IntToHex(v, 4) : std::to_string(v));
  } else {
    std::vector<uint8_t> b(size_t(std::clamp(n, 0, 1984) + 7) / 8);
    if (o.command == "coils")
      ops.ModReadCoils(uint16_t(a), n, b, true);
    else
      ops.ModReadInputs(uint16_t(a), n, b, true);
    for (int32_t i = 0; i < n; ++i) add(std::to_string((b[size_t(i / 8)] >> (i % 8)) & 1));
  }
  return line;
}

// Microseconds become milliseconds with one decimal: 1234 gives "1.2".
std::string Millis(int64_t us) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", double(us) / 1000.0);
  return buf;
}

}  // namespace

// Runs one read command repeatedly on a start-to-start schedule. Each success prints a stamped
// line on out and each failure a stamped line on err, and the loop carries on after a failure. A
// summary follows on err, and the return value is 1 when any poll failed.
int RunPolling(const tCliOptions& o, const tCliLink& l, std::ostream& out, std::ostream& err,
               IPollControl& poll) {
  TModOps ops(*l.tx);
  ILinkControl& link = *l.link;
  // A connect that waits for an unreachable host gives way to Ctrl-C.
  if (auto* s = dynamic_cast<TLinkSession*>(&link))
    s->Cancelled = [&poll] { return poll.Stopped(); };
  const uint32_t a = uint32_t(StrToInt(o.args[0]));
  const int32_t n = StrToInt(o.args[1]);
  int32_t polls = 0, ok = 0;
  // Failures are grouped by their exact message text and keep the order they first appeared in,
  // for the summary.
  std::vector<std::pair<std::string, int32_t>> failures;  // by text, in order of appearance
  int64_t tMin = 0, tMax = 0, tSum = 0;
  // The interval is in milliseconds and the schedule in microseconds, so 1000 ms gives a step of
  // 1,000,000 µs.
  const int64_t step = int64_t(o.interval) * 1000;
  int64_t due = poll.NowUs();
  // A repeat of 0 never ends by count; only Stopped or a failed wait ends the loop.
  while (!poll.Stopped() && (o.repeat == 0 || polls < o.repeat)) {
    if (polls > 0) {
      // Start to start, on a fixed schedule; after a poll that overran, the next starts at once
      // and the schedule goes on from there.
      due += step;
      const int64_t now = poll.NowUs();
      if (due < now) due = now;
      // A false return means the wait was interrupted, so the loop ends without starting another
      // poll.
      if (!poll.WaitUntil(due)) break;
    }
    ++polls;
    const std::string stamp = poll.Stamp();
    try {
      // A lost socket or a closed port is opened again first; its failure is this poll's.
      if (!link.IsOpen()) link.Connect();
      const int64_t t0 = poll.NowUs();
      const std::string line = PollOnce(o, ops, a, n);
      const int64_t t = poll.NowUs() - t0;
      // The first successful poll seeds both min and max, so the zero start values never enter the
      // statistics.
      tMin = ok == 0 ? t : std::min(tMin, t);
      tMax = ok == 0 ? t : std::max(tMax, t);
      tSum += t;
      ++ok;
      // Flushing after each line keeps a watching consumer up to date and keeps out ordered before
      // the err lines.
      out << stamp << "  " << line << '\n' << std::flush;
    } catch (const std::exception& e) {
      const std::string text = e.what();
      auto it = std::find_if(failures.begin(), failures.end(),
                             [&text](const auto& f) { return f.first == text; });
      if (it == failures.end())
        failures.emplace_back(text, 1);
      else
        ++it->second;
      // out is flushed before the error goes to err, so the two streams appear in poll order.
      out << std::flush;
      err << stamp << "  " << text << '\n' << std::flush;
      // The port's own error (an adapter unplugged): close it, the next poll opens it again.
      if (dynamic_cast<const eCommError*>(&e) && link.IsOpen()) {
        try {
          link.Disconnect();
        } catch (const std::exception&) {
        }
      }
    }
  }
  // For example: "polls=5 ok=3 failed=2 [Timeout: 2] time min/mean/max=12.0/13.4/15.1 ms". The
  // mean is an integer division in microseconds before conversion.
  std::string sum = "polls=" + std::to_string(polls) + " ok=" + std::to_string(ok) +
                    " failed=" + std::to_string(polls - ok);
  if (!failures.empty()) {
    sum += " [";
    for (size_t i = 0; i < failures.size(); ++i)
      sum += (i ? ", " : "") + failures[i].first + ": " + std::to_string(failures[i].second);
    sum += "]";
  }
  sum += " time min/mean/max=";
  // With no successful poll, dashes replace the times instead of dividing by zero.
  sum += ok == 0 ? "-/-/-" : Millis(tMin) + "/" + Millis(tSum / ok) + "/" + Millis(tMax);
  err << sum << " ms\n" << std::flush;
  if (link.IsOpen()) link.Disconnect();
  // The status is 1 as soon as a single poll failed, even if later polls succeeded.
  return failures.empty() ? 0 : 1;
}

// The order matters. Usage errors return 2 before anything runs, and help needs no link. diff,
// report from a file, hex and offline rtu work on files, while sniff and the fleet commands open
// their own links. Only the remaining commands call the factory. A caller's poll controller is
// used when given; otherwise a signal-based one is created for the call.
int CliMain(const std::vector<std::string>& argv, const tLinkFactory& factory, std::ostream& out,
            std::ostream& err, IPollControl* poll) {
  tCliOptions o;
  try {
    o = ParseCli(argv);
  } catch (const EUsage& e) {
    // Only EUsage from parsing gives 2; any other exception from ParseCli leaves CliMain.
    err << "vekcli: " << e.what() << "\nTry 'vekcli --help' for more information.\n";
    return 2;
  }
  if (o.help) {
    out << CliHelp();
    return 0;
  }
  // diff produces its own exit status, so it returns directly without the shared error handling.
  if (o.command == "diff") return RunDiff(o, factory, out, err);
  if (o.command == "report" && !o.from.empty()) {
    try {
      // With --from, the report is built from the model file and a null link is passed.
      TCliReport report(err, o.trace);
      RunReport(o, nullptr, report, out);
    } catch (const std::exception& e) {
      out.flush();
      err << e.what() << '\n';
      return 1;
    }
    return 0;
  }
  if (o.command == "sniff") {
    std::unique_ptr<TSignalPollControl> own;
    // own keeps the default controller alive until the run returns; a caller's controller is
    // borrowed, not owned.
    if (!poll) poll = (own = std::make_unique<TSignalPollControl>()).get();
    return RunSniff(o, out, err, *poll);
  }
  if (IsFleetCommand(o.command)) {
    std::unique_ptr<TSignalPollControl> own;
    if (!poll) poll = (own = std::make_unique<TSignalPollControl>()).get();
    return RunFleet(o, out, err, *poll);
  }
  if (o.command == "hex" || (o.command == "rtu" && RtuOffline(o))) {
    try {
      if (o.command == "hex")
        RunHex(o, out);
      else
        RunRtuOffline(o, out, err);
    } catch (const std::exception& e) {
      out.flush();
      err << e.what() << '\n';
      return 1;
    }
    return 0;
  }
  TCliReport report(err, o.trace);
  try {
    // The factory may return a link with missing parts; all three are needed, and the check raises
    // the same failure path as any link error.
    const tCliLink link = factory(o, report);
    if (!link.tx || !link.link || !link.clock) throw EVekError("No link available");
    try {
      // --repeat is checked first, so a repeated read never reaches RunCli.
      if (o.repeatSet) {
        std::unique_ptr<TSignalPollControl> own;
        if (!poll) poll = (own = std::make_unique<TSignalPollControl>()).get();
        return RunPolling(o, link, out, err, *poll);
      }
      if (IsMonitorCommand(o.command)) {
        std::unique_ptr<TSignalPollControl> own;
        if (!poll) poll = (own = std::make_unique<TSignalPollControl>()).get();
        RunMonitorCli(o, link, report, out, *poll);
        // The monitor reports failure only by throwing, so a normal return is status 0 after
        // closing the port.
        if (link.link->IsOpen()) link.link->Disconnect();
        return 0;
      }
      RunCli(o, link, report, out);
    } catch (...) {
      // Leave the port closed whatever happened.
      try {
        // A failure while closing is swallowed, so the rethrown error is the one reported and
        // gives exit 1.
        if (link.link->IsOpen()) link.link->Disconnect();
      } catch (const std::exception&) {
      }
      throw;
    }
  } catch (const std::exception& e) {
    // out is flushed first, so any partial output comes before the error text on err.
    out.flush();
    err << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace vek
