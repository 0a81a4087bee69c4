#pragma once
// A unit with a boot loader behind the transaction seam, for the uploader's tests: the
// application answers the identification registers and the reset request; after it the unit is
// silent for a few requests and then its boot loader answers (-1); 0xFFF2 enters programming
// mode (-5), blocks at 240 - seg/2 carry the block number in register 240, 0xFFF3 checks the
// CRC of what was written and starts the new application (state 0, its identity in 1 and its
// CRC in 3) or stays in the boot loader (-2). Every transaction moves the retry clock.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "clocks.h"
#include "common/basics.h"
#include "common/errors.h"
#include "comms/transactor.h"

namespace vektest {

using vek::Bytes;

struct tBlock {
  uint16_t reg = 0, count = 0, tag = 0;
  Bytes data;
};

class FakeBootUnit : public vek::ITransactor {
 public:
  // botReg: model code and boot revision; state: the boot state at the start.
  explicit FakeBootUnit(vek::IRetryClock* clock, uint16_t botReg = 0x658A, int16_t state = 0)
      : botReg(botReg), state(state), clock_(clock) {}

  uint16_t botReg, appReg = 0x098A, appCrc = 0x1234;
  int16_t state;
  uint8_t node = 0xEE;
  bool busy = false;
  int silentAfterReset = 3;  // requests unanswered after the reset request
  int silentAfterTest = 3;   // and after the start of the new application
  int silent = 0;
  int64_t txMs = 20, failMs = 200;  // clock per transaction: answered / unanswered
  // States the unit passes through after 0xFFF2 before programming mode, one per read.
  std::deque<int16_t> prgSteps;
  bool neverBoot = false;          // the reset request is ignored
  bool stayAfterTest = false;      // 0xFFF3 leaves the unit in the boot loader regardless
  std::vector<uint16_t> commands;  // every value written to register 15, in order
  std::vector<tBlock> blocks;
  Bytes image;  // bytes received in programming mode, in block order
  int transactions = 0;
  // Raised instead of serving the request (empty: serve it).
  std::function<std::string(const Bytes& q)> fault;
  std::function<void()> onTx;

  uint8_t ComNod() const override { return node; }
  bool ComBsy() const override { return busy; }

  Bytes ModTxRx(const Bytes& q, bool) override {
    ++transactions;
    if (onTx) onTx();
    if (fault) {
      const std::string e = fault(q);
      if (!e.empty()) return Fail(e);
    }
    if (silent > 0) {
      --silent;
      return Fail("No Response");
    }
    if (clock_) clock_->Delay(txMs);
    const uint16_t a = uint16_t(q[2] << 8 | q[3]);
    if (q[1] == 0x03) return Read(q, a, uint16_t(q[4] << 8 | q[5]));
    if (q[1] == 0x10) return Write(q, a, uint16_t(q[4] << 8 | q[5]));
    return Fail("Modbus Undeclared Function");
  }

  // Header and CRC of a plain image: Top segments of seg bytes with identity ver; the rest of
  // the bytes count up from the header.
  static Bytes MakeImage(uint16_t top, uint16_t ver, int seg) {
    Bytes b(size_t(top) * size_t(seg));
    for (size_t i = 8; i < b.size(); ++i) b[i] = uint8_t(i * 7 + 3);
    b[4] = uint8_t(top), b[5] = uint8_t(top >> 8), b[6] = uint8_t(ver), b[7] = uint8_t(ver >> 8);
    const uint16_t crc = vek::CrcofBin(b.data() + 4, int32_t(b.size() - 4), 0xFFFF);
    b[0] = uint8_t(crc & 0xFF), b[2] = uint8_t(crc >> 8);
    return b;
  }

