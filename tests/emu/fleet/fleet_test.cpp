// The fleet tools against a plant of emulators: a pseudo-terminal bus of four units and two
// Modbus-TCP units. vekcli inventory and apply run as processes; what apply wrote is read back
// by libmodbus, a master of its own.
#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/ini.h"
#include "emuproc.h"
#include "tempdir.h"
#include "vekcliproc.h"

namespace {

using emutest::EmuProcess;
using emutest::ReadFile;
using emutest::Vekcli;

// libmodbus reading registers of one unit.
std::vector<uint16_t> Raw(modbus_t* ctx, int slave, int reg, int n) {
  // Each call re-targets the shared context to one unit and gives it 0.5 s to answer. The result
  // is empty unless exactly n registers came back, so a silent unit reads as an empty vector.
  modbus_set_slave(ctx, slave);
  modbus_set_response_timeout(ctx, 0, 500'000);
  std::vector<uint16_t> v(static_cast<size_t>(n));
  if (modbus_read_registers(ctx, reg, n, v.data()) != n) return {};
  return v;
}

// Holds the plant for one test: a temporary home, the bus emulator on a pty inside it, and two
// gateway emulators on TCP. WritePlan and MakeModelFiles read the gateways' ports, so they can
// only run after construction, and Up should be checked first.
struct Plant {
  vektest::TempHome home;
  std::unique_ptr<EmuProcess> bus, gw1, gw2;
  std::string plan;

  // busExtra: more emulator options for the bus (faults of one unit).
  explicit Plant(const std::vector<std::string>& busExtra = {}) {
    std::vector<std::string> a{"--bus",      "753@1", "--pty",      home.Path("bus"),
                               "--serial@1", "11",    "--serial@2", "12",
                               "--serial@5", "15",    "--serial@7", "17"};
    // The bus ends up with four units: 753s at 1 and 2, a 493 at 5 and a 384 at 7. Each serial
    // from --serial@N is what inventory reports zero-padded as "unit", so 11 becomes "00011".
    a[1] = "753@1,753@2,493@5,384@7";
    a.insert(a.end(), busExtra.begin(), busExtra.end());
    bus = std::make_unique<EmuProcess>(a);
    // Port 0 lets the system choose a free port, which Port() reports once the gateway is up.
    gw1 = std::make_unique<EmuProcess>(
        std::vector<std::string>{"--model", "752", "--tcp", "127.0.0.1:0", "--serial", "21"});
    gw2 = std::make_unique<EmuProcess>(std::vector<std::string>{
        "--model", "494", "--tcp", "127.0.0.1:0", "--serial", "22", "--node", "3"});
  }
  // An empty Ready() means that emulator never came up, so every fixture requires all three.
  bool Up() const {
    return !bus->Ready().empty() && !gw1->Ready().empty() && !gw2->Ready().empty();
  }

  // The plan: the bus tries 1, 2, 3, 5 and 7 (nobody at 3); units name the model files.
  void WritePlan(const std::string& busUnits) {
    // The gateway units come after busUnits, and the inventory lists rows in link order: bus1's
    // nodes, then gw1, then gw2. gw2's Nodes=3 matches the node its emulator was given.
    plan = home.Path("plant.ini");
    std::ofstream(plan) << "[Link:bus1]\nPort=" << home.Path("bus")
                        << "\nBaud=19200\nNodes=1,2,3,5,7\n"
                        << "[Link:gw1]\nTcp=127.0.0.1:" << gw1->Port() << "\n"
                        << "[Link:gw2]\nTcp=127.0.0.1:" << gw2->Port() << "\nNodes=3\n"
                        << busUnits << "[Unit:pump]\nLink=gw1\nNode=1\nModelFile=752.eem\n"
                        << "[Unit:rack-b]\nLink=gw2\nNode=3\nModelFile=494.eem\n";
  }

  // A model file of each model, read from the plant's own units and set to detection 9 ms,
  // clearance 40 ms and Modbus ID 99 (apply keeps every unit at its plan address).
  void MakeModelFiles() {
    // Each entry names the model file it produces and the vekcli link options of the unit it is
    // read from, one source unit per model.
    const struct {
      const char* file;
      std::string link;
    } src[] = {
        {"753.eem", "--port " + home.Path("bus") + " --node 1"},
        {"493.eem", "--port " + home.Path("bus") + " --node 5"},
        {"384.eem", "--port " + home.Path("bus") + " --node 7"},
        {"752.eem", "--tcp 127.0.0.1:" + std::to_string(gw1->Port())},
        {"494.eem", "--tcp 127.0.0.1:" + std::to_string(gw2->Port()) + " --node 3"},
    };
    for (const auto& s : src) {
      const auto r = Vekcli(home, s.link + " config read --out " + home.Path(s.file));
      ASSERT_EQ(r.status, 0) << r.err;
      vek::TIniFile ini(home.Path(s.file));
      for (const std::string& sec : ini.Sections()) {
        // Sections whose names contain a dot keep what was read. Only top-level sections such as
        // Vek753cfg1 get the edited values.
        if (sec.find('.') != std::string::npos) continue;
        ini.WriteString(sec, "LabeledEdit10", "99");
        ini.WriteString(sec, "LabeledEdit11", "9");
        ini.WriteString(sec, "LabeledEdit12", "40");
        // Another unit's calibration: "Write Config" does not carry it, the unit keeps its own.
        if (sec == "Vek384cfg1") ini.WriteString(sec, "LabeledEdit401", "33");
      }
      // Writes the edits back to the file that apply will later read.
      ini.UpdateFile();
    }
  }
};

// Node 3 has no unit in this list, which is why its inventory row carries an empty name.
const char* const kUnits =
    "[Unit:feeder-1]\nLink=bus1\nNode=1\nModelFile=753.eem\n"
    "[Unit:feeder-2]\nLink=bus1\nNode=2\nModelFile=753.eem\n"
    "[Unit:rack-a]\nLink=bus1\nNode=5\nModelFile=493.eem\n"
    "[Unit:analog]\nLink=bus1\nNode=7\nModelFile=384.eem\n";

// Inventory probes every node of each link in plan order, including the silent node 3. It joins
// answering nodes to plan units by link and node.
TEST(FleetCli, InventoryFindsEveryUnitWithItsIdentity) {
  Plant p;
  ASSERT_TRUE(p.Up());
  p.WritePlan(kUnits);
  const auto r = Vekcli(p.home, "inventory " + p.plan + " --json");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string d =
      "\"mfgDate\": \"2024/05/02 08:00:00\", \"eeprom\": \"Good\", \"answered\": true";
  EXPECT_EQ(r.out,
            "{\"units\": [\n"
            "  {\"link\": \"bus1\", \"node\": 1, \"model\": \"753\", \"app\": \"8A.009\", "
            "\"boot\": \"8A.101\", \"unit\": \"00011\", " +
                d +
                ", \"name\": \"feeder-1\"},\n"
                "  {\"link\": \"bus1\", \"node\": 2, \"model\": \"753\", \"app\": \"8A.009\", "
                "\"boot\": \"8A.101\", \"unit\": \"00012\", " +
                d +
                ", \"name\": \"feeder-2\"},\n"
                "  {\"link\": \"bus1\", \"node\": 3, \"model\": \"\", \"app\": \"\", \"boot\": "
                "\"\", \"unit\": \"\", \"mfgDate\": \"\", \"eeprom\": \"\", \"answered\": false, "
                "\"name\": \"\", \"error\": \"No Response\"},\n"
                "  {\"link\": \"bus1\", \"node\": 5, \"model\": \"493\", \"app\": \"63.010\", "
                "\"boot\": \"63.101\", \"unit\": \"00015\", " +
                d +
                ", \"name\": \"rack-a\"},\n"
                "  {\"link\": \"bus1\", \"node\": 7, \"model\": \"384\", \"app\": \"57.002\", "
                "\"boot\": \"57.101\", \"unit\": \"00017\", " +
                d +
                ", \"name\": \"analog\"},\n"
                "  {\"link\": \"gw1\", \"node\": 1, \"model\": \"752\", \"app\": \"83.009\", "
                "\"boot\": \"83.101\", \"unit\": \"00021\", " +
                d +
                ", \"name\": \"pump\"},\n"
                "  {\"link\": \"gw2\", \"node\": 3, \"model\": \"494\", \"app\": \"6E.006\", "
                "\"boot\": \"6E.101\", \"unit\": \"00022\", " +
                d +
                ", \"name\": \"rack-b\"}\n"
                "]}\n");
  const auto csv = Vekcli(p.home, "inventory " + p.plan + " --csv");
  EXPECT_EQ(emutest::LinesOf(csv.out).at(3), "bus1,3,,,,,,,false,,No Response");
  EXPECT_EQ(emutest::LinesOf(csv.out).at(1),
            "bus1,1,753,8A.009,8A.101,00011,2024/05/02 08:00:00,Good,true,feeder-1,");
}

// The timers of every unit as an independent master reads them: 753, 753, 493, 384 on the bus,
// then the 752 and the 494 behind their gateways. Panels keep them at 16-17, rack modules at
// 18-19; register 14 is the address, 51 the flag word (EEPROM state in its low bits).
struct Regs {
  std::vector<uint16_t> timers;
  // address is register 14. eeprom is the flag word masked to its low three bits, and stays 0 when
  // the read failed.
  uint16_t address = 0, eeprom = 0;
  bool operator==(const Regs& o) const {
    return timers == o.timers && address == o.address && eeprom == o.eeprom;
  }
};
// Rows come out in a fixed order: bus nodes 1, 2, 5 and 7, then gw1 node 1, then gw2 node 3. A
// link that fails to connect contributes no rows, so callers check the size. The 493 and the 494
// read timers at 18, the others at 16.
std::vector<Regs> ReadPlant(const Plant& p) {
  std::vector<Regs> out;
  const auto one = [&](modbus_t* ctx, int slave, int timers) {
    Regs r;
    r.timers = Raw(ctx, slave, timers, 2);
    const auto a = Raw(ctx, slave, 14, 1), f = Raw(ctx, slave, 51, 1);
    r.address = a.empty() ? 0 : a[0];
    r.eeprom = f.empty() ? 0 : f[0] & 7;
    out.push_back(r);
  };
  // The serial settings match the plan's Baud=19200, with no parity, 8 data bits and 1 stop bit.
  // The context is closed and freed whether or not the connect succeeded.
  modbus_t* rtu = modbus_new_rtu(p.home.Path("bus").c_str(), 19200, 'N', 8, 1);
  if (modbus_connect(rtu) == 0) {
    one(rtu, 1, 16);
    one(rtu, 2, 16);
    one(rtu, 5, 18);
    one(rtu, 7, 16);
  }
  modbus_close(rtu);
  modbus_free(rtu);
  for (const auto& [port, slave, timers] :
       {std::tuple{p.gw1->Port(), 1, 16}, std::tuple{p.gw2->Port(), 3, 18}}) {
    modbus_t* tcp = modbus_new_tcp("127.0.0.1", port);
    if (modbus_connect(tcp) == 0) one(tcp, slave, timers);
    modbus_close(tcp);
    modbus_free(tcp);
  }
  return out;
}

// Factory state is timers 5 and 20, address equal to the node, and flag bits 1. After apply
// --store the timers are 9 and 40 and the flag bits are 2. The address stays at the node even
// though the model files hold 99.
TEST(FleetCli, ApplyWritesEveryUnitAndTheRegistersMatch) {
  Plant p;
  ASSERT_TRUE(p.Up());
  p.MakeModelFiles();
  p.WritePlan(kUnits);
  const std::vector<Regs> factory = {{{5, 20}, 1, 1}, {{5, 20}, 2, 1}, {{5, 20}, 5, 1},
                                     {{5, 20}, 7, 1}, {{5, 20}, 1, 1}, {{5, 20}, 3, 1}};
  ASSERT_EQ(ReadPlant(p), factory);

  // A dry run shows the differences and writes nothing.
  const auto dry = Vekcli(p.home, "apply " + p.plan + " --dry-run --out " + p.home.Path("dry"));
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("feeder-1 (bus1 1): would change\n  Detection: 5 → 9\n"
                         "  Clearance: 20 → 40\n"),
            std::string::npos)
      << dry.out;
  EXPECT_EQ(ReadPlant(p), factory);

  const auto r = Vekcli(p.home, "apply " + p.plan + " --store --json --out " + p.home.Path("rep"));
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<Regs> applied = {{{9, 40}, 1, 2}, {{9, 40}, 2, 2}, {{9, 40}, 5, 2},
                                     {{9, 40}, 7, 2}, {{9, 40}, 1, 2}, {{9, 40}, 3, 2}};
  EXPECT_EQ(ReadPlant(p), applied);
  // All six units have distinct plan entries, so all six count as written and no other bucket is
  // used.
  EXPECT_NE(r.out.find("\"summary\": {\"units\": 6, \"unchanged\": 0, \"written\": 6, "
                       "\"wouldChange\": 0, \"failed\": 0, \"notRun\": 0}"),
            std::string::npos)
      << r.out;
  // The JSON printed on stdout and the report file must match byte for byte.
  EXPECT_EQ(r.out, ReadFile(p.home.Path("rep/report.json")));
  EXPECT_NE(ReadFile(p.home.Path("rep/report.html")).find("units=6 unchanged=0 written=6"),
            std::string::npos);
  // One progress line per unit and the summary.
  const auto lines = emutest::LinesOf(r.err);
  // There is one stderr line per unit, so the summary sits at index 6 and one further line follows
  // it.
  ASSERT_EQ(lines.size(), 8u) << r.err;
  EXPECT_EQ(lines[6], "units=6 unchanged=0 written=6 would-change=0 failed=0 not-run=0");
  // Each unit's configuration before the write is kept beside the report.
  for (const char* u : {"feeder-1", "feeder-2", "rack-a", "analog", "pump", "rack-b"}) {
    // The backups hold each unit's configuration as read before the write, so detection is still
    // the factory 5.
    const vek::TIniFile b(p.home.Path(std::string("rep/backups/") + u + ".eem"));
    bool found = false;
    for (const std::string& sec : b.Sections())
      if (sec.find('.') == std::string::npos) {
        found = true;
        EXPECT_EQ(b.ReadString(sec, "LabeledEdit11", ""), "5") << u;
      }
    EXPECT_TRUE(found) << u;
  }
  // Applied again: every unit is unchanged.
  const auto again = Vekcli(p.home, "apply " + p.plan + " --out " + p.home.Path("rep2"));
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("units=6 unchanged=6 written=0"), std::string::npos) << again.err;
}

