#pragma once
// A scripted input pattern given on the command line (--inputs): which input contacts close
// and open when, counted from the emulator's start.
//
//   SCRIPT = STEP { "," STEP }
//   STEP   = INPUTS ":" ACTION [ "@" TIME [ "/" TIME ] ]
//   INPUTS = N | N "-" M             (inputs 1 .. the model's count)
//   ACTION = "on" | "off" | "toggle" | "pulse" [ "=" TIME ]   (a pulse lasts 1 s by default)
//   TIME   = number with "ms", "s" or "m" (a plain number is milliseconds), e.g. 500ms, 1.5s
//
// "@T" is the first time (default 0), "/P" repeats the step every P (at least 10 ms).
// Example: "1:on@2s,1:off@5s,3:pulse@1s/3s,5-8:pulse=200ms@0/1s".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vekemu {

class InputScript {
 public:
  enum class Act : uint8_t { On, Off, Toggle, Pulse };
  struct Step {
    int First = 1, Last = 1;
    Act What = Act::On;
    int64_t At = 0, Every = 0, Width = 1000;
  };

  InputScript() = default;
  // Raises vek::EVekError with a clear text for a bad pattern.
  static InputScript Parse(const std::string& text, int inputs);

  bool Empty() const { return steps_.empty(); }
  const std::vector<Step>& Steps() const { return steps_; }

  // Time of the next change, relative to the start (INT64_MAX: none left).
  int64_t Next() const;
  // Carries out every change due at relative time t or earlier, in time order; set(n, on, at)
  // is called for every input whose scripted contact changes.
  void RunUntil(int64_t t, const std::function<void(int, bool, int64_t)>& set);
  // The scripted contact of input n (1-based).
  bool On(int n) const { return n >= 1 && n <= 64 && ((state_ >> (n - 1)) & 1); }

 private:
  struct Run {
    int64_t next = 0;           // next start of the step (INT64_MAX: done)
    std::vector<int64_t> offs;  // pending ends of pulses
  };
  void Apply(const Step& s, bool on, bool toggle, int64_t at,
             const std::function<void(int, bool, int64_t)>& set);

  std::vector<Step> steps_;
  std::vector<Run> runs_;
  uint64_t state_ = 0;
};

}  // namespace vekemu
