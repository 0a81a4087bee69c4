// The emulator's reading of the stored sequence record, one case per layout, with words placed
// by hand at the record's offsets.
#include "vekemu/live/seqrecord.h"

#include <gtest/gtest.h>

using vekemu::DecodeSequence;
using vekemu::SeqConfig;

namespace {

struct LayoutCase {
  size_t words;
  std::vector<std::pair<size_t, uint16_t>> set;  // word index, value
  uint64_t almRed, rngBlu, autRes, momRo2, inpInv;
  uint16_t almTim, rngTim, tstBtn, hrnBtn;
  int selRst, selHrn, selTst, selAck, selUnm;
};

TEST(EmuSeqRecord, EveryLayoutPlacesItsFields) {
  const LayoutCase cases[] = {
      // 7xx, 119 words: AlmRed of groups 1 and 3, RngBlu (word 27) of group 2, AutRes (33) of
      // group 3, options from word 102.
      {119,
       {{0, 0x0001},
        {68, 0x8000},
        {34 + 27, 0x0100},
        {68 + 33, 0x0002},
        {102, 30},
        {103, 250},
        {104, 0x0827},
        {105, 0x0201},
        {106, 0x2F30},
        {107, 0xFF05},
        {108, 0x8001},
        {110, 0x8000}},
       0x0000'8000'0000'0001,
       0x0000'0000'0100'0000,
       0x0000'0002'0000'0000,
       0,
       0x8000'0000'8001,
       30,
       250,
       0x27,
       0x08,
       1,
       2,
       48,
       47,
       5},
      // 384, 117 words: word-wide buttons, inversion from word 106, no remote keys.
      {117,
       {{15, 0x00F0}, {104, 0x00FF}, {105, 0x0081}, {106, 1}, {107, 2}, {108, 0x8000}},
       0,
       0,
       0,
       0x00F0,
       0x8000'0002'0001,
       0,
       0,
       0xFF,
       0x81,
       0,
       0,
       0,
       0,
       0},
      // 753 early, 105 words: timers and buttons only.
      {105, {{102, 1}, {103, 2}, {104, 0x0701}}, 0, 0, 0, 0, 0, 1, 2, 0x01, 0x07, 0, 0, 0, 0, 0},
      // 383, 80 words: two groups, inversion 1-16 and a byte for 17-24.
      {80,
       {{34, 0x0004}, {68, 5}, {69, 6}, {70, 0x0102}, {71, 0x8001}, {72, 0x7F80}},
       0x0004'0000,
       0,
       0,
       0,
       0x0080'8001,
       5,
       6,
       0x02,
       0x01,
       0,
       0,
       0,
       0,
       0},
      {74, {{71, 0x0001}, {72, 0xFF01}}, 0, 0, 0, 0, 0x0001'0001, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      // 751 / 752 early, 383 early, 71 words: no inversion.
      {71, {{33, 0xFFFF}, {70, 0x0304}}, 0, 0, 0xFFFF, 0, 0, 0, 0, 0x04, 0x03, 0, 0, 0, 0, 0},
      // 272, 381, 382, 33 words: the short block (MomRo2 word 27, AutRes 29), byte timers.
      {33,
       {{0, 0x0003}, {27, 0x0010}, {29, 0x0200}, {30, 0x0A05}, {31, 0x0807}, {32, 0xC000}},
       0x0003,
       0,
       0x0200,
       0x0010,
       0xC000,
       5,
       10,
       0x07,
       0x08,
       0,
       0,
       0,
       0,
       0},
      {32, {{14, 0x0001}, {31, 0x0100}}, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    std::vector<uint16_t> w(c.words);
    for (const auto& [i, v] : c.set) w[i] = v;
    const SeqConfig s = DecodeSequence(w);
    EXPECT_EQ(s.AlmRed, c.almRed);
    EXPECT_EQ(s.RngBlu, c.rngBlu);
    EXPECT_EQ(s.AutRes, c.autRes);
    EXPECT_EQ(s.MomRo2, c.momRo2);
    EXPECT_EQ(s.InpInv, c.inpInv);
    EXPECT_EQ(s.AlmTim, c.almTim);
    EXPECT_EQ(s.RngTim, c.rngTim);
    EXPECT_EQ(s.TstBtn, c.tstBtn);
    EXPECT_EQ(s.HrnBtn, c.hrnBtn);
    EXPECT_EQ(s.SelRst, c.selRst);
    EXPECT_EQ(s.SelHrn, c.selHrn);
    EXPECT_EQ(s.SelTst, c.selTst);
    EXPECT_EQ(s.SelAck, c.selAck);
    EXPECT_EQ(s.SelUnm, c.selUnm);
  }
}

TEST(EmuSeqRecord, AnUnknownLengthGivesAnEmptyConfiguration) {
  for (size_t n : {0u, 31u, 118u, 120u}) {
    const SeqConfig s = DecodeSequence(std::vector<uint16_t>(n, 0xFFFF));
    EXPECT_EQ(s.AlmRed, 0u);
    EXPECT_EQ(s.TstBtn, 0);
  }
}

}  // namespace
