// Our master against libmodbus, an implementation we did not write: an RTU server on the
// far side of a pseudo-terminal and a TCP server on loopback answer functions 03 and 0x10,
// so framing, CRC and MBAP header are checked by independent code.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "comms/master.h"
#include "ptypair.h"
#include "raised.h"

namespace vek {
namespace {

constexpr int kSlave = 0x11;

// Serves requests on ctx until stopped; the mapping holds 125 holding registers 0..124.
class Server {
 public:
  Server(modbus_t* ctx, bool ownsSocket) : ctx_(ctx), owns_(ownsSocket) {
    map_ = modbus_mapping_new(0, 0, 125, 0);
    for (int i = 0; i < 125; ++i) map_->tab_registers[i] = uint16_t(0x1000 + i);
    modbus_set_indication_timeout(ctx_, 0, 50000);
  }
  ~Server() {
    Stop();
    if (owns_) modbus_close(ctx_);
    modbus_mapping_free(map_);
    modbus_free(ctx_);
  }
  void Start() {
    thread_ = std::thread([this] {
      uint8_t q[MODBUS_TCP_MAX_ADU_LENGTH];
      while (!stop_) {
        const int n = modbus_receive(ctx_, q);
        if (n > 0) modbus_reply(ctx_, q, n, map_);
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  uint16_t Reg(int i) const { return map_->tab_registers[i]; }

 private:
  modbus_t* ctx_;
  bool owns_;
  modbus_mapping_t* map_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

std::string Message(TModMaster& m, const Bytes& q, Bytes* r = nullptr) {
  return vektest::Message([&] {
    const Bytes got = m.ModTxRx(q, true);
    if (r) *r = got;
  });
}

void Exercise(TModMaster& m, const Server& server, uint8_t unit) {
  Bytes r;
  // 03: read 3 registers from 2.
  ASSERT_EQ(Message(m, {unit, 0x03, 0x00, 0x02, 0x00, 0x03}, &r), "");
  EXPECT_EQ(r, (Bytes{unit, 0x03, 0x06, 0x10, 0x02, 0x10, 0x03, 0x10, 0x04}));
  // 0x10: write 2 registers at 5, then read them back.
  ASSERT_EQ(Message(m, {unit, 0x10, 0x00, 0x05, 0x00, 0x02, 0x04, 0x12, 0x34, 0xAB, 0xCD}, &r), "");
  EXPECT_EQ(r, (Bytes{unit, 0x10, 0x00, 0x05, 0x00, 0x02}));
  EXPECT_EQ(server.Reg(5), 0x1234);
  EXPECT_EQ(server.Reg(6), 0xABCD);
  ASSERT_EQ(Message(m, {unit, 0x03, 0x00, 0x05, 0x00, 0x02}, &r), "");
  EXPECT_EQ(r, (Bytes{unit, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD}));
  // 123 registers, the largest 03: a 251-byte RTU reply, more than one 250-byte read.
  ASSERT_EQ(Message(m, {unit, 0x03, 0x00, 0x00, 0x00, 123}, &r), "");
  ASSERT_EQ(r.size(), 3u + 246u);
  EXPECT_EQ(r[2], 246);
  EXPECT_EQ(r[3 + 2 * 122], 0x10);
  EXPECT_EQ(r[4 + 2 * 122], 122);
}

TEST(Libmodbus, RtuServerOnAPty) {
  vektest::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  modbus_t* ctx = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
  ASSERT_NE(ctx, nullptr);
  modbus_set_slave(ctx, kSlave);
  modbus_set_socket(ctx, pty.Master());  // the server speaks on the pty's device side
  Server server(ctx, false);             // the pty master belongs to the PtyPair
  server.Start();

  CollectingReport report;
  TModMaster m(&report);
  m.SerialOpen(pty.Slave(), 7, 0);
  m.SetComNod(kSlave);
  m.ComTmo = 5;
  m.ComBln = 500;
  Exercise(m, server, kSlave);
  // Past the end of the map: libmodbus answers exception 2.
  EXPECT_EQ(Message(m, {kSlave, 0x03, 0x00, 0x7C, 0x00, 0x02}), "Modbus Register not Present");
  EXPECT_EQ(report.log.size(), 10u);  // Tx and Rx per transaction
  server.Stop();
}

TEST(Libmodbus, TcpServerOnLoopback) {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", 0);
  ASSERT_NE(ctx, nullptr);
  const int ls = modbus_tcp_listen(ctx, 1);
  ASSERT_GE(ls, 0);
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  getsockname(ls, reinterpret_cast<sockaddr*>(&sa), &len);
  const uint16_t port = ntohs(sa.sin_port);
  Server server(ctx, true);
  std::thread acceptor([&] {
    int s = ls;
    modbus_tcp_accept(ctx, &s);
    server.Start();
  });

  CollectingReport report;
  TModMaster m(&report);
  m.Network = true;
  m.SetComNod(1);
  m.ComTmo = 2;
  m.ComBln = 1000;
  m.NetConnect("127.0.0.1", port);
  acceptor.join();
  ASSERT_TRUE(m.NetOpn);
  const uint16_t before = m.NetTrn;
  Exercise(m, server, 1);
  EXPECT_EQ(m.NetTrn, uint16_t(before + 4));
  // A Modbus exception over TCP is 3 bytes after the header and carries its code.
  EXPECT_EQ(Message(m, {1, 0x03, 0x00, 0x7C, 0x00, 0x02}), "Modbus Register not Present");
  server.Stop();
  ::close(ls);
}

}  // namespace
}  // namespace vek
