/*
 * TTxStats counts every transaction, keeps the total, last and longest duration, and counts
 * failures per error text in first-seen order; Text renders these with times in milliseconds.
 */
#include "comms/txstats.h"

#include <algorithm>
#include <cstdio>

namespace vek {

namespace {
// Milliseconds with one decimal, rounded to the nearest tenth.
std::string Ms(int64_t ns) {
  // Adding half a tenth rounds to the nearest tenth: 45250000 ns gives 453 tenths, printed "45.3
  // ms".
  const int64_t tenths = (ns + 50000) / 100000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%lld ms", static_cast<long long>(tenths / 10),
                static_cast<long long>(tenths % 10));
  return buf;
}
}  // namespace

void TTxStats::Add(int64_t ns, const std::string& error) {
  // Negative durations count as zero so the total and the maximum never go down.
  ns = std::max<int64_t>(ns, 0);
  ++count_;
  lastNs_ = ns;
  totalNs_ += ns;
  maxNs_ = std::max(maxNs_, ns);
  if (error.empty()) return;
  ++failed_;
  // Linear search keeps each error text's first position, which Text prints in order.
  auto it = std::find_if(failures_.begin(), failures_.end(),
                         [&](const auto& f) { return f.first == error; });
  if (it == failures_.end())
    failures_.emplace_back(error, 1);
  else
    ++it->second;
}

std::string TTxStats::Text() const {
  std::string s = "Transactions: " + std::to_string(count_);
  // With no transactions nothing else is shown, so the mean's division by zero never arises.
  if (count_ == 0) return s;
  s += ", failed: " + std::to_string(failed_);
  if (!failures_.empty()) {
    s += " (";
    for (size_t i = 0; i < failures_.size(); ++i) {
      if (i) s += ", ";
      s += failures_[i].first + ": " + std::to_string(failures_[i].second);
    }
    s += ")";
  }
  // The mean is an integer division of the total by the count.
  s += "; last " + Ms(lastNs_) + ", mean " + Ms(MeanNs()) + ", max " + Ms(maxNs_);
  return s;
}

}  // namespace vek
