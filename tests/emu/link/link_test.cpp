// The emulator executable over a pseudo-terminal and over TCP, talked to by independent Modbus
// implementations: libmodbus in-process, mbpoll and pymodbus as separate programs.
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "emuproc.h"
#include "models/vekcmd.h"
#include "tempdir.h"

using emutest::EmuProcess;
using emutest::Shell;

namespace {

// 753 with the default revisions: boot 101, application 9.
constexpr uint16_t kBot753 = 101 << 8 | 0x8A;
// The application revision sits in the high byte like the boot revision, with the same low byte: 9
// << 8 | 0x8A is 2442.
constexpr uint16_t kApp753 = 9 << 8 | 0x8A;

// Owns one libmodbus context: the constructor sets the unit and the response time-out, and the
// destructor closes and frees it.
struct Ctx {
  modbus_t* ctx = nullptr;
  Ctx(modbus_t* c, int slave, int timeoutMs = 500) : ctx(c) {
    modbus_set_slave(ctx, slave);
    // libmodbus takes the time-out as seconds plus microseconds, so 500 ms becomes 0 s and 500000
    // µs.
    modbus_set_response_timeout(ctx, 0, static_cast<uint32_t>(timeoutMs) * 1000);
  }
  ~Ctx() {
    // The comma operator closes the connection before freeing the context.
    if (ctx) modbus_close(ctx), modbus_free(ctx);
  }
  bool Connect() { return modbus_connect(ctx) == 0; }
  // Reads n registers; empty when the request failed.
  std::vector<uint16_t> Read(int a, int n) {
    std::vector<uint16_t> v(static_cast<size_t>(n));
    // modbus_read_registers returns the count read or -1, so any short or failed read gives an
    // empty vector, with errno left by libmodbus (ETIMEDOUT, or an exception code such as
    // EMBXILADD).
    if (modbus_read_registers(ctx, a, n, v.data()) != n) return {};
    return v;
  }
  bool Write(int a, std::vector<uint16_t> v) {
    return modbus_write_registers(ctx, a, static_cast<int>(v.size()), v.data()) ==
           static_cast<int>(v.size());
  }
  // Writes 0, then the unlock code, then the command to the command register, stopping at the
  // first failed write; code 0 only unlocks, which is how configuration writes are enabled.
  bool Command(uint16_t code) {
    return Write(vek::cRegCmd, {0}) && Write(vek::cRegCmd, {vek::xCmdEnb}) &&
           (code == 0 || Write(vek::cRegCmd, {code}));
  }
};

// Reads until the device answers, with data or an exception (a loaded machine may leave a
// reply later than the timeout; the same request is asked again, and a late reply to it is
// the same answer); empty with errno ETIMEDOUT only when it never answered. The limit only
// ends a broken run.
std::vector<uint16_t> ReadAnswered(Ctx& c, int a, int n) {
  std::vector<uint16_t> v;
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       std::chrono::steady_clock::now() < end;) {
    // Discards any late reply to an earlier timed-out request before asking again.
    modbus_flush(c.ctx);
    // Cleared so that the errno checked below belongs to this attempt alone.
    errno = 0;
    v = c.Read(a, n);
    // Stops on data or on any failure other than a time-out, so an exception reply such as
    // EMBXILADD ends the loop at once.
    if (!v.empty() || errno != ETIMEDOUT) break;
  }
  return v;
}

Ctx Tcp(const EmuProcess& emu, int slave = 1, int timeoutMs = 500) {
  return Ctx(modbus_new_tcp("127.0.0.1", emu.Port()), slave, timeoutMs);
}
// Defaults to 19200 baud, 8 data bits, no parity and 1 stop bit, with a 300 ms reply time-out.
Ctx Rtu(const std::string& path, int slave = 1, int baud = 19200, int timeoutMs = 300) {
  return Ctx(modbus_new_rtu(path.c_str(), baud, 'N', 8, 1), slave, timeoutMs);
}

