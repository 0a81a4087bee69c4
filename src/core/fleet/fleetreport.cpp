// The fleet tools' reports: inventory as JSON, CSV or text; apply as JSON and HTML.
#include <cstdio>

#include "fleet/fleet.h"

namespace vek {

namespace {

std::string Json(const std::string& s) {
  std::string r = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        r += "\\\"";
        break;
      case '\\':
        r += "\\\\";
        break;
      case '\n':
        r += "\\n";
        break;
      case '\r':
        r += "\\r";
        break;
      case '\t':
        r += "\\t";
        break;
      default:
        if (c < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04x", c);
          r += b;
        } else {
          r += char(c);
        }
    }
  }
  return r + "\"";
}

std::string Csv(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string r = "\"";
  for (char c : s) r += c == '"' ? std::string("\"\"") : std::string(1, c);
  return r + "\"";
}

std::string Html(const std::string& s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      case '&':
        r += "&amp;";
        break;
      case '"':
        r += "&quot;";
        break;
      default:
        r += c;
    }
  }
  return r;
}

std::string Seconds(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", s);
  return b;
}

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

std::string InventoryJson(const std::vector<tFleetIdent>& rows) {
  std::string s = "{\"units\": [";
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    s += i ? ",\n  " : "\n  ";
    s += "{\"link\": " + Json(r.link) + ", \"node\": " + std::to_string(r.node) +
         ", \"model\": " + Json(r.model) + ", \"app\": " + Json(r.app) +
         ", \"boot\": " + Json(r.boot) + ", \"unit\": " + Json(r.serial) +
         ", \"mfgDate\": " + Json(r.mfgDate) + ", \"eeprom\": " + Json(r.eeprom) +
         ", \"answered\": " + (r.answered ? "true" : "false") + ", \"name\": " + Json(r.unit);
    if (!r.answered) s += ", \"error\": " + Json(r.error);
    s += "}";
  }
  return s + (rows.empty() ? "]}\n" : "\n]}\n");
}

std::string InventoryCsv(const std::vector<tFleetIdent>& rows) {
  std::string s = "link,node,model,app,boot,unit,mfgDate,eeprom,answered,name,error\n";
  for (const auto& r : rows)
    s += Csv(r.link) + "," + std::to_string(r.node) + "," + Csv(r.model) + "," + Csv(r.app) + "," +
         Csv(r.boot) + "," + Csv(r.serial) + "," + Csv(r.mfgDate) + "," + Csv(r.eeprom) + "," +
         (r.answered ? "true" : "false") + "," + Csv(r.unit) + "," + Csv(r.error) + "\n";
  return s;
}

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

std::string ApplySummary(const std::vector<tFleetResult>& rows) {
  const tCounts c = Count(rows);
  return "units=" + std::to_string(rows.size()) + " unchanged=" + std::to_string(c.unchanged) +
         " written=" + std::to_string(c.written) + " would-change=" + std::to_string(c.would) +
         " failed=" + std::to_string(c.failed) + " not-run=" + std::to_string(c.notRun);
}

std::string ApplyJson(const tFleetReportInfo& info, const std::vector<tFleetResult>& rows) {
  const tCounts c = Count(rows);
  std::string s = "{\"plan\": " + Json(info.plan) + ", \"started\": " + Json(info.started) +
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
    s += "{\"unit\": " + Json(r.unit) + ", \"link\": " + Json(r.link) +
         ", \"node\": " + std::to_string(r.node) + ", \"modelFile\": " + Json(r.modelFile) +
         ", \"model\": " + Json(r.model) + ", \"outcome\": " + Json(FleetStateText(r.state)) +
         ", \"error\": " + Json(r.error) + ", \"seconds\": " + Seconds(r.seconds) +
         ", \"stored\": " + (r.stored ? "true" : "false") + ", \"backup\": " + Json(r.backup) +
         ", \"differences\": [";
    for (size_t k = 0; k < r.diffs.size(); ++k)
      s += std::string(k ? ", " : "") + "{\"key\": " + Json(r.diffs[k].key) +
           ", \"before\": " + Json(r.diffs[k].before) + ", \"after\": " + Json(r.diffs[k].after) +
           "}";
    s += "], \"changes\": [";
    for (size_t k = 0; k < r.changes.size(); ++k) s += (k ? ", " : "") + Json(r.changes[k]);
    s += "]}";
  }
  return s + (rows.empty() ? "]}\n" : "\n]}\n");
}

std::string ApplyHtml(const tFleetReportInfo& info, const std::vector<tFleetResult>& rows) {
  std::string s =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Fleet report</title>\n"
      "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
      "td,th{border:1px solid #999;padding:2px 6px;vertical-align:top}"
      ".failed{background:#fcc}.written{background:#cfc}.unchanged{background:#eee}"
      "</style></head><body>\n<h1>Fleet report</h1>\n<p>Plan " +
      Html(info.plan) + ", started " + Html(info.started) + (info.dryRun ? ", dry run" : "") +
      (info.store ? ", stored" : "") + (info.stopped ? ", stopped" : "") + "</p>\n<p>" +
      Html(ApplySummary(rows)) +
      "</p>\n<table>\n<tr><th>Unit</th><th>Link</th><th>Node</th><th>Model</th>"
      "<th>Model file</th><th>Outcome</th><th>Time (s)</th><th>Differences</th>"
      "<th>Backup</th></tr>\n";
  for (const auto& r : rows) {
    const char* cls = r.state == eFleetState::Failed    ? "failed"
                      : r.state == eFleetState::Written ? "written"
                                                        : "unchanged";
    std::string diffs;
    for (const auto& c : r.changes) diffs += Html(c) + "<br>";
    if (r.changes.empty())
      for (const auto& d : r.diffs)
        diffs += Html(d.key) + ": " + Html(d.before) + " &rarr; " + Html(d.after) + "<br>";
    s += "<tr class=\"" + std::string(cls) + "\"><td>" + Html(r.unit) + "</td><td>" + Html(r.link) +
         "</td><td>" + std::to_string(r.node) + "</td><td>" + Html(r.model) + "</td><td>" +
         Html(r.modelFile) + "</td><td>" + Html(FleetStateText(r.state)) +
         (r.error.empty() ? "" : ": " + Html(r.error)) + "</td><td>" + Seconds(r.seconds) +
         "</td><td>" + diffs + "</td><td>" + Html(r.backup) + "</td></tr>\n";
  }
  return s + "</table>\n</body></html>\n";
}

}  // namespace vek
