// vekcli's live-monitor commands over the monitor model.
#include "cli/climon.h"

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <ostream>

#include "common/basics.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "models/vek272type.h"
#include "models/vekpanel.h"
#include "monitors/monitor.h"

namespace vek {

namespace {

// Text that is not a number gives 0, which the callers' ranges (1-16, 1-48) then refuse.
int32_t IntOr0(const std::string& s) {
  int32_t v = 0;
  return TryStrToInt(s, v) ? v : 0;
}

// The names "key" accepts; CheckMonitorArgs refuses any other.
const char* const kKeys[] = {"reset", "horn", "test", "ack", "unmn"};

// Between two polls of "events --follow" and of a held TEST key.
constexpr int64_t kFollowUs = 250'000;
constexpr int64_t kHoldUs = 200'000;

// One turn of the poll as the window's idle passes give it: the 384 divides each 250 ms tick
// into its work items (status, the held TEST key, the newest event), so a turn serves every
// item due in the current tick; the other monitors do all of it in one poll.
void PollOnce(TMonitor& m) {
  // The first DoSimul always runs. Up to three more run while the monitor is sliced and a slot is
  // still due, so a turn makes at most four polls.
  m.DoSimul();
  for (int i = 0; i < 3 && m.Desc.sliced && m.SlotDue(); ++i) m.DoSimul();
}

// The wait before the next turn: the 384 is due again at the next tick, which a shorter wait
// than the tick meets on time; the others are paced by gap.
int64_t PollGap(const TMonitor& m, int64_t gap) {
  // A sliced monitor waits at most 100 ms: a gap of 250 000 us becomes 100 000, while other
  // monitors keep the gap unchanged.
  return m.Desc.sliced ? std::min<int64_t>(gap, 100'000) : gap;
}

// The sequence number of an event line ("... -  Seq=12 ALARM Channel=3"); 0 when none.
uint32_t SeqOf(const std::string& line) {
  const size_t at = line.find(" Seq=");
  if (at == std::string::npos) return 0;
  // The number starts five characters after the match, just past " Seq="; strtoul stops at the
  // next space, so "Seq=12 ALARM" gives 12, and text with no digits there gives 0.
  return uint32_t(std::strtoul(line.c_str() + at + 5, nullptr, 10));
}

std::string Bool(bool b) {
  return b ? "true" : "false";
}

std::string Stamp(TDateTime t) {
  return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t);
}

void PrintStatus(const tCliOptions& o, const TMonitor& m, std::ostream& out) {
  const uint16_t f = m.StaFlg();
  const TDateTime dev = m.DeviceTime(), pc = m.Stamp();
  // diff is device minus PC in ms, so a positive value means the unit's clock is ahead.
  const int64_t diff = dev.ms - pc.ms;
  struct Flag {
    const char* name;
    uint16_t bit;
  };
  // The 272 and 381 keep "clock valid" in bit 5 and "synchronised" in bit 6; the others
  // "synchronised" in bit 5.
  std::vector<Flag> flags = {{"test", cTstPnd}, {"horn", cHrnEnb}};
  if (m.Desc.timeSample)
    flags.insert(flags.end(), {{"time-valid", cTimVld}, {"time-sync", cTimSyn272}});
  else
    flags.push_back({"time-sync", cTimSyn});
  flags.insert(flags.end(), {{"dx-mode", cVirMod},
                             {"horn-out", cOt1Onn},
                             {"bell-out", cOt2Onn},
                             {"fault-out", cOtsOnn}});
  if (o.json) {
    out << "{\"model\": \"" << m.Desc.model << "\",\n \"clock\": ";
    if (m.Desc.clock)
      out << "{\"device\": \"" << Stamp(dev) << "\", \"pc\": \"" << Stamp(pc)
          << "\", \"difference_ms\": " << diff << "},\n";
    else
      out << "null,\n";
    out << " \"flags\": {\"staflg\": " << f << ", \"eeprom\": \"" << EepText(EepOf(f), false)
        << "\"";
    // Each flag is true when its bit is set in the status word f.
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
  // Only a positive difference gets a "+"; a negative one carries its own sign, and 0 gets none.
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

// "1,3,5": the inputs of virtual-dx, 1-16.
std::vector<int> InputList(const std::string& text) {
  std::vector<int> list;
  size_t at = 0;
  // at <= size lets the piece after the last comma be read. For "1,3" the pieces are "1" and "3",
  // and the last one ends at size, which moves at past the end. Empty text, or a trailing comma,
  // yields an empty piece that becomes 0 and is refused. Duplicates are kept.
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string one = text.substr(at, comma - at);
    const int32_t n = IntOr0(one);
    if (n < 1 || n > 16) throw EUsage("virtual-dx: expected inputs 1-16, not '" + one + "'");
    list.push_back(n);
    at = comma + 1;
  }
  return list;
}

// The 272/381's "Set Time": the first poll writes the counter (a value of 0 waits for the next
// poll), the next reads it back with the samples and shows the clock line.
void SetTimeSmall(const tCliOptions& o, TMonitor& m, const TDetector& det, std::ostream& out,
                  IPollControl& poll) {
  // A disabled "Set Time" box marks firmware without a clock setting.
  if (!m.SetTimeBox->Enabled())
    throw EVekError(std::string(m.Desc.model) + " firmware " + std::to_string(det.AppSof) +
                    " has no clock setting (firmware 20 and 22 have)");
  m.SetTimeBox->SetChecked(true);
  // The loop polls until the set moment is recorded, at most ten times; the extra poll then reads
  // the counter back.
  for (int i = 0; i < 10 && m.SetMoment().ms == 0; ++i) m.DoSimul();
  m.DoSimul();
  out << "Counter set: " << m.SetValue() << " at PC " << Stamp(m.SetMoment()) << '\n'
      << m.ClockLine.Text() << '\n'
      << std::flush;
  // With --follow, the loop polls every 50 ms and prints a clock line about once a second. next
  // moves on in whole seconds, so the lines stay on a one-second grid; a false WaitUntil ends the
  // loop.
  int64_t next = poll.NowUs() + 1'000'000;
  while (o.follow && !poll.Stopped()) {
    if (!poll.WaitUntil(poll.NowUs() + 50'000)) break;
    m.DoSimul();
    if (poll.NowUs() >= next) {
      out << m.ClockLine.Text() << '\n' << std::flush;
      next += 1'000'000;
    }
  }
}

void VirtualDx(const tCliOptions& o, TMonitor& m, const TDetector& det, std::ostream& out) {
  const int app = det.AppSof;
  if (!m.Desc.timeSample) throw EVekError("virtual-dx applies to the Vek272 and Vek381 only");
  // ex covers firmware 20 and 22, which need the "virtual dx" box checked first; dx covers 40 and
  // 42, which take the clicks directly.
  const bool ex = app == 20 || app == 22, dx = app == 40 || app == 42;
  if (!ex && !dx)
    throw EVekError(std::string(m.Desc.model) + " firmware " + std::to_string(app) +
                    " has no virtual inputs (firmware 20, 22, 40 and 42 have)");
  if (ex) m.VirtualDx->SetChecked(true);
  for (const int n : InputList(o.args[0])) {
    if (o.alarm) {
      m.AlarmClick(n);
      out << "Input " << n << ": activation requested\n";
    } else {
      m.NumberClick(n);
      // The state shown is bit n-1 of the first commanded word: input 3 reads bit 2.
      out << "Input " << n << ": virtual " << ((m.Commanded()[0] >> (n - 1)) & 1 ? "on" : "off")
          << '\n';
    }
  }
  if (ex && !o.alarm)
    out << "Each run starts from nothing commanded: the inputs not given are off\n";
}

void Oscillator(const tCliOptions& o, TMonitor& m, std::ostream& out) {
  // OscTuneBox is null on models without the oscillator panel, so it is tested before Enabled is
  // called.
  if (!m.OscTuneBox || !m.OscTuneBox->Enabled())
    throw EVekError("The oscillator panel needs a Vek272 or Vek381 with firmware 22");
  m.OscTuneBox->SetChecked(true);
  m.DoSimul();  // the oscillator read
  if (o.tuneSet) {
    // OscStep takes the difference from the present tune, which makes --tune an absolute value: a
    // tune of 5 at present value 3 steps by +2.
    m.OscStep(o.tune - m.OscTune());
    m.DoSimul();  // status
    m.DoSimul();  // the oscillator read back
  }
  for (const TField* f : m.OscFields) {
    out << f->Caption() << ' ' << f->Text();
    if (!f->Hint().empty()) out << "  " << f->Hint();
    out << '\n';
  }
}

void Output493(const tCliOptions& o, TMonitor& m, std::ostream& out) {
  if (m.OutBoxes.empty()) throw EVekError("output applies to the Karv-5 (493) only");
  // CheckMonitorArgs has already kept n within 1-48.
  const int n = StrToInt(o.args[0]);
  const std::string& w = o.args[1];
  const bool pulse = w == "pulse" || w == "pulse-off";
  m.DoSimul();
  // Outputs come in groups of 16: output 17 is group 1, bit 0. "on" and "pulse" switch the output
  // on, while "pulse" and "pulse-off" set the pulse flag.
  m.OutputCommand((n - 1) / 16, (n - 1) % 16, w == "on" || w == "pulse", pulse);
  m.DoSimul();  // carries it out
  m.DoSimul();  // and shows it
  const size_t i = size_t(n - 1);
  // lamp and fault print as 1 when the lamp is red.
  out << "Output " << n << ": out=" << m.OutBoxes[i]->Checked()
      << " pulse=" << m.PulseBoxes[i]->Checked()
      << " lamp=" << (m.OutputLamps[i]->Color() == clRed)
      << " fault=" << (m.FaultLamps[i]->Color() == clRed) << '\n';
}

}  // namespace

bool IsMonitorCommand(const std::string& c) {
  return c == "status" || c == "events" || c == "key" || c == "sync-time" || c == "erase-events" ||
         c == "virtual-dx" || c == "osc" || c == "output";
}

void CheckMonitorArgs(const tCliOptions& o) {
  const std::string& c = o.command;
  if (o.json && c != "status" && c != "rtu" && c != "sniff" && c != "diff" && c != "inventory" &&
      c != "apply")
    throw EUsage(
        "--json applies to 'status', 'rtu status', 'sniff', 'diff', 'inventory' and 'apply' only");
  if (o.follow && c != "events" && c != "sync-time")
    throw EUsage("--follow applies to 'events' and 'sync-time' only");
  if (o.alarm && c != "virtual-dx") throw EUsage("--alarm applies to 'virtual-dx' only");
  if (o.tuneSet && c != "osc") throw EUsage("--tune applies to 'osc' only");
  // The list is parsed here only for its checks, so a bad list is refused before any link is
  // opened.
  if (c == "virtual-dx") InputList(o.args[0]);
  if (c == "output") {
    const int32_t n = IntOr0(o.args[0]);
    if (n < 1 || n > 48) throw EUsage("output: expected an output 1-48, not '" + o.args[0] + "'");
    const std::string& w = o.args[1];
    if (w != "on" && w != "off" && w != "pulse" && w != "pulse-off")
      throw EUsage("output: expected on, off, pulse or pulse-off, not '" + w + "'");
  }
  const bool calibErase = c == "calib" && !o.args.empty() && o.args[0] == "erase";
  // --yes is accepted only by the commands that erase or produce; calib erase must also be given
  // it.
  if (o.yes && c != "erase-events" && c != "rtu" && c != "produce" && !calibErase)
    throw EUsage("--yes applies to 'erase-events', 'rtu erase', 'calib erase' and 'produce' only");
  if (calibErase && !o.yes)
    throw EUsage("calib erase erases the unit's stored calibration: confirm with --yes");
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
  // Discovery must come first, because MonitorDescOf chooses by the boot model and register it
  // finds.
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
    // The 272/381 samples come with the clock setting's reads.
    if (m.SetTimeBox && m.SetTimeBox->Enabled()) m.SetTimeBox->SetChecked(true);
    // First the newest event the unit holds: the polls go on while they bring lines (the
    // 494's log comes six records a read, the rack modules show four events at once), and
    // only the lines of the highest sequence number are printed.
    std::vector<std::string> held;
    // Lines are collected at first, not printed, so only the newest ones can be chosen.
    host.Events().OnAdd = [&held](const std::string& line, size_t) { held.push_back(line); };
    // At most 1000 turns; polling stops at the first turn that adds no line.
    for (int i = 0; i < 1000; ++i) {
      const size_t before = held.size();
      PollOnce(m);
      if (held.size() == before) break;
    }
    // Lines without a sequence number count as 0, so they are printed only when no line has one.
    // Held lines with Seq 12, 12 and 11 print the two with 12.
    uint32_t newest = 0;
    for (const std::string& l : held) newest = std::max(newest, SeqOf(l));
    for (const std::string& l : held)
      if (SeqOf(l) == newest) out << l << '\n';
    out << std::flush;
    // From here on, each new line is printed as it comes, which is what --follow needs.
    host.Events().OnAdd = [&out](const std::string& line, size_t) {
      out << line << '\n' << std::flush;
    };
    while (o.follow && !poll.Stopped()) {
      if (!poll.WaitUntil(poll.NowUs() + PollGap(m, kFollowUs))) break;
      PollOnce(m);
    }
  } else if (c == "key") {
    const std::string& k = o.args[0];
    if (k == "test") {
      m.TestDown();
      // --hold is in ms, and the clock counts in us.
      const int64_t end = poll.NowUs() + int64_t(o.hold) * 1000;
      while (poll.NowUs() < end && !poll.Stopped()) {
        // The wait ends at the hold's end at the latest, so the key is not released late.
        if (!poll.WaitUntil(std::min(end, poll.NowUs() + PollGap(m, kHoldUs)))) break;
        PollOnce(m);  // repeats the held key
      }
      // TEST is released even when Ctrl-C or a failed wait ended the hold early.
      m.TestUp();
      out << "TEST released after " << o.hold << " ms\n";
    } else {
      // Unmn is a pointer that is null on models without that key, which the next line turns into
      // an error.
      TField* key = k == "reset" ? &m.Reset : k == "horn" ? &m.Horn : k == "ack" ? &m.Ack : m.Unmn;
      if (!key) throw EVekError("UNMN is a key of the Vek384 only");
      key->Click();
      out << UpperCase(k) << " sent\n";
    }
  } else if (c == "sync-time" && d->timeSample) {
    SetTimeSmall(o, m, det, out, poll);
  } else if (c == "virtual-dx") {
    VirtualDx(o, m, det, out);
  } else if (c == "osc") {
    Oscillator(o, m, out);
  } else if (c == "output") {
    Output493(o, m, out);
  } else if (c == "sync-time") {
    m.SyncTime.Click();
    m.DoSimul();
    const int64_t diff = m.DeviceTime().ms - m.Stamp().ms;
    out << "Clock set: " << Stamp(m.DeviceTime()) << " (difference " << (diff > 0 ? "+" : "")
        << diff << " ms)\n";
  } else if (c == "erase-events") {
    if (!m.EraseEvents.Visible())
      throw EVekError(std::string("The ") + m.Desc.model + " monitor has no \"Erase Events\"");
    // confirm takes --yes, which CheckMonitorArgs has already required for erase-events.
    host.confirm = o.yes;
    m.EraseEvents.Click();
    out << "Events erased\n";
  }
}

}  // namespace vek
