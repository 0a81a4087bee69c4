// Links in parallel: "apply" over 8 serial links of 4 units each (753s on a bus, paced at
// 19200 Bd: every reply crosses the line byte by byte), against one link applied alone. With
// one worker per link the plant should cost about its longest link, not the sum of the links:
// prints the total, the longest link within the run, the single link alone and the ratio
// total / single link (goal: close to 1; 8 would be links one after the other).
//
// Each run writes: the units alternate between two model files (detection 9 ms, then 11 ms).
#include "fleet/fleet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include "benchutil.h"
#include "common/ini.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "editors/editortable.h"
#include "vekemu/options.h"
#include "vekemu/wire/links.h"

namespace {

constexpr int kLinks = 8;
constexpr int kUnits = 4;

// One bus of four paced 753s in a thread of the benchmark.
struct TPacedBus {
  explicit TPacedBus(const std::string& link)
      : cfg(vekemu::ParseCommandLine(
            {"--bus", "753@1,753@2,753@3,753@4", "--pty", link, "--baud", "19200", "--pace"})) {
    for (auto& u : cfg.Bus) {
      devs.push_back(std::make_unique<vekemu::Device>(*u.Model, u.Dev));
      units.push_back({devs.back().get(), u.Faults});
    }
    std::promise<void> ready;
    auto got = ready.get_future();
    thread = std::thread([this, &ready] {
      vekemu::ServePty(
          cfg, units, [&ready](const std::string&) { ready.set_value(); },
          [](const std::string&) {});
    });
    got.get();
  }
  vekemu::EmuConfig cfg;
  std::vector<std::unique_ptr<vekemu::Device>> devs;
  std::vector<vekemu::LineUnit> units;
  std::thread thread;
};

std::string Folder() {
  std::string t = (std::filesystem::temp_directory_path() / "vekbench-fleet-XXXXXX").string();
  return mkdtemp(t.data());
}

// A 753's model file read from a unit of the first bus, with the detection time set.
void MakeModelFiles(const vek::tFleetPlan& plan, const std::string& dir) {
  bench::NoReport rep;
  vek::tFleetConn c = vek::MakeFleetConn(plan.links[0], rep);
  c.setNode(1);
  vek::TModOps ops(*c.tx);
  vek::TDetector det(ops, *c.link, *c.clock, rep);
  det.Discovery();
  vek::TPlainEditorHost host(ops, det, *c.link, rep);
  auto ed = vek::MakeEditorFor(det.BotMod, det.BotReg, host);
  ed->ShowOrRaise();
  ed->ReadConfig();
  for (const char* f : {"a.eem", "b.eem"}) {
    ed->SaveConfig(dir + "/" + f);
    vek::TIniFile ini(dir + "/" + f);
    ini.WriteString("Vek753cfg1", "LabeledEdit11", f[0] == 'a' ? "9" : "11");
    ini.UpdateFile();
  }
  c.link->Disconnect();
}

std::string PlanText(const std::string& dir, int links, const char* file) {
  std::string s;
  for (int l = 0; l < links; ++l) {
    s += "[Link:bus" + std::to_string(l) + "]\nPort=" + dir + "/bus" + std::to_string(l) +
         "\nBaud=19200\n";
    for (int u = 1; u <= kUnits; ++u)
      s += "[Unit:u" + std::to_string(l) + "-" + std::to_string(u) + "]\nLink=bus" +
           std::to_string(l) + "\nNode=" + std::to_string(u) + "\nModelFile=" + file + "\n";
  }
  return s;
}

struct tRun {
  double total = 0, longest = 0;
  int written = 0;
};

tRun Apply(const std::string& dir, int links, const char* file) {
  const std::string planFile = dir + "/plan" + std::to_string(links) + file + ".ini";
  std::ofstream(planFile) << PlanText(dir, links, file);
  vek::TFleetRun run(vek::ReadPlan(planFile), vek::MakeFleetConn);
  vek::tFleetOptions o;
  const int64_t t0 = bench::WallNs();
  run.StartApply(o);
  run.Wait();
  tRun r;
  r.total = double(bench::WallNs() - t0) / 1e9;
  std::map<std::string, double> perLink;
  for (const auto& u : run.Results()) {
    perLink[u.link] += u.seconds;
    r.written += u.state == vek::eFleetState::Written ? 1 : 0;
    if (u.state == vek::eFleetState::Failed)
      std::fprintf(stderr, "%s: %s\n", u.unit.c_str(), u.error.c_str());
  }
  for (const auto& [l, s] : perLink) r.longest = std::max(r.longest, s);
  return r;
}

void BM_FleetApply(benchmark::State& st) {
  const std::string dir = Folder();
  std::vector<std::unique_ptr<TPacedBus>> buses;
  for (int l = 0; l < kLinks; ++l)
    buses.push_back(std::make_unique<TPacedBus>(dir + "/bus" + std::to_string(l)));
  {
    std::ofstream(dir + "/probe.ini") << PlanText(dir, 1, "a.eem");
    MakeModelFiles(vek::ReadPlan(dir + "/probe.ini"), dir);
  }
  tRun single, all;
  for (auto _ : st) {
    single = Apply(dir, 1, "a.eem");
    all = Apply(dir, kLinks, "b.eem");
  }
  vekemu::RequestStop();
  for (auto& b : buses) b->thread.join();
  std::filesystem::remove_all(dir);
  const double ratio = all.total / single.total;
  std::printf(
      "fleet apply, %d links x %d units, 753 paced at 19200 Bd:\n"
      "  one link alone     %.2f s (%d of %d written)\n"
      "  all %d links       %.2f s (%d of %d written); longest link within the run %.2f s\n"
      "  ratio total / one link %.2f (links in turn would be %d)\n",
      kLinks, kUnits, single.total, single.written, kUnits, kLinks, all.total, all.written,
      kLinks * kUnits, all.longest, ratio, kLinks);
  st.counters["ratio"] = ratio;
  st.counters["total_s"] = all.total;
  st.counters["single_s"] = single.total;
}

}  // namespace

BENCHMARK(BM_FleetApply)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
