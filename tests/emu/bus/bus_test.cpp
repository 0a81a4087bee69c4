// Several emulated units on one line (--bus): the command line with options for all units and
// for one, the line's serving in-process (addresses, broadcast, collisions), and the
// executable over a pseudo-terminal and TCP read by libmodbus.
#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "emuproc.h"
#include "tempdir.h"
#include "vekemu/device/device.h"
#include "vekemu/options.h"
#include "vekemu/wire/frames.h"
#include "vekemu/wire/links.h"

namespace {

using vekemu::Bytes;

// The word each model answers at register 1, built as high byte then low byte; for example, 9 << 8
// | 0x8A gives 0x098A. The in-process tests compare these two bytes, and the libmodbus tests
// compare the whole word.
constexpr uint16_t kApp753 = 9 << 8 | 0x8A;
constexpr uint16_t kApp493 = 10 << 8 | 0x63;
constexpr uint16_t kApp384 = 2 << 8 | 0x57;
constexpr uint16_t kApp494 = 6 << 8 | 0x6E;

TEST(EmuBusOptions, UnitsTakeTheSharedOptionsThenTheirOwn) {
  // The shared options (--serial 9, --restart-ms 50) come after the per-unit ones, yet an @ADDR
  // option still wins for its unit. Both the "--opt@N VALUE" form and the "--opt@N=VALUE" form are
  // taken.
  const auto c = vekemu::ParseCommandLine({"--bus", "753@1,753@2,493@5,384@7", "--pty", "/tmp/bus",
                                           "--serial@2", "17", "--drop@5=1", "--restart-ms@7",
                                           "2000", "--serial", "9", "--restart-ms", "50"});
  // Units are kept in the order --bus lists them, so index i matches the i-th entry of each
  // expected array below.
  ASSERT_EQ(c.Bus.size(), 4u);
  const char* models[] = {"753", "753", "493", "384"};
  const int nodes[] = {1, 2, 5, 7};
  const int64_t serials[] = {9, 17, 9, 9};
  const int restarts[] = {50, 50, 50, 2000};
  const bool drops[] = {false, false, true, false};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(c.Bus[i].Model->Name), models[i]);
    EXPECT_EQ(c.Bus[i].Dev.Node, nodes[i]);
    EXPECT_EQ(c.Bus[i].Dev.Serial, serials[i]);
    EXPECT_EQ(c.Bus[i].Dev.RestartMs, restarts[i]);
    EXPECT_EQ(c.Bus[i].Faults.Drop.On, drops[i]);
  }
  // "--drop@5=1" is the count form: Every is 1 and Drop.On is set for unit 5 only.
  EXPECT_EQ(c.Bus[2].Faults.Drop.At.Every, 1);
  EXPECT_EQ(c.PtyLink, "/tmp/bus");
  // With --bus no single model is chosen; each unit carries its own Model instead.
  EXPECT_EQ(c.Model, nullptr);
}

