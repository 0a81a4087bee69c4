// Pseudo-terminal and TCP links of the emulator.
#include "vekemu/wire/links.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>

#include "common/errors.h"
#include "vekemu/wire/pty.h"
#include "vekemu/wire/tap.h"

namespace vekemu {
namespace {

// Only this file touches the pipe and nothing reads its byte back, so once a stop is written every
// later Wait reports a stop.
int gWake[2] = {-1, -1};  // self-pipe: a byte in it ends the serving loops

void OnSignal(int) {
  const char b = 1;
  // write is one of the few calls a signal handler may make. Its result is dropped, because a full
  // non-blocking pipe already holds a stop.
  [[maybe_unused]] auto r = write(gWake[1], &b, 1);
}

void EnsureWakePipe() {
  // The pipe is created once. Both ends are made non-blocking, so the handler cannot hang on a
  // full pipe, and close-on-exec.
  if (gWake[0] >= 0) return;
  if (pipe(gWake) != 0) throw vek::EVekError(std::string("pipe: ") + std::strerror(errno));
  for (int fd : gWake) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

int64_t NowUs() {
  // A steady clock is used so that reply times and frame gaps do not jump when the wall clock is
  // set.
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits for the descriptors (and the stop pipe) at most untilUs (-1: no limit).
// Returns false when a stop was requested.
bool Wait(std::vector<pollfd>& fds, int64_t untilUs) {
  // The stop pipe goes last and is removed before returning, so the caller's entries keep their
  // indices. A deadline already past gives a zero timeout.
  fds.push_back({gWake[0], POLLIN, 0});
  timespec ts{}, *pts = nullptr;
  if (untilUs >= 0) {
    const int64_t d = std::max<int64_t>(untilUs - NowUs(), 0);
    ts.tv_sec = d / 1'000'000;
    ts.tv_nsec = (d % 1'000'000) * 1000;
    pts = &ts;
  }
  const int r = ppoll(fds.data(), fds.size(), pts, nullptr);
  const bool stop = r > 0 && (fds.back().revents & POLLIN);
  fds.pop_back();
  // After a failed ppoll, such as one interrupted by a signal, no descriptor reads as ready; the
  // signal's byte shows on the next call.
  if (r < 0)
    for (auto& f : fds) f.revents = 0;
  return !stop;
}

// Replies waiting for their moment, in time order.
class Outbox {
 public:
  // Chunk times are made absolute from baseUs. A multimap keeps chunks with equal times in the
  // order they were added.
  void Add(int64_t baseUs, const std::vector<Chunk>& chunks) {
    for (const auto& c : chunks) q_.emplace(baseUs + c.AtUs, c.Data);
  }
  int64_t Next() const { return q_.empty() ? -1 : q_.begin()->first; }
  // Writes what is due (and what went out to the tap, if any); returns false when the peer is
  // gone.
  bool Flush(int fd, bool socket, const std::function<void(const std::string&)>& log,
             LineTap* tap = nullptr) {
    // Each chunk due by now is written in a loop over partial writes. Only the bytes actually
    // written reach the tap, with the direction flag false.
    while (!q_.empty() && q_.begin()->first <= NowUs()) {
      const Bytes& b = q_.begin()->second;
      size_t done = 0;
      while (done < b.size()) {
        const ssize_t w = socket ? send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL)
                                 : write(fd, b.data() + done, b.size() - done);
        if (w > 0) {
          if (tap) tap->Put(b.data() + done, static_cast<size_t>(w), false, NowUs());
          done += static_cast<size_t>(w);
          continue;
        }
        // An interrupted write is tried again. Any other error, or a write of 0 bytes, drops the
        // whole queue and reports the peer gone.
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          // Nobody drains the line: the rest of the reply is lost, as on a real wire.
          if (log) log("output buffer full, " + std::to_string(b.size() - done) + " bytes lost");
          break;
        }
        q_.clear();
        return false;
      }
      // A chunk cut short by a full buffer is removed too, so the next chunk still goes out on
      // time.
      q_.erase(q_.begin());
    }
    return true;
  }
  void Clear() { q_.clear(); }

 private:
  std::multimap<int64_t, Bytes> q_;
};

// What the master set on its side of the pty, when it differs from the emulated line. The
// kernel keeps a pty at 8 data bits without parity whatever is asked, so only the speed and the
// stop bits tell.
std::string LineMismatch(int slave, const LineFormat& line) {
  // If the settings cannot be read, no difference is reported and the frame is served.
  termios t{};
  if (tcgetattr(slave, &t) != 0) return "";
  std::string why;
  if (cfgetospeed(&t) != SpeedOf(line.Baud)) why += " speed";
  if (static_cast<bool>(t.c_cflag & CSTOPB) != (line.StopBits == 2)) why += " stop bits";
  return why;
}

}  // namespace

LineUnits::LineUnits(const std::vector<LineUnit>& units, Responder::Link link,
                     const LineFormat& line, bool bus)
    : bus_(bus) {
  // There is one Responder per unit, each with its own fault plan and request count; on a bus they
  // all take broadcasts.
  for (const auto& u : units)
    r_.push_back(std::make_unique<Responder>(*u.Dev, link, line, u.Faults, bus));
}

std::vector<Chunk> LineUnits::Serve(const Bytes& frame, int64_t nowMs, bool verbose,
                                    const std::function<void(const std::string&)>& log) {
  std::vector<std::vector<Chunk>> replies;
  std::string first;
  bool anyHeard = false;
  // Every unit sees every frame. When no unit heard the frame, the first unit's log line stands
  // for it; on a bus, each heard line is prefixed with the unit's node.
  for (auto& r : r_) {
    std::string line;
    auto c = r->Serve(frame, nowMs, verbose ? &line : nullptr);
    if (first.empty()) first = line;
    if (r->Heard()) {
      anyHeard = true;
      if (verbose && log) log(bus_ ? "@" + std::to_string(r->Dev().Node()) + " " + line : line);
    }
    if (!c.empty()) replies.push_back(std::move(c));
  }
  if (!anyHeard && verbose && log) log(first);
  // Zero replies or one reply goes back unchanged, with its timing.
  if (replies.size() <= 1) return replies.empty() ? std::vector<Chunk>{} : replies.front();
  // A collision: one burst starting with the earliest answer.
  int64_t at = -1;
  Bytes mixed;
  // Each reply's chunks are joined and their timing dropped. The bytes are ANDed position by
  // position, and a shorter reply is padded with 0xFF so the longer one's tail shows through: 01
  // 03 against 02 03 gives 00 03.
  for (const auto& rep : replies) {
    Bytes all;
    for (const auto& c : rep) all.insert(all.end(), c.Data.begin(), c.Data.end());
    if (at < 0 || rep.front().AtUs < at) at = rep.front().AtUs;
    if (mixed.size() < all.size()) mixed.resize(all.size(), 0xFF);
    for (size_t i = 0; i < all.size(); ++i) mixed[i] &= all[i];
  }
  if (verbose && log)
    log("collision: " + std::to_string(replies.size()) + " units answered, the line carries " +
        HexText(mixed));
  return {Chunk{at, mixed}};
}

void InstallStopSignals() {
  EnsureWakePipe();
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // SIGINT and SIGTERM only write the stop byte. SIGPIPE is ignored so that writing to a closed
  // peer fails with an error instead of ending the process.
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void RequestStop() {
  // This takes the same path as a signal, so the serving loop ends at its next Wait.
  OnSignal(0);
}

void ServePty(const EmuConfig& cfg, Device& dev,
              const std::function<void(const std::string&)>& ready,
              const std::function<void(const std::string&)>& log) {
  ServePty(cfg, std::vector<LineUnit>{{&dev, cfg.Faults}}, ready, log);
}

void ServeTcp(const EmuConfig& cfg, Device& dev,
              const std::function<void(const std::string&)>& ready,
              const std::function<void(const std::string&)>& log) {
  ServeTcp(cfg, std::vector<LineUnit>{{&dev, cfg.Faults}}, ready, log);
}

void ServePty(const EmuConfig& cfg, const std::vector<LineUnit>& units,
              const std::function<void(const std::string&)>& ready,
              const std::function<void(const std::string&)>& log) {
  EnsureWakePipe();
  const speed_t speed = SpeedOf(cfg.Line.Baud);
  // An unknown speed is refused only while the line check is on.
  if (speed == B0 && cfg.LineCheck)
    throw vek::EVekError("--baud " + std::to_string(cfg.Line.Baud) +
                         " is not a speed a serial port offers here (use --any-line to ignore)");
  const RawPty pty(cfg.Line, cfg.PtyLink);
  const int m = pty.Master(), s = pty.Slave();
  // The line's second listener (--tap), hearing both directions.
  std::unique_ptr<LineTap> tap;
  if (!cfg.Tap.empty()) tap = std::make_unique<LineTap>(cfg.Tap, cfg.Line);
  // ready gets the pty's name before any request can be served.
  ready(pty.Name());

  LineUnits resp(units, Responder::Link::Rtu, cfg.Line, !cfg.Bus.empty());
  Outbox out;
  Bytes rx;
  int64_t lastRx = 0;
  const int64_t gap = cfg.Line.FrameGapUs();
  for (;;) {
    // The wait ends at the earliest of the next reply chunk, the end of the frame gap after the
    // last byte received, and the tap's next moment; -1 means none of these is pending.
    int64_t until = out.Next();
    if (!rx.empty() && (until < 0 || lastRx + gap < until)) until = lastRx + gap;
    if (tap && tap->Next() >= 0 && (until < 0 || tap->Next() < until)) until = tap->Next();
    std::vector<pollfd> fds{{m, POLLIN, 0}};
    if (!Wait(fds, until)) break;
    if (fds[0].revents & POLLIN) {
      uint8_t buf[512];
      ssize_t r;
      // Each read moves lastRx on, so a frame ends only after gap µs of silence, which is 3647 µs
      // at 9600 Bd 8N1.
      while ((r = read(m, buf, sizeof buf)) > 0) {
        rx.insert(rx.end(), buf, buf + r);
        lastRx = NowUs();
        if (tap) tap->Put(buf, static_cast<size_t>(r), true, lastRx);
      }
      // No frame is longer than 256 bytes: an endless stream overruns the receive buffer.
      if (rx.size() > 256) {
        if (cfg.Verbose && log)
          log("receive overrun, " + std::to_string(rx.size()) + " bytes dropped");
        rx.clear();
      }
    }
    // Everything received since the last frame forms one frame. When the master's line differs,
    // the frame is dropped unanswered.
    if (!rx.empty() && NowUs() - lastRx >= gap) {
      const std::string mismatch = cfg.LineCheck ? LineMismatch(s, cfg.Line) : "";
      if (!mismatch.empty()) {
        if (cfg.Verbose && log)
          log("rx " + HexText(rx) + " | ignored: the master's line differs in" + mismatch);
      } else {
        const int64_t now = NowUs();
        // The device gets the time in ms, while the reply chunks are scheduled from now in µs.
        out.Add(now, resp.Serve(rx, now / 1000, cfg.Verbose, log));
      }
      rx.clear();
    }
    // Flush's result is not used here, so the pty loop keeps running whatever happens on the
    // master side.
    out.Flush(m, false, log, tap.get());
    if (tap) {
      const size_t lost = tap->Flush(NowUs());
      if (lost && cfg.Verbose && log)
        log("tap: " + std::to_string(lost) + " bytes dropped, nobody reads " + cfg.Tap);
    }
  }
}

void ServeTcp(const EmuConfig& cfg, const std::vector<LineUnit>& units,
              const std::function<void(const std::string&)>& ready,
              const std::function<void(const std::string&)>& log) {
  EnsureWakePipe();
  addrinfo hints{}, *res = nullptr;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  // Only IPv4 is used, with the first address found; the port comes from the configuration.
  if (getaddrinfo(cfg.Host.c_str(), nullptr, &hints, &res) != 0 || !res)
    throw vek::EVekError("--tcp: unknown host '" + cfg.Host + "'");
  sockaddr_in sa = *reinterpret_cast<sockaddr_in*>(res->ai_addr);
  freeaddrinfo(res);
  sa.sin_port = htons(static_cast<uint16_t>(cfg.Port));
  const int ls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (ls < 0 || bind(ls, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(ls, 8) != 0)
    throw vek::EVekError("--tcp: cannot listen on " + cfg.Host + ":" + std::to_string(cfg.Port) +
                         ": " + std::strerror(errno));
  socklen_t len = sizeof sa;
  // With port 0 the system picks a port; getsockname gives the real address and port to ready.
  getsockname(ls, reinterpret_cast<sockaddr*>(&sa), &len);
  char host[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &sa.sin_addr, host, sizeof host);
  ready(std::string(host) + ":" + std::to_string(ntohs(sa.sin_port)));

  LineUnits resp(units, Responder::Link::Tcp, cfg.Line, !cfg.Bus.empty());
  bool running = true;
  while (running) {
    std::vector<pollfd> lf{{ls, POLLIN, 0}};
    if (!Wait(lf, -1)) break;
    if (!(lf[0].revents & POLLIN)) continue;
    const int c = accept4(ls, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c < 0) continue;
    // The client socket is non-blocking, and TCP_NODELAY sends small replies without waiting to
    // fill a segment.
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (cfg.Verbose && log) log("client connected");
    // One client at a time: others wait in the listen queue until this one leaves.
    Bytes rx;
    Outbox out;
    bool open = true;
    while (open) {
      std::vector<pollfd> fds{{c, POLLIN, 0}};
      // The wait is bounded only by the next reply chunk.
      if (!Wait(fds, out.Next())) {
        running = false;
        break;
      }
      // A hang-up or error also leads to recv, where 0 bytes, or an error other than EAGAIN and
      // EINTR, closes the connection.
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        uint8_t buf[1024];
        const ssize_t r = recv(c, buf, sizeof buf, 0);
        if (r > 0) {
          rx.insert(rx.end(), buf, buf + r);
        } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
          open = false;
        }
      }
      while (open && rx.size() >= 6) {
        // Bytes 4-5 hold the MBAP length, which counts the unit byte and the PDU. Protocol bytes
        // 2-3 must be 0 and the length 2 to 254. For example, 00 01 00 00 00 06 01 03 00 00 00 01
        // is one 12-byte frame.
        const size_t n = static_cast<size_t>(rx[4] << 8 | rx[5]);
        if (rx[2] != 0 || rx[3] != 0 || n < 2 || n > 254) {
          if (cfg.Verbose && log) log("rx " + HexText(rx) + " | not Modbus-TCP, connection closed");
          open = false;
          break;
        }
        // A partial frame waits for more bytes, and several frames from one read are served in
        // turn.
        if (rx.size() < 6 + n) break;
        Bytes frame(rx.begin(), rx.begin() + static_cast<long>(6 + n));
        rx.erase(rx.begin(), rx.begin() + static_cast<long>(6 + n));
        const int64_t now = NowUs();
        out.Add(now, resp.Serve(frame, now / 1000, cfg.Verbose, log));
      }
      // A peer that cannot take the reply closes the connection, and replies still queued for it
      // are lost along with out.
      if (open && !out.Flush(c, true, log)) open = false;
    }
    close(c);
    if (cfg.Verbose && log) log("client disconnected");
  }
  close(ls);
}

}  // namespace vekemu
