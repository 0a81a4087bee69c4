// The real master against the emulator's faults, over a pseudo-terminal and loopback TCP.
// Every second request is hit; each hit must fail with the right text, and the request after
// it must succeed with the value of the register it asked for (never a stale reply).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "comms/master.h"
#include "emuproc.h"

namespace {

using emutest::EmuProcess;
using vek::Bytes;
using vek::TModMaster;

constexpr uint16_t kSerialNo = 0x4242;  // register 13
constexpr uint8_t kNode = 5;            // register 14

struct Fault {
  const char* name;
  std::vector<std::string> option;  // WHEN is appended: every second request
  const char* rtuText;              // what the hit request says on the pty
  const char* tcpText;              // ... and over TCP
};

const Fault kFaults[] = {
    {"drop", {"--drop"}, "No Response", "Transaction mismatch"},
    {"bad crc", {"--bad-crc"}, "Result CRC mismatch", "Transaction mismatch"},
    {"wrong address", {"--wrong-addr"}, "Result adress mismatch", "Result adress mismatch"},
    {"exception 2",
     {"--exception", "2,"},
     "Modbus Register not Present",
     "Modbus Register not Present"},
    {"exception 4", {"--exception", "4,"}, "Modbus Device Busy", "Modbus Device Busy"},
    {"delay inside the window", {"--delay", "60,"}, "", ""},
    {"split above the gap", {"--split", "40,"}, "", ""},
    {"late", {"--late"}, "No Response", "Transaction mismatch"},
    {"paced", {"--pace"}, "", ""},
};

enum class Link { Pty, Tcp };

std::vector<std::string> Args(const Fault& f, Link link) {
  std::vector<std::string> a = {
      "--model", "753", "--serial", std::to_string(kSerialNo), "--node", std::to_string(kNode)};
  const std::string when = "2";
  const std::string o = f.option[0];
  a.push_back(o);
  if (o == "--late") {
    // Past the reply window: 200 ms on the pty, 500 ms over TCP.
    a.push_back(std::string(link == Link::Pty ? "350" : "800") + "," + when);
  } else if (f.option.size() > 1) {
    a.push_back(f.option[1] + when);
  } else {
    a.push_back(when);
  }
  a.push_back(link == Link::Pty ? "--pty" : "--tcp");
  if (link == Link::Tcp) a.push_back("127.0.0.1:0");
  return a;
}

std::string Read(TModMaster& m, uint8_t node, uint16_t reg, uint16_t& value) {
  try {
    const Bytes r = m.ModTxRx({node, 0x03, uint8_t(reg >> 8), uint8_t(reg), 0x00, 0x01}, false);
    if (r.size() != 5 || r[2] != 2) return "bad payload";
    value = uint16_t(r[3] << 8 | r[4]);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

void RunMatrix(Link link) {
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.name);
    EmuProcess emu(Args(f, link));
    ASSERT_NE(emu.Ready(), "");
    TModMaster m;
    uint8_t node = 0xEE;
    if (link == Link::Pty) {
      m.SerialOpen(emu.Ready(), 4, 0);
      // A gap of 20 ms is shorter than the 40 ms split: the reply's size, not the gap, says
      // when it is complete.
      m.ComTmo = 20;
      m.ComBln = 200;
    } else {
      m.Network = true;
      node = kNode;
      m.ComTmo = 1;
      m.ComBln = 500;
      m.NetConnect("127.0.0.1", uint16_t(emu.Port()));
      ASSERT_TRUE(m.NetOpn);
    }
    const char* hitText = link == Link::Pty ? f.rtuText : f.tcpText;
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      const uint16_t reg = i % 2 ? 14 : 13;  // the hit ones ask for 14
      uint16_t v = 0;
      const std::string text = Read(m, node, reg, v);
      const bool hit = i % 2 == 1;  // the device counts from 1: requests 2, 4, 6
      EXPECT_EQ(text, hit ? hitText : "");
      if (text.empty()) {
        EXPECT_EQ(v, reg == 13 ? kSerialNo : kNode);
      }
    }
  }
}

TEST(EmuFaults, EveryFaultOverThePty) {
  RunMatrix(Link::Pty);
}

TEST(EmuFaults, EveryFaultOverTcp) {
  RunMatrix(Link::Tcp);
}

// A Modbus-TCP peer (a gateway forwarding a serial line, say) that sends every reply in
// pieces of two bytes, 5 ms apart: longer pauses than the 1 ms gap, but one reply each.
TEST(EmuFaults, TcpReplyInPiecesFiveMillisecondsApart) {
  const int srv = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(srv, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(srv, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(srv, 1), 0);
  socklen_t len = sizeof a;
  getsockname(srv, reinterpret_cast<sockaddr*>(&a), &len);
  std::atomic<bool> stop{false};
  std::thread peer([&] {
    const int c = accept(srv, nullptr, nullptr);
    if (c < 0) return;
    while (!stop) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      uint8_t q[260];
      const ssize_t n = read(c, q, sizeof q);
      if (n < 12) break;
      // Read of 3 registers: each register holds its own address times 3.
      const uint16_t at = uint16_t(q[8] << 8 | q[9]);
      std::vector<uint8_t> r = {q[0], q[1], 0, 0, 0, 9, q[6], 3, 6};
      for (uint16_t k = 0; k < 3; ++k) {
        const uint16_t v = uint16_t((at + k) * 3);
        r.push_back(uint8_t(v >> 8));
        r.push_back(uint8_t(v));
      }
      for (size_t i = 0; i < r.size(); i += 2) {
        if (write(c, r.data() + i, std::min<size_t>(2, r.size() - i)) <= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    close(c);
  });
  TModMaster m;
  m.Network = true;
  m.ComTmo = 1;
  m.ComBln = 2000;
  m.NetConnect("127.0.0.1", ntohs(a.sin_port));
  ASSERT_TRUE(m.NetOpn);
  for (uint16_t at = 100; at < 120; ++at) {
    SCOPED_TRACE(at);
    Bytes r;
    ASSERT_NO_THROW(r = m.ModTxRx({1, 0x03, uint8_t(at >> 8), uint8_t(at), 0, 3}, false));
    ASSERT_EQ(r.size(), 9u);
    for (uint16_t k = 0; k < 3; ++k)
      EXPECT_EQ(uint16_t(r[3 + 2 * k] << 8 | r[4 + 2 * k]), uint16_t((at + k) * 3));
  }
  stop = true;
  m.NetDisconnect();
  peer.join();
  close(srv);
}

}  // namespace
