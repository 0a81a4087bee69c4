// vekcli's monitor commands as a process against the emulator over loopback TCP.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "emuproc.h"
#include "vekcliproc.h"

namespace {

struct Out {
  int code = -1;
  std::string text;
};

Out Vekcli(const std::string& args) {
  Out o;
  FILE* f = popen((std::string(VEKCLI_PATH) + " " + args + " 2>&1").c_str(), "r");
  if (!f) return o;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) o.text.append(buf, n);
  const int st = pclose(f);
  o.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

std::vector<std::string> Lines(const std::string& t) {
  std::vector<std::string> v;
  std::istringstream in(t);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

TEST(CliMonitor, StatusKeysClockAndEvents) {
  emutest::EmuProcess emu({"--model", "753", "--tcp", "127.0.0.1:0", "--inputs", "2:on"});
  ASSERT_NE(emu.Ready(), "");
  const std::string link = "--tcp " + emu.Ready() + " ";

  // The scripted contact counts once it has lasted the detection time: ask until it shows
  // (the limit only ends a broken run).
  Out r;
  std::vector<std::string> l;
  for (int i = 0; i < 100; ++i) {
    r = Vekcli(link + "status");
    ASSERT_EQ(r.code, 0) << r.text;
    l = Lines(r.text);
    if (l.size() > 4 && l[4].rfind("Input 2: input=1", 0) == 0) break;
  }
  ASSERT_EQ(l.size(), 3u + 36u) << r.text;
  EXPECT_EQ(l[0], "Model: Vek753");
  EXPECT_EQ(l[1].rfind("Clock: 20", 0), 0u) << l[1];
  EXPECT_EQ(l[2],
            "Flags: $0911 eeprom=Good test=0 horn=1 time-sync=0 dx-mode=0 horn-out=1 bell-out=0 "
            "fault-out=1");
  EXPECT_EQ(l[3],
            "Input 1: input=0 alarm=0 hold=0 silence=0 first=0 momentary=0 ack=0 ringback=0 "
            "colour=Disabled");
  // Input 2 in First Alarm: its red lamp flashes.
  const std::string in2 =
      "Input 2: input=1 alarm=1 hold=1 silence=0 first=1 momentary=0 ack=0 ringback=0 colour=";
  EXPECT_TRUE(l[4] == in2 + "Red" || l[4] == in2 + "Disabled") << l[4];

  r = Vekcli(link + "key ack");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "ACK sent\n");
  r = Vekcli(link + "status --json");
  ASSERT_EQ(r.code, 0) << r.text;
  // Acknowledged: the lamp flashes at 1/2 Hz.
  const std::string ack2 =
      "{\"n\": 2, \"input\": true, \"alarm\": false, \"hold\": true, \"silence\": false, "
      "\"first\": false, \"momentary\": false, \"ack\": true, \"ringback\": false, "
      "\"colour\": ";
  EXPECT_TRUE(r.text.find(ack2 + "\"Red\"}") != std::string::npos ||
              r.text.find(ack2 + "\"Disabled\"}") != std::string::npos)
      << r.text;
  EXPECT_NE(r.text.find("\"time-sync\": false"), std::string::npos);

  r = Vekcli(link + "key test --hold 300");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "TEST released after 300 ms\n");
  r = Vekcli(link + "status");
  EXPECT_NE(r.text.find(" test=0 "), std::string::npos) << r.text;

  r = Vekcli(link + "sync-time");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text.rfind("Clock set: 20", 0), 0u) << r.text;
  r = Vekcli(link + "status --json");
  EXPECT_NE(r.text.find("\"time-sync\": true"), std::string::npos) << r.text;

  // The newest event: the time setting.
  r = Vekcli(link + "events");
  ASSERT_EQ(r.code, 0) << r.text;
  l = Lines(r.text);
  ASSERT_EQ(l.size(), 1u) << r.text;
  EXPECT_NE(l[0].find(" -  Seq="), std::string::npos);
  EXPECT_EQ(l[0].substr(l[0].size() - 11), " TIME VALID") << l[0];

  EXPECT_EQ(Vekcli(link + "erase-events").code, 2);
  r = Vekcli(link + "erase-events --yes");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "Events erased\n");
  r = Vekcli(link + "events");
  EXPECT_EQ(r.text.substr(r.text.size() - 10), " ERASELOG\n") << r.text;
}

