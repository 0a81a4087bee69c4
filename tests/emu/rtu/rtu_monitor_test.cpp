// The rack RTU's live records in the emulator and the monitor against it: the clock in its
// units and the clock set in seconds, the system commands with the reboot, the options that
// set quality, sockets and errors, and the monitor's poll cycle over loopback TCP with a
// record that always fails. vekcli's rtu commands as a process against it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/errors.h"
#include "common/report.h"
#include "comms/master.h"
#include "comms/modops.h"
#include "emuinproc.h"
#include "emuproc.h"
#include "linkcontrols.h"
#include "rtu/rtumonitor.h"
#include "shell/rtuhost.h"
#include "tempdir.h"
#include "vekemu/device/device.h"
#include "vekemu/rtu/records.h"

using namespace vek;

namespace {

// Emulated wall clock in milliseconds: 9132 whole days, 3600 s and 250 ms. The clock records
// therefore read day 9132 and 3,600,250 ms of the day.
constexpr int64_t kWall = (9132LL * 86400 + 3600) * 1000 + 250;  // 2025-01-01 01:00:00.250

// Any options the caller passes are kept, except WallMs and RestartMs, which are always replaced.
// The 200 ms restart is why the reboot case advances the clock by 300 ms.
vekemu::Device MakeRtu(vekemu::DeviceOptions o = {}) {
  o.WallMs = [] { return kWall; };
  o.RestartMs = 200;
  return vekemu::Device(*vekemu::FindModel("rtu"), o);
}

// Reads n holding registers from address a into a zero-filled vector. Exceptions from the read
// (busy, not present, no response) reach the caller, and the cases below catch them to compare
// their texts.
std::vector<uint16_t> Read(TModOps& ops, uint16_t a, int n) {
  std::vector<uint16_t> w(size_t(n), 0);
  ops.ModReadMulti(a, n, w, false);
  return w;
}

// Host for the monitor that never reports busy and always reports connected. It hands out TModOps
// over whichever transactor it is given, the in-process emulator or a TCP master. Discovery,
// Disconnect and StatBar do nothing.
class Host : public IRtuHost {
 public:
  explicit Host(ITransactor& t) : ops(t) {}
  TModOps ops;
  std::vector<std::string> errors;
  bool IsBusy(TField*, bool) override { return false; }
  bool Busy() override { return false; }
  TModOps& Ops() override { return ops; }
  int BotMod() override { return 96; }
  bool Connected() override { return true; }
  void Discovery() override {}
  void Disconnect() override {}
  void StatBar(TField&) override {}
  // Rethrowing turns the pointer back into a catchable exception, so the what() text of each
  // std::exception is appended to errors. The cycle cases then count the failed reads from it.
  void HandleError(std::exception_ptr e) override {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(x.what());
    }
  }
  TDateTime Now() override { return NowLocal(); }
};

// The code stays -1 when the process cannot be started or does not exit normally.
struct Out {
  int code = -1;
  std::string out, err;
};

// Runs the binary at VEKCLI_PATH through the shell. Stdout is captured from the pipe. Stderr is
// redirected into a fresh temporary file, read back with cat and then deleted. The arguments are
// pasted into the command line unquoted.
Out Vekcli(const std::string& args) {
  Out o;
  char tmpl[] = "/tmp/vekrtu-err-XXXXXX";
  // mkstemp creates the file under a unique name. Only the name is needed, because the shell's
  // redirection reopens it, so the descriptor is closed at once.
  const int fd = mkstemp(tmpl);
  if (fd >= 0) close(fd);
  FILE* f = popen((std::string(VEKCLI_PATH) + " " + args + " 2>" + tmpl).c_str(), "r");
  if (!f) return o;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) o.out.append(buf, n);
  const int st = pclose(f);
  // pclose gives a wait status; the exit code is taken only if the process exited normally.
  o.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  o.err = emutest::Shell(std::string("cat ") + tmpl);
  std::remove(tmpl);
  return o;
}

}  // namespace

