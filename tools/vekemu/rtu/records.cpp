/*
 * Keeps the RTU's live register records. Reset fills the error record, the eleven socket records
 * and the key words from the device options. Refresh rewrites all sixteen clock words from the
 * device clock plus offsetMs_. Written takes a clock set, which changes offsetMs_ for every later
 * Refresh, and takes the system commands on 785. ReadCheck refuses any read that covers the
 * configured fail register. A reboot calls Promote before the device restarts.
 */
#include "vekemu/rtu/records.h"

#include "vekemu/device/device.h"

namespace vekemu {

namespace {

constexpr int64_t kDayMs = 86'400'000;

// Low word first: 0x0100007F puts 0x007F in reg and 0x0100 in reg + 1.
void Put32(Device& d, uint16_t reg, uint32_t v) {
  d.SetReg(reg, uint16_t(v & 0xFFFF));
  d.SetReg(uint16_t(reg + 1), uint16_t(v >> 16));
}

int64_t WallMs(const Device& d) {
  // The device clock without any offset set by the master's own clock writes.
  return d.ClockMs();
}

}  // namespace

void RtuRecords::Reset(Device& d) {
  const RtuOptions& o = d.Options().Rtu;
  for (uint16_t i = 0; i < rtu::kErrWords; ++i) d.SetReg(uint16_t(rtu::kErr + i), o.Errors[i]);
  for (uint16_t k = 0; k < rtu::kSockets; ++k) {
    // Each socket has kSocStride (16) registers, of which only the first 12 are written, so socket
    // 2 starts at 1024 + 32 = 1056. A socket whose option state is 0 shows zeros in its remote
    // identity, address, port and counters.
    const uint16_t b = uint16_t(rtu::kSoc + rtu::kSocStride * k);
    const uint16_t sta = o.Sockets[k];
    d.SetReg(b + 0, uint16_t(k + 1));                              // SocIdf
    d.SetReg(b + 1, sta);                                          // SocSta
    d.SetReg(b + 2, uint16_t(0x0100 + k + 1));                     // TrnNum
    d.SetReg(b + 3, uint16_t(sta ? 10 + k : 0));                   // RemIdf
    Put32(d, b + 4, sta ? 0x0100007Fu + (uint32_t(k) << 24) : 0);  // 127.0.0.1+k
    d.SetReg(b + 6, uint16_t(sta ? 50000 + k : 0));                // RemPor
    d.SetReg(b + 7, 0x00A5);                                       // PtcNum
    Put32(d, b + 8, sta ? uint32_t(1000 * (k + 1)) : 0);           // TrnCnt
    Put32(d, b + 10, sta ? uint32_t(k) : 0);                       // TrnErr
  }
  for (uint16_t i = 0; i < rtu::kKeyWords; ++i) d.SetReg(uint16_t(rtu::kKeys + i), 0);
}

void RtuRecords::Refresh(Device& d, int64_t) {
  const int64_t wall = WallMs(d);
  // The master's offset can put the clock before zero, so the value is held at 0. For example, sys
  // 90,061,000 ms gives day 1, 3,661,000 ms of the day and RtcSec 3661.
  const int64_t sys = wall + offsetMs_ < 0 ? 0 : wall + offsetMs_;
  const RtuOptions& o = d.Options().Rtu;
  Put32(d, rtu::kTim + 0, uint32_t(sys % kDayMs));  // TimBas: ms of the day
  d.SetReg(rtu::kTim + 2, uint16_t(sys / kDayMs));  // TimDat: days since 2000
  d.SetReg(rtu::kTim + 3, 0);
  Put32(d, rtu::kTim + 4, uint32_t(sys % kDayMs / 1000));  // RtcSec: seconds of the day
  d.SetReg(rtu::kTim + 6, uint16_t(sys / kDayMs));         // RtcDat
  d.SetReg(rtu::kTim + 7, 0);
  const int64_t irg = wall < 0 ? 0 : wall;  // IRIG-B follows the host's clock
  Put32(d, rtu::kTim + 8, uint32_t(irg % kDayMs));
  d.SetReg(rtu::kTim + 10, uint16_t(irg / kDayMs));
  for (uint16_t i = 11; i < 15; ++i) d.SetReg(uint16_t(rtu::kTim + i), 0);
  d.SetReg(rtu::kTim + 15, o.IrigQuality);
}

void RtuRecords::Written(Device& d, uint16_t reg, uint16_t cnt, int64_t nowMs) {
  const auto covers = [&](uint16_t r) { return r >= reg && r - reg < cnt; };
  // The clock is taken only when the day word is written, so writing the two second words alone
  // changes nothing yet. Day 1, second 3661 gives (86,400 + 3661) × 1000 = 90,061,000 ms.
  if (covers(rtu::kAdj + 2)) {
    // Seconds of the day (low word first) and days since 2000: the new clock.
    const int64_t sec = int64_t(d.Reg(rtu::kAdj)) | int64_t(d.Reg(rtu::kAdj + 1)) << 16;
    const int64_t set = (int64_t(d.Reg(rtu::kAdj + 2)) * 86'400 + sec) * 1000;
    offsetMs_ = set - WallMs(d);
    d.Note("clock set to day " + std::to_string(d.Reg(rtu::kAdj + 2)) + " second " +
           std::to_string(sec));
  }
  // Every command is recorded, known or not. A reboot promotes first, then clears 785, shows 153
  // in error word 14 and restarts. The other known commands leave their answer in 785; an unknown
  // one leaves 0.
  if (covers(rtu::kSys)) {
    const uint16_t c = d.Reg(rtu::kSys);
    commands_.push_back(c);
    switch (c) {
      case rtu::kReboot:
        Promote(d, nowMs);
        d.SetReg(rtu::kSys, 0);
        d.SetReg(rtu::kErr + 14, 153);
        d.Restart(nowMs, false);
        break;
      case rtu::kPipes:
        d.SetReg(rtu::kSys, 153);
        break;
      case rtu::kNetwork:
        d.SetReg(rtu::kSys, 164);
        break;
      case rtu::kSafe:
        d.SetReg(rtu::kSys, 151);
        d.SetReg(rtu::kErr + 14, 151);
        break;
      default:
        d.Note("unknown system command " + std::to_string(c));
        d.SetReg(rtu::kSys, 0);
        break;
    }
  }
}

int RtuRecords::ReadCheck(Device& d, uint16_t reg, uint16_t cnt) {
  const int f = d.Options().Rtu.FailReg;
  // A negative FailReg turns the check off; otherwise any read range that covers it gets 4 instead
  // of 0.
  if (f >= 0 && f >= reg && f - reg < cnt) {
    d.Note("read of register " + std::to_string(f) + " refused (--rtu-fail)");
    return 4;
  }
  return 0;
}

std::unique_ptr<Behaviour> MakeRtu() {
  return std::make_unique<RtuRecords>();
}

}  // namespace vekemu