// Each command line must throw vek::EVekError, and its text is compared in full.
TEST(EmuBusOptions, RefusedCommandLines) {
  const struct {
    std::vector<std::string> args;
    const char* text;
  } cases[] = {
      {{"--bus", "753@1", "--model", "753", "--pty"},
       "--bus names the models of its units: leave out --model"},
      {{"--bus", "753@1", "--node", "3", "--pty"},
       "--bus names the addresses of its units: leave out --node"},
      {{"--bus", "753@1,752@1", "--pty"}, "--bus: two units at address 1"},
      {{"--bus", "753", "--pty"}, "--bus: '753' is not MODEL@ADDRESS (such as 753@1)"},
      {{"--bus", "999@1", "--pty"}, "--bus: unknown model '999'"},
      {{"--bus", "493@40", "--pty"}, "--bus: the 493 takes addresses 1 to 31, not 40"},
      {{"--bus", "753@238", "--pty"},
       "--bus: 238 ($EE) is the service address every device answers anyway"},
      {{"--bus", "753@1", "--pty", "--drop@4", "1"}, "--drop@4: no unit at address 4 on the bus"},
      {{"--bus", "753@1", "--baud@1", "9600", "--pty"},
       "--baud belongs to the whole line; it cannot be given to one unit (--baud@1)"},
      {{"--model", "753", "--serial@1", "5", "--pty"}, "an option for one unit (@1) needs --bus"},
      {{"--bus", "753@1,753@2", "--state", "s.ini", "--pty"},
       "--state on a bus belongs to one unit: give it as --state@ADDR FILE"},
      {{"--bus", "753@1,753@2", "--state@1", "s.ini", "--state@2=s.ini", "--pty"},
       "--state: two units cannot keep one file (s.ini)"},
      {{"--bus", "753@1,493@2", "--analogue@2", "drift", "--pty"},
       "--analogue applies to the 384 only"},
      {{"--bus", "753@1", "--drop@1", "x", "--pty"},
       "'x' is neither a request count N (every Nth) nor a rate P%"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.text);
    try {
      vekemu::ParseCommandLine(tc.args);
      // Reached only when parsing accepted the line. An exception of another type is not caught
      // and fails the test by itself.
      ADD_FAILURE() << "accepted";
    } catch (const vek::EVekError& e) {
      EXPECT_EQ(std::string(e.what()), tc.text);
    }
  }
}

// Units served in-process through the line's serving, without a link.
struct Line {
  // The devices are owned here while LineUnits gets raw pointers to them. Members are destroyed in
  // reverse order, so line goes before devs.
  std::vector<std::unique_ptr<vekemu::Device>> devs;
  std::unique_ptr<vekemu::LineUnits> line;
  // Every line the serving reports through the callback, such as "rx … | ignored: address 3".
  std::vector<std::string> log;
  // A millisecond clock handed to Serve; the first Ask serves at 1010.
  int64_t now = 1000;

  // (model, address, serial)
  Line(const std::vector<std::tuple<const char*, int, int>>& units, bool bus = true) {
    std::vector<vekemu::LineUnit> lu;
    for (const auto& [m, node, serial] : units) {
      vekemu::DeviceOptions o;
      o.Node = node;
      o.Serial = serial;
      // A fixed wall clock of 0 for every unit.
      o.WallMs = [] { return int64_t{0}; };
      devs.push_back(std::make_unique<vekemu::Device>(*vekemu::FindModel(m), o));
      lu.push_back({devs.back().get(), {}});
    }
    line = std::make_unique<vekemu::LineUnits>(lu, vekemu::Responder::Link::Rtu,
                                               vekemu::LineFormat{}, bus);
  }
  // The bytes the line carries back for a request frame (empty: silence).
  Bytes Ask(uint8_t addr, const Bytes& pdu) {
    // Each request moves the clock on by 10 ms, so no two requests share a time.
    now += 10;
    const auto chunks = line->Serve(vekemu::RtuFrame(addr, pdu), now, true,
                                    [this](const std::string& s) { log.push_back(s); });
    Bytes out;
    // The returned chunks are joined into one byte string; no chunks at all means the line stayed
    // silent.
    for (const auto& c : chunks) out.insert(out.end(), c.Data.begin(), c.Data.end());
    return out;
  }
};

// A function-3 (read holding registers) PDU with the start register and count big-endian. For
// example, ReadReq(13, 1) gives 03 00 0D 00 01.
Bytes ReadReq(uint16_t reg, uint16_t n) {
  return {0x03, uint8_t(reg >> 8), uint8_t(reg), uint8_t(n >> 8), uint8_t(n)};
}

