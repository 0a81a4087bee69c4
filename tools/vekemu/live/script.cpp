// The scripted input pattern of the command line.
#include "vekemu/live/script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/errors.h"

namespace vekemu {
namespace {

// Sentinel time for a step with no further start. Next() also returns it when no start and no
// pulse end is left.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// Smallest repeat period in milliseconds that Parse accepts after a '/'.
constexpr int64_t kMinEvery = 10;

// Strips only spaces and tabs at both ends. An all-blank piece gives an empty string, which Parse
// treats as an empty step.
std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

[[noreturn]] void Bad(const std::string& step, const std::string& why) {
  throw vek::EVekError("--inputs: '" + step + "': " + why);
}

// Converts a time text to whole milliseconds. "ms" must be tried before "s", or "500ms" would lose
// only its "s" and fail on "500m". A suffix is stripped only when something precedes it. Example:
// "1.5m" gives 1.5 * 60000 = 90000.
int64_t Time(const std::string& step, const std::string& text) {
  std::string num = text;
  double unit = 1;
  auto ends = [&](const char* suf) {
    const std::string s(suf);
    if (num.size() > s.size() && num.compare(num.size() - s.size(), s.size(), s) == 0) {
      num.resize(num.size() - s.size());
      return true;
    }
    return false;
  };
  if (ends("ms"))
    unit = 1;
  else if (ends("s"))
    unit = 1000;
  else if (ends("m"))
    unit = 60000;
  char* end = nullptr;
  const double v = std::strtod(num.c_str(), &end);
  // Rejects an empty number, trailing text, infinities, NaN, negatives and anything above 1e12 ms.
  // The upper bound keeps the rounded result well inside int64_t.
  if (num.empty() || *end || !std::isfinite(v) || v < 0 || v * unit > 1e12)
    Bad(step, "'" + text + "' is not a time such as 500ms, 2s or 1.5m");
  return static_cast<int64_t>(std::llround(v * unit));
}

// Parses a base-10 input number that must lie in 1..inputs, with no trailing characters.
int Input(const std::string& step, const std::string& text, int inputs) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < 1 || v > inputs)
    Bad(step, "input '" + text + "' is not a number from 1 to " + std::to_string(inputs));
  return static_cast<int>(v);
}

}  // namespace

// Splits the text on commas and parses each step in turn. A single trailing comma after at least
// one step is tolerated. Empty text, a leading comma or ",," throws.
InputScript InputScript::Parse(const std::string& text, int inputs) {
  InputScript s;
  if (inputs < 1) throw vek::EVekError("--inputs: this model has no alarm inputs");
  size_t pos = 0;
  // Uses "<=" so the last piece after the final comma is still read.
  while (pos <= text.size()) {
    // Clamping npos to the text size makes the last piece run to the end.
    const size_t comma = std::min(text.find(',', pos), text.size());
    const std::string step = Trim(text.substr(pos, comma - pos));
    pos = comma + 1;
    if (step.empty()) {
      if (comma >= text.size() && !s.steps_.empty()) break;
      Bad(text, "an empty step");
    }
    Step st;
    const auto colon = step.find(':');
    if (colon == std::string::npos) Bad(step, "expected INPUTS:ACTION[@TIME[/EVERY]]");
    const std::string ins = step.substr(0, colon);
    const auto dash = ins.find('-');
    // Without a dash, substr(0, npos) yields the whole text. "5-8" gives First 5 and Last 8.
    st.First = Input(step, ins.substr(0, dash), inputs);
    st.Last = dash == std::string::npos ? st.First : Input(step, ins.substr(dash + 1), inputs);
    if (st.Last < st.First) Bad(step, "the input range runs backwards");
    std::string rest = step.substr(colon + 1);
    std::string when;
    // The '@' part is cut off first, so in "pulse=200ms@0/1s" the width is "200ms" and the timing
    // is "0/1s".
    if (const auto at = rest.find('@'); at != std::string::npos)
      when = rest.substr(at + 1), rest = rest.substr(0, at);
    std::string width;
    if (const auto eq = rest.find('='); eq != std::string::npos)
      width = rest.substr(eq + 1), rest = rest.substr(0, eq);
    if (rest == "on")
      st.What = Act::On;
    else if (rest == "off")
      st.What = Act::Off;
    else if (rest == "toggle")
      st.What = Act::Toggle;
    else if (rest == "pulse")
      st.What = Act::Pulse;
    else
      Bad(step, "the action '" + rest + "' is none of on, off, toggle, pulse");
    // A pulse without "=TIME" keeps the default Width of 1000 ms.
    if (!width.empty()) {
      if (st.What != Act::Pulse) Bad(step, "only a pulse takes a width (pulse=300ms)");
      st.Width = Time(step, width);
      if (st.Width < 1) Bad(step, "a pulse lasts at least 1 ms");
    }
    // Without '@' the step starts at 0 and, with Every left at 0, runs once.
    if (!when.empty()) {
      const auto slash = when.find('/');
      st.At = Time(step, when.substr(0, slash));
      if (slash != std::string::npos) {
        st.Every = Time(step, when.substr(slash + 1));
        if (st.Every < kMinEvery) Bad(step, "a step repeats at most every 10 ms");
      }
    }
    s.steps_.push_back(st);
    if (comma >= text.size()) break;
  }
  // runs_ is kept parallel to steps_. Each step's first start is its At time.
  s.runs_.resize(s.steps_.size());
  for (size_t i = 0; i < s.steps_.size(); ++i) s.runs_[i].next = s.steps_[i].At;
  return s;
}

