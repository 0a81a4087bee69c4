// TComms1 on this machine's pseudo-terminals and on paths that are no serial port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "comms/comms.h"
#include "comms/master.h"
#include "ptypair.h"
#include "tempdir.h"

namespace vek {
namespace {

using vektest::PtyPair;

// Text and code of a caught eCommError; "" with code 0 means nothing was thrown.
struct Failure {
  std::string text;
  int code = 0;
};

// Only eCommError is caught, so any other exception escapes and fails the test.
template <class F>
Failure Catch(F f) {
  try {
    f();
  } catch (const eCommError& e) {
    return {e.what(), e.Code()};
  }
  return {"", 0};
}

// Waits until the port holds n bytes: a pty hands bytes over asynchronously. The limit is only
// there to end a broken run.
bool QueuedWithin(TComms1& c, int n) {
  // Polls every 1 ms. It returns true only for exactly n queued bytes, so receiving more than n
  // also fails.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (c.InQue() < n && std::chrono::steady_clock::now() < end) PtyPair::SleepMs(1);
  return c.InQue() == n;
}

// ---- facts of this machine's pseudo-terminals, which every pty test relies on --------------

TEST(PtyFacts, ParityIgnoredModemLinesAbsentBreakAccepted) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // A second handle on the slave, opened without becoming the controlling terminal and without
  // blocking, to probe the pty directly.
  const int fd = ::open(pty.Slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  // Raw mode first, so the next tcsetattr differs from the current settings only in PARENB.
  cfmakeraw(&t);
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
  // Parity as the only change is refused ...
  t.c_cflag |= PARENB;
  // A parity-only change is refused with EINVAL. TComms1 must still open when only the frame
  // format changes; ParityAloneChangingOnAPtyStillOpens covers that.
  EXPECT_EQ(tcsetattr(fd, TCSANOW, &t), -1);
  EXPECT_EQ(errno, EINVAL);
  // ... with another change it is accepted and silently dropped.
  cfsetspeed(&t, B19200);
  EXPECT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
  termios back{};
  tcgetattr(fd, &back);
  EXPECT_FALSE(back.c_cflag & PARENB);
  // The DTR and modem-status ioctls fail with ENOTTY, while setting and clearing break succeed;
  // LineFunctionsOnAPty depends on both facts.
  int bits = TIOCM_DTR;
  EXPECT_EQ(ioctl(fd, TIOCMBIS, &bits), -1);
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_EQ(ioctl(fd, TIOCMGET, &bits), -1);
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_EQ(ioctl(fd, TIOCSBRK), 0);
  EXPECT_EQ(ioctl(fd, TIOCCBRK), 0);
  ::close(fd);
}

// ---- open ------------------------------------------------------------------------------

TEST(Comms1, DefaultsAfterConstruction) {
  TComms1 c;
  EXPECT_EQ(c.FHandle, -1);
  EXPECT_EQ(c.Device, "COM2");
  EXPECT_EQ(c.Baudrate, br9600);
  EXPECT_EQ(c.Parity, paNone);
  EXPECT_EQ(c.Stopbits, sb10);
  EXPECT_EQ(c.Databits, da8);
  EXPECT_EQ(c.Flw, fcNone);
  EXPECT_EQ(c.Opt.bits, 0);
  EXPECT_EQ(c.XonChar, 17);
  EXPECT_EQ(c.XoffChar, 19);
  EXPECT_FALSE(c.Enabled());
}

TEST(Comms1, OpenWithDefaultsRuns9600_8N1WithoutHandshake) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TComms1 c;
  c.Device = pty.Slave();
  c.Open();
  EXPECT_TRUE(c.Enabled());
  EXPECT_TRUE(c.IsPty());
  // The control block holds what was asked for; fBinary alone in Flags means no handshake and no
  // DTR or RTS control.
  EXPECT_EQ(c.DCB.BaudRate, 9600u);
  EXPECT_EQ(c.DCB.ByteSize, 8);
  EXPECT_EQ(c.DCB.Parity, 0);
  EXPECT_EQ(c.DCB.StopBits, 0);
  EXPECT_EQ(c.DCB.Flags, fBinary);  // DTR and RTS control disabled, no handshake
  EXPECT_EQ(c.DCB.XonLim, 1024);
  // The handle's termios must match: 8 data bits, no parity, one stop bit, no hardware or software
  // handshake, no CR translation, no canonical mode or echo, no output processing.
  termios t{};
  ASSERT_EQ(tcgetattr(c.FHandle, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL));
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
  EXPECT_FALSE(t.c_oflag & OPOST);
  c.Close();
  EXPECT_FALSE(c.Enabled());
  EXPECT_EQ(c.FHandle, -1);
  // A second Close on a closed port must not throw.
  c.Close();  // harmless
}

TEST(Comms1, EveryFrameFormatAndSpeedOfTheWindowOpensOnAPty) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // All 6 frame formats times all 8 speed indexes, as SerialOpen takes them. Each TModMaster
  // reopens the same pty, so successive opens change the speed or the format.
  for (int f = 0; f < 6; ++f) {
    for (int s = 0; s < 8; ++s) {
      SCOPED_TRACE(std::string(cFormatNames[f]) + " at " + std::to_string(CommBaudRates[cBaud[s]]));
      TModMaster m;
      EXPECT_NO_THROW(m.SerialOpen(pty.Slave(), s, f));
      EXPECT_FALSE(m.ComFai);
      termios t{};
      ASSERT_EQ(tcgetattr(m.Comm1.FHandle, &t), 0);
      // Stop bits survive in termios, unlike parity, so they are checked there. ActualSpeed reads
      // back the speed the port really got.
      EXPECT_EQ(bool(t.c_cflag & CSTOPB), cStop[f] == sb20);
      EXPECT_EQ(m.Comm1.ActualSpeed(), uint32_t(CommBaudRates[cBaud[s]]));
    }
  }
}

