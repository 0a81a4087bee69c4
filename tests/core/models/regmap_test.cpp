// The register map per model and revision: which record, how many words, which pieces.
#include <gtest/gtest.h>

#include "models/vekmodels.h"

namespace {

using namespace vek;

// Expected sequence block for one model at one application revision: the record name, the word
// count and the read and write piece layouts. An empty writes list means the write layout is
// expected to equal the read layout.
struct SeqCase {
  eModel model;
  int appSof;
  const char* record;  // nullptr: no sequence record
  uint16_t words;
  std::vector<tPiece> reads, writes;
};

// Blocks of at most 32 registers, spread evenly.
const std::vector<tPiece> k32x119 = {{128, 30}, {158, 30}, {188, 30}, {218, 29}};
// Built by the same rule as k32x119. 105 words need ceil(105/32) = 4 pieces, each of ceil(105/4) =
// 27 words, and the last takes the remaining 105 - 81 = 24. Each start is the previous start plus
// its size, beginning at register 128.
const std::vector<tPiece> k32x105 = {{128, 27}, {155, 27}, {182, 27}, {209, 24}};

// A 71-word record is split two ways here. m752 rev 3 gets pieces of at most 32 (24, 24, 23),
// while m383 rev 4 gets the three-piece layout (23, 23, 25). m384 alone reads in two pieces of at
// most 64 but writes in four of at most 32. Rows with a null record expect FindBlock to return no
// block for that revision.
TEST(RegisterMap, SequenceRecordByRevision) {
  const SeqCase cases[] = {
      {eModel::m753, 8, "tVek753is8", 105, k32x105, k32x105},
      {eModel::m753, 9, "tVek752isa", 119, k32x119, k32x119},
      {eModel::m752, 0, "tVek752isa", 119, k32x119, k32x119},  // no application: full layout
      {eModel::m752,
       3,
       "tVek752is8",
       71,
       {{128, 24}, {152, 24}, {176, 23}},
       {{128, 24}, {152, 24}, {176, 23}}},
      {eModel::m751, 9, "tVek752isa", 119, k32x119, k32x119},
      {eModel::m384,
       1,
       "tVek384isa",
       117,
       {{128, 59}, {187, 58}},
       {{128, 30}, {158, 30}, {188, 30}, {218, 27}}},
      {eModel::m383,
       8,
       "tVek383isa",
       80,
       {{128, 26}, {154, 26}, {180, 28}},
       {{128, 26}, {154, 26}, {180, 28}}},
      {eModel::m383, 11, "tVek383isa", 80, {{128, 26}, {154, 26}, {180, 28}}, {}},
      {eModel::m383, 4, "tVek383is4", 71, {{128, 23}, {151, 23}, {174, 25}}, {}},
      {eModel::m383, 6, "tVek383is7", 74, {{128, 24}, {152, 24}, {176, 26}}, {}},
      {eModel::m383, 12, nullptr, 0, {}, {}},
      {eModel::m272, 9, "tVek272isa", 33, {{128, 11}, {139, 11}, {150, 11}}, {}},
      {eModel::m272, 2, "tVek272is7", 32, {{128, 10}, {138, 10}, {148, 12}}, {}},
      {eModel::m272, 1, nullptr, 0, {}, {}},
      {eModel::m381, 11, "tVek272isa", 33, {{128, 11}, {139, 11}, {150, 11}}, {}},
      {eModel::m381, 42, "tVek272is7", 32, {{128, 10}, {138, 10}, {148, 12}}, {}},
      {eModel::m382, 17, "tVek272isa", 33, {{128, 11}, {139, 11}, {150, 11}}, {}},
      {eModel::m382, 16, nullptr, 0, {}, {}},
      {eModel::m271, 5, nullptr, 0, {}, {}},
  };
  for (const auto& c : cases) {
    // Model name and revision prefix every failure message, so a failing row can be told apart
    // from the others.
    const std::string at =
        std::string(ModelInfo(c.model).name) + " rev " + std::to_string(c.appSof);
    const tRegBlock* b = FindBlock(c.model, eBlock::Sequence, c.appSof);
    // A row with no record expects no block; continue skips the field checks, which would
    // otherwise dereference null.
    if (!c.record) {
      EXPECT_EQ(b, nullptr) << at;
      continue;
    }
    // ASSERT rather than EXPECT, so a missing block ends the test before b is dereferenced below.
    ASSERT_NE(b, nullptr) << at;
    EXPECT_STREQ(b->record, c.record) << at;
    // Every sequence block in the table starts at register 128, which is also the first start in
    // each piece list.
    EXPECT_EQ(b->reg, 128) << at;
    EXPECT_EQ(b->words, c.words) << at;
    EXPECT_EQ(PiecesOf(*b, false), c.reads) << at;
    // PiecesOf with true gives the write layout; rows that leave writes empty expect the read
    // pieces again.
    EXPECT_EQ(PiecesOf(*b, true), c.writes.empty() ? c.reads : c.writes) << at;
  }
}

// The same model can place a block differently by revision. m272 has Status at 32 for rev 1 but at
// 48 for rev 9, and Timers at 16 with 4 words or at 18 with 2. Timer and event rows carry no
// record name, so only their register and word count are checked.
TEST(RegisterMap, StatusAndTimerBlocks) {
  struct Case {
    eModel model;
    int appSof;
    eBlock kind;
    uint16_t reg, words;
    const char* record;
  };
  const Case cases[] = {
      {eModel::m753, 9, eBlock::Status, 48, 37, "tVek753sta"},
      {eModel::m752, 9, eBlock::Status, 48, 26, "tVek752sta"},
      {eModel::m751, 9, eBlock::Status, 48, 26, "tVek751sta"},
      {eModel::m384, 2, eBlock::Status, 48, 38, "tVek384sta"},
      {eModel::m383, 8, eBlock::Status, 48, 26, "tVek383sta"},
      {eModel::m272, 1, eBlock::Status, 32, 14, "tVek272sta"},
      {eModel::m272, 9, eBlock::Status, 48, 14, "tVek272sta"},
      {eModel::m272, 11, eBlock::Live, 32, 9, "tVek272rtu"},
      {eModel::m381, 9, eBlock::Status, 48, 14, "tVek272sta"},
      {eModel::m381, 12, eBlock::Live, 32, 9, "tVek272rtu"},
      {eModel::m382, 17, eBlock::Live, 32, 9, "tVek272rtu"},
      {eModel::m382, 17, eBlock::Status, 48, 14, "tVek272sta"},
      {eModel::m271, 3, eBlock::Live, 32, 6, "tVek271sim"},
      {eModel::m493, 1, eBlock::Status, 48, 25, "tVek493sta"},
      {eModel::m494, 5, eBlock::Status, 48, 7, "tVek494sta"},
      {eModel::m753, 9, eBlock::Timers, 16, 2, nullptr},
      {eModel::m383, 1, eBlock::Timers, 16, 2, nullptr},
      {eModel::m272, 9, eBlock::Timers, 18, 2, nullptr},
      {eModel::m272, 1, eBlock::Timers, 16, 4, nullptr},
      {eModel::m382, 17, eBlock::Timers, 18, 2, nullptr},
      {eModel::m382, 3, eBlock::Timers, 16, 4, nullptr},
      {eModel::m271, 3, eBlock::Timers, 16, 4, nullptr},
      {eModel::m493, 1, eBlock::Timers, 18, 6, nullptr},
      {eModel::m494, 1, eBlock::Timers, 18, 2, nullptr},
      {eModel::m753, 9, eBlock::Events, 2560, 13, nullptr},
      {eModel::m494, 9, eBlock::Events, 2560, 52, nullptr},
      {eModel::m753, 9, eBlock::Remote, 3328, 8, "tVek753dxs"},
      {eModel::m751, 9, eBlock::Remote, 3328, 6, "tVek752dxs"},
  };
  for (const auto& c : cases) {
    // The block kind goes into the failure label as its integer value.
    const std::string at = std::string(ModelInfo(c.model).name) + " rev " +
                           std::to_string(c.appSof) + " kind " + std::to_string(int(c.kind));
    const tRegBlock* b = FindBlock(c.model, c.kind, c.appSof);
    // Every row here expects a block, so a null result stops the test before the dereference.
    ASSERT_NE(b, nullptr) << at;
    EXPECT_EQ(b->reg, c.reg) << at;
    EXPECT_EQ(b->words, c.words) << at;
    // The record name is compared only for rows that give one.
    if (c.record) {
      EXPECT_STREQ(b->record, c.record) << at;
    }
  }
  // These lookups expect no block. m752 rev 9 has Status but no Live block, and m272 rev 11 has
  // Live (listed above) but no Status block.
  EXPECT_EQ(FindBlock(eModel::m752, eBlock::Live, 9), nullptr);
  EXPECT_EQ(FindBlock(eModel::m272, eBlock::Status, 11), nullptr);
}

// The record named by the map has the size the map transfers.
TEST(RegisterMap, WordsMatchRecordSizes) {
  // Each count equals the words that the tables above give the same record, for example 119 for
  // tVek752isa and 38 for tVek384sta.
  EXPECT_EQ(RegsOf<tVek752isa>(), 119u);
  EXPECT_EQ(RegsOf<tVek753is8>(), 105u);
  EXPECT_EQ(RegsOf<tVek752is8>(), 71u);
  EXPECT_EQ(RegsOf<tVek384isa>(), 117u);
  EXPECT_EQ(RegsOf<tVek383isa>(), 80u);
  EXPECT_EQ(RegsOf<tVek383is7>(), 74u);
  EXPECT_EQ(RegsOf<tVek383is4>(), 71u);
  EXPECT_EQ(RegsOf<tVek272isa>(), 33u);
  EXPECT_EQ(RegsOf<tVek272is7>(), 32u);
  EXPECT_EQ(RegsOf<tVek384sta>(), 38u);
  EXPECT_EQ(RegsOf<tVek493sta>(), 25u);
  EXPECT_EQ(RegsOf<tVek494sta>(), 7u);
}

// The piece count is ceil(words/piece), each piece holds ceil(words/count) and the last takes the
// rest. For example, 65/32 gives 3 pieces of ceil(65/3) = 22, with the last at 65 - 44 = 21,
// starting at 128, 150 and 172. So 33/32 splits as 17 and 16 rather than 32 and 1, and a piece
// size of 0 leaves all words in one piece.
TEST(RegisterMap, PartPiecesAreSpreadEvenly) {
  const struct {
    uint16_t words, piece;
    std::vector<tPiece> pieces;
  } cases[] = {
      {119, 32, {{128, 30}, {158, 30}, {188, 30}, {218, 29}}},
      {117, 64, {{128, 59}, {187, 58}}},
      {64, 32, {{128, 32}, {160, 32}}},
      {65, 32, {{128, 22}, {150, 22}, {172, 21}}},
      {32, 32, {{128, 32}}},
      {33, 32, {{128, 17}, {145, 16}}},
      {1, 32, {{128, 1}}},
      {119, 0, {{128, 119}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PartPieces(128, c.words, c.piece), c.pieces) << c.words << "/" << c.piece;
}

// The first two pieces take words/3 rounded down and the last takes the rest. 71 gives 23, 23 and
// 71 - 46 = 25, starting at 128, 151 and 174; 32 gives 10, 10 and 12; 33 divides evenly into 11s.
TEST(RegisterMap, ThreePieceRule) {
  EXPECT_EQ(ThreePieces(128, 32), (std::vector<tPiece>{{128, 10}, {138, 10}, {148, 12}}));
  EXPECT_EQ(ThreePieces(128, 33), (std::vector<tPiece>{{128, 11}, {139, 11}, {150, 11}}));
  EXPECT_EQ(ThreePieces(128, 71), (std::vector<tPiece>{{128, 23}, {151, 23}, {174, 25}}));
}

// SetOutputBit sets or clears one bit of the word: setting bit 0 of 0x00F0 gives 0x00F1, and
// clearing bit 4 gives 0x00E0. The paths carry a leading backslash, escaped in the literals.
TEST(RegisterMap, IdentityAndCodes) {
  EXPECT_EQ(ModelInfo(eModel::m271).fid, 17174);
  EXPECT_EQ(ModelInfo(eModel::m753).fid, 0x8A);
  EXPECT_EQ(ModelInfo(eModel::m494).fid, 110);
  EXPECT_EQ(ModelInfo(eModel::m272).flagReg, 35);
  EXPECT_EQ(ModelInfo(eModel::m384).flagReg, 51);
  EXPECT_STREQ(ModelInfo(eModel::m752).prodini, "\\Vek7xxProd.ini");
  EXPECT_STREQ(ModelInfo(eModel::m383).config, "\\Vek383\\Config");
  EXPECT_EQ(xCmdErsEep, 0x5A5E);
  EXPECT_EQ(xCmdErsCal, 23132);
  EXPECT_EQ(xCmdBrnCal, 30547);
  EXPECT_STREQ(Vek7xxVariant(140), "-DX");
  EXPECT_STREQ(Vek7xxVariant(120), "-EX");
  EXPECT_STREQ(Vek7xxVariant(101), "-MX");
  EXPECT_EQ(EepText(EepOf(0x0011), false), "Good");
  EXPECT_EQ(EepText(EepOf(0x0003), false), "Undef");
  EXPECT_EQ(EepText(0, true), "Undefined");
  EXPECT_EQ(SetOutputBit(0x00F0, 0, true), 0x00F1);
  EXPECT_EQ(SetOutputBit(0x00F0, 4, false), 0x00E0);
}

// Has tests one revision number for membership. Values outside a set, including 255 and -1, are
// not members, and cVek384Dly holds none at all.
TEST(RegisterMap, RevisionSets) {
  EXPECT_TRUE(cVek753is8.Has(8));
  EXPECT_FALSE(cVek753is8.Has(9));
  EXPECT_FALSE(cVek752is8.Has(0));
  EXPECT_TRUE(cVek272Isa.Has(42));
  EXPECT_FALSE(cVek272Isa.Has(11));
  EXPECT_TRUE(cVek381Isa.Has(16));
  EXPECT_FALSE(cVek381Isa.Has(12));
  EXPECT_TRUE(cVek383Dly.Has(11));
  EXPECT_TRUE(cVek384Dly.Empty());
  EXPECT_FALSE(cVek383Isa.Has(255));
  EXPECT_FALSE(cVek383Isa.Has(-1));
}

}  // namespace
