/*
 * A non-blocking IPv4 TCP client: Open starts an asynchronous connect, and Service waits for it to
 * finish or for the peer to close, firing the listener's events. Once connected, InQue, Read,
 * Write and WaitInput serve as the byte link. Every failure goes through Fail, which closes the
 * socket, fires the error event and raises the socket error, so the object is closed after any
 * raise. ResolveIpv4 turns a host name into the dotted address Open needs.
 */
#include "comms/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/errors.h"
#include "comms/comms.h"

namespace vek {

namespace {
// Negative time-outs become zero (poll once); e.g. 1500000000 ns gives 1 s and 500000000 ns.
timespec ToTs(int64_t ns) {
  if (ns < 0) ns = 0;
  timespec ts{};
  ts.tv_sec = time_t(ns / 1000000000);
  ts.tv_nsec = long(ns % 1000000000);
  return ts;
}
}  // namespace

TTcpClient::~TTcpClient() {
  Close();
}

void TTcpClient::Fail(const char* op, int code) {
  // Closing first means the error handler and the caller both find the socket closed; Fail never
  // returns.
  Close();
  if (events_) events_->OnError(op, code);
  RaiseComm(std::string("Socket error on ") + op + ": " + std::strerror(code), code);
}

void TTcpClient::PeerClosed() {
  Close();
  if (events_) events_->OnDisconnected();
}

void TTcpClient::Open(const std::string& address, uint16_t port) {
  Close();
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  // Only dotted IPv4 text is accepted here; host names must go through ResolveIpv4 first.
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) Fail("Connect", EINVAL);
  // Non-blocking, so connect returns at once with EINPROGRESS and Service finishes it.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) Fail("Connect", errno);
  const int one = 1;
  // Sends each short frame without waiting to merge it; a failure of this option is ignored.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A connect that completes at once fires OnConnected here, and Service is not needed.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
    state_ = tsConnected;
    if (events_) events_->OnConnected();
    return;
  }
  if (errno != EINPROGRESS) Fail("Connect", errno);
  state_ = tsConnecting;
}

void TTcpClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  state_ = tsClosed;
}

// Readable with nothing queued means the peer closed (or reset) the connection.
bool TTcpClient::CheckEof() {
  int n = 0;
  // Bytes queued means readable data, not a close.
  if (ioctl(fd_, FIONREAD, &n) == 0 && n > 0) return false;
  uint8_t b;
  const ssize_t r = ::recv(fd_, &b, 1, MSG_PEEK | MSG_DONTWAIT);
  // Peeking leaves the byte in place; a zero return is the peer's orderly close.
  if (r > 0) return false;
  if (r < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  if (r < 0) Fail("Receive", errno);
  PeerClosed();
  return true;
}

void TTcpClient::Service(int64_t timeoutNs) {
  if (state_ == tsClosed) return;
  // While connecting it waits for writability (connect done), once connected for readability.
  pollfd p{fd_, short(state_ == tsConnecting ? POLLOUT : POLLIN), 0};
  const timespec ts = ToTs(timeoutNs);
  // Time-out or a poll error: no event and no change of state.
  if (ppoll(&p, 1, &ts, nullptr) <= 0) return;
  if (state_ == tsConnecting) {
    int err = 0;
    socklen_t len = sizeof err;
    // SO_ERROR holds the connect's result; zero means it succeeded.
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) Fail("Connect", err);
    state_ = tsConnected;
    if (events_) events_->OnConnected();
    return;
  }
  if (p.revents & POLLERR) {
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) Fail("General", err);
  }
  // Readable without error: CheckEof tells data from a closed peer.
  CheckEof();
}

int TTcpClient::InQue() {
  // -1 tells the caller there is no connection, distinct from zero bytes waiting.
  if (state_ != tsConnected) return -1;
  int n = 0;
  if (ioctl(fd_, FIONREAD, &n) != 0) return -1;
  return n;
}

int TTcpClient::Read(uint8_t* buf, int count) {
  if (state_ != tsConnected) Fail("Receive", ENOTCONN);
  const ssize_t r = ::recv(fd_, buf, size_t(count), MSG_DONTWAIT);
  if (r > 0) return int(r);
  // A read with nothing ready returns 0, as does a peer close; the state shows which it was.
  if (r < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  if (r < 0) Fail("Receive", errno);
  PeerClosed();
  return 0;
}

int TTcpClient::Write(const uint8_t* buf, int count) {
  if (state_ != tsConnected) Fail("Send", ENOTCONN);
  int done = 0;
  // Loops until every byte is sent; on a full send buffer it blocks in poll with no time-out.
  while (done < count) {
    const ssize_t n = ::send(fd_, buf + done, size_t(count - done), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += int(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    // A send returning 0 is treated as a broken pipe.
    Fail("Send", n < 0 ? errno : EPIPE);
  }
  return done;
}

void TTcpClient::WaitInput(int64_t timeoutNs) {
  if (state_ != tsConnected) return;
  pollfd p{fd_, POLLIN, 0};
  const timespec ts = ToTs(timeoutNs);
  if (ppoll(&p, 1, &ts, nullptr) <= 0) return;
  if (p.revents & POLLERR) {
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) Fail("Receive", err);
  }
  CheckEof();
}

std::string ResolveIpv4(const std::string& host) {
  in_addr a{};
  // Already dotted: returned unchanged without a lookup.
  if (inet_pton(AF_INET, host.c_str(), &a) == 1) return host;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || res == nullptr)
    throw EVekError("Unknown host " + host);
  char buf[INET_ADDRSTRLEN] = {};
  const auto* sa = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
  // Only the first IPv4 result is used, and it is copied before the list is freed.
  inet_ntop(AF_INET, &sa->sin_addr, buf, sizeof buf);
  freeaddrinfo(res);
  return buf;
}

}  // namespace vek
