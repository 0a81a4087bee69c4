#pragma once
// "Fleet" (Fleet1): the plan as a grid (unit, link, address, model, file, state), "Inventory",
// "Dry Run", "Apply" (with "Store"), "Stop" and "Save Report". The work runs in the fleet's
// worker threads; Poll (the window's timer, the idle loop) takes their rows, so the window
// never waits on a link.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fleet/fleet.h"
#include "forms/uimodel.h"

namespace vek {

class TFleet1Model : public TFormModel {
 public:
  TFleet1Model();
  ~TFleet1Model() override;

  TField& PlanFile;      // "Plan:", "PlanEdit"
  TField& OpenBtn;       // "Open Plan...", "OpenButton"
  TField& InventoryBtn;  // "Inventory", "InventoryButton"
  TField& DryRunBtn;     // "Dry Run", "DryRunButton"
  TField& ApplyBtn;      // "Apply", "ApplyButton"
  TField& StoreBox;      // "Store", "StoreBox": "Set Eeprom" after a verified write
  TField& StopBtn;       // "Stop", "StopButton"
  TField& SaveBtn;       // "Save Report", "SaveButton"
  TField& Progress;      // "Progress", "ProgressBar": "done/total" (Percent() for the bar)
  TField& StatusBar;     // "StatusBar1"

  // ---- the grid ----
  static constexpr int kColumns = 6;
  static const char* ColumnTitle(int c);  // "Unit", "Link", "Address", "Model", "File", "State"
  size_t RowCount() const { return rows_.size(); }
  std::string Cell(size_t row, int column) const;
  bool Failed(size_t row) const;
  // The rows changed (reset: their number too).
  std::function<void(bool reset)> OnRows;

  // ---- seams ----
  // Dialogs; an empty answer is "cancelled".
  std::function<std::string(const std::string& title, const std::string& filter)> AskOpenFile;
  std::function<std::string(const std::string& title, const std::string& filter)> AskSaveFile;
  // The links of the runs (tests and the real links).
  tFleetConnFactory Factory = MakeFleetConn;

  // ---- actions (also the buttons) ----
  // Reads the plan; a bad one leaves the grid empty and says why on the status bar.
  void LoadPlan(const std::string& file);
  void Inventory();
  void DryRun() { StartApply(true); }
  void Apply() { StartApply(false); }
  void Stop();
  // Writes the last apply's report as JSON to file and as HTML beside it (.html).
  void SaveReport(const std::string& file);
  bool Running() const { return run_ && run_->Running(); }
  // The share of units (inventory: addresses) done, 0-100.
  int Percent() const { return percent_; }
  // The folder of the last apply's report and backups (empty before the first apply).
  const std::string& ReportDir() const { return reportDir_; }

  // Takes what the workers did into the grid.
  void Poll();
  void DoIdle() override { Poll(); }

 private:
  struct tRow {
    std::string unit, link, node, model, file, state;
    bool failed = false;
  };
  void StartApply(bool dry);
  void Enable();
  void Fill();
  void Finished();

  tFleetPlan plan_;
  bool havePlan_ = false;
  std::unique_ptr<TFleetRun> run_;
  bool applying_ = false, dry_ = false, wasRunning_ = false;
  uint64_t seen_ = 0;
  int percent_ = 0;
  std::vector<tRow> rows_;
  tFleetReportInfo info_;
  std::string reportDir_;
};

}  // namespace vek