TEST(FleetCli, AFaultyUnitFailsAloneAndTheRestComplete) {
  Plant p;
  ASSERT_TRUE(p.Up());
  p.MakeModelFiles();
  p.WritePlan(kUnits);
  // Unit 2 stops answering: a second bus with the fault, its files as before.
  p.bus.reset();
  p.bus = std::make_unique<EmuProcess>(std::vector<std::string>{
      "--bus", "753@1,753@2,493@5,384@7", "--pty", p.home.Path("bus"), "--drop@2", "1"});
  ASSERT_FALSE(p.bus->Ready().empty());
  const auto r = Vekcli(p.home, "apply " + p.plan + " --out " + p.home.Path("rep"));
  // Any failed unit makes the exit status 1, while the other five are still written.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("feeder-2 (bus1 2): failed: No Response\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("units=6 unchanged=0 written=5 would-change=0 failed=1 not-run=0"),
            std::string::npos)
      << r.err;
  const auto regs = ReadPlant(p);
  ASSERT_EQ(regs.size(), 6u);
  // Index 1 is feeder-2. Its timers stay empty because Raw gets no answer from it.
  for (size_t i : {0u, 2u, 3u, 4u, 5u})
    EXPECT_EQ(regs[i].timers, (std::vector<uint16_t>{9, 40})) << i;
  EXPECT_TRUE(regs[1].timers.empty());  // still silent
}

