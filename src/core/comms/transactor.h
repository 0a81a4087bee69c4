#pragma once
// The seam between the typed Modbus operations and the transaction engine underneath.
// A request is the application data unit without checksum: slave address, function code,
// data. The reply is validated (address, exception, function, CRC on serial) and comes back
// starting with the slave address and function code, without CRC. Every failed check raises
// EVekError with the fixed text; a serial port failure raises eCommError.
#include <cstdint>
#include <vector>

namespace vek {

using Bytes = std::vector<uint8_t>;

class ITransactor {
 public:
  virtual ~ITransactor() = default;
  // log: trace this one transaction (operator actions); polling passes false.
  virtual Bytes ModTxRx(const Bytes& request, bool log) = 0;
  // The slave address every request carries in its first byte.
  virtual uint8_t ComNod() const = 0;
  // A transaction is running (the only lock of the single master).
  virtual bool ComBsy() const = 0;
};

}  // namespace vek