TEST(Comms1, ParityAloneChangingOnAPtyStillOpens) {
  // Same speed, only the frame format differs from the previous open: the case tcsetattr
  // refuses on a pty.
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // Successive opens at speed index 4 differ only in format, including changes of parity alone,
  // such as from format 1 to format 2.
  for (int f : {0, 1, 2, 0, 2, 1, 3, 4, 5, 3}) {
    SCOPED_TRACE(cFormatNames[f]);
    TModMaster m;
    EXPECT_NO_THROW(m.SerialOpen(pty.Slave(), 4, f));
    EXPECT_TRUE(m.Comm1.Enabled());
    // Checked in DCB, because the pty drops parity from termios.
    EXPECT_EQ(m.Comm1.DCB.Parity, CommParity[cParity[f]]);
  }
}

TEST(Comms1, FlowControlAndOptionsSetTheControlBlock) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // Each row gives flow control and option bits, the expected DCB.Flags, and the termios bits they
  // must set. The fcNone row expects 0x0001, the same value the defaults test names fBinary. With
  // all five option bits (0x1F), INPCK is the only one of the checked termios bits that appears.
  struct {
    TFlowControl flw;
    uint8_t opt;
    uint32_t flags;
    tcflag_t cflag, iflag;
  } cases[] = {
      {fcNone, 0, 0x0001, 0, 0},
      {fcCTS, 0, 0x2005, CRTSCTS, 0},
      {fcDTR, 0, 0x0029, 0, 0},
      {fcSoftware, 0, 0x0301, 0, IXON | IXOFF},
      {fcNone, 1u << coParityCheck, 0x0003, 0, INPCK},
      {fcNone, 0x1F, 0x0001 | 2 | 64 | 128 | 1024 | 2048, 0, INPCK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    TComms1 p;
    p.Device = pty.Slave();
    p.Flw = c.flw;
    p.Opt.bits = c.opt;
    p.Open();
    EXPECT_EQ(p.DCB.Flags, c.flags);
    termios t{};
    tcgetattr(p.FHandle, &t);
    EXPECT_EQ(t.c_cflag & CRTSCTS, c.cflag);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | INPCK), c.iflag);
  }
}

TEST(Comms1, SpeedsWithoutAConstantGoThroughBother) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // termios has no speed constant for these four rates, so Open must set them another way.
  // ActualSpeed confirms each exact rate, with even parity also set.
  for (TBaudrate b : {br14400, br56000, br128000, br256000}) {
    SCOPED_TRACE(CommBaudRates[b]);
    TComms1 c;
    c.Device = pty.Slave();
    c.Baudrate = b;
    c.Parity = paEven;
    EXPECT_NO_THROW(c.Open());
    EXPECT_EQ(c.ActualSpeed(), uint32_t(CommBaudRates[b]));
  }
}

