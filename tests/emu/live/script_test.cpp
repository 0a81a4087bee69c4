// The scripted input pattern of the emulator's command line.
#include "vekemu/live/script.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "vekemu/options.h"

using vekemu::InputScript;

namespace {

// One change reported by the script: input number, new contact state (true closed) and the time in
// ms it falls due; the defaulted == lets whole vectors of changes be compared in one EXPECT_EQ.
struct Change {
  int n;
  bool on;
  int64_t at;
  friend bool operator==(const Change&, const Change&) = default;
};
using Changes = std::vector<Change>;

// Collects the changes RunUntil reports up to and including `until`, in the order reported; the
// script keeps its place, so a later call goes on from where this one stopped.
Changes RunTo(InputScript& s, int64_t until) {
  Changes c;
  s.RunUntil(until, [&](int n, bool on, int64_t at) { c.push_back({n, on, at}); });
  return c;
}

TEST(EmuScript, ParsesSteps) {
  // Times read as "2s" = 2000 ms, "1.5s" = 1500, "200ms" = 200 and a bare "0" = 0; "5-8" gives
  // First 5 and Last 8. A step with no '@' starts at 0, and a pulse with no '=' is 1000 ms wide.
  // The 16 is the highest input number allowed.
  auto s =
      InputScript::Parse("1:on@2s, 1:off@5s,3:pulse@1s/3s,5-8:pulse=200ms@0/1.5s,2:toggle", 16);
  ASSERT_EQ(s.Steps().size(), 5u);
  const auto& p = s.Steps()[3];
  EXPECT_EQ(p.First, 5);
  EXPECT_EQ(p.Last, 8);
  EXPECT_EQ(p.What, InputScript::Act::Pulse);
  EXPECT_EQ(p.Width, 200);
  EXPECT_EQ(p.At, 0);
  EXPECT_EQ(p.Every, 1500);
  EXPECT_EQ(s.Steps()[0].At, 2000);
  EXPECT_EQ(s.Steps()[2].Width, 1000);  // default pulse width
  EXPECT_EQ(s.Steps()[4].At, 0);
}

// Each bad pattern must throw EVekError whose text both names the problem and mentions "--inputs",
// so the user knows which option to fix.
TEST(EmuScript, RejectsBadPatternsWithAClearText) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"", "empty"},
      {"1on@2s", "INPUTS:ACTION"},
      {"0:on", "from 1 to 16"},
      {"17:on", "from 1 to 16"},
      {"4-2:on", "backwards"},
      {"1:blink", "none of on, off, toggle, pulse"},
      {"1:on@2x", "not a time"},
      {"1:on@-1s", "not a time"},
      {"1:on@1s/5ms", "every 10 ms"},
      {"1:on=5ms", "only a pulse"},
      {"1:on,,2:off", "empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      InputScript::Parse(c.text, 16);
      ADD_FAILURE() << "accepted";
    } catch (const vek::EVekError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("--inputs"), std::string::npos);
    }
  }
}

// Worked times: the 500 ms pulse on input 3 starts at 1000 and repeats every 3000, giving on 1000,
// off 1500, on 4000, off 4500, on 7000. Next() is the earliest due change, 1000, so nothing falls
// up to 999. Stopping at 4499 leaves the 4500 change for the next call, and stopping at 7000
// includes the change at exactly 7000.
TEST(EmuScript, RunsChangesInTimeOrder) {
  auto s = InputScript::Parse("1:on@2s,1:off@5s,3:pulse=500ms@1s/3s", 16);
  EXPECT_EQ(s.Next(), 1000);
  EXPECT_EQ(RunTo(s, 999), Changes{});
  EXPECT_EQ(RunTo(s, 4499),
            (Changes{{3, true, 1000}, {3, false, 1500}, {1, true, 2000}, {3, true, 4000}}));
  EXPECT_TRUE(s.On(1));
  EXPECT_TRUE(s.On(3));
  EXPECT_EQ(RunTo(s, 7000), (Changes{{3, false, 4500}, {1, false, 5000}, {3, true, 7000}}));
}

// Input 2 flips each second. Input 4's repeated "on" is reported only at 0, because the contact is
// already closed at 1000 and 2000.
TEST(EmuScript, ToggleAndRepeatedOnChangeOnlyWhenTheContactChanges) {
  auto s = InputScript::Parse("2:toggle@0/1s,4:on@0/1s", 8);
  EXPECT_EQ(RunTo(s, 2000),
            (Changes{{2, true, 0}, {4, true, 0}, {2, false, 1000}, {2, true, 2000}}));
}

// The highest input number depends on the model: the 753 accepts 36, the 381 rejects 9 and rtu
// rejects even 1. The "--inputs=" form is accepted too, and its text is kept unchanged in
// Dev.Inputs.
TEST(EmuScript, CommandLineChecksThePatternAgainstTheModel) {
  using vekemu::ParseCommandLine;
  EXPECT_NO_THROW(ParseCommandLine({"--model", "753", "--tcp", "0", "--inputs", "36:on"}));
  EXPECT_THROW(ParseCommandLine({"--model", "381", "--tcp", "0", "--inputs", "9:on"}),
               vek::EVekError);
  EXPECT_THROW(ParseCommandLine({"--model", "rtu", "--tcp", "0", "--inputs", "1:on"}),
               vek::EVekError);
  const auto c = ParseCommandLine({"--model", "494", "--tcp", "0", "--inputs=48:pulse@1s"});
  EXPECT_EQ(c.Dev.Inputs, "48:pulse@1s");
}

}  // namespace
