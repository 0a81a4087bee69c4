// The fleet tools' reports: inventory as JSON, CSV or text; apply as JSON and HTML.
#include <cstdio>

#include "common/quote.h"
#include "fleet/fleet.h"

namespace vek {

namespace {

// Three decimals, so 1.5 becomes "1.500"; snprintf truncates to the buffer rather than writing
// past it.
std::string Seconds(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", s);
  return b;
}

// "other" gathers Pending and Running rows, which no summary prints.
struct tCounts {
  size_t unchanged = 0, written = 0, would = 0, failed = 0, notRun = 0, other = 0;
};
tCounts Count(const std::vector<tFleetResult>& rows) {
  tCounts c;
  for (const auto& r : rows) {
    switch (r.state) {
      case eFleetState::Unchanged:
        ++c.unchanged;
        break;
      case eFleetState::Written:
        ++c.written;
        break;
      case eFleetState::WouldChange:
        ++c.would;
        break;
      case eFleetState::Failed:
        ++c.failed;
        break;
      case eFleetState::NotRun:
        ++c.notRun;
        break;
      default:
        ++c.other;
        break;
    }
  }
  return c;
}

}  // namespace

// The "unit" key carries the unit's serial number, while "name" carries the plan's unit at that
// address. "error" appears only for addresses that did not answer. Each element starts on its own
// line, and an empty list gives {"units": []}.
std::string InventoryJson(const std::vector<tFleetIdent>& rows) {
  std::string s = "{\"units\": [";
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    s += i ? ",\n  " : "\n  ";
    s += "{\"link\": " + JsonString(r.link) + ", \"node\": " + std::to_string(r.node) +
         ", \"model\": " + JsonString(r.model) + ", \"app\": " + JsonString(r.app) +
         ", \"boot\": " + JsonString(r.boot) + ", \"unit\": " + JsonString(r.serial) +
         ", \"mfgDate\": " + JsonString(r.mfgDate) + ", \"eeprom\": " + JsonString(r.eeprom) +
         ", \"answered\": " + (r.answered ? "true" : "false") + ", \"name\": " + JsonString(r.unit);
    if (!r.answered) s += ", \"error\": " + JsonString(r.error);
    s += "}";
  }
  return s + (rows.empty() ? "]}\n" : "\n]}\n");
}

// The header's column order matches each row's fields. Node and answered are written bare, and
// every text field goes through CsvField.
std::string InventoryCsv(const std::vector<tFleetIdent>& rows) {
  std::string s = "link,node,model,app,boot,unit,mfgDate,eeprom,answered,name,error\n";
  for (const auto& r : rows)
    s += CsvField(r.link) + "," + std::to_string(r.node) + "," + CsvField(r.model) + "," + CsvField(r.app) + "," +
         CsvField(r.boot) + "," + CsvField(r.serial) + "," + CsvField(r.mfgDate) + "," + CsvField(r.eeprom) + "," +
         (r.answered ? "true" : "false") + "," + CsvField(r.unit) + "," + CsvField(r.error) + "\n";
  return s;
}

// Example: "bus1 3 (pump): 753, app …, EEPROM -", or "bus1 4: no answer (…)". The name in
// parentheses appears only when the plan has a unit at that address.
std::string InventoryText(const std::vector<tFleetIdent>& rows) {
  std::string s;
  for (const auto& r : rows) {
    s += r.link + " " + std::to_string(r.node) + (r.unit.empty() ? "" : " (" + r.unit + ")") + ": ";
    if (r.answered)
      s += r.model + ", app " + r.app + ", boot " + r.boot + ", unit " + r.serial + ", made " +
           r.mfgDate + ", EEPROM " + (r.eeprom.empty() ? "-" : r.eeprom);
    else
      s += "no answer (" + r.error + ")";
    s += "\n";
  }
  return s;
}

// Pending and Running rows are counted in units= but in no other field, so the fields can sum to
// less than units.
std::string ApplySummary(const std::vector<tFleetResult>& rows) {
  const tCounts c = Count(rows);
  return "units=" + std::to_string(rows.size()) + " unchanged=" + std::to_string(c.unchanged) +
         " written=" + std::to_string(c.written) + " would-change=" + std::to_string(c.would) +
         " failed=" + std::to_string(c.failed) + " not-run=" + std::to_string(c.notRun);
}

