#pragma once
// Test doubles of the link control (the "Connect Port" box and the serial settings).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "comms/linkcontrol.h"

namespace vektest {

// Records every call as an event and the settings it is given; lists one port and can be
// told to fail opening or listing.
class RecordingLinkControl : public vek::ILinkControl {
 public:
  bool open = false, fai = false, failOpen = false;
  std::vector<std::string> ports{"/dev/ttyUSB0"};
  std::string portsError;
  std::string port, format, nodeText;
  int32_t baud = 19200;
  std::vector<std::string> events;
  std::function<void()> onConnect;

  bool IsOpen() const override { return open; }
  void Connect() override {
    events.push_back("connect " + port + " " + std::to_string(baud));
    fai = true;
    if (onConnect) onConnect();
    if (failOpen) throw vek::EVekError("Error " + port + " : Open error");
    fai = false;
    open = true;
  }
  void Disconnect() override {
    events.push_back("disconnect");
    open = false;
  }
  bool ComFai() const override { return fai; }
  void SelectSerial() override { events.push_back("serial"); }
  std::vector<std::string> RefreshPorts() override {
    events.push_back("refresh");
    if (!portsError.empty()) throw vek::EVekError(portsError);
    return ports;
  }
  void SetSerial(const std::string& p, int32_t b, const std::string& f) override {
    port = p;
    baud = b;
    format = f;
  }
  void SetNode(const std::string& t) override { nodeText = t; }
  void ProcessEvents() override {}
  void ClearLog() override { events.push_back("clearlog"); }
};

// Always opens and counts how often it was asked to; lists no ports and ignores settings.
class CountingLinkControl : public vek::ILinkControl {
 public:
  bool open = false;
  int connects = 0;
  bool IsOpen() const override { return open; }
  void Connect() override {
    ++connects;
    open = true;
  }
  void Disconnect() override { open = false; }
  bool ComFai() const override { return false; }
  void SelectSerial() override {}
  std::vector<std::string> RefreshPorts() override { return {}; }
  void SetSerial(const std::string&, int32_t, const std::string&) override {}
  void SetNode(const std::string&) override {}
  void ProcessEvents() override {}
  void ClearLog() override {}
};

}  // namespace vektest
