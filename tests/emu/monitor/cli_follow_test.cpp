// vekcli's "events --follow" over the emulated 494 in-process: the log is read by sequence
// number in blocks of six records; reads follow each other at once while they bring whole
// blocks, and the pause between reads comes only once the log has been read to its end. What
// the unit held before is summed up by its newest event.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "cli/cli.h"
#include "cli/climon.h"
#include "monitorrig.h"

namespace {

// Stops at the first pause the command asks for.
class StopAtFirstWait : public IPollControl {
 public:
  int64_t now = 0;
  int waits = 0;
  int64_t NowUs() override { return now; }
  std::string Stamp() override { return "+" + std::to_string(now / 1000); }
  bool WaitUntil(int64_t) override {
    ++waits;
    return false;
  }
  bool Stopped() override { return waits > 0; }
};

TEST(CliFollow, Vek494LogIsReadWithoutPausesWhileBlocksAreFull) {
  int64_t now = 0;
  vekemu::Device dev(*vekemu::FindModel("494"), Options("", now, 0, 40, -1));
  EmuTransactor tx(dev, now);
  auto link = std::make_shared<vektest::CountingLinkControl>();
  link->open = true;
  const tCliLink l{std::shared_ptr<ITransactor>(&tx, [](ITransactor*) {}), link,
                   std::make_shared<EmuClock>(tx)};
  StopAtFirstWait poll;
  std::ostringstream out;
  CollectingReport report;
  RunMonitorCli(ParseCli({"--tcp", "h", "events", "--follow"}), l, report, out, poll);
  std::istringstream in(out.str());
  std::vector<std::string> lines;
  for (std::string s; std::getline(in, s);) lines.push_back(s);
  // The 40 events of the history and the power-up come six a read, oldest first: the newest
  // (the power-up) is known only once every block was read, and all of that before the one pause.
  ASSERT_EQ(lines.size(), 1u) << out.str();
  EXPECT_NE(lines[0].find(" Seq=41 POWER"), std::string::npos) << lines[0];
  EXPECT_EQ(poll.waits, 1);
  // The unit was identified once: one read of the boot identity (register 0).
  int idents = 0;
  for (const auto& [t, q] : tx.sent) idents += q.at(1) == 0x03 && q.at(2) == 0 && q.at(3) == 0;
  EXPECT_EQ(idents, 1);
}

}  // namespace