TEST(RtuRecords, ClockInItsUnitsAndSetInSeconds) {
  auto dev = MakeRtu();
  vektest::EmuTransactor tx(dev);
  TModOps ops(tx);
  auto t = Read(ops, 512, 16);
  // TimBas ms of the day (3,600,250 = 0x0036EF7A), TimDat days; RtcSec seconds; IRIG-B ms.
  EXPECT_EQ(t[0], 0xEF7A);
  EXPECT_EQ(t[1], 0x0036);
  EXPECT_EQ(t[2], 9132);
  EXPECT_EQ(t[4], 3600);
  EXPECT_EQ(t[5], 0);
  EXPECT_EQ(t[6], 9132);
  EXPECT_EQ(t[8], 0xEF7A);
  EXPECT_EQ(t[10], 9132);
  EXPECT_EQ(t[15], 0);  // quality
  // Set to 2025-01-02 23:59:59 in seconds of the day, low word first.
  const std::vector<uint16_t> set = {0x517F, 0x0001, 9133};
  // Writes three words at 544: seconds of the day 0x0001517F = 86399, then day 9133. Afterwards
  // the base clock reads 86399 × 1000 = 86,399,000 ms.
  ops.ModWriteMulti(544, 3, set, true);
  t = Read(ops, 512, 16);
  // Each 32-bit value is rebuilt as low word | high word << 16.
  EXPECT_EQ(uint32_t(t[0]) | uint32_t(t[1]) << 16, 86399000u);
  EXPECT_EQ(t[2], 9133);
  EXPECT_EQ(uint32_t(t[4]) | uint32_t(t[5]) << 16, 86399u);
  // IRIG-B keeps the reference time.
  EXPECT_EQ(t[10], 9132);
}

TEST(RtuRecords, OptionsAndAFailingRecord) {
  vekemu::DeviceOptions o;
  o.Rtu.IrigQuality = 17;
  // One status per socket: socket 1 gets 101, socket 2 gets 108 and socket 11 gets 105. Sockets
  // left out stay 0.
  o.Rtu.Sockets = {101, 108, 0, 0, 0, 0, 0, 0, 0, 0, 105};
  o.Rtu.Errors = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 162, 3, 0, 0, 151};
  // Every read that touches the record at 1040 answers Device Busy. That record is socket 2's.
  o.Rtu.FailReg = 1040;
  auto dev = MakeRtu(o);
  vektest::EmuTransactor tx(dev);
  TModOps ops(tx);
  EXPECT_EQ(Read(ops, 527, 1), std::vector<uint16_t>{17});
  EXPECT_EQ(Read(ops, 3328, 15),
            (std::vector<uint16_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 162, 3, 0, 0, 151}));
  // Socket records start 16 registers apart from 1024, so socket n sits at 1024 + 16·(n−1). Socket
  // 11 is therefore at 1024 + 160, and its first word is the socket number.
  EXPECT_EQ(Read(ops, 1024 + 160, 12), (std::vector<uint16_t>{11, 105, 0x010B, 20, 0x007F, 0x0B00,
                                                              50010, 0x00A5, 11000, 0, 10, 0}));
  EXPECT_EQ(Read(ops, 1024 + 32, 2), (std::vector<uint16_t>{3, 0}));
  std::string e;
  try {
    Read(ops, 1040, 12);
  } catch (const std::exception& x) {
    e = x.what();
  }
  EXPECT_EQ(e, "Modbus Device Busy");
  // Registers between sockets are not there.
  e.clear();
  try {
    // Each record is 12 words long, so 1024 + 12 falls in the gap after socket 1's record and
    // reads as not present.
    Read(ops, 1024 + 12, 1);
  } catch (const std::exception& x) {
    e = x.what();
  }
  EXPECT_EQ(e, "Modbus Register not Present");
}

