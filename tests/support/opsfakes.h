#pragma once
// Test doubles of the transaction seam for the operations, detection and the command-line
// front end: a scripted transactor, a register-image device and a recording diagnostic view.
// The link controls are in linkcontrols.h, the clocks in clocks.h.
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bytes.h"
#include "common/errors.h"
#include "comms/modops.h"

namespace vektest {

// Answers requests from a script, one step per transaction; records what was sent.
class ScriptedTransactor : public vek::ITransactor {
 public:
  struct Step {
    Bytes reply;
    std::string error;  // raised instead of replying when not empty
  };
  std::deque<Step> script;
  std::vector<Bytes> sent;
  std::vector<bool> logs;
  uint8_t node = 0xEE;
  bool busy = false;
  std::function<void()> onTx;

  void Reply(Bytes r) { script.push_back({std::move(r), {}}); }
  void Fail(std::string e) { script.push_back({{}, std::move(e)}); }

  Bytes ModTxRx(const Bytes& q, bool log) override {
    sent.push_back(q);
    logs.push_back(log);
    if (onTx) onTx();
    if (script.empty()) throw vek::EVekError("No Response");
    Step s = script.front();
    script.pop_front();
    if (!s.error.empty()) throw vek::EVekError(s.error);
    return s.reply;
  }
  uint8_t ComNod() const override { return node; }
  bool ComBsy() const override { return busy; }
};

// A device that answers function 0x03 from a register image; registers not in the image
// answer "Modbus Register not Present", those in `silent` "No Response".
class RegisterDevice : public vek::ITransactor {
 public:
  std::map<uint16_t, uint16_t> regs;
  std::set<uint16_t> silent;
  std::vector<Bytes> sent;
  uint8_t node = 0xEE;
  bool busy = false;
  std::string allFail;  // every transaction fails with this text when not empty
  // Reads starting at a register fail with these texts first, one per read (a lost or damaged
  // reply), then are answered.
  std::map<uint16_t, std::deque<std::string>> lose;
  std::function<void()> onTx;

  Bytes ModTxRx(const Bytes& q, bool) override {
    sent.push_back(q);
    if (onTx) onTx();
    if (!allFail.empty()) throw vek::EVekError(allFail);
    if (q.size() == 6) {
      auto& l = lose[uint16_t(q[2] << 8 | q[3])];
      if (!l.empty()) {
        const std::string e = l.front();
        l.pop_front();
        throw vek::EVekError(e);
      }
    }
    if (q.size() != 6 || q[1] != 0x03) throw vek::EVekError("Modbus Undeclared Function");
    const uint16_t a = uint16_t(q[2] << 8 | q[3]), n = uint16_t(q[4] << 8 | q[5]);
    Bytes r{q[0], 0x03, uint8_t(2 * n)};
    for (uint16_t i = 0; i < n; ++i) {
      const uint16_t ra = uint16_t(a + i);
      if (silent.count(ra)) throw vek::EVekError("No Response");
      const auto it = regs.find(ra);
      if (it == regs.end()) throw vek::EVekError("Modbus Register not Present");
      r.push_back(uint8_t(it->second >> 8));
      r.push_back(uint8_t(it->second & 0xFF));
    }
    return r;
  }
  uint8_t ComNod() const override { return node; }
  bool ComBsy() const override { return busy; }
  // Registers read, in order (0x03 requests only).
  std::vector<uint16_t> ReadAddrs() const {
    std::vector<uint16_t> v;
    for (const auto& q : sent)
      if (q.size() == 6) v.push_back(uint16_t(q[2] << 8 | q[3]));
    return v;
  }
};

// Records every mirroring call as one text line.
class RecordingDiag : public vek::IModDiag {
 public:
  bool flow = false;
  std::vector<std::string> calls;
  static std::string G(vek::tDiagGroup g) {
    switch (g) {
      case vek::tDiagGroup::Coils:
        return "Coils";
      case vek::tDiagGroup::ReadRegs:
        return "ReadRegs";
      case vek::tDiagGroup::WriteRegs:
        return "WriteRegs";
      case vek::tDiagGroup::WriteReg:
        return "WriteReg";
      case vek::tDiagGroup::WriteCoil:
        return "WriteCoil";
      case vek::tDiagGroup::Echo:
        return "Echo";
    }
    return "?";
  }
  bool LogFlow() const override { return flow; }
  void ClearValues(vek::tDiagGroup g) override { calls.push_back(G(g) + " clear"); }
  void AddValues(vek::tDiagGroup g, const std::string& l) override {
    calls.push_back(G(g) + " add " + l);
  }
  static std::string F(vek::tDiagField f) {
    switch (f) {
      case vek::tDiagField::Address:
        return "Address";
      case vek::tDiagField::Count:
        return "Count";
      case vek::tDiagField::Value:
        return "Value";
      case vek::tDiagField::Reply:
        return "Reply";
    }
    return "?";
  }
  void SetField(vek::tDiagGroup g, vek::tDiagField f, const std::string& t) override {
    calls.push_back(G(g) + " " + F(f) + " " + t);
  }
  void CopyQuery(vek::tDiagGroup g) override { calls.push_back(G(g) + " copy"); }
};

}  // namespace vektest
