/*
 * Fakes the three things the port window drives and records what it was asked, so a test can check
 * the calls and their order. FakePortLink keeps the link's flags as plain fields and records each
 * serial open and TCP connect. It fails on demand through failOpen or connectOk. FakeDetection
 * counts every run and throws "No Response" on the first `failures` runs of auto detection, the
 * B51 detector and discovery. FakePortOps logs each Modbus call as its function code followed by
 * its arguments, returns fixed data, and throws on every call while fail is set.
 */
#pragma once
// Test doubles for what the port window drives: the port link, detection and the operations
// of its test pages.
#include <functional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/report.h"
#include "shell/portdeps.h"

namespace vektest {

struct FakePortLink : vek::IPortLink {
  bool open = false, net = false, netOpn = false, bsy = false, fai = false, logFlow = false;
  bool failOpen = false, connectOk = true;
  int failCode = 5;
  std::vector<vek::TSerialSettings> opened;
  std::vector<vek::TNetSettings> connected;
  int closes = 0;
  void OpenSerial(const vek::TSerialSettings& s) override {
    opened.push_back(s);
    // The settings are pushed before the throw, so a failed open still shows in opened while open
    // stays false.
    if (failOpen) throw vek::eCommError("Open failed", failCode);
    open = true;
  }
  // closes counts every call, even when nothing was open.
  void CloseSerial() override { open = false, ++closes; }
  bool IsOpen() const override { return open; }
  // The callback is ignored: the connect ends at once, throwing "Timeout Occured" when connectOk
  // is false, after the settings are recorded.
  void ConnectTcp(const vek::TNetSettings& s, const std::function<bool()>&) override {
    connected.push_back(s);
    if (!connectOk) throw vek::EVekError("Timeout Occured");
    netOpn = true;
  }
  void DisconnectTcp() override { netOpn = false; }
  bool NetOpn() const override { return netOpn; }
  void SetNetOpn(bool v) override { netOpn = v; }
  bool ComBsy() const override { return bsy; }
  void SetComBsy(bool v) override { bsy = v; }
  bool ComFai() const override { return fai; }
  void SetComFai(bool v) override { fai = v; }
  void SetNetwork(bool n) override { net = n; }
  void SetLogFlow(bool on) override { logFlow = on; }
  // The socket of this link is open exactly while NetOpn says so.
  bool SocketOpen() const override { return netOpn; }
  vek::IReport* Report() const override { return report; }
  void SetOnUntick(std::function<void()> f) override { onUntick = std::move(f); }
  // Where the connect flow reports (the port window under test); the link's untick handler.
  vek::IReport* report = nullptr;
  std::function<void()> onUntick;
};

struct FakeDetection : vek::IDetection {
  vek::TPortIdent ident;
  int autoRuns = 0, discoveries = 0, failures = 0;  // failures: raise on the first n runs
  int detectorRuns = 0, findRuns = 0, inspectRuns = 0;
  std::function<void()> onDiscovery;
  // The three failing run kinds share one budget: with failures = 2, the first two runs of any
  // kind throw and the third passes.
  void Fail() {
    if (failures > 0) {
      --failures;
      throw vek::EVekError("No Response");
    }
  }
  void AutoDetection() override {
    ++autoRuns;
    Fail();
  }
  void DetectorB51() override {
    ++detectorRuns;
    Fail();
  }
  void Discovery() override {
    ++discoveries;
    // The hook runs before the failure check, so it fires on a failing discovery too.
    if (onDiscovery) onDiscovery();
    Fail();
  }
  void FindAPP() override { ++findRuns; }
  void InspectFiles() override { ++inspectRuns; }
  vek::TPortIdent Ident() const override { return ident; }
};

struct FakePortOps : vek::IPortOps {
  std::vector<std::string> calls;
  std::vector<uint16_t> written;
  bool fail = false;
  // The call is logged before the throw, so a failed call still appears in calls.
  void Call(const std::string& c) {
    calls.push_back(c);
    if (fail) throw vek::EVekError("No Response");
  }
  std::vector<bool> ModReadCoils(int s, int n) override {
    Call("01 " + std::to_string(s) + " " + std::to_string(n));
    // For example, ModReadCoils(5, 3) logs "01 5 3" and returns three true values.
    return std::vector<bool>(size_t(n), true);
  }
  std::vector<bool> ModReadInputs(int s, int n) override {
    Call("02 " + std::to_string(s) + " " + std::to_string(n));
    return std::vector<bool>(size_t(n), false);
  }
  std::vector<uint16_t> ModReadMulti(int s, int n) override {
    Call("03 " + std::to_string(s) + " " + std::to_string(n));
    return std::vector<uint16_t>(size_t(n), 7);
  }
  std::vector<uint16_t> ModReadMulti0x04(int s, int n) override {
    Call("04 " + std::to_string(s) + " " + std::to_string(n));
    // Input-register reads return an empty list whatever count is asked.
    return {};
  }
  void ModWriteMulti(int s, const std::vector<uint16_t>& v) override {
    std::string c = "10 " + std::to_string(s);
    for (uint16_t w : v) c += " " + std::to_string(w);
    Call(c);
    // Only the last block written is kept.
    written = v;
  }
  void ModWrite(int a, uint16_t v) override {
    Call("06 " + std::to_string(a) + " " + std::to_string(v));
  }
  void ModWriteCoil(int a, uint8_t v) override {
    Call("05 " + std::to_string(a) + " " + std::to_string(v));
  }
  uint16_t ModEcho(uint16_t v) override {
    Call("08 " + std::to_string(v));
    return v;
  }
};

}  // namespace vektest
