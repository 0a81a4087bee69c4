#pragma once
// The RTU file manager's upload of one file into back copy B1 of an emulated RTU served in this
// process, against the link floor. The floor per block is measured on the same link: the mean
// time of a plain register read (one request, one reply, the master's own pauses) plus, on a
// serial line, the 45 bytes more that a block exchange carries at the line speed. Prints the block
// phase (from the first block to the last, without detection and the completion wait), the floor,
// their ratio and the throughput.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/basics.h"
#include "common/report.h"
#include "comms/master.h"
#include "comms/modops.h"
#include "comms/session.h"
#include "device/detect.h"
#include "rtu/rtufiles.h"
#include "vekemu/options.h"
#include "vekemu/wire/links.h"

namespace rtubench {

inline double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A file the RTU finds valid (header sizes and CRC, body checksum, trailer), so that the upload
// ends "Complete.".
inline std::string File(size_t bytes) {
  std::vector<uint8_t> b(std::max<size_t>(bytes, 72));
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7 + i / 253);
  const auto put = [&b](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  const size_t trailer = b.size() - 8;
  const uint32_t sum = vek::RtuFileChecksum(b);
  put(44, uint32_t(b.size() - 64), 4);
  put(48, sum, 4);
  put(54, 64, 2);
  put(trailer, uint32_t(trailer - 64), 4);
  put(trailer + 4, sum, 4);
  put(62, vek::CrcofBin(b.data(), 62, 0xFFFF), 2);
  const std::string p = "/tmp/vek-rtubench-" + std::to_string(::getpid()) + ".rtua";
  std::FILE* f = std::fopen(p.c_str(), "wb");
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  return p;
}

// serialBaud 0: Modbus-TCP on loopback.
inline void Run(benchmark::State& state, int serialBaud, size_t bytes) {
  std::vector<std::string> args = {"--model", "rtu", "--rtu-verify-ms", "50"};
  if (serialBaud) {
    for (const char* a : {"--pty", "--pace", "--baud"}) args.push_back(a);
    args.push_back(std::to_string(serialBaud));
  } else {
    args.push_back("--tcp");
    args.push_back("127.0.0.1:0");
  }
  vekemu::EmuConfig cfg = vekemu::ParseCommandLine(args);
  vekemu::Device dev(*cfg.Model, cfg.Dev);
  std::promise<std::string> ready;
  std::thread emu([&] {
    auto up = [&](const std::string& p) { ready.set_value(p); };
    if (serialBaud)
      vekemu::ServePty(cfg, dev, up, [](const std::string&) {});
    else
      vekemu::ServeTcp(cfg, dev, up, [](const std::string&) {});
  });
  const std::string where = ready.get_future().get();

  vek::CollectingReport report;
  vek::TModMaster master{&report};
  vek::TLinkSession session{master};
  vek::TModOps ops{master};
  vek::TSteadyRetryClock clock;
  vek::TDetector det{ops, session, clock, report};
  vek::TMasterReplyWindow window{master};
  vek::TDir3file1Model fm{ops, det, session, clock, report, window};
  const vek::tLinkFields& f = session.Fields();
  if (serialBaud) {
    session.SelectSerial();
    session.SetSerial(where, serialBaud, "8n1");
    session.SetNode("1");
    f.TmoHigh->SetText("5");
    f.BlnHigh->SetText("200");
  } else {
    session.SelectNetwork();
    f.NetIp->SetText("127.0.0.1");
    f.NetPort->SetText(where.substr(where.rfind(':') + 1));
    f.NetNode->SetText("1");
  }
  double beg = 0, end = 0;
  fm.OnProgress = [&] {
    const std::string s = fm.Status.Text();
    if (beg == 0 && s.rfind("Uploading 0 /", 0) == 0) beg = NowMs();
    if (s.rfind("Uploading ", 0) == 0 && fm.Progress.Text() == std::to_string(bytes)) end = NowMs();
  };
  const std::string file = File(bytes);
  double total = 0;
  for (auto _ : state) {
    const double t0 = NowMs();
    fm.FileUpload(0x0B10, 0xB1, file);
    total = NowMs() - t0;
  }
  // The floor: register reads on the same link.
  constexpr int kReads = 200;
  std::vector<uint16_t> w(14);
  const double r0 = NowMs();
  for (int i = 0; i < kReads; ++i) ops.ModReadMulti(0x0B10, 14, w, false);
  const double readMs = (NowMs() - r0) / kReads;
  const double blocks = double((bytes + 63) / 64);
  // Block request 75 bytes and reply 11, against the read's 8 and 33 (14 registers).
  const double extra = serialBaud ? (75 + 11 - 8 - 33) * 10.0 * 1000.0 / serialBaud : 0;
  const double floorBlock = readMs + std::max(0.0, extra);
  const double phase = end - beg;
  state.counters["blocks_ms"] = phase;
  state.counters["floor_ms"] = floorBlock * blocks;
  state.counters["ratio"] = phase / (floorBlock * blocks);
  state.counters["KiB_per_s"] = double(bytes) / 1024.0 / (phase / 1000.0);
  state.counters["upload_ms"] = total;
  std::printf(
      "%zu bytes over %s: blocks %.0f ms (%.3f ms/block, %.1f KiB/s), floor %.3f ms/block "
      "(read %.3f ms), ratio %.2f; whole upload with detection and check %.0f ms\n",
      bytes,
      serialBaud ? ("paced pty " + std::to_string(serialBaud) + " Bd").c_str() : "TCP loopback",
      phase, phase / blocks, double(bytes) / 1024.0 / (phase / 1000.0), floorBlock, readMs,
      phase / (floorBlock * blocks), total);
  std::remove(file.c_str());
  session.Disconnect();
  vekemu::RequestStop();
  emu.join();
}

}  // namespace rtubench
