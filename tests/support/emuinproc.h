#pragma once
// An emulated device served in-process behind the transaction seam, for editor, monitor and
// command tests against vekemu without a link: the request PDUs reach vekemu::Device::Handle
// directly. Time moves 10 ms per transaction (and with the retry clock's delays), so a
// restart's silence passes by moving `now`. Every request is kept, so that a test can see what
// reached the device. Only for tests linked with vekemulib (tests/emu/...).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "comms/linkcontrol.h"
#include "comms/master.h"
#include "models/vekcmd.h"
#include "vekemu/device/device.h"

namespace vektest {

class EmuTransactor : public vek::ITransactor {
 public:
  // The time in milliseconds: the transactor's own, or a clock the test keeps (one that the
  // device's wall clock reads too).
  explicit EmuTransactor(vekemu::Device& d) : now(own_), dev_(d) {}
  EmuTransactor(vekemu::Device& d, int64_t& clock) : now(clock), dev_(d) {}
  int64_t& now;
  std::vector<vek::Bytes> requests;  // address, function, data: as sent
  // Every request with the moment it reached the device.
  std::vector<std::pair<int64_t, vek::Bytes>> sent;
  // Values written to the command register, in order, and whether each was logged.
  std::vector<uint16_t> commands;
  std::vector<bool> commandLogged;
  bool dead = false;  // the line carries nothing: every request unanswered
  bool busy = false;  // ComBsy: true while a transaction runs
  // Runs inside the next transaction, while ComBsy is true, as events the transaction lets
  // run would.
  std::function<void()> during;
  // Changes a reply before the master sees it (a device that answers otherwise).
  std::function<void(const vek::Bytes& request, vek::Bytes& reply)> reshape;

  vek::Bytes ModTxRx(const vek::Bytes& q, bool log) override {
    busy = true;
    if (during) {
      auto d = std::move(during);
      during = nullptr;
      d();
    }
    now += 10;
    requests.push_back(q);
    sent.emplace_back(now, q);
    if (q.at(1) == 0x10 && (q.at(2) << 8 | q.at(3)) == vek::cRegCmd) {
      commands.push_back(uint16_t(q.at(7) << 8 | q.at(8)));
      commandLogged.push_back(log);
    }
    busy = false;
    if (dead) throw vek::EVekError(vek::cNoResponse);
    if (!dev_.Accepts(q.at(0), now)) throw vek::EVekError(vek::cNoResponse);
    const std::optional<vek::Bytes> r = dev_.Handle(vek::Bytes(q.begin() + 1, q.end()), now);
    if (!r) throw vek::EVekError(vek::cNoResponse);
    if (r->at(0) & 0x80) throw vek::EVekError(vek::ModbusExceptionText(r->at(1)));
    vek::Bytes out(r->size() + 1);
    out[0] = q[0];
    std::copy(r->begin(), r->end(), out.begin() + 1);
    if (reshape) reshape(q, out);
    return out;
  }
  uint8_t ComNod() const override { return 0xEE; }
  bool ComBsy() const override { return busy; }

  // Requests with a write function (0x05, 0x06, 0x0F, 0x10) since the list was last cleared.
  size_t Writes() const {
    return size_t(std::count_if(requests.begin(), requests.end(), [](const vek::Bytes& q) {
      const uint8_t fn = q.at(1);
      return fn == 0x05 || fn == 0x06 || fn == 0x0F || fn == 0x10;
    }));
  }

 private:
  int64_t own_ = 0;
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