// Only feeder-1 and rack-a are on the bus in this plan. feeder-2 and analog are not in the plan,
// while the gateway units still are.
TEST(FleetCli, AModelMismatchIsRefusedAndNothingIsWritten) {
  Plant p;
  ASSERT_TRUE(p.Up());
  p.MakeModelFiles();
  // The rack module on the bus is given the panel's file.
  p.WritePlan(
      "[Unit:feeder-1]\nLink=bus1\nNode=1\nModelFile=753.eem\n"
      "[Unit:rack-a]\nLink=bus1\nNode=5\nModelFile=753.eem\n");
  const auto r = Vekcli(p.home, "apply " + p.plan + " --store --out " + p.home.Path("rep"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("rack-a (bus1 5): failed: Model mismatch: the unit is a 493 "
                       "([Vek493cfg1]) but 753.eem holds [Vek753cfg1]; nothing was written\n"),
            std::string::npos)
      << r.out;
  const auto regs = ReadPlant(p);
  ASSERT_EQ(regs.size(), 6u);
  EXPECT_EQ(regs[0], (Regs{{9, 40}, 1, 2}));
  // rack-a keeps factory timers and flag bits 1, so the mismatch stopped it before any edit or
  // store.
  EXPECT_EQ(regs[2], (Regs{{5, 20}, 5, 1}));  // untouched: not even edited
  EXPECT_EQ(regs[4], (Regs{{9, 40}, 1, 2}));
}

TEST(FleetCli, CtrlCStopsAfterTheCurrentUnitAndReports) {
  Plant p;
  ASSERT_TRUE(p.Up());
  p.MakeModelFiles();
  p.WritePlan(kUnits);
  // The process runs in the background so that a signal can reach it mid-run.
  emutest::CliProcess cli({"apply", p.plan, "--json", "--out", p.home.Path("rep")});
  // The first bus unit done: the bus has three to go.
  ASSERT_TRUE(emutest::WaitFor([&] {
    // The progress line for node 1 on stderr marks the moment feeder-1 finished. Nodes 2, 5 and 7
    // are still pending on the bus.
    return cli.Err().find(" bus1 1 feeder-1: ") != std::string::npos;
  })) << cli.Err();
  cli.Signal(SIGINT);
  // A stopped run exits with 1. It still prints and saves the report, which marks units never
  // started as "not run" with an empty model.
  EXPECT_EQ(cli.Wait(), 1);
  const std::string out = cli.Out();
  EXPECT_NE(out.find("\"stopped\": true"), std::string::npos) << out;
  EXPECT_NE(out.find("\"unit\": \"analog\", \"link\": \"bus1\", \"node\": 7, \"modelFile\": "
                     "\"384.eem\", \"model\": \"\", \"outcome\": \"not run\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"unit\": \"feeder-1\", \"link\": \"bus1\", \"node\": 1, \"modelFile\": "
                     "\"753.eem\", \"model\": \"753\", \"outcome\": \"written and verified\""),
            std::string::npos)
      << out;
  EXPECT_EQ(out, ReadFile(p.home.Path("rep/report.json")));
}

}  // namespace