TEST(RtuRecords, SystemCommandsAndReboot) {
  auto dev = MakeRtu();
  vektest::EmuTransactor tx(dev);
  TModOps ops(tx);
  const struct {
    uint16_t code, status, sys;
  } cases[] = {{0xC033, 153, 153}, {0xC011, 164, 153}, {0xC022, 151, 151}};
  for (const auto& c : cases) {
    ops.ModWrite(785, c.code, true);
    EXPECT_EQ(Read(ops, 784, 2), (std::vector<uint16_t>{0, c.status})) << c.code;
    EXPECT_EQ(Read(ops, 3342, 1), std::vector<uint16_t>{c.sys}) << c.code;
  }
  // Reboot: silent for the restart time, then running again.
  ops.ModWrite(785, 0xC10F, true);
  std::string e;
  try {
    Read(ops, 3342, 1);
  } catch (const std::exception& x) {
    e = x.what();
  }
  EXPECT_EQ(e, cNoResponse);
  tx.now += 300;
  EXPECT_EQ(Read(ops, 3342, 1), std::vector<uint16_t>{153});
  EXPECT_EQ(Read(ops, 785, 1), std::vector<uint16_t>{0});
  // The panel keys are plain registers the master writes.
  ops.ModWrite(791, 1000, true);
  // The key written at 791 shows as the sixth of the seven words from 786 (786 + 5), and the other
  // words stay 0.
  EXPECT_EQ(Read(ops, 786, 7), (std::vector<uint16_t>{0, 0, 0, 0, 0, 1000, 0}));
}

TEST(RtuRecords, RebootPromotesFirst) {
  // The file system's hook runs before the restart.
  struct Files : vekemu::RtuRecords {
    int promoted = 0;
    bool silentAtPromote = true;
    void Promote(vekemu::Device& d, int64_t now) override {
      ++promoted;
      silentAtPromote = d.Silent(now);
    }
  } files;
  auto dev = MakeRtu();
  files.Reset(dev);
  dev.SetReg(785, 0xC10F);
  files.Written(dev, 785, 1, 0);
  EXPECT_EQ(files.promoted, 1);
  // Promote ran while the device still answered; the device went silent only afterwards, as the
  // check at time 10 (inside the restart) shows.
  EXPECT_FALSE(files.silentAtPromote);
  EXPECT_TRUE(dev.Silent(10));
  EXPECT_EQ(files.Commands(), std::vector<uint16_t>{0xC10F});
}

// The erase status words read as the RTU's state codes in the monitor, as in the file manager.
TEST(RtuMonitor, EraseStatusWordsShowTheEraseStateTexts) {
  vekemu::DeviceOptions o;
  // Each erase round advances 400 ms, which is past this 300 ms erase time, so the end code is
  // already set when the fifteen polls reread it.
  o.RtuFiles.EraseMs = 300;
  auto dev = MakeRtu(o);
  vektest::EmuTransactor tx(dev);
  Host host(tx);
  TDir3sim1Model mon(host);
  mon.StartScan.SetChecked(true);
  const auto erase = [&](uint16_t code) {
    host.ops.ModWrite(784, code, true);
    tx.now += 400;
    for (int i = 0; i < 15; ++i) mon.Poll();
  };
  for (int i = 0; i < 15; ++i) mon.Poll();
  EXPECT_EQ(mon.FilErs.Text(), "0 - ok");
  erase(0xEAF1);
  EXPECT_EQ(mon.FilErs.Text(), "133 - applic file erased");
  EXPECT_EQ(mon.EvnErs.Text(), "0 - ok");
  erase(0xEBB0);
  // The file-erase word keeps 133 from the previous erase when only the events are erased.
  EXPECT_EQ(mon.FilErs.Text(), "133 - applic file erased");
  EXPECT_EQ(mon.EvnErs.Text(), "136 - nvram/events erased");
  erase(0xEAE0);
  EXPECT_EQ(mon.FilErs.Text(), "132 - all files erased");
  EXPECT_TRUE(host.errors.empty());
}

