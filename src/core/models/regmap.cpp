// The per-model register map (see regmap.h).
#include "models/regmap.h"

#include <stdexcept>

#include "comms/modops.h"
#include "models/dir3type.h"
#include "models/vek271type.h"
#include "models/vek381type.h"
#include "models/vek382type.h"
#include "models/vek383type.h"
#include "models/vek384type.h"
#include "models/vek493type.h"
#include "models/vek751type.h"
#include "models/vek752type.h"
#include "models/vek753type.h"

namespace vek {

// Every enumerator has a case and each case returns, so "?" is reached only for a value outside
// the enumerators, such as one cast from an integer.
const char* OpName(eOp op) {
  switch (op) {
    case eOp::None:
      return "-";
    case eOp::ModRead:
      return "ModRead";
    case eOp::ModReadLong:
      return "ModReadLong";
    case eOp::ModReadMulti:
      return "ModReadMulti";
    case eOp::ModReadMultiPart:
      return "ModReadMultiPart";
    case eOp::ModWrite:
      return "ModWrite";
    case eOp::ModWriteLong:
      return "ModWriteLong";
    case eOp::ModWriteMulti:
      return "ModWriteMulti";
    case eOp::ModWriteMultiPart:
      return "ModWriteMultiPart";
    case eOp::ModWrite4:
      return "ModWrite4";
    case eOp::ModWriteCoil:
      return "ModWriteCoil";
  }
  return "?";
}

// Built once on first call as a function-local static and returned by reference. Row fields follow
// tModelInfo's order: model, name, fid, inputs, flagReg, longUndef, folder, config, firmware,
// prodini. The three 7xx rows share one prodini.
const std::vector<tModelInfo>& ModelTable() {
  static const std::vector<tModelInfo> t = {
      {eModel::m271, "Vek271", cVek271Bid, 16, cRegFlgOld, true, cVek271Model, cVek271Config,
       cVek271Firmware, cVek271Prodini},
      {eModel::m272, "Vek272", cVek272Fid, 16, cRegFlgOld, true, cVek272Model, cVek272Config,
       cVek272Firmware, cVek272Prodini},
      {eModel::m381, "Vek381", cVek381Fid, 8, cRegFlgOld, true, cVek381Model, cVek381Config,
       cVek381Firmware, cVek381Prodini},
      {eModel::m382, "Vek382", cVek382Fid, 16, cRegFlgOld, true, cVek382Model, cVek382Config,
       cVek382Firmware, cVek382Prodini},
      {eModel::m383, "Vek383", cVek383Fid, 24, cRegStaFlg, false, cVek383Model, cVek383Config,
       cVek383Firmware, cVek383Prodini},
      {eModel::m384, "Vek384", cVek384Fid, 36, cRegStaFlg, false, cVek384Model, cVek384Config,
       cVek384Firmware, cVek384Prodini},
      {eModel::m751, "Vek751", cVek751Fid, 24, cRegStaFlg, false, cVek751Model, cVek751Config,
       cVek751Firmware, cVek7xxProdini},
      {eModel::m752, "Vek752", cVek752Fid, 32, cRegStaFlg, false, cVek752Model, cVek752Config,
       cVek752Firmware, cVek7xxProdini},
      {eModel::m753, "Vek753", cVek753Fid, 36, cRegStaFlg, false, cVek753Model, cVek753Config,
       cVek753Firmware, cVek7xxProdini},
      {eModel::m493, "Karv55", cVek493Fid, 48, cRegStaFlg, false, cVek493Model, cVek493Config,
       cVek493Firmware, cVek493Prodini},
      {eModel::m494, "Loma60", cVek494Fid, 48, cRegStaFlg, false, cVek494Model, cVek494Config,
       cVek494Firmware, cVek494Prodini},
      {eModel::mDir3, "Dorn9000", cDir3Fid, 0, 0, false, cDir3Model, "", cLpt1Firmware,
       cDir3Prodini},
  };
  return t;
}

// Linear search; an eModel with no row throws, so a new enumerator needs a row in ModelTable.
const tModelInfo& ModelInfo(eModel m) {
  for (const auto& i : ModelTable())
    if (i.model == m) return i;
  throw std::logic_error("unknown model");
}

namespace {

using M = eModel;
using K = eBlock;
// Has is false for every revision, so a row with kNone can match only when its anyRev is true.
constexpr tRevSet kNone{};

// Row helpers: a block read and written whole, in parts, or in three pieces.
tRegBlock Whole(M m, K k, tRevSet revs, bool any, uint16_t reg, uint16_t words, const char* rec,
                eOp wr = eOp::None) {
  // Read as one ModReadMulti. With no write op given the row is read-only, and piece sizes 0 make
  // PartPieces return the whole block as a single transfer.
  return {m, k, revs, any, reg, words, rec, eOp::ModReadMulti, wr, 0, 0, false};
}
tRegBlock Parts(M m, tRevSet revs, bool any, uint16_t words, const char* rec, uint16_t rd,
                uint16_t wr) {
  // Always a Sequence block at cRegIsa, moved in part transfers of rd registers on read and wr on
  // write.
  return {m,
          K::Sequence,
          revs,
          any,
          cRegIsa,
          words,
          rec,
          eOp::ModReadMultiPart,
          eOp::ModWriteMultiPart,
          rd,
          wr,
          false};
}
tRegBlock Three(M m, tRevSet revs, uint16_t words, const char* rec) {
  // anyRev is false, so only the revisions in revs match. threePieces makes PiecesOf ignore the
  // piece sizes for both directions.
  return {m, K::Sequence, revs, false, cRegIsa, words, rec, eOp::ModReadMulti, eOp::ModWriteMulti,
          0, 0,           true};
}
tRegBlock Write(M m, K k, uint16_t reg, uint16_t words, const char* rec) {
  // Write-only with no read op, and it matches every revision of the model.
  return {m, k, kNone, true, reg, words, rec, eOp::None, eOp::ModWriteMulti, 0, 0, false};
}

std::vector<tRegBlock> Build() {
  // Row order matters, because FindBlock returns the first matching row.
  std::vector<tRegBlock> t;
  const auto timers = eOp::ModWriteMulti;
  // 7xx family.
  struct F7 {
    M m;
    tRevSet is8;
    const char* rec8;
    uint16_t words8;
    uint16_t sta;
    const char* staRec;
    uint16_t dxs;
    const char* dxsRec;
  };
  // The 751 row reuses the 752's sequence and remote record names and word counts; only its status
  // record name is its own.
  const F7 f7[] = {{M::m753, cVek753is8, "tVek753is8", 105, 37, "tVek753sta", 8, "tVek753dxs"},
                   {M::m752, cVek752is8, "tVek752is8", 71, 26, "tVek752sta", 6, "tVek752dxs"},
                   {M::m751, cVek751is8, "tVek752is8", 71, 26, "tVek751sta", 6, "tVek752dxs"}};
  for (const auto& f : f7) {
    t.push_back(Whole(f.m, K::Timers, kNone, true, cRegSetTmo, 2, "SetTmo,ClrTmo", timers));
    // The revision-limited is8 row comes before the any-revision 119-word row, so revisions in
    // f.is8 get the older record and every other revision gets tVek752isa.
    t.push_back(Parts(f.m, f.is8, false, f.words8, f.rec8, 32, 32));
    t.push_back(Parts(f.m, kNone, true, 119, "tVek752isa", 32, 32));
    t.push_back(Whole(f.m, K::Status, kNone, true, cRegStatus, f.sta, f.staRec));
    t.push_back(Whole(f.m, K::Events, kNone, true, cRegEvent, 13, "tVekEvn"));
    t.push_back(Write(f.m, K::Remote, cRegDxs, f.dxs, f.dxsRec));
  }
  // 384.
  t.push_back(Whole(M::m384, K::Timers, kNone, true, cRegSetTmo, 2, "SetTmo,ClrTmo", timers));
  // Reads go in parts of up to 64 registers and writes in parts of up to 32.
  t.push_back(Parts(M::m384, kNone, true, 117, "tVek384isa", 64, 32));
  t.push_back(Whole(M::m384, K::Status, kNone, true, cRegStatus, 38, "tVek384sta"));
  t.push_back(Whole(M::m384, K::Events, kNone, true, cRegEvent, 13, "tVekEvn"));
  // 383.
  t.push_back(Whole(M::m383, K::Timers, kNone, true, cRegSetTmo, 2, "SetTmo,ClrTmo", timers));
  // No 383 sequence row is anyRev, so a revision outside all three sets has no Sequence block and
  // FindBlock returns nullptr.
  t.push_back(Three(M::m383, cVek383is4, 71, "tVek383is4"));
  t.push_back(Three(M::m383, cVek383is7, 74, "tVek383is7"));
  t.push_back(Three(M::m383, cVek383Isa, 80, "tVek383isa"));
  t.push_back(Whole(M::m383, K::Status, kNone, true, cRegStatus, 26, "tVek383sta"));
  t.push_back(Whole(M::m383, K::Events, kNone, true, cRegEvent, 13, "tVekEvn"));
  // Small panels: the timers move to 18-19 with the sequence record.
  struct FS {
    M m;
    tRevSet isa, inv;
  };
  // The 382 uses the same set for isa and inv.
  const FS fs[] = {{M::m382, cVek382Isa, cVek382Isa},
                   {M::m381, cVek381Isa, cVek381Inv},
                   {M::m272, cVek272Isa, cVek272Inv}};
  for (const auto& f : fs) {
    // This row is placed before the any-revision four-word row, so revisions in f.isa get the
    // two-word timers at cRegSetTm2 and all others get HrnSel through ClrTmo at cRegSetTmo.
    t.push_back(Whole(f.m, K::Timers, f.isa, false, cRegSetTm2, 2, "SetTmo,ClrTmo", timers));
    t.push_back(
        Whole(f.m, K::Timers, kNone, true, cRegSetTmo, 4, "HrnSel,BelSel,SetTmo,ClrTmo", timers));
    t.push_back(Three(f.m, f.inv, 33, "tVek272isa"));
    // For the 382 inv equals isa, so the 33-word row above would always match first and this row
    // would never be reached; it is skipped for that model.
    if (f.m != M::m382) t.push_back(Three(f.m, f.isa, 32, "tVek272is7"));
  }
  t.push_back(Whole(M::m382, K::Live, kNone, true, cRegLive, 9, "tVek272rtu"));
  t.push_back(Whole(M::m382, K::Status, kNone, true, cRegStatus, 14, "tVek272sta"));
  // Only revisions in cVek381Isa have a status block; any other 381 revision has none.
  t.push_back(Whole(M::m381, K::Status, cVek381Isa, false, cRegStatus, 14, "tVek272sta"));
  t.push_back(Whole(M::m381, K::Live, kNone, true, cRegLive, 9, "tVek272rtu"));
  // For revisions in cVek272Old, 14 status words are read from cRegLive, the same start as the
  // nine-word Live row below.
  t.push_back(Whole(M::m272, K::Status, cVek272Old, false, cRegLive, 14, "tVek272sta"));
  t.push_back(Whole(M::m272, K::Status, cVek272Isa, false, cRegStatus, 14, "tVek272sta"));
  t.push_back(Whole(M::m272, K::Live, kNone, true, cRegLive, 9, "tVek272rtu"));
  t.push_back(
      Whole(M::m271, K::Timers, kNone, true, cRegSetTmo, 4, "HrnSel,BelSel,SetTmo,ClrTmo", timers));
  // The 271 has only Timers and Live rows, so a Sequence or Status lookup for it returns nullptr.
  t.push_back(Whole(M::m271, K::Live, kNone, true, cRegLive, 6, "tVek271sim"));
  // Rack modules.
  t.push_back(Whole(M::m493, K::Timers, kNone, true, cReg493Tmr, 6,
                    "SetTmo,ClrTmo,PulTim,PulTi1,PulTi2,PulTi3", timers));
  t.push_back(Whole(M::m493, K::Status, kNone, true, cRegStatus, 25, "tVek493sta"));
  // 52 words are four 13-word tVekEvn samples read in one transfer.
  t.push_back(Whole(M::m493, K::Events, kNone, true, cRegEvent, 52, "4 x tVekEvn"));
  t.push_back(Whole(M::m494, K::Timers, kNone, true, cReg494Tmr, 2, "SetTmo,ClrTmo", timers));
  // The only Status row with a write operation.
  t.push_back(
      Whole(M::m494, K::Status, kNone, true, cRegStatus, 7, "tVek494sta", eOp::ModWriteMulti));
  t.push_back(Whole(M::m494, K::Events, kNone, true, cRegEvent, 52, "4 x tVekEvn"));
  // mDir3 gets no rows, so every FindBlock lookup for it returns nullptr.
  return t;
}

}  // namespace

const std::vector<tRegBlock>& RegisterMap() {
  static const std::vector<tRegBlock> t = Build();
  return t;
}

// appSof outside 0..255 matches only anyRev rows, because Has returns false for it.
const tRegBlock* FindBlock(eModel m, eBlock k, int appSof) {
  for (const auto& b : RegisterMap())
    if (b.model == m && b.kind == k && (b.anyRev || b.revs.Has(appSof))) return &b;
  return nullptr;
}

std::vector<tPiece> ThreePieces(uint16_t reg, uint16_t words) {
  // (2 * words) / 6 is floor(words / 3). For 80 words, a = 26, giving pieces of 26, 26 and 28 at
  // reg, reg + 26 and reg + 52. For 33 words the pieces are 11, 11 and 11.
  const uint16_t a = uint16_t((2 * words) / 6);
  return {{reg, a}, {uint16_t(reg + a), a}, {uint16_t(reg + 2 * a), uint16_t(words - 2 * a)}};
}

std::vector<tPiece> PartPieces(uint16_t reg, uint16_t words, uint16_t piece) {
  if (piece == 0) return {{reg, words}};
  // The very blocks ModReadMultiPart and ModWriteMultiPart send: evenly spread, not filled up.
  std::vector<tPiece> out;
  uint16_t at = reg;
  // Each piece starts where the previous one ended, so the pieces are contiguous from reg.
  for (int32_t n : PartSplit(words, piece)) {
    out.push_back({at, uint16_t(n)});
    at = uint16_t(at + n);
  }
  return out;
}

std::vector<tPiece> PiecesOf(const tRegBlock& b, bool write) {
  // The three-piece split takes precedence over the part sizes and is the same for reading and
  // writing.
  if (b.threePieces) return ThreePieces(b.reg, b.words);
  // The direction chooses the piece size; the 384's sequence block, for example, is read in parts
  // of up to 64 registers but written in parts of up to 32.
  return PartPieces(b.reg, b.words, write ? b.writePiece : b.readPiece);
}

}  // namespace vek
