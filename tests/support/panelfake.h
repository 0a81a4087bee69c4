#pragma once
// A 7xx panel as a register image behind the transaction seam: identity registers, the
// command register with its unlock, the configuration and sequence registers, the flag word
// with the EEPROM state, a stored copy and a restart; faults chosen per request. The bench
// adds a link control that always opens, a ticking clock and the editor host: everything an
// editor flow needs.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clocks.h"
#include "common/errors.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "editors/vek7xxcfg.h"
#include "linkcontrols.h"
#include "models/vekcmd.h"

namespace vektest {

using vek::Bytes;

struct tWrite {
  uint16_t reg;
  std::vector<uint16_t> values;
};

class FakePanel : public vek::ITransactor {
 public:
  // seqWords: registers of the sequence record at 128; reg46: the EEPROM descriptor exists.
  FakePanel(uint8_t model, uint8_t appRev, int seqWords, bool reg46, uint8_t botRev = 101) {
    const uint16_t bot = uint16_t(botRev << 8 | model);
    regs = {{0, bot},     {1, uint16_t(appRev << 8 | model)},
            {2, bot},     {3, 0x1234},
            {11, 0x5678}, {12, 0x1F00},
            {13, 4242},   {14, 1},
            {15, 0},      {16, 5},
            {17, 20}};
    for (uint16_t a = 48; a < 48 + 26; ++a) regs[a] = 0;
    regs[51] = 1;
    if (reg46) regs[46] = uint16_t(252 | 119 << 8);
    for (int i = 0; i < seqWords; ++i) regs[uint16_t(128 + i)] = 0;
    seqEnd = uint16_t(128 + seqWords);
    stored = regs;
  }

  std::map<uint16_t, uint16_t> regs, stored;
  uint16_t seqEnd = 128;
  uint8_t node = 0xEE;
  bool busy = false;
  bool armed = false, unlocked = false;
  int stores = 0, restarts = 0, transactions = 0;
  std::vector<tWrite> writes;       // every 0x10 request, in order
  std::vector<uint16_t> readAddrs;  // first register of every 0x03 request
  std::vector<int> readCounts;
  // Returns an error text to raise instead of serving the request (empty: serve it).
  std::function<std::string(uint8_t fn, uint16_t reg, int count)> fault;

  uint16_t Reg(uint16_t a) const { return regs.at(a); }
  std::vector<uint16_t> Seq() const {
    std::vector<uint16_t> v;
    for (uint16_t a = 128; a < seqEnd; ++a) v.push_back(regs.at(a));
    return v;
  }
  void SetSeq(const std::vector<uint16_t>& v) {
    for (size_t i = 0; i < v.size(); ++i) regs[uint16_t(128 + i)] = v[i];
    stored = regs;
  }
  // Writes to one register, in order.
  std::vector<uint16_t> WritesTo(uint16_t reg) const {
    std::vector<uint16_t> v;
    for (const auto& w : writes)
      if (w.reg == reg)
        for (uint16_t x : w.values) v.push_back(x);
    return v;
  }

  Bytes ModTxRx(const Bytes& q, bool) override {
    ++transactions;
    const uint8_t fn = q.at(1);
    const uint16_t a = uint16_t(q.at(2) << 8 | q.at(3)), n = uint16_t(q.at(4) << 8 | q.at(5));
    if (fault) {
      const std::string e = fault(fn, a, n);
      if (!e.empty()) throw vek::EVekError(e);
    }
    if (fn == 0x03) {
      readAddrs.push_back(a);
      readCounts.push_back(n);
      Bytes r{q[0], 0x03, uint8_t(2 * n)};
      for (uint16_t i = 0; i < n; ++i) {
        const auto it = regs.find(uint16_t(a + i));
        if (it == regs.end()) throw vek::EVekError("Modbus Register not Present");
        r.push_back(uint8_t(it->second >> 8));
        r.push_back(uint8_t(it->second & 0xFF));
      }
      return r;
    }
    if (fn != 0x10) throw vek::EVekError("Modbus Undeclared Function");
    std::vector<uint16_t> v;
    for (uint16_t i = 0; i < n; ++i) v.push_back(uint16_t(q.at(7 + 2 * i) << 8 | q.at(8 + 2 * i)));
    writes.push_back({a, v});
    if (a == vek::cRegCmd && n == 1) {
      Command(v[0]);
    } else {
      for (uint16_t i = 0; i < n; ++i)
        if (!regs.count(uint16_t(a + i))) throw vek::EVekError("Modbus Register not Present");
      if (!unlocked) throw vek::EVekError("Modbus Device Busy");
      for (uint16_t i = 0; i < n; ++i) regs[uint16_t(a + i)] = v[i];
      regs[51] = uint16_t((regs[51] & ~7) | 4);
    }
    return Bytes{q[0], 0x10, q[2], q[3], q[4], q[5]};
  }
  uint8_t ComNod() const override { return node; }
  bool ComBsy() const override { return busy; }

 private:
  void Command(uint16_t c) {
    if (c == 0) {
      armed = true;
      unlocked = false;
      return;
    }
    if (c == vek::xCmdEnb && armed) {
      unlocked = true;
      armed = false;
      return;
    }
    if (c == vek::xCmdEep && unlocked) {
      ++stores;
      regs[51] = uint16_t((regs[51] & ~7) | 2);
      stored = regs;
    } else if (c == vek::xCmdRes && unlocked) {
      ++restarts;
      regs = stored;
      regs[51] = uint16_t((regs[51] & ~7) | 1);
    }
    armed = unlocked = false;
  }
};

// One panel, the master's operations and detection over it, a plain host and an editor.
struct Bench {
  Bench(const vek::tVek7xxDesc& desc, uint8_t appRev, int seqWords, bool reg46)
      : panel(uint8_t(desc.fid), appRev, seqWords, reg46),
        ops(panel),
        det(ops, link, clock, report),
        host(ops, det, link, report),
        ed(desc, host) {
    ed.Show();
  }
  FakePanel panel;
  CountingLinkControl link;
  TickingRetryClock clock;
  vek::CollectingReport report;
  vek::TModOps ops;
  vek::TDetector det;
  vek::TPlainEditorHost host;
  vek::TVek7xxCfg ed;
  vek::TIsaMaps& maps() { return host.maps; }
};

}  // namespace vektest
