#pragma once
// Event records as text: the event type table, the time base and the event viewer's lines
// (the core model of the window Event1, "Vek Events").
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "common/datetime.h"
#include "models/vekevn.h"

namespace vek {

// Text of an event type ("SET", "ALARM", ..., "UNDEF").
const char* EventTypeText(uint16_t typ);
// System events (3-15) give one line; channel events one line per concerned channel.
constexpr bool IsSystemEvent(uint16_t typ) {
  return typ >= 3 && typ <= 15;
}
// 2000-01-01 00:00:00.000 + Dat days + Tim milliseconds.
TDateTime EventMoment(uint16_t dat, uint32_t tim);

class TEventLog {
 public:
  static constexpr size_t kMaxLines = 301;

  // Shows one event sample; Seq 0 shows nothing.
  void ShowEvent(const tVekEvn& e);
  // Shows one entry of a stored log.
  void ShowSekans(const tVekSek& s);
  // Adds "dd/mm/yy hh:nn:ss.zzz - " + text, first trimming the area to 300 lines.
  void AddEvent(const std::string& text, TDateTime moment);
  // "Clear" and window creation.
  void Clear();

  const std::deque<std::string>& Lines() const { return lines_; }
  std::string Text() const;  // lines joined with "\n"

  // The view's hooks: a line was added after `removed` lines were taken from the top; all
  // lines were cleared.
  std::function<void(const std::string& line, size_t removed)> OnAdd;
  std::function<void()> OnClear;

 private:
  std::deque<std::string> lines_;
};

}  // namespace vek