TEST(EmuBus, EachUnitAnswersItsOwnAddressOnly) {
  Line l({{"753", 1, 11}, {"753", 2, 12}, {"493", 5, 15}, {"384", 7, 17}});
  const struct {
    uint8_t addr;
    uint16_t app, serial;
  } units[] = {{1, kApp753, 11}, {2, kApp753, 12}, {5, kApp493, 15}, {7, kApp384, 17}};
  for (const auto& u : units) {
    SCOPED_TRACE(int(u.addr));
    // The answer holds the byte count 2 and then the register-1 word, high byte first, framed with
    // the unit's own address.
    EXPECT_EQ(l.Ask(u.addr, ReadReq(1, 1)),
              vekemu::RtuFrame(u.addr, {0x03, 2, uint8_t(u.app >> 8), uint8_t(u.app)}));
    // Register 13 answers the serial. Every serial here is below 256, so its high byte is 0.
    EXPECT_EQ(l.Ask(u.addr, ReadReq(13, 1)),
              vekemu::RtuFrame(u.addr, {0x03, 2, 0, uint8_t(u.serial)}));
  }
  l.log.clear();
  // No unit sits at address 3, so nothing is carried back and exactly one "ignored" line is
  // logged.
  EXPECT_EQ(l.Ask(3, ReadReq(1, 1)), Bytes{});
  ASSERT_EQ(l.log.size(), 1u);
  EXPECT_EQ(l.log[0], "rx 03 03 00 01 00 01 D4 28 | ignored: address 3");
  l.log.clear();
  l.Ask(5, ReadReq(13, 1));
  ASSERT_EQ(l.log.size(), 1u);
  // A served request is logged with the answering unit's address in front, and rx and tx are shown
  // with their CRC bytes. The 0F in tx is serial 15.
  EXPECT_EQ(l.log[0], "@5 rx 05 03 00 0D 00 01 14 4D | tx 05 03 02 00 0F 09 80");
}

TEST(EmuBus, BroadcastIsTakenByEveryUnitAndAnsweredByNone) {
  Line l({{"753", 1, 1}, {"753", 2, 2}, {"384", 7, 7}});
  // Function 0x10 to address 0: register 15 is written first with 0000 and then with 5A A5. After
  // that, registers 16 and 17 are written with 9 and 40. No unit answers any of them.
  EXPECT_EQ(l.Ask(0, {0x10, 0, 15, 0, 1, 2, 0, 0}), Bytes{});
  EXPECT_EQ(l.Ask(0, {0x10, 0, 15, 0, 1, 2, 0x5A, 0xA5}), Bytes{});
  EXPECT_EQ(l.Ask(0, {0x10, 0, 16, 0, 2, 4, 0, 9, 0, 40}), Bytes{});
  // Every unit on the bus took the broadcast write.
  for (const auto& d : l.devs) {
    SCOPED_TRACE(int(d->Node()));
    EXPECT_EQ(d->Reg(16), 9);
    EXPECT_EQ(d->Reg(17), 40);
  }
  // A single device keeps ignoring broadcasts.
  Line one({{"753", 1, 1}}, false);
  one.Ask(0, {0x10, 0, 15, 0, 1, 2, 0, 0});
  one.Ask(0, {0x10, 0, 15, 0, 1, 2, 0x5A, 0xA5});
  one.Ask(0, {0x10, 0, 16, 0, 2, 4, 0, 9, 0, 40});
  // The single-device line left register 16 unchanged.
  EXPECT_NE(one.devs[0]->Reg(16), 9);
}

TEST(EmuBus, AnswersToTheServiceAddressCollide) {
  Line l({{"753", 1, 3}, {"753", 2, 5}});
  // Address 0xEE is answered by both units at once, with serials 3 and 5.
  const Bytes heard = l.Ask(0xEE, ReadReq(13, 1));
  const Bytes a = vekemu::RtuFrame(0xEE, {0x03, 2, 0, 3});
  const Bytes b = vekemu::RtuFrame(0xEE, {0x03, 2, 0, 5});
  ASSERT_EQ(heard.size(), 7u);
  // The line carries each byte as the bitwise AND of the two answers; in the serial byte, 3 & 5 =
  // 1.
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(heard[i], a[i] & b[i]) << i;
  EXPECT_EQ(Bytes(heard.begin(), heard.begin() + 5), (Bytes{0xEE, 0x03, 2, 0, 1}));
  // The CRC over the merged bytes does not match the merged CRC bytes, so a master sees a corrupt
  // frame.
  EXPECT_NE(vekemu::Crc16(heard.data(), 5), uint16_t(heard[5] | heard[6] << 8));
  // rfind(…, 0) == 0 is a prefix check on the last log line.
  EXPECT_EQ(l.log.back().rfind("collision: 2 units answered, the line carries EE 03 02 00 01", 0),
            0u);
}