TEST(RtuMonitor, CycleOverTcpWithARecordThatAlwaysFails) {
  // The record at 3328 (fifteen error words) always answers busy. The IRIG quality is set to 5 and
  // the first two sockets to 101 and 108.
  emutest::EmuProcess emu({"--model", "rtu", "--tcp", "127.0.0.1:0", "--rtu-fail", "3328",
                           "--rtu-irig", "5", "--rtu-sockets", "101,108"});
  ASSERT_NE(emu.Ready(), "");
  TModMaster m;
  m.Network = true;
  m.SetComNod(1);
  m.ComTmo = 1;
  m.ComBln = 1000;
  m.NetConnect("127.0.0.1", uint16_t(emu.Port()));
  ASSERT_TRUE(m.NetOpn);
  Host host(m);
  TDir3sim1Model mon(host);
  mon.StartScan.SetChecked(true);
  mon.KeyDown(0);  // TEST HORN held throughout
  for (int i = 0; i < 30; ++i) mon.Poll();
  EXPECT_EQ(host.errors, (std::vector<std::string>{"Modbus Device Busy", "Modbus Device Busy"}));
  // The system status word 3342 is the last of the fifteen words read from 3328. It therefore
  // shares the failing read, and SysSta stays empty.
  EXPECT_TRUE(mon.Failed(TDir3Area::Status));
  EXPECT_FALSE(mon.Failed(TDir3Area::Erase));
  EXPECT_EQ(mon.SysSta.Text(), "");
  EXPECT_EQ(mon.IpAdr.Text(), "127.0.0.1");
  EXPECT_EQ(mon.Mask.Text(), "255.0.0.0");
  EXPECT_EQ(mon.Mac.Text(), "02:00:00:00:00:01");
  EXPECT_EQ(mon.IrgQlt.Text(), "5 - Sync <10us");
  EXPECT_EQ(mon.FilErs.Text(), "0 - ok");
  // Grid rows follow the sockets from row 1, and a socket with status 0 shows as unused.
  EXPECT_EQ(mon.Grid()[1][1], "101 - connected");
  EXPECT_EQ(mon.Grid()[2], (std::array<std::string, 9>{"2 - 2", "108 - closed", "$0102", "$00A5",
                                                       "11", "127.0.0.2", "50001", "2000", "1"}));
  EXPECT_EQ(mon.Grid()[3][1], "0 - unused");
  EXPECT_EQ(mon.Grid()[11][0], "11 - 11");
  // The held key went out after each of the 28 good reads (and once on the press).
  std::vector<uint16_t> key(1);
  // The key register 790 is read straight over the same master: 1000 while the key is held, 0
  // after KeyUp.
  TModOps(m).ModReadMulti(790, 1, key, false);
  EXPECT_EQ(key[0], 1000);
  mon.KeyUp(0);
  TModOps(m).ModReadMulti(790, 1, key, false);
  EXPECT_EQ(key[0], 0);
  m.NetDisconnect();
}

TEST(RtuCli, StatusCommandAndSetTime) {
  emutest::EmuProcess emu({"--model", "rtu", "--tcp", "127.0.0.1:0", "--rtu-errors",
                           "0,0,0,0,0,0,0,0,0,0,162,3,0,0,153", "--restart-ms", "300"});
  ASSERT_NE(emu.Ready(), "");
  const std::string link = "--tcp " + emu.Ready() + " ";
  Out o = Vekcli(link + "rtu status");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("System Status: 153 - running\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Watchdog Error: 162 - watchdog occured c:3\n"), std::string::npos);
  EXPECT_NE(o.out.find("Ip-Adress: 127.0.0.1\n"), std::string::npos);
  EXPECT_NE(o.out.find("1 - 1 | 101 - connected | $0101 | $00A5 | 10 | 127.0.0.1 | 50000 | "
                       "1000 | 0\n"),
            std::string::npos)
      << o.out;
  o = Vekcli(link + "rtu status --json");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("\"System Status\": \"153 - running\""), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\"Errors\": []"), std::string::npos);
  o = Vekcli(link + "rtu set-time");
  EXPECT_EQ(o.code, 0) << o.err;
  // rfind with position 0 only matches at the start, so this checks a prefix.
  EXPECT_EQ(o.out.rfind("SetTime by PC: day ", 0), 0u) << o.out;
  o = Vekcli(link + "rtu command restart-network");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "Restart Network: sent\n");
  o = Vekcli(link + "rtu command reboot");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "Reboot System: sent\n");
  o = Vekcli(link + "rtu command shutdown");
  // Exit code 2 is the usage error; the same code comes from the argument errors further down.
  EXPECT_EQ(o.code, 2);
}