// The 272 with firmware 22: its clock setting read back, the virtual inputs, the oscillator
// panel; firmware 9 has none of them.
TEST(CliMonitor, Vek272ClockVirtualInputsAndOscillator) {
  emutest::EmuProcess emu({"--model", "272", "--tcp", "127.0.0.1:0", "--app-rev", "22"});
  ASSERT_NE(emu.Ready(), "");
  const std::string link = "--tcp " + emu.Ready() + " ";
  Out r = Vekcli(link + "sync-time");
  ASSERT_EQ(r.code, 0) << r.text;
  std::vector<std::string> l = Lines(r.text);
  ASSERT_EQ(l.size(), 2u) << r.text;
  EXPECT_EQ(l[0].rfind("Counter set: ", 0), 0u) << l[0];
  EXPECT_NE(l[0].find(" at PC 20"), std::string::npos) << l[0];
  EXPECT_EQ(l[1].rfind("Read=", 0), 0u) << l[1];
  EXPECT_NE(l[1].find(" Elapsed="), std::string::npos) << l[1];

  r = Vekcli(link + "virtual-dx 3,5");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text,
            "Input 3: virtual on\nInput 5: virtual on\n"
            "Each run starts from nothing commanded: the inputs not given are off\n");
  for (int i = 0; i < 100; ++i) {  // the contact counts once it has lasted the detection time
    r = Vekcli(link + "status");
    if (r.text.find("Input 5: input=1") != std::string::npos) break;
  }
  EXPECT_NE(r.text.find("Input 3: input=1"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find(" dx-mode=1 "), std::string::npos) << r.text;
  r = Vekcli(link + "virtual-dx 4 --alarm");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "Input 4: activation requested\n");

  r = Vekcli(link + "osc --tune -5");
  ASSERT_EQ(r.code, 0) << r.text;
  l = Lines(r.text);
  ASSERT_EQ(l.size(), 16u) << r.text;
  EXPECT_EQ(l[0], "OscTune: -5");
  EXPECT_EQ(l[9], "OscCon1,2: $60 $60  OSCCON1=[HFINT, 1].   OSCCON2=[HFINT, 1].");
  EXPECT_EQ(l[11], "OscEn,Frq: $00 $06  OSCEN=[].    OSCFRQ=[32mhz].");
  EXPECT_EQ(Vekcli(link + "osc").text.substr(0, 12), "OscTune: -5\n");
  EXPECT_EQ(Vekcli(link + "osc --tune 32").code, 2);
  EXPECT_EQ(Vekcli(link + "virtual-dx 17").code, 2);
  EXPECT_EQ(Vekcli(link + "status --alarm").code, 2);

  emutest::EmuProcess old({"--model", "272", "--tcp", "127.0.0.1:0"});
  ASSERT_NE(old.Ready(), "");
  r = Vekcli("--tcp " + old.Ready() + " sync-time");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.text, "Vek272 firmware 9 has no clock setting (firmware 20 and 22 have)\n");
  r = Vekcli("--tcp " + old.Ready() + " osc");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.text, "The oscillator panel needs a Vek272 or Vek381 with firmware 22\n");
}

