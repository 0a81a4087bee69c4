/*
 * Runs the fleet commands inventory and apply over a plan file read by ReadPlan. TFleetRun does
 * the work, and Follow polls every 50 ms, turning Ctrl-C into a single Stop request before waiting
 * for the run to end. Inventory prints its rows as JSON, CSV or text. Apply first makes a report
 * folder. It writes one progress line per finished unit to err through OnRowDone, under a mutex.
 * It then writes report.json and report.html and prints each unit's result, and FleetExitStatus
 * gives the exit status.
 */
#include "cli/clifleet.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <ostream>

#include "common/datetime.h"
#include "common/errors.h"
#include "common/ini.h"
#include "fleet/fleet.h"

namespace vek {

namespace {

// "[####------] 4/10": the share of units done.
std::string Bar(size_t done, size_t total) {
  const size_t width = 10;
  // full is rounded down: 4 of 10 gives 4 '#', and 7 of 9 gives 70/9 = 7. A total of 0 draws a
  // full bar.
  const size_t full = total ? done * width / total : width;
  return "[" + std::string(full, '#') + std::string(width - full, '-') + "] " +
         std::to_string(done) + "/" + std::to_string(total);
}

std::string Secs(double s) {
  char b[32];
  // Three decimals are printed, for example 0.5 s shows as "0.500".
  std::snprintf(b, sizeof b, "%.3f", s);
  return b;
}

// Waits for the workers, asking them to stop once Ctrl-C came.
void Follow(TFleetRun& run, IPollControl& poll) {
  // asked makes sure Stop is requested only once, however long the workers take to finish after
  // Ctrl-C.
  bool asked = false;
  while (run.Running()) {
    if (!asked && poll.Stopped()) {
      run.Stop();
      asked = true;
    }
    poll.WaitUntil(poll.NowUs() + 50'000);
  }
  // Wait runs only after Running turns false, so it does not block polling for Ctrl-C.
  run.Wait();
}

}  // namespace

bool IsFleetCommand(const std::string& c) {
  return c == "inventory" || c == "apply";
}

void CheckFleetArgs(const tCliOptions& o) {
  // The plan names every link, so a link given on the command line is refused.
  if (o.tcp || !o.port.empty())
    throw EUsage(o.command + ": the plan names the links; --port and --tcp do not apply");
  if (o.command == "inventory") {
    if (o.json && o.csv) throw EUsage("inventory: give --json or --csv, not both");
    if (o.store || o.dryRun) throw EUsage("--store and --dry-run apply to 'apply' only");
  } else {
    if (o.csv) throw EUsage("--csv applies to 'inventory' only");
    // A dry run writes nothing to the units, so there is nothing it could store.
    if (o.store && o.dryRun) throw EUsage("apply: --dry-run writes nothing, so --store cannot be");
  }
}

int RunFleet(const tCliOptions& o, std::ostream& out, std::ostream& err, IPollControl& poll) {
  tFleetPlan plan;
  try {
    plan = ReadPlan(o.args[0]);
  } catch (const std::exception& e) {
    err << e.what() << '\n';
    // A plan that cannot be read ends both commands with status 1.
    return 1;
  }
  TFleetRun run(plan, MakeFleetConn);
  // mu keeps the progress lines written by OnRowDone from interleaving on err.
  std::mutex mu;
  if (o.command == "inventory") {
    run.StartInventory();
    Follow(run, poll);
    const auto rows = run.Inventory();
    out << (o.json ? InventoryJson(rows) : o.csv ? InventoryCsv(rows) : InventoryText(rows));
    // An inventory cut short by Ctrl-C still prints the rows it has, but returns 1.
    return poll.Stopped() ? 1 : 0;
  }

  if (plan.units.empty()) {
    err << plan.file << ": no [Unit:NAME] section\n";
    return 1;
  }
  const TDateTime t0 = NowLocal();
  tFleetReportInfo info;
  info.plan = plan.file;
  info.started = FormatDateTime("yyyy-mm-dd hh:nn:ss", t0);
  info.dryRun = o.dryRun;
  info.store = o.store;
  std::string dir = o.out;
  // With no --out, the folder sits next to the plan: "site.ini" gives "site-" followed by the
  // 14-digit start time.
  if (dir.empty()) {
    const std::filesystem::path p(plan.file);
    dir = (p.parent_path() / (p.stem().string() + "-" + FormatDateTime("yyyymmddhhnnss", t0)))
              .string();
  }
  // The error_code overloads do not throw. is_directory then decides, and it also accepts a folder
  // that already existed.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec)) {
    err << "Cannot make the report folder " << dir << '\n';
    return 1;
  }
  tFleetOptions fo;
  fo.dryRun = o.dryRun;
  fo.store = o.store;
  fo.backupDir = dir + "/backups";
  size_t done = 0;
  run.OnRowDone = [&](size_t i) {
    // The row is copied, so the line below does not depend on Results() staying unchanged.
    const tFleetResult r = run.Results().at(i);
    ++done;
    std::lock_guard<std::mutex> g(mu);
    err << Bar(done, plan.units.size()) << ' ' << r.link << ' ' << r.node << ' ' << r.unit << ": "
        << FleetStateText(r.state);
    if (!r.diffs.empty()) err << ", " << r.diffs.size() << " keys";
    if (r.stored) err << ", stored";
    if (!r.error.empty()) err << ": " << r.error;
    err << " (" << Secs(r.seconds) << " s)\n" << std::flush;
  };
  run.StartApply(fo);
  Follow(run, poll);
  const auto rows = run.Results();
  // stopped records in the reports whether Ctrl-C cut the run short.
  info.stopped = run.Stopping();
  const std::string json = ApplyJson(info, rows);
  try {
    // If either report file cannot be written, the run ends with 1, and the per-unit lines are not
    // printed.
    WriteFileAtomic(dir + "/report.json", json);
    WriteFileAtomic(dir + "/report.html", ApplyHtml(info, rows));
  } catch (const std::exception& e) {
    err << e.what() << '\n';
    return 1;
  }
  if (o.json)
    out << json;
  else
    for (const auto& r : rows) {
      out << r.unit << " (" << r.link << " " << r.node << "): " << FleetStateText(r.state);
      if (!r.error.empty()) out << ": " << r.error;
      out << '\n';
      for (const auto& c : r.changes) out << "  " << c << '\n';
      // A unit's differences are listed only when it reports no changes.
      if (r.changes.empty())
        for (const auto& d : r.diffs)
          out << "  " << d.key << ": " << d.before << " -> " << d.after << '\n';
    }
  // The summary and the report paths go to err, so out carries only the results, which keeps
  // --json output parseable.
  err << ApplySummary(rows) << '\n'
      << "Report " << dir << "/report.json, " << dir << "/report.html\n";
  return FleetExitStatus(rows);
}

}  // namespace vek
