#pragma once
// Platform seams of the Modbus link: the clock, the event pump and the byte transport that
// the transaction engine reads and writes. Each has a real implementation here (or in
// comms.h / socket.h); the tests have their own doubles.
#include <cstdint>

#include "comms/transactor.h"

namespace vek {

// Monotonic clock in nanoseconds.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual int64_t NowNs() = 0;
  // Returns once NowNs() >= t (sleeps; never spins).
  virtual void SleepUntilNs(int64_t t) = 0;
};

// CLOCK_MONOTONIC (what std::chrono::steady_clock uses on Linux), sleeping with
// clock_nanosleep on an absolute deadline.
class SteadyClock : public IClock {
 public:
  int64_t NowNs() override;
  void SleepUntilNs(int64_t t) override;
  static SteadyClock& Instance();
};

// "Let pending user-interface events run once". The core has no event loop: the window
// layer passes its own (processEvents).
class IEventPump {
 public:
  virtual ~IEventPump() = default;
  virtual void ProcessEvents() = 0;
  // Called every few tens of milliseconds while a transaction waits for its reply (or a
  // quiet line) and while a socket connects, with how long this wait has lasted. The windows
  // may repaint and show that they wait, but no user input, timer or handler runs: the
  // transaction's one ProcessEvents stays the only place where user code can run inside it.
  virtual void Waiting(int64_t waitedMs) { (void)waitedMs; }
  // The wait that Waiting reported is over.
  virtual void WaitOver() {}
};

class NoPump : public IEventPump {
 public:
  void ProcessEvents() override {}
  static NoPump& Instance();
};

// What a transaction needs of a transport: the serial port (TComms1) or the TCP client
// socket (TTcpClient).
class IByteLink {
 public:
  virtual ~IByteLink() = default;
  // Bytes waiting to be read; -1 when the link is not open (or was lost).
  virtual int InQue() = 0;
  // Reads up to count bytes that InQue reported; returns the number read.
  virtual int Read(uint8_t* buf, int count) = 0;
  // Writes the whole buffer; returns the number written.
  virtual int Write(const uint8_t* buf, int count) = 0;
  // Waits until input is waiting or timeoutNs has passed, whichever comes first.
  virtual void WaitInput(int64_t timeoutNs) = 0;
  // Closes the link (the device behind it went away). Harmless when closed.
  virtual void Close() {}
};

}  // namespace vek