TEST(EmuLink, TcpServesIdentityAndConfiguration) {
  EmuProcess emu(
      {"--model", "753", "--tcp", "127.0.0.1:0", "--serial", "4242", "--restart-ms", "300"});
  ASSERT_NE(emu.Ready(), "");
  // rfind at position 0 only matches a prefix, so this checks that Ready reports the listening
  // address.
  EXPECT_EQ(emu.Ready().rfind("127.0.0.1:", 0), 0u);
  EXPECT_NE(emu.Port(), 0);
  {
    auto c = Tcp(emu);
    ASSERT_TRUE(c.Connect());
    EXPECT_EQ(c.Read(0, 3), (std::vector<uint16_t>{kBot753, kApp753, kBot753}));
    EXPECT_EQ(c.Read(13, 3), (std::vector<uint16_t>{4242, 1, 0}));
    // A configuration write, stored, survives a restart of the device.
    EXPECT_FALSE(c.Write(16, {8, 30}));  // not unlocked
    ASSERT_TRUE(c.Command(0));
    ASSERT_TRUE(c.Write(16, {8, 30}));
    // The low three bits of register 51 step from 4 after the write to 2 after the EEPROM store,
    // and to 1 after the restart.
    EXPECT_EQ(c.Read(51, 1).at(0) & 7, 4);
    ASSERT_TRUE(c.Command(vek::xCmdEep));
    EXPECT_EQ(c.Read(51, 1).at(0) & 7, 2);
    ASSERT_TRUE(c.Command(vek::xCmdRes));
    // The device has not answered within the 500 ms time-out because it is restarting.
    EXPECT_TRUE(c.Read(0, 1).empty());  // silent while restarting
  }
  // One client after another. The device ignores requests while it restarts: ask until it
  // answers again (the limit only ends a broken run).
  auto c = Tcp(emu, 0xEE);
  ASSERT_TRUE(c.Connect());
  std::vector<uint16_t> timers;
  // Retries until the registers come back or 20 s pass; timers stays empty if the device never
  // answers.
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       timers.empty() && std::chrono::steady_clock::now() < end;)
    timers = c.Read(16, 2);
  EXPECT_EQ(timers, (std::vector<uint16_t>{8, 30}));
  EXPECT_EQ(c.Read(51, 1).at(0) & 7, 1);
  // Stop returns the emulator's exit status, and 0 means it ended normally.
  EXPECT_EQ(emu.Stop(), 0);
}

TEST(EmuLink, TcpIgnoresOtherUnits) {
  EmuProcess emu({"--model", "494", "--tcp", ":0", "--node", "5"});
  ASSERT_NE(emu.Ready(), "");
  auto c = Tcp(emu, 6, 200);
  ASSERT_TRUE(c.Connect());
  // The device was started as node 5, so a request to unit 6 runs into the 200 ms time-out.
  EXPECT_TRUE(c.Read(0, 1).empty());
  modbus_set_slave(c.ctx, 5);
  // Drops anything left over from the unanswered request before switching to unit 5.
  modbus_flush(c.ctx);
  EXPECT_EQ(c.Read(0, 1), (std::vector<uint16_t>{101 << 8 | 110}));
}

TEST(EmuLink, PtyServesRtuAndMakesTheLink) {
  vektest::TempHome home;
  const std::string link = home.Path("vek753");
  EmuProcess emu({"--model", "753", "--pty", link});
  ASSERT_NE(emu.Ready(), "");
  EXPECT_EQ(emu.Ready().rfind("/dev/pts/", 0), 0u);
  char target[256] = {};
  // readlink does not terminate the string, so the buffer is zeroed and one byte is kept back.
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), emu.Ready());
  {
    auto c = Rtu(link);
    ASSERT_TRUE(c.Connect());
    // ReadAnswered is used here because a late reply over the pseudo-terminal must not fail the
    // test.
    EXPECT_EQ(ReadAnswered(c, 0, 4).size(), 4u);
    EXPECT_EQ(ReadAnswered(c, 1, 2), (std::vector<uint16_t>{kApp753, kBot753}));
    modbus_set_slave(c.ctx, 0xEE);
    EXPECT_EQ(ReadAnswered(c, 2, 1), (std::vector<uint16_t>{kBot753}));
    modbus_set_slave(c.ctx, 9);
    modbus_flush(c.ctx);
    errno = 0;
    // A plain Read is used because ReadAnswered would keep retrying a silent address for 20 s.
    EXPECT_TRUE(c.Read(2, 1).empty());  // not this device's address
    EXPECT_EQ(errno, ETIMEDOUT);
    modbus_set_slave(c.ctx, 1);
    // Register 4 draws an illegal-address exception, so ReadAnswered returns empty at once with
    // errno EMBXILADD.
    EXPECT_TRUE(ReadAnswered(c, 4, 1).empty());
    EXPECT_EQ(errno, EMBXILADD);
  }
  {
    // The client and the device use different rates, so the request gets no valid reply.
    auto c = Rtu(link, 1, 38400);  // the device runs at 19200
    ASSERT_TRUE(c.Connect());
    EXPECT_TRUE(c.Read(0, 1).empty());
  }
  EXPECT_EQ(emu.Stop(), 0);
  struct stat st {};
  // lstat fails once the emulator has stopped, because the link is removed.
  EXPECT_NE(lstat(link.c_str(), &st), 0);  // the link goes with the emulator
}

