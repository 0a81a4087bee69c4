#pragma once
// What detection needs of the port window besides transactions: the "Connect Port" box, the
// serial settings it scans, the port list and a pass of the event loop; and a clock for the
// retry time limits.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace vek {

class ILinkControl {
 public:
  virtual ~ILinkControl() = default;
  // "Connect Port" is ticked and the link is open.
  virtual bool IsOpen() const = 0;
  // Tick "Connect Port": open the port (or socket) with the current settings. A failure
  // raises "Error " + device + " : " + message and leaves ComFai set.
  virtual void Connect() = 0;
  // Untick "Connect Port": close the link; the settings stay.
  virtual void Disconnect() = 0;
  // The last attempt to open the serial port failed.
  virtual bool ComFai() const = 0;
  // Make "Comm/Usb" the active transport page.
  virtual void SelectSerial() = 0;
  // Refresh the "Port:" list and return it; when nothing is found the list holds the
  // fall-back names and "Unable to detect suitable COM ports, Try Manually" is raised.
  virtual std::vector<std::string> RefreshPorts() = 0;
  // Select port, speed (which picks the matching time-out pair) and frame format ("8n1").
  virtual void SetSerial(const std::string& port, int32_t baud, const std::string& format) = 0;
  // The serial "Node ID:" text ("$ee").
  virtual void SetNode(const std::string& text) = 0;
  // Let pending interface events run once.
  virtual void ProcessEvents() = 0;
  // Empty the communication log.
  virtual void ClearLog() = 0;
};

// Milliseconds for the retry limits of "Discovery" and "FindAPP".
class IRetryClock {
 public:
  virtual ~IRetryClock() = default;
  virtual int64_t NowMs() = 0;
  // Wait ms milliseconds.
  virtual void Delay(int64_t ms) = 0;
};

class TSteadyRetryClock : public IRetryClock {
 public:
  int64_t NowMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void Delay(int64_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

}  // namespace vek
