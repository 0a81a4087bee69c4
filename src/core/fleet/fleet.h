#pragma once
// A whole plant at once: inventory of every listed address and the apply of model files to the
// plan's units, over the configuration editors' own flows. One worker thread per link (a serial
// port or a Modbus-TCP gateway), the units of one link one after the other; a unit that fails
// never stops the others. Rows are read by the front ends (vekcli, the "Fleet" window) while
// the workers run.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/report.h"
#include "comms/linkcontrol.h"
#include "comms/transactor.h"
#include "fleet/plan.h"

namespace vek {

// One link's master, the link under it and the retry clock.
struct tFleetConn {
  std::shared_ptr<ITransactor> tx;
  std::shared_ptr<ILinkControl> link;
  std::shared_ptr<IRetryClock> clock;
  // Addresses the next unit (the master's node, kept for a reconnect too).
  std::function<void(int32_t node)> setNode;
};
using tFleetConnFactory = std::function<tFleetConn(const tFleetLink&, IReport&)>;
// The real link: a master and a link session with the link's settings.
tFleetConn MakeFleetConn(const tFleetLink& link, IReport& report);

// One address of the inventory.
struct tFleetIdent {
  std::string link;
  int32_t node = 0;
  std::string unit;   // the plan's unit at this address, if any
  bool done = false;  // tried
  bool answered = false;
  std::string model, app, boot, serial, mfgDate, eeprom;
  std::string error;  // why it did not answer
};

enum class eFleetState { Pending, Running, Unchanged, Written, WouldChange, Failed, NotRun };
// "pending", "running", "unchanged", "written and verified", "would change", "failed",
// "not run".
const char* FleetStateText(eFleetState s);

// A configuration key whose value the unit held before and the model file wants.
struct tFleetDiff {
  std::string key, before, after;
};

struct tFleetResult {
  std::string unit, link, modelFile;
  int32_t node = 0;
  std::string model;  // as detected ("753"), empty before detection
  eFleetState state = eFleetState::Pending;
  std::string error;
  std::vector<tFleetDiff> diffs;  // what differed (and was written, unless a dry run)
  // The same differences as the configuration comparison names them ("Detection: 5 ms → 9
  // ms", "Input 7, First Alarm: flash 2 Hz → 1 Hz"); empty when it could not name them.
  std::vector<std::string> changes;
  std::string backup;   // the unit's configuration before the write
  bool stored = false;  // "Set Eeprom" ran
  double seconds = 0;
};

struct tFleetOptions {
  bool dryRun = false;    // show the differences, write nothing
  bool store = false;     // "Set Eeprom" after a verified write
  std::string backupDir;  // where each unit's configuration before the write is kept
};

// The model as a number ("753", "493", "rtu") from the detected identity; empty when unknown.
std::string FleetModelName(uint8_t botMod, uint16_t botReg);

class TFleetRun {
 public:
  TFleetRun(tFleetPlan plan, tFleetConnFactory factory);
  ~TFleetRun();
  TFleetRun(const TFleetRun&) = delete;
  TFleetRun& operator=(const TFleetRun&) = delete;

  const tFleetPlan& Plan() const { return plan_; }
  // Start the workers; the rows exist at once (pending).
  void StartInventory();
  void StartApply(const tFleetOptions& options);
  // Stop after the unit (or address) each worker is at; the rest is "not run".
  void Stop() { stop_ = true; }
  bool Stopping() const { return stop_; }
  bool Running() const;
  // Waits for every worker.
  void Wait();

  // Snapshots of the rows (safe while the workers run).
  std::vector<tFleetIdent> Inventory() const;
  std::vector<tFleetResult> Results() const;
  // Grows with every change of a row.
  uint64_t Version() const { return version_; }
  // Called on a worker thread after a row ended (index into Inventory() or Results()); calls
  // are serialised.
  std::function<void(size_t index)> OnRowDone;

 private:
  void Launch(bool apply);
  void InventoryWorker(size_t link);
  void ApplyWorker(size_t link);
  void RowDone(size_t index);

  tFleetPlan plan_;
  tFleetConnFactory factory_;
  tFleetOptions options_;
  mutable std::mutex mu_;
  std::mutex cb_;
  std::vector<tFleetIdent> ident_;
  std::vector<tFleetResult> results_;
  std::vector<std::thread> workers_;
  std::atomic<bool> stop_{false};
  std::atomic<int> active_{0};
  std::atomic<uint64_t> version_{0};
};

// Exit status of an apply: 0 when every unit ended unchanged, written and verified (or, in a
// dry run, would change), else 1.
int FleetExitStatus(const std::vector<tFleetResult>& results);

// ---- reports ----
std::string InventoryJson(const std::vector<tFleetIdent>& rows);
std::string InventoryCsv(const std::vector<tFleetIdent>& rows);
// One line per address: "bus1  3  753  8A.009  8A.101  00017  ...  answered" / the error.
std::string InventoryText(const std::vector<tFleetIdent>& rows);
struct tFleetReportInfo {
  std::string plan, started;
  bool dryRun = false, store = false, stopped = false;
};
std::string ApplyJson(const tFleetReportInfo& info, const std::vector<tFleetResult>& rows);
std::string ApplyHtml(const tFleetReportInfo& info, const std::vector<tFleetResult>& rows);
// "units=6 unchanged=1 written=4 would-change=0 failed=1 not-run=0".
std::string ApplySummary(const std::vector<tFleetResult>& rows);

}  // namespace vek
