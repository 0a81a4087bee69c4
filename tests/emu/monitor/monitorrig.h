#pragma once
// The monitor rig of the emulator tests: the emulated panel in-process behind the transaction
// seam. One fake clock moves the panel's wall clock, the PC clock the monitor reads and the
// emulator's monotonic time together: 1 ms per PC clock read, 10 ms per transaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "comms/master.h"
#include "emuinproc.h"
#include "forms/globals.h"
#include "linkcontrols.h"
#include "models/vekpanel.h"
#include "monitors/monitor.h"
#include "vekemu/device/device.h"

using namespace vek;

namespace {

// 2026-12-13 07:00:00.000, local time, as milliseconds since 2000-01-01.
// (A function: the date helpers' own constants are ready only once main has started.)
int64_t Start() {
  return EncodeDateTime(2026, 12, 13, 7).ms - ZonetoDateTime(0, 0).ms;
}

using vektest::EmuClock;
using vektest::EmuTransactor;

vekemu::DeviceOptions Options(const std::string& inputs, int64_t& now, int64_t skew, int logged,
                              int appRev) {
  vekemu::DeviceOptions o;
  o.AppRev = appRev;
  o.Logged = logged;
  o.Inputs = inputs;
  o.StartMs = 0;
  o.WallMs = [&now, skew] { return Start() + skew + now; };
  return o;
}

struct Rig {
  explicit Rig(const char* model, const tMonitorDesc& desc, const std::string& inputs = "",
               int64_t skew = 0, int logged = 0, int appRev = -1)
      : dev(*vekemu::FindModel(model), Options(inputs, now, skew, logged, appRev)),
        tx(dev, now),
        clock(tx),
        ops(tx),
        det(ops, link, clock, report),
        host(ops, det, link),
        mon(desc, host) {
    host.clock = [this] { return TDateTime{ZonetoDateTime(0, 0).ms + Start() + ++tx.now}; };
    mon.ShowOrRaise();
    mon.StartScan.SetChecked(true);
  }
  // Polls until the fake clock has moved on by ms.
  void PollFor(int64_t ms) {
    const int64_t end = tx.now + ms;
    while (tx.now < end) mon.DoSimul();
  }
  uint16_t Read(uint16_t a) { return ops.ModRead(a, true); }
  bool Coil(int n) {
    uint8_t b[1] = {0};
    ops.ModReadCoils(uint16_t(cCoilRem + n - 1), 1, b, true);
    return b[0] & 1;
  }

  // The fake clock exists before the device that reads it.
  int64_t now = 0;
  vekemu::Device dev;
  EmuTransactor tx;
  EmuClock clock;
  vektest::CountingLinkControl link;
  CollectingReport report;
  TModOps ops;
  TDetector det;
  TPlainMonitorHost host;
  TMonitor mon;
};

}  // namespace
