// vekcli as a process against the emulator (pty and TCP) and against a libmodbus TCP server
// running in the test: output, error texts, trace lines and exit status.
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "emuproc.h"
#include "tempdir.h"

using emutest::EmuProcess;

namespace {

struct CliRun {
  int rc = -1;
  std::string out, err;
};

// Runs vekcli with the arguments (already quoted for the shell).
CliRun Vekcli(const std::string& args) {
  vektest::TempHome tmp;
  const std::string errFile = tmp.Path("stderr");
  CliRun r;
  FILE* p = popen((std::string(VEKCLI_PATH) + " " + args + " 2>" + errFile).c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream f(errFile);
  std::stringstream ss;
  ss << f.rdbuf();
  r.err = ss.str();
  return r;
}

std::string Lines(std::initializer_list<const char*> l) {
  std::string s;
  for (const char* x : l) s += std::string(x) + "\n";
  return s;
}

// The link options for an emulator.
std::string Link(const EmuProcess& emu, bool tcp) {
  // A wide reply window: a loaded machine must not turn a late reply into "No Response".
  return tcp ? "--tcp " + emu.Ready() + " --node 1" : "--port " + emu.Ready() + " --blind 500";
}

// The emulator's command line for the transport.
std::vector<std::string> Emu(bool tcp, std::vector<std::string> args) {
  args.push_back(tcp ? "--tcp" : "--pty");
  if (tcp) args.push_back("127.0.0.1:0");
  return args;
}

const std::string kIdent753 =
    "Boot ID: 8A.101, Model= Vek753-MX, Boot= 101, Segment=64\n"
    "App ID: 8A.009  Release 9 CRC=$";

class VekcliEmu : public ::testing::TestWithParam<bool> {};

TEST_P(VekcliEmu, Detect) {
  const bool tcp = GetParam();
  EmuProcess emu(
      Emu(tcp, {"--model", "753", "--serial", "4242", "--mfg-date", "2025-03-15T10:30"}));
  ASSERT_NE(emu.Ready(), "");
  const CliRun r = Vekcli(Link(emu, tcp) + " detect");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.rfind(kIdent753, 0), 0u) << r.out;
  const std::string tail = r.out.substr(kIdent753.size() + 4);  // past the 4 CRC digits
  EXPECT_EQ(tail, Lines({"", "Boot State: 0, Application Running", "Uniqe ID: 04242",
                         "Mfg Date: 2025/03/15 10:30:00", "Modbus ID: 1"}));
}

TEST_P(VekcliEmu, RegistersCoilsAndEcho) {
  const bool tcp = GetParam();
  EmuProcess emu(Emu(tcp, {"--model", "753"}));
  ASSERT_NE(emu.Ready(), "");
  const std::string l = Link(emu, tcp) + " ";
  struct Step {
    std::string args, out;
  };
  const Step steps[] = {
      {"read 0 3", Lines({"25994", "2442", "25994"})},
      {"--hex read 0 3", Lines({"0x658A", "0x098A", "0x658A"})},
      {"read-input '$0' 0x2", Lines({"25994", "2442"})},  // one register space
      // Unlock the configuration, write two registers and one, read them back.
      {"write 15 0", ""},
      {"write 15 0x5AA5", ""},
      {"write 16 8 30", ""},
      {"read 16 2", Lines({"8", "30"})},
      {"write 17 '$1F'", ""},
      {"read 16 2", Lines({"8", "31"})},
      {"write-coil 0xB001 on", ""},
      {"coils 0xB000 10", Lines({"0", "1", "0", "0", "0", "0", "0", "0", "0", "0"})},
      {"coils 0xB000 2", Lines({"0", "1"})},  // one data byte: four bytes over TCP
      {"inputs 0xB001 9", Lines({"1", "0", "0", "0", "0", "0", "0", "0", "0"})},
      {"write-coil 0xB001 off", ""},
      {"coils 0xB000 9", Lines({"0", "0", "0", "0", "0", "0", "0", "0", "0"})},
      {"echo 0x1234", Lines({"4660"})},
      {"--hex echo 4660", Lines({"0x1234"})},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.args);
    const CliRun r = Vekcli(l + s.args);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, s.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST_P(VekcliEmu, DeviceErrorsExitWithOne) {
  const bool tcp = GetParam();
  EmuProcess emu(Emu(tcp, {"--model", "753"}));
  ASSERT_NE(emu.Ready(), "");
  // The emulator keeps no file headers; a write of a protected register is refused.
  const CliRun files = Vekcli(Link(emu, tcp) + " files");
  EXPECT_EQ(files.rc, 1);
  EXPECT_EQ(files.out, "");
  const CliRun prot = Vekcli(Link(emu, tcp) + " write 14 3");
  EXPECT_EQ(prot.rc, 1);
  EXPECT_EQ(prot.out, "");
  // The exception reply gives its text on both links.
  EXPECT_EQ(files.err, "Modbus Register not Present\n");
  EXPECT_EQ(prot.err, "Modbus Device Busy\n");
  // Counts the operation refuses before sending.
  const CliRun count = Vekcli(Link(emu, tcp) + " read 0 0");
  EXPECT_EQ(count.rc, 1);
  EXPECT_NE(count.err, "");
}

INSTANTIATE_TEST_SUITE_P(Vekcli, VekcliEmu, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "Tcp" : "Pty");
                         });

