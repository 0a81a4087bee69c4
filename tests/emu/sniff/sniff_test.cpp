// The bus monitor against the emulator: vekcli is the master on the emulator's pseudo-terminal
// while "vekcli sniff" listens on its tap. What the sniffer prints matches what the master did
// (count, addresses, functions, values), a reply with a bad CRC is shown as such and the next
// transaction decoded right, and a reply that comes after the master's window is shown as late.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "emuproc.h"
#include "tempdir.h"
#include "vekcliproc.h"

namespace {

using emutest::CliProcess;
using emutest::EmuProcess;
using emutest::LinesOf;
using emutest::WaitFor;

// One JSON line of the sniffer, taken apart (the sniffer writes its fields in a fixed order
// with plain values, so a pattern reads them).
struct HeardTx {
  int node = -1, function = -1;
  std::string request, reply, decoded, error;
  double replyMs = -1;
};

HeardTx Parse(const std::string& line) {
  static const std::regex re(
      R"re(\{"time": "\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}", "node": (\d+), "function": (\d+), "request": (null|"[0-9A-F ]*"), "reply": (null|"[0-9A-F ]*"), "replyMs": (null|[0-9.]+), "decoded": "((?:[^"\\]|\\.)*)", "error": (null|"[^"]*")\})re");
  std::smatch m;
  HeardTx h;
  if (!std::regex_match(line, m, re)) {
    ADD_FAILURE() << "not a sniffer line: " << line;
    return h;
  }
  const auto text = [](const std::string& v) { return v == "null" ? "" : v.substr(1, v.size() - 2); };
  h.node = std::stoi(m[1]);
  h.function = std::stoi(m[2]);
  h.request = text(m[3]);
  h.reply = text(m[4]);
  h.replyMs = m[5] == "null" ? -1 : std::stod(m[5]);
  h.decoded = m[6];
  h.error = text(m[7]);
  return h;
}

// The registers of a read reply ("01 03 04 00 11 00 22 CRC CRC") as the master prints them.
std::vector<std::string> Registers(const std::string& reply) {
  std::vector<int> b;
  for (size_t i = 0; i + 1 < reply.size(); i += 3) b.push_back(std::stoi(reply.substr(i, 2), nullptr, 16));
  std::vector<std::string> v;
  for (size_t i = 3; i + 3 < b.size(); i += 2) v.push_back(std::to_string(b[i] << 8 | b[i + 1]));
  return v;
}

class Rig {
 public:
  explicit Rig(std::vector<std::string> emuArgs)
      : tap_(home_.Path("tap")), emu_([&] {
          emuArgs.insert(emuArgs.end(), {"--pty", "--tap", home_.Path("tap")});
          return emuArgs;
        }()) {}
  const std::string& Pty() const { return emu_.Ready(); }
  // The sniffer on the tap, once it says it listens.
  CliProcess& Sniff(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--port", tap_, "--json"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("sniff");
    sniff_ = std::make_unique<CliProcess>(args);
    EXPECT_TRUE(WaitFor([&] { return sniff_->Err().find("Listening on ") != std::string::npos; }))
        << sniff_->Err();
    return *sniff_;
  }
  // The master's run to the end.
  emutest::CliRun Master(std::vector<std::string> args) {
    std::vector<std::string> all = {"--port", Pty()};
    all.insert(all.end(), args.begin(), args.end());
    CliProcess p(all);
    emutest::CliRun r;
    r.status = p.Wait();
    r.out = p.Out();
    r.err = p.Err();
    return r;
  }
  // The sniffer's lines once there are n, after Ctrl-C.
  std::vector<HeardTx> Heard(size_t n, std::string* stats = nullptr) {
    EXPECT_TRUE(WaitFor([&] { return LinesOf(sniff_->Out()).size() >= n; })) << sniff_->Out();
    sniff_->Signal(SIGINT);
    EXPECT_EQ(sniff_->Wait(), 0);
    std::vector<HeardTx> v;
    for (const std::string& l : LinesOf(sniff_->Out())) v.push_back(Parse(l));
    if (stats) *stats = sniff_->Err();
    return v;
  }

 private:
  vektest::TempHome home_;
  std::string tap_;
  EmuProcess emu_;
  std::unique_ptr<CliProcess> sniff_;
};

TEST(Sniff, TheLinesMatchTheMastersTransactions) {
  Rig rig({"--model", "753", "--node", "1"});
  ASSERT_FALSE(rig.Pty().empty());
  rig.Sniff();
  // Identification at the service address, then polls and a command at the unit's own.
  const auto detect = rig.Master({"detect"});
  ASSERT_EQ(detect.status, 0) << detect.err;
  const auto polls = rig.Master({"--node", "1", "--blind", "500", "read", "48", "37", "--repeat",
                                 "3", "--interval", "0"});
  ASSERT_EQ(polls.status, 0) << polls.err;
  ASSERT_EQ(rig.Master({"--node", "1", "write", "15", "0"}).status, 0);
  ASSERT_EQ(rig.Master({"--node", "1", "write", "15", "$5AA5"}).status, 0);
  ASSERT_EQ(rig.Master({"--node", "1", "write-coil", "0xB004", "on"}).status, 0);

  // detect: 0 (boot identity), 2, 1, 3, 15, 13, 11-12, 14 = 8 reads at $EE.
  std::string stats;
  const auto heard = rig.Heard(8 + 3 + 3, &stats);
  ASSERT_EQ(heard.size(), 14u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(heard[i].node, 238) << i;
    EXPECT_EQ(heard[i].function, 3) << i;
    EXPECT_EQ(heard[i].error, "") << i;
  }
  EXPECT_EQ(heard[0].decoded, "753@238 read boot identity 0: 8A.101 Vek753-MX");
  EXPECT_EQ(heard[7].decoded, "753@238 read address 14: address 1");
  // The polls: the values the master printed are the ones the sniffer heard.
  const auto printed = LinesOf(polls.out);
  ASSERT_EQ(printed.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const HeardTx& h = heard[8 + i];
    EXPECT_EQ(h.node, 1);
    EXPECT_EQ(h.function, 3);
    EXPECT_EQ(h.request.substr(0, 17), "01 03 00 30 00 25");
    EXPECT_EQ(h.error, "");
    EXPECT_GT(h.replyMs, 0);
    std::string values;
    for (const std::string& v : Registers(h.reply)) values += (values.empty() ? "" : " ") + v;
    EXPECT_EQ(printed[i].substr(25), values);
    EXPECT_EQ(h.decoded.substr(0, 34), "753@1 read status 48..84: no alarm") << h.decoded;
  }
  EXPECT_EQ(heard[11].decoded, "753@1 write 15 = $0000 clear");
  EXPECT_EQ(heard[12].decoded, "753@1 write 15 = $5AA5 unlock");
  EXPECT_EQ(heard[13].decoded, "753@1 write remote input 5 on");
  EXPECT_EQ(heard[13].function, 5);
  EXPECT_NE(stats.find("address 1: 6 transactions, 0 failed, reply min/mean/max "), std::string::npos)
      << stats;
  EXPECT_NE(stats.find("address 238: 8 transactions, 0 failed, reply min/mean/max "),
            std::string::npos)
      << stats;
}

TEST(Sniff, ABadCrcIsShownAndTheNextTransactionDecodedRight) {
  Rig rig({"--model", "753", "--node", "1", "--bad-crc", "2"});
  rig.Sniff({"--model", "753@1"});
  const auto polls = rig.Master({"--node", "1", "--blind", "500", "read", "14", "1", "--repeat",
                                 "3", "--interval", "0"});
  EXPECT_NE(polls.err.find("Result CRC mismatch"), std::string::npos) << polls.err;
  const auto heard = rig.Heard(3);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].decoded, "753@1 read address 14: address 1");
  EXPECT_EQ(heard[0].error, "");
  EXPECT_EQ(heard[1].error, "bad CRC");
  EXPECT_EQ(heard[1].decoded, "753@1 read address 14");
  EXPECT_EQ(heard[1].reply.substr(0, 14), "01 03 02 00 01");
  EXPECT_EQ(heard[2].decoded, "753@1 read address 14: address 1");
  EXPECT_EQ(heard[2].error, "");
  EXPECT_EQ(heard[2].reply, "01 03 02 00 01 79 84");
}

TEST(Sniff, AReplyAfterTheMastersWindowIsLate) {
  // Every second reply 300 ms late; the master waits 200 ms, as the sniffer assumes.
  Rig rig({"--model", "753", "--node", "1", "--late", "300,2"});
  rig.Sniff({"--model", "753@1"});
  const auto polls = rig.Master({"--node", "1", "--blind", "200", "read", "14", "1", "--repeat",
                                 "3", "--interval", "0"});
  EXPECT_NE(polls.err.find("No Response"), std::string::npos) << polls.err;
  const auto heard = rig.Heard(4);
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0].error, "");
  EXPECT_EQ(heard[1].error, "no reply");
  EXPECT_EQ(heard[1].reply, "");
  EXPECT_EQ(heard[2].error, "late reply");
  EXPECT_EQ(heard[2].request, heard[1].request);
  EXPECT_GT(heard[2].replyMs, 250);
  // The next request has its own reply.
  EXPECT_EQ(heard[3].error, "");
  EXPECT_LT(heard[3].replyMs, 200);
  EXPECT_EQ(heard[3].decoded, "753@1 read address 14: address 1");
}

}  // namespace
