// "vekcli rtu ..." as a process against the emulated RTU over loopback TCP: the grid, an
// upload with its progress line, a download compared byte for byte, the erase commands.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "emuproc.h"
#include "rtufile.h"
#include "tempdir.h"
#include "vekcliproc.h"

using emutest::EmuProcess;
using emutest::CliRun;
using emutest::Vekcli;

namespace {

std::string Save(const vektest::TempHome& home, const std::string& name, size_t n) {
  const std::string p = home.Path(name);
  std::ofstream f(p, std::ios::binary);
  for (size_t i = 0; i < n; ++i) f.put(char(i * 7 + i / 256));
  return p;
}

std::string Load(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file of n bytes the RTU finds good: the pattern sealed with its header and trailer.
std::string SaveSealed(const vektest::TempHome& home, const std::string& name, size_t n) {
  const std::string p = Save(home, name, n);
  const std::string b = Load(p);
  const vek::Bytes sealed = vektest::Sealed(vek::Bytes(b.begin(), b.end()));
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(sealed.data()), std::streamsize(sealed.size()));
  return p;
}

// --trace shows every transaction of an upload, the file blocks (0x15) and the slot reads
// among them, each on a line of its own: the counter rewritten in place is ended first.
TEST(CliRtu, TraceShowsEveryBlockOnLinesOfTheirOwn) {
  vektest::TempHome home;
  EmuProcess emu({"--model", "rtu", "--rtu-verify-ms", "100", "--tcp", "127.0.0.1:0"});
  ASSERT_FALSE(emu.Ready().empty());
  const std::string up = SaveSealed(home, "up.rtuc", 130);
  const CliRun r = Vekcli(home, "--tcp " + emu.Ready() + " --trace rtu upload b2 " + up);
  EXPECT_EQ(r.status, 0) << r.err;
  int blocks = 0, tx = 0, rx = 0;
  std::istringstream in(r.err);
  for (std::string l; std::getline(in, l);) {
    // A piece rewritten in place shows as "\r" inside the line: never in front of a trace.
    const std::string last = l.substr(l.rfind('\r') == std::string::npos ? 0 : l.rfind('\r') + 1);
    if (l.find("Tx[") != std::string::npos) {
      EXPECT_EQ(last.rfind("Tx[", 0), 0u) << l;
      ++tx;
      // The header (6 bytes), then unit $01... the function code is the eighth byte.
      if (last.size() > 30 && last.substr(last.find("]= ") + 3 + 7 * 3, 2) == "15") ++blocks;
    }
    if (l.find("Rx[") != std::string::npos) {
      EXPECT_EQ(last.rfind("Rx[", 0), 0u) << l;
      ++rx;
    }
  }
  EXPECT_EQ(blocks, 3) << r.err;
  EXPECT_EQ(tx, rx);
  EXPECT_GT(tx, 3);
}

TEST(CliRtu, UploadDownloadFilesErase) {
  vektest::TempHome home;
  EmuProcess emu({"--model", "rtu", "--rtu-verify-ms", "100", "--rtu-erase-ms", "600",
                  "--rtu-capacity", "F2=4096", "--tcp", "127.0.0.1:0"});
  ASSERT_FALSE(emu.Ready().empty());
  const std::string link = "--tcp " + emu.Ready() + " ";
  // Bytes the RTU cannot take for a file: they arrive, but it is not "Complete.".
  const std::string junk = Save(home, "junk.rtuc", 130);
  CliRun r = Vekcli(home, link + "rtu upload b2 " + junk);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1),
            "All 130 bytes arrived, but the RTU found its header bad (state 4)\n");
  const std::string up = home.Path("up.rtuc");
  {
    const std::string b = Load(junk);
    const vek::Bytes sealed = vektest::Sealed(vek::Bytes(b.begin(), b.end()));
    std::ofstream(up, std::ios::binary)
        .write(reinterpret_cast<const char*>(sealed.data()), std::streamsize(sealed.size()));
  }
  r = Vekcli(home, link + "rtu upload b2 " + up);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Uploading 3 / 3 Complete.\n");
  EXPECT_EQ(r.err,
            "Discovering Target\n\rUploading 0 / 3\rUploading 1 / 3\rUploading 2 / 3\n"
            "Uploading 3 / 3 Complete.\n");

  r = Vekcli(home, link + "rtu files");
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string l;
  std::vector<std::string> rows;
  while (std::getline(lines, l)) rows.push_back(l.substr(0, l.find("\t$")));
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], "\tVersion\tStatus\tSize\tSpace\tSum\tCalc\tBan\tAge");
  EXPECT_EQ(rows[3], "F2- Config File\t00.000\t0\t0\t4096");
  // Bytes 52-53 of the file stand where a header keeps its version: $736C.
  EXPECT_EQ(rows[4], "B2- Config Back\t73.108\t1\t130\t1048576");

  const std::string down = home.Path("down.rtuc");
  r = Vekcli(home, link + "rtu download B2 " + down);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "File Download complete...\nSaved " + down + " (130 bytes)\n");
  EXPECT_EQ(Load(down), Load(up));

  r = Vekcli(home, link + "rtu erase files --yes");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Erase All Files Complete.\n");
  EXPECT_EQ(r.err.rfind("Erase All Files\nErase All Files Files=0 - ok Events=0 - ok\n", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("Erase All Files Files=132 - all files erased Events=0 - ok\n"),
            std::string::npos)
      << r.err;
  r = Vekcli(home, link + "rtu files");
  EXPECT_NE(r.out.find("B2- Config Back\t00.000\t0\t0\t"), std::string::npos) << r.out;
}

TEST(CliRtu, RefusalsAndFailures) {
  vektest::TempHome home;
  EmuProcess emu({"--model", "rtu", "--rtu-accept", "0", "--tcp", "127.0.0.1:0"});
  ASSERT_FALSE(emu.Ready().empty());
  const std::string link = "--tcp " + emu.Ready() + " ";
  struct Usage {
    std::string args, err;
  };
  const Usage usage[] = {
      {"rtu erase flash", "vekcli: rtu erase flash erases on the RTU; confirm with --yes\n"},
      {"rtu erase disk --yes",
       "vekcli: rtu erase: expected applic, config, encaps, files, flash or events, not 'disk'\n"},
      {"rtu upload F1 x",
       "vekcli: rtu upload: files are uploaded into a back copy (B1, B2 or B3), "
       "not F1\n"},
      {"rtu download B9 x", "vekcli: rtu download: unknown slot 'B9' (F1 B1 F2 B2 F3 B3)\n"},
      {"rtu files --yes", "vekcli: --yes applies to 'rtu erase' only\n"},
      {"rtu upload B1", "vekcli: wrong number of arguments for 'rtu upload'\n"},
  };
  for (const Usage& u : usage) {
    const CliRun r = Vekcli(home, link + u.args);
    EXPECT_EQ(r.status, 2) << u.args;
    EXPECT_EQ(r.err, u.err + "Try 'vekcli --help' for more information.\n") << u.args;
  }
  // A device that takes nothing: three attempts, then the error.
  const CliRun r = Vekcli(home, link + "rtu upload B1 " + Save(home, "a", 100));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1), "Block not accepted\n");
}

}  // namespace
