// The fleet's workers in process: links of emulated devices behind the transaction seam, so
// that the order of every request is seen. The links must run at once (each link's first
// request waits until every link has made one: links in turn would never get there), the units
// of one link one after the other, and a stop ends each link after its current unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "common/ini.h"
#include "comms/master.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "editors/editortable.h"
#include "fleet/fleet.h"
#include "linkcontrols.h"
#include "tempdir.h"
#include "vekemu/device/device.h"

namespace {

// One link: its units in process, each request handed to the unit at its address.
class BusTx : public vek::ITransactor {
 public:
  explicit BusTx(int units) {
    for (int n = 1; n <= units; ++n) {
      vekemu::DeviceOptions o;
      o.Node = n;
      o.Serial = n;
      devs.push_back(std::make_unique<vekemu::Device>(*vekemu::FindModel("753"), o));
    }
  }
  vek::Bytes ModTxRx(const vek::Bytes& q, bool) override {
    if (!started && before) before();
    started = true;
    now += 10;
    order.push_back(q.at(0));
    for (auto& d : devs) {
      if (!d->Accepts(q.at(0), now)) continue;
      const auto r = d->Handle(vek::Bytes(q.begin() + 1, q.end()), now);
      if (!r) break;
      if (r->at(0) & 0x80) throw vek::EVekError(vek::ModbusExceptionText(r->at(1)));
      vek::Bytes out(r->size() + 1);
      out[0] = q[0];
      std::copy(r->begin(), r->end(), out.begin() + 1);
      return out;
    }
    throw vek::EVekError(vek::cNoResponse);
  }
  uint8_t ComNod() const override { return node; }
  bool ComBsy() const override { return false; }

  std::vector<std::unique_ptr<vekemu::Device>> devs;
  uint8_t node = 1;
  int64_t now = 0;
  std::vector<uint8_t> order;    // the address of every request, in order
  std::function<void()> before;  // runs before the link's first request
  bool started = false;
};

class BusClock : public vek::IRetryClock {
 public:
  explicit BusClock(BusTx& t) : t_(t) {}
  int64_t NowMs() override { return t_.now; }
  void Delay(int64_t ms) override { t_.now += ms; }

 private:
  BusTx& t_;
};

struct Link {
  std::shared_ptr<BusTx> tx;
  std::shared_ptr<vektest::CountingLinkControl> link =
      std::make_shared<vektest::CountingLinkControl>();
  std::shared_ptr<BusClock> clock;
  explicit Link(int units)
      : tx(std::make_shared<BusTx>(units)), clock(std::make_shared<BusClock>(*tx)) {}
  vek::tFleetConn Conn() {
    vek::tFleetConn c;
    c.tx = tx;
    c.link = link;
    c.clock = clock;
    BusTx* t = tx.get();
    c.setNode = [t](int32_t n) { t->node = uint8_t(n); };
    return c;
  }
};

// A 753's model file with the detection time 9 ms, read from a unit of its own.
std::string ModelFile(const vektest::TempHome& home) {
  Link l(1);
  vek::CollectingReport rep;
  vek::TModOps ops(*l.tx);
  vek::TDetector det(ops, *l.link, *l.clock, rep);
  det.Discovery();
  vek::TPlainEditorHost host(ops, det, *l.link, rep);
  auto ed = vek::MakeEditorFor(det.BotMod, det.BotReg, host);
  ed->ReadConfig();
  const std::string f = home.Path("753.eem");
  ed->SaveConfig(f);
  vek::TIniFile ini(f);
  ini.WriteString("Vek753cfg1", "LabeledEdit11", "9");
  ini.UpdateFile();
  return f;
}

vek::tFleetPlan Plan(const std::string& file, int links, int units) {
  vek::tFleetPlan p;
  for (int l = 0; l < links; ++l) {
    vek::tFleetLink k;
    k.name = "bus" + std::to_string(l);
    p.links.push_back(k);
    for (int u = 1; u <= units; ++u)
      p.units.push_back({k.name + "-" + std::to_string(u), k.name, u, "753.eem", file});
  }
  return p;
}

struct Plant {
  std::vector<std::unique_ptr<Link>> links;
  std::atomic<int> arrived{0};
  std::atomic<bool> together{true};
  Plant(int n, int units) {
    for (int i = 0; i < n; ++i) {
      links.push_back(std::make_unique<Link>(units));
      links.back()->tx->before = [this, n] {
        ++arrived;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (arrived < n && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        if (arrived < n) together = false;
      };
    }
  }
  vek::tFleetConnFactory Factory() {
    return [this](const vek::tFleetLink& l, vek::IReport&) {
      return links.at(size_t(std::stoi(l.name.substr(3))))->Conn();
    };
  }
};

TEST(FleetRun, LinksRunAtOnceAndUnitsOfALinkInTurn) {
  vektest::TempHome home;
  const std::string file = ModelFile(home);
  Plant plant(3, 3);
  vek::TFleetRun run(Plan(file, 3, 3), plant.Factory());
  run.StartApply({});
  run.Wait();
  EXPECT_TRUE(plant.together) << "a link did not start until another had finished";
  for (const auto& r : run.Results()) {
    SCOPED_TRACE(r.unit);
    EXPECT_EQ(r.state, vek::eFleetState::Written) << r.error;
    ASSERT_EQ(r.diffs.size(), 1u);
    EXPECT_EQ(r.diffs[0].key, "LabeledEdit11");
  }
  for (const auto& l : plant.links) {
    // Every request of unit 1, then of unit 2, then of unit 3.
    EXPECT_TRUE(std::is_sorted(l->tx->order.begin(), l->tx->order.end()));
    EXPECT_EQ(l->tx->order.front(), 1);
    EXPECT_EQ(l->tx->order.back(), 3);
    for (const auto& d : l->tx->devs) EXPECT_EQ(d->Reg(16), 9);
  }
}

TEST(FleetRun, AStopEndsEachLinkAfterItsCurrentUnit) {
  vektest::TempHome home;
  const std::string file = ModelFile(home);
  Plant plant(3, 2);
  vek::TFleetRun run(Plan(file, 3, 2), plant.Factory());
  std::atomic<int> rows{0};
  run.OnRowDone = [&](size_t) {
    if (++rows == 1) run.Stop();
  };
  run.StartApply({});
  run.Wait();
  ASSERT_TRUE(plant.together);
  const auto res = run.Results();
  for (size_t i = 0; i < res.size(); ++i) {
    SCOPED_TRACE(res[i].unit);
    EXPECT_EQ(res[i].state, i % 2 == 0 ? vek::eFleetState::Written : vek::eFleetState::NotRun);
  }
  for (const auto& l : plant.links) {
    EXPECT_EQ(l->tx->devs[0]->Reg(16), 9);
    EXPECT_EQ(l->tx->devs[1]->Reg(16), 5);  // never touched
    EXPECT_EQ(std::count(l->tx->order.begin(), l->tx->order.end(), 2), 0);
  }
}

}  // namespace
