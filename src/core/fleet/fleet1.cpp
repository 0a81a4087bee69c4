/*
 * Runs the Fleet window: it loads a plan into grid rows, starts one TFleetRun for an inventory or
 * an apply, and copies the run's rows into the grid from Poll instead of blocking on the workers.
 * Poll compares the run's Version with the last one seen to decide when Fill rebuilds the rows.
 * When the run stops, Poll joins the workers, fills once more, lets Finished write the status line
 * (and an apply's report folder), and re-enables the buttons. Button states come only from
 * Running(), havePlan_, the plan's units, applying_ and run_, so Enable follows every change to
 * them.
 */
#include "fleet/fleet1.h"

#include <filesystem>

#include "common/datetime.h"
#include "common/errors.h"
#include "common/ini.h"

namespace vek {

namespace {
// Description and pattern pairs separated by '|', handed to AskOpenFile and AskSaveFile as the
// filter.
constexpr const char* cPlanFilter = "Plan Files (*.ini)|*.ini|All Files (*.*)|*.*";
constexpr const char* cReportFilter = "Reports (*.json)|*.json|All Files (*.*)|*.*";
}  // namespace

TFleet1Model::TFleet1Model()
    : TFormModel("Fleet1", "Fleet"),
      PlanFile(Add("PlanEdit", TFieldKind::Edit, "Plan:")),
      OpenBtn(Add("OpenButton", TFieldKind::Button, "Open Plan...")),
      InventoryBtn(Add("InventoryButton", TFieldKind::Button, "Inventory")),
      DryRunBtn(Add("DryRunButton", TFieldKind::Button, "Dry Run")),
      ApplyBtn(Add("ApplyButton", TFieldKind::Button, "Apply")),
      StoreBox(Add("StoreBox", TFieldKind::CheckBox, "Store")),
      StopBtn(Add("StopButton", TFieldKind::Button, "Stop")),
      SaveBtn(Add("SaveButton", TFieldKind::Button, "Save Report")),
      Progress(Add("ProgressBar", TFieldKind::Label, "Progress")),
      StatusBar(Add("StatusBar1", TFieldKind::StatusBar)) {
  // The path is shown, not typed: only LoadPlan sets it.
  PlanFile.SetEnabled(false);
  StoreBox.SetHint("Store each verified configuration in the unit's EEPROM (\"Set Eeprom\")");
  OpenBtn.OnClick = [this](TField&) {
    // LoadPlan also refuses while running; checking here first avoids showing a dialog whose
    // answer would be ignored.
    if (Running() || !AskOpenFile) return;
    const std::string f = AskOpenFile("Open Plan", cPlanFilter);
    if (!f.empty()) LoadPlan(f);
  };
  InventoryBtn.OnClick = [this](TField&) { Inventory(); };
  DryRunBtn.OnClick = [this](TField&) { DryRun(); };
  ApplyBtn.OnClick = [this](TField&) { Apply(); };
  StopBtn.OnClick = [this](TField&) { Stop(); };
  SaveBtn.OnClick = [this](TField&) {
    if (!AskSaveFile) return;
    const std::string f = AskSaveFile("Save Report", cReportFilter);
    if (!f.empty()) SaveReport(f);
  };
  // With no plan yet, only Open and Store are enabled; Stop and Save stay disabled.
  Enable();
}

// Stop is asked before run_ is released, so the workers are told to end after the unit they are
// at.
TFleet1Model::~TFleet1Model() {
  if (run_) run_->Stop();
  run_.reset();
}

const char* TFleet1Model::ColumnTitle(int c) {
  static const char* const t[kColumns] = {"Unit", "Link", "Address", "Model", "File", "State"};
  // An out-of-range column gives an empty title instead of reading past the table.
  return c >= 0 && c < kColumns ? t[c] : "";
}

std::string TFleet1Model::Cell(size_t row, int c) const {
  // Rows past the end give empty text, because Fill can shrink rows_ between the grid's calls.
  if (row >= rows_.size()) return "";
  const tRow& r = rows_[row];
  switch (c) {
    case 0:
      return r.unit;
    case 1:
      return r.link;
    case 2:
      return r.node;
    case 3:
      return r.model;
    case 4:
      return r.file;
    case 5:
      return r.state;
  }
  return "";
}

bool TFleet1Model::Failed(size_t row) const {
  return row < rows_.size() && rows_[row].failed;
}

// Inventory needs only a plan, because the links' addresses are scanned even without units. Dry
// Run and Apply also need at least one unit. Save needs a finished apply, since SaveReport throws
// otherwise.
void TFleet1Model::Enable() {
  const bool busy = Running();
  OpenBtn.SetEnabled(!busy);
  InventoryBtn.SetEnabled(havePlan_ && !busy);
  DryRunBtn.SetEnabled(havePlan_ && !busy && !plan_.units.empty());
  ApplyBtn.SetEnabled(havePlan_ && !busy && !plan_.units.empty());
  StoreBox.SetEnabled(!busy);
  StopBtn.SetEnabled(busy);
  SaveBtn.SetEnabled(!busy && applying_ && run_ != nullptr);
}

// Drops the previous run and its rows. On success, there is one row per plan unit, with model and
// state empty. On a bad plan, plan_ is emptied and the grid stays empty. OnRows(true) is called in
// both cases, since the row count changed.
void TFleet1Model::LoadPlan(const std::string& file) {
  if (Running()) return;
  PlanFile.SetText(file);
  run_.reset();
  applying_ = false;
  rows_.clear();
  try {
    plan_ = ReadPlan(file);
    havePlan_ = true;
    for (const auto& u : plan_.units)
      rows_.push_back({u.name, u.link, std::to_string(u.node), "", u.modelFile, "", false});
    StatusBar.SetText("Plan " + file + ": " + std::to_string(plan_.links.size()) + " links, " +
                      std::to_string(plan_.units.size()) + " units");
  } catch (const std::exception& e) {
    plan_ = tFleetPlan{};
    havePlan_ = false;
    StatusBar.SetText(e.what());
  }
  percent_ = 0;
  Progress.SetText("");
  if (OnRows) OnRows(true);
  Enable();
}

void TFleet1Model::Inventory() {
  if (!havePlan_ || Running()) return;
  // The run gets its own copy of plan_ and Factory. seen_ = 0 matches a new run's starting
  // Version, so Fill runs on the run's first change.
  run_ = std::make_unique<TFleetRun>(plan_, Factory);
  applying_ = false;
  seen_ = 0;
  // The plan's units first, then the addresses that answered without a unit in the plan.
  for (auto& r : rows_) r.model.clear(), r.state = "pending", r.failed = false;
  run_->StartInventory();
  wasRunning_ = true;
  StatusBar.SetText("Inventory running...");
  Enable();
  Poll();
}

// Example: for plan plants/site.ini, reportDir_ is plants/site-<14 start-time digits>, and backups
// go in its "backups" folder. Store is honoured only when this is not a dry run.
void TFleet1Model::StartApply(bool dry) {
  if (!havePlan_ || Running() || plan_.units.empty()) return;
  const TDateTime t0 = NowLocal();
  info_ = tFleetReportInfo{};
  info_.plan = plan_.file;
  info_.started = FormatDateTime("yyyy-mm-dd hh:nn:ss", t0);
  info_.dryRun = dry;
  info_.store = !dry && StoreBox.Checked();
  const std::filesystem::path p(plan_.file);
  reportDir_ =
      (p.parent_path() / (p.stem().string() + "-" + FormatDateTime("yyyymmddhhnnss", t0))).string();
  tFleetOptions o;
  o.dryRun = dry;
  o.store = info_.store;
  o.backupDir = reportDir_ + "/backups";
  run_ = std::make_unique<TFleetRun>(plan_, Factory);
  applying_ = true;
  dry_ = dry;
  seen_ = 0;
  // An apply has one result per plan unit; Fill overwrites these rows from Results().
  rows_.resize(plan_.units.size());
  run_->StartApply(o);
  wasRunning_ = true;
  StatusBar.SetText(dry ? "Dry run..." : "Applying...");
  Enable();
  Poll();
}

void TFleet1Model::Stop() {
  if (!Running()) return;
  run_->Stop();
  // Disabled at once, because the stop is already requested; Enable sets it again when Poll sees
  // the run end.
  StopBtn.SetEnabled(false);
  StatusBar.SetText("Stopping after the current units...");
}

void TFleet1Model::Fill() {
  const size_t before = rows_.size();
  size_t done = 0, total = 0;
  // Builds the state text. An error wins over named changes, and the raw key count is used only
  // when the changes could not be named. Example: Written, stored, with one change "Detection: 5
  // ms → 9 ms", gives "written and verified, stored: Detection: 5 ms → 9 ms". A row counts as done
  // once it has left Pending and Running.
  if (applying_) {
    const auto res = run_->Results();
    rows_.resize(res.size());
    for (size_t i = 0; i < res.size(); ++i) {
      const auto& r = res[i];
      // "written and verified, stored: Detection: 5 → 12", "failed: No Response".
      std::string state = FleetStateText(r.state);
      if (r.stored) state += ", stored";
      if (!r.error.empty()) {
        state += ": " + r.error;
      } else if (!r.changes.empty()) {
        for (size_t k = 0; k < r.changes.size(); ++k) state += (k ? "; " : ": ") + r.changes[k];
      } else if (!r.diffs.empty()) {
        state += ", " + std::to_string(r.diffs.size()) + " keys";
      }
      rows_[i] = {r.unit,      r.link, std::to_string(r.node),        r.model,
                  r.modelFile, state,  r.state == eFleetState::Failed};
      total++;
      if (r.state != eFleetState::Pending && r.state != eFleetState::Running) ++done;
    }
  } else {
    const auto inv = run_->Inventory();
    rows_.resize(plan_.units.size());
    for (size_t i = 0; i < plan_.units.size(); ++i) {
      const auto& u = plan_.units[i];
      rows_[i] = {u.name, u.link, std::to_string(u.node), "", u.modelFile, "not listed", true};
    }
    for (const auto& a : inv) {
      ++total;
      if (a.done) ++done;
      std::string state = !a.done      ? "pending"
                          : a.answered ? "answered: app " + a.app + ", unit " + a.serial +
                                             ", EEPROM " + (a.eeprom.empty() ? "-" : a.eeprom)
                                       : "no answer: " + a.error;
      tRow row{a.unit, a.link, std::to_string(a.node), a.model, "", state, a.done && !a.answered};
      bool inPlan = false;
      for (size_t i = 0; i < plan_.units.size(); ++i)
        if (plan_.units[i].link == a.link && plan_.units[i].node == a.node) {
          row.unit = rows_[i].unit;
          row.file = rows_[i].file;
          rows_[i] = row;
          inPlan = true;
        }
      if (!inPlan && a.done && a.answered) rows_.push_back(row);
    }
  }
  // Integer percent: 3 of 8 done gives 37. A total of zero gives 0 instead of dividing by zero.
  percent_ = total ? int(done * 100 / total) : 0;
  Progress.SetText(std::to_string(done) + "/" + std::to_string(total));
  // A reset is signalled only when the row count changed, for example when an address outside the
  // plan answers.
  if (OnRows) OnRows(rows_.size() != before);
}

void TFleet1Model::Finished() {
  if (applying_) {
    // The stopped flag is set before SaveReport, so the saved report records it.
    info_.stopped = run_->Stopping();
    const auto res = run_->Results();
    std::string text = (dry_ ? "Dry run complete: " : "Apply complete: ") + ApplySummary(res);
    try {
      std::error_code ec;
      // The error_code overload keeps create_directories from throwing; write failures from
      // SaveReport are caught below and appended to the status text.
      std::filesystem::create_directories(reportDir_, ec);
      SaveReport(reportDir_ + "/report.json");
      text += "; report in " + reportDir_;
    } catch (const std::exception& e) {
      text += "; " + std::string(e.what());
    }
    StatusBar.SetText(text);
  } else {
    size_t answered = 0;
    const auto inv = run_->Inventory();
    for (const auto& a : inv) answered += a.answered ? 1 : 0;
    StatusBar.SetText("Inventory complete: " + std::to_string(answered) + " of " +
                      std::to_string(inv.size()) + " addresses answered" +
                      (run_->Stopping() ? " (stopped)" : ""));
  }
}

// Version is read before Running, and the Fill after Wait takes in any row that changed after that
// read. wasRunning_ limits Finished to once per run.
void TFleet1Model::Poll() {
  if (!run_) return;
  const uint64_t v = run_->Version();
  const bool running = run_->Running();
  if (v != seen_) {
    seen_ = v;
    Fill();
  }
  if (wasRunning_ && !running) {
    wasRunning_ = false;
    run_->Wait();
    Fill();
    Finished();
    Enable();
  }
}

// Example: report.json also produces report.html beside it. Both are built from the same Results()
// snapshot.
void TFleet1Model::SaveReport(const std::string& file) {
  if (!run_ || !applying_) throw EVekError("No apply has run yet: nothing to report");
  const auto res = run_->Results();
  WriteFileAtomic(file, ApplyJson(info_, res));
  std::filesystem::path html(file);
  html.replace_extension(".html");
  WriteFileAtomic(html.string(), ApplyHtml(info_, res));
}

}  // namespace vek
