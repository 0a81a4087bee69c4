// vekcli "hex info" and "hex mix": the loader's report on stdout, errors on stderr with exit 1,
// usage errors with exit 2, and never a link.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/cli.h"
#include "common/ini.h"
#include "samples.h"
#include "tempdir.h"

namespace {

using namespace fwsamples;

// Fixture for one CLI run: a fresh temporary home holding the sample files, two string streams
// standing in for stdout and stderr, and a count of link requests.
struct HexRig {
  vektest::TempHome home;
  std::ostringstream out, err;
  // Counts how often CliMain asks for a link. Every test here expects zero, because the hex
  // commands must work without opening one.
  int links = 0;
  HexRig() {
    std::ofstream(home.Path("app.hex")) << kApp16;
    std::ofstream(home.Path("boot.hex")) << kBoot16;
    std::ofstream(home.Path("app18.hex")) << kApp18;
    std::ofstream(home.Path("boot18.hex")) << kBoot18;
    // The same S-record text as the image tests, except that it starts with a blank line. Info
    // must therefore skip a leading empty line.
    std::ofstream(home.Path("app.s28"))
        << "\nS0030000FC\nS2140010003400120002000160000102030405060716\n"
           "S804000000FB\n";
  }
  int Run(std::vector<std::string> args) {
    for (auto& a : args)
      if (a.rfind("@", 0) == 0) a = home.Path(a.substr(1));
    return vek::CliMain(
        args,
        [this](const vek::tCliOptions&, vek::IReport&) {
          ++links;
          return vek::tCliLink{};
        },
        out, err);
  }
};

TEST(CliHex, InfoPrintsTheReport) {
  HexRig r;
  EXPECT_EQ(r.Run({"hex", "info", "@app.hex"}), 0);
  // Stdout is the loader's report, line by line, each ending in a newline. It matches the lines
  // the image tests collect through Mesaj for the same file.
  EXPECT_EQ(r.out.str(), "Loading " + r.home.Path("app.hex") +
                             "\n"
                             "Model=          05.002\n"
                             "CRC=          $C1C4\n"
                             "Start=          $0048\n"
                             "End=           $0068\n"
                             "Code=         1K (32)\n"
                             "Image=        $0001 x 32   1K (32)\n"
                             "Flash=         $00068 ->  Estimate= 1K (104)\n"
                             "Cpu=           PIC16F1938\n"
                             "Fuses=        $3FE4 $1EFF\n");
  EXPECT_EQ(r.err.str(), "");
  // Info succeeds on the report alone and never requests a link.
  EXPECT_EQ(r.links, 0);
}

TEST(CliHex, InfoWithSegmentSizeAndSRecords) {
  HexRig r;
  // The option may follow the command and its file. With a segment of 64 the small-family fuse
  // word at 0x400E counts as code: End moves to $4012, and one 16K image covers the whole range.
  EXPECT_EQ(r.Run({"hex", "info", "--seg", "64", "@app.hex"}), 0);
  // With the large family's segment the word at 0x400E is code, so the image reaches it.
  EXPECT_NE(r.out.str().find("\nEnd=           $4012\nCode=         1K (36)\n"
                             "Image=        $0100 x 64   16K (16384)\n"),
            std::string::npos);
  HexRig s;
  EXPECT_EQ(s.Run({"hex", "info", "@app.s28"}), 0);
  // S-records get the Motorola report: the segment count is printed without a "$" and the
  // processor is "Motorola-S".
  EXPECT_NE(s.out.str().find("\nImage=        1 x 64   1K (64)\nCpu=           Motorola-S\n"),
            std::string::npos);
}

TEST(CliHex, MixWritesTheCombinedFile) {
  HexRig r;
  EXPECT_EQ(r.Run({"hex", "mix", "@boot.hex", "@app.hex", "@out.hex"}), 0);
  EXPECT_EQ(vek::ReadWholeFile(r.home.Path("out.hex")), kMixed16);
  EXPECT_NE(r.out.str().find("\nSaving " + r.home.Path("out.hex") + "\n"), std::string::npos);
  HexRig l;
  // "--seg=64" in front of the command gives the large family, the same as "--seg 64" after it.
  EXPECT_EQ(l.Run({"--seg=64", "hex", "mix", "@boot18.hex", "@app18.hex", "@out.hex"}), 0);
  EXPECT_EQ(vek::ReadWholeFile(l.home.Path("out.hex")), kMixed18);
}

TEST(CliHex, FailuresAndUsage) {
  HexRig r;
  std::ofstream(r.home.Path("bad.hex")) << ":0100480001B6\n";
  EXPECT_EQ(r.Run({"hex", "mix", "@bad.hex", "@app.hex", "@out.hex"}), 1);
  // The loader's exception text goes to stderr unchanged, with exit code 1. No output file may
  // exist afterwards.
  EXPECT_EQ(r.err.str(), "Unexpected Code at Adress=$0048 Line=1\n");
  EXPECT_FALSE(std::ifstream(r.home.Path("out.hex")).good());

  // A device that never ends and a file cut short are refused before anything is made.
  HexRig z;
  // A device such as /dev/zero is refused before loading starts. Stdout stays empty, so not even a
  // "Loading" line is printed.
  EXPECT_EQ(z.Run({"hex", "info", "/dev/zero"}), 1);
  EXPECT_EQ(z.err.str(), "Cannot read file \"/dev/zero\": not a regular file\n");
  EXPECT_EQ(z.out.str(), "");
  HexRig c;
  // The copy stops just before the end record. The error therefore names the line where that
  // record would have stood.
  std::ofstream(c.home.Path("cut.hex")) << kApp16.substr(0, kApp16.find(":00000001FF"));
  EXPECT_EQ(c.Run({"hex", "mix", "@boot.hex", "@cut.hex", "@out.hex"}), 1);
  EXPECT_EQ(c.err.str(), "End record missing Line=5\n");
  EXPECT_FALSE(std::ifstream(c.home.Path("out.hex")).good());

  HexRig s;
  // A segment size of 16 parses as a number, so it is not a usage error. It reaches the loader,
  // which refuses it with exit 1.
  EXPECT_EQ(s.Run({"hex", "mix", "@boot.hex", "@app.hex", "@out.hex", "--seg", "16"}), 1);
  EXPECT_EQ(s.err.str(), "Seg Size Undetermined\n");

  // Each case exits with 2: a missing or extra file, mix with two files, an unknown subcommand, a
  // segment of 0 or a non-number, and "--seg" given to a read command. None of them requests a
  // link.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"hex", "info"},
                                             {"hex", "info", "a", "b"},
                                             {"hex", "mix", "a", "b"},
                                             {"hex", "dump", "a"},
                                             {"hex", "info", "a", "--seg", "0"},
                                             {"hex", "info", "a", "--seg", "x"},
                                             {"--port", "p", "read", "0", "1", "--seg", "32"}}) {
    HexRig u;
    // The second argument is printed with a failure, so the failing case can be told apart.
    EXPECT_EQ(u.Run(bad), 2) << bad[1];
    EXPECT_EQ(u.links, 0);
  }
}

}  // namespace
