#pragma once
// The typed Modbus operations of the master: registers, 32-bit values, blocks, coils,
// discrete inputs and the diagnostic echo. Each builds its request, hands it to ModTxRx,
// checks the payload and converts it. Registers travel high byte first; 32-bit values as two
// registers, low word first. Single-register writes go out as function 0x10 with a count of 1.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "comms/transactor.h"

namespace vek {

// The test groups of the port window that mirror traced operations.
enum class tDiagGroup {
  Coils,      // 0x01 / 0x02
  ReadRegs,   // 0x03 / 0x04
  WriteRegs,  // 0x10
  WriteReg,   // "0x06" (sent as 0x10)
  WriteCoil,  // 0x05
  Echo,       // 0x08
};

// The values of a request the mirror shows, whichever fields a group shows them in.
enum class tDiagField {
  Address,  // start address, or the one address of a single write
  Count,    // number of registers or inputs
  Value,    // the value sent: coil or register value, the echo's request
  Reply,    // the value the echo returned
};

// The port window's diagnostic pages, told what a traced operation sent and got; the window
// decides where each value shows.
class IModDiag {
 public:
  virtual ~IModDiag() = default;
  // "Log Simulation Flow" is ticked: every transaction is traced and mirrored.
  virtual bool LogFlow() const = 0;
  virtual void ClearValues(tDiagGroup g) = 0;
  virtual void AddValues(tDiagGroup g, const std::string& line) = 0;
  virtual void SetField(tDiagGroup g, tDiagField f, const std::string& text) = 0;
  // Copy the "Transmit:" / "Receive:" texts into the group's "Query:" / "Result:".
  virtual void CopyQuery(tDiagGroup g) = 0;
};

// A record sent in pieces tells how far it is before each piece, so that a long read or write
// shows "piece k of n"; the user may give up between two transactions.
class IPieceProgress {
 public:
  virtual ~IPieceProgress() = default;
  // Before piece k (from 1) of n; write: the pieces are being written.
  virtual void Piece(int k, int n, bool write) = 0;
  // The run of pieces is over, done or failed.
  virtual void PiecesDone() = 0;
  // Asked before every transaction: true once when the user gave up; the transaction is then
  // not sent and the operation raises "User-Break...".
  virtual bool Cancelled() = 0;
};

class TModOps {
 public:
  explicit TModOps(ITransactor& tx, IModDiag* diag = nullptr) : tx_(tx), diag_(diag) {}
  void SetDiag(IModDiag* diag) { diag_ = diag; }
  ITransactor& Transactor() { return tx_; }
  void SetProgress(IPieceProgress* p) { progress_ = p; }

  // A run of n pieces sent by the caller's own loop: Step(k) before piece k; the progress hears
  // the end when the run leaves its scope, also on an error.
  class TPieces {
   public:
    TPieces(TModOps& ops, int n, bool write) : ops_(ops), n_(n), write_(write) {}
    ~TPieces();
    TPieces(const TPieces&) = delete;
    TPieces& operator=(const TPieces&) = delete;
    void Step(int k);

   private:
    TModOps& ops_;
    int n_;
    bool write_;
    bool told_ = false;
  };

  // Registers (function 0x03 unless named otherwise). Addresses: the low 16 bits are sent.
  uint16_t ModRead(uint32_t a, bool log);
  uint32_t ModReadLong(uint32_t a, bool log);
  void ModReadMulti(uint32_t a, int32_t n, std::span<uint16_t> buffer, bool log);
  void ModReadMultiPart(uint32_t a, int32_t n, std::span<uint16_t> buffer, int32_t part, bool log);
  void ModReadMulti0x04(uint32_t a, int32_t n, std::span<uint16_t> buffer, bool log);
  // Coils (0x01) and discrete inputs (0x02): ceil(n/8) packed bytes, bit 0 = first.
  void ModReadCoils(uint16_t a, int32_t n, std::span<uint8_t> buffer, bool log);
  void ModReadInputs(uint16_t a, int32_t n, std::span<uint8_t> buffer, bool log);
  void ModWriteCoil(uint16_t a, uint8_t value, bool log);
  void ModWriteCoil(uint16_t a, bool on, bool log);
  void ModWrite(uint32_t a, uint16_t value, bool log);
  void ModWrite2(uint32_t a, uint16_t d1, uint16_t d2, bool log);
  void ModWrite4(uint32_t a, uint16_t d1, uint16_t d2, uint16_t d3, uint16_t d4, bool log);
  void ModWriteLong(uint32_t a, uint32_t value, bool log);
  void ModWriteMulti(uint32_t a, int32_t n, std::span<const uint16_t> buffer, bool log);
  void ModWriteMultiPart(uint32_t a, int32_t n, std::span<const uint16_t> buffer, int32_t part,
                         bool log);
  uint16_t ModEcho(uint16_t sub, uint16_t value, bool log);

  // Device file records, the event log by sequence number and boot-loader blocks.
  void ModReadFile(int32_t f, int32_t a, int32_t n, std::span<uint8_t> buffer, bool log);
  void ModWriteFile(int32_t f, int32_t a, int32_t n, std::span<const uint8_t> buffer, bool log);
  uint8_t ModReadFileRtu(uint8_t f, uint32_t a, uint8_t n, std::span<uint8_t> buffer, bool log);
  uint8_t ModWriteFileRtu(uint8_t f, uint32_t a, uint8_t n, std::span<const uint8_t> buffer,
                          bool log);
  uint8_t ModReadSekans(uint32_t s, uint8_t n, std::span<uint8_t> buffer, bool log);
  // c registers = 2c bytes of buffer, sent in buffer order, then the tag as the last register.
  void ModWriteBooter(uint16_t a, uint16_t c, std::span<const uint8_t> buffer, uint16_t tag,
                      bool log);

 private:
  bool Traced(bool log) const;
  // Every request goes out here: not at all once the user gave up.
  Bytes Tx(const Bytes& q, bool log);
  Bytes Head(uint8_t fn) const;
  void ReadRegs(uint8_t fn, uint32_t a, int32_t n, std::span<uint16_t> buffer, bool log, bool trace,
                bool copyAlways);
  void WriteRegs(uint32_t a, int32_t n, std::span<const uint16_t> buffer, bool log);
  void ReadBits(uint8_t fn, uint16_t a, int32_t n, std::span<uint8_t> buffer, bool log);

  ITransactor& tx_;
  IModDiag* diag_;
  IPieceProgress* progress_ = nullptr;
};

// Sizes of the blocks ModReadMultiPart / ModWriteMultiPart send: n in blocks of at most part,
// spread evenly (119 in parts of 32 -> 30, 30, 30, 29).
std::vector<int32_t> PartSplit(int32_t n, int32_t part);

}  // namespace vek