// libmodbus as the independent master.
struct Mb {
  modbus_t* ctx;
  // Timeout of 0 s and 300000 µs, so a silent or dropping unit fails a read after 300 ms.
  explicit Mb(modbus_t* c) : ctx(c) { modbus_set_response_timeout(ctx, 0, 300'000); }
  // Comma operator: the context is closed first and then freed.
  ~Mb() { modbus_close(ctx), modbus_free(ctx); }
  std::vector<uint16_t> Read(int slave, int a, int n) {
    modbus_set_slave(ctx, slave);
    std::vector<uint16_t> v(static_cast<size_t>(n));
    // modbus_read_registers returns the count read or -1. Any shortfall, timeout included, gives
    // an empty vector.
    if (modbus_read_registers(ctx, a, n, v.data()) != n) return {};
    return v;
  }
};

TEST(EmuBusLink, FourUnitsOnOnePseudoTerminal) {
  vektest::TempHome dir;
  const std::string path = dir.Path("bus");
  // "--drop@5 2" makes unit 5 drop every 2nd request it gets; requests to the other units do not
  // count toward it.
  emutest::EmuProcess emu({"--bus", "753@1,753@2,493@5,384@7", "--pty", path, "--serial", "9",
                           "--serial@2", "17", "--drop@5", "2"});
  // Ready() names a /dev/pts/ device, while the master opens the path given to --pty.
  ASSERT_EQ(emu.Ready().rfind("/dev/pts/", 0), 0u);
  // 19200 baud, no parity, 8 data bits, 1 stop bit.
  Mb mb(modbus_new_rtu(path.c_str(), 19200, 'N', 8, 1));
  ASSERT_EQ(modbus_connect(mb.ctx), 0);
  EXPECT_EQ(mb.Read(1, 1, 1), std::vector<uint16_t>{kApp753});
  EXPECT_EQ(mb.Read(2, 1, 1), std::vector<uint16_t>{kApp753});
  EXPECT_EQ(mb.Read(5, 1, 1), std::vector<uint16_t>{kApp493});  // unit 5's first request
  EXPECT_EQ(mb.Read(7, 1, 1), std::vector<uint16_t>{kApp384});
  // This is unit 5's second request, so it is dropped and times out as an empty result.
  EXPECT_EQ(mb.Read(5, 13, 1), std::vector<uint16_t>{});  // its second: dropped
  EXPECT_EQ(mb.Read(1, 13, 1), std::vector<uint16_t>{9});
  EXPECT_EQ(mb.Read(2, 13, 1), std::vector<uint16_t>{17});
  // No unit at 3: the read times out.
  EXPECT_EQ(mb.Read(3, 1, 1), std::vector<uint16_t>{});  // nobody at 3
  // Unit 5's third request is answered again.
  EXPECT_EQ(mb.Read(5, 1, 1), std::vector<uint16_t>{kApp493});
  // Stop() returns the emulator's exit status, and 0 is expected.
  EXPECT_EQ(emu.Stop(), 0);
}

TEST(EmuBusLink, UnitsBehindOneTcpGateway) {
  // Port 0 lets the system choose the port, and emu.Port() reports it.
  emutest::EmuProcess emu({"--bus", "753@1,494@3", "--tcp", "127.0.0.1:0"});
  ASSERT_NE(emu.Ready(), "");
  Mb mb(modbus_new_tcp("127.0.0.1", emu.Port()));
  ASSERT_EQ(modbus_connect(mb.ctx), 0);
  EXPECT_EQ(mb.Read(1, 1, 1), std::vector<uint16_t>{kApp753});
  EXPECT_EQ(mb.Read(3, 1, 1), std::vector<uint16_t>{kApp494});
  // Address 2 has no unit behind the gateway, so the read comes back empty.
  EXPECT_EQ(mb.Read(2, 1, 1), std::vector<uint16_t>{});
  EXPECT_EQ(emu.Stop(), 0);
}

}  // namespace