// The 493's outputs: on, pulse, off, each as the next poll shows it.
TEST(CliMonitor, Vek493Outputs) {
  emutest::EmuProcess emu({"--model", "493", "--tcp", "127.0.0.1:0"});
  ASSERT_NE(emu.Ready(), "");
  const std::string link = "--tcp " + emu.Ready() + " ";
  Out r = Vekcli(link + "output 9 on");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "Output 9: out=1 pulse=0 lamp=1 fault=0\n");
  r = Vekcli(link + "output 40 on");
  EXPECT_EQ(r.text, "Output 40: out=1 pulse=0 lamp=1 fault=0\n");
  r = Vekcli(link + "output 9 off");
  EXPECT_EQ(r.text, "Output 9: out=0 pulse=0 lamp=0 fault=0\n");
  r = Vekcli(link + "output 40 off");
  EXPECT_EQ(r.text, "Output 40: out=0 pulse=0 lamp=0 fault=0\n");
  EXPECT_EQ(Vekcli(link + "output 49 on").code, 2);
  EXPECT_EQ(Vekcli(link + "output 1 up").code, 2);
}

TEST(CliMonitor, NoMonitorForTheDevice) {
  emutest::EmuProcess emu({"--model", "rtu", "--tcp", "127.0.0.1:0"});
  ASSERT_NE(emu.Ready(), "");
  const Out r = Vekcli("--tcp " + emu.Ready() + " status");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.text.rfind("No monitor serves the attached device (Boot ID: ", 0), 0u) << r.text;
}

// The 272 and 381 keep "clock valid" in bit 5 of their flag word and "synchronised" in bit 6:
// the emulated panel shows the clock valid and not synchronised.
TEST(CliMonitor, SmallPanelsClockBits) {
  for (const char* model : {"272", "381"}) {
    emutest::EmuProcess emu({"--model", model, "--tcp", "127.0.0.1:0"});
    ASSERT_NE(emu.Ready(), "");
    Out r = Vekcli("--tcp " + emu.Ready() + " status");
    ASSERT_EQ(r.code, 0) << r.text;
    const std::vector<std::string> l = Lines(r.text);
    ASSERT_GE(l.size(), 3u) << r.text;
    EXPECT_EQ(l[2].substr(l[2].find(" test=")),
              " test=0 horn=1 time-valid=1 time-sync=0 dx-mode=0 horn-out=0 bell-out=0 "
              "fault-out=0")
        << model;
    r = Vekcli("--tcp " + emu.Ready() + " status --json");
    EXPECT_NE(r.text.find("\"time-valid\": true, \"time-sync\": false"), std::string::npos)
        << r.text;
  }
}

// The 494 reads its log by sequence number, six records a read: "events" prints the newest
// event only (the power-up after ten logged events), as on every other model.
TEST(CliMonitor, Vek494EventsPrintsTheNewest) {
  emutest::EmuProcess emu({"--model", "494", "--tcp", "127.0.0.1:0", "--logged", "10"});
  ASSERT_NE(emu.Ready(), "");
  const Out r = Vekcli("--tcp " + emu.Ready() + " events");
  ASSERT_EQ(r.code, 0) << r.text;
  const std::vector<std::string> l = Lines(r.text);
  ASSERT_EQ(l.size(), 1u) << r.text;
  EXPECT_EQ(l[0].substr(21), " -  Seq=11 POWER") << l[0];
}

// ---- the 384: its work items come round with the tick, in vekcli too ----------------------------

// How often a note stands in the emulator's verbose log.
int Count(const std::string& log, const std::string& note) {
  int n = 0;
  for (size_t at = log.find(note); at != std::string::npos; at = log.find(note, at + 1)) ++n;
  return n;
}

// The sequence numbers of event lines ("... -  Seq=N TEXT ..."), in order.
std::vector<int> SeqsOf(const std::string& text) {
  std::vector<int> v;
  const std::regex re(R"( -  Seq=(\d+) )");
  for (const std::string& l : Lines(text)) {
    std::smatch m;
    if (std::regex_search(l, m, re)) v.push_back(std::stoi(m[1]));
  }
  return v;
}

