// The layouts of the stored sequence record.
//
// The settings are kept per group of 16 inputs, one word per setting and group. The long group
// block (34 words) of the 7xx, 383 and 384 holds First Alarm, Momentary and Acknowledged (red,
// green, blue, the two flash bits, buzzer, output 1, output 2), the silence interlock, Ring
// Back and the automatic reset. The short block (30 words) of the 272, 381 and 382 has no blue
// and another order. After the blocks come the panel-wide options; two byte-wide options share
// one word, the first in its low byte.
#include "vekemu/live/seqrecord.h"

#include <cstddef>

namespace vekemu {
namespace {

using S = SeqConfig;
using Mask = uint64_t SeqConfig::*;

constexpr Mask kLongBlock[] = {
    &S::AlmRed, &S::AlmGrn, &S::AlmBlu, &S::AlmSld, &S::AlmBln, &S::AlmBuz, &S::AlmRo1,
    &S::AlmRo2, &S::MomRed, &S::MomGrn, &S::MomBlu, &S::MomSld, &S::MomBln, &S::MomBuz,
    &S::MomRo1, &S::MomRo2, &S::AckRed, &S::AckGrn, &S::AckBlu, &S::AckSld, &S::AckBln,
    &S::AckBuz, &S::AckRo1, &S::AckRo2, &S::SilLck, &S::RngRed, &S::RngGrn, &S::RngBlu,
    &S::RngSld, &S::RngBln, &S::RngBuz, &S::RngRo1, &S::RngRo2, &S::AutRes};
static_assert(std::size(kLongBlock) == 34);

constexpr Mask kShortBlock[] = {
    &S::AlmRed, &S::AlmGrn, &S::AlmSld, &S::AlmBln, &S::AlmBuz, &S::AlmRo1, &S::AlmRo2, &S::AckRed,
    &S::AckGrn, &S::AckSld, &S::AckBln, &S::AckBuz, &S::AckRo1, &S::AckRo2, &S::RngRed, &S::RngGrn,
    &S::RngSld, &S::RngBln, &S::RngBuz, &S::RngRo1, &S::RngRo2, &S::MomRed, &S::MomGrn, &S::MomSld,
    &S::MomBln, &S::MomBuz, &S::MomRo1, &S::MomRo2, &S::SilLck, &S::AutRes};
static_assert(std::size(kShortBlock) == 30);

template <size_t N>
void Groups(const std::vector<uint16_t>& w, const Mask (&block)[N], int groups, SeqConfig& s) {
  for (int g = 0; g < groups; ++g)
    for (size_t k = 0; k < N; ++k) s.*block[k] |= uint64_t(w[N * size_t(g) + k]) << (16 * g);
}

uint8_t Lo(uint16_t v) {
  return static_cast<uint8_t>(v);
}
uint8_t Hi(uint16_t v) {
  return static_cast<uint8_t>(v >> 8);
}

// Two byte-wide TstBtn / HrnBtn in one word.
void Buttons(uint16_t w, SeqConfig& s) {
  s.TstBtn = Lo(w), s.HrnBtn = Hi(w);
}

}  // namespace

SeqConfig DecodeSequence(const std::vector<uint16_t>& w) {
  SeqConfig s;
  switch (w.size()) {
    case 119:  // 7xx: three groups, options with the remote keys and the inversion
    case 117:  // 384: three groups, word-wide buttons, the inversion
    case 105:  // 753 with early firmware: three groups, timers and buttons only
      Groups(w, kLongBlock, 3, s);
      s.AlmTim = w[102], s.RngTim = w[103];
      if (w.size() == 117) {
        s.TstBtn = w[104], s.HrnBtn = w[105];
        s.InpInv = w[106] | uint64_t(w[107]) << 16 | uint64_t(w[108]) << 32;
      } else {
        Buttons(w[104], s);
      }
      if (w.size() == 119) {
        s.SelRst = Lo(w[105]), s.SelHrn = Hi(w[105]);
        s.SelTst = Lo(w[106]), s.SelAck = Hi(w[106]);
        s.SelUnm = Lo(w[107]);  // the high byte is reserved
        s.InpInv = w[108] | uint64_t(w[109]) << 16 | uint64_t(w[110]) << 32;
      }
      break;
    case 80:  // 383: two groups, then the inversion of inputs 1-16 and (a byte) 17-24
    case 74:
    case 71:  // 751, 752 with early firmware, 383 with early firmware: timers and buttons only
      Groups(w, kLongBlock, 2, s);
      s.AlmTim = w[68], s.RngTim = w[69];
      Buttons(w[70], s);
      if (w.size() != 71) s.InpInv = w[71] | uint64_t(Lo(w[72])) << 16;
      break;
    case 33:  // 272, 381, 382: one short group, byte-wide timers, the inversion
    case 32:  // the same without the inversion
      Groups(w, kShortBlock, 1, s);
      s.AlmTim = Lo(w[30]), s.RngTim = Hi(w[30]);
      Buttons(w[31], s);
      if (w.size() == 33) s.InpInv = w[32];
      break;
    default:
      break;
  }
  return s;
}

}  // namespace vekemu
