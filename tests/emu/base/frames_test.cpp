// Framing, fault injection and the command line of the emulator.
#include "vekemu/wire/frames.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "models/vekcmd.h"
#include "vekemu/options.h"

using vekemu::Bytes;

namespace {

// A 753 at the default node 1 with a fixed clock; its register 0 reads 0x658A.
vekemu::Device MakeDevice() {
  vekemu::DeviceOptions o;
  o.WallMs = [] { return int64_t{0}; };
  return vekemu::Device(*vekemu::FindModel("753"), o);
}

// Node 1 reads one register at address 0.
const Bytes kReadId = vekemu::RtuFrame(1, {0x03, 0, 0, 0, 1});

// Concatenates the chunks' bytes and drops their send times, so a whole reply can be compared at
// once.
Bytes Joined(const std::vector<vekemu::Chunk>& c) {
  Bytes b;
  for (const auto& x : c) b.insert(b.end(), x.Data.begin(), x.Data.end());
  return b;
}

TEST(EmuFrames, ModbusCrc) {
  const Bytes f = vekemu::RtuFrame(0xEE, {0x03, 0x00, 0x0F, 0x00, 0x01});
  EXPECT_EQ(vekemu::HexText(f), "EE 03 00 0F 00 01 A2 96");
}

TEST(EmuFrames, RtuServesOnlyGoodFramesForItself) {
  auto dev = MakeDevice();
  // An RTU link with the default line format and no faults.
  vekemu::Responder r(dev, vekemu::Responder::Link::Rtu, {}, {});
  EXPECT_EQ(Joined(r.Serve(kReadId, 0, nullptr)), vekemu::RtuFrame(1, {0x03, 2, 0x65, 0x8A}));
  Bytes bad = kReadId;
  // One flipped bit in the CRC is enough for the frame to be ignored.
  bad.back() ^= 1;
  EXPECT_TRUE(r.Serve(bad, 0, nullptr).empty());
  EXPECT_TRUE(r.Serve(vekemu::RtuFrame(2, {0x03, 0, 0, 0, 1}), 0, nullptr).empty());
  // Node 0 is the Modbus broadcast, which gets no reply; 0xEE is answered like the device's own
  // node.
  EXPECT_TRUE(r.Serve(vekemu::RtuFrame(0, {0x03, 0, 0, 0, 1}), 0, nullptr).empty());
  EXPECT_FALSE(r.Serve(vekemu::RtuFrame(0xEE, {0x03, 0, 0, 0, 1}), 0, nullptr).empty());
  // Three bytes are too short to hold a frame with a CRC.
  EXPECT_TRUE(r.Serve(Bytes{1, 3, 0}, 0, nullptr).empty());
}

// A request frame of the link kind: RTU with CRC, or TCP with its header.
Bytes Frame(vekemu::Responder::Link link, uint8_t addr, const Bytes& pdu) {
  if (link == vekemu::Responder::Link::Rtu) return vekemu::RtuFrame(addr, pdu);
  // TCP header: transaction 1, protocol 0, then a length that counts the unit byte plus the PDU,
  // e.g. 6 for a five-byte PDU.
  Bytes f{0, 1, 0, 0, 0, static_cast<uint8_t>(pdu.size() + 1), addr};
  f.insert(f.end(), pdu.begin(), pdu.end());
  return f;
}
Bytes WriteOne(uint16_t reg, uint16_t v) {
  // The register's high byte is fixed at 0, so only registers below 256 can be written; the count
  // is 1 and the byte count 2.
  return {0x10, 0, static_cast<uint8_t>(reg),    0,
          1,    2, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

TEST(EmuFrames, NewAddressAnswersFromTheFirstRequestAfterTheRestart) {
  using Link = vekemu::Responder::Link;
  struct Case {
    Link link;
    bool oldFirst;  // the first request after the restart goes to the old address
  } cases[] = {{Link::Rtu, false}, {Link::Rtu, true}, {Link::Tcp, false}, {Link::Tcp, true}};
  const Bytes readAddress{0x03, 0, 14, 0, 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.link == Link::Rtu ? "RTU" : "TCP") +
                 (c.oldFirst ? ", old address first" : ", new address first"));
    vekemu::DeviceOptions o;
    o.WallMs = [] { return int64_t{0}; };
    // The commands are sent at 100, so with RestartMs 300 the device stays silent until 400.
    o.RestartMs = 300;
    vekemu::Device dev(*vekemu::FindModel("753"), o);
    vekemu::Responder r(dev, c.link, {}, {});
    auto serve = [&](uint8_t addr, const Bytes& pdu, int64_t now) {
      return r.Serve(Frame(c.link, addr, pdu), now, nullptr);
    };
    // Address 9 written after the unlock word, stored, then the restart command.
    for (const Bytes& pdu :
         {WriteOne(15, 0), WriteOne(15, vek::xCmdEnb), WriteOne(14, 9), WriteOne(15, vek::xCmdEep),
          WriteOne(15, 0), WriteOne(15, vek::xCmdEnb), WriteOne(15, vek::xCmdRes)})
      ASSERT_FALSE(serve(1, pdu, 100).empty());
    EXPECT_TRUE(serve(1, readAddress, 399).empty());  // silent while restarting
    EXPECT_TRUE(serve(9, readAddress, 399).empty());
    const Bytes answer{0x03, 2, 0, 9};
    const Bytes fromNew = c.link == Link::Rtu ? vekemu::RtuFrame(9, answer)
                                              : Bytes{0, 1, 0, 0, 0, 5, 9, 0x03, 2, 0, 9};
    if (c.oldFirst) {
      // A request to the old address at 400 goes unanswered, yet the new address still answers
      // right after it.
      EXPECT_TRUE(serve(1, readAddress, 400).empty());
    }
    EXPECT_EQ(Joined(serve(9, readAddress, 400)), fromNew);
    // Once the restart has completed, the old address is no longer answered.
    EXPECT_TRUE(serve(1, readAddress, 401).empty());
    EXPECT_EQ(Joined(serve(9, readAddress, 402)), fromNew);
  }
}

TEST(EmuFrames, TcpKeepsTheTransactionNumber) {
  auto dev = MakeDevice();
  vekemu::Responder r(dev, vekemu::Responder::Link::Tcp, {}, {});
  // The transaction number 0x1234 must come back unchanged, with the length recomputed.
  const Bytes req{0x12, 0x34, 0, 0, 0, 6, 1, 0x03, 0, 0, 0, 1};
  EXPECT_EQ(Joined(r.Serve(req, 0, nullptr)),
            (Bytes{0x12, 0x34, 0, 0, 0, 5, 1, 0x03, 2, 0x65, 0x8A}));
  const Bytes other{0x12, 0x35, 0, 0, 0, 6, 9, 0x03, 0, 0, 0, 1};
  // Unit 9 is not this device, so there is no reply.
  EXPECT_TRUE(r.Serve(other, 0, nullptr).empty());
}

TEST(EmuFaults, EachFaultBendsTheReply) {
  const Bytes good = vekemu::RtuFrame(1, {0x03, 2, 0x65, 0x8A});
  auto fault = [](int every) {
    vekemu::Fault f;
    f.On = true;
    // Every = n makes the fault hit every nth reply, counting from the first one served.
    f.At.Every = every;
    return f;
  };
  {
    auto dev = MakeDevice();
    vekemu::FaultPlan p;
    p.Drop = fault(2);
    vekemu::Responder r(dev, vekemu::Responder::Link::Rtu, {}, p);
    EXPECT_FALSE(r.Serve(kReadId, 0, nullptr).empty());
    EXPECT_TRUE(r.Serve(kReadId, 0, nullptr).empty());  // every second one is lost
    EXPECT_FALSE(r.Serve(kReadId, 0, nullptr).empty());
  }
  {
    auto dev = MakeDevice();
    vekemu::FaultPlan p;
    p.BadCrc = fault(1);
    vekemu::Responder r(dev, vekemu::Responder::Link::Rtu, {}, p);
    Bytes b = Joined(r.Serve(kReadId, 0, nullptr));
    ASSERT_EQ(b.size(), good.size());
    // BadCrc keeps the length and every byte before the two CRC bytes, so only the checksum is
    // wrong.
    EXPECT_TRUE(std::equal(b.begin(), b.end() - 2, good.begin()));
    EXPECT_NE(b, good);
  }
  {
    auto dev = MakeDevice();
    vekemu::FaultPlan p;
    p.WrongAddr = fault(1);
    vekemu::Responder r(dev, vekemu::Responder::Link::Rtu, {}, p);
    // The reply comes from address 2 with a valid CRC for that address, so only the address is
    // wrong.
    EXPECT_EQ(Joined(r.Serve(kReadId, 0, nullptr)), vekemu::RtuFrame(2, {0x03, 2, 0x65, 0x8A}));
  }
  {
    auto dev = MakeDevice();
    vekemu::FaultPlan p;
    p.Exc = fault(1);
    p.Exc.Value = 6;
    vekemu::Responder r(dev, vekemu::Responder::Link::Rtu, {}, p);
    // Exception 6 replaces the real reply on function 3, which makes the function byte 0x83.
    EXPECT_EQ(Joined(r.Serve(kReadId, 0, nullptr)), vekemu::RtuFrame(1, {0x83, 6}));
  }
  {
    auto dev = MakeDevice();
    vekemu::FaultPlan p;
    p.Delay = fault(1);
    p.Delay.Value = 30;
    p.Split = fault(1);
    p.Split.Value = 5;
    vekemu::Responder r(dev, vekemu::Responder::Link::Rtu, {}, p);
    auto c = r.Serve(kReadId, 0, nullptr);
    ASSERT_EQ(c.size(), 2u);
    // Delay 30 puts the first chunk at 30,000 us, and with Split 5 the reply comes in two chunks,
    // the second at 35,000 us; the joined bytes are unchanged.
    EXPECT_EQ(c[0].AtUs, 30'000);
    EXPECT_EQ(c[1].AtUs, 35'000);
    EXPECT_EQ(Joined(c), good);
  }
  {
    auto dev = MakeDevice();
    vekemu::FaultPlan p;
    p.Pace = fault(1);
    vekemu::LineFormat line;  // 19200 8n1: 10 bits a character
    vekemu::Responder r(dev, vekemu::Responder::Link::Rtu, line, p);
    auto c = r.Serve(kReadId, 0, nullptr);
    ASSERT_EQ(c.size(), good.size());
    // Pace sends one chunk per byte. The first is sent after the 8-byte request's own time of 8 ×
    // 521 = 4,168 us, and each later byte one character time after the one before it.
    const int64_t start = static_cast<int64_t>(kReadId.size()) * line.CharUs();
    EXPECT_EQ(c.front().AtUs, start);
    EXPECT_EQ(c.back().AtUs, start + static_cast<int64_t>(good.size() - 1) * line.CharUs());
    EXPECT_EQ(Joined(c), good);
  }
}

TEST(EmuFaults, TcpBadCrcChangesTheTransaction) {
  auto dev = MakeDevice();
  vekemu::FaultPlan p;
  p.BadCrc.On = true;
  p.BadCrc.At.Every = 1;
  vekemu::Responder r(dev, vekemu::Responder::Link::Tcp, {}, p);
  // TCP has no CRC, so the BadCrc fault shows instead as the transaction number going from 0x1234
  // to 0x1235.
  const Bytes req{0x12, 0x34, 0, 0, 0, 6, 1, 0x03, 0, 0, 0, 1};
  EXPECT_EQ(Joined(r.Serve(req, 0, nullptr)),
            (Bytes{0x12, 0x35, 0, 0, 0, 5, 1, 0x03, 2, 0x65, 0x8A}));
}

TEST(EmuFaults, RateFaultsAreReproducible) {
  auto run = [](uint32_t seed) {
    auto dev = MakeDevice();
    vekemu::FaultPlan p;
    p.Drop.On = true;
    // With a rate instead of a period, the seed alone decides which replies are dropped: the same
    // seed must give the same 40-reply pattern, and 50% should show both outcomes.
    p.Drop.At = vekemu::ParseWhen("50%");
    p.Seed = seed;
    vekemu::Responder r(dev, vekemu::Responder::Link::Rtu, {}, p);
    std::string pattern;
    for (int i = 0; i < 40; ++i) pattern += r.Serve(kReadId, 0, nullptr).empty() ? 'x' : '.';
    return pattern;
  };
  const std::string a = run(7);
  EXPECT_EQ(a, run(7));
  EXPECT_NE(a.find('x'), std::string::npos);
  EXPECT_NE(a.find('.'), std::string::npos);
}

TEST(EmuFrames, LineTiming) {
  vekemu::LineFormat l;
  // At 19200 baud with 10 bits per character, a character takes 10 / 19200 s, rounded to 521 us,
  // and the frame gap is 3.5 characters.
  EXPECT_EQ(l.CharUs(), 521);
  EXPECT_EQ(l.FrameGapUs(), 1824);
  l.Parity = 'e';
  // Even parity adds one bit per character.
  EXPECT_EQ(l.BitsPerChar(), 11);
  l.Baud = 115200;
  // Above 19200 baud the gap is held at the 1,750 us floor from the Modbus serial line rules, not
  // 3.5 characters.
  EXPECT_EQ(l.FrameGapUs(), 1750);
}

TEST(EmuOptions, GoodCommandLines) {
  // Both separate and "=" argument forms are accepted, and a path after --pty becomes the link
  // name.
  auto c = vekemu::ParseCommandLine({"--model", "753", "--pty", "/tmp/x", "--baud", "38400",
                                     "--format", "8e1", "--node", "5", "--verbose"});
  EXPECT_EQ(std::string(c.Model->Name), "753");
  EXPECT_TRUE(c.Pty);
  EXPECT_EQ(c.PtyLink, "/tmp/x");
  EXPECT_EQ(c.Line.Baud, 38400);
  EXPECT_EQ(c.Line.Parity, 'e');
  EXPECT_EQ(c.Dev.Node, 5);
  EXPECT_TRUE(c.Verbose);

  // The model name is matched without regard to case, and an empty host before ":" falls back to
  // the loopback host. "20,10%" gives a value of 20 and a rate of 0.1. One day and one hour past
  // the parser's date epoch gives 86400 + 3600 seconds.
  c = vekemu::ParseCommandLine({"--model=RTU", "--tcp", ":0", "--drop", "3", "--delay", "20,10%",
                                "--pace", "--mfg-date", "2000-01-02T01:00"});
  EXPECT_TRUE(c.Tcp);
  EXPECT_EQ(c.Host, "127.0.0.1");
  EXPECT_EQ(c.Port, 0);
  EXPECT_EQ(c.Faults.Drop.At.Every, 3);
  EXPECT_EQ(c.Faults.Delay.Value, 20);
  EXPECT_DOUBLE_EQ(c.Faults.Delay.At.Rate, 0.1);
  EXPECT_TRUE(c.Faults.Pace.On);
  EXPECT_EQ(c.Dev.MfgDate, 86400 + 3600);
  EXPECT_TRUE(c.PtyLink.empty());

  // --pty followed by another option takes no link name, and -v is short for --verbose.
  c = vekemu::ParseCommandLine({"--model", "753", "--pty", "-v"});
  EXPECT_TRUE(c.PtyLink.empty());
  EXPECT_TRUE(c.Verbose);

  // --app-rev takes hexadecimal input.
  c = vekemu::ParseCommandLine({"--model", "271", "--tcp", "0.0.0.0:1502", "--app-rev", "0x4003"});
  EXPECT_EQ(c.Host, "0.0.0.0");
  EXPECT_EQ(c.Dev.AppRev, 0x4003);
}

TEST(EmuOptions, BadCommandLinesAreRefused) {
  // Each line breaks one rule. These include a missing model or link, both links at once, a port
  // beyond 65535, nodes 0 and 238 (and 32 on the rack model 494), a format, date or fault value
  // that cannot be used, an unknown option, and an option without its value.
  const std::vector<std::vector<std::string>> bad = {
      {"--pty"},
      {"--model", "999", "--pty"},
      {"--model", "753"},
      {"--model", "753", "--pty", "--tcp", ":0"},
      {"--model", "753", "--tcp", ":70000"},
      {"--model", "753", "--pty", "--node", "0"},
      {"--model", "753", "--pty", "--node", "238"},
      {"--model", "494", "--pty", "--node", "32"},
      {"--model", "753", "--pty", "--app-rev", "300"},
      {"--model", "753", "--pty", "--format", "9x1"},
      {"--model", "753", "--pty", "--mfg-date", "1999-12-31"},
      {"--model", "753", "--pty", "--drop", "0"},
      {"--model", "753", "--pty", "--drop", "150%"},
      {"--model", "753", "--pty", "--delay", "x"},
      {"--model", "753", "--pty", "--bogus"},
      {"--model", "753", "--pty", "--baud"},
  };
  for (const auto& args : bad) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    SCOPED_TRACE(line);
    EXPECT_THROW(vekemu::ParseCommandLine(args), vek::EVekError);
  }
}

}  // namespace
