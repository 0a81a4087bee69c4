#pragma once
// A pseudo-terminal set up as one end of an RTU line: the master side for the emulator, the
// slave side in raw mode at the line's speed and frame format, kept open by the emulator so
// the terminal lives on between clients, and an optional symbolic link to the slave.
#include <string>

#include "vekemu/wire/frames.h"

namespace vekemu {

// The termios speed constant of a line speed, 0 (B0) when a serial port does not offer it.
unsigned SpeedOf(int baud);

class RawPty {
 public:
  // Opens the pair; with link, makes it a symbolic link to the slave (an existing symbolic
  // link is replaced, any other file refused). Raises vek::EVekError.
  RawPty(const LineFormat& line, const std::string& link);
  ~RawPty();  // removes the link, closes both sides
  RawPty(const RawPty&) = delete;
  RawPty& operator=(const RawPty&) = delete;

  int Master() const { return master_; }
  int Slave() const { return slave_; }
  const std::string& Name() const { return name_; }

 private:
  int master_ = -1, slave_ = -1;
  std::string name_, link_;
};

}  // namespace vekemu
