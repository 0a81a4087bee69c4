#pragma once
// An emulated device served in-process behind the transaction seam, for editor and command
// tests against vekemu without a link: the request PDUs reach vekemu::Device::Handle directly.
// Time moves 10 ms per transaction (and with the retry clock's delays), so a restart's silence
// passes by moving `now`. Every request is kept, so that a test can see what reached the device.
// Only for tests linked with vekemulib (tests/emu/...).
#include <algorithm>
#include <optional>
#include <vector>

#include "common/errors.h"
#include "comms/linkcontrol.h"
#include "comms/master.h"
#include "vekemu/device/device.h"

namespace vektest {

class EmuTransactor : public vek::ITransactor {
 public:
  explicit EmuTransactor(vekemu::Device& d) : dev_(d) {}
  int64_t now = 0;
  std::vector<vek::Bytes> requests;  // address, function, data: as sent
  bool dead = false;                 // the line carries nothing: every request unanswered

  vek::Bytes ModTxRx(const vek::Bytes& q, bool) override {
    requests.push_back(q);
    now += 10;
    if (dead) throw vek::EVekError(vek::cNoResponse);
    if (!dev_.Accepts(q.at(0), now)) throw vek::EVekError(vek::cNoResponse);
    const std::optional<vek::Bytes> r = dev_.Handle(vek::Bytes(q.begin() + 1, q.end()), now);
    if (!r) throw vek::EVekError(vek::cNoResponse);
    if (r->at(0) & 0x80) throw vek::EVekError(vek::ModbusExceptionText(r->at(1)));
    vek::Bytes out(r->size() + 1);
    out[0] = q[0];
    std::copy(r->begin(), r->end(), out.begin() + 1);
    return out;
  }
  uint8_t ComNod() const override { return 0xEE; }
  bool ComBsy() const override { return false; }

  // Requests with a write function (0x05, 0x06, 0x0F, 0x10) since the list was last cleared.
  size_t Writes() const {
    return size_t(std::count_if(requests.begin(), requests.end(), [](const vek::Bytes& q) {
      const uint8_t fn = q.at(1);
      return fn == 0x05 || fn == 0x06 || fn == 0x0F || fn == 0x10;
    }));
  }

 private:
  vekemu::Device& dev_;
};

// Retry delays move the emulator's time.
class EmuClock : public vek::IRetryClock {
 public:
  explicit EmuClock(EmuTransactor& t) : t_(t) {}
  int64_t NowMs() override { return t_.now; }
  void Delay(int64_t ms) override { t_.now += ms; }

 private:
  EmuTransactor& t_;
};

}  // namespace vektest
