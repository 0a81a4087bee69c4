// termios2 lives in the kernel headers, whose struct termios clashes with glibc's: this file
// must not see <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>

namespace vek::detail {

int SetOtherSpeed(int fd, uint32_t speed, uint32_t* readBack) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = speed;
  t.c_ospeed = speed;
  if (ioctl(fd, TCSETS2, &t) != 0) return errno;
  struct termios2 r {};
  if (ioctl(fd, TCGETS2, &r) != 0) return errno;
  *readBack = r.c_ospeed;
  return 0;
}

uint32_t GetSpeed(int fd) {
  struct termios2 r {};
  if (ioctl(fd, TCGETS2, &r) != 0) return 0;
  return r.c_ospeed;
}

}  // namespace vek::detail