  // Writes app as an Intel-HEX file of 16-byte data records from address at (below 64 KiB).
  static void WriteHex(const std::string& path, const Bytes& app, uint32_t at) {
    static const char* d = "0123456789ABCDEF";
    std::ofstream f(path);
    f << ";PIC18F4620\n";
    for (size_t i = 0; i < app.size(); i += 16) {
      const size_t n = std::min<size_t>(16, app.size() - i);
      const uint32_t a = at + uint32_t(i);
      Bytes rec{uint8_t(n), uint8_t(a >> 8), uint8_t(a), 0};
      rec.insert(rec.end(), app.begin() + long(i), app.begin() + long(i + n));
      uint8_t s = 0;
      for (uint8_t b : rec) s = uint8_t(s + b);
      rec.push_back(uint8_t(-s));
      f << ':';
      for (uint8_t b : rec) f << d[b >> 4] << d[b & 15];
      f << "\n";
    }
    f << ":00000001FF\n";
  }

 private:
  Bytes Fail(const std::string& e) {
    if (clock_) clock_->Delay(failMs);
    throw vek::EVekError(e);
  }
  bool InBoot() const { return state != 0; }
  Bytes Read(const Bytes& q, uint16_t a, uint16_t n) {
    Bytes r{q[0], 0x03, uint8_t(2 * n)};
    for (uint16_t i = 0; i < n; ++i) {
      uint16_t v = 0;
      const uint16_t reg = uint16_t(a + i);
      switch (reg) {
        case 0:
        case 2:
          v = botReg;
          break;
        case 1:
          v = InBoot() ? 0 : appReg;
          break;
        case 3:
          v = appCrc;
          break;
        case 11:
        case 12:
        case 13:
          v = 7;
          break;
        case 14:
          v = 1;
          break;
        case 15:
          if (state == eBotPrgSteps && !prgSteps.empty()) {
            const int16_t s = prgSteps.front();
            prgSteps.pop_front();
            if (prgSteps.empty()) state = -5;
            v = uint16_t(s);
          } else {
            v = uint16_t(state);
          }
          break;
        default:
          return Fail("Modbus Register not Present");
      }
      r.push_back(uint8_t(v >> 8));
      r.push_back(uint8_t(v));
    }
    return r;
  }
  Bytes Write(const Bytes& q, uint16_t a, uint16_t n) {
    Bytes data(q.begin() + 7, q.end());
    if (a == 15 && n == 1) {
      const uint16_t v = uint16_t(data[0] << 8 | data[1]);
      commands.push_back(v);
      if (!InBoot()) {
        if (v == 0x9999 && lastCmd_ == 0x5AA5 && !neverBoot) {
          state = -1;
          silent = silentAfterReset;
          image.clear();
        }
      } else if (v == 0xFFF2) {
        image.clear();
        next_ = 0;
        state = prgSteps.empty() ? int16_t(-5) : eBotPrgSteps;
      } else if (v == 0xFFF3 && state == -5) {
        Test();
      }
      lastCmd_ = v;
    } else if (state == -5 && a + n == 241) {
      tBlock b{a, uint16_t(n - 1), uint16_t(data[2 * (n - 1)] << 8 | data[2 * (n - 1) + 1]),
               Bytes(data.begin(), data.end() - 2)};
      blocks.push_back(b);
      if (b.tag == next_) {
        image.insert(image.end(), b.data.begin(), b.data.end());
        ++next_;
      } else if (b.tag + 1 != next_) {
        state = -4;
        return Fail("Modbus Illegal Data Value");
      }
    } else {
      return Fail("Modbus Register not Present");
    }
    return Bytes{q[0], 0x10, q[2], q[3], q[4], q[5]};
  }
  void Test() {
    if (image.size() < 8) {
      state = -2;
      return;
    }
    const uint16_t crc = vek::CrcofBin(image.data() + 4, int32_t(image.size() - 4), 0xFFFF);
    const uint16_t stamped = uint16_t(image[2] << 8 | image[0]);
    if (crc != stamped || stayAfterTest) {
      state = -2;
      return;
    }
    state = 0;
    appReg = uint16_t(image[6] | image[7] << 8);
    appCrc = crc;
    silent = silentAfterTest;
  }

  static constexpr int16_t eBotPrgSteps = -100;  // between 0xFFF2 and programming mode
  vek::IRetryClock* clock_;
  uint16_t lastCmd_ = 0;
  uint16_t next_ = 0;
};

}  // namespace vektest