// "events" prints the newest event the unit holds (its power-up), the other commands do what
// they say and the unit shows it.
TEST(CliMonitor384, EveryCommandAgainstTheUnit) {
  vektest::TempHome home;
  const std::string log = home.Path("emu.log");
  emutest::EmuProcess emu({"--model", "384", "--tcp", "127.0.0.1:0", "--verbose"}, log);
  ASSERT_NE(emu.Ready(), "");
  const std::string link = "--tcp " + emu.Ready() + " ";

  Out r = Vekcli(link + "events");
  ASSERT_EQ(r.code, 0) << r.text;
  std::vector<std::string> l = Lines(r.text);
  ASSERT_EQ(l.size(), 1u) << r.text;
  EXPECT_EQ(l[0].substr(21), " -  Seq=1 POWER") << l[0];

  r = Vekcli(link + "status");
  ASSERT_EQ(r.code, 0) << r.text;
  l = Lines(r.text);
  ASSERT_EQ(l.size(), 3u + 36u) << r.text;
  EXPECT_EQ(l[0], "Model: Vek384");

  struct {
    const char* key;
    const char* out;
    const char* note;
  } const keys[] = {{"reset", "RESET sent\n", "(key RESET)"},
                    {"horn", "HORN sent\n", "(key HORN)"},
                    {"ack", "ACK sent\n", "(key ACK)"},
                    {"unmn", "UNMN sent\n", "(key UNMN)"}};
  for (const auto& k : keys) {
    r = Vekcli(link + "key " + k.key);
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.text, k.out);
    EXPECT_EQ(Count(emutest::ReadFile(log), k.note), 1) << k.key;
  }

  r = Vekcli(link + "sync-time");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text.rfind("Clock set: 20", 0), 0u) << r.text;
  r = Vekcli(link + "events");
  l = Lines(r.text);
  ASSERT_EQ(l.size(), 1u) << r.text;
  EXPECT_EQ(l[0].substr(l[0].size() - 11), " TIME VALID") << l[0];

  // The 384 monitor has no "Erase Events": neither has vekcli on it.
  r = Vekcli(link + "erase-events --yes");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.text, "The Vek384 monitor has no \"Erase Events\"\n");
  EXPECT_EQ(Count(emutest::ReadFile(log), "events erased"), 0);
}

// A unit that logs an event a second: "events --follow" goes on printing them, each once and
// in order (the newest of each tick; a machine stalled for a second may show the newer one
// only, so the numbers rise without being checked for gaps).
TEST(CliMonitor384, EventsFollowPrintsEveryEvent) {
  emutest::EmuProcess emu(
      {"--model", "384", "--tcp", "127.0.0.1:0", "--inputs", "1:toggle@0/1s"});
  ASSERT_NE(emu.Ready(), "");
  emutest::CliProcess cli({"--tcp", emu.Ready(), "events", "--follow"});
  ASSERT_TRUE(emutest::WaitFor([&] { return SeqsOf(cli.Out()).size() >= 4; })) << cli.Out();
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();
  const std::vector<int> seqs = SeqsOf(cli.Out());
  for (size_t i = 1; i < seqs.size(); ++i) EXPECT_GT(seqs[i], seqs[i - 1]) << cli.Out();
}

// A TEST key held for 5 s stays held at the unit for all of it: repeated, never let go by the
// unit, released once at the end.
TEST(CliMonitor384, KeyTestHeldForTheWholeHold) {
  vektest::TempHome home;
  const std::string log = home.Path("emu.log");
  emutest::EmuProcess emu({"--model", "384", "--tcp", "127.0.0.1:0", "--verbose"}, log);
  ASSERT_NE(emu.Ready(), "");
  const Out r = Vekcli("--tcp " + emu.Ready() + " key test --hold 5000");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "TEST released after 5000 ms\n");
  const std::string v = emutest::ReadFile(log);
  EXPECT_EQ(Count(v, "(key TEST pressed)"), 1) << v;
  EXPECT_GE(Count(v, "(key TEST repeated)"), 3) << v;
  EXPECT_EQ(Count(v, "key TEST let go"), 0) << v;
  EXPECT_EQ(Count(v, "(key TEST released)"), 1) << v;
  EXPECT_LT(v.find("(key TEST pressed)"), v.find("(key TEST released)"));
}

}  // namespace
