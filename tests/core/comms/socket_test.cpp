// The Modbus-TCP client over loopback: connect, the three socket events and their texts, a
// peer that goes away, and a server that never answers the connect.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "comms/master.h"
#include "raised.h"

namespace vek {
namespace {

// A listening socket on 127.0.0.1 with an ephemeral port.
class Listener {
 public:
  // Binds with the port left at zero so the kernel picks a free loopback port, then reads the
  // chosen port back, letting tests run side by side. The backlog is a parameter because a backlog
  // of 0 is used below to fill the accept queue.
  explicit Listener(int backlog = 4) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(fd_, backlog);
    socklen_t len = sizeof sa;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
  }
  ~Listener() { ::close(fd_); }
  uint16_t Port() const { return port_; }
  // Polls before accepting so that a client that never connects makes the server thread return -1
  // after the timeout instead of blocking the test forever.
  int Accept(int ms = 3000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_;
  uint16_t port_ = 0;
};

// One poll and at most one recv of up to 300 bytes. A timeout, a receive error and an orderly
// close by the peer (recv returning 0) all give an empty result.
Bytes ReadSome(int fd, int ms = 3000) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return {};
  uint8_t b[300];
  const ssize_t n = ::recv(fd, b, sizeof b, 0);
  return n > 0 ? Bytes(b, b + n) : Bytes{};
}

bool Contains(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

using vektest::Message;

// Reply framing used by the peer below: the MBAP header echoes the request's transaction id (q[0],
// q[1]), protocol 0, then length 5, which counts the unit id 1, function 3, byte count 2 and the
// two data bytes 0x12 0x34.
TEST(Socket, ConnectTransactAndPeerClose) {
  Listener server;
  CollectingReport report;
  TModMaster m(&report);
  m.Network = true;
  m.SetComNod(1);
  m.ComTmo = 5;
  m.ComBln = 2000;
  std::thread peer([&] {
    const int c = server.Accept();
    const Bytes q = ReadSome(c);
    // A request shorter than 8 bytes (7 header bytes plus the function code) did not arrive, so
    // nothing is answered.
    if (q.size() >= 8) {
      const uint8_t r[] = {q[0], q[1], 0, 0, 0, 5, 1, 3, 2, 0x12, 0x34};
      ::send(c, r, sizeof r, 0);
    }
    ReadSome(c);  // second request: no answer, the server closes instead
    ::close(c);
  });
  m.NetConnect("127.0.0.1", server.Port());
  EXPECT_TRUE(m.NetOpn);
  EXPECT_EQ(m.DevNam, "127.0.0.1:" + std::to_string(server.Port()));
  EXPECT_TRUE(Contains(report.log, "Socket Connecting"));
  EXPECT_TRUE(Contains(report.log, "Socket Connected."));
  // ModTxRx hands back the reply without the MBAP header, from the unit id on.
  EXPECT_EQ(m.ModTxRx({1, 3, 0, 0, 0, 1}, false), (Bytes{1, 3, 2, 0x12, 0x34}));
  // The peer closes while the master waits: the disconnect event, then no hang.
  EXPECT_EQ(Message([&] { m.ModTxRx({1, 3, 0, 0, 0, 1}, false); }), "Transaction mismatch");
  // Joined only after the second transaction, since the peer closes the connection only once it
  // has read the second request.
  peer.join();
  EXPECT_FALSE(m.NetOpn);
  EXPECT_FALSE(m.ComBsy());
  EXPECT_TRUE(Contains(report.log, "Socket Disconnected."));
  EXPECT_EQ(report.log.back(), "Socket Closed");
  // A send on the closed link: the error event and the socket's own error.
  EXPECT_EQ(Message([&] {
              // Only the text up to the first letter of the system's error message is compared, so
              // the test does not depend on the rest of that message.
              m.ModTxRx({1, 3, 0, 0, 0, 1}, false);
            }).substr(0, 23),
            "Socket error on Send: T");
  EXPECT_TRUE(Contains(report.log, "Error:(Send) 107"));
}

TEST(Socket, PeerCloseWhileIdleRaisesTheDisconnectEvent) {
  Listener server;
  CollectingReport report;
  TModMaster m(&report);
  int unticks = 0;
  // The handler disconnects on the event; the count proves the event arrives exactly once.
  m.OnUntick = [&] {
    ++unticks;
    m.NetDisconnect();
  };
  std::thread peer([&] { ::close(server.Accept()); });
  m.NetConnect("127.0.0.1", server.Port());
  peer.join();
  // Services the socket at most 100 times, stopping as soon as the link is closed, so a missing
  // event fails the test instead of hanging it.
  for (int i = 0; i < 100 && m.NetOpn; ++i) m.Sock1.Service(20000000);
  EXPECT_FALSE(m.NetOpn);
  EXPECT_EQ(unticks, 1);
  EXPECT_TRUE(Contains(report.log, "Socket Disconnected."));
  EXPECT_EQ(report.log.back(), "Socket Closed");
}

TEST(Socket, NoServerListening) {
  uint16_t port;
  {
    // The listener is closed at the end of this scope: the port is known, but nothing listens
    // there, so the connect is refused.
    Listener gone;
    port = gone.Port();
  }
  CollectingReport report;
  TModMaster m(&report);
  const std::string text = Message([&] { m.NetConnect("127.0.0.1", port); });
  EXPECT_EQ(text, "Socket error on Connect: Connection refused [Error=111]");
  EXPECT_FALSE(m.NetOpn);
  EXPECT_TRUE(Contains(report.log, "Error:(Connect) 111"));
  EXPECT_EQ(report.log.back(), "Socket Closed");
  EXPECT_EQ(m.Sock1.GetState(), TTcpClient::tsClosed);
}

TEST(Socket, NoAnswerAtAllTimesOut) {
  // A full accept queue makes the kernel drop further connection requests unanswered.
  Listener server(0);
  // Four client connects fill the zero-backlog queue; servicing them lets those connects complete
  // before the master tries.
  std::vector<TTcpClient> fill(4);
  for (auto& f : fill) f.Open("127.0.0.1", server.Port());
  for (auto& f : fill) f.Service(50000000);
  CollectingReport report;
  TModMaster m(&report);
  // NetLimit bounds how long the connect attempt may wait before the timeout text is raised.
  m.NetLimit = 300;
  const std::string text = Message([&] { m.NetConnect("127.0.0.1", server.Port()); });
  // Whether the kernel drops the extra connect depends on the machine, so the test is skipped
  // rather than failed.
  if (m.NetOpn) GTEST_SKIP() << "the kernel accepted beyond the backlog";
  EXPECT_EQ(text, "Timeout Occured");
  EXPECT_EQ(report.log.back(), "Socket Closed");
}

TEST(Socket, UserUntickEndsTheAttempt) {
  Listener server(0);
  std::vector<TTcpClient> fill(4);
  for (auto& f : fill) f.Open("127.0.0.1", server.Port());
  for (auto& f : fill) f.Service(50000000);
  CollectingReport report;
  TModMaster m(&report);
  int polls = 0;
  // The callback is polled during the connect attempt; returning true on its fourth call ends the
  // attempt with no error text.
  EXPECT_EQ(Message([&] { m.NetConnect("127.0.0.1", server.Port(), [&] { return ++polls > 3; }); }),
            "");
  if (m.NetOpn) GTEST_SKIP() << "the kernel accepted beyond the backlog";
  EXPECT_EQ(report.log.back(), "Socket Closed");
}

TEST(Socket, BadAddressIsAConnectError) {
  CollectingReport report;
  TModMaster m(&report);
  // 300 is outside the range of an address byte, so the connect fails with the socket's own error
  // and code, which is also logged.
  EXPECT_EQ(Message([&] { m.NetConnect("300.1.1.1", 502); }),
            "Socket error on Connect: Invalid argument [Error=22]");
  EXPECT_TRUE(Contains(report.log, "Error:(Connect) 22"));
}

}  // namespace
}  // namespace vek
