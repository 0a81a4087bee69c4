#pragma once
// TComms1: the serial port of the Modbus master, on a Linux tty.
// Opened exclusively (TIOCEXCL plus a non-blocking flock, since root passes TIOCEXCL), raw
// termios line settings from the enumerations below, DTR and RTS held off. Reads take only
// what is queued and wait at most 3 ms after the last character; failures raise eCommError
// whose text ends in " [Error=<code>]".
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "comms/link.h"

namespace vek {

enum TBaudrate : uint8_t {
  br110,
  br300,
  br600,
  br1200,
  br2400,
  br4800,
  br9600,
  br14400,
  br19200,
  br38400,
  br56000,
  br57600,
  br115200,
  br128000,
  br256000
};
enum TParity : uint8_t { paNone, paOdd, paEven, paMark, paSpace };
enum TStopbits : uint8_t { sb10, sb15, sb20 };
enum TDatabits : uint8_t { da4, da5, da6, da7, da8 };
enum TFlowControl : uint8_t { fcNone, fcCTS, fcDTR, fcSoftware, fcDefault };
enum TCommOption : uint8_t {
  coParityCheck,
  coDsrSensitivity,
  coIgnoreXOff,
  coErrorChar,
  coNullStrip
};

// A set of TCommOption: bit n stands for ordinal n.
struct TCommOptions {
  uint8_t bits = 0;
  bool Has(TCommOption o) const { return bits & (1u << o); }
  TCommOptions& operator<<(TCommOption o) {
    bits |= uint8_t(1u << o);
    return *this;
  }
};

inline constexpr int32_t CommBaudRates[15] = {110,   300,   600,    1200,   2400,
                                              4800,  9600,  14400,  19200,  38400,
                                              56000, 57600, 115200, 128000, 256000};
inline constexpr int32_t CommParity[5] = {0, 1, 2, 3, 4};
inline constexpr int32_t CommStopBits[3] = {0, 1, 2};
inline constexpr int32_t CommDataBits[5] = {4, 5, 6, 7, 8};
inline constexpr int32_t CommOptions[5] = {2, 64, 128, 1024, 2048};

inline constexpr int32_t cReadBuf = 4096;
inline constexpr int32_t cWriteBuf = 4096;
inline constexpr int32_t cPurgeRead = 10;
inline constexpr int32_t cPurgeWrite = 5;
inline constexpr int32_t cPurgeRWall = 15;

// Control-block flag word.
inline constexpr uint32_t fBinary = 1, fParity = 2, fOutxCtsFlow = 4, fOutxDsrFlow = 8,
                          fDtrControl = 48, fDtrControlDisable = 0, fDtrControlEnable = 16,
                          fDtrControlHandshake = 32, fDsrSensitivity = 64, fTXContinueOnXoff = 128,
                          fOutX = 256, fInX = 512, fErrorChar = 1024, fNull = 2048,
                          fRtsControl = 12288, fRtsControlDisable = 0, fRtsControlEnable = 4096,
                          fRtsControlHandshake = 8192, fRtsControlToggle = 12288,
                          fAbortOnError = 16384;

// Extended line functions of EscFunc.
inline constexpr int32_t SETXOFF = 1, SETXON = 2, SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6,
                         SETBREAK = 8, CLRBREAK = 9;

inline constexpr const char* cPortAlreadyOpen = "Port already assigned (open)";
inline constexpr const char* cOpenError = "Error accessing specified device";
inline constexpr const char* cInvalidHandle = "Invalid device handle, access denied";
inline constexpr const char* cCommTimeoutsErr = "Error updating CommTimeouts";
inline constexpr const char* cUpdateDCBErr = "Error updating DataControlBlock";
inline constexpr const char* cSetupCommErr = "Error initializing Read/Write Buffers";
inline constexpr const char* cPortNotOpen = "Port not open, unable to complete operation";
inline constexpr const char* cEscFuncError = "EscapeCommFunction failure";
inline constexpr const char* cReadError = "Read error";
inline constexpr const char* cWriteError = "Write error";

// Raises eCommError(text + " [Error=<code>]", code).
[[noreturn]] void RaiseComm(const std::string& text, int code);

// The line settings as the port was last programmed (the device control block).
struct TDCB {
  uint32_t BaudRate = 0;
  uint32_t Flags = 0;
  uint16_t XonLim = 0, XoffLim = 0;
  uint8_t ByteSize = 0, Parity = 0, StopBits = 0;
  char XonChar = 0, XoffChar = 0, ErrorChar = 0, EofChar = 0, EvtChar = 0;
};

class TComms1 : public IByteLink {
 public:
  TComms1();
  ~TComms1() override;
  TComms1(const TComms1&) = delete;
  TComms1& operator=(const TComms1&) = delete;

  bool Enb = false;
  TDCB DCB;
  std::string Device = "COM2";
  int FHandle = -1;
  TCommOptions Opt;
  TFlowControl Flw = fcNone;
  TBaudrate Baudrate = br9600;
  TParity Parity = paNone;
  TStopbits Stopbits = sb10;
  TDatabits Databits = da8;
  char XonChar = 17, XoffChar = 19, ErrorChar = 0, EofChar = 0, EvtChar = 0;
  // Opened to listen only (a bus monitor): read-only, so nothing can ever be sent; Write
  // refuses with "Write error". The line settings and the modem lines are set as for the
  // master (DTR and RTS off: an RS-485 adapter that keys its driver with RTS stays silent).
  bool Listen = false;

  void Open();
  void Close() override;  // never fails
  bool Enabled() const { return Enb; }
  int Write(const uint8_t* buf, int count) override;
  int Read(uint8_t* buf, int count) override;
  int InQue() override;
  int OutQue();
  void PurgeIn();
  void PurgeOut();
  void EscFunc(int32_t code);
  void DTR(bool on) { EscFunc(on ? SETDTR : CLRDTR); }
  void RTS(bool on) { EscFunc(on ? SETRTS : CLRRTS); }
  void BRK(bool on);
  void XON(bool on) { EscFunc(on ? SETXON : SETXOFF); }
  void WaitInput(int64_t timeoutNs) override;

  // The open device is a pseudo-terminal (no modem lines, parity ignored).
  bool IsPty() const { return pty_; }
  // Speed the driver reports for the open port (bits per second), 0 when unknown.
  uint32_t ActualSpeed() const;

 protected:
  // Waits at most ns for input on the open port: ppoll's result, the events it reported in
  // revents. Read's interval time-out waits here; a test replaces it to run on a fake clock.
  virtual int WaitReadable(int64_t ns, short& revents);

 private:
  void Purge(int which);
  bool pty_ = false;
  std::vector<uint8_t> pending_;  // bytes fetched while probing a hang-up
};

namespace detail {
// Non-standard speeds through termios2/BOTHER (kept apart from <termios.h>).
// Returns 0 or an errno; *readBack receives the output speed the driver then reports.
int SetOtherSpeed(int fd, uint32_t speed, uint32_t* readBack);
uint32_t GetSpeed(int fd);
}  // namespace detail

// What the user sees when opening a port failed: "Error " + device + " : " + message, and for
// a port that exists but may not be opened, how to get the right to open it.
std::string PortOpenErrorText(const std::string& device, const std::string& message, int code);

}  // namespace vek