TEST(EmuLink, StateFileKeepsTheEepromAcrossRuns) {
  vektest::TempHome home;
  const std::string state = home.Path("dev.ini");
  {
    EmuProcess emu({"--model", "752", "--tcp", ":0", "--state", state});
    auto c = Tcp(emu);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.Command(0));
    // There are 119 values, i * 3, written in parts of 30, 30, 30 and 29 to registers 128 to 246;
    // for example, register 228 holds 300.
    std::vector<uint16_t> seq(119);
    for (size_t i = 0; i < seq.size(); ++i) seq[i] = static_cast<uint16_t>(i * 3);
    for (int part = 0; part < 4; ++part) {
      const int beg = part * 30, n = part == 3 ? 29 : 30;
      ASSERT_TRUE(
          c.Write(128 + beg, std::vector<uint16_t>(seq.begin() + beg, seq.begin() + beg + n)));
    }
    // The stored EEPROM goes to the state file, so the second process started with the same file
    // reads back the same values.
    ASSERT_TRUE(c.Command(vek::xCmdEep));
    EXPECT_EQ(emu.Stop(), 0);
  }
  EmuProcess emu({"--model", "752", "--tcp", ":0", "--state", state});
  auto c = Tcp(emu);
  ASSERT_TRUE(c.Connect());
  EXPECT_EQ(c.Read(128 + 100, 3), (std::vector<uint16_t>{300, 303, 306}));
}

