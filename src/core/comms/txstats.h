#pragma once
// Counters of the transactions on the link, as general Modbus tools show them: how many ran,
// how many failed and with which error text, and the last, mean and longest transaction time.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vek {

class TTxStats {
 public:
  // One transaction that took ns; error is its error text (empty when it succeeded).
  void Add(int64_t ns, const std::string& error);
  void Reset() { *this = TTxStats(); }

  int Count() const { return count_; }
  int Failed() const { return failed_; }
  // Failures by error text, in the order each text first came.
  const std::vector<std::pair<std::string, int>>& Failures() const { return failures_; }
  int64_t LastNs() const { return lastNs_; }
  int64_t MeanNs() const { return count_ ? totalNs_ / count_ : 0; }
  int64_t MaxNs() const { return maxNs_; }

  // "Transactions: 0" before the first, else e.g. "Transactions: 12, failed: 3 (No Response:
  // 2, Result CRC error: 1); last 45.2 ms, mean 38.0 ms, max 120.4 ms".
  std::string Text() const;

 private:
  int count_ = 0;
  int failed_ = 0;
  std::vector<std::pair<std::string, int>> failures_;
  int64_t lastNs_ = 0, totalNs_ = 0, maxNs_ = 0;
};

}  // namespace vek