TEST(VekcliPty, TraceGoesToStderr) {
  EmuProcess emu({"--model", "753", "--pty"});
  ASSERT_NE(emu.Ready(), "");
  const CliRun r = Vekcli("--port " + emu.Ready() + " --blind 500 --trace read 0 1");
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out, "25994\n");
  // Request to the service address $EE, and its reply; both with their CRC.
  EXPECT_EQ(r.err, "Tx[8]= EE 03 00 00 00 01 92 95\nRx[7]= EE 03 02 65 8A C7 64\n");
  // Without --trace nothing but the values.
  EXPECT_EQ(Vekcli("--port " + emu.Ready() + " read 0 1").err, "");
}

TEST(VekcliPty, ExitStatus) {
  EmuProcess silent({"--model", "753", "--drop", "1", "--pty"});
  ASSERT_NE(silent.Ready(), "");
  const CliRun none = Vekcli("--port " + silent.Ready() + " read 0 1");
  EXPECT_EQ(none.rc, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "No Response\n");

  // The emulator ignores a request at another line speed.
  EmuProcess emu({"--model", "753", "--pty"});
  ASSERT_NE(emu.Ready(), "");
  EXPECT_EQ(Vekcli("--port " + emu.Ready() + " --baud 38400 echo 1").err, "No Response\n");
  EXPECT_EQ(Vekcli("--port " + emu.Ready() + " --blind 500 --baud 19200 --format 8N1 echo 1").out,
            "1\n");

  const CliRun open = Vekcli("--port /nonexistent/ttyVEK detect");
  EXPECT_EQ(open.rc, 1);
  EXPECT_EQ(open.err, "Error /nonexistent/ttyVEK : Error accessing specified device [Error=2]\n");

  for (const char* bad : {"--port P read 0", "--port P read x 1", "--port P write 0 70000",
                          "--port P --baud 1000 detect", "--port P bogus", "detect",
                          "--tcp h --port P detect", "--tcp h --node 32 detect"}) {
    SCOPED_TRACE(bad);
    const CliRun u = Vekcli(bad);
    EXPECT_EQ(u.rc, 2);
    EXPECT_EQ(u.out, "");
    EXPECT_EQ(u.err.rfind("vekcli: ", 0), 0u) << u.err;
  }
}

// A device that answers every request 300 or 500 ms late, after the 200 ms reply window: a
// run whose request failed lets the port go only once its late reply has come, so the next
// run, started at once, does not take that reply (register 1's) for its own.
TEST(VekcliPty, LateReplyOfARunNeverAnswersTheNext) {
  for (const char* late : {"300", "500"}) {
    SCOPED_TRACE(late);
    EmuProcess emu({"--model", "753", "--late", late, "--pty"});
    ASSERT_NE(emu.Ready(), "");
    const CliRun first = Vekcli("--port " + emu.Ready() + " read 1 1");
    EXPECT_EQ(first.rc, 1);
    EXPECT_EQ(first.err, "No Response\n");
    const CliRun next = Vekcli("--port " + emu.Ready() + " read 13 1");
    EXPECT_EQ(next.rc, 1);
    EXPECT_EQ(next.out, "");
    EXPECT_EQ(next.err, "No Response\n");
  }
}

TEST(VekcliTcp, UnknownHostAndRefusedConnection) {
  const CliRun host = Vekcli("--tcp no-such-host.invalid detect");
  EXPECT_EQ(host.rc, 1);
  EXPECT_EQ(host.err, "Unknown host no-such-host.invalid\n");
  int port = 0;
  {
    EmuProcess emu({"--model", "rtu", "--tcp", "127.0.0.1:0"});
    ASSERT_NE(emu.Ready(), "");
    port = emu.Port();
  }
  const CliRun refused = Vekcli("--tcp localhost:" + std::to_string(port) + " read 0 1");
  EXPECT_EQ(refused.rc, 1);
  EXPECT_NE(refused.err.find("Connect"), std::string::npos) << refused.err;
}

// ---- against an independent Modbus-TCP server ------------------------------------------------