// "outcome" is FleetStateText of the state. "differences" always lists the raw key diffs and
// "changes" the named ones; both arrays are present even when empty, so readers need no
// missing-key case.
std::string ApplyJson(const tFleetReportInfo& info, const std::vector<tFleetResult>& rows) {
  const tCounts c = Count(rows);
  std::string s = "{\"plan\": " + JsonString(info.plan) + ", \"started\": " + JsonString(info.started) +
                  ", \"dryRun\": " + (info.dryRun ? "true" : "false") +
                  ", \"store\": " + (info.store ? "true" : "false") +
                  ", \"stopped\": " + (info.stopped ? "true" : "false") +
                  ",\n \"summary\": {\"units\": " + std::to_string(rows.size()) +
                  ", \"unchanged\": " + std::to_string(c.unchanged) +
                  ", \"written\": " + std::to_string(c.written) +
                  ", \"wouldChange\": " + std::to_string(c.would) +
                  ", \"failed\": " + std::to_string(c.failed) +
                  ", \"notRun\": " + std::to_string(c.notRun) + "},\n \"units\": [";
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    s += i ? ",\n  " : "\n  ";
    s += "{\"unit\": " + JsonString(r.unit) + ", \"link\": " + JsonString(r.link) +
         ", \"node\": " + std::to_string(r.node) + ", \"modelFile\": " + JsonString(r.modelFile) +
         ", \"model\": " + JsonString(r.model) + ", \"outcome\": " + JsonString(FleetStateText(r.state)) +
         ", \"error\": " + JsonString(r.error) + ", \"seconds\": " + Seconds(r.seconds) +
         ", \"stored\": " + (r.stored ? "true" : "false") + ", \"backup\": " + JsonString(r.backup) +
         ", \"differences\": [";
    for (size_t k = 0; k < r.diffs.size(); ++k)
      s += std::string(k ? ", " : "") + "{\"key\": " + JsonString(r.diffs[k].key) +
           ", \"before\": " + JsonString(r.diffs[k].before) + ", \"after\": " + JsonString(r.diffs[k].after) +
           "}";
    s += "], \"changes\": [";
    for (size_t k = 0; k < r.changes.size(); ++k) s += (k ? ", " : "") + JsonString(r.changes[k]);
    s += "]}";
  }
  return s + (rows.empty() ? "]}\n" : "\n]}\n");
}

// Every text field is escaped through HtmlText. Only the node number and seconds go in unescaped,
// since they are formatted numbers.
std::string ApplyHtml(const tFleetReportInfo& info, const std::vector<tFleetResult>& rows) {
  std::string s =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Fleet report</title>\n"
      "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
      "td,th{border:1px solid #999;padding:2px 6px;vertical-align:top}"
      ".failed{background:#fcc}.written{background:#cfc}.unchanged{background:#eee}"
      "</style></head><body>\n<h1>Fleet report</h1>\n<p>Plan " +
      HtmlText(info.plan) + ", started " + HtmlText(info.started) + (info.dryRun ? ", dry run" : "") +
      (info.store ? ", stored" : "") + (info.stopped ? ", stopped" : "") + "</p>\n<p>" +
      HtmlText(ApplySummary(rows)) +
      "</p>\n<table>\n<tr><th>Unit</th><th>Link</th><th>Node</th><th>Model</th>"
      "<th>Model file</th><th>Outcome</th><th>Time (s)</th><th>Differences</th>"
      "<th>Backup</th></tr>\n";
  for (const auto& r : rows) {
    // Only Failed and Written get their own colour; WouldChange, NotRun, Pending and Running all
    // share the "unchanged" style.
    const char* cls = r.state == eFleetState::Failed    ? "failed"
                      : r.state == eFleetState::Written ? "written"
                                                        : "unchanged";
    std::string diffs;
    for (const auto& c : r.changes) diffs += HtmlText(c) + "<br>";
    // Raw key "before → after" lines are used only when the differences could not be named as
    // changes.
    if (r.changes.empty())
      for (const auto& d : r.diffs)
        diffs += HtmlText(d.key) + ": " + HtmlText(d.before) + " &rarr; " + HtmlText(d.after) + "<br>";
    s += "<tr class=\"" + std::string(cls) + "\"><td>" + HtmlText(r.unit) + "</td><td>" + HtmlText(r.link) +
         "</td><td>" + std::to_string(r.node) + "</td><td>" + HtmlText(r.model) + "</td><td>" +
         HtmlText(r.modelFile) + "</td><td>" + HtmlText(FleetStateText(r.state)) +
         (r.error.empty() ? "" : ": " + HtmlText(r.error)) + "</td><td>" + Seconds(r.seconds) +
         "</td><td>" + diffs + "</td><td>" + HtmlText(r.backup) + "</td></tr>\n";
  }
  return s + "</table>\n</body></html>\n";
}

}  // namespace vek
