// Pseudo-terminal ends of the emulated line.
#include "vekemu/wire/pty.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/errors.h"

namespace vekemu {
namespace {

// Maps a data-bit count to its termios size flag; 5, 6 and 7 map directly, and every other value,
// 8 included, gives CS8.
tcflag_t SizeOf(int bits) {
  switch (bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

}  // namespace

// A baud rate outside this list gives B0, which the constructor takes as leaving the slave's speed
// as tcgetattr reported it.
unsigned SpeedOf(int baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 921600:
      return B921600;
    default:
      return B0;
  }
}

RawPty::RawPty(const LineFormat& line, const std::string& link) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // A throwing constructor runs no destructor, so each failure path closes every descriptor opened
  // so far before raising.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    const int e = errno;
    if (master_ >= 0) close(master_);
    throw vek::EVekError(std::string("cannot open a pseudo-terminal: ") + std::strerror(e));
  }
  char name[256];
  if (ptsname_r(master_, name, sizeof name) != 0) {
    close(master_);
    throw vek::EVekError(std::string("cannot name the pseudo-terminal: ") + std::strerror(errno));
  }
  name_ = name;
  // Our own handle on the slave side keeps the terminal alive between clients and lets us see
  // the line settings the master chose.
  slave_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) {
    const int e = errno;
    close(master_);
    throw vek::EVekError(std::string("cannot open ") + name + ": " + std::strerror(e));
  }
  // Raw mode first, then size, parity, stop-bit and hardware flow-control bits are cleared so only
  // the line's own format is set; CLOCAL makes the slave ignore modem control lines.
  termios t{};
  tcgetattr(slave_, &t);
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= SizeOf(line.DataBits) | CLOCAL | CREAD;
  // Any Parity other than 'n' enables parity, and only 'o' makes it odd: 'e' sets PARENB alone,
  // which is even parity.
  if (line.Parity != 'n') t.c_cflag |= PARENB;
  if (line.Parity == 'o') t.c_cflag |= PARODD;
  if (line.StopBits == 2) t.c_cflag |= CSTOPB;
  const speed_t speed = SpeedOf(line.Baud);
  if (speed != B0) cfsetspeed(&t, speed);
  tcsetattr(slave_, TCSANOW, &t);

  // An empty link makes no link; link_ stays empty, so the destructor unlinks nothing.
  if (!link.empty()) {
    struct stat st {};
    std::string why;
    if (lstat(link.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode))
        why = link + " exists and is not a symbolic link";
      else
        unlink(link.c_str());
    }
    if (why.empty() && symlink(name, link.c_str()) != 0)
      why = "cannot make the link " + link + ": " + std::strerror(errno);
    if (!why.empty()) {
      close(slave_);
      close(master_);
      throw vek::EVekError(why);
    }
    link_ = link;
  }
}

RawPty::~RawPty() {
  // Only a link this object created is removed, since link_ is set only after symlink succeeds.
  if (!link_.empty()) unlink(link_.c_str());
  close(slave_);
  close(master_);
}

}  // namespace vekemu