TEST(RtuCli, StatusReportsAFailingRecord) {
  // Failing 784 blanks the file erase status while the other fields still print. The exit code
  // becomes 1, and stderr counts the failed reads.
  emutest::EmuProcess emu({"--model", "rtu", "--tcp", "127.0.0.1:0", "--rtu-fail", "784"});
  ASSERT_NE(emu.Ready(), "");
  const Out o = Vekcli("--tcp " + emu.Ready() + " rtu status");
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("File Erase Status: \n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("System Status: 153 - running\n"), std::string::npos);
  EXPECT_EQ(o.err, "Modbus Device Busy\n1 of 15 reads failed\n");
}

TEST(RtuNetHook, DetectionFillsAnEmptyNetworkPage) {
  vektest::TempHome home;
  auto dev = MakeRtu();
  vektest::EmuTransactor tx(dev);
  TModOps ops(tx);
  vektest::CountingLinkControl link;
  vektest::EmuClock clock(tx);
  CollectingReport report;
  // The detector runs over the in-process emulator with a counting link control and the emulator's
  // clock. InstallRtuNetHook hooks discovery so it fills the ports page and the monitor's MAC.
  TDetector det(ops, link, clock, report);
  Host host(tx);
  TDir3sim1Model mon(host);
  TPorts1Model ports;
  InstallRtuNetHook(det, ports, mon);
  det.Discovery();
  EXPECT_EQ(ports.NetIp.Text(), "127.0.0.1");
  EXPECT_EQ(ports.NetPort.Text(), "502");
  EXPECT_EQ(ports.NetNode.Text(), "1");
  EXPECT_EQ(ports.NetTmo.Text(), "2");
  EXPECT_EQ(ports.NetBln.Text(), "3000");
  EXPECT_EQ(mon.Mac.Text(), "02:00:00:00:00:01");
  // A target already named is kept.
  ports.NetIp.SetText("10.0.0.7");
  ports.NetPort.SetText("5020");
  // A second discovery leaves the IP and port the user already set.
  det.Discovery();
  EXPECT_EQ(ports.NetIp.Text(), "10.0.0.7");
  EXPECT_EQ(ports.NetPort.Text(), "5020");
}

TEST(RtuCli, BuildsTheFilesWithoutALink) {
  vektest::TempHome home;
  const std::string mot = home.Path("app.mot");
  // A three-record S-record image: a header record, one data record and a termination record.
  std::ofstream(mot) << "S0030000FC\nS218001000A55A3CC3010061220102030405060708090A0B0C07\n"
                        "S804000000FB\n";
  Out o = Vekcli("rtu app " + home.Path("a.rtua") + " " + mot);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "Complete: " + home.Path("a.rtua") + " (136 bytes)\n");
  EXPECT_EQ(std::filesystem::file_size(home.Path("a.rtua")), 136u);
  o = Vekcli("rtu encap " + home.Path("m.rtum"));
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "Complete: " + home.Path("m.rtum") + " (200 bytes)\n");
  // A module whose model does not fit its kind: nothing is written.
  o = Vekcli("rtu encap " + home.Path("n.rtum") + " 751=" + mot);
  EXPECT_EQ(o.code, 1);
  EXPECT_FALSE(std::filesystem::exists(home.Path("n.rtum")));
  o = Vekcli("rtu encap " + home.Path("n.rtum") + " 999=" + mot);
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("is not KIND=FILE"), std::string::npos) << o.err;
  // The stray trailing "rtu" makes the arguments invalid, which gives the usage exit code.
  o = Vekcli("rtu status --json --tcp 127.0.0.1:1 rtu");
  EXPECT_EQ(o.code, 2);
  o = Vekcli("--json detect --tcp 127.0.0.1:1");
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("--json applies to 'status', 'rtu status', 'sniff', 'diff', 'inventory' "
                       "and 'apply' only"),
            std::string::npos)
      << o.err;
}
