// vekcli's live-monitor commands over the monitor model.
#include "cli/climon.h"

#include <algorithm>
#include <ostream>

#include "common/basics.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "models/vekpanel.h"
#include "monitors/monitor.h"

namespace vek {

namespace {

const char* const kKeys[] = {"reset", "horn", "test", "ack", "unmn"};

// Between two polls of "events --follow" and of a held TEST key.
constexpr int64_t kFollowUs = 250'000;
constexpr int64_t kHoldUs = 200'000;

std::string Bool(bool b) {
  return b ? "true" : "false";
}

std::string Stamp(TDateTime t) {
  return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t);
}

void PrintStatus(const tCliOptions& o, const TMonitor& m, std::ostream& out) {
  const uint16_t f = m.StaFlg();
  const TDateTime dev = m.DeviceTime(), pc = m.Stamp();
  const int64_t diff = dev.ms - pc.ms;
  struct Flag {
    const char* name;
    uint16_t bit;
  };
  const Flag flags[] = {{"test", cTstPnd},     {"horn", cHrnEnb},     {"time-sync", cTimSyn},
                        {"dx-mode", cVirMod},  {"horn-out", cOt1Onn}, {"bell-out", cOt2Onn},
                        {"fault-out", cOtsOnn}};
  if (o.json) {
    out << "{\"model\": \"" << m.Desc.model << "\",\n \"clock\": ";
    if (m.Desc.clock)
      out << "{\"device\": \"" << Stamp(dev) << "\", \"pc\": \"" << Stamp(pc)
          << "\", \"difference_ms\": " << diff << "},\n";
    else
      out << "null,\n";
    out << " \"flags\": {\"staflg\": " << f << ", \"eeprom\": \"" << EepText(EepOf(f), false)
        << "\"";
    for (const Flag& g : flags) out << ", \"" << g.name << "\": " << Bool(f & g.bit);
    out << "},\n \"inputs\": [";
    for (int n = 1; n <= m.Desc.inputs; ++n) {
      const tInputState s = m.Input(n);
      out << (n > 1 ? ",\n  " : "\n  ") << "{\"n\": " << n << ", \"input\": " << Bool(s.input)
          << ", \"alarm\": " << Bool(s.alarm) << ", \"hold\": " << Bool(s.hold)
          << ", \"silence\": " << Bool(s.silence) << ", \"first\": " << Bool(s.first)
          << ", \"momentary\": " << Bool(s.momentary) << ", \"ack\": " << Bool(s.ack)
          << ", \"ringback\": " << Bool(s.ringback) << ", \"colour\": \"" << LampColorName(s.colour)
          << "\"}";
    }
    out << "]}\n";
    return;
  }
  out << "Model: " << m.Desc.model << '\n';
  if (m.Desc.clock)
    out << "Clock: " << Stamp(dev) << " (PC " << Stamp(pc) << ", difference "
        << (diff > 0 ? "+" : "") << diff << " ms)\n";
  else
    out << "Clock: none\n";
  out << "Flags: $" << IntToHex(f, 4) << " eeprom=" << EepText(EepOf(f), false);
  for (const Flag& g : flags) out << ' ' << g.name << '=' << ((f & g.bit) ? 1 : 0);
  out << '\n';
  for (int n = 1; n <= m.Desc.inputs; ++n) {
    const tInputState s = m.Input(n);
    out << "Input " << n << ": input=" << s.input << " alarm=" << s.alarm << " hold=" << s.hold
        << " silence=" << s.silence << " first=" << s.first << " momentary=" << s.momentary
        << " ack=" << s.ack << " ringback=" << s.ringback << " colour=" << LampColorName(s.colour)
        << '\n';
  }
}

}  // namespace

bool IsMonitorCommand(const std::string& c) {
  return c == "status" || c == "events" || c == "key" || c == "sync-time" || c == "erase-events";
}

void CheckMonitorArgs(const tCliOptions& o) {
  const std::string& c = o.command;
  if (o.json && c != "status" && c != "rtu")
    throw EUsage("--json applies to 'status' and 'rtu status' only");
  if (o.follow && c != "events") throw EUsage("--follow applies to 'events' only");
  if (o.yes && c != "erase-events" && c != "rtu" && c != "produce")
    throw EUsage("--yes applies to 'erase-events', 'rtu erase' and 'produce' only");
  if (c == "key") {
    if (std::find(std::begin(kKeys), std::end(kKeys), o.args[0]) == std::end(kKeys))
      throw EUsage("key: expected reset, horn, test, ack or unmn, not '" + o.args[0] + "'");
    if (o.holdSet && o.args[0] != "test") throw EUsage("--hold applies to 'key test' only");
  } else if (o.holdSet) {
    throw EUsage("--hold applies to 'key test' only");
  }
  if (c == "erase-events" && !o.yes)
    throw EUsage("erase-events erases the unit's event log: confirm with --yes");
}

void RunMonitorCli(const tCliOptions& o, const tCliLink& l, IReport& report, std::ostream& out,
                   IPollControl& poll) {
  TModOps ops(*l.tx);
  TDetector det(ops, *l.link, *l.clock, report);
  det.Discovery();
  const tMonitorDesc* d = MonitorDescOf(det.BotMod, det.BotReg);
  if (!d) throw EVekError("No monitor serves the attached device (Boot ID: " + det.BootIdTxt + ")");
  TPlainMonitorHost host(ops, det, *l.link);
  TMonitor m(*d, host);
  m.ShowOrRaise();
  m.StartScan.SetChecked(true);
  const std::string& c = o.command;
  if (c == "status") {
    m.DoSimul();
    PrintStatus(o, m, out);
  } else if (c == "events") {
    host.eventsVisible = true;
    host.Events().OnAdd = [&out](const std::string& line, size_t) {
      out << line << '\n' << std::flush;
    };
    m.DoSimul();
    while (o.follow && !poll.Stopped()) {
      if (!poll.WaitUntil(poll.NowUs() + kFollowUs)) break;
      m.DoSimul();
    }
  } else if (c == "key") {
    const std::string& k = o.args[0];
    if (k == "test") {
      m.TestDown();
      const int64_t end = poll.NowUs() + int64_t(o.hold) * 1000;
      while (poll.NowUs() < end && !poll.Stopped()) {
        if (!poll.WaitUntil(std::min(end, poll.NowUs() + kHoldUs))) break;
        m.DoSimul();  // repeats the held key
      }
      m.TestUp();
      out << "TEST released after " << o.hold << " ms\n";
    } else {
      TField* key = k == "reset" ? &m.Reset : k == "horn" ? &m.Horn : k == "ack" ? &m.Ack : m.Unmn;
      if (!key) throw EVekError("UNMN is a key of the Vek384 only");
      key->Click();
      out << UpperCase(k) << " sent\n";
    }
  } else if (c == "sync-time") {
    m.SyncTime.Click();
    m.DoSimul();
    const int64_t diff = m.DeviceTime().ms - m.Stamp().ms;
    out << "Clock set: " << Stamp(m.DeviceTime()) << " (difference " << (diff > 0 ? "+" : "")
        << diff << " ms)\n";
  } else if (c == "erase-events") {
    host.confirm = o.yes;
    m.EraseEvents.Click();
    out << "Events erased\n";
  }
}

}  // namespace vek