class LibmodbusServer {
 public:
  LibmodbusServer() {
    ctx_ = modbus_new_tcp("127.0.0.1", 0);
    // Holding registers up to the stored-file headers at $F100 ... $F600.
    map_ = modbus_mapping_new_start_address(0, 64, 0, 64, 0, 0xF700, 0, 16);
    listen_ = modbus_tcp_listen(ctx_, 1);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (listen_ >= 0 && getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
      port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LibmodbusServer() {
    stop_ = true;
    thread_.join();
    if (listen_ >= 0) close(listen_);
    modbus_mapping_free(map_);
    modbus_free(ctx_);
  }
  int Port() const { return port_; }
  modbus_mapping_t* Map() { return map_; }
  int Requests() const { return requests_; }

 private:
  // One client after another (each vekcli run is one connection).
  void Serve() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int s = listen_;
      if (modbus_tcp_accept(ctx_, &s) < 0) continue;
      uint8_t q[MODBUS_TCP_MAX_ADU_LENGTH];
      for (;;) {
        const int n = modbus_receive(ctx_, q);
        if (n > 0) {
          ++requests_;
          modbus_reply(ctx_, q, n, map_);
        } else if (n < 0) {
          break;
        }
      }
      close(modbus_get_socket(ctx_));
      modbus_set_socket(ctx_, -1);
    }
  }
  modbus_t* ctx_ = nullptr;
  modbus_mapping_t* map_ = nullptr;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

TEST(VekcliLibmodbus, ReadWriteCoilsDetectFiles) {
  LibmodbusServer srv;
  ASSERT_NE(srv.Port(), 0);
  const std::string l = "--tcp 127.0.0.1:" + std::to_string(srv.Port()) + " ";
  uint16_t* reg = srv.Map()->tab_registers;
  reg[100] = 1;
  reg[101] = 0xFFFF;
  srv.Map()->tab_input_registers[2] = 77;

  CliRun r = Vekcli(l + "read 100 2");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "1\n65535\n");
  r = Vekcli(l + "read-input 2 1");
  EXPECT_EQ(r.out, "77\n");
  r = Vekcli(l + "write 200 1 2 0xABCD");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(reg[200], 1);
  EXPECT_EQ(reg[201], 2);
  EXPECT_EQ(reg[202], 0xABCD);
  r = Vekcli(l + "write 300 '$7'");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(reg[300], 7);
  r = Vekcli(l + "--hex read 200 3");
  EXPECT_EQ(r.out, "0x0001\n0x0002\n0xABCD\n");

  r = Vekcli(l + "write-coil 9 on");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(srv.Map()->tab_bits[9], 1);
  srv.Map()->tab_input_bits[1] = 1;
  EXPECT_EQ(Vekcli(l + "coils 8 9").out, "0\n1\n0\n0\n0\n0\n0\n0\n0\n");
  EXPECT_EQ(Vekcli(l + "inputs 0 9").out, "0\n1\n0\n0\n0\n0\n0\n0\n0\n");
  // Up to 8 bits the Modbus-TCP reply is four bytes (unit, function, count, one byte).
  r = Vekcli(l + "coils 8 8");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "0\n1\n0\n0\n0\n0\n0\n0\n");

  // An identity like a 753's, and the header of stored file 241.
  const uint16_t ident[16] = {0x658A, 0x098A, 0x658A, 0xBEEF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 1, 0};
  std::copy(std::begin(ident), std::end(ident), reg);
  const uint16_t head[6] = {0x658A, 1234, 0xBEEF, 1, 20, 0x1234};
  std::copy(std::begin(head), std::end(head), reg + 0xF100);
  r = Vekcli(l + "detect");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out,
            Lines({"Boot ID: 8A.101, Model= Vek753-MX, Boot= 101, Segment=64",
                   "App ID: 8A.009  Release 9 CRC=$BEEF", "Boot State: 0, Application Running",
                   "Uniqe ID: 00007", "Mfg Date: -", "Modbus ID: 1"}));
  r = Vekcli(l + "files");
  EXPECT_EQ(r.rc, 0) << r.err;
  const char* empty = "Mdl=00.000, Siz=0, Blk=0, Crc=0000, Cal=0000, Sta=0";
  EXPECT_EQ(r.out, "File #1: Mdl=8A.101, Siz=1234, Blk=20, Crc=BEEF, Cal=1234, Sta=1\n" +
                       std::string("File #2: ") + empty + "\nFile #3: " + empty + "\nFile #4: " +
                       empty + "\nFile #5: " + empty + "\nFile #6: " + empty + "\n");
  // libmodbus has no diagnostic function: it answers with exception 1.
  r = Vekcli(l + "echo 5");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "Modbus Undeclared Function\n");
}

}  // namespace