// Takes the earliest time over every step's next start and all of its pending pulse ends.
int64_t InputScript::Next() const {
  int64_t t = kNever;
  for (const auto& r : runs_) {
    t = std::min(t, r.next);
    for (int64_t off : r.offs) t = std::min(t, off);
  }
  return t;
}

// Keeps each input's scripted contact in bit n - 1 of state_. set is called only for inputs whose
// bit really changes, and toggle flips each input of the range on its own.
void InputScript::Apply(const Step& s, bool on, bool toggle, int64_t at,
                        const std::function<void(int, bool, int64_t)>& set) {
  for (int n = s.First; n <= s.Last; ++n) {
    const uint64_t b = uint64_t(1) << (n - 1);
    const bool was = (state_ & b) != 0;
    const bool now = toggle ? !was : on;
    if (now == was) continue;
    state_ = now ? state_ | b : state_ & ~b;
    set(n, now, at);
  }
}

// Each pass handles one due time, the earliest left, then asks Next() again. Progress is
// guaranteed because matching pulse ends are erased and each matching start moves to a later time
// or to kNever.
void InputScript::RunUntil(int64_t t, const std::function<void(int, bool, int64_t)>& set) {
  for (int64_t due = Next(); due <= t; due = Next()) {
    // Ends of pulses first, so that a pulse repeating right away closes the contact again.
    for (size_t i = 0; i < runs_.size(); ++i) {
      auto& offs = runs_[i].offs;
      for (size_t k = 0; k < offs.size();) {
        if (offs[k] == due) {
          // k is not advanced after an erase, so the element that moved into slot k is checked
          // next.
          offs.erase(offs.begin() + static_cast<long>(k));
          Apply(steps_[i], false, false, due, set);
        } else {
          ++k;
        }
      }
    }
    for (size_t i = 0; i < runs_.size(); ++i) {
      Run& r = runs_[i];
      if (r.next != due) continue;
      const Step& s = steps_[i];
      switch (s.What) {
        case Act::On:
          Apply(s, true, false, due, set);
          break;
        case Act::Off:
          Apply(s, false, false, due, set);
          break;
        case Act::Toggle:
          Apply(s, false, true, due, set);
          break;
        case Act::Pulse:
          Apply(s, true, false, due, set);
          // The end is queued even if the input was already on and Apply changed nothing. Example:
          // "3:pulse@1s/3s" closes input 3 at 1000, opens it at 2000 and closes it again at 4000.
          r.offs.push_back(due + s.Width);
          break;
      }
      // Every 0 means the step does not repeat.
      r.next = s.Every > 0 ? due + s.Every : kNever;
    }
  }
}

}  // namespace vekemu
