#pragma once
// A pseudo-terminal pair for port tests: the test keeps the master side (the "device"),
// the code under test opens the slave path as its serial port.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace vektest {

class PtyPair {
 public:
  PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      char buf[64];
      if (ptsname_r(master_, buf, sizeof buf) == 0) slave_ = buf;
    }
  }
  ~PtyPair() { CloseMaster(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return master_ >= 0 && !slave_.empty(); }
  int Master() const { return master_; }
  const std::string& Slave() const { return slave_; }
  // Hangs the line up, as an unplugged adapter does.
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  // Reads what arrives until the line is idle for idleMs (waits up to firstMs for the first
  // byte).
  std::vector<uint8_t> ReadFrame(int firstMs = 2000, int idleMs = 20) {
    std::vector<uint8_t> out;
    int wait = firstMs;
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, wait) <= 0 || !(p.revents & POLLIN)) break;
      uint8_t b[512];
      const ssize_t n = ::read(master_, b, sizeof b);
      if (n <= 0) break;
      out.insert(out.end(), b, b + n);
      wait = idleMs;
    }
    return out;
  }
  void Write(const std::vector<uint8_t>& b) {
    size_t done = 0;
    while (done < b.size()) {
      const ssize_t n = ::write(master_, b.data() + done, b.size() - done);
      if (n <= 0) return;
      done += size_t(n);
    }
  }
  static void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  int master_ = -1;
  std::string slave_;
};

}  // namespace vektest