TEST(Comms1, OpenFailures) {
  // The temporary home gives one path that does not exist and one plain file.
  vektest::TempHome home;
  const std::string file = home.Path("plain.txt");
  std::ofstream(file) << "x";
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // One row for each step of Open that can fail: a missing path at the open (ENOENT); a regular
  // file rejected as no device (code -1); /dev/null at the timeout step (ENOTTY); 4 data bits on a
  // pty at the control-block step (EINVAL).
  struct {
    std::string device;
    TDatabits bits;
    std::string text;
    int code;
  } cases[] = {
      {home.Path("missing"), da8, "Error accessing specified device [Error=2]", ENOENT},
      {file, da8, "Invalid device handle, access denied [Error=-1]", -1},
      {"/dev/null", da8, "Error updating CommTimeouts [Error=25]", ENOTTY},
      {pty.Slave(), da4, "Error updating DataControlBlock [Error=22]", EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    TComms1 p;
    p.Device = c.device;
    p.Databits = c.bits;
    const Failure f = Catch([&] { p.Open(); });
    EXPECT_EQ(f.text, c.text);
    EXPECT_EQ(f.code, c.code);
    // Steps after the device check leave it open for the next Close.
    EXPECT_EQ(p.Enabled(), c.code != ENOENT && c.code != -1);
  }
}

// A second Open on an open port throws with code -1; the first handle and the enabled state stay
// unchanged.
TEST(Comms1, OpenTwiceKeepsTheFirstHandle) {
  PtyPair pty;
  TComms1 c;
  c.Device = pty.Slave();
  c.Open();
  const int fd = c.FHandle;
  const Failure f = Catch([&] { c.Open(); });
  EXPECT_EQ(f.text, "Port already assigned (open) [Error=-1]");
  EXPECT_EQ(f.code, -1);
  EXPECT_EQ(c.FHandle, fd);
  EXPECT_TRUE(c.Enabled());
}

// A second TComms1 on the same path gets error 16 while the first holds it, even under root. Once
// the first closes, the open succeeds.
TEST(Comms1, OpenIsExclusiveEvenForRoot) {
  PtyPair pty;
  TComms1 a, b;
  a.Device = b.Device = pty.Slave();
  a.Open();
  const Failure f = Catch([&] { b.Open(); });
  EXPECT_EQ(f.text, "Error accessing specified device [Error=16]");
  EXPECT_FALSE(b.Enabled());
  a.Close();
  EXPECT_NO_THROW(b.Open());
}

// On a closed port, both queue counts are -1 and the purges do not throw. The four line functions
// throw "Port not open" with code -1. Write and Read report error 9.
TEST(Comms1, ClosedPortOperations) {
  TComms1 c;
  EXPECT_EQ(c.InQue(), -1);
  EXPECT_EQ(c.OutQue(), -1);
  c.PurgeIn();
  c.PurgeOut();
  const std::function<void()> esc[] = {[&] { c.DTR(true); }, [&] { c.RTS(false); },
                                       [&] { c.BRK(true); }, [&] { c.XON(true); }};
  for (const auto& f : esc) {
    const Failure e = Catch(f);
    EXPECT_EQ(e.text, "Port not open, unable to complete operation [Error=-1]");
    EXPECT_EQ(e.code, -1);
  }
  uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_EQ(Catch([&] { c.Write(b, 4); }).text, "Write error [Error=9]");
  EXPECT_EQ(Catch([&] { c.Read(b, 4); }).text, "Read error [Error=9]");
}

TEST(Comms1, LineFunctionsOnAPty) {
  PtyPair pty;
  TComms1 c;
  c.Device = pty.Slave();
  c.Open();
  // No modem lines on a pty: nothing to do, no error. Break and XON/XOFF are accepted.
  EXPECT_NO_THROW(c.DTR(true));
  EXPECT_NO_THROW(c.RTS(true));
  EXPECT_NO_THROW(c.DTR(false));
  EXPECT_NO_THROW(c.BRK(true));
  EXPECT_NO_THROW(c.BRK(false));
  EXPECT_NO_THROW(c.XON(false));
  EXPECT_NO_THROW(c.XON(true));
  EXPECT_EQ(c.OutQue(), 0);
  // An escape code outside the known ones fails with error 22 instead of being ignored.
  const Failure f = Catch([&] { c.EscFunc(77); });
  EXPECT_EQ(f.text, "EscapeCommFunction failure [Error=22]");
}

TEST(Comms1, QueueCountReadWriteAndPurge) {
  PtyPair pty;
  TComms1 c;
  c.Device = pty.Slave();
  c.Open();
  // CR, LF, the XON and XOFF characters and 0xFF must reach the other side unchanged, so there is
  // no output translation and no software flow control.
  const uint8_t out[] = {0x01, 0x0D, 0x0A, 0x11, 0x13, 0xFF};  // raw: no translation, no flow
  EXPECT_EQ(c.Write(out, 6), 6);
  EXPECT_EQ(pty.ReadFrame(), std::vector<uint8_t>(out, out + 6));
  // The same kind of bytes inbound must also arrive unchanged.
  pty.Write({0x0D, 0x0A, 0x03, 0x11, 0x7F});
  ASSERT_TRUE(QueuedWithin(c, 5));
  uint8_t in[16];
  // Asking for more than is there ends 3 ms after the last character with what came.
  EXPECT_EQ(c.Read(in, 16), 5);
  EXPECT_EQ(std::vector<uint8_t>(in, in + 5), (std::vector<uint8_t>{0x0D, 0x0A, 0x03, 0x11, 0x7F}));
  // The read emptied the queue.
  EXPECT_EQ(c.InQue(), 0);
  pty.Write({1, 2, 3});
  ASSERT_TRUE(QueuedWithin(c, 3));
  // Purge drops queued input without reading it.
  c.PurgeIn();
  EXPECT_EQ(c.InQue(), 0);
}

// Listen opens the port read-only: Write fails with error 9 and pty.ReadFrame(50) gets nothing.
// Reading works, and the requested speed is still set.
TEST(Comms1, AListeningPortIsReadOnly) {
  PtyPair pty;
  TComms1 c;
  c.Listen = true;
  c.Device = pty.Slave();
  c.Baudrate = br115200;
  c.Open();
  EXPECT_EQ(fcntl(c.FHandle, F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(c.ActualSpeed(), 115200u);
  const uint8_t out[] = {0x01, 0x03};
  const Failure f = Catch([&] { c.Write(out, 2); });
  EXPECT_EQ(f.text, "Write error [Error=9]");
  EXPECT_TRUE(pty.ReadFrame(50).empty());
  pty.Write({0x01, 0x03, 0x02});
  ASSERT_TRUE(QueuedWithin(c, 3));
  uint8_t in[3];
  EXPECT_EQ(c.Read(in, 3), 3);
  EXPECT_EQ(in[2], 0x02);
}

TEST(Comms1, HangUpMidwayClosesThePortSaysSoAndTheNextOpenWorks) {
  TModMaster m;
  int unticks = 0;
  // Counts OnUntick calls; losing the port must produce exactly one.
  m.OnUntick = [&] { ++unticks; };
  auto pty = std::make_unique<PtyPair>();
  m.SerialOpen(pty->Slave(), 4, 0);
  m.ComBln = 2000;
  // The device side takes the request, then closes the pty master while ModTxRx is still waiting
  // for the reply.
  std::thread device([&] {
    pty->ReadFrame();
    pty->CloseMaster();  // the adapter is pulled while the master waits for the reply
  });
  const Bytes req = {0xEE, 0x03, 0x00, 0x0F, 0x00, 0x01};
  const Failure f = Catch([&] { m.ModTxRx(req, false); });
  device.join();
  // The loss is reported as "Lost port" with EIO. The master is no longer busy, and the port is
  // closed, ready for a fresh SerialOpen.
  EXPECT_EQ(f.text, "Lost port " + pty->Slave() +
                        ": the device disappeared (USB adapter unplugged?) [Error=5]");
  EXPECT_EQ(f.code, EIO);
  EXPECT_FALSE(m.ComBsy());
  EXPECT_FALSE(m.Comm1.Enabled());
  EXPECT_EQ(unticks, 1);
  // The device comes back (here: as a new pty) and opens again.
  pty = std::make_unique<PtyPair>();
  EXPECT_NO_THROW(m.SerialOpen(pty->Slave(), 4, 0));
  EXPECT_TRUE(m.Comm1.Enabled());
}

TEST(Comms1, BytesQueuedBeforeTheOpenAreDropped) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // The device talked before the port was ours: the line holds bytes nobody asked for.
  const int other = ::open(pty.Slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(other, &t), 0);
  cfmakeraw(&t);
  ASSERT_EQ(tcsetattr(other, TCSANOW, &t), 0);
  pty.Write({0xEE, 0x03, 0x02, 0x00, 0x07});
  int queued = 0;
  // Waits up to 400 polls of 5 ms for all five bytes to be queued.
  for (int i = 0; i < 400 && queued < 5; ++i) {
    ::ioctl(other, FIONREAD, &queued);
    if (queued < 5) PtyPair::SleepMs(5);
  }
  ASSERT_EQ(queued, 5);
  ::close(other);
  TModMaster m;
  m.SerialOpen(pty.Slave(), 4, 0);
  // SerialOpen must drop input that was already queued.
  EXPECT_EQ(m.Comm1.InQue(), 0);
}

}  // namespace
}  // namespace vek

// Outside the namespaces, hence vek::. PortOpenErrorText puts "Error <device> : " before the text;
// dialout advice is expected only for EACCES and EPERM, not for ENOENT or EBUSY.
TEST(Comms1, OpenErrorTextAdvisesOnlyOnMissingRights) {
  struct {
    int code;
    bool advice;
  } cases[] = {{EACCES, true}, {EPERM, true}, {ENOENT, false}, {EBUSY, false}};
  for (const auto& c : cases) {
    const std::string t =
        vek::PortOpenErrorText("/dev/ttyUSB0", "Error accessing specified device", c.code);
    // rfind from position 0 returns 0 only when t starts with this prefix.
    EXPECT_EQ(t.rfind("Error /dev/ttyUSB0 : Error accessing specified device", 0), 0u) << t;
    EXPECT_EQ(t.find("dialout") != std::string::npos, c.advice) << c.code;
  }
}
