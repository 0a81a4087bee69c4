// The line tap (see tap.h).
#include "vekemu/wire/tap.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "vekemu/wire/pty.h"

namespace vekemu {

TapTimeline::TapTimeline(const LineFormat& line)
    : char_(line.CharUs()), gap_(line.FrameGapUs()) {}

void TapTimeline::Put(const uint8_t* p, size_t n, bool fromMaster, int64_t nowUs) {
  if (n == 0) return;
  const int dir = fromMaster ? 1 : 0;
  // A piece that follows the sender's previous one within the frame gap continues its frame.
  const bool continues = dir == lastDir_ && senderEndUs_ >= 0 && nowUs - senderEndUs_ < gap_;
  int64_t start = nowUs;
  if (freeUs_ >= 0) start = std::max(nowUs, continues ? freeUs_ : freeUs_ + gap_);
  freeUs_ = start + int64_t(n) * char_;
  q_.emplace_back(freeUs_, Bytes(p, p + n));
  senderEndUs_ = (continues ? std::max(nowUs, senderEndUs_) : nowUs) + int64_t(n) * char_;
  lastDir_ = dir;
}

int64_t TapTimeline::Next() const {
  return q_.empty() ? -1 : q_.front().first;
}

Bytes TapTimeline::Take(int64_t nowUs) {
  Bytes out;
  while (!q_.empty() && q_.front().first <= nowUs) {
    out.insert(out.end(), q_.front().second.begin(), q_.front().second.end());
    q_.pop_front();
  }
  return out;
}

LineTap::LineTap(const std::string& path, const LineFormat& line) : line_(line) {
  // The slave is ours for as long as the tap lives (RawPty keeps it open); the listener opens
  // it through the link.
  pty_ = std::make_unique<RawPty>(line, path);
  master_ = pty_->Master();
}

LineTap::~LineTap() = default;

const std::string& LineTap::SlavePath() const {
  return pty_->Name();
}

size_t LineTap::Flush(int64_t nowUs) {
  const Bytes b = line_.Take(nowUs);
  size_t done = 0;
  while (done < b.size()) {
    const ssize_t w = write(master_, b.data() + done, b.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    break;  // full (nobody reads the tap) or gone: the rest is lost
  }
  return b.size() - done;
}

}  // namespace vekemu