TEST(EmuLink, FaultsReachTheWire) {
  struct Case {
    std::vector<std::string> fault;
    std::string expect;  // pattern of three reads: '.' answered, 'x' failed
  } cases[] = {
      {{"--drop", "2"}, ".x."},
      {{"--bad-crc", "3"}, "..x"},
      {{"--wrong-addr", "1"}, "xxx"},
      {{"--exception", "4,2"}, ".x."},
      {{"--split", "3"}, "..."},  // a 3 ms gap is far below libmodbus' 500 ms byte time-out
      {{"--pace"}, "..."},
      {{"--delay", "600,3"}, "..x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault[0]);
    std::vector<std::string> args{"--model", "753", "--pty"};
    args.insert(args.end(), c.fault.begin(), c.fault.end());
    EmuProcess emu(args);
    ASSERT_NE(emu.Ready(), "");
    // The 400 ms reply time-out decides which delayed replies count as failed.
    auto ctx = Rtu(emu.Ready(), 1, 19200, 400);
    ASSERT_TRUE(ctx.Connect());
    std::string got;
    for (int i = 0; i < 3; ++i) {
      got += ctx.Read(0, 2).empty() ? 'x' : '.';
      // The pause lets late or broken bytes arrive, and the flush discards them so that each read
      // starts clean.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      modbus_flush(ctx.ctx);
    }
    EXPECT_EQ(got, c.expect);
  }
}

TEST(EmuLink, BadCommandLineExitsWithAMessage) {
  // echo rc=$? adds the exit status to the captured output; an unknown model must exit with status
  // 2.
  const std::string out = Shell(std::string(VEKEMU_PATH) + " --model 999 --pty 2>&1; echo rc=$?");
  EXPECT_NE(out.find("unknown model '999'"), std::string::npos) << out;
  EXPECT_NE(out.find("rc=2"), std::string::npos) << out;
  const std::string help = Shell(std::string(VEKEMU_PATH) + " --help");
  // Each option listed here must appear somewhere in the help text.
  for (const char* opt :
       {"--model",      "--pty",       "--tcp",      "--baud",  "--format",  "--node", "--boot-rev",
        "--app-rev",    "--serial",    "--mfg-date", "--state", "--verbose", "--drop", "--bad-crc",
        "--wrong-addr", "--exception", "--delay",    "--split", "--late",    "--pace"})
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
}

// --- independent clients as separate programs ---------------------------------------------

bool Have(const std::string& exe) {
  // Checks only that the file can be executed by this process.
  return access(exe.c_str(), X_OK) == 0;
}

TEST(EmuClients, MbpollReadsTheIdentityOverTcpAndPty) {
  if (!Have("/usr/bin/mbpoll")) GTEST_SKIP() << "mbpoll is not installed";
  {
    EmuProcess emu({"--model", "384", "--tcp", ":0", "--serial", "60001"});
    // In mbpoll, -0 makes register addresses start at 0, -1 polls once, -r gives the start and -c
    // the count.
    const std::string out = Shell("/usr/bin/mbpoll -m tcp -p " + std::to_string(emu.Port()) +
                                  " -a 1 -0 -r 0 -c 4 -1 127.0.0.1 2>&1");
    // mbpoll prints each register as "[address]: " followed by a tab and the decimal value.
    EXPECT_NE(out.find("[0]: \t" + std::to_string(101 << 8 | 87)), std::string::npos) << out;
    EXPECT_NE(out.find("[1]: \t" + std::to_string(2 << 8 | 87)), std::string::npos) << out;
    const std::string sn = Shell("/usr/bin/mbpoll -m tcp -p " + std::to_string(emu.Port()) +
                                 " -a 238 -0 -r 13 -c 1 -1 127.0.0.1 2>&1");
    EXPECT_NE(sn.find("[13]: \t60001"), std::string::npos) << sn;
  }
  {
    EmuProcess emu({"--model", "381", "--pty", "--baud", "9600", "--node", "17"});
    const std::string out = Shell("/usr/bin/mbpoll -m rtu -b 9600 -P none -a 17 -0 -r 0 -c 3 -1 " +
                                  emu.Ready() + " 2>&1");
    EXPECT_NE(out.find("[2]: \t" + std::to_string(102 << 8 | 88)), std::string::npos) << out;
  }
}

TEST(EmuClients, PymodbusReadsTheIdentityOverPtyAndTcp) {
  // Skips when python3 is missing or when importing pymodbus.client does not exit with 0.
  if (!Have("/usr/bin/python3") ||
      Shell("/usr/bin/python3 -c 'import pymodbus.client' >/dev/null 2>&1; echo $?") != "0\n")
    GTEST_SKIP() << "pymodbus is not installed";
  const std::string script = std::string(VEK_SOURCE_DIR) + "/tests/emu/link/read_identity.py";
  {
    EmuProcess emu({"--model", "753", "--pty", "--boot-rev", "140", "--app-rev", "40"});
    const std::string out = Shell("/usr/bin/python3 " + script + " rtu " + emu.Ready() + " 2>&1");
    // The revisions given on the command line, 140 and 40, appear in the high bytes of the
    // identity registers.
    EXPECT_EQ(out, "OK " + std::to_string(140 << 8 | 0x8A) + " " + std::to_string(40 << 8 | 0x8A) +
                       " " + std::to_string(140 << 8 | 0x8A) + "\n");
  }
  {
    EmuProcess emu({"--model", "rtu", "--tcp", ":0"});
    const std::string out = Shell("/usr/bin/python3 " + script +
                                  " tcp 127.0.0.1:" + std::to_string(emu.Port()) + " 2>&1");
    EXPECT_EQ(out, "OK " + std::to_string(101 << 8 | 96) + " " + std::to_string(34 << 8 | 0x61) +
                       " " + std::to_string(101 << 8 | 96) + "\n");
  }
}

}  // namespace
