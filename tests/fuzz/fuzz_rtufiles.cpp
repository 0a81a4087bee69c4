// libFuzzer target for the replies the RTU file manager takes from the device. The first byte
// picks what the rest is (its low two bits, so seeds can start with a readable digit):
//   0  the reply to a block write: bytes 1-5 are the file, 24-bit address and count sent,
//      the rest the reply (ParseRtuWriteReply)
//   1  the reply to a block read: byte 1 the count asked for, the rest the reply as the
//      transaction engine hands it over (ModReadFileRtu)
//   2  a slot descriptor: the rest as registers, shown as a grid row
//   3  a file whose RTU checksum is computed
// Every failure must be an EVekError with a text; anything else is a finding. A count taken
// from a write reply must lie in 1..sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "common/errors.h"
#include "comms/modops.h"
#include "rtu/rtufiles.h"

namespace {

class ReplyTx : public vek::ITransactor {
 public:
  vek::Bytes reply;
  vek::Bytes ModTxRx(const vek::Bytes&, bool) override { return reply; }
  uint8_t ComNod() const override { return 1; }
  bool ComBsy() const override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int mode = data[0] & 3;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  try {
    if (mode == 0) {
      if (rest.size() < 5) return 0;
      const uint8_t f = rest[0], n = rest[4];
      const uint32_t a = uint32_t(rest[1]) << 16 | rest[2] << 8 | rest[3];
      const vek::Bytes r(rest.begin() + 5, rest.end());
      const uint8_t took = vek::ParseRtuWriteReply(r, f, a, n);
      if (took == 0 || took > n) abort();
    } else if (mode == 1) {
      if (rest.empty()) return 0;
      const uint8_t n = uint8_t(rest[0] % 245);
      ReplyTx tx;
      tx.reply.assign(rest.begin() + 1, rest.end());
      vek::TModOps ops(tx);
      std::vector<uint8_t> buf(n);
      if (ops.ModReadFileRtu(0xF1, 0, n, buf, false) != n) abort();
    } else if (mode == 2) {
      std::vector<uint16_t> regs;
      for (size_t i = 0; i + 1 < rest.size(); i += 2)
        regs.push_back(uint16_t(rest[i] << 8 | rest[i + 1]));
      const auto cells = vek::RtuDescriptorCells(vek::RtuDescriptor(regs));
      for (const auto& c : cells)
        if (c.empty()) abort();
    } else {
      (void)vek::RtuFileChecksum(rest);
    }
  } catch (const vek::EVekError& e) {
    if (!e.what() || !*e.what()) abort();
  }
  return 0;
}
