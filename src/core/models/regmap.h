#pragma once
// The register map of every model as data: which registers hold the configuration timers, the
// sequence record, the status or live image, the event samples and the remote inputs, how many
// words, with which operation and in which pieces. The layout is chosen by the application
// revision and the model's revision sets only.
#include <cstdint>
#include <string>
#include <vector>

#include "models/record.h"

namespace vek {

enum class eModel { m271, m272, m381, m382, m383, m384, m751, m752, m753, m493, m494, mDir3 };

// The typed Modbus operations a block is moved with.
enum class eOp {
  None,
  ModRead,
  ModReadLong,
  ModReadMulti,
  ModReadMultiPart,
  ModWrite,
  ModWriteLong,
  ModWriteMulti,
  ModWriteMultiPart,
  ModWrite4,
  ModWriteCoil,
};
const char* OpName(eOp op);

// What a block holds.
enum class eBlock {
  Timers,    // SetTmo/ClrTmo (with HrnSel/BelSel on older small panels, pulse times on the 493)
  Sequence,  // alarm-sequence record at 128
  Status,    // status record with the clock at 48 (or the 272 revision 1 image at 32)
  Live,      // short live image at 32 of the small panels
  Events,    // newest event sample(s) at 2560
  Remote,    // remote input record at 3328 (7xx DX)
};

// One register block of one model for a set of revisions.
struct tRegBlock {
  eModel model;
  eBlock kind;
  tRevSet revs;        // revisions this row applies to ...
  bool anyRev;         // ... or every revision (rows are tried in order, the first match wins)
  uint16_t reg;        // first register
  uint16_t words;      // record length in registers
  const char* record;  // record type name
  eOp read, write;
  uint16_t readPiece;   // ModReadMultiPart piece size; 0 = one operation
  uint16_t writePiece;  // ModWriteMultiPart piece size; 0 = one operation
  bool threePieces;     // moved in three plain operations (ThreePieces)
};

// Identity and folders of one model.
struct tModelInfo {
  eModel model;
  const char* name;  // "Vek753", "Karv55", ...
  uint16_t fid;      // BotMod (the whole BotReg for the 271)
  int inputs;
  uint16_t flagReg;  // register holding StaFlg (its low 3 bits are the EEPROM state)
  bool longUndef;    // the EEPROM state "Undefined" rather than "Undef"
  const char* folder;
  const char* config;
  const char* firmware;
  const char* prodini;
};

const std::vector<tModelInfo>& ModelTable();
const tModelInfo& ModelInfo(eModel m);
const std::vector<tRegBlock>& RegisterMap();

// The block of kind k for model m at application revision appSof; nullptr when the model
// or that revision has none (never request it then: the image stays zero).
const tRegBlock* FindBlock(eModel m, eBlock k, int appSof);

// One plain multi-register transfer.
struct tPiece {
  uint16_t reg;
  uint16_t words;
  friend bool operator==(const tPiece&, const tPiece&) = default;
};
// Three-piece rule for a record of `words` registers at reg (bytes B = 2 * words):
// floor(B/6) words, floor(B/6) words, the rest.
std::vector<tPiece> ThreePieces(uint16_t reg, uint16_t words);
// The blocks of a transfer in parts of at most `piece` registers, spread evenly as the part
// transfers send them (119 words in parts of 32: 30, 30, 30, 29); piece 0: one transfer.
std::vector<tPiece> PartPieces(uint16_t reg, uint16_t words, uint16_t piece);
// The reads (write = false) or writes of a block, piece by piece.
std::vector<tPiece> PiecesOf(const tRegBlock& b, bool write);

}  // namespace vek
