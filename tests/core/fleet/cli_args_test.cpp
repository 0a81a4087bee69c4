// vekcli inventory and apply on the command line: what they take and what they refuse.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli.h"

namespace {

// Splits on whitespace only, so no argument in these cases can hold a space.
std::vector<std::string> Split(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> v;
  for (std::string w; in >> w;) v.push_back(w);
  return v;
}

TEST(FleetCliArgs, OptionsOfInventoryAndApply) {
  // Options may follow the positional plan file.
  auto o = vek::ParseCli(Split("inventory plan.ini --csv"));
  EXPECT_EQ(o.command, "inventory");
  EXPECT_EQ(o.args, std::vector<std::string>{"plan.ini"});
  EXPECT_TRUE(o.csv);
  o = vek::ParseCli(Split("apply plan.ini --store --json --out rep"));
  EXPECT_TRUE(o.store);
  EXPECT_TRUE(o.json);
  EXPECT_FALSE(o.dryRun);
  EXPECT_EQ(o.out, "rep");
  // --dry-run on its own is accepted for apply.
  EXPECT_TRUE(vek::ParseCli(Split("apply plan.ini --dry-run")).dryRun);
}

TEST(FleetCliArgs, RefusedCommandLines) {
  // Each line must be refused with exactly this text; 'detect' shows the combined message for a
  // command that takes neither --csv nor --dry-run.
  const struct {
    const char* args;
    const char* error;
  } cases[] = {
      {"inventory", "wrong number of arguments for 'inventory'"},
      {"apply a.ini b.ini", "wrong number of arguments for 'apply'"},
      {"--port /dev/ttyUSB0 inventory plan.ini",
       "inventory: the plan names the links; --port and --tcp do not apply"},
      {"--tcp 1.2.3.4 apply plan.ini",
       "apply: the plan names the links; --port and --tcp do not apply"},
      {"inventory plan.ini --json --csv", "inventory: give --json or --csv, not both"},
      {"inventory plan.ini --store", "--store and --dry-run apply to 'apply' only"},
      {"apply plan.ini --csv", "--csv applies to 'inventory' only"},
      {"apply plan.ini --store --dry-run", "apply: --dry-run writes nothing, so --store cannot be"},
      {"inventory plan.ini --out x",
       "--out applies to 'config read', 'calib read', 'report', 'sniff' and 'apply' only"},
      {"--port p detect --dry-run",
       "--csv applies to 'inventory', --store and --dry-run to 'apply' only"},
      {"apply plan.ini --csv=1", "option --csv takes no value"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.args);
    try {
      // Acceptance is a failure; an exception type other than EUsage is not caught and fails the
      // test.
      vek::ParseCli(Split(tc.args));
      ADD_FAILURE() << "accepted";
    } catch (const vek::EUsage& e) {
      EXPECT_EQ(std::string(e.what()), tc.error);
    }
  }
}

}  // namespace
