#include "comms/comms.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vek {

void RaiseComm(const std::string& text, int code) {
  char tail[32];
  std::snprintf(tail, sizeof tail, " [Error=%d]", code);
  throw eCommError(text + tail, code);
}

namespace {

// The speeds a tty can take through its classic constants; the others go through BOTHER.
speed_t StandardSpeed(int32_t bps) {
  switch (bps) {
    case 110:
      return B110;
    case 300:
      return B300;
    case 600:
      return B600;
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
    default:
      return B0;
  }
}

// Unix98 pseudo-terminal slaves use majors 136..143.
bool IsPtyDevice(const struct stat& st) {
  const unsigned mj = major(st.st_rdev);
  return mj >= 136 && mj <= 143;
}

timespec ToTimespec(int64_t ns) {
  if (ns < 0) ns = 0;
  timespec ts{};
  ts.tv_sec = time_t(ns / 1000000000);
  ts.tv_nsec = long(ns % 1000000000);
  return ts;
}

// Interval time-out of a read: once a character arrived, the read ends 3 ms after the last.
constexpr int64_t kReadInterval = 3000000;

}  // namespace

TComms1::TComms1() = default;

TComms1::~TComms1() {
  Close();
}

void TComms1::Open() {
  if (Enb) RaiseComm(cPortAlreadyOpen, -1);
  // Step 2: open exclusively. TIOCEXCL keeps other users out, but root passes it, so a
  // non-blocking flock guards against a second instance of ourselves as well.
  FHandle = ::open(Device.c_str(), (Listen ? O_RDONLY : O_RDWR) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  Enb = FHandle >= 0;
  if (!Enb) RaiseComm(cOpenError, errno);
  if (flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
    const int e = (errno == EWOULDBLOCK) ? EBUSY : errno;
    ::close(FHandle);
    FHandle = -1;
    Enb = false;
    RaiseComm(cOpenError, e);
  }
  // Step 3: only character devices are ports.
  struct stat st {};
  if (fstat(FHandle, &st) != 0 || !S_ISCHR(st.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    Enb = false;
    RaiseComm(cInvalidHandle, -1);
  }
  pty_ = IsPtyDevice(st);
  pending_.clear();
  ioctl(FHandle, TIOCEXCL);  // a character device that is no tty fails at the next step

  // Step 4: time-outs live in the termios block (VMIN = VTIME = 0, the 3 ms interval is
  // kept by Read itself).
  struct termios tio {};
  if (tcgetattr(FHandle, &tio) != 0) RaiseComm(cCommTimeoutsErr, errno);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;

  // Steps 5-8: the control block.
  TDCB d = DCB;
  d.BaudRate = uint32_t(CommBaudRates[Baudrate]);
  d.Parity = uint8_t(CommParity[Parity]);
  d.StopBits = uint8_t(CommStopBits[Stopbits]);
  d.ByteSize = uint8_t(CommDataBits[Databits]);
  d.XonChar = XonChar;
  d.XoffChar = XoffChar;
  d.ErrorChar = ErrorChar;
  d.EofChar = EofChar;
  d.EvtChar = EvtChar;
  d.XonLim = 1024;
  d.XoffLim = 1024;
  if (Flw != fcDefault) {
    d.Flags = fBinary;
  } else {
    // Keep what the device has: derive the flag word from its termios.
    d.Flags = fBinary;
    if (tio.c_iflag & INPCK) d.Flags |= fParity;
    if (tio.c_cflag & CRTSCTS) d.Flags |= fOutxCtsFlow | fRtsControlHandshake;
    if (tio.c_iflag & IXON) d.Flags |= fOutX;
    if (tio.c_iflag & IXOFF) d.Flags |= fInX;
  }
  switch (Flw) {
    case fcCTS:
      d.Flags |= fOutxCtsFlow | fRtsControlHandshake;
      break;
    case fcDTR:
      d.Flags |= fOutxDsrFlow | fDtrControlHandshake;
      break;
    case fcSoftware:
      d.Flags |= fOutX | fInX;
      break;
    default:
      break;
  }
  for (int o = coParityCheck; o <= coNullStrip; ++o) {
    if (Opt.Has(TCommOption(o)))
      d.Flags |= uint32_t(CommOptions[o]);
    else
      d.Flags &= ~uint32_t(CommOptions[o]);
  }
  DCB = d;

  // Step 9: map the control block onto termios: raw bytes, receiver on, modem status
  // lines ignored; DSR handshake, DSR sensitivity, error and null characters have no tty
  // counterpart.
  tio.c_iflag = 0;
  tio.c_oflag = 0;
  tio.c_lflag = 0;
  tio.c_cflag = CREAD | CLOCAL;
  switch (d.ByteSize) {
    case 5:
      tio.c_cflag |= CS5;
      break;
    case 6:
      tio.c_cflag |= CS6;
      break;
    case 7:
      tio.c_cflag |= CS7;
      break;
    case 8:
      tio.c_cflag |= CS8;
      break;
    default:
      RaiseComm(cUpdateDCBErr, EINVAL);  // a tty has no 4-bit characters
  }
  switch (Parity) {
    case paNone:
      break;
    case paOdd:
      tio.c_cflag |= PARENB | PARODD;
      break;
    case paEven:
      tio.c_cflag |= PARENB;
      break;
    case paMark:
      tio.c_cflag |= PARENB | PARODD | CMSPAR;
      break;
    case paSpace:
      tio.c_cflag |= PARENB | CMSPAR;
      break;
  }
  if (Stopbits != sb10) tio.c_cflag |= CSTOPB;  // 1.5 on a 5-bit line
  if (d.Flags & fParity) tio.c_iflag |= INPCK;
  if (d.Flags & fOutxCtsFlow) tio.c_cflag |= CRTSCTS;
  if (d.Flags & fOutX) tio.c_iflag |= IXON;
  if (d.Flags & fInX) tio.c_iflag |= IXOFF;
  tio.c_cc[VSTART] = cc_t(d.XonChar);
  tio.c_cc[VSTOP] = cc_t(d.XoffChar);
  const speed_t sp = StandardSpeed(int32_t(d.BaudRate));
  cfsetispeed(&tio, sp == B0 ? B9600 : sp);
  cfsetospeed(&tio, sp == B0 ? B9600 : sp);
  if (tcsetattr(FHandle, TCSANOW, &tio) != 0) {
    int e = errno;
    // A pty ignores parity, and tcsetattr refuses (EINVAL) a request whose only change is
    // the parity: program it without.
    if (e == EINVAL && pty_ && (tio.c_cflag & PARENB)) {
      tio.c_cflag &= ~tcflag_t(PARENB | PARODD | CMSPAR);
      e = tcsetattr(FHandle, TCSANOW, &tio) == 0 ? 0 : errno;
    }
    if (e != 0) RaiseComm(cUpdateDCBErr, e);
  }
  if (sp == B0) {
    uint32_t got = 0;
    const int e = detail::SetOtherSpeed(FHandle, d.BaudRate, &got);
    if (e != 0 || got != d.BaudRate)
      RaiseComm("Speed " + std::to_string(d.BaudRate) + " not supported by " + Device,
                e != 0 ? e : EINVAL);
  }
  // DTR and RTS off unless a handshake drives them; a pty has no modem lines (ENOTTY).
  int lines = 0;
  if (!(d.Flags & fDtrControlHandshake) && (d.Flags & fDtrControl) != fDtrControlEnable)
    lines |= TIOCM_DTR;
  if ((d.Flags & fRtsControl) != fRtsControlHandshake &&
      (d.Flags & fRtsControl) != fRtsControlEnable)
    lines |= TIOCM_RTS;
  if (lines && ioctl(FHandle, TIOCMBIC, &lines) != 0 && !(pty_ && errno == ENOTTY))
    RaiseComm(cUpdateDCBErr, errno);
  // Step 10: driver queues are fixed on Linux (cReadBuf/cWriteBuf are what we ask of none).
}

void TComms1::Close() {
  if (FHandle >= 0) {
    ioctl(FHandle, TIOCNXCL);
    ::close(FHandle);  // also drops the flock
    FHandle = -1;
  }
  pending_.clear();
  pty_ = false;
  Enb = false;
}

int TComms1::Write(const uint8_t* buf, int count) {
  if (Listen) RaiseComm(cWriteError, EBADF);
  int done = 0;
  while (done < count) {
    const ssize_t n = ::write(FHandle, buf + done, size_t(count - done));
    if (n > 0) {
      done += int(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{FHandle, POLLOUT, 0};
      ::poll(&p, 1, -1);
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        const ssize_t m = ::write(FHandle, buf + done, size_t(count - done));
        if (m > 0) {
          done += int(m);
          continue;
        }
        RaiseComm(cWriteError, m < 0 && errno != EAGAIN ? errno : EIO);
      }
      continue;
    }
    RaiseComm(cWriteError, n < 0 ? errno : EIO);
  }
  return done;
}

int TComms1::Read(uint8_t* buf, int count) {
  int got = 0;
  while (got < count && !pending_.empty()) {
    buf[got++] = pending_.front();
    pending_.erase(pending_.begin());
  }
  while (got < count) {
    const ssize_t n = ::read(FHandle, buf + got, size_t(count - got));
    if (n > 0) {
      got += int(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) RaiseComm(cReadError, errno);
    // Nothing queued (a raw tty with VMIN = 0 reads 0): wait the interval time-out for the
    // next character. A hang-up shows as POLLHUP with nothing to read.
    short ev = 0;
    const int r = WaitReadable(kReadInterval, ev);
    if (r == 0) break;
    if (r < 0 && errno != EINTR) RaiseComm(cReadError, errno);
    if (r > 0 && (ev & (POLLHUP | POLLERR | POLLNVAL))) RaiseComm(cReadError, EIO);
  }
  return got;
}

int TComms1::WaitReadable(int64_t ns, short& revents) {
  pollfd p{FHandle, POLLIN, 0};
  const timespec ts = ToTimespec(ns);
  const int r = ppoll(&p, 1, &ts, nullptr);
  revents = p.revents;
  return r;
}

int TComms1::InQue() {
  if (FHandle < 0) return -1;
  int n = 0;
  if (ioctl(FHandle, FIONREAD, &n) != 0) RaiseComm(cReadError, errno);
  return n + int(pending_.size());
}

int TComms1::OutQue() {
  if (FHandle < 0) return -1;
  int n = 0;
  if (ioctl(FHandle, TIOCOUTQ, &n) != 0) return 0;
  return n;
}

void TComms1::Purge(int which) {
  if (FHandle < 0) return;
  const bool in = (which & 8) != 0, out = (which & 4) != 0;  // the clear bits of the codes
  if (in) pending_.clear();
  tcflush(FHandle, in && out ? TCIOFLUSH : in ? TCIFLUSH : TCOFLUSH);
}

void TComms1::PurgeIn() {
  Purge(cPurgeRead);
}
void TComms1::PurgeOut() {
  Purge(cPurgeWrite);
}

void TComms1::EscFunc(int32_t code) {
  if (FHandle < 0) RaiseComm(cPortNotOpen, -1);
  int r = 0;
  int bit = 0;
  switch (code) {
    case SETDTR:
      bit = TIOCM_DTR;
      r = ioctl(FHandle, TIOCMBIS, &bit);
      break;
    case CLRDTR:
      bit = TIOCM_DTR;
      r = ioctl(FHandle, TIOCMBIC, &bit);
      break;
    case SETRTS:
      bit = TIOCM_RTS;
      r = ioctl(FHandle, TIOCMBIS, &bit);
      break;
    case CLRRTS:
      bit = TIOCM_RTS;
      r = ioctl(FHandle, TIOCMBIC, &bit);
      break;
    case SETBREAK:
      r = ioctl(FHandle, TIOCSBRK);
      break;
    case CLRBREAK:
      r = ioctl(FHandle, TIOCCBRK);
      break;
    case SETXON:
      r = tcflow(FHandle, TCOON);
      break;
    case SETXOFF:
      r = tcflow(FHandle, TCOOFF);
      break;
    default:
      errno = EINVAL;
      r = -1;
      break;
  }
  if (r != 0) {
    // A pseudo-terminal has no modem lines: setting them is a no-op there, not a fault.
    if (pty_ && errno == ENOTTY && bit != 0) return;
    RaiseComm(cEscFuncError, errno);
  }
}

void TComms1::BRK(bool on) {
  EscFunc(on ? SETBREAK : CLRBREAK);
  if (FHandle >= 0) Purge(cPurgeRWall);
}

void TComms1::WaitInput(int64_t timeoutNs) {
  if (FHandle < 0 || !pending_.empty()) return;
  pollfd p{FHandle, POLLIN, 0};
  const timespec ts = ToTimespec(timeoutNs);
  const int r = ppoll(&p, 1, &ts, nullptr);
  if (r <= 0 || (p.revents & POLLIN)) return;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    // The device went away (USB adapter unplugged, pty peer closed): make it an error now
    // rather than a wake-up loop until the reply window ends.
    uint8_t b = 0;
    const ssize_t n = ::read(FHandle, &b, 1);
    if (n == 1) {
      pending_.push_back(b);
      return;
    }
    if (n < 0 && errno == EAGAIN) RaiseComm(cReadError, EIO);
    RaiseComm(cReadError, n < 0 ? errno : EIO);
  }
}

uint32_t TComms1::ActualSpeed() const {
  return FHandle < 0 ? 0 : detail::GetSpeed(FHandle);
}

std::string PortOpenErrorText(const std::string& device, const std::string& message, int code) {
  std::string text = "Error " + device + " : " + message;
  if (code == EACCES || code == EPERM)
    text +=
        " (no permission for the port: add your user to the group that owns it, usually "
        "'dialout': sudo usermod -aG dialout $USER, then log in again)";
  return text;
}

}  // namespace vek
